/*
 * Stores measured propeller points (speed, thrust, altitude, temperature) from text rows and reads
 * them back for display. A row's cells are checked, turned into numbers and matched to a propeller
 * by name and size, directly or through a synonym; ClassPropEval then writes the point unless it
 * is already held. StoreRows does all of this in one batch, so a stop, a refused cell or a failed
 * write leaves none of the points stored. The tables for points, sources and synonyms are made on
 * demand, and the list readers other than PointsOf take a missing one as an empty list.
 */
#include "model/ThrustData.h"

#include "core/ClassDB.h"
#include "core/DatabaseRecord.h"
#include "core/Globals.h"
#include "core/Progress.h"
#include "core/RowStream.h"
#include "model/DriveQueries.h"
#include "model/ExactRows.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ThrustData {

namespace {

using T = Schema::TableId;

QString Name(T table) { return Schema::NameOf(table); }

// Makes the table when the document lacks it. Empty when it is there; else one text of
// why not, without a full stop: `cannot` with the engine's message when it could not be
// made, or, when the document's tables could not even be read, only that cause (another
// program's lock, or the engine's message): a table that may well be there is not said
// to be missing.
QString Ensure(ClassDB& db, T table, const QString& cannot)
{
    ClassDB::ErrorCollector errors(db);
    const QString inUse = QStringLiteral("The database \"%1\" is in use by another program")
                              .arg(QFileInfo(db.File()).fileName());
    const QString name = Name(table);
    // Table names in SQLite do not depend on case, so the look-up ignores it too; otherwise a
    // table spelled differently would be taken for missing and its creation would fail.
    RowStream there(db, QStringLiteral("select 1 from sqlite_master where type='table' and name=? collate nocase"),
                    {name});
    const bool found = there.Next();
    // Next() gives false both at the end and on an error, so the failure is ruled out before "not
    // found" leads to creating the table.
    if (there.Failed())
        return errors.inUse ? inUse : errors.Cause();
    if (found || db.CreateTable(name, Schema::Of(table).Definition()))
        return {};
    if (errors.inUse)
        return inUse;
    const QString cause = errors.Cause();
    return cause.isEmpty() ? cannot : cannot + QStringLiteral(": ") + cause;
}

// A number of a list cell: the list holds numbers in the desktop's form, as a person
// types them and as the readers write what a file gave.
double Number(const QString& text) { return Globals::ValTyped(text).value_or(0.0); }

// Infinity and NaN become 0 before the conversion to int; 4999.6 becomes 5000.
int Rounded(double value) { return std::isfinite(value) ? Globals::ToInt(std::round(value)) : 0; }

// The user's number form without trailing zeros (10, 4.7, 21.5), as it reads back.
QString ShownNumber(double value)
{
    return Globals::FormatTyped(value);
}

// Follows a condition on the name, so the values are bound as name, diameter, pitch, hub. A row
// whose Hub is null matches a hub of 0.
QString SizeCondition() { return QStringLiteral(" and Dia=? and Pitch=? and ifnull(Hub,0)=?"); }

// The propellers of list rows, found as SynonymType and PropellerId find them, from
// Synonyms and Props read once.
class PropellerFinder {
public:
    // Reads both tables up front, so a long import runs no propeller query per row. What is added
    // to them later is not seen by this object.
    explicit PropellerFinder(ClassDB& db)
        : synonyms_(db, T::Synonyms, {QStringLiteral("name"), QStringLiteral("Dia"), QStringLiteral("Pitch"),
                                      QStringLiteral("Hub")}),
          props_(db, T::Props, {QStringLiteral("Name"), QStringLiteral("Dia"), QStringLiteral("Pitch"), QStringLiteral("Hub")})
    {
        RowStream row(db, QStringLiteral("select myid, type from ") + Name(T::Synonyms));
        while (row.Next())
            if (!types_.contains(row.Int(0)))
                types_.insert(row.Int(0), row.Text(1));
        // Any of the three reads failing spoils the whole finder: with a part of the rows, a
        // propeller that exists would be reported as not found. Callers check Failed() before
        // Find().
        failed_ = row.Failed() || synonyms_.Failed() || props_.Failed();
    }
    bool Failed() const { return failed_; }
    int Find(const QString& name, double dia, double pitch, double hub) const
    {
        QString type = name;
        // A synonym replaces only the name; the size stays as given. With "A" 10x5 mapped to "B",
        // the search goes on for "B" 10x5. Without a synonym, or with one whose type is empty, the
        // row's own name is searched.
        if (const int synonym = synonyms_.Find(synonyms_.Key({name, dia, pitch, hub})); synonym > 0) {
            const QString mapped = types_.value(synonym);
            if (!mapped.isEmpty())
                type = mapped;
        }
        return props_.Find(props_.Key({type, dia, pitch, hub}));
    }

private:
    ExactRows synonyms_;
    ExactRows props_;
    QHash<int, QString> types_;
    bool failed_ = false;
};

} // namespace

