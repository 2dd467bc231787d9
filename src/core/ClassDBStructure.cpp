// The parts of ClassDB that make, open and check a document: creating the tables,
// the checks of an opened file before anything is written to it, the indexes, the
// version row with the migration of its old layout, and the tables' columns.

#include "core/ClassDB.h"

#include "core/BuildInfo.h"
#include "core/CheckedFiles.h"
#include "core/ClassDBText.h"
#include "core/EngineFunctions.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "core/Schema.h"
#include "core/Threads.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <chrono>
#include <future>
#include <mutex>
#include <limits>
#include <vector>

using ClassDBText::Q;
using ClassDBText::U8;

namespace {

// A document's connection is used by the thread that opened it only: the engine need
// not lock it for every call (reading a column included).
const int ConnectionFlags = SQLite::OPEN_NOMUTEX;

} // namespace

namespace {

QString DefinitionOf(const QString& table) { return Schema::Definition(table); }

QString TypeName(const QString& declared)
{
    const QString t = declared.trimmed().toLower();
    if (t == QLatin1String("smallint")) return QStringLiteral("SmallInt");
    if (t == QLatin1String("integer") || t == QLatin1String("int")) return QStringLiteral("Integer");
    if (t == QLatin1String("varchar")) return QStringLiteral("VarChar");
    if (t == QLatin1String("double") || t == QLatin1String("real") || t == QLatin1String("float"))
        return QStringLiteral("Double");
    if (t == QLatin1String("date")) return QStringLiteral("Date");
    if (t == QLatin1String("time")) return QStringLiteral("Time");
    if (t == QLatin1String("timestamp")) return QStringLiteral("TimeStamp");
    if (t == QLatin1String("boolean")) return QStringLiteral("Boolean");
    if (t == QLatin1String("binary")) return QStringLiteral("Binary");
    if (t == QLatin1String("string") || t == QLatin1String("text")) return QStringLiteral("String");
    if (t == QLatin1String("blob")) return QStringLiteral("Blob");
    return QStringLiteral("unknown");
}

QString Entry(const QString& definition, int entry)
{
    if (entry < 1)
        return {};
    return definition.split(QLatin1Char(',')).value(entry - 1);
}

} // namespace

// ---------------------------------------------------------------------------
// Documents
// ---------------------------------------------------------------------------

bool ClassDB::CreateTable(const QString& name, const QString& definition)
{
    if (!Execute(QStringLiteral("create table ") + Q(name) + QLatin1Char('(') + definition + QLatin1Char(')'), {},
                 false))
        return false;
    // A table made on demand comes with its indexes; the others get theirs when the
    // document opens.
    const Schema::Table* table = Schema::Find(name);
    return !table || !table->onDemand || CreateIndexesOf(name);
}

bool ClassDB::CreateIndexesOf(const QString& table)
{
    for (const Schema::Index& index : Schema::Indexes())
        if (table.compare(QLatin1String(index.table), Qt::CaseInsensitive) == 0
            && !Execute(index.CreateText(), {}, false))
            return false;
    return true;
}

bool ClassDB::NewDB(const QString& file)
{
    if (file.isEmpty())
        return false;
    Close();
    file_ = file;
    try {
        base_ = std::make_unique<SQLite::Database>(U8(file), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | ConnectionFlags);
        EngineFunctions::Install(base_->getHandle());
    } catch (const std::exception& e) {
        lastError_ = QString::fromUtf8(e.what());
        Close();
        return false;
    }
    {
        Batch batch(*this);
        for (const QString& table : AllTables) {
            if (!CreateTable(table, DefinitionOf(table))) {
                batch.Rollback();
                Close();
                return false;
            }
        }
        const QDateTime now = Globals::Now();
        for (const Schema::BuiltInRow& row : Schema::BuiltInRows()) {
            const Schema::Table& table = *Schema::Find(QLatin1String(row.table));
            DatabaseRecord rec;
            for (const Schema::Value& value : row.values)
                rec.Column(QLatin1String(value.column), Schema::StoredValue(table, value));
            for (const Schema::Column& column : table.columns)
                if (QLatin1String(column.type).compare(QLatin1String("timestamp"), Qt::CaseInsensitive) == 0)
                    rec.DateColumn(QLatin1String(column.name), now);
            if (SetRecord(QLatin1String(row.table), rec, row.id) != row.id) {
                batch.Rollback();
                Close();
                return false;
            }
        }
        if (!batch.Commit()) {
            Close();
            return false;
        }
    }
    return true;
}

