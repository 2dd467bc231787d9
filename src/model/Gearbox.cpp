/*
 * Ties a gearbox to its row of table Gear and builds the name it is shown by. Loading, saving and
 * both record conversions go through the one list in Fields, so they agree on columns and members.
 * Fullname picks the name, and ShownName appends the ratio.
 */
#include "model/Gearbox.h"

#include "core/Globals.h"
#include "core/ShownText.h"
#include "model/RecordIO.h"

Gearbox::Gearbox(ClassDB* database) : db(database) {}

const RecordIO::Mapping<Gearbox>& Gearbox::Fields()
{
    using namespace RecordIO;
    // Built at the first call and shared by all gearboxes: it holds member pointers, not values.
    static const Mapping<Gearbox> fields("Gear", {
        Integer("myid", &Gearbox::id),
        Integer("tbs", &Gearbox::tbs),
        Text("Name", &Gearbox::Name),
        Text("Rem", &Gearbox::Src),
        Number("ratG", &Gearbox::ratio),
        Number("EtaG", &Gearbox::eta),
        Integer("Stages", &Gearbox::stages),
        Number("weight", &Gearbox::weight),
        Timestamp("ts", &Gearbox::ts),
    });
    return fields;
}

int Gearbox::DB2G(int newId) { return RecordIO::LoadRecord(*this, Fields(), newId); }

bool Gearbox::G2DB() { return RecordIO::SaveRecord(*this, Fields(), &Gearbox::Gear2Rec); }

void Gearbox::Rec2Gear(const DatabaseRecord& r) { RecordIO::Read(*this, Fields(), r); }

DatabaseRecord& Gearbox::Gear2Rec(DatabaseRecord& r) const { return RecordIO::Write(*this, Fields(), r); }

QString Gearbox::Fullname() const
{
    // The test is exact, and a stored name is ignored at ratio 1.
    if (ratio == 1.0)
        return QStringLiteral(" Direct drive");
    const QString name = Name.isEmpty() ? QStringLiteral("Standard") : ShownText::Isolated(Name);
    return ShownName(name, ratio);
}

QString Gearbox::ShownName(const QString& name, double ratio)
{
    return name + QLatin1Char(' ') + Globals::FormatTyped(ratio) + QStringLiteral(":1");
}
