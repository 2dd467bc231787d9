/*
 * Builds the SQL behind the drive list, the component pickers and the record lists, and the
 * updates of scan marks and received rows. The drive functions share one join and one order, by
 * name and then rowid; paging, searching and positions agree only while Before and After describe
 * exactly that order. Counts and id lists are kept with the document under a key made from the
 * filter, and dropped results are read again. Failed reads of lists come back as an empty optional
 * or null pointer, which is distinct from an empty list.
 */
#include "model/DriveQueries.h"

#include "core/ClassDB.h"
#include "core/RowStream.h"
#include "core/Schema.h"
#include "core/Globals.h"
#include "core/ShownText.h"
#include "model/Gearbox.h"
#include "model/Propeller.h"

#include <iterator>

namespace Pickers {

namespace {

// The inner join drops a drive whose motor does not exist, and lets a filter name columns of
// Motors.
const QString DriveList =
    QStringLiteral(" FROM DriveSets INNER JOIN Motors ON (DriveSets.mot_id = Motors.myid) ");
// The rowid breaks ties between equal names. Without it, drives of the same name could change
// places between two pages.
const QString DriveOrder = QStringLiteral(" ORDER BY DriveSets.name, DriveSets.rowid");
const QString DriveColumns = QStringLiteral("SELECT DriveSets.myid, DriveSets.name, DriveSets.rowid");

// The drives of the list that come before the drive `row` in its order (an empty name
// comes first, as the engine orders it).
SqlFilter Before(const SqlFilter& filter, const DriveRow& row, bool orEqual)
{
    // A nameless row is preceded only by nameless rows of smaller rowid. A named one is preceded
    // by the nameless rows, the smaller names, and its namesakes of smaller rowid. Null needs its
    // own branch because a comparison with null is never true.
    SqlFilter f = filter;
    const QString rowid = orEqual ? QStringLiteral("DriveSets.rowid<=?") : QStringLiteral("DriveSets.rowid<?");
    if (row.name.isNull())
        f.Add(QStringLiteral("(DriveSets.name is null and ") + rowid + QLatin1Char(')'), {row.rowid});
    else
        f.Add(QStringLiteral("(DriveSets.name is null or DriveSets.name<? or (DriveSets.name=? and ") + rowid
                  + QStringLiteral("))"),
              {row.name, row.name, row.rowid});
    return f;
}

// The drives of the list from `row` on, `row` itself when `orEqual`.
SqlFilter After(const SqlFilter& filter, const DriveRow& row, bool orEqual)
{
    // The mirror of Before. For a named row the nameless ones need no condition of their own:
    // comparing their null name gives null, which keeps them out.
    SqlFilter f = filter;
    const QString rowid = orEqual ? QStringLiteral("DriveSets.rowid>=?") : QStringLiteral("DriveSets.rowid>?");
    if (row.name.isNull())
        f.Add(QStringLiteral("(DriveSets.name is not null or ") + rowid + QLatin1Char(')'), {row.rowid});
    else  // as a pair, so that the engine seeks to it in the name index
        f.Add(orEqual ? QStringLiteral("(DriveSets.name,DriveSets.rowid)>=(?,?)")
                      : QStringLiteral("(DriveSets.name,DriveSets.rowid)>(?,?)"),
              {row.name, row.rowid});
    return f;
}

std::optional<std::vector<DriveRow>> DriveRows(ClassDB& db, const SqlFilter& filter, const QString& tail,
                                               const QVariantList& tailParams)
{
    // The filter's placeholders stand before those of the tail in the statement, so their values
    // must be joined in the same order.
    RowStream rs(db, DriveColumns + DriveList + filter.where + DriveOrder + tail, filter.params + tailParams, false);
    std::vector<DriveRow> rows;
    while (rs.Next()) {
        const QVariant name = rs.Value(1);
        // A null name stays a null QString, because Before and After choose their condition by
        // isNull.
        rows.push_back({rs.Int(0), name.isNull() ? QString() : DatabaseRecord::TextOf(name),
                        static_cast<qint64>(rs.Value(2).toLongLong())});
    }
    // Next returns false at the end and on an error alike; only Failed tells a complete list from
    // one cut short.
    if (rs.Failed())
        return std::nullopt;
    return rows;
}

} // namespace

std::optional<int> DriveCount(ClassDB& db, const SqlFilter& filter, bool report)
{
    RowStream rs(db, QStringLiteral("SELECT count(*)") + DriveList + filter.where, filter.params, report);
    if (!rs.Next())
        return std::nullopt;
    return rs.Int(0);
}

namespace {

// The key of a kept thing of the list: `what`, the filter's text and each value with its type.
QString ListedKey(const QString& what, const SqlFilter& filter)
{
    // The type name keeps apart filters whose values look the same as text, such as the number 1
    // and the string "1".
    QString key = what + QLatin1Char('\n') + filter.where;
    for (const QVariant& value : filter.params)
        key += QLatin1Char('\n') + QString::fromLatin1(value.typeName()) + QLatin1Char(':') + value.toString();
    return key;
}

const QString CountKey = QStringLiteral("listed drives");
const QString IdsKey = QStringLiteral("listed drive ids");

// The list is made of the drives and their motors.
QStringList ListedTables()
{
    return {Schema::NameOf(Schema::TableId::DriveSets), Schema::NameOf(Schema::TableId::Motors)};
}

} // namespace

std::optional<int> ListedDrives(ClassDB& db, const SqlFilter& filter)
{
    const QString key = ListedKey(CountKey, filter);
    if (const auto kept = db.Kept().Find<int>(key))
        return *kept;
    const auto count = DriveCount(db, filter);
    // A failed count is not kept, so the next call asks the engine again.
    if (count)
        db.Kept().Keep(key, ListedTables(), std::make_shared<const int>(*count));
    return count;
}

std::shared_ptr<const std::vector<int>> ListedDriveIds(ClassDB& db, const SqlFilter& filter)
{
    const QString key = ListedKey(IdsKey, filter);
    if (auto kept = db.Kept().Find<std::vector<int>>(key))
        return kept;
    auto ids = DriveIds(db, filter);
    if (!ids)
        return nullptr;
    auto made = std::make_shared<const std::vector<int>>(std::move(*ids));
    db.Kept().Keep(key, ListedTables(), made);
    return made;
}

// Stores a list that the caller already has, so that ListedDrives and ListedDriveIds answer
// without a query. The ids must be those of exactly this filter, since nothing here compares them
// with the document.
void KeepListed(ClassDB& db, const SqlFilter& filter, std::vector<int> ids)
{
    // The size is taken in a statement of its own before the next one moves the vector away.
    db.Kept().Keep(ListedKey(CountKey, filter), ListedTables(), std::make_shared<const int>(static_cast<int>(ids.size())));
    db.Kept().Keep(ListedKey(IdsKey, filter), ListedTables(), std::make_shared<const std::vector<int>>(std::move(ids)));
}

std::optional<std::vector<DriveRow>> DrivePage(ClassDB& db, const SqlFilter& filter, int first, int count,
                                               const std::optional<DriveRow>& after)
{
    // A negative LIMIT would mean no limit in the engine, so such a count must not reach the
    // query.
    if (first < 0 || count <= 0)
        return std::vector<DriveRow>();
    // Continuing behind a known row spares the engine stepping over the earlier ones, as OFFSET
    // does. The start `first` is not used then, so `after` has to be the row just before the page.
    if (after)
        return DriveRows(db, After(filter, *after, false), QStringLiteral(" LIMIT ?"), {count});
    // With first 200 and count 50 this gives the places 200 to 249, counted from 0.
    return DriveRows(db, filter, QStringLiteral(" LIMIT ? OFFSET ?"), {count, first});
}

namespace {

// The place of a drive of the list: the number of drives before it.
std::optional<int> PositionOf(ClassDB& db, const SqlFilter& filter, const DriveRow& row)
{
    // Counts from 0: the first drive of the list has none before it.
    return DriveCount(db, Before(filter, row, false), false);
}

} // namespace

std::optional<int> DrivePosition(ClassDB& db, const SqlFilter& filter, int id)
{
    SqlFilter f = filter;
    // The id is added to the list's own filter, so a drive that the filter hides has no position.
    f.Add(QStringLiteral("DriveSets.myid=?"), {id});
    const auto rows = DriveRows(db, f, QStringLiteral(" LIMIT 1"), {});
    if (!rows || rows->empty())
        return std::nullopt;
    return PositionOf(db, filter, rows->front());
}

std::optional<int> FindDrive(ClassDB& db, const SqlFilter& filter, const QString& text, NameMatch how,
                             bool caseSensitive, const std::optional<DriveRow>& from)
{
    // The search includes `from` itself, so a search that starts at a matching drive finds that
    // drive again.
    SqlFilter f = from ? After(filter, *from, true) : filter;
    if (caseSensitive) {
        switch (how) {
        case NameMatch::Exactly: f.Add(QStringLiteral("DriveSets.name=?"), {text}); break;
        case NameMatch::StartsWith:
            // substr and instr compare exactly, whereas like ignores the case of ASCII letters by
            // default. The text is bound twice, once for its length and once for the comparison.
            f.Add(QStringLiteral("substr(DriveSets.name,1,length(?))=?"), {text, text});
            break;
        case NameMatch::Contains: f.Add(QStringLiteral("instr(DriveSets.name,?)>0"), {text}); break;
        }
    } else {
        // The text is escaped before the wildcards are added, so that a % or _ typed by the user
        // is searched for literally. The escape character in the condition below has to match the
        // one LikeEscape puts in.
        const QString escaped = Globals::LikeEscape(text);
        const QString pattern = how == NameMatch::Exactly      ? escaped
                                : how == NameMatch::StartsWith ? escaped + QLatin1Char('%')
                                                               : QLatin1Char('%') + escaped + QLatin1Char('%');
        f.Add(QStringLiteral("DriveSets.name like ? escape '\\'"), {pattern});
    }
    const auto rows = DriveRows(db, f, QStringLiteral(" LIMIT 1"), {});
    if (!rows || rows->empty())
        return std::nullopt;
    // The place is counted with the original filter, not with f: the result is a place in the
    // whole list, not among the matches or the rows after `from`.
    return PositionOf(db, filter, rows->front());
}

std::optional<std::vector<int>> DriveIds(ClassDB& db, const SqlFilter& filter)
{
    // There is no ORDER BY here, so the ids must not be taken for the order in which the list
    // shows the drives.
    RowStream rs(db, QStringLiteral("SELECT DriveSets.myid") + DriveList + filter.where, filter.params, false);
    std::vector<int> ids;
    while (rs.Next())
        ids.push_back(rs.Int(0));
    if (rs.Failed())
        return std::nullopt;
    return ids;
}

std::optional<RecordSet> Props(ClassDB& db, const SqlFilter& filter)
{
    return db.GetRecordSet(QStringLiteral("Select myid, Name, Dia, Pitch, Folder,Hub from Props") + filter.where
                               + QStringLiteral(" order by Dia,Pitch,Name,Hub"),
                           filter.params);
}

std::optional<RecordSet> Batteries(ClassDB& db)
{
    // Only the first four characters of the name count before the capacity: "LiPo B" with 2200
    // comes before "LiPo A" with 5000.
    return db.GetRecordSet(QStringLiteral("Select * from Batteries order by SUBSTR(Name, 1, 4),Capacity"));
}

std::optional<RecordSet> ESCs(ClassDB& db)
{
    return db.GetRecordSet(QStringLiteral("Select * from ESC order by Name"));
}

std::optional<RecordSet> Gears(ClassDB& db)
{
    return db.GetRecordSet(QStringLiteral("Select myid, Name, ratG from Gear order by ratG"));
}

bool AnyMotorForBox(ClassDB& db, int box)
{
    // The first row found answers: the table is not read to its end.
    static const char* const selects[] = {
        "Select myid from Motors where custom=0 limit 1",
        "Select myid from Motors where custom=1 limit 1",
        "Select myid from Motors where match=1 limit 1",
        "Select myid from Motors where meas>1 limit 1",
    };
    // The box number indexes the array, so one outside 0 to 3 has to be turned away first.
    if (box < 0 || box >= static_cast<int>(std::size(selects)))
        return false;
    return db.Count(QString::fromLatin1(selects[box])) > 0;
}

std::array<bool, 4> AnyMotorForBoxes(ClassDB& db)
{
    std::array<bool, 4> any{};
    any[0] = AnyMotorForBox(db, 0);
    any[3] = AnyMotorForBox(db, 3);
    // Rows of either rare kind, until one of each is found: a table without any is read once.
    RowStream rows(db, QStringLiteral("Select custom=1, match=1 from Motors where custom=1 or match=1"));
    // The flags are tested before Next, so no further row is fetched once both are known. One row
    // can set both.
    while (!(any[1] && any[2]) && rows.Next()) {
        any[1] = any[1] || rows.Int(0) != 0;
        any[2] = any[2] || rows.Int(1) != 0;
    }
    return any;
}

bool AnyPropForBox(ClassDB& db, int box)
{
    static const char* const selects[] = {
        "Select myid from Props where folder=0 limit 1",
        "Select myid from Props where folder=1 limit 1",
        "Select myid from Props where match=1 limit 1",
        "Select myid from Props limit 1",
    };
    if (box < 0 || box >= static_cast<int>(std::size(selects)))
        return false;
    return db.Count(QString::fromLatin1(selects[box])) > 0;
}

namespace {

// A record list's rule: whether a row of this name (as stored) is listed, and its text
// with the name as given (as windows show it, or as stored).
struct RowRule {
    bool (*listed)(const QString& name);
    QString (*text)(const RecordSet& rs, const QString& name);
};

bool Every(const QString&) { return true; }
// Names that begin with a blank are the built-in rows.
bool NotBuiltIn(const QString& name) { return !name.startsWith(QLatin1Char(' ')); }
bool Registered(const QString& name) { return !name.contains(QLatin1String("not registered"), Qt::CaseInsensitive); }

QString NameText(const RecordSet&, const QString& name) { return name; }

QString GearText(const RecordSet& rs, const QString& name)
{
    // An empty name is replaced before the ratio is added, so that the row does not show a ratio
    // alone.
    return Gearbox::ShownName(name.isEmpty() ? QStringLiteral("Standard") : name, rs.Double(QStringLiteral("ratG")));
}

QString SizedName(const QString& name, double dia, double pitch, bool folder, double hub)
{
    return Propeller::ShownName(name, dia, pitch, Globals::ToInt(dia) > 0, folder, hub);
}

QString PropText(const RecordSet& rs, const QString& name)
{
    return SizedName(name, rs.Double(QStringLiteral("Dia")), rs.Double(QStringLiteral("Pitch")),
                     rs.Int(QStringLiteral("Folder")) != 0, rs.Double(QStringLiteral("Hub")));
}

} // namespace

QString PropRowText(const QString& name, double dia, double pitch, bool folder, double hub)
{
    // Both overloads end in SizedName, so a propeller given by its values reads the same as one
    // taken from a record. This one isolates the name in every case; the other leaves it as stored
    // unless `shown` is set.
    return SizedName(ShownText::Isolated(name), dia, pitch, folder, hub);
}

QString PropRowText(const RecordSet& rs, bool shown)
{
    const QString name = rs.Text(QStringLiteral("Name"));
    return PropText(rs, shown ? ShownText::Isolated(name) : name);
}

std::optional<std::vector<RecordRow>> RecordRows(ClassDB& db, Schema::TableId table)
{
    using T = Schema::TableId;
    // Each entry must select myid and Name for the loop below, and whatever its text rule reads:
    // ratG for GearText, the sizes, Folder and Hub for PropText. A table without an entry gives an
    // empty list, not a failure.
    const struct {
        T table;
        const char* columns;
        const char* order;
        RowRule rule;
    } lists[] = {
        {T::ESC, "myid,Imax,Name", "Name,Imax", {Every, NameText}},
        {T::Gear, "myid,ratG,Name", "ratG", {NotBuiltIn, GearText}},
        {T::Batteries, "myid,Name,Capacity", "SUBSTR(Name, 1, 4),Capacity", {NotBuiltIn, NameText}},
        {T::Props, "myid,Name,Dia,Pitch,Folder,Hub", "Dia,Pitch,Hub,Name", {Registered, PropText}},
        {T::Stators, "myid,Name", "Name", {Every, NameText}},
        {T::Motors, "myid,Name", "Name", {Every, NameText}},
    };
    std::vector<RecordRow> rows;
    for (const auto& list : lists) {
        if (list.table != table)
            continue;
        auto rs = db.GetRecordSet(QStringLiteral("select ") + QLatin1String(list.columns) + QStringLiteral(" from ")
                                  + Schema::NameOf(table) + QStringLiteral(" order by ") + QLatin1String(list.order));
        if (!rs)
            return std::nullopt;
        for (; !rs->AtEnd(); rs->MoveNext()) {
            const QString name = rs->Text(QStringLiteral("Name"));
            // The rule tests the stored name, because NotBuiltIn looks at its very first
            // character. The row then carries its text twice, with the name as windows show it and
            // as stored.
            if (list.rule.listed(name))
                rows.push_back({list.rule.text(*rs, ShownText::Isolated(name)), rs->Int(QStringLiteral("myid")),
                                list.rule.text(*rs, name)});
        }
    }
    return rows;
}

} // namespace Pickers