namespace {

// A file of the engine begins with these 16 bytes, in a header of 100 bytes whose
// byte 18 is the file's write version.
const QByteArray EngineHeader("SQLite format 3\0", 16);
constexpr qint64 EngineHeaderSize = 100;
constexpr qsizetype WriteVersionAt = 18;

// Whether nothing may be written beside or into the file: the file or its folder
// is write-protected. The permission bits count even for a user who could write
// anyway (the administrator), since protecting a file says it is not to change.
bool WriteProtected(const QFileInfo& info)
{
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    const QFileInfo folder(info.absolutePath());
    return !info.isWritable() || !(info.permissions() & writeBits) || !folder.isWritable()
        || !(folder.permissions() & writeBits);
}

// The columns of a table that hold ids: myid and the references to other tables.
QStringList IdColumns(const QString& definition)
{
    QStringList names;
    for (const QString& entry : definition.split(QLatin1Char(','))) {
        const QString name = entry.trimmed().section(QLatin1Char(' '), 0, 0);
        if (name.compare(QLatin1String("myid"), Qt::CaseInsensitive) == 0
            || name.endsWith(QLatin1String("_id"), Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

// Whether a column holds the row's own record number (the others hold references).
bool OwnId(const QString& column) { return column.compare(QLatin1String("myid"), Qt::CaseInsensitive) == 0; }

// The condition on a row whose id column holds a value the program cannot have stored.
QString IdOutside(const QString& column)
{
    // Ids are whole 32-bit numbers throughout the program: a larger one, a fraction or
    // a text cannot have been stored by it and would stand for another row (2.4 is read
    // as 2 where a load by id finds nothing), or for none. Bytes read as the number they
    // spell ("12") where the program reads the row, but match no number where it looks
    // the row up; an empty column is no id either. A row's own number is 1 or more (0
    // stands for "no row" in a reference; a reference may be negative).
    return QStringLiteral("%1 is null or typeof(%1)='blob' or cast(%1 as real) not between %2 and 2147483647"
                          " or (typeof(%1)='real' and %1<>round(%1))"
                          " or (typeof(%1)='text' and cast(cast(%1 as integer) as text)<>%1)")
        .arg(Q(column), OwnId(column) ? QStringLiteral("1") : QStringLiteral("-2147483648"));
}

// The rows of a table that share their record number with another row, one row a number.
QString TwiceSelect(const QString& table)
{
    return QStringLiteral("select quote(myid) from ") + Q(table) + QStringLiteral(" group by myid having count(*)>1");
}

// The select that finds a record number of the table the program cannot have stored:
// one out of range or of another kind, or one that two rows share (the second would
// never be found by its number, and a save through it would write the first). It reads
// the table twice: ReadIds reads it once, and runs this only on a table that holds a
// record number stored as a fraction or a text.
QString IdRangeSelect(const QString& table)
{
    QStringList outside;
    for (const QString& column : IdColumns(Schema::Definition(table)))
        outside << IdOutside(column);
    return QStringLiteral("select 1 from ") + Q(table) + QStringLiteral(" where ") + outside.join(QStringLiteral(" or "))
        + QStringLiteral(" union all select 1 from (") + TwiceSelect(table) + QStringLiteral(") limit 1");
}

// What one pass over the record numbers of a table found: whether a row holds one the
// program cannot have stored, or the engine's failure.
struct IdsPass {
    bool wanting = false;
    int code = SQLITE_OK;  // primary result code of a failure
    QString error;
};

// The record numbers of a table judged as IdRangeSelect judges them, its rows read once:
// the id columns of every row in the table's own order, never through an index (the
// engine's quick check does not compare an index with the rows it stands for). Whole
// numbers are compared with their range here; the rows' own numbers are kept to find
// one that two rows share: ascending, as the program stores them, none repeats, and
// otherwise they are sorted and each compared with the next. A fraction or a text is
// judged by IdRangeSelect itself, whose comparisons of such values this does not repeat.
IdsPass ReadIds(sqlite3* db, const QString& table)
{
    IdsPass pass;
    const auto failed = [&](int rc) {
        pass.code = rc & 0xff;
        pass.error = QString::fromUtf8(sqlite3_errmsg(db));
        return pass;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;
    const auto prepare = [db](const QString& sql, int& rc) {
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v2(db, U8(sql).c_str(), -1, &statement, nullptr);
        return Statement(statement, sqlite3_finalize);
    };

    QStringList columns;
    std::vector<sqlite3_int64> lowest;
    int own = -1;
    for (const QString& column : IdColumns(Schema::Definition(table))) {
        if (OwnId(column))
            own = int(columns.size());
        lowest.push_back(OwnId(column) ? 1 : std::numeric_limits<qint32>::min());
        columns << Q(column);
    }
    int rc = SQLITE_OK;
    const Statement rows = prepare(QStringLiteral("select ") + columns.join(QLatin1Char(',')) + QStringLiteral(" from ")
                                       + Q(table) + QStringLiteral(" not indexed"),
                                   rc);
    if (rc != SQLITE_OK)
        return failed(rc);
    std::vector<qint32> numbers;
    bool ascending = true;
    bool engineJudges = false;  // a fraction or a text met
    while (!pass.wanting && !engineJudges && (rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        for (int i = 0; i < int(columns.size()); ++i) {
            const int type = sqlite3_column_type(rows.get(), i);
            if (type == SQLITE_FLOAT || type == SQLITE_TEXT) {
                engineJudges = true;
                break;
            }
            const sqlite3_int64 id = sqlite3_column_int64(rows.get(), i);
            if (type != SQLITE_INTEGER || id < lowest[size_t(i)] || id > std::numeric_limits<qint32>::max()) {
                pass.wanting = true;  // empty, bytes, or beyond the range
                break;
            }
            if (i == own) {
                if (!numbers.empty() && id <= numbers.back())
                    ascending = false;
                numbers.push_back(qint32(id));
            }
        }
    }
    if (engineJudges) {
        // On the same reading of the file, which the unfinished pass holds.
        const Statement judged = prepare(IdRangeSelect(table), rc);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(judged.get());
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return failed(rc);
        pass.wanting = rc == SQLITE_ROW;
        return pass;
    }
    if (pass.wanting)
        return pass;
    if (rc != SQLITE_DONE)
        return failed(rc);
    if (!ascending) {
        std::sort(numbers.begin(), numbers.end());
        pass.wanting = std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end();
    }
    return pass;
}

const QString OrphanDrives = QStringLiteral("DriveSets where mot_id NOT IN (select myid from Motors)");
const QString OrphanPoints = QStringLiteral("MData where motor_id NOT IN (select myid from Motors)");

// What one select on a connection of its own found: its first row's first column (none
// without a row), or the engine's failure.
struct Reading {
    std::optional<QString> first;
    int code = SQLITE_OK;  // primary result code of a failure
    QString error;
};

// What `work` reads on a read-only connection of its own to the file.
Reading ReadAlone(const std::string& file, const std::function<void(SQLite::Database&, Reading&)>& work)
{
    Reading reading;
    try {
        SQLite::Database db(file, SQLite::OPEN_READONLY | ConnectionFlags);
        db.setBusyTimeout(ClassDB::BusyTimeoutMs);
        work(db, reading);
    } catch (const std::exception& e) {
        const auto* engine = dynamic_cast<const SQLite::Exception*>(&e);
        reading.code = engine ? (engine->getErrorCode() & 0xff) : SQLITE_ERROR;
        reading.error = QString::fromUtf8(e.what());
    }
    return reading;
}

// The first of the selects that finds a row.
Reading ReadAlone(const std::string& file, const QStringList& selects)
{
    return ReadAlone(file, [&](SQLite::Database& db, Reading& reading) {
        for (const QString& sql : selects) {
            SQLite::Statement select(db, U8(sql));
            if (select.executeStep()) {
                reading.first = QString::fromStdString(select.getColumn(0).getString());
                return;
            }
        }
    });
}

// The record numbers of the tables, in order, on a connection of its own: the first
// table found wanting ends the reading.
Reading ReadIdsAlone(const std::string& file, const QStringList& tables)
{
    return ReadAlone(file, [&](SQLite::Database& db, Reading& reading) {
        for (const QString& table : tables) {
            const IdsPass pass = ReadIds(db.getHandle(), table);
            if (pass.code != SQLITE_OK) {
                reading.code = pass.code;
                reading.error = pass.error;
                return;
            }
            if (pass.wanting) {
                reading.first = table;
                return;
            }
        }
    });
}

} // namespace

// The checks that read a whole file take most of a first opening: the engine's integrity
// check, the record numbers of each table and the rows of deleted motors. Each reads on
// a connection of its own in a thread of its own, while the document's connection does
// the other checks (and, when the opening defers them, while its window is made and
// read); nothing is written before all have been judged.
struct ClassDB::WholeFileChecks {
    // Who is told when the last check ends; before the readings, so that it outlives them.
    struct Ending {
        std::mutex mutex;
        int running = 0;
        std::function<void()> ended;
    };
    std::shared_ptr<Ending> ending = std::make_shared<Ending>();
    std::future<Reading> integrity;
    std::vector<std::future<Reading>> ids;  // the tables in the order of CheckedTables
    std::future<Reading> orphans;

    // The record numbers are read a table a thread when the opening waits for them, and
    // all in one thread when the window is made meanwhile (it needs the processor too).
    void Start(const QString& file, Checks checks)
    {
        const bool awaited = checks == Checks::Awaited;
        ending->running = 2 + (awaited ? int(CheckedTables.size()) : 1);
        const std::string path = U8(file);
        integrity = Read([path] { return ReadAlone(path, {QStringLiteral("pragma quick_check")}); });
        if (awaited) {
            for (const QString& table : CheckedTables)
                ids.push_back(Read([path, table] { return ReadIdsAlone(path, {table}); }));
        } else {
            ids.push_back(Read([path] { return ReadIdsAlone(path, CheckedTables); }));
        }
        orphans = Read([path] {
            return ReadAlone(path, {QStringLiteral("select 1 from ") + OrphanDrives + QStringLiteral(" limit 1"),
                                    QStringLiteral("select 1 from ") + OrphanPoints + QStringLiteral(" limit 1")});
        });
    }

    bool Ended() const { return EndedWithin(std::chrono::milliseconds(0)); }

    // Whether they have ended within `wait` from now (waited for meanwhile).
    bool EndedWithin(std::chrono::milliseconds wait) const
    {
        const auto until = std::chrono::steady_clock::now() + wait;
        const auto ready = [until](const std::future<Reading>& f) {
            return f.wait_until(until) == std::future_status::ready;
        };
        return ready(integrity) && ready(orphans) && std::all_of(ids.begin(), ids.end(), ready);
    }

    void WhenEnded(std::function<void()> ended)
    {
        {
            std::lock_guard lock(ending->mutex);
            if (ending->running > 0) {
                ending->ended = std::move(ended);
                return;
            }
        }
        ended();
    }

private:
    std::future<Reading> Read(std::function<Reading()> read)
    {
        return Threads::Run([end = ending, read = std::move(read)] {
            Reading reading = read();
            std::function<void()> ended;
            {
                std::lock_guard lock(end->mutex);
                if (--end->running == 0)
                    ended = std::move(end->ended);
            }
            if (ended)
                ended();
            return reading;
        });
    }
};

std::pair<int, QString> ClassDB::RefusalFor(int code, const QString& error, const QString& name)
{
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return {InUse, QStringLiteral("The database \"%1\" is in use by another program. "
                                      "Please close it there and open it again.")
                           .arg(name)};
    if (code == SQLITE_NOTADB)
        return {NotADatabase, QStringLiteral("The file \"%1\" is not a database.").arg(name)};
    if (code == SQLITE_CORRUPT)
        return {Damaged, QStringLiteral("The database \"%1\" is damaged and is not opened.").arg(name)};
    if (code == SQLITE_READONLY)
        return {EngineError, UnfinishedChangeText(name)};
    return {EngineError, error};
}

QString ClassDB::UnfinishedChangeText(const QString& fileName)
{
    return QStringLiteral("The database \"%1\" holds an unfinished change of a program that stopped, and it "
                          "cannot be written, so the change cannot be undone. Please allow writing to it (and "
                          "to its folder) and open it again.")
        .arg(fileName);
}

int ClassDB::RefuseOpen(int result, const QString& message)
{
    Close();
    Report(message);
    return result;
}

int ClassDB::OpenDB(const QString& file, Access access, Checks checks)
{
    if (file.isEmpty())
        return Mismatch;
    Close();
    file_ = file;
    const QFileInfo info(file);
    const QString name = info.fileName();
    const QString notADatabase = QStringLiteral("The file \"%1\" is not a database.").arg(name);
    bool newerEngine = false;
    if (!info.exists()) {
        Report(QStringLiteral("Cannot open the database"));
        return CannotConnect;
    }
    // A pipe or a device is never handed to the engine: reading a pipe would wait
    // for a writer for ever.
    if (!info.isFile())
        return RefuseOpen(NotADatabase, notADatabase);
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            Report(QStringLiteral("Cannot open the database"));
            return CannotConnect;
        }
        // An empty file would become a database at the first write: it is none yet.
        const QByteArray header = in.read(EngineHeaderSize);
        if (!header.startsWith(EngineHeader))
            return RefuseOpen(NotADatabase, notADatabase);
        // The engine writes only files of its write versions 1 and 2; a later one it
        // reads, if at all, as a read-only file, and every write fails.
        newerEngine = header.size() > WriteVersionAt && quint8(header[WriteVersionAt]) > 2;
    }
    readOnly_ = access == Access::ReadOnly || newerEngine || WriteProtected(info);
    // A file unchanged since it last passed the checks that read it whole is not read
    // whole again; every other check runs at every opening.
    const std::optional<CheckedFiles::Stamp> stamp = CheckedFiles::StampOf(file);
    const bool knownWhole = checks == Checks::Known || (stamp && CheckedFiles::Known(*stamp));
    try {
        base_ = std::make_unique<SQLite::Database>(
            U8(file), (readOnly_ ? SQLite::OPEN_READONLY : SQLite::OPEN_READWRITE) | ConnectionFlags);
        // Another program's short write makes a statement wait instead of failing.
        WaitForLocks();
        EngineFunctions::Install(base_->getHandle());
    } catch (const std::exception&) {
        Close();
        Report(QStringLiteral("Cannot open the database"));
        return CannotConnect;
    }
    auto whole = knownWhole ? nullptr : std::make_unique<WholeFileChecks>();
    const int checked = CheckOpenedFile(whole.get(), checks);
    if (checked != Opened)
        return checked;
    for (const QString& table : CheckedTables) {
        if (GetFields(table).compare(DefinitionOf(table), Qt::CaseInsensitive) != 0) {
            Close();
            return Mismatch;
        }
    }
    // A write-protected document is read from a copy in memory, with the indexes the
    // file may lack; the file is what the checks read.
    if (readOnly_ && access == Access::AsFileAllows) {
        ReadFromMemory(IndexesMissing());
        if (inMemory_)
            stampAtOpen_ = stamp;
    }
    // Indexes to make and a version table of the old layout (or none) are written at
    // the opening: the checks are awaited for them.
    const QString versionLayout = GetFields(QLatin1String(Schema::VersionTable().name));
    const bool indexesMissing = !readOnly_ && IndexesMissing();
    const bool writesNow = !readOnly_
        && (versionLayout.isEmpty() || indexesMissing
            || versionLayout.compare(Schema::VersionTable().Definition(), Qt::CaseInsensitive) == 0);
    if (whole && (checks == Checks::Awaited || writesNow)) {
        if (const auto [result, message] = JudgeWholeFile(*whole); result != Opened)
            return RefuseOpen(result, message);
        whole.reset();
        wholeChecked_ = true;
    }
    // The indexes are made in one transaction, which also tells whether another program
    // holds the file; with every index there it writes nothing.
    if (!readOnly_ && !CreateIndexes(indexesMissing)) {
        if (lastCode_ == SQLITE_BUSY || lastCode_ == SQLITE_LOCKED) {
            const auto [result, message] = RefusalFor(lastCode_, lastError_, name);
            return RefuseOpen(result, message);
        }
        return RefuseOpen(EngineError, lastError_);
    }
    // A journal a killed writer left unfinished beside the file is taken away.
    if (!readOnly_)
        RemoveDeadJournal();
    // Passes over every drive or motor read more pages than the engine keeps by
    // default; a larger cache keeps them between reads (CacheKiB at most). The indexes
    // are built with the default cache: a larger one only holds more of the tables
    // read once, and lets the sorting of their keys take as much memory again.
    Run(QStringLiteral("pragma cache_size=") + QString::number(-CacheKiB), {}, false);
    open_ = true;
    if (knownWhole) {
        wholeChecked_ = true;
        orphansGone_ = true;
    }
    // From here on every write awaits the checks still running (whole-file ones the
    // window does not wait for).
    pending_ = std::move(whole);
    changesAtOpen_ = Changes();
    dataVersionAtOpen_ = OtherWrites();
    CheckVersion();
    if (newerEngine && access == Access::AsFileAllows)
        Tell(QStringLiteral("The database \"%1\" was written by a newer version of the database engine. "
                            "It opens read-only: changes will not be saved.")
                 .arg(name));
    else if (readOnly_ && access == Access::AsFileAllows)
        Tell(QStringLiteral("The database \"%1\" is write-protected. It opens read-only: "
                            "changes will not be saved.")
                 .arg(name));
    return Opened;
}

std::optional<QString> ClassDB::IdsOutsideRange(const QStringList& tables)
{
    lastError_.clear();
    lastCode_ = 0;
    if (!base_) {
        lastError_ = QStringLiteral("No database is open");
        lastCode_ = SQLITE_MISUSE;
        return std::nullopt;
    }
    // Nothing runs beside a statement that lets the window's events run.
    if (InUseByRunningStatement())
        return std::nullopt;
    for (const QString& table : CheckedTables) {
        if (!tables.isEmpty() && !tables.contains(table, Qt::CaseInsensitive))
            continue;
        const IdsPass pass = ReadIds(base_->getHandle(), table);
        if (pass.code != SQLITE_OK) {
            lastError_ = pass.error;
            lastCode_ = pass.code;
            return std::nullopt;
        }
        if (pass.wanting)
            return table;
    }
    return QString();
}

std::optional<ClassDB::NulByte> ClassDB::NulByteIn(const QStringList& tables)
{
    if (!base_)
        return std::nullopt;
    sqlite3* handle = base_->getHandle();
    for (const Schema::Table& t : Schema::Tables()) {
        if (!tables.contains(QLatin1String(t.name), Qt::CaseInsensitive) || !HasTable(QLatin1String(t.name)))
            continue;
        const QByteArray sql = (QStringLiteral("select myid, * from ") + Q(QLatin1String(t.name))).toUtf8();
        sqlite3_stmt* rows = nullptr;
        int rc = sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &rows, nullptr);
        std::optional<NulByte> found = NulByte{};
        // The columns the program reads as texts: bytes stored there (a blob) are read as
        // a text too, and a NUL byte in them cut off as in a text.
        std::vector<bool> textColumn;
        if (rc == SQLITE_OK)
            for (int c = 0; c < sqlite3_column_count(rows); ++c) {
                const QString name = QString::fromUtf8(sqlite3_column_name(rows, c));
                const auto column = std::find_if(t.columns.begin(), t.columns.end(), [&](const Schema::Column& k) {
                    return name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0;
                });
                textColumn.push_back(c > 0 && column != t.columns.end()
                                     && (Schema::IsText(*column)
                                         || QLatin1String(column->type).compare(QLatin1String("string"),
                                                                                Qt::CaseInsensitive) == 0));
            }
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(rows)) == SQLITE_ROW && found->table.isEmpty()) {
                const int columns = sqlite3_column_count(rows);
                for (int c = 1; c < columns && found->table.isEmpty(); ++c) {
                    const int type = sqlite3_column_type(rows, c);
                    const void* bytes = nullptr;
                    if (type == SQLITE_TEXT)
                        bytes = sqlite3_column_text(rows, c);
                    else if (type == SQLITE_BLOB && textColumn[size_t(c)])
                        bytes = sqlite3_column_blob(rows, c);
                    else
                        continue;
                    if (bytes && std::memchr(bytes, 0, size_t(sqlite3_column_bytes(rows, c))) != nullptr)
                        found = NulByte{QLatin1String(t.name),
                                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0))),
                                        QString::fromUtf8(sqlite3_column_name(rows, c))};
                }
            }
        if (rc != SQLITE_DONE && (rc != SQLITE_ROW || found->table.isEmpty()))
            found = std::nullopt;
        if (!found) {
            lastCode_ = sqlite3_errcode(handle);
            lastError_ = QString::fromUtf8(sqlite3_errmsg(handle));
        }
        sqlite3_finalize(rows);
        if (!found || !found->table.isEmpty())
            return found;
    }
    return NulByte{};
}

