/*
 * Gathers the four component tables and a reduced propeller list into one shared object that is
 * kept with the document, and picks a middle propeller from that list. Of first looks for the
 * whole set, then for its parts, and reads what is not there.
 */
#include "model/ComponentTables.h"

#include "core/ClassDB.h"
#include "core/RowStream.h"

namespace {

const QString ChoiceKey = QStringLiteral("propeller choice");

std::shared_ptr<const PropellerChoice> ReadChoice(ClassDB& db)
{
    auto choice = std::make_shared<PropellerChoice>();
    RowStream row(db, QStringLiteral("select myid, n100W, Folder, match from Props order by n100W, rowid"));
    // The type is tested as well as the value, so an empty Folder is neither folding nor fixed
    // instead of passing for 0.
    const auto holds = [&row](int column, double value) {
        const RowStream::Class type = row.Type(column);
        return (type == RowStream::Integer || type == RowStream::Float) && row.Double(column) == value;
    };
    while (row.Next()) {
        PropellerChoice::Entry e;
        e.id = row.Int(0);
        e.numeric = row.Type(1) == RowStream::Integer || row.Type(1) == RowStream::Float;
        e.n100W = e.numeric ? row.Double(1) : 0.0;
        e.folding = holds(2, 1);
        e.fixed = holds(2, 0);
        e.bookmarked = holds(3, 1);
        choice->entries.push_back(e);
    }
    // Next also ends the loop on an error, so a list cut short is dropped here before it can be
    // kept.
    if (row.Failed())
        return nullptr;
    db.Kept().Keep(ChoiceKey, {QStringLiteral("Props")}, choice);
    return choice;
}

} // namespace

int PropellerChoice::Middle(bool folding, bool fixed, bool bookmarkedOnly, const std::optional<SpeedRange>& range) const
{
    std::vector<int> passing;
    for (const Entry& e : entries) {
        // With both kinds allowed, rows whose Folder is neither 0 nor 1 pass too. With neither
        // allowed nothing passes, since Folder cannot hold both values.
        if ((!fixed && !e.folding) || (!folding && !e.fixed) || (bookmarkedOnly && !e.bookmarked))
            continue;
        if (range && !(e.numeric && e.n100W > range->above && e.n100W < range->below))
            continue;
        passing.push_back(e.id);
    }
    // The entries are sorted by n100W, so this is the upper median: of four passing ones the
    // third, of five also the third.
    return passing.empty() ? 0 : passing[passing.size() / 2];
}

std::shared_ptr<const ComponentTables> ComponentTables::Of(ClassDB& db)
{
    // Taken for every drive loaded: the four are kept together as well.
    const QString key = QStringLiteral("component tables");
    if (auto kept = db.Kept().Find<ComponentTables>(key))
        return kept;
    auto t = std::make_shared<ComponentTables>();
    t->batteries = RecordIO::KeptTable(db, Battery::Fields(), false);
    t->controllers = RecordIO::KeptTable(db, ESControl::Fields(), false);
    t->gearboxes = RecordIO::KeptTable(db, Gearbox::Fields(), false);
    t->propellers = RecordIO::KeptTable(db, Propeller::Fields(), false);
    if (auto kept = db.Kept().Find<PropellerChoice>(ChoiceKey, false))
        t->choice = kept;
    else
        t->choice = ReadChoice(db);
    // Only a complete set is kept; after a failed read the next call tries again.
    if (t->batteries && t->controllers && t->gearboxes && t->propellers && t->choice)
        db.Kept().Keep(key, {Battery::Fields().table, ESControl::Fields().table, Gearbox::Fields().table,
                      Propeller::Fields().table},
                t);
    return t;
}
