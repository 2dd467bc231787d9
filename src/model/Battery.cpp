/*
 * Moves a battery between its fields and a row of Batteries through one column mapping, and
 * derives the voltage, resistance and current limit of the pack. An id of 1 or below takes the
 * constant-voltage branch.
 */
#include "model/Battery.h"

#include "core/Globals.h"
#include "model/RecordIO.h"

Battery::Battery(ClassDB* database) : db(database) {}

const RecordIO::Mapping<Battery>& Battery::Fields()
{
    using namespace RecordIO;
    static const Mapping<Battery> fields("Batteries", {
        Integer("myid", &Battery::id),
        Integer("tbs", &Battery::tbs),
        Text("Name", &Battery::Name),
        Text("Rem", &Battery::Src),
        Number("Imax", &Battery::Imax),
        Number("Ipeak", &Battery::Ipeak),
        Number("Capacity", &Battery::Capacity),
        Number("Weight", &Battery::Weight),
        Number("Ri", &Battery::Ri),
        Number("Volt", &Battery::Volt),
        Timestamp("ts", &Battery::ts),
    });
    return fields;
}

bool Battery::Bat2DB() { return RecordIO::SaveRecord(*this, Fields(), &Battery::Bat2Rec); }

int Battery::DB2Bat(int newId)
{
    RecordIO::LoadRecord(*this, Fields(), newId);
    return id;
}

double Battery::GetU(double I) const
{
    // Needs cells set beforehand, as it starts at 0. Three cells of 3.7 V and 5 mOhm at 20 A give
    // 3*(3.7 - 0.1) = 10.8 V.
    if (id > 1)
        return cells * (Volt - Ri * I / 1000);
    return U;
}

double Battery::SourceResistance() const { return id > 1 ? cells * Ri / 1000 : 0.0; }

void Battery::Rec2Bat(const DatabaseRecord& r) { RecordIO::Read(*this, Fields(), r); }

double Battery::GetImax() const
{
    // ExcIpeak starts at 0, so the limit of a pack is 0 until the factor is set.
    if (id > 1 && Ipeak > 0)
        return Ipeak * ExcIpeak;
    return 999999;
}

DatabaseRecord& Battery::Bat2Rec(DatabaseRecord& r) const { return RecordIO::Write(*this, Fields(), r); }