std::optional<ClassDB::IdFault> ClassDB::IdFaultIn(const QString& table)
{
    IdFault fault;
    fault.table = table;
    // The first value a select finds, as the engine quotes it; nothing when it finds none.
    bool failed = false;
    const auto first = [&](const QString& sql) -> std::optional<QString> {
        auto rs = Select(sql + QStringLiteral(" limit 1"), {}, false);
        if (!rs) {
            failed = true;
            return std::nullopt;
        }
        if (rs->AtEnd())
            return std::nullopt;
        return rs->ColumnValue(1).toString();
    };
    for (const QString& column : IdColumns(Schema::Definition(table))) {
        fault.column = column;
        const QString from = QStringLiteral(" from ") + Q(table) + QStringLiteral(" where ");
        const struct {
            IdFault::Kind kind;
            QString select;
        } kinds[] = {
            {IdFault::Kind::Empty, QStringLiteral("select 'NULL'") + from + Q(column) + QStringLiteral(" is null")},
            {IdFault::Kind::Bytes, QStringLiteral("select quote(%1)").arg(Q(column)) + from
                                       + QStringLiteral("typeof(%1)='blob'").arg(Q(column))},
            {IdFault::Kind::BelowOne, OwnId(column) ? QStringLiteral("select quote(%1)").arg(Q(column)) + from
                                                          + QStringLiteral("typeof(%1)='integer' and %1<1").arg(Q(column))
                                                    : QString()},
            {IdFault::Kind::OutOfRange,
             QStringLiteral("select quote(%1)").arg(Q(column)) + from + IdOutside(column)},
            // Last: a number two rows share, each a sound one on its own.
            {IdFault::Kind::Twice, OwnId(column) ? TwiceSelect(table) : QString()},
        };
        for (const auto& k : kinds) {
            if (k.select.isEmpty())
                continue;
            if (const std::optional<QString> value = first(k.select)) {
                fault.kind = k.kind;
                fault.value = *value;
                return fault;
            }
            if (failed)
                return std::nullopt;
        }
    }
    fault.column.clear();
    return fault;
}

