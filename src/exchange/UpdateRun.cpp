#include "exchange/UpdateRun.h"

#include "core/ColdReads.h"
#include "core/ShownText.h"

#include "core/Globals.h"
#include "core/Places.h"
#include "core/Prefs.h"
#include "core/RowStream.h"
#include "core/Schema.h"
#include "core/TempFiles.h"
#include "core/Threads.h"
#include "exchange/ClassHTTP.h"
#include "exchange/ScriptRunner.h"
#include "exchange/TextLines.h"
#include "model/Gearbox.h"
#include "model/Propeller.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace Exchange {

QString DownloadedFile(const QString& name)
{
    if (!ClassHTTP::PlainFileName(name))
        return {};
    const QFileInfo file(QDir(ClassHTTP::DownloadFolder()).filePath(name));
    return file.isFile() ? file.absoluteFilePath() : QString();
}

UpdateKind KindOf(const QString& name)
{
    if (name.contains(QLatin1String("up2"), Qt::CaseInsensitive))
        return UpdateKind::UpdateFile;
    if (name.contains(QLatin1String("scr"), Qt::CaseInsensitive))
        return UpdateKind::Script;
    if (name.contains(QLatin1String("prf"), Qt::CaseInsensitive))
        return UpdateKind::Preferences;
    if (name.contains(QLatin1String("up1"), Qt::CaseInsensitive))
        return UpdateKind::OldFormat;
    return UpdateKind::Incompatible;
}

bool NeedsNewerProgram(const QString& name)
{
    return name.size() >= 3 && name.startsWith(QLatin1String("up"), Qt::CaseInsensitive) && name[2] > QLatin1Char('2')
           && name[2] <= QLatin1Char('9');
}

QByteArray PragmaValue(sqlite3* handle, const char* pragma)
{
    QByteArray value;
    sqlite3_stmt* read = nullptr;
    if (sqlite3_prepare_v2(handle, pragma, -1, &read, nullptr) == SQLITE_OK && sqlite3_step(read) == SQLITE_ROW)
        value = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(read, 0)));
    sqlite3_finalize(read);
    return value;
}

