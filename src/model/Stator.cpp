/*
 * Moves a stator between its object and a row of table Stators. Loading, saving and both
 * conversions to and from a record go through the one mapping that Fields() returns, so a column
 * added there takes part in each direction.
 */
#include "model/Stator.h"

#include "core/Globals.h"
#include "model/RecordIO.h"

Stator::Stator(ClassDB* database) : db(database) {}

const RecordIO::Mapping<Stator>& Stator::Fields()
{
    using namespace RecordIO;
    // Built on the first call and kept, since callers hold a reference to it. WireCount is a
    // double over a whole-number column, hence NumberAsWhole and not Number.
    static const Mapping<Stator> fields("Stators", {
        Integer("myid", &Stator::id),
        Integer("tbs", &Stator::tbs),
        Text("Name", &Stator::Name),
        OneLineText("Rem", &Stator::Remarks),
        Number("StatorDia", &Stator::StatorDia),
        Number("StatorH", &Stator::StatorH),
        Number("SlotL", &Stator::SlotL),
        Number("SlotWa", &Stator::SlotWa),
        Number("SlotWi", &Stator::SlotWi),
        Number("ToothW", &Stator::ToothW),
        Integer("Teethpp", &Stator::Teethpp),
        Number("turns", &Stator::Turns),
        Number("WireDia", &Stator::WireDia),
        NumberAsWhole("Wirecount", &Stator::WireCount),
        Timestamp("ts", &Stator::ts),
    });
    return fields;
}

bool Stator::S2DB() { return RecordIO::SaveRecord(*this, Fields(), &Stator::Stator2Rec); }

int Stator::DB2S(int newId) { return RecordIO::LoadRecord(*this, Fields(), newId); }

void Stator::Rec2Stator(const DatabaseRecord& r) { RecordIO::Read(*this, Fields(), r); }

DatabaseRecord& Stator::Stator2Rec(DatabaseRecord& r) const { return RecordIO::Write(*this, Fields(), r); }