// Stops at the first table that cannot be made and returns its reason. StoreRows and AddSynonym
// call it inside their batch, so tables made here belong to the same transaction as the rows.
QString EnsureEvalTables(ClassDB& db)
{
    const struct {
        T table;
        const char* message;
    } tables[] = {
        {T::PData, "Could not create prop evaluation table"},
        {T::PropSources, "Could not create prop data source table"},
        {T::Synonyms, "Could not create synonyms table"},
    };
    for (const auto& t : tables)
        if (const QString failed = Ensure(db, t.table, QString::fromLatin1(t.message)); !failed.isEmpty())
            return failed;
    return {};
}

QString EnsureTolvaTable(ClassDB& db) { return Ensure(db, T::TolvaData, QStringLiteral("Could not create Tolva table")); }

bool DropEvalTables(ClassDB& db)
{
    ClassDB::Batch batch(db);
    // A table that is not there is skipped, as dropping it would be an error. A drop that fails
    // returns before the commit, so the tables go together or not at all.
    for (T table : {T::PData, T::PropSources, T::Synonyms})
        if (db.HasTable(Name(table)) && !db.Execute(QStringLiteral("drop table ") + Name(table)))
            return false;
    return batch.Commit();
}

int SourceId(ClassDB& db, const QString& name)
{
    return db.GetID(QStringLiteral("Select myid from ") + Name(T::PropSources) + QStringLiteral(" where name=?"), {name});
}

QString SynonymType(ClassDB& db, const QString& name, double dia, double pitch, double hub)
{
    RowStream row(db, QStringLiteral("Select type from ") + Name(T::Synonyms) + QStringLiteral(" where name=?") + SizeCondition(),
                  {name, dia, pitch, hub});
    // An empty result stands for no synonym, a synonym without a type and a failed read alike.
    return row.Next() ? row.Text(0) : QString();
}

int PropellerId(ClassDB& db, const QString& name, double dia, double pitch, double hub)
{
    return db.GetID(QStringLiteral("Select myid from ") + Name(T::Props) + QStringLiteral(" where Name=?") + SizeCondition(),
                    {name, dia, pitch, hub});
}

QString ColumnName(int column)
{
    static const char* const names[] = {"Type", "Dia", "Pitch", "Hub", "rpm", "Thrust", "Alt", "Temp"};
    return column >= 0 && column < 8 ? QString::fromLatin1(names[column]) : QString();
}

Globals::Convention FileConventions::Of(int column) const
{
    switch (column) {
    case Dia:
    case Pitch:
    case Hub: return size;
    case Rpm: return speed;
    case Thrust: return thrust;
    default: return Globals::Convention::Desktop;
    }
}