namespace {

// How much of the file a backup holds in memory at a time, and copies between two looks
// at Stop.
constexpr int BackupPiece = 1 << 20;
// The pieces written between two syncs of the copy to the disk: what the last sync before
// the copy takes the backup's place has to write stays short, as the wait for it between
// two looks at Stop.
constexpr int BackupPiecesSynced = 8;

// A backup in the making is written beside the backup under a name of the program's own,
// "<backup>.quarnel-part-<document>-<process id>-XXXXXX" (BackupPartPrefix; six letters
// or digits), which nothing a user names is taken for, held by the program that writes it
// (TempFiles::HeldFile), and renamed when whole.
const QString BackupPartMark = QStringLiteral(".quarnel-part-");

// The Stop of a backup: asked between its pieces, while the window's events run (it
// draws and hears Stop); nothing of them may use the document meanwhile, whose read the
// backup holds. The document's closing stops it too.
class BackupLooks {
public:
    BackupLooks(ClassDB& db, const std::function<bool()>& ask) : db_(db), ask_(ask) {}
    bool Stopped()
    {
        if (stopped_ || !ask_)
            return stopped_;
        const ClassDB::EventsWhileBusy inUse(db_, ClassDB::BusyWork::Backup);
        stopped_ = ask_() || db_.ClosePending();
        return stopped_;
    }
    // Whether Stop was heard at a look (asks nothing).
    bool Heard() const { return stopped_; }

private:
    ClassDB& db_;
    const std::function<bool()>& ask_;
    bool stopped_ = false;
};

// Waits for `sync` (what is written of the copy, on the disk: on a busy disk a sync takes
// a while, whatever it writes), which runs on a thread of its own, with a look at Stop
// every StopPollMs meanwhile: the window draws and hears Stop. Its result (0 when done, else
// the system's error number), or none once Stop was heard: a sync of a file of the
// backup's own (`ownFile`) ends on its own then, while the backup takes its copy away;
// any other is awaited first (it writes through a connection that is closed next).
std::optional<int> SyncedWithLooks(std::function<int()> sync, BackupLooks& looks, bool ownFile)
{
    std::future<int> done = Threads::Detach(std::move(sync));
    while (done.wait_for(std::chrono::milliseconds(ClassDB::StopPollMs)) != std::future_status::ready)
        if (looks.Stopped() && ownFile)
            return std::nullopt;
    const int rc = done.get();
    if (looks.Heard())
        return std::nullopt;
    return rc;
}

// A file beside `backup` for the copy of `document` in the making, removed again unless
// it is renamed. Until its name is asked for it may be a file without a name (where the
// system allows it), of which a killed program leaves nothing.
std::unique_ptr<QTemporaryFile> BackupPart(const QString& backup, const QString& document, QString& why)
{
    std::unique_ptr<QTemporaryFile> part = std::make_unique<TempFiles::HeldFile>(
        TempFiles::Pattern(QFileInfo(backup).absolutePath(), BackupPartPrefix(backup, document)));
    if (!part->open()) {
        why = part->errorString();
        return nullptr;
    }
    return part;
}

// A copy in the making given up (Stop, a failure) loses its name at once, while what it
// wrote (the size of the document, its pages in the system's cache), which the system lets
// go of as its last handle closes and would hold the window as long again, is let go by a
// handle of its own closed on a thread of its own. A copy put in place just closes.
void LetGo(std::unique_ptr<QTemporaryFile>& part)
{
    if (!part || !part->autoRemove())
        return;
    // A part closed was given its name (for the engine, or to be put in place).
    const int held = part->isOpen() ? ::dup(part->handle())
                                    : ::open(QFile::encodeName(part->fileName()).constData(), O_RDONLY | O_CLOEXEC);
    part.reset();
    if (held >= 0)
        Threads::Detach([held] { ::close(held); });
}

// The copy in the making put in the backup's place, once whole: a previous backup is
// replaced by a whole one or stays.
QString PutInPlace(QTemporaryFile& part, const QString& backup)
{
    std::error_code error;
    std::filesystem::rename(part.fileName().toStdString(), backup.toStdString(), error);
    if (error)
        return QString::fromStdString(error.message());
    part.setAutoRemove(false);
    return {};
}

// The document copied by the engine, page by page inside the read the caller holds, a
// piece at a time with a look at Stop between pieces, into a file beside `backup` that
// then takes its place. Its memory is the engine's cache of the copy, whatever the
// document's size. Empty on success (or when stopped), else why not.
QString CopyThroughEngine(sqlite3* handle, const QString& document, const QString& backup, BackupLooks& looks)
{
    QString why;
    auto part = BackupPart(backup, document, why);
    if (!part)
        return why;
    const auto letGo = qScopeGuard([&part] { LetGo(part); });
    part->close();
    const int pageSize = std::max(PragmaValue(handle, "pragma main.page_size").toInt(), 512);
    try {
        {
            SQLite::Database copy(part->fileName().toStdString(), SQLite::OPEN_READWRITE);
            sqlite3_backup* pages = sqlite3_backup_init(copy.getHandle(), "main", handle, "main");
            if (!pages)
                return QString::fromUtf8(sqlite3_errmsg(copy.getHandle()));
            sqlite3_file* written = nullptr;
            if (sqlite3_file_control(copy.getHandle(), "main", SQLITE_FCNTL_FILE_POINTER, &written) != SQLITE_OK
                || (written && !written->pMethods))
                written = nullptr;
            int rc = SQLITE_OK;
            for (int step = 1; !looks.Stopped()
                               && (rc = sqlite3_backup_step(pages, std::max(BackupPiece / pageSize, 1))) == SQLITE_OK;
                 ++step)
                // What the engine has written of the copy so far, on the disk; its commit
                // syncs the rest.
                if (written && step % BackupPiecesSynced == 0)
                    SyncedWithLooks([written] { return written->pMethods->xSync(written, SQLITE_SYNC_NORMAL); }, looks,
                                    false);
            sqlite3_backup_finish(pages);
            if (looks.Heard())
                return {};
            if (rc != SQLITE_DONE)
                return QString::fromUtf8(sqlite3_errstr(rc));
        }
        return PutInPlace(*part, backup);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// What a backup of `document` ended on the way (the program killed) left beside `backup`:
// the copy in the making, under the program's own name for it (BackupPartPrefix), once its
// process has ended and nobody holds it, and the engine's journals of such a copy
// ("-journal", "-wal", "-shm") once their copy is gone. They are taken as the document's
// next backup begins; parts of another document of the same name (another's backup in the
// making among them), files of any other name (a user's "<backup>.before",
// "<backup>.2025Q1"), folders, links and other kinds are left alone.
void RemoveKilledBackupPieces(const QString& backup, const QString& document)
{
    const QFileInfo target(backup);
    const QRegularExpression piece(QStringLiteral("^(") + QRegularExpression::escape(BackupPartPrefix(backup, document))
                                   + QStringLiteral("-([1-9][0-9]{0,9})-[A-Za-z0-9]{6})(-journal|-wal|-shm)?$"));
    const QFileInfoList found = target.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    // The copies first, then the journals of those gone.
    for (const bool journals : {false, true})
        for (const QFileInfo& f : found)
            if (const QRegularExpressionMatch name = piece.match(f.fileName());
                name.hasMatch() && name.hasCaptured(3) == journals
                && (!journals || !QFileInfo::exists(target.absoluteDir().filePath(name.captured(1)))))
                TempFiles::LeftByEndedRun(f, name.captured(2).toLongLong(), true);
}

} // namespace

QString BackupPath(const QString& dbFile)
{
    QString name = QFileInfo(dbFile).fileName();
    const qsizetype at = name.indexOf(QLatin1String(".qxd"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        name.replace(at, 4, QStringLiteral(".bak"));
    else
        name += QStringLiteral(".bak");
    return QDir(Places::AppDir()).filePath(name);
}

QString BackupPartPrefix(const QString& backup, const QString& document)
{
    const QByteArray path = QFileInfo(document).absoluteFilePath().toUtf8();
    return QFileInfo(backup).fileName() + BackupPartMark
           + QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(8));
}

QString MakeBackup(ClassDB& db, const QString& backup, const std::function<bool()>& stopAsked, bool* stopped)
{
    if (stopped)
        *stopped = false;
    if (!db.base())
        return QStringLiteral("No database is open");
    const QFileInfo target(backup), source(db.File());
    if (target.absoluteFilePath().compare(source.absoluteFilePath(), Qt::CaseInsensitive) == 0
        || (target.exists() && source.exists() && target.canonicalFilePath() == source.canonicalFilePath()))
        return QStringLiteral("The backup would replace the database itself.");
    sqlite3* handle = db.base()->getHandle();
    if (sqlite3_get_autocommit(handle) == 0)
        return QStringLiteral("A change of the database is not finished yet.");
    RemoveKilledBackupPieces(backup, db.File());
    BackupLooks looks(db, stopAsked);
    const auto outcome = [&](QString why) {
        if (stopped)
            *stopped = looks.Heard();
        return why;
    };
    const auto engineError = [handle] { return QString::fromUtf8(sqlite3_errmsg(handle)); };
    // A read of the document's connection keeps every other program's write out until
    // the last piece is copied (the engine's backup takes that read as its own).
    if (sqlite3_exec(handle, "begin; select count(*) from sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString why = engineError();
        sqlite3_exec(handle, "rollback", nullptr, nullptr, nullptr);
        return why;
    }
    const auto endRead = qScopeGuard([handle] { sqlite3_exec(handle, "commit", nullptr, nullptr, nullptr); });
    // A piece of the document the system must bring from the disk is read on a thread of
    // its own, Stop heard meanwhile.
    const char* name = sqlite3_db_filename(handle, "main");
    const ColdReads::Looks reads(QByteArray(name ? name : ""), [&looks] { looks.Stopped(); }, ClassDB::StopPollMs);
    // A document in the engine's write-ahead mode is not whole in its file: the engine
    // copies it page by page, through its cache.
    if (PragmaValue(handle, "pragma main.journal_mode").toLower() == "wal")
        return outcome(CopyThroughEngine(handle, db.File(), backup, looks));
    // Otherwise the file is copied as it is stored, a piece at a time (memory that does
    // not grow with the document), through the engine's own handle of it (a second
    // handle of the file in this program, once closed, would give up the engine's
    // locks).
    sqlite3_file* file = nullptr;
    sqlite3_int64 size = 0;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return QStringLiteral("the database's file could not be read");
    QString why;
    auto out = BackupPart(backup, db.File(), why);
    if (!out)
        return why;
    const auto letGo = qScopeGuard([&out] { LetGo(out); });
    // What is written is on the disk: now and then, and whole before it takes the backup's
    // place. Stop heard meanwhile leaves the sync to end on its own (on a handle of its own).
    const auto synced = [&out, &looks]() -> QString {
        if (!out->flush())
            return out->errorString();
        const int handle = ::dup(out->handle());
        if (handle < 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        const std::optional<int> rc = SyncedWithLooks(
            [handle] {
                const int rc = ::fdatasync(handle) == 0 ? 0 : errno;
                ::close(handle);
                return rc;
            },
            looks, true);
        if (rc && *rc != 0)
            return QString::fromLocal8Bit(std::strerror(*rc));
        return {};
    };
    QByteArray piece(BackupPiece, Qt::Uninitialized);
    for (sqlite3_int64 at = 0, pieces = 1; at < size; ++pieces) {
        if (looks.Stopped())
            return outcome({});
        const int n = static_cast<int>(std::min<sqlite3_int64>(piece.size(), size - at));
        if (file->pMethods->xRead(file, piece.data(), n, at) != SQLITE_OK)
            return QStringLiteral("the database's file could not be read");
        if (out->write(piece.constData(), n) != n)
            return out->errorString();
        at += n;
        if (pieces % BackupPiecesSynced == 0)
            if (const QString failed = synced(); !failed.isEmpty())
                return failed;
    }
    if (looks.Stopped())
        return outcome({});
    if (const QString failed = synced(); !failed.isEmpty())
        return failed;
    if (looks.Heard())
        return outcome({});
    out->close();
    return PutInPlace(*out, backup);
}

namespace {

// What an update script may do besides reading: write the program's own tables (and
// make one of them that the document lacks), and nothing more.
bool Program(const char* table) { return table && Schema::IdOf(QString::fromUtf8(table)).has_value(); }
bool EngineTable(const char* table)
{
    return table && QString::fromUtf8(table).startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}
bool MainSchema(const char* database) { return !database || qstrcmp(database, "main") == 0; }
// An index the program makes for its own speed (of a table the document has, or one a
// table made later comes with).
bool ProgramIndex(const char* index)
{
    if (!index)
        return false;
    const QString name = QString::fromUtf8(index);
    const auto indexes = Schema::Indexes();
    return std::any_of(indexes.begin(), indexes.end(), [&name](const Schema::Index& i) {
        return name.compare(QLatin1String(i.name), Qt::CaseInsensitive) == 0;
    });
}

// The engine's own functions that an update script may call: the ordinary scalar,
// aggregate, date and time, mathematical and window functions. Any other function, one
// that reaches into the engine (fts3_tokenizer, load_extension, the sqlite_ ones) or one
// the engine does not know, is refused.
bool OrdinaryFunction(const char* name)
{
    static const QStringList allowed = [] {
        QStringList names = {
            // scalar
            "abs", "char", "coalesce", "concat", "concat_ws", "format", "glob", "hex", "ifnull", "iif", "instr",
            "length", "like", "likelihood", "likely", "lower", "ltrim", "max", "min", "nullif", "octet_length",
            "printf", "quote", "random", "randomblob", "replace", "round", "rtrim", "sign", "soundex", "substr",
            "substring", "trim", "typeof", "unhex", "unicode", "unlikely", "upper", "zeroblob", "changes",
            "last_insert_rowid", "total_changes",
            // aggregate
            "avg", "count", "group_concat", "string_agg", "sum", "total",
            // date and time, and the keywords that call them
            "date", "time", "datetime", "julianday", "unixepoch", "strftime", "timediff", "current_date",
            "current_time", "current_timestamp",
            // mathematical
            "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh", "degrees",
            "exp", "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians", "sin", "sinh",
            "sqrt", "tan", "tanh", "trunc",
            // window
            "row_number", "rank", "dense_rank", "percent_rank", "cume_dist", "ntile", "lag", "lead", "first_value",
            "last_value", "nth_value"};
        names.sort();
        return names;
    }();
    return name && std::binary_search(allowed.begin(), allowed.end(), QString::fromUtf8(name).toLower());
}

QString ProgramTablesOnly(int action, const char* a, const char* b, const char* database)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
    case SQLITE_READ:
        return {};
    case SQLITE_FUNCTION:
        if (OrdinaryFunction(b))
            return {};
        return qstrnicmp(b, "load_extension", 15) == 0
                   ? QStringLiteral("an update script may not load extensions")
                   : QStringLiteral("an update script may not call the function \"%1\"").arg(QString::fromUtf8(b));
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        // The records of the updates taken decide which the next online update takes.
        if (a && Schema::IdOf(QString::fromUtf8(a)) == Schema::TableId::Versioninfo)
            return QStringLiteral("an update script may not write the table \"%1\": it records which updates the "
                                  "database has taken")
                .arg(QString::fromUtf8(a));
        // The engine writes its own schema table for an allowed CREATE or DROP.
        if (MainSchema(database) && (Program(a) || EngineTable(a)))
            return {};
        return QStringLiteral("an update script may only change the program's tables, not \"%1\"")
            .arg(QString::fromUtf8(a));
    case SQLITE_CREATE_TABLE:
        if (MainSchema(database) && Program(a))
            return {};
        return QStringLiteral("an update script may not create the table \"%1\"").arg(QString::fromUtf8(a));
    case SQLITE_CREATE_INDEX:
    case SQLITE_DROP_INDEX:
        // The program's own indexes stay as it made them: none is dropped, and none is
        // made otherwise under its name.
        if (ProgramIndex(a))
            return QStringLiteral("an update script may not %1 the index \"%2\": the program keeps it")
                .arg(action == SQLITE_CREATE_INDEX ? QStringLiteral("create") : QStringLiteral("drop"),
                     QString::fromUtf8(a));
        if (MainSchema(database) && Program(b))
            return {};
        return QStringLiteral("an update script may only index the program's tables");
    case SQLITE_DROP_TABLE:
        if (Program(a))
            return QStringLiteral("an update script may not drop the table \"%1\"").arg(QString::fromUtf8(a));
        return MainSchema(database) ? QString() : QStringLiteral("an update script may not drop that table");
    case SQLITE_PRAGMA:
        // The document's own look for other programs' writes, read-only.
        if (qstrnicmp(a, "data_version", 13) == 0 && !b)
            return {};
        return QStringLiteral("an update script may not run PRAGMA");
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return QStringLiteral("an update script may not attach another database");
    case SQLITE_ALTER_TABLE:
        return QStringLiteral("an update script may not alter a table");
    default:
        return QStringLiteral("an update script may not do this");
    }
}

// A program table that a script creates (one the document lacked) must be laid out as
// the program creates it: the same columns with the same types, in order, and nothing
// more (no constraint, no other kind of table); the readers of the table rely on it.
// Its statement's text, without blanks and quotes, shows whether anything more was
// declared; its columns, as the engine reports them, whether they are the program's
// (a blank moved or quoted into a name gives other columns of the same text).
QString CreatedText(const QString& text)
{
    QString kept;
    for (const QChar c : text)
        if (!c.isSpace() && c != QLatin1Char('"') && c != QLatin1Char('`') && c != QLatin1Char('[')
            && c != QLatin1Char(']'))
            kept += c.toLower();
    return kept;
}

bool ColumnsAsProgram(ClassDB& db, const Schema::Table& table)
{
    auto rows = db.GetRecordSet(QStringLiteral("select name, type, \"notnull\" = 0 and dflt_value is null and pk = 0 "
                                               "and hidden = 0 from pragma_table_xinfo(?)"),
                                {QString::fromLatin1(table.name)});
    if (!rows)
        return false;
    size_t at = 0;
    for (; !rows->AtEnd(); rows->MoveNext(), ++at) {
        if (at >= table.columns.size())
            return false;
        const Schema::Column& column = table.columns[at];
        if (rows->ColumnValue(1).toString().compare(QLatin1String(column.name), Qt::CaseInsensitive) != 0
            || rows->ColumnValue(2).toString().compare(QLatin1String(column.type), Qt::CaseInsensitive) != 0
            || rows->ColumnValue(3).toInt() != 1)
            return false;
    }
    return at == table.columns.size();
}

class ScriptRules {
public:
    explicit ScriptRules(ClassDB& db) : db_(db)
    {
        for (const Schema::Table& t : Schema::Tables())
            if (db_.HasTable(QLatin1String(t.name)))
                present_ << QString::fromUtf8(t.name).toLower();
    }
    QString Judge(int action, const char* a, const char* b, const char* database)
    {
        // An index made is filled at once, which the engine asks for as a rebuild.
        if (action == SQLITE_REINDEX)
            return a && indexing_.contains(QString::fromUtf8(a), Qt::CaseInsensitive)
                       ? QString()
                       : QStringLiteral("an update script may not rebuild an index");
        QString why = ProgramTablesOnly(action, a, b, database);
        if (!why.isEmpty() || !a)
            return why;
        if (action == SQLITE_CREATE_TABLE) {
            created_ << QString::fromUtf8(a);
        } else if (action == SQLITE_CREATE_INDEX) {
            indexing_ << QString::fromUtf8(a);
            if (Program(b))
                indexes_.push_back({QString::fromUtf8(a), QString::fromUtf8(b)});
        } else if (Program(a) && (action == SQLITE_DELETE
                                  || (action == SQLITE_UPDATE && b && qstricmp(b, "myid") == 0))) {
            // Rows of the table may go (or change their number): what refers to them is
            // looked at before the statement runs.
            const QString table = QLatin1String(Schema::Find(QString::fromUtf8(a))->name);
            if (!losing_.contains(table))
                losing_ << table;
        }
        return why;
    }
    // Before each statement: of a table whose rows it may take away (for the first time
    // in the script), the built-in rows there are and the references to no row of it;
    // before the first, every built-in row as it is stored.
    Refusal BeforeStatement()
    {
        if (!builtInTaken_) {
            for (const Schema::BuiltInRow& row : Schema::BuiltInRows()) {
                std::optional<std::optional<StoredRow>> stored = Stored(row);
                if (!stored)
                    return RowUnreadable(row);
                builtIn_.push_back({&row, std::move(*stored)});
            }
            builtInTaken_ = true;
        }
        QStringList tables;
        tables.swap(losing_);
        for (const QString& table : tables) {
            if (std::any_of(referred_.begin(), referred_.end(), [&](const Referred& r) { return r.table == table; }))
                continue;
            Referred referred{table, {}, {}};
            for (const Schema::BuiltInRow& row : Schema::BuiltInRows())
                if (table.compare(QLatin1String(row.table), Qt::CaseInsensitive) == 0 && HasRow(table, row.id))
                    referred.builtIn.push_back(&row);
            for (const auto& [from, column] : ReferringColumns(table)) {
                std::optional<QSet<QString>> none = ReferringToNone(from, column, table);
                if (!none)
                    return Unreadable(table);
                referred.none.push_back({from, column, std::move(*none)});
            }
            referred_.push_back(std::move(referred));
        }
        return {};
    }
    // After each statement: the program tables it made, in their layout and with the
    // indexes the program makes with them; the indexes it made on program tables, plain
    // ones on columns only.
    Refusal AfterStatement()
    {
        indexing_.clear();
        std::vector<std::pair<QString, QString>> made;
        made.swap(indexes_);
        for (const auto& [index, table] : made) {
            const QString kind = IndexKind(index, table);
            if (!kind.isEmpty())
                return QStringLiteral("an update script may index the program's tables only by plain columns, and the "
                                      "index \"%1\" on the table \"%2\" %3")
                    .arg(index, table, kind);
        }
        QStringList names;
        names.swap(created_);
        for (const QString& name : names) {
            const Schema::Table* table = Schema::Find(name);
            if (!table || present_.contains(name.toLower()) || !db_.HasTable(name))
                continue;
            auto rows = db_.GetRecordSet(
                QStringLiteral("select sql from sqlite_master where type='table' and name=? collate nocase"), {name});
            const QString stored = rows && !rows->AtEnd() ? rows->ColumnValue(1).toString() : QString();
            const QString program = QStringLiteral("create table ") + QLatin1String(table->name) + QLatin1Char('(')
                                    + table->Definition() + QLatin1Char(')');
            if (CreatedText(stored) != CreatedText(program) || !ColumnsAsProgram(db_, *table))
                return QStringLiteral("an update script may create the table \"%1\" only as the program creates it "
                                      "(%2)")
                    .arg(QLatin1String(table->name), program);
            if (!db_.CreateIndexesOf(QLatin1String(table->name)))
                return {QStringLiteral("the indexes of the table \"%1\" could not be made (%2)")
                            .arg(QLatin1String(table->name), db_.LastError()),
                        true};
            present_ << name.toLower();
        }
        return {};
    }
    // Before the commit: the built-in rows and the rows other rows refer to are all
    // still there, of every table whose rows the script may have taken away; and every
    // built-in row is, byte for byte, as it was before the script (whatever wrote it: an
    // update of any column, a delete and an insert of the same number, a trigger's write).
    Refusal BeforeCommit()
    {
        for (const Referred& referred : referred_) {
            for (const Schema::BuiltInRow* row : referred.builtIn)
                if (!HasRow(referred.table, row->id))
                    return QStringLiteral("it would delete the row %1 of the table \"%2\" (%3), which every "
                                          "database of this program holds")
                        .arg(row->id)
                        .arg(referred.table, BuiltInName(*row));
            for (const auto& [from, column, before] : referred.none) {
                const std::optional<QSet<QString>> none = ReferringToNone(from, column, referred.table);
                if (!none)
                    return Unreadable(referred.table);
                for (const QString& id : *none)
                    if (!before.contains(id))
                        return QStringLiteral("rows of the table \"%1\" would refer (%2) to the row %3 of the table "
                                              "\"%4\", which it would delete: a script deletes a row only with the "
                                              "rows that refer to it")
                            .arg(from, column, id, referred.table);
            }
        }
        for (const auto& [row, before] : builtIn_) {
            const std::optional<std::optional<StoredRow>> now = Stored(*row);
            if (!now)
                return RowUnreadable(*row);
            if (*now == before)
                continue;
            const QString table = QLatin1String(row->table), name = BuiltInName(*row);
            if (before && !*now)
                return QStringLiteral("it would delete the row %1 of the table \"%2\" (%3), which every database of "
                                      "this program holds")
                    .arg(row->id)
                    .arg(table, name);
            if (!before)
                return QStringLiteral("it would add the row %1 to the table \"%2\" (%3), a row the program makes "
                                      "itself: no script may write it")
                    .arg(row->id)
                    .arg(table, name);
            const Schema::Table& t = *Schema::Find(table);
            QString column;
            for (size_t c = 0; c < t.columns.size() && column.isEmpty(); ++c)
                if ((*before)[c] != (**now)[c])
                    column = QLatin1String(t.columns[c].name);
            return QStringLiteral("it would change the column %1 of the row %2 of the table \"%3\" (%4), a row the "
                                  "program makes itself: no script may change it")
                .arg(column)
                .arg(row->id)
                .arg(table, name);
        }
        return {};
    }

private:
    // A row as stored, column by column in the table's order: each value's kind and its
    // bytes (a text or blob as it is, a number as the engine holds it).
    using StoredRow = std::vector<QByteArray>;
    // The built-in row as stored (nothing in it when the table lacks it); nothing when
    // it cannot be read.
    std::optional<std::optional<StoredRow>> Stored(const Schema::BuiltInRow& row)
    {
        const Schema::Table* t = Schema::Find(QLatin1String(row.table));
        if (!t || !db_.HasTable(QLatin1String(t->name)))
            return std::optional<StoredRow>();
        QStringList columns;
        for (const Schema::Column& c : t->columns)
            columns << QStringLiteral("typeof(\"%1\"), \"%1\", cast(\"%1\" as blob)").arg(QLatin1String(c.name));
        RowStream rows(db_, QStringLiteral("select %1 from \"%2\" where myid=? order by rowid limit 1")
                                .arg(columns.join(QStringLiteral(", ")), QLatin1String(t->name)),
                       {row.id}, false);
        if (!rows.Next())
            return rows.Failed() ? std::nullopt : std::optional<std::optional<StoredRow>>(std::optional<StoredRow>());
        StoredRow values;
        for (int c = 0; c + 2 < rows.Columns(); c += 3) {
            QByteArray value = rows.Text(c).toLatin1() + ':';
            if (rows.Type(c + 1) == RowStream::Float) {
                const double number = rows.Double(c + 1);
                value += QByteArray(reinterpret_cast<const char*>(&number), sizeof number);
            } else if (rows.Type(c + 2) == RowStream::Blob) {
                value += rows.Value(c + 2).toByteArray();
            }
            values.push_back(value);
        }
        return std::optional<StoredRow>(std::move(values));
    }
    // Whether `table` (a program table, by its name in Schema) holds the row `id`.
    bool HasRow(const QString& table, int id)
    {
        return db_.Count(QStringLiteral("select 1 from %1 where myid=?").arg(table), {id}) > 0;
    }
    // A read that failed is the moment's state of the document, not the script's.
    Refusal RowUnreadable(const Schema::BuiltInRow& row) const
    {
        return {QStringLiteral("the row %1 of the table \"%2\" could not be read (%3)")
                    .arg(row.id)
                    .arg(QLatin1String(row.table), db_.LastError()),
                true};
    }
    Refusal Unreadable(const QString& table) const
    {
        return {QStringLiteral("the references to the table \"%1\" could not be read (%2)").arg(table, db_.LastError()),
                true};
    }
    // What other rows of the tables the opening checks refer to `table` by.
    static std::vector<std::pair<QString, QString>> ReferringColumns(const QString& table)
    {
        std::vector<std::pair<QString, QString>> columns;
        const QStringList checked = Schema::CheckedTables();
        for (const Schema::Table& t : Schema::Tables())
            if (checked.contains(QLatin1String(t.name)))
                for (const Schema::Column& c : t.columns)
                    if (c.refers && table.compare(QLatin1String(c.refers), Qt::CaseInsensitive) == 0)
                        columns.emplace_back(QLatin1String(t.name), QLatin1String(c.name));
        return columns;
    }
    // The values of `from`.`column` that name no row of `table` (0 among them, when a
    // row names none), as the engine quotes them; nothing when they cannot be read.
    std::optional<QSet<QString>> ReferringToNone(const QString& from, const QString& column, const QString& table)
    {
        auto rows = db_.GetRecordSet(QStringLiteral("select distinct quote(r.%1) from %2 r where r.%1 is not null and "
                                                    "not exists (select 1 from %3 t where t.myid=r.%1)")
                                         .arg(column, from, table));
        if (!rows)
            return std::nullopt;
        QSet<QString> values;
        for (; !rows->AtEnd(); rows->MoveNext())
            values.insert(rows->ColumnValue(1).toString());
        return values;
    }
    static QString BuiltInName(const Schema::BuiltInRow& row)
    {
        for (const Schema::Value& value : row.values)
            if (qstrcmp(value.column, "Name") == 0)
                return QString::fromUtf8(value.value).trimmed();
        return {};
    }
    // What makes an index of a program table more than a plain one on columns (unique,
    // partial, on an expression); empty when nothing does.
    QString IndexKind(const QString& index, const QString& table)
    {
        auto listed = db_.GetRecordSet(QStringLiteral("select \"unique\", partial from pragma_index_list(?) where "
                                                      "name=? collate nocase"),
                                       {table, index});
        if (!listed || listed->AtEnd())
            return {};   // not made (it existed), or made under another table
        if (listed->ColumnValue(1).toInt() != 0)
            return QStringLiteral("is unique: it would refuse the rows of later updates");
        if (listed->ColumnValue(2).toInt() != 0)
            return QStringLiteral("is partial (it has a WHERE clause)");
        if (db_.Count(QStringLiteral("select 1 from pragma_index_xinfo(?) where key=1 and cid=-2"), {index}) > 0)
            return QStringLiteral("indexes an expression, which may fail on rows written later");
        return {};
    }

    // A table whose rows a statement of the script may take away, as it was before.
    struct Referred {
        QString table;
        std::vector<const Schema::BuiltInRow*> builtIn;   // those there were
        struct None {
            QString from, column;
            QSet<QString> values;   // that named no row of the table, looked up once a value
        };
        std::vector<None> none;
    };

    ClassDB& db_;
    QStringList present_;   // program tables the document has
    QStringList created_;   // by the statement in hand
    QStringList indexing_;  // indexes the statement in hand makes
    std::vector<std::pair<QString, QString>> indexes_;   // of program tables it makes: index, table
    QStringList losing_;    // program tables whose rows the statement in hand may take away
    std::vector<Referred> referred_;
    // The built-in rows as they were stored before the script's first statement.
    std::vector<std::pair<const Schema::BuiltInRow*, std::optional<StoredRow>>> builtIn_;
    bool builtInTaken_ = false;
};

// The Stop of an update run as a script's progress: asked now and then (a window lets
// its events run when asked), and once asked, stopped.
class StopAsked final : public Progress {
public:
    // Asks at most every `everyMs` (0: at every look, where the caller spaces its looks).
    explicit StopAsked(const std::function<bool()>& ask, int everyMs = 20) : ask_(ask), everyMs_(everyMs) {}
    void Begin(int, const QString&) override {}
    void Step(int, const QString&) override {}
    bool Cancelled() const override
    {
        if (stopped_ || !ask_)
            return stopped_;
        if (everyMs_ > 0 && asked_.isValid() && asked_.elapsed() < everyMs_)
            return false;
        stopped_ = ask_();
        asked_.start();
        return stopped_;
    }

private:
    const std::function<bool()>& ask_;
    const int everyMs_;
    mutable QElapsedTimer asked_;
    mutable bool stopped_ = false;
};

// The progress of one merged file, as bytes of the whole run: its first pass (the file
// read) the first half of the file's share, its merge the second. Stop is asked now and
// then while the file is merged, and the window's events run then (it draws and hears
// Stop); nothing of them may use the document meanwhile, whose open transaction is the
// file's. Once Stop is asked the merge ends and the file is undone.
class FileShare final : public Progress {
public:
    FileShare(ClassDB& db, const std::function<void(qint64)>& advance, const std::function<bool()>& stopAsked,
              qint64 base, qint64 size)
        : db_(db), advance_(advance), stop_(stopAsked), base_(base), size_(size)
    {
    }
    void Begin(int total, const QString&) override
    {
        total_ = std::max(total, 1);
        pass_ = std::min(pass_ + 1, 1);
    }
    void Step(int reached, const QString&) override
    {
        if (advance_)
            advance_(base_ + size_ * (qint64(pass_) * total_ + std::clamp(reached, 0, total_)) / (2 * qint64(total_)));
    }
    bool Cancelled() const override
    {
        if (heard_ || !db_.IsOpen())
            return heard_ = true;
        const ClassDB::EventsWhileBusy inUse(db_, ClassDB::BusyWork::Merge);
        heard_ = stop_.Cancelled() || db_.ClosePending();
        return heard_;
    }
    // Stop (or the document's closing) ended the merge.
    bool Stopped() const { return heard_; }

private:
    ClassDB& db_;
    const std::function<void(qint64)>& advance_;
    StopAsked stop_;
    qint64 base_, size_;
    int total_ = 1;
    int pass_ = -1;
    mutable bool heard_ = false;
};

} // namespace

QString StoppedText(const QString& inHand, const QStringList& after, int before, const QString& done)
{
    return QStringLiteral("Stopped: ") + NotAppliedText(inHand, QString(), after, before, done);
}

QString BackupStoppedText()
{
    return QStringLiteral("Stopped while the database was backed up: nothing was applied; the database is as it was.");
}

namespace {

// Why a file that holds no line is refused.
const QString NoLineCause = QStringLiteral("the file is empty (it holds no line)");

} // namespace

bool YieldsNoLine(const QString& file, const std::function<bool()>& stopAsked, bool* stopped)
{
    if (stopped)
        *stopped = false;
    TextLines::FileReader reader(file, true);
    if (!reader.IsOpen())
        return false;   // told by whatever reads it
    // Stop is asked as the reading goes on: every 20 ms, the clock looked at now and then.
    constexpr int LookEveryMs = 20;
    constexpr qint64 ClockEveryBytes = 64 * 1024;
    QElapsedTimer sinceLook;
    sinceLook.start();
    qint64 clockAt = 0;
    QByteArray line;
    bool tooLong = false;
    while (reader.Next(line, tooLong, ClassUpdate::MaxLine)) {
        if (tooLong || !line.trimmed().isEmpty())
            return false;
        if (!stopAsked || reader.Taken() - clockAt < ClockEveryBytes)
            continue;
        clockAt = reader.Taken();
        if (sinceLook.elapsed() < LookEveryMs)
            continue;
        if (stopAsked()) {
            if (stopped)
                *stopped = true;
            return false;
        }
        sinceLook.start();
    }
    return reader.Error().isEmpty();
}

QString NoLineText(const QString& name)
{
    return ShownText::Visible(name) + QStringLiteral(": ") + NoLineCause + QStringLiteral(". Nothing of it was applied.");
}

ScriptOutcome RunUpdateScriptHere(ClassDB& db, const QString& file, const std::function<void(const QString&)>& shown,
                                  Progress& progress, const QString& version, GrowthRoom* room,
                                  const ScriptChecks& outer)
{
    // Looked at here, in the script's process, where Stop ends the look at any moment: a
    // file of blank lines takes a while to read to its end.
    if (YieldsNoLine(file)) {
        ScriptOutcome outcome;
        outcome.why = NoLineCause;
        return outcome;
    }
    ScriptRules rules(db);
    ScriptChecks checks = outer;
    checks.beforeStatement = [&rules] { return rules.BeforeStatement(); };
    checks.afterStatement = [&rules] { return rules.AfterStatement(); };
    checks.beforeCommit = [&rules, &db, &version] {
        Refusal why = rules.BeforeCommit();
        if (!why.isEmpty() || version.isEmpty())
            return why;
        // The script lasts with its version record or not at all.
        ClassDB::ErrorCollector collected(db);
        if (db.SetVersion(QString(), version, QString()))
            return Refusal();
        const QString cause = db.LastError().isEmpty() ? collected.messages.join(QLatin1Char(' ')) : db.LastError();
        return Refusal(QStringLiteral("its version could not be recorded (%1)").arg(cause), true);
    };
    return RunScriptHere(
        db, file, ScriptEncoding::Utf8OrLatin1, progress,
        [&rules](int action, const char* a, const char* b, const char* database) {
            return rules.Judge(action, a, b, database);
        },
        shown, checks, room);
}

ScriptOutcome RunUpdateScript(ClassDB& db, const QString& file, const LineShown& shown,
                              const std::function<bool()>& stopAsked, const QString& version, GrowthRoom* room)
{
    // The script's process spaces its looks itself, and its last look before the commit
    // must hear a Stop pressed just before: every look asks.
    StopAsked stop(stopAsked, 0);
    return RunScriptProcess(db, {ScriptJob::Kind::Update, QFileInfo(file).absoluteFilePath(), {}, version}, stop,
                            shown, room);
}

bool ApplyPreferenceFile(const QString& file, const std::function<void(const QString&)>& shown, QStringList& refused,
                         Prefs::Keys& held, QString* cause)
{
    refused.clear();
    const QString name = QFileInfo(file).fileName();
    const auto notRead = [&](const QString& message, const QString& why) {
        refused << message;
        if (cause)
            *cause = why;
        return false;
    };
    // The whole file is read once before anything of it is applied, line by line: a line
    // left out (too long) would make it mean something else, so such a file is applied
    // not at all.
    {
        TextLines::FileLines check(file, name);
        TextLines::Line line;
        int number = 0, overlong = 0;  // the first line left out: where a gap in the numbers is
        while (check.Next(line)) {
            if (overlong == 0 && line.number > number + 1)
                overlong = number + 1;
            number = line.number;
        }
        if (overlong == 0)
            overlong = number + 1;  // after the last line taken
        if (!check.IsOpen())
            return notRead(QStringLiteral("%1 cannot be read: %2").arg(name, check.Error()),
                           QStringLiteral("the file cannot be read"));
        if (check.Binary())
            return notRead(check.Messages().join(QLatin1Char('\n')), QStringLiteral("the file cannot be read as text"));
        if (check.LeftOut() > 0) {
            const QString which = QStringLiteral("its line %1 is").arg(overlong);
            return notRead(QStringLiteral("\"%1\" was not applied: %2 longer than %3 bytes. Nothing of it was applied; "
                                          "the preferences are as they were.")
                               .arg(name, which)
                               .arg(TextLines::MaxLine),
                           QStringLiteral("%1 longer than %2 bytes").arg(which).arg(TextLines::MaxLine));
        }
    }
    TextLines::FileLines lines(file, name);
    TextLines::Line line;
    while (lines.Next(line)) {
        if (shown)
            shown(line.text);
        if (line.text.trimmed().isEmpty())
            continue;
        QString why;
        if (Prefs::ApplyUpdateLine(line.text, &why, &held))
            continue;
        if (!why.endsWith(QLatin1Char('.')))
            why += QLatin1Char('.');
        refused << QStringLiteral("%1, line %2: \"%3\" was passed over: %4")
                       .arg(name)
                       .arg(line.number)
                       .arg(ShownText::Visible(ShownText::Shortened(line.text)),
                            ShownText::Visible(ShownText::Shortened(why)));
    }
    return true;
}

QStringList LastUpdateEntries(ClassDB& db, bool& complete)
{
    using T = Schema::TableId;
    const struct {
        T table;
        const char* what;
        const char* columns;
    } groups[] = {
        {T::Batteries, "Battery", "Name"},     {T::ESC, "ESC", "Name"},
        {T::Gear, "Gearbox", "Name, ratG"},    {T::Motors, "Motor", "Name"},
        {T::Props, "Propeller", "Name, Dia, Pitch"},
    };
    QStringList lines;
    complete = false;
    for (const auto& g : groups) {
        auto rows = db.GetRecordSet(QStringLiteral("select %1 from %2 where tbs=? order by Name")
                                        .arg(QLatin1String(g.columns), Schema::NameOf(g.table)),
                                    {Schema::Tbs::ReceivedLatest});
        if (!rows)
            return lines;
        for (; !rows->AtEnd(); rows->MoveNext()) {
            QString line = QStringLiteral("  ") + QLatin1String(g.what) + QLatin1Char(' ');
            const QString name = rows->Text(QStringLiteral("Name"));
            if (g.table == T::Props)
                line += Propeller::ShownName(name, rows->Double(QStringLiteral("Dia")),
                                             rows->Double(QStringLiteral("Pitch")), true, false, 0);
            else if (g.table == T::Gear)
                line += Gearbox::ShownName(name, rows->Double(QStringLiteral("ratG")));
            else
                line += name;
            // A name shows its control bytes and direction marks escaped, as the protocol's lines do.
            lines << ShownText::Visible(line);
        }
    }
    complete = true;
    return lines;
}

bool TurnStates(ClassDB& db, int from, int to)
{
    using T = Schema::TableId;
    // Only tables holding such rows are written: with none, nothing is (no write that
    // another program's lock could refuse).
    std::vector<T> holding;
    for (T table : {T::Batteries, T::ESC, T::Gear, T::Props, T::Motors, T::Stators, T::DriveSets}) {
        RowStream any(db, QStringLiteral("select 1 from %1 where tbs=? limit 1").arg(Schema::NameOf(table)), {from});
        if (any.Next())
            holding.push_back(table);
        else if (any.Failed())
            return false;
    }
    if (holding.empty())
        return true;
    ClassDB::Batch batch(db);
    for (T table : holding)
        if (!db.Execute(QStringLiteral("update %1 set tbs=? where tbs=?").arg(Schema::NameOf(table)), {to, from}))
            return false;
    return batch.Commit();
}

QString NotAppliedText(const QString& inHand, const QString& why, const QStringList& after, int before,
                       const QString& done)
{
    const auto files = [](qsizetype n) {
        return n == 1 ? QStringLiteral("the file") : QStringLiteral("the %1 files").arg(n);
    };
    QString text = QStringLiteral("%1 was not %2").arg(ShownText::Visible(inHand), done);
    if (!why.isEmpty())
        text += QStringLiteral(" (%1)").arg(why);
    if (!after.isEmpty()) {
        QStringList named;
        for (const QString& name : after.mid(0, AfterNamed))
            named << ShownText::Visible(name);
        if (after.size() > AfterNamed)
            named << QStringLiteral("%1 more").arg(after.size() - AfterNamed);
        text += QStringLiteral(", nor %1 after it (%2)").arg(files(after.size()), named.join(QStringLiteral(", ")));
    }
    if (before == 0)
        return text + QStringLiteral("; nothing was %1 before it.").arg(done);
    return text + QStringLiteral("; %1 %2 before it %3 %2.")
                      .arg(files(before), done, before == 1 ? QStringLiteral("stays") : QStringLiteral("stay"));
}

namespace {

// One file of a run: the name it is listed and recorded under, and its path (empty
// when there is no such file: passed over).
struct RunFile {
    QString entry;
    QString path;
    bool passOver = false;   // of the old format in a run over a download list: passed over
    bool looked = false;     // whether it holds a line is known: `empty`
    bool empty = false;      // holds no line: refused
};

// The protocol line of an update file of the old format passed over.
//
// A departure from the design, which ended the run at such a file as at one of no known
// kind and never recorded it: the home server lists every "up1" file newer than the
// recorded update version, so that a document with an empty or old version met the same
// file at every online update, and no later file was ever applied. An online run passes
// it over and goes on; a later file applied records its own, later name. A file the user
// chooses (Offline Update) still gets its incompatibility message.
QString PassedOverText(const QString& entry)
{
    return ShownText::Visible(entry)
           + QStringLiteral(" was passed over: it is an update file of the old format, which this program does not read.");
}

// A file of no known kind: its message, and the cause the run's closing line gives.
QString IncompatibleText(const QString& entry)
{
    return ShownText::Visible(entry) + QStringLiteral(": Incompatible update file format");
}
const QString IncompatibleCause = QStringLiteral("incompatible update file format");

// What the box adds for a script that would be refused again as it is
// (ScriptOutcome::RefusedForGood).
QString RefusedForGoodText()
{
    return QStringLiteral("The script will be refused again as it is: it and the updates after it wait until the "
                          "update server mends it, and each update offers them again. The database can be used as it "
                          "is meanwhile.");
}

// The short cause of a message ("the file is empty"), without its closing full stop.
QString Cause(QString why)
{
    why = why.trimmed();
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    return why;
}

// A file is kept only with its version record, in one transaction: a record that cannot
// be written undoes the file. Another program's lock is named so.
QString RecordUpdateVersion(ClassDB& db, const QString& entry)
{
    ClassDB::ErrorCollector collected(db);
    if (db.SetVersion(entry, QString(), QString()))
        return QString();
    const QString why = db.LastError().isEmpty() ? collected.messages.join(QLatin1Char(' ')) : db.Cause(db.LastError());
    return QStringLiteral("its version could not be recorded (%1)").arg(why);
}

// One run over its files, from the look for a file to apply to the closing lines: what it
// has to tell, the file in hand and the counts.
class FilesRun {
public:
    FilesRun(ClassDB& db, ClassUpdate& update, std::vector<RunFile> files, const UpdateHooks& hooks)
        : db_(db), update_(update), files_(std::move(files)), hooks_(hooks)
    {
    }

    UpdateRunResult Run()
    {
        if (SomethingToApply() && BackUp()) {
            update_.count_new = 0;
            update_.count_mod = 0;
            BeginProgress();
            ApplyInTurn();
            WriteClosingLines();
        }
        Tell();
        return result_;
    }

private:
    // How a file in hand ended: applied, the run goes on; else the run ends at it.
    enum class FileEnd { Applied, Stopped, Failed };

    void Protocol(const QString& text) const
    {
        if (hooks_.protocol)
            hooks_.protocol(text);
    }
    void FileLine(const QString& text) const
    {
        if (hooks_.fileLine)
            hooks_.fileLine(text);
        else
            Protocol(text);
    }
    void Headline(const QString& text) const
    {
        if (hooks_.headline)
            hooks_.headline(text);
        Protocol(text);
    }

    // What the run tells the user, once it has ended (a box shown during the run would
    // take the click meant for Stop): why files were not applied first, then the notes of
    // files applied. Each is written to the protocol too, where it comes about, so that
    // the protocol keeps everything the box shows (the merge writes its own failure there).
    void Message(const QString& text, bool inProtocol = false)
    {
        if (text.isEmpty())
            return;
        failures_ << text;
        if (!inProtocol)
            Protocol(text);
    }
    void Note(const QString& text)
    {
        if (text.isEmpty())
            return;
        notes_ << text;
        Protocol(text);
    }
    void Tell() const
    {
        if (hooks_.message)
            for (const QString& text : failures_ + notes_)
                hooks_.message(text);
    }
    // The closing line of a run Stop ended, in the protocol. The user's own Stop needs no
    // box while the protocol shows it; a window closed during the run takes its protocol
    // with it, and the box says it instead.
    void EndedByStop(const QString& closingLine)
    {
        result_.stopped = true;
        result_.notApplied = closingLine;
        Protocol(closingLine);
        if (hooks_.protocolLost && hooks_.protocolLost())
            failures_ << closingLine;
    }

    static bool KnownKind(const RunFile& f)
    {
        const UpdateKind kind = KindOf(f.entry);
        return kind == UpdateKind::UpdateFile || kind == UpdateKind::Script || kind == UpdateKind::Preferences;
    }
    // A file there to be applied, or refused (not passed over).
    static bool Taken(const RunFile& f) { return !f.path.isEmpty() && !f.passOver; }
    // The names of the files listed after the k-th that are taken (the files a file that
    // failed or was stopped keeps from being applied).
    QStringList FilesAfter(size_t k) const
    {
        QStringList names;
        for (size_t j = k + 1; j < files_.size(); ++j)
            if (Taken(files_[j]))
                names << files_[j].entry;
        return names;
    }
    void TellPassedOverBefore(size_t k) const
    {
        for (size_t j = 0; j < k; ++j)
            if (files_[j].passOver)
                Protocol(PassedOverText(files_[j].entry));
    }

    // Whether a file holds a line is looked at as the run reaches it, Stop asked meanwhile
    // (a large file of blank lines takes a while to read): true when it holds none, none
    // when Stop ended the look.
    std::optional<bool> HoldsNoLine(RunFile& f)
    {
        if (!f.looked) {
            bool stopped = false;
            f.empty = YieldsNoLine(f.path, hooks_.stopAsked, &stopped);
            if (stopped)
                return std::nullopt;
            f.looked = true;
        }
        return f.empty;
    }

    // The backup is made only when something will be applied: a file of a known kind
    // that holds a line, before any that holds none or is of no known kind. Otherwise the
    // run ends here, with what it has to say.
    bool SomethingToApply()
    {
        for (size_t k = 0; k < files_.size(); ++k) {
            if (!Taken(files_[k]))
                continue;
            const std::optional<bool> none = KnownKind(files_[k]) ? HoldsNoLine(files_[k]) : true;
            if (!none) {
                // Stopped before anything was applied: nothing was backed up either.
                TellPassedOverBefore(k);
                EndedByStop(StoppedText(files_[k].entry, FilesAfter(k), 0, QStringLiteral("applied")));
                return false;
            }
            if (!*none)
                return true;
            TellPassedOverBefore(k);
            Refused(k);
            Message(result_.notApplied);
            return false;
        }
        TellPassedOverBefore(files_.size());
        return false;
    }

    // A file that is not applied (refused, undone, empty, unreadable, of no known kind)
    // ends the run: a file after it, applied and recorded, would move the version records
    // past it, and the next update would never offer it again. The closing line says what
    // was not applied, and why, when files were held back or applied before it.
    FileEnd NotApplied(size_t k, const QString& why)
    {
        ++result_.failed;
        if (!FilesAfter(k).isEmpty() || result_.applied > 0)
            result_.notApplied = NotAppliedText(files_[k].entry, why, FilesAfter(k), result_.applied,
                                                QStringLiteral("applied"));
        return FileEnd::Failed;
    }
    // A file refused for its kind or for holding no line.
    FileEnd Refused(size_t k)
    {
        const QString& entry = files_[k].entry;
        if (!KnownKind(files_[k])) {
            Message(IncompatibleText(entry));
            return NotApplied(k, IncompatibleCause);
        }
        Message(NoLineText(entry));
        return NotApplied(k, QStringLiteral("the file is empty"));
    }
    // Stop, or the document's closing, left the k-th file unapplied.
    FileEnd StoppedAt(size_t k)
    {
        result_.stopped = true;
        stoppedAt_ = files_[k].entry;
        stoppedAfter_ = FilesAfter(k);
        return FileEnd::Stopped;
    }

    // False when the backup failed or Stop ended it: the run ends, having said so.
    bool BackUp()
    {
        result_.backup = BackupPath(db_.File());
        if (hooks_.backingUp)
            hooks_.backingUp();
        bool stopped = false;
        if (const QString failed = MakeBackup(db_, result_.backup, hooks_.stopAsked, &stopped); !failed.isEmpty()) {
            Message(QStringLiteral("The database could not be backed up to %1: %2\nNothing was updated.")
                        .arg(QDir::toNativeSeparators(result_.backup), failed));
            return false;
        }
        if (stopped) {
            // Nothing of the backup in the making stays; nothing was applied.
            EndedByStop(BackupStoppedText());
            return false;
        }
        result_.ran = true;
        // The backup's whole path: a file of the user's of that name elsewhere (beside the
        // document) is not taken for it.
        Protocol(QStringLiteral("Database backup: ")
                 + ShownText::Visible(QDir::toNativeSeparators(QFileInfo(result_.backup).absoluteFilePath())));
        Protocol(QString());
        return true;
    }

    // The progress runs over the bytes of all the files listed.
    void BeginProgress()
    {
        for (const RunFile& f : files_)
            if (!f.path.isEmpty())
                total_ += QFileInfo(f.path).size();
        if (hooks_.begin)
            hooks_.begin(total_);
    }
    void AdvanceBy(qint64 chars)
    {
        done_ += chars;
        if (hooks_.advance)
            hooks_.advance(std::min(done_, total_));
    }

    // Each file in list order, until one is not applied.
    void ApplyInTurn()
    {
        for (size_t k = 0; k < files_.size(); ++k) {
            const RunFile& f = files_[k];
            if (f.path.isEmpty())
                continue;
            if (f.passOver) {
                Protocol(PassedOverText(f.entry));
                continue;
            }
            // Stop, or the document closed meanwhile.
            if ((hooks_.stopAsked && hooks_.stopAsked()) || !db_.IsOpen()) {
                StoppedAt(k);
                break;
            }
            if (ApplyFile(k) != FileEnd::Applied)
                break;
        }
    }

    FileEnd ApplyFile(size_t k)
    {
        if (KnownKind(files_[k])) {
            const std::optional<bool> none = HoldsNoLine(files_[k]);
            if (!none)
                return StoppedAt(k);
            if (*none)
                return Refused(k);
        }
        switch (KindOf(files_[k].entry)) {
        case UpdateKind::UpdateFile:
            return MergeUpdateFile(k);
        case UpdateKind::Script:
            return RunScript(k);
        case UpdateKind::Preferences:
            return ApplyPreferences(k);
        case UpdateKind::OldFormat:   // chosen by the user
        case UpdateKind::Incompatible:
            break;
        }
        return Refused(k);
    }

    FileEnd MergeUpdateFile(size_t k)
    {
        const QString& entry = files_[k].entry;
        const qint64 size = QFileInfo(files_[k].path).size();
        Headline(QStringLiteral("Processing ") + ShownText::Visible(entry) + QStringLiteral(" ..."));
        update_.messages.clear();
        FileShare share(db_, hooks_.advance, hooks_.stopAsked, done_, size);
        const QString held = db_.updversion;
        // The record is written in the merge's transaction: the file lasts with it or not at all.
        const bool merged = update_.DoUpdate(files_[k].path, share, [&] { return RecordUpdateVersion(db_, entry); });
        done_ += size;
        FileEnd end = FileEnd::Applied;
        if (merged) {
            Note(update_.messages.join(QLatin1Char('\n')));
            ++result_.applied;
        } else {
            db_.updversion = held;   // a record written in the undone transaction
            // Stop was the user's own: the protocol says what became of the file.
            if (share.Stopped()) {
                end = StoppedAt(k);
            } else {
                // The merge wrote why to the protocol itself.
                Message(update_.messages.join(QLatin1Char('\n')), true);
                end = NotApplied(k, update_.failedBecause);
            }
        }
        update_.messages.clear();
        return end;
    }

    FileEnd RunScript(size_t k)
    {
        const QString& entry = files_[k].entry;
        Headline(QStringLiteral("Executing script ") + ShownText::Visible(entry) + QStringLiteral(" ..."));
        const ScriptOutcome outcome = RunUpdateScript(
            db_, files_[k].path,
            [this](const QString& line, qsizetype length) {
                FileLine(ShownText::Visible(line));
                AdvanceBy(length);
            },
            hooks_.stopAsked, entry, &room_);
        if (outcome.kept) {
            ++result_.applied;
            scriptsNew_ += outcome.inserted;
            scriptsChanged_ += outcome.changed;
            return FileEnd::Applied;
        }
        if (outcome.stopped) {
            Protocol(outcome.Text(entry));   // Stop was the user's own
            return StoppedAt(k);
        }
        Message(outcome.Text(entry)
                + (outcome.RefusedForGood() ? QStringLiteral(" ") + RefusedForGoodText() : QString()));
        const QString where = outcome.line.number > 0 ? QStringLiteral("line %1: ").arg(outcome.line.number) : QString();
        return NotApplied(k, where + Cause(ShownText::Visible(outcome.why)));
    }

    FileEnd ApplyPreferences(size_t k)
    {
        Headline(QStringLiteral("Updating the preferences ..."));
        QStringList refused;
        QString cause;
        const bool read = ApplyPreferenceFile(files_[k].path, [this](const QString& line) {
            FileLine(ShownText::Visible(ShownText::Shortened(line)));
            AdvanceBy(line.size());
        }, refused, result_.preferences, &cause);
        if (!read) {
            Message(refused.join(QLatin1Char('\n')));
            return NotApplied(k, cause);
        }
        // The lines passed over are the protocol's: the keys the user keeps as their own
        // stay theirs, nothing for the user to do.
        for (const QString& passed : refused)
            Protocol(passed);
        // The name is kept as the last preferences applied; one the setting cannot hold (a
        // chosen file's "a=b.prf") is not, as the protocol says.
        if (const Prefs::Taken taken = Prefs::Set(Prefs::Key::prf, files_[k].entry, &result_.preferences); !taken)
            Protocol(taken.Said(QStringLiteral("The setting \"prf\""), ShownText::Visible(files_[k].entry)));
        ++result_.applied;
        return FileEnd::Applied;
    }

    // The counts of entries, then what Stop or a file not applied kept from being applied.
    void WriteClosingLines()
    {
        Protocol(QString());
        Protocol(QStringLiteral("New entries: ") + QString::number(update_.count_new + scriptsNew_));
        Protocol(QStringLiteral("Entries changed: ") + QString::number(update_.count_mod + scriptsChanged_));
        if (result_.stopped)
            EndedByStop(StoppedText(stoppedAt_, stoppedAfter_, result_.applied, QStringLiteral("applied")));
        else
            Message(result_.notApplied);
    }

    ClassDB& db_;
    ClassUpdate& update_;
    std::vector<RunFile> files_;
    const UpdateHooks& hooks_;
    UpdateRunResult result_;
    QStringList failures_, notes_;
    qint64 total_ = 0, done_ = 0;
    // The rows the applied scripts inserted, and those they changed or deleted.
    qint64 scriptsNew_ = 0, scriptsChanged_ = 0;
    // What the run's scripts may grow the document by, together.
    GrowthRoom room_ = RunGrowthRoom();
    // The file that Stop left unapplied, and the files after it.
    QString stoppedAt_;
    QStringList stoppedAfter_;
};

UpdateRunResult ApplyFiles(ClassDB& db, ClassUpdate& update, std::vector<RunFile> files, const UpdateHooks& hooks)
{
    return FilesRun(db, update, std::move(files), hooks).Run();
}

} // namespace

UpdateRunResult ApplyDownloadList(ClassDB& db, ClassUpdate& update, const QString& list, const UpdateHooks& hooks)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    std::vector<RunFile> files;
    for (const QString& entry : list.split(lineEnd, Qt::SkipEmptyParts))
        files.push_back({entry, DownloadedFile(entry)});
    for (RunFile& f : files)
        f.passOver = KindOf(f.entry) == UpdateKind::OldFormat;
    return ApplyFiles(db, update, std::move(files), hooks);
}

UpdateRunResult ApplyChosenFile(ClassDB& db, ClassUpdate& update, const QString& path, const UpdateHooks& hooks)
{
    const QFileInfo file(path);
    if (!file.isFile()) {
        const QString text = QStringLiteral("%1 cannot be found. Nothing was updated.").arg(ShownText::Visible(file.fileName()));
        if (hooks.protocol)
            hooks.protocol(text);
        if (hooks.message)
            hooks.message(text);
        return {};
    }
    return ApplyFiles(db, update, {{file.fileName(), file.absoluteFilePath()}}, hooks);
}

} // namespace Exchange
