#include "Battery.h"

#include "Globals.h"
#include "RecordIO.h"

namespace {
const QString Table = QStringLiteral("Batteries");
}

Battery::Battery(ClassDB* database) : db(database) {}

bool Battery::Bat2DB() { return RecordIO::SaveRecord(*this, Table, &Battery::Bat2Rec); }

int Battery::DB2Bat(int newId)
{
    RecordIO::LoadRecord(*this, Table, newId, &Battery::Rec2Bat);
    return id;
}

double Battery::GetU(double I) const
{
    if (id > 1)
        return cells * (Volt - Ri * I / 1000);
    return U;
}

double Battery::SourceResistance() const { return id > 1 ? cells * Ri / 1000 : 0.0; }

void Battery::Rec2Bat(const DatabaseRecord& r)
{
    RecordIO::ReadHead(r, id, tbs, Name, Src);
    Imax = r.Double(QStringLiteral("Imax"));
    Ipeak = r.Double(QStringLiteral("Ipeak"));
    Capacity = Globals::ToInt(r.Double(QStringLiteral("Capacity")));
    Weight = r.Double(QStringLiteral("Weight"));
    Ri = r.Double(QStringLiteral("Ri"));
    Volt = r.Double(QStringLiteral("Volt"));
    ts = RecordIO::ReadTs(r);
}

double Battery::GetImax() const
{
    if (id > 1 && Ipeak > 0)
        return Ipeak * ExcIpeak;
    return 999999;
}

DatabaseRecord& Battery::Bat2Rec(DatabaseRecord& r) const
{
    RecordIO::WriteHead(r, id, tbs, Name, Src);
    r.DoubleColumn(QStringLiteral("Imax"), Imax);
    r.DoubleColumn(QStringLiteral("Ipeak"), Ipeak);
    r.DoubleColumn(QStringLiteral("Capacity"), Capacity);
    r.DoubleColumn(QStringLiteral("Weight"), Weight);
    r.DoubleColumn(QStringLiteral("Ri"), Ri);
    r.DoubleColumn(QStringLiteral("Volt"), Volt);
    RecordIO::WriteTs(r, ts);
    return r;
}