// Gives the refusal of the first cell that is no number, empty when the row may be used. The type
// is text and not checked, and blank cells pass; ValuesOf reads them as 0.
QString RowRefusal(const Cells& row, const QString& where, const FileConventions& file, bool wholeCounts)
{
    for (int c = Dia; c <= Temp; ++c) {
        const QString& cell = row[static_cast<size_t>(c)];
        if (!cell.trimmed().isEmpty() && !Globals::ValTyped(cell, file.Of(c))) {
            // The whole-number range only adds to the wording of the refusal. It does not tighten
            // the check: a speed with decimals passes here and is rounded in ValuesOf.
            const bool whole = wholeCounts && (c == Rpm || c == Thrust || c == Alt);
            return Globals::NotANumber(where + QStringLiteral(", \"") + ColumnName(c) + QLatin1Char('"'), cell,
                                       whole ? std::optional(Globals::WholeRange{-2147483648.0, 2147483647.0})
                                             : std::nullopt);
        }
    }
    return {};
}

// Expects a row that RowRefusal let through: Number() turns unreadable text into 0 without a word,
// which would store a wrong point.
RowValues ValuesOf(const Cells& row)
{
    RowValues v;
    v.dia = Number(row[Dia]);
    v.pitch = Number(row[Pitch]);
    v.hub = Number(row[Hub]);
    v.n = Rounded(Number(row[Rpm]));
    v.thr = Globals::ToInt(Number(row[Thrust]));
    v.alt = Rounded(Number(row[Alt]));
    v.temp = Number(row[Temp]);
    return v;
}

StoreResult StoreRows(ClassDB& db, const std::vector<Cells>& rows, const QString& sourceName, Progress& progress)
{
    return StoreRows(db, rows.size(), [&rows](size_t i) { return rows[i]; }, sourceName, progress);
}

// Rows are fetched one at a time through rowAt, so the caller need not hold them all as cells. The
// result is one of four: ok, stopped, refused with the cell named, or error with the cause.
StoreResult StoreRows(ClassDB& db, size_t count, const std::function<Cells(size_t)>& rowAt, const QString& sourceName,
                      Progress& progress)
{
    StoreResult result;
    // The engine's messages tell why nothing was stored, in one message of the caller.
    ClassDB::ErrorCollector errors(db);
    // Starts from a fresh result, so that counts, rows not found and a source id from the
    // abandoned batch do not reach the caller. Returning then ends the batch without a commit.
    const auto fail = [&](const QString& why) {
        result = StoreResult();
        result.error = why;
        // Another program's lock in the program's words, never the engine's.
        const QString engine = errors.inUse ? db.LockedText() : errors.Cause();
        if (!engine.isEmpty())
            result.error += QStringLiteral(": ") + engine;
        return result;
    };
    // The points stay in memory until the commit, which hears Stop: a busy disk holds up
    // no step, and a Stop before the points reach the file leaves them all out.
    const ClassDB::WritesAtCommit atCommit(db);
    const ClassDB::LooksWithinReads reads(db, progress, ClassDB::BusyWork::Store);
    // Declared after the collector and the write settings, so it is destroyed before them on every
    // return.
    ClassDB::Batch batch(db);
    // Its text names its cause already.
    if (const QString failed = EnsureEvalTables(db); !failed.isEmpty()) {
        result.error = failed;
        return result;
    }
    if (!sourceName.isEmpty()) {
        // A source already known by this name is reused; otherwise it is inserted in the same
        // batch and goes when the points go. With an empty name no source is looked up or made.
        result.sourceId = SourceId(db, sourceName);
        if (result.sourceId == 0) {
            DatabaseRecord rec;
            rec.Column(QStringLiteral("name"), sourceName);
            result.sourceId = db.InsertRec(Name(T::PropSources), rec);
            if (result.sourceId == 0)
                return fail(QStringLiteral("The source could not be stored"));
        }
    }
    // Comes after EnsureEvalTables, because it reads Synonyms, which a document may have lacked
    // until then.
    const PropellerFinder propellers(db);
    if (propellers.Failed())
        return fail(QStringLiteral("The propellers could not be read"));
    // One writer serves all rows, since it keeps the insert statement and the next free id between
    // calls.
    ClassPropEval writer(db);
    progress.Begin(static_cast<int>(count), QStringLiteral("Storing points ..."));
    for (size_t i = 0; i < count; ++i) {
        if (progress.Cancelled()) {
            batch.Rollback();
            result = StoreResult();
            result.stopped = true;
            return result;
        }
        const Cells row = rowAt(i);
        // A cell that is no number stops the store, naming it.
        if (QString refusal = RowRefusal(row, QStringLiteral("Row %1").arg(i + 1)); !refusal.isEmpty()) {
            batch.Rollback();
            result = StoreResult();
            result.refused = std::move(refusal);
            return result;
        }
        const RowValues v = ValuesOf(row);
        const int propId = propellers.Find(row[Type], v.dia, v.pitch, v.hub);
        if (propId <= 0) {
            // An unknown propeller does not stop the store: the row's zero-based index is noted
            // and the next row follows. The messages, in contrast, count rows from 1.
            result.notFound.push_back(static_cast<int>(i));
        } else {
            const ClassPropEval::Saved saved = writer.Save(propId, result.sourceId, v.n, v.thr, v.alt, v.temp);
            if (saved == ClassPropEval::Saved::Failed)
                return fail(QStringLiteral("The point of row %1 (%2, %3 rpm) could not be stored")
                                .arg(i + 1)
                                .arg(row[Type], row[Rpm]));
            // A point already held is neither an error nor counted.
            if (saved == ClassPropEval::Saved::Stored)
                ++result.stored;
        }
        progress.Step(static_cast<int>(i) + 1, row[Type]);
    }
    // A Stop heard at the last row's step still leaves every point out.
    if (progress.Cancelled()) {
        batch.Rollback();
        result = StoreResult();
        result.stopped = true;
        return result;
    }
    // The commit can still be stopped or fail, so success is set only after it. Of 10 rows with 2
    // unknown propellers and 3 points already held, an ok result reports 5 stored and 2 not found.
    switch (batch.CommitHearing(progress, ClassDB::BusyWork::Store, static_cast<int>(count), true)) {
    case ClassDB::Batch::Stored::Stopped:
        result = StoreResult();
        result.stopped = true;
        return result;
    case ClassDB::Batch::Stored::Failed:
        return fail(QStringLiteral("The points could not be stored"));
    case ClassDB::Batch::Stored::Committed:
        break;
    }
    result.ok = true;
    return result;
}