std::pair<int, QString> ClassDB::JudgeWholeFile(WholeFileChecks& whole)
{
    const QString name = QFileInfo(file_).fileName();
    const auto refusal = [&](int code, const QString& error) {
        lastError_ = error;
        lastCode_ = code;
        // The file's header was read at the opening: what the checks find unreadable now is damage.
        return RefusalFor(code == SQLITE_NOTADB ? SQLITE_CORRUPT : code, error, name);
    };
    const Reading check = whole.integrity.get();
    if (check.code != SQLITE_OK)
        return refusal(check.code, check.error);
    if (check.first != QLatin1String("ok"))
        return refusal(SQLITE_CORRUPT, QStringLiteral("database disk image is malformed"));
    // The first table found wanting decides, as when the tables are read one by one.
    for (std::future<Reading>& table : whole.ids) {
        const Reading reading = table.get();
        if (reading.code != SQLITE_OK)
            return refusal(reading.code, reading.error);
        if (reading.first)
            return {Damaged, QStringLiteral("The database \"%1\" is damaged: it holds record numbers "
                                            "that this program cannot have stored. It is not opened.")
                                 .arg(name)};
    }
    // The rows of deleted motors are deleted after the opening; a file without any
    // need not be read for them again.
    const Reading orphans = whole.orphans.get();
    orphansGone_ = orphans.code == SQLITE_OK && !orphans.first;
    return {Opened, QString()};
}

