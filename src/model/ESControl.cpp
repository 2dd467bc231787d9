/*
 * Ties one speed controller to its row in table ESC: loading, saving and both record copies all
 * take the same column list, so they cannot disagree about columns.
 */
#include "model/ESControl.h"

#include "core/Globals.h"
#include "model/RecordIO.h"

ESControl::ESControl(ClassDB* database) : db(database) {}

const RecordIO::Mapping<ESControl>& ESControl::Fields()
{
    using namespace RecordIO;
    // Built on the first call and shared afterwards; a field missing from this list is neither
    // loaded nor saved.
    static const Mapping<ESControl> fields("ESC", {
        Integer("myid", &ESControl::id),
        Integer("tbs", &ESControl::tbs),
        Text("Name", &ESControl::Name),
        Text("Rem", &ESControl::Src),
        Number("Imax", &ESControl::Imax),
        Number("Ipeak", &ESControl::Ipeak),
        Number("R", &ESControl::R),
        Number("Weight", &ESControl::Weight),
        NumberAsWhole("NiMHmin", &ESControl::NiMHmin),
        NumberAsWhole("NiMHmax", &ESControl::NiMHmax),
        Integer("LiPomin", &ESControl::Lipomin),
        Integer("LiPomax", &ESControl::Lipomax),
        Timestamp("ts", &ESControl::ts),
    });
    return fields;
}

int ESControl::DB2ESC(int newId)
{
    // An id such as 0 or -1 resets the fields by hand. A newly mapped field must be cleared here
    // too, or the previous controller's value survives; db is kept.
    if (newId < 1) {
        id = tbs = Lipomax = Lipomin = 0;
        Imax = Ipeak = NiMHmin = NiMHmax = Weight = R = 0;
        Name.clear();
        Src.clear();
        ts.clear();
        return 0;
    }
    return RecordIO::LoadRecord(*this, Fields(), newId);
}

// Passes ESC2Rec along, so changing that method can affect saving too.
bool ESControl::ESC2DB() { return RecordIO::SaveRecord(*this, Fields(), &ESControl::ESC2Rec); }

void ESControl::Rec2ESC(const DatabaseRecord& r) { RecordIO::Read(*this, Fields(), r); }

DatabaseRecord& ESControl::ESC2Rec(DatabaseRecord& r) const { return RecordIO::Write(*this, Fields(), r); }