std::vector<Propeller> PropellersWithPoints(ClassDB& db)
{
    std::vector<Propeller> list;
    if (!db.HasTable(Name(T::PData)))
        return list;
    const QString props = Name(T::Props);
    const QString points = Name(T::PData);
    // The exists test lists a propeller once however many points it has, where a join would repeat
    // it. Ending the order with myid keeps equal entries in a fixed sequence.
    RowStream row(db, QStringLiteral("Select p.myid, p.Name, p.Dia, p.Pitch, p.Folder, p.Hub from ") + props
                          + QStringLiteral(" p where exists (select 1 from ") + points
                          + QStringLiteral(" d where d.prop_id=p.myid) order by p.Dia, p.Pitch, p.Name, p.Hub, p.myid"));
    while (row.Next()) {
        Propeller p;
        p.id = row.Int(0);
        p.label = Pickers::PropRowText(row.Text(1), row.Double(2), row.Double(3), row.Int(4) != 0, row.Double(5));
        list.push_back(p);
    }
    return list;
}

std::vector<Point> PointsOf(ClassDB& db, int propId)
{
    std::vector<Point> list;
    // Points without positive thrust stay in the table but are left out here.
    RowStream row(db, QStringLiteral("Select n, thr, Alt, src_id, Temp from ") + Name(T::PData)
                          + QStringLiteral(" where prop_id=? and thr>0 order by n, thr"),
                  {propId});
    while (row.Next())
        list.push_back({row.Int(0), row.Int(1), row.Int(2), row.Int(3), row.Double(4)});
    return list;
}

std::vector<Source> Sources(ClassDB& db)
{
    std::vector<Source> list;
    if (!db.HasTable(Name(T::PropSources)))
        return list;
    RowStream row(db, QStringLiteral("select myid, name from ") + Name(T::PropSources) + QStringLiteral(" order by name"));
    while (row.Next())
        list.push_back({row.Int(0), row.Text(1)});
    return list;
}