ClassDB::CheckState ClassDB::Checked()
{
    if (pending_ && pending_->Ended())
        TakeChecks();
    if (refusal_ != 0)
        return CheckState::Refused;
    if (pending_)
        return CheckState::Running;
    RunOpeningWrites();
    return CheckState::Passed;
}

bool ClassDB::AwaitChecks()
{
    if (pending_)
        TakeChecks();
    return refusal_ == 0;
}

std::optional<bool> ClassDB::AwaitChecks(const std::function<bool()>& stopAsked)
{
    while (pending_ && !pending_->EndedWithin(std::chrono::milliseconds(StopPollMs)))
        if (stopAsked())
            return std::nullopt;
    return AwaitChecks();
}

void ClassDB::TakeChecks()
{
    const std::shared_ptr<WholeFileChecks> whole = std::move(pending_);
    const QString error = lastError_;
    const int code = lastCode_;
    const auto [result, message] = JudgeWholeFile(*whole);
    if (result != Opened) {
        // The document stays readable until its window closes; nothing is written to it.
        refusal_ = result;
        afterChecks_.clear();
        Report(message);
        return;
    }
    wholeChecked_ = true;
    lastError_ = error;
    lastCode_ = code;
}

void ClassDB::WhenChecksEnd(std::function<void()> ended)
{
    if (pending_)
        pending_->WhenEnded(std::move(ended));
    else
        ended();
}

void ClassDB::AfterChecks(std::function<void()> write)
{
    if (refusal_ != 0 || !base_)
        return;
    afterChecks_.push_back(std::move(write));
    if (!pending_)
        RunOpeningWrites();
}

void ClassDB::RunOpeningWrites()
{
    if (afterChecks_.empty() || pending_ || refusal_ != 0 || !base_)
        return;
    // Taken first: their own writes pass the gate that runs them.
    const std::vector<std::function<void()>> writes = std::move(afterChecks_);
    afterChecks_.clear();
    for (const auto& write : writes)
        write();
}

void ClassDB::ReportFailure()
{
    // A damaged page met before the checks have judged the file: their verdict is the message.
    if (pending_ && (lastCode_ == SQLITE_CORRUPT || lastCode_ == SQLITE_NOTADB)) {
        const QString error = lastError_;
        const int code = lastCode_;
        TakeChecks();
        lastError_ = error;
        lastCode_ = code;
    }
    // A refused document told why once; what fails in it afterwards is of no news.
    if (refusal_ == 0)
        Report(lastError_);
}

bool ClassDB::StillWhole()
{
    if (!base_ || !open_ || !wholeChecked_ || sqlite3_get_autocommit(base_->getHandle()) == 0)
        return false;
    // Another program's write may have left anything.
    if (OtherWrites() != dataVersionAtOpen_)
        return false;
    // The program's own writes keep the file sound, but a statement run as typed may
    // have stored any record number or left rows of deleted motors.
    const bool changed = Changes() != changesAtOpen_;
    if (changed) {
        const auto outside = IdsOutsideRange();
        if (!outside || !outside->isEmpty())
            return false;
    }
    if (changed || !orphansGone_) {
        for (const QString& rows : {OrphanDrives, OrphanPoints}) {
            auto rs = Select(QStringLiteral("select 1 from ") + rows + QStringLiteral(" limit 1"), {}, false);
            if (!rs || !rs->AtEnd())
                return false;
        }
    }
    return true;
}