namespace DriveQueries {

int DriveOfMotor(ClassDB& db, int motorId)
{
    // Without an order, the engine decides which drive answers when several use the motor.
    return db.GetID(QStringLiteral("Select myid from DriveSets where mot_id=?"), {motorId});
}

bool ClearScanMarks(ClassDB& db)
{
    // Only rows that hold a mark are written; a read-only document keeps marks in memory.
    ClassDB::ComputedWrites computed(db);
    // "is not" also finds rows whose Imatch is null, which <> would pass over.
    return db.Execute(QStringLiteral("Update DriveSets set Imatch=0 where Imatch is not 0"));
}

bool AnyScanMarks(ClassDB& db)
{
    // Marks set aside above 10000 count here too.
    return db.Count(QStringLiteral("select myid from DriveSets where Imatch>0")) > 0;
}

// Brings back marks that were set aside by adding 10000. The result is false when there was
// nothing to restore as well as when a write failed, so true means that marks were looked up and
// the batch was committed.
bool RestoreScanMarks(ClassDB& db, const std::vector<int>& ids)
{
    // With no drive aside nothing is written: a write that another program's lock on the
    // file refused would be told for a change there is none of.
    if (ids.empty() || db.Count(QStringLiteral("select myid from DriveSets where Imatch>10000")) == 0)
        return false;
    ClassDB::ComputedWrites computed(db);
    ClassDB::Batch batch(db);
    // A mark of 10003 becomes 3. The condition on Imatch protects drives that are not set aside: a
    // repeated id finds 3 and is not lowered to -9997.
    for (int id : ids)
        if (!db.Execute(QStringLiteral("Update DriveSets set Imatch=Imatch-10000 where myid=? and Imatch>10000"),
                        {id}))
            return false;
    return batch.Commit();
}

bool PrepareDatabase(ClassDB& db)
{
    // Every row of these tables becomes a received one (the stators stay as they are).
    static const char* const received[] = {"Batteries", "ESC", "Motors", "DriveSets", "MData", "Gear", "Props"};
    // A last_U of 0 is replaced by the mean U of the motor's MData rows: 10 and 12 give 11. Other
    // values stay. AVG over no rows is null, not 0.
    static const char* const statements[] = {
        "Update Motors set match=0",
        "Update DriveSets set match=0",
        "Update Drivesets set last_U=(select AVG(U) from mdata where mdata.motor_id=DriveSets.mot_id) where last_U=0",
    };
    ClassDB::Batch batch(db);
    // The table name is put into the text because SQL cannot bind identifiers; it comes only from
    // the constant array above. The condition only raises tbs, so rows already at Received or
    // higher keep their value.
    for (const char* table : received)
        if (!db.Execute(QStringLiteral("Update %1 set tbs=? where tbs<?").arg(QLatin1String(table)),
                        {Schema::Tbs::Received, Schema::Tbs::Received}))
            return false;
    for (const char* sql : statements)
        if (!db.Execute(QString::fromLatin1(sql)))
            return false;
    return batch.Commit();
}

} // namespace DriveQueries
