#include "exchange/DatabaseImport.h"

#include "core/ClassDB.h"
#include "core/ShownText.h"
#include "core/Threads.h"
#include "core/Globals.h"
#include "core/Progress.h"
#include "core/RowStream.h"
#include "model/ExactRows.h"
#include "model/Gearbox.h"
#include "model/Motor.h"
#include "model/Propeller.h"

#include <QFileInfo>

#include <limits>

namespace Exchange {

int OpenImportSource(ClassDB& source, const QString& file, const QString& programVersion)
{
    const int opened = source.OpenDB(file, ClassDB::Access::ReadOnly);
    if (opened != ClassDB::Opened)
        return opened;
    // A newer program may have stored what this one would copy wrongly.
    if (!programVersion.isEmpty() && ClassDB::CompareVersions(source.dbversion, programVersion) > 0) {
        const QString version = source.dbversion;
        source.CloseDB();
        source.Report(QStringLiteral("The database \"%1\" was written by a newer version of the program (%2) "
                                     "than this one (%3). Its data cannot be imported.")
                          .arg(QFileInfo(file).fileName(), version, programVersion));
        return ClassDB::Newer;
    }
    return ClassDB::Opened;
}

// How the rows of a listed table are considered, matched and shown.
struct Classimport::Kind {
    enum Hidden {
        Skipped,  // a name beginning with a blank is not considered
        BuiltIn,  // it stands for the table's built-in row
        Listed,   // it is matched and listed as any other
    };
    Schema::TableId table;
    const char* category;
    const char* headline;
    const char* order;                 // of the listing
    std::vector<const char*> match;    // the columns a counterpart holds the same values in
    std::vector<const char*> shown;    // further columns the list text needs
    Hidden hidden;
    bool emptyNames;                   // a row with an empty name is considered
};

namespace {

using T = Schema::TableId;

// The built-in row of a table (the constant-voltage supply, the direct drive); 0 for none.
int BuiltInId(Schema::TableId table)
{
    for (const Schema::BuiltInRow& row : Schema::BuiltInRows())
        if (Schema::IdOf(QLatin1String(row.table)) == table)
            return row.id;
    return 0;
}

QString Columns(const std::vector<const char*>& columns)
{
    QString text;
    for (const char* column : columns)
        text += QLatin1Char(',') + QLatin1String(column);
    return text;
}

}

const Classimport::Kind* Classimport::KindOf(Schema::TableId table)
{
    static const Kind kinds[] = {
        {T::Batteries, "Battery", "Scanning the battery table...", "SUBSTR(Name, 1, 4),Capacity", {"Name"}, {},
         Kind::BuiltIn, false},
        {T::ESC, "ESC", "Scanning the ESC table...", "Name", {"Name"}, {}, Kind::Skipped, false},
        {T::Gear, "Gearbox", "Scanning the gearbox table...", "ratG", {"Name", "ratG"}, {}, Kind::BuiltIn, true},
        {T::Props, "Propeller", "Scanning the propeller table...", "Dia,Pitch,Name,Hub",
         {"Name", "Dia", "Pitch", "Hub"}, {"Folder"}, Kind::Listed, true},
        {T::Stators, "Stator", "Scanning the stator table...", "Name", {"Name"}, {}, Kind::Skipped, false},
        {T::Motors, "Motor", "Scanning the motor table...", "Name", {"Name"}, {}, Kind::Listed, false},
    };
    for (const Kind& kind : kinds)
        if (kind.table == table)
            return &kind;
    return nullptr;
}

namespace {

// The columns of a kind's rows: myid, the match columns, the columns shown.
QString KindColumns(const std::vector<const char*>& match, const std::vector<const char*>& shown)
{
    return QStringLiteral("myid") + Columns(match) + Columns(shown);
}

// The select of a kind's rows.
QString KindSelect(Schema::TableId table, const std::vector<const char*>& match, const std::vector<const char*>& shown)
{
    return QStringLiteral("select ") + KindColumns(match, shown) + QStringLiteral(" from ") + Schema::NameOf(table);
}

// The temporary table of the source's row keys of a table.
QString KeysOf(const QString& table) { return QStringLiteral("quarnel_import_") + table; }

// The first column of a table that names the row it belongs to; nullptr for none.
const Schema::Column* OwnerColumn(const Schema::Table& table)
{
    for (const Schema::Column& column : table.columns)
        if (column.reference == Schema::Reference::Owner)
            return &column;
    return nullptr;
}

// Runs a statement on the source's temporary tables.
bool RunTemp(ClassDB& db, const QString& sql)
{
    RowStream statement(db, sql, {}, false);
    while (statement.Next()) {
    }
    return !statement.Failed();
}

// The list text of the current row of a kind's select.
QString ListText(Schema::TableId table, const RowStream& row)
{
    switch (table) {
    case T::Gear:
        return Gearbox::ShownName(ShownText::Isolated(row.Text(1)), row.Double(2));
    case T::Props: {
        Propeller p(nullptr);
        p.Name = row.Text(1);
        p.Dia = row.Double(2);
        p.Pitch = row.Double(3);
        p.Hub = row.Double(4);
        p.Folder = row.Int(5) == 1;
        return p.FullName();
    }
    default:
        return ShownText::Isolated(row.Text(1));
    }
}

}

Classimport::Classimport(ClassDB& target, ClassDB& source) : target_(target), source_(source) {}

Classimport::~Classimport() { EndRun(); }

int Classimport::TargetIdOf(Schema::TableId table, int sourceId) const
{
    const auto ids = ids_.find(table);
    if (ids == ids_.end())
        return 0;
    const auto id = ids->second.find(sourceId);
    return id == ids->second.end() ? 0 : id->second;
}

ExactRows* Classimport::TargetRows(const Kind& kind, Progress* looks)
{
    auto& rows = rows_[kind.table];
    if (!rows) {
        QStringList match;
        for (const char* column : kind.match)
            match << QLatin1String(column);
        rows = std::make_unique<ExactRows>(target_, kind.table, match, looks);
        if (rows->Stopped())
            Threads::LetGo(std::move(rows));
    }
    return rows.get();
}

int Classimport::ListMissing(Progress& progress, const std::function<void(const ImportEntry&)>& listed)
{
    int count = 0;
    // The listing reads both files whole: asked for ahead, they are rarely waited for, and
    // Stop is heard while a read waits.
    target_.ReadAhead();
    source_.ReadAhead();
    const ClassDB::LooksWithinReads targetReads(target_, progress, ClassDB::BusyWork::Store);
    const ClassDB::LooksWithinReads sourceReads(source_, progress, ClassDB::BusyWork::Import);
    for (const T table : {T::Batteries, T::ESC, T::Gear, T::Props, T::Stators, T::Motors}) {
        if (progress.Cancelled())
            break;
        count += ListTable(*KindOf(table), progress, listed);
    }
    return count;
}

int Classimport::ListTable(const Kind& kind, Progress& progress, const std::function<void(const ImportEntry&)>& listed)
{
    const QString table = Schema::NameOf(kind.table);
    // The target's rows are read first, Stop heard as they are, a bar without an end meanwhile.
    progress.Begin(0, QLatin1String(kind.headline));
    ExactRows* read = TargetRows(kind, &progress);
    if (!read)
        return 0;
    ExactRows& target = *read;
    progress.Begin(source_.Count(QStringLiteral("select myid from ") + table), QLatin1String(kind.headline));
    RowStream rows(source_, KindSelect(kind.table, kind.match, kind.shown) + QStringLiteral(" order by ")
                                + QLatin1String(kind.order));
    const int builtIn = BuiltInId(kind.table);
    auto& ids = ids_[kind.table];
    int reached = 0;
    int count = 0;
    QString text;
    while (!progress.Cancelled() && rows.Next()) {
        const int id = rows.Int(0);
        const QString name = rows.Text(1);
        const bool hidden = name.startsWith(QLatin1Char(' '));
        if (id > 0 && (kind.emptyNames || !name.isEmpty()) && !(hidden && kind.hidden == Kind::Skipped)) {
            int found = 0;
            if (hidden && kind.hidden == Kind::BuiltIn) {
                found = builtIn;
            } else {
                text = ListText(kind.table, rows);
                found = target.Find(target.KeyOf(rows, 1));
            }
            ids[id] = found;
            if (found == 0) {
                listed(ImportEntry{kind.table, id, QLatin1String(kind.category), text});
                ++count;
            }
        }
        progress.Step(++reached, text);
    }
    return count;
}

void Classimport::IndexSource(Progress* looks)
{
    if (indexed_ != Unknown)
        return;
    // A document never opened for writing has no indexes: each read by myid, and each
    // read of a motor's points and drives, would scan its table. The keys of its rows go
    // once into indexed temporary tables of the connection, which never reach the file;
    // Stop is heard as they are made (the indexes are made again at the next import).
    std::optional<ClassDB::LooksWithinStatements> within;
    if (looks)
        within.emplace(source_, *looks, ClassDB::BusyWork::Import);
    indexed_ = Indexed;
    // The keys stay in memory: on a busy disk no write of a file of the engine's own holds
    // up their making (a change of where they are kept drops the connection's temporary
    // tables, made again below).
    RunTemp(source_, QStringLiteral("PRAGMA temp_store=MEMORY"));
    for (const Schema::Table& table : Schema::Tables()) {
        const std::optional<Schema::TableId> id = Schema::IdOf(QLatin1String(table.name));
        const Schema::Column* owner = OwnerColumn(table);
        if (!id || (!KindOf(*id) && !owner) || (table.onDemand && !source_.HasTable(QLatin1String(table.name))))
            continue;
        const QString keys = KeysOf(QLatin1String(table.name));
        const bool made =
            RunTemp(source_, QStringLiteral("drop table if exists temp.") + keys)
            && RunTemp(source_, QStringLiteral("create temp table ") + keys + QStringLiteral(" as select myid, rowid as r")
                                    + (owner ? QStringLiteral(", ") + QLatin1String(owner->name) + QStringLiteral(" as owner")
                                             : QString())
                                    + QStringLiteral(" from main.") + QLatin1String(table.name))
            && RunTemp(source_, QStringLiteral("create index temp.") + keys + QStringLiteral("_id on ") + keys
                                    + QStringLiteral("(myid, r)"))
            && (!owner
                || RunTemp(source_, QStringLiteral("create index temp.") + keys + QStringLiteral("_owner on ") + keys
                                        + QStringLiteral("(owner, myid)")));
        if (!made) {
            indexed_ = within && within->Stopped() ? Unknown : Plain;  // else read as the tables are
            return;
        }
    }
}

QString Classimport::SourceRow(Schema::TableId table, const QString& columns) const
{
    const QString name = Schema::NameOf(table);
    if (indexed_ != Indexed)
        return QStringLiteral("select ") + columns + QStringLiteral(" from ") + name + QStringLiteral(" where myid=?");
    return QStringLiteral("select ") + columns + QStringLiteral(" from main.") + name
        + QStringLiteral(" where rowid=(select r from temp.") + KeysOf(name)
        + QStringLiteral(" where myid=?1 order by r limit 1) and myid=?1");
}

QString Classimport::SourceOwned(Schema::TableId table, const QString& ownerColumn) const
{
    const QString name = Schema::NameOf(table);
    if (indexed_ != Indexed)
        return QStringLiteral("select myid from ") + name + QStringLiteral(" where ") + ownerColumn
            + QStringLiteral("=? order by myid");
    return QStringLiteral("select myid from temp.") + KeysOf(name) + QStringLiteral(" where owner=? order by myid");
}

void Classimport::Note(Schema::TableId table, int sourceId, int targetId)
{
    auto& ids = ids_[table];
    const auto before = ids.find(sourceId);
    const bool had = before != ids.end();
    const int old = had ? before->second : 0;
    undo_.push_back([this, table, sourceId, had, old] {
        if (had)
            ids_[table][sourceId] = old;
        else
            ids_[table].erase(sourceId);
    });
    ids[sourceId] = targetId;
}

void Classimport::BeginRun(Progress& looks)
{
    if (!run_) {
        runUndo_.clear();
        looks_ = &looks;
        // A Stop keeps what was imported before it: its commit follows the press. The rows
        // copied stay in memory until then (a busy disk holds up no step of the copy, and
        // the commit hears Stop), and what the run writes beyond that is brought onto the
        // disk as it goes.
        target_.ReadAhead();
        source_.ReadAhead();
        atCommit_ = std::make_unique<ClassDB::WritesAtCommit>(target_);
        syncs_ = std::make_unique<ClassDB::SyncsBehind>(target_);
        targetReads_ = std::make_unique<ClassDB::LooksWithinReads>(target_, looks, ClassDB::BusyWork::Store);
        sourceReads_ = std::make_unique<ClassDB::LooksWithinReads>(source_, looks, ClassDB::BusyWork::Import);
        {
            // A transaction that cannot begin is the run's cause, told once at its end.
            ClassDB::ErrorCollector errors(target_);
            run_ = std::make_unique<ClassDB::Batch>(target_);
            runRefused_ = errors.messages.isEmpty() ? QString()
                          : errors.inUse            ? target_.LockedText()
                                                    : errors.Cause();
        }
        // One read transaction on the source for the run: its rows are read without
        // taking and releasing its lock for every statement.
        IndexSource(&looks);
        sourceRead_ = RunTemp(source_, QStringLiteral("begin"));
    }
}

bool Classimport::EndRun(QString* why)
{
    if (!run_)
        return true;
    bool committed = false;
    {
        // The engine's message is the cause the caller tells.
        ClassDB::ErrorCollector errors(target_);
        committed = looks_ ? run_->CommitHearing(*looks_, ClassDB::BusyWork::Store, std::numeric_limits<int>::max(),
                                                 false)
                                 == ClassDB::Batch::Stored::Committed
                           : run_->Commit();
        if (!committed && why)
            *why = !runRefused_.isEmpty() ? runRefused_ : errors.inUse ? target_.LockedText() : errors.Cause();
    }
    run_.reset();
    runRefused_.clear();
    syncs_.reset();
    atCommit_.reset();
    targetReads_.reset();
    sourceReads_.reset();
    looks_ = nullptr;
    if (sourceRead_)
        RunTemp(source_, QStringLiteral("rollback"));
    sourceRead_ = false;
    if (!committed) {
        undo_ = std::move(runUndo_);
        Undo();
    }
    runUndo_.clear();
    return committed;
}

void Classimport::Undo()
{
    for (auto step = undo_.rbegin(); step != undo_.rend(); ++step)
        (*step)();
    undo_.clear();
}

int Classimport::Translate(Schema::TableId table, int sourceId)
{
    const int builtIn = BuiltInId(table);
    if (sourceId <= builtIn)
        return builtIn;
    if (const int noted = TargetIdOf(table, sourceId); noted > 0)
        return noted;
    const Kind* kind = KindOf(table);
    if (!kind)
        return CopyRow(table, sourceId, 0);
    int found = 0;
    {
        RowStream row(source_, SourceRow(table, KindColumns(kind->match, {})), {sourceId});
        if (!row.Next())
            return row.Failed() ? -1 : builtIn;  // a reference to no row: to no component
        if (row.Text(1).startsWith(QLatin1Char(' ')) && kind->hidden == Kind::BuiltIn)
            found = builtIn;
        else
            found = TargetRows(*kind)->Find(TargetRows(*kind)->KeyOf(row, 1));
    }
    if (found > 0) {
        Note(table, sourceId, found);
        return found;
    }
    const int copied = CopyRow(table, sourceId, 0);
    return copied == 0 ? builtIn : copied;
}

int Classimport::CopyRow(Schema::TableId table, int sourceId, int owner, const QVariant* ownerTbs)
{
    const Schema::Table& description = Schema::Of(table);
    const QString name = Schema::NameOf(table);
    const QStringList columns = description.ColumnNames();
    QVariantList values;
    {
        RowStream row(source_, SourceRow(table, columns.join(QLatin1Char(','))), {sourceId});
        if (!row.Next())
            return row.Failed() ? -1 : 0;
        for (int i = 0; i < columns.size(); ++i)
            values << row.Value(i);
    }
    int myid = -1;
    for (int i = 0; i < columns.size(); ++i) {
        const Schema::Column& column = description.columns[size_t(i)];
        if (columns[i].compare(QLatin1String("myid"), Qt::CaseInsensitive) == 0) {
            myid = i;
        } else if (column.reference == Schema::Reference::Owner) {
            values[i] = owner;
        } else if (column.reference == Schema::Reference::Component) {
            const int translated = Translate(*Schema::IdOf(QLatin1String(column.refers)), values[i].toInt());
            if (translated < 0)
                return -1;
            values[i] = translated;
        } else if (columns[i].compare(QLatin1String("Imatch"), Qt::CaseInsensitive) == 0) {
            values[i] = 0.0;  // a scan mark belongs to the document that was scanned
        } else if (table == T::DriveSets) {
            // A drive comes as its motor's: without a remark or bookmark of its own, in
            // the motor's state.
            if (columns[i].compare(QLatin1String("Rem"), Qt::CaseInsensitive) == 0)
                values[i] = QString();
            else if (columns[i].compare(QLatin1String("match"), Qt::CaseInsensitive) == 0)
                values[i] = 0;
            else if (columns[i].compare(QLatin1String("tbs"), Qt::CaseInsensitive) == 0 && ownerTbs)
                values[i] = *ownerTbs;
        }
    }
    const int last = target_.GetLastRow(name);
    if (last >= std::numeric_limits<int>::max() || myid < 0) {
        target_.Report(ClassDB::NoIdLeftText(name));
        return -1;
    }
    const int newId = std::max(last, 0) + 1;
    values[myid] = newId;
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    if (!target_.Execute(QStringLiteral("insert into ") + name + QLatin1Char('(') + columns.join(QLatin1Char(','))
                             + QStringLiteral(") values(") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                         values))
        return -1;

    if (const Kind* kind = KindOf(table)) {
        Note(table, sourceId, newId);
        QVariantList match;
        for (const char* column : kind->match)
            match << values[columns.indexOf(QLatin1String(column), 0)];
        ExactRows& rows = *TargetRows(*kind);
        const QString key = rows.Key(match);
        if (rows.Find(key) == 0) {
            rows.Add(key, newId);
            undo_.push_back([&rows, key, newId] { rows.Remove(key, newId); });
        }
    }

    // The rows that belong to it: a motor's measured points and its first drive.
    for (const auto& [ownedTable, ownedColumn] : Schema::Referring(name, Schema::Reference::Owner)) {
        const Schema::TableId owned = *Schema::IdOf(ownedTable);
        const bool firstOnly = owned == T::DriveSets;
        std::vector<int> ids;
        {
            RowStream rows(source_, SourceOwned(owned, ownedColumn), {sourceId});
            while (rows.Next() && !(firstOnly && !ids.empty()))
                ids.push_back(rows.Int(0));
            if (rows.Failed())
                return -1;
        }
        const qsizetype tbs = columns.indexOf(QStringLiteral("tbs"));
        for (const int id : ids)
            if (CopyRow(owned, id, newId, tbs >= 0 ? &values[tbs] : nullptr) < 0)
                return -1;
    }
    return newId;
}

QString Classimport::Refit(int motorId)
{
    const QString notStored = QStringLiteral("it could not be stored");
    Motor m(&target_);
    if (m.DB2M(motorId) != motorId)
        return notStored;
    m.meas = m.DB2A(motorId);
    m.Derive();
    if (m.mesc_id > 0) {
        m.mesc_id = m.esc.DB2ESC(m.mesc_id);
        m.SetRLoss(&m.esc);
    } else {
        m.SetRLoss(nullptr);
    }
    if (!m.EvaluatePoints())
        return QStringLiteral("its measured points give no fit");
    return m.StoreEvaluation() ? QString() : notStored;
}

QString Classimport::NotImportedText(Schema::TableId table, const Outcome& outcome)
{
    const Kind* kind = KindOf(table);
    return QStringLiteral("%1 \"%2\" was not imported: %3.")
        .arg(kind ? QLatin1String(kind->category) : Schema::NameOf(table), outcome.text, outcome.reason);
}

Classimport::Outcome Classimport::Import(Schema::TableId table, int sourceId)
{
    const Kind* kind = KindOf(table);
    if (!kind || sourceId <= 0)
        return {};
    IndexSource();
    // The engine's messages of a failed copy are its reason.
    ClassDB::ErrorCollector targetErrors(target_);
    ClassDB::ErrorCollector sourceErrors(source_);
    const auto failed = [&](const QString& why) {
        // The target's cause, unless only the source said something.
        const bool sourceOnly = targetErrors.messages.isEmpty() && !sourceErrors.messages.isEmpty();
        const QString engine = sourceOnly ? sourceErrors.Cause() : targetErrors.Cause();
        return engine.isEmpty() ? why : why + QStringLiteral(": ") + engine;
    };
    Outcome outcome;
    {
        RowStream row(source_, SourceRow(table, KindColumns(kind->match, kind->shown)), {sourceId});
        if (!row.Next()) {
            outcome.text = QStringLiteral("#%1").arg(sourceId);
            outcome.reason = failed(QStringLiteral("it could not be read from the source"));
            return outcome;
        }
        outcome.text = ListText(table, row);
    }
    if (TargetIdOf(table, sourceId) != 0) {
        outcome.present = true;
        return outcome;
    }
    undo_.clear();
    ClassDB::Batch batch(target_);
    const int id = CopyRow(table, sourceId, 0);
    if (id <= 0)
        outcome.reason = failed(QStringLiteral("it could not be stored"));
    else if (table == T::Motors) {
        // A motor is shown through its drives: one without a drive is not imported.
        if (target_.Count(QStringLiteral("select myid from DriveSets where mot_id=?"), {id}) == 0)
            outcome.reason = QStringLiteral("it has no drive");
        else if (const QString why = Refit(id); !why.isEmpty())
            outcome.reason = failed(why);
    }
    if (outcome.reason.isEmpty()) {
        if (batch.Commit()) {
            if (run_)
                runUndo_.insert(runUndo_.end(), undo_.begin(), undo_.end());
            undo_.clear();
            outcome.imported = true;
            return outcome;
        }
        outcome.reason = failed(QStringLiteral("it could not be stored"));
    }
    batch.Rollback();
    Undo();
    return outcome;
}

}