int ClassDB::CheckOpenedFile(WholeFileChecks* whole, Checks checks)
{
    const QString name = QFileInfo(file_).fileName();
    const auto refuseFor = [&](int code) {
        const auto [result, message] = RefusalFor(code, lastError_, name);
        return RefuseOpen(result, message);
    };
    const auto refuseForeign = [&] {
        return RefuseOpen(Foreign,
                          QStringLiteral("The database \"%1\" was not made by this program and is not opened.").arg(name));
    };
    // The engine reads the file lazily: the first read tells whether it can be read at all.
    auto tables = Select(QStringLiteral("select type, name, sql from sqlite_master"), {}, false);
    if (!tables)
        return refuseFor(lastCode_);
    // The file can be read: any unfinished change of a stopped program has been undone.
    if (whole)
        whole->Start(file_, checks);
    // The program's statements find rows by their rowid: a program table without one
    // was made by another program.
    auto withoutRowid = Select(QStringLiteral("select name from pragma_table_list where schema='main' and wr"), {},
                               false);
    if (!withoutRowid)
        return refuseFor(lastCode_);
    for (; !withoutRowid->AtEnd(); withoutRowid->MoveNext())
        if (AllTables.contains(withoutRowid->ColumnValue(1).toString(), Qt::CaseInsensitive))
            return refuseForeign();
    // The program makes no triggers and no views: a trigger would run statements of
    // its own on the program's writes (it may delete rows or never end), and a view
    // in place of a table is no place to store rows. (A document open in the program
    // that starts this connection may have been given a trigger since in the browser:
    // what that program works on, a script's process works on too.)
    if (checks == Checks::Known)
        return Opened;
    const QStringList programTables = Schema::AllTables();
    for (; !tables->AtEnd(); tables->MoveNext()) {
        const QString type = tables->ColumnValue(1).toString();
        const QString table = tables->ColumnValue(2).toString();
        const bool program = programTables.contains(table, Qt::CaseInsensitive);
        const bool virtualTable = tables->ColumnValue(3).toString().trimmed().startsWith(
            QLatin1String("create virtual"), Qt::CaseInsensitive);
        if (type == QLatin1String("trigger") || (program && (type != QLatin1String("table") || virtualTable)))
            return refuseForeign();
    }
    return Opened;
}

bool ClassDB::CreateIndexes(bool missing)
{
    // Rows are found by myid, points by motor and drives by motor: without indexes
    // each lookup reads the whole table. Indexes do not change the tables. They are
    // made in one transaction, which also tells whether another program holds the file.
    if (!Run(QStringLiteral("BEGIN IMMEDIATE"), {}, false))
        return false;
    // With every index there the transaction has nothing to keep: it ends without the
    // commit's wait for the file's readers (the checks among them).
    if (!missing)
        return Run(QStringLiteral("ROLLBACK"), {}, false);
    const QStringList tables = TableNames();
    for (const Schema::Index& index : Schema::Indexes())
        if (tables.contains(QLatin1String(index.table), Qt::CaseInsensitive))
            Execute(index.CreateText(), {}, false);
    return CommitOrUndo(false);
}

bool ClassDB::ReadFromMemory(bool indexesMissing)
{
    // One name per copy: the engine shares a memory database among the connections of
    // the process that open it by name (the document's readers), and frees it when the
    // last one closes.
    static std::atomic<int> copies{0};
    const QString name = QStringLiteral("file:/quarnel-document-%1?vfs=memdb").arg(++copies);
    const int flags = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_URI | ConnectionFlags;
    // A table made on demand that the document lacks gets no index.
    const QStringList tables = indexesMissing ? TableNames() : QStringList();
    try {
        SQLite::Database copy(U8(name), flags);
        // The engine's limit for a memory database: a larger file is read where it is.
        sqlite3_int64 limit = -1;
        if (sqlite3_file_control(copy.getHandle(), "main", SQLITE_FCNTL_SIZE_LIMIT, &limit) != SQLITE_OK
            || QFileInfo(file_).size() > limit)
            return false;
        {
            // Page by page inside one read of the file: no other program's write between two pages.
            SQLite::Backup backup(copy, *base_);
            if (backup.executeStep() != SQLITE_DONE)
                return false;
        }
        // The copy is written in the engine's rollback mode whatever the file's header
        // says (a newer engine's write version, which would make it read-only).
        sqlite3_file* bytes = nullptr;
        static const unsigned char rollbackVersions[2] = {1, 1};
        if (sqlite3_file_control(copy.getHandle(), "main", SQLITE_FCNTL_FILE_POINTER, &bytes) != SQLITE_OK
            || bytes == nullptr || bytes->pMethods == nullptr
            || bytes->pMethods->xWrite(bytes, rollbackVersions, 2, WriteVersionAt) != SQLITE_OK)
            return false;
        // A connection of its own reads the header as written now.
        auto served = std::make_unique<SQLite::Database>(U8(name), flags);
        served->setBusyTimeout(BusyTimeoutMs);
        EngineFunctions::Install(served->getHandle());
        // Its journal stays in memory too.
        served->exec("pragma journal_mode=memory");
        if (indexesMissing) {
            SQLite::Transaction indexes(*served);
            for (const Schema::Index& index : Schema::Indexes())
                if (tables.contains(QLatin1String(index.table), Qt::CaseInsensitive))
                    served->exec(U8(index.CreateText()));
            indexes.commit();
        }
        // Nothing prepared on the file's connection outlives it.
        streams_.clear();
        dataVersion_.reset();
        kept_.ForgetAll();
        ++generation_;
        base_ = std::move(served);
    } catch (const std::exception&) {
        return false;
    }
    memoryName_ = name;
    inMemory_ = true;
    return true;
}

bool ClassDB::IndexesMissing()
{
    auto rs = Select(QStringLiteral("select type, name from sqlite_master where type in ('index', 'table')"), {}, false);
    if (!rs)
        return true;
    QStringList indexes, tables;
    for (; !rs->AtEnd(); rs->MoveNext())
        (rs->ColumnValue(1).toString() == QLatin1String("index") ? indexes : tables) << rs->ColumnValue(2).toString();
    // A table made on demand that the document lacks needs no index.
    for (const Schema::Index& index : Schema::Indexes())
        if (tables.contains(QLatin1String(index.table), Qt::CaseInsensitive)
            && !indexes.contains(QLatin1String(index.name), Qt::CaseInsensitive))
            return true;
    return false;
}