std::vector<Synonym> AllSynonyms(ClassDB& db)
{
    std::vector<Synonym> list;
    if (!db.HasTable(Name(T::Synonyms)))
        return list;
    RowStream row(db, QStringLiteral("Select type, name, Dia, Pitch, Hub from ") + Name(T::Synonyms)
                          + QStringLiteral(" order by myid"));
    while (row.Next())
        list.push_back({row.Text(0), row.Text(1), row.Double(2), row.Double(3), row.Double(4)});
    return list;
}

bool AddSynonym(ClassDB& db, const Synonym& s)
{
    // The type must be a registered propeller of exactly this size, because PropellerFinder later
    // looks for it with the synonym's own dimensions.
    if (s.type.isEmpty() || PropellerId(db, s.type, s.dia, s.pitch, s.hub) <= 0)
        return false;
    ClassDB::Batch batch(db);
    // Must come before the look-up below, which reads a table that may not exist yet.
    if (!EnsureEvalTables(db).isEmpty())
        return false;
    // Name and size may map to one type only, so a second synonym for them is refused even when
    // its type differs.
    if (db.GetID(QStringLiteral("Select myid from ") + Name(T::Synonyms) + QStringLiteral(" where name=?") + SizeCondition(),
                 {s.name, s.dia, s.pitch, s.hub})
        > 0)
        return false;
    DatabaseRecord rec;
    rec.Column(QStringLiteral("type"), s.type);
    rec.Column(QStringLiteral("name"), s.name);
    rec.DoubleColumn(QStringLiteral("Dia"), s.dia);
    rec.DoubleColumn(QStringLiteral("Pitch"), s.pitch);
    rec.DoubleColumn(QStringLiteral("Hub"), s.hub);
    return db.InsertRec(Name(T::Synonyms), rec) > 0 && batch.Commit();
}

QString NumberText(double value) { return ShownNumber(value); }

}

ClassPropEval::ClassPropEval(ClassDB& db) : db(db) {}

ClassPropEval::~ClassPropEval() = default;

// Looks for the point first and inserts it only when it is new. Propeller, speed and thrust
// decide: with 5000 rpm and thrust 800 held at altitude 0, the same pair at altitude 500 gives
// Held and its altitude, temperature and source are dropped.
ClassPropEval::Saved ClassPropEval::Save(int prop_id, int src_id, int n, int thr, int Alt, double temp)
{
    const QString table = Schema::NameOf(Schema::TableId::PData);
    {
        // Found by the index on propeller, speed and thrust.
        RowStream held(db, QStringLiteral("select 1 from ") + table + QStringLiteral(" where prop_id=? and n=? and thr=? limit 1"),
                       {prop_id, n, thr});
        if (held.Next())
            return Saved::Held;
        // A look-up that failed also yields no row; inserting after it could store the point
        // twice.
        if (held.Failed())
            return Saved::Failed;
    }
    if (!insert_) {
        // Ids are counted here from the last row on: after 41 comes 42, and a last id of 0 or less
        // gives 1. Rows added to the table by other means while this object lives could take an id
        // it is about to use. At the largest int, 0 marks that none is left.
        const int last = db.GetLastRow(table);
        nextId_ = last < std::numeric_limits<int>::max() ? std::max(last, 0) + 1 : 0;
        insert_ = std::make_unique<ClassDB::KeptWrite>(
            db, QStringLiteral("insert into ") + table + QStringLiteral("(myid, prop_id, src_id, n, thr, Alt, Temp) values (?,?,?,?,?,?,?)"));
    }
    if (nextId_ <= 0) {
        db.Report(ClassDB::NoIdLeftText(table));
        return Saved::Failed;
    }
    // A failed insert leaves nextId_ as it was, so the id is not used up.
    if (!insert_->Run({nextId_, prop_id, src_id, n, thr, Alt, temp}))
        return Saved::Failed;
    // Switches to 0 after the largest int instead of overflowing; the next new point then fails
    // with the message above.
    nextId_ = nextId_ == std::numeric_limits<int>::max() ? 0 : nextId_ + 1;
    return Saved::Stored;
}