bool ClassDB::DeleteOrphans()
{
    if (readOnly_ || !base_)
        return false;
    // None were left when the unchanged file was last closed.
    if (orphansGone_)
        return true;
    Batch tidy(*this);
    orphansGone_ = Execute(QStringLiteral("delete from ") + OrphanDrives, {}, false)
        && Execute(QStringLiteral("delete from ") + OrphanPoints, {}, false) && tidy.Commit();
    return orphansGone_;
}

void ClassDB::CloseDB()
{
    if (!base_)
        return;
    // A statement that lets events run is inside the engine: the running work closes
    // the document once it has ended.
    if (eventsWithin_ > 0) {
        closePending_ = true;
        return;
    }
    // Only a transaction begun by a statement run as typed can still be open.
    Commit();

    Close();
}

// ---------------------------------------------------------------------------
// Versions
// ---------------------------------------------------------------------------

namespace {

QString VersionColumn(Schema::VersionMark mark) { return QLatin1String(Schema::VersionColumns[mark]); }

// The version row as the program writes it: this program's version and the three marks.
DatabaseRecord VersionRecord(const QString& upd, const QString& scr, const QString& msg)
{
    DatabaseRecord rec;
    rec.Column(VersionColumn(Schema::DbVersion), QString::fromLatin1(BuildInfo::ShortVersion));
    rec.Column(VersionColumn(Schema::UpdVersion), upd);
    rec.Column(VersionColumn(Schema::ScrVersion), scr);
    rec.Column(VersionColumn(Schema::MsgVersion), msg);
    return rec;
}

} // namespace

void ClassDB::CheckVersion()
{
    const Schema::Table& table = Schema::VersionTable();
    const QString name = QLatin1String(table.name);
    QString layout = GetFields(name);
    if (layout.isEmpty()) {
        // No version table: the versions are unknown. A writable document gets the table
        // back as a new document has it, converted below, so that the version row can be
        // written again.
        const QString fileName = QFileInfo(file_).fileName();
        if (readOnly_ || !CreateTable(name, table.Definition())) {
            Tell(QStringLiteral("The database \"%1\" has no version table: the version of its data is not known.")
                     .arg(fileName));
            return;
        }
        Tell(QStringLiteral("The database \"%1\" had no version table. It has been added.").arg(fileName));
        layout = table.Definition();
    }
    if (layout.compare(table.Definition(), Qt::CaseInsensitive) == 0) {
        auto rs = GetRecordSet(QStringLiteral("select ") + Q(QLatin1String(Schema::CreatedVersionColumn))
                                   + QStringLiteral(" from ") + Q(name) + QStringLiteral(" where myid=?"),
                               {Schema::VersionRowId});
        updversion = (rs && !rs->AtEnd()) ? DatabaseRecord::TextOf(rs->ColumnValue(1)) : QString();
        scrversion = Prefs::Text(Prefs::Key::scr);
        msgversion = Prefs::Text(Prefs::Key::msg);
        if (readOnly_)
            return;  // read as it is; converted when the document can be written
        // The new layout with its row, or the old one as it was.
        Batch batch(*this);
        const QString alter = QStringLiteral("Alter table ") + name;
        Execute(alter + QStringLiteral(" drop ") + QLatin1String(Schema::CreatedVersionColumn), {}, false);
        for (const char* column : Schema::VersionColumns)
            Execute(alter + QStringLiteral(" add ") + QLatin1String(column), {}, false);
        DatabaseRecord rec = VersionRecord(updversion, scrversion, msgversion);
        if (SetRecord(name, rec, Schema::VersionRowId) != 0)
            batch.Commit();
        // dbversion stays empty: a converted document counts as written by an older version.
        return;
    }
    ReadStoredVersions();
}

bool ClassDB::ReadStoredVersions()
{
    DatabaseRecord rec;
    if (GetRecord(QLatin1String(Schema::VersionTable().name), rec, Schema::VersionRowId) != Schema::VersionRowId)
        return false;
    dbversion = rec.Text(VersionColumn(Schema::DbVersion));
    updversion = rec.Text(VersionColumn(Schema::UpdVersion));
    scrversion = rec.Text(VersionColumn(Schema::ScrVersion));
    msgversion = rec.Text(VersionColumn(Schema::MsgVersion));
    return true;
}

bool ClassDB::RemoveDeadJournal()
{
    const QString journal = file_ + QStringLiteral("-journal");
    if (!base_ || readOnly_ || inMemory_ || !QFileInfo(journal).isFile())
        return false;
    sqlite3* handle = base_->getHandle();
    // Never inside a transaction of its own, nor beside work that holds the connection.
    if (sqlite3_get_autocommit(handle) == 0 || Busy())
        return false;
    // The write lock at once: a connection that holds a lock may own the journal. Taking
    // it, the engine first undoes what a hot journal holds (and takes that journal).
    sqlite3_busy_timeout(handle, 0);
    bool removed = false;
    if (sqlite3_exec(handle, "begin immediate", nullptr, nullptr, nullptr) == SQLITE_OK) {
        // A journal's header as its writer begins it: the first 12 bytes (its mark and
        // count of pages) zero until the writer first makes it whole, then its nonce, the
        // document's size, the sector size and the page size. Zeroed whole, or empty, it is
        // one another program keeps between its writes.
        constexpr qsizetype HeaderSize = 28;
        QFile file(journal);
        QByteArray header;
        if (file.open(QIODevice::ReadOnly))
            header = file.read(HeaderSize);
        file.close();
        const auto zero = [&header](qsizetype at, qsizetype n) { return header.mid(at, n) == QByteArray(n, '\0'); };
        if (header.size() == HeaderSize && zero(0, 12) && !zero(20, 4) && !zero(24, 4))
            removed = QFile::remove(journal);
        sqlite3_exec(handle, "rollback", nullptr, nullptr, nullptr);
    }
    WaitForLocks();
    return removed;
}

bool ClassDB::SetVersion(const QString& upd, const QString& scr, const QString& msg)
{
    const QString held[] = {updversion, scrversion, msgversion};
    if (!upd.isEmpty())
        updversion = upd;
    if (!scr.isEmpty())
        scrversion = scr;
    if (!msg.isEmpty())
        msgversion = msg;
    if (readOnly_) {
        // Held while the document is open; nothing reaches the file.
        lastError_ = QStringLiteral("The database is write-protected");
        return false;
    }
    DatabaseRecord rec = VersionRecord(updversion, scrversion, msgversion);
    // A row that holds these versions already is not written again: an opening stamps
    // the document each time, and the file stays as it was.
    DatabaseRecord stored;
    if (GetRecord(QLatin1String(Schema::VersionTable().name), stored, Schema::VersionRowId) == Schema::VersionRowId) {
        bool same = true;
        for (const auto column : {Schema::DbVersion, Schema::UpdVersion, Schema::ScrVersion, Schema::MsgVersion})
            same = same && stored.Value(VersionColumn(column)).typeId() == QMetaType::QString
                   && stored.Text(VersionColumn(column)) == rec.Text(VersionColumn(column));
        if (same)
            return true;
    }
    if (SetRecord(QLatin1String(Schema::VersionTable().name), rec, Schema::VersionRowId) != 0)
        return true;
    updversion = held[0];
    scrversion = held[1];
    msgversion = held[2];
    return false;
}

int ClassDB::CompareVersions(const QString& a, const QString& b)
{
    const QStringList pa = a.trimmed().split(QLatin1Char('.'));
    const QStringList pb = b.trimmed().split(QLatin1Char('.'));
    // A part: its leading digits as a number, then the rest as text.
    const auto split = [](const QString& part) {
        qsizetype digits = 0;
        while (digits < part.size() && part[digits].isDigit() && part[digits].unicode() < 128)
            ++digits;
        QString number = part.left(digits);
        while (number.size() > 1 && number.startsWith(QLatin1Char('0')))
            number.remove(0, 1);
        return std::make_pair(number, part.mid(digits));
    };
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        auto [na, ra] = split(pa.value(i));
        auto [nb, rb] = split(pb.value(i));
        if (na.isEmpty())
            na = QStringLiteral("0");
        if (nb.isEmpty())
            nb = QStringLiteral("0");
        // Numbers of any length, without leading zeros: the longer is the larger.
        if (na.size() != nb.size())
            return na.size() < nb.size() ? -1 : 1;
        if (const int c = QString::compare(na, nb); c != 0)
            return c < 0 ? -1 : 1;
        if (const int c = QString::compare(ra, rb); c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Tables and columns
// ---------------------------------------------------------------------------

QString ClassDB::GetFields(const QString& table)
{
    auto rs = GetRecordSet(QStringLiteral("select name, type from pragma_table_info(?)"), {table});
    if (!rs)
        return {};
    QString result;
    for (; !rs->AtEnd(); rs->MoveNext()) {
        if (!result.isEmpty())
            result += QLatin1Char(',');
        result += rs->ColumnValue(1).toString() + QLatin1Char(' ') + TypeName(rs->ColumnValue(2).toString());
    }
    return result;
}

QStringList ClassDB::ColumnsOf(const QString& table)
{
    // Kept like what is made of whole tables, but not forgotten by writes to rows: a
    // statement of another kind or another program's change may change the columns.
    const QString key = QStringLiteral("columns:") + table.toLower();
    if (const auto kept = kept_.Find<QStringList>(key))
        return *kept;
    auto names = std::make_shared<QStringList>();
    auto rs = Select(QStringLiteral("select name from pragma_table_info(?)"), {table}, false);
    if (!rs)
        return {};
    for (; !rs->AtEnd(); rs->MoveNext())
        *names << rs->ColumnValue(1).toString();
    kept_.Keep(key, {}, names);
    return *names;
}

bool ClassDB::HasTable(const QString& table)
{
    // The engine compares table names without regard to letter case, and so does this.
    return Count(QStringLiteral("select 1 from sqlite_master where type='table' and name=? collate nocase"), {table}) > 0;
}

QStringList ClassDB::TableNames()
{
    auto rs = GetRecordSet(QStringLiteral(
        "select name from sqlite_master where type='table' and name not like 'sqlite\\_%' escape '\\' order by rowid"));
    QStringList names;
    for (; rs && !rs->AtEnd(); rs->MoveNext())
        names << rs->ColumnValue(1).toString();
    return names;
}

QString ClassDB::GetTabs()
{
    return TableNames().join(QLatin1Char(','));
}

QString ClassDB::NameFromDef(const QString& definition, int entry)
{
    const QString e = Entry(definition, entry).trimmed();
    if (e.isEmpty())
        return {};
    const qsizetype blank = e.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : e.left(blank);
}

QString ClassDB::TypeFromDef(const QString& definition, int entry)
{
    QString e = Entry(definition, entry);
    if (e.isEmpty())
        return {};
    while (e.startsWith(QLatin1Char(' ')))
        e.remove(0, 1);
    const qsizetype blank = e.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return e;
    QString rest = e.mid(blank + 1);
    while (rest.startsWith(QLatin1Char(' ')))
        rest.remove(0, 1);
    return rest;
}

QString ClassDB::TypeFromFieldname(const QString& listing, const QString& name)
{
    for (const QString& raw : listing.split(QLatin1Char(','))) {
        if (raw.isEmpty())
            return {};
        const QStringList words = raw.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!words.isEmpty() && words[0].compare(name, Qt::CaseInsensitive) == 0)
            return words.value(1);
    }
    return {};
}


bool ClassDB::OpenReader(const ClassDB& document, int cacheKiB)
{
    Close();
    if (!document.IsOpen()) {
        Report(QStringLiteral("Cannot open the database"));
        return false;
    }
    file_ = document.file_;
    readOnly_ = true;
    try {
        // A document read from memory is read there by its readers too.
        base_ = document.inMemory_
            ? std::make_unique<SQLite::Database>(U8(document.memoryName_),
                                                 SQLite::OPEN_READONLY | SQLite::OPEN_URI | ConnectionFlags)
            : std::make_unique<SQLite::Database>(U8(file_), SQLite::OPEN_READONLY | ConnectionFlags);
        base_->setBusyTimeout(BusyTimeoutMs);
    } catch (const std::exception&) {
        Close();
        Report(QStringLiteral("Cannot open the database"));
        return false;
    }
    Run(QStringLiteral("pragma cache_size=") + QString::number(-cacheKiB), {}, false);
    open_ = true;
    orphansGone_ = document.orphansGone_;
    return true;
}
