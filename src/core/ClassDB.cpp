// The connection of a document: its error sink, statements with bound values, the
// batches (transaction and savepoints), the kept prepared statements, and the records
// by table and id. Opening and checking a file is in ClassDBStructure.cpp, the row
// streams in RowStream.cpp, what is kept of whole tables in KeptTables.cpp.

#include "core/ClassDB.h"

#include "core/ColdReads.h"
#include "core/Progress.h"

#include "core/CheckedFiles.h"
#include "core/ClassDBText.h"
#include "core/RowStream.h"
#include "core/Globals.h"
#include "core/Schema.h"
#include "core/Threads.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

// The definition texts and table lists, as the table description gives them.
const QString ClassDB::DefBatteries = Schema::Definition(QStringLiteral("Batteries"));
const QString ClassDB::DefESC = Schema::Definition(QStringLiteral("ESC"));
const QString ClassDB::DefMotors = Schema::Definition(QStringLiteral("Motors"));
const QString ClassDB::DefMData = Schema::Definition(QStringLiteral("MData"));
const QString ClassDB::DefDriveSets = Schema::Definition(QStringLiteral("DriveSets"));
const QString ClassDB::DefGear = Schema::Definition(QStringLiteral("Gear"));
const QString ClassDB::DefProps = Schema::Definition(QStringLiteral("Props"));
const QString ClassDB::DefStators = Schema::Definition(QStringLiteral("Stators"));
const QString ClassDB::DefVersioninfo = Schema::Definition(QStringLiteral("Versioninfo"));

const QStringList ClassDB::CheckedTables = Schema::CheckedTables();

const QStringList ClassDB::AllTables = Schema::NewDocumentTables();

using ClassDBText::Q;
using ClassDBText::U8;

namespace {

// The rows whose myid is a number: the engine ranks any text above every number, so
// one row with an id like '' would otherwise be the largest.
const QString NumericIds = QStringLiteral(" where myid <= 1e308");

// What a statement does to the database: it reads, it changes it, or it begins a
// transaction or savepoint for changes to come (a statement that fails to compile is
// taken as a read, left to fail where it runs).
enum class StatementKind { Reads, Writes, Begins };
StatementKind KindOf(sqlite3* handle, const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &st, nullptr) != SQLITE_OK || st == nullptr) {
        sqlite3_finalize(st);
        return StatementKind::Reads;
    }
    StatementKind kind = StatementKind::Reads;
    if (sqlite3_stmt_readonly(st) == 0) {
        kind = StatementKind::Writes;
    } else {
        const QString first = QString::fromUtf8(sqlite3_sql(st)).trimmed().section(QLatin1Char(' '), 0, 0);
        if (first.compare(QLatin1String("begin"), Qt::CaseInsensitive) == 0
            || first.compare(QLatin1String("savepoint"), Qt::CaseInsensitive) == 0)
            kind = StatementKind::Begins;
    }
    sqlite3_finalize(st);
    return kind;
}

// The table a plain insert, update or delete writes ("insert into T", "update T",
// "delete from T", the name in double quotes or not, followed by a blank or "("); empty
// for any other statement. Read by hand: a bulk task runs it for every row it writes.
QString PlainWriteTable(const QString& sql)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    const auto blanks = [&] {
        const qsizetype from = i;
        while (i < n && sql[i].isSpace())
            ++i;
        return i > from;
    };
    const auto word = [&](QLatin1StringView w) {
        if (sql.size() - i < w.size() || QStringView(sql).mid(i, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        i += w.size();
        return true;
    };
    blanks();
    const auto pair = [&](QLatin1StringView first, QLatin1StringView second) {
        const qsizetype from = i;
        if (word(first) && blanks() && word(second))
            return true;
        i = from;
        return false;
    };
    const bool keyword = word(QLatin1StringView("update"))
        || pair(QLatin1StringView("insert"), QLatin1StringView("into"))
        || pair(QLatin1StringView("delete"), QLatin1StringView("from"));
    if (!keyword || !blanks())
        return {};
    if (i < n && sql[i] == QLatin1Char('"'))
        ++i;
    const auto letter = [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || c == QLatin1Char('_');
    };
    const qsizetype start = i;
    if (i >= n || !letter(sql[i]))
        return {};
    while (i < n && (letter(sql[i]) || (sql[i] >= QLatin1Char('0') && sql[i] <= QLatin1Char('9'))))
        ++i;
    const qsizetype end = i;
    if (i < n && sql[i] == QLatin1Char('"'))
        ++i;
    if (i >= n || !(sql[i].isSpace() || sql[i] == QLatin1Char('(')))
        return {};
    return sql.mid(start, end - start);
}

} // namespace

namespace {

ClassDB::ErrorSink& DefaultErrorSink()
{
    static ClassDB::ErrorSink sink;
    return sink;
}

// The events handled now on this thread, and which one is handled (a number of its own).
thread_local int eventDepth = 0;
thread_local quint64 eventHandled = 0;
thread_local quint64 eventsCounted = 0;

} // namespace

ClassDB::ClassDB()
{
    if (ErrorSink user = DefaultErrorSink())
        errorSink_ = [this, user = std::move(user)](const QString& message) { TellUser(user, message); };
    // The engine counts the memory it takes under one lock of the whole process: with
    // the checks of an opening reading in threads of their own, every allocation of the
    // window's reads waited for it. Nothing here asks for the count. It can be set only
    // before the engine's first use (later the call changes nothing).
    static const bool uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    Q_UNUSED(uncounted);
    // The file layer whose reads that wait for the disk a progress hears through.
    static const bool cold = ColdReads::Install();
    Q_UNUSED(cold);
}

ClassDB::~ClassDB() { Close(); }

void ClassDB::SetDefaultErrorSink(ErrorSink sink) { DefaultErrorSink() = std::move(sink); }

ClassDB::ErrorSink ClassDB::SetErrorSink(ErrorSink sink)
{
    std::swap(errorSink_, sink);
    return sink;
}

ClassDB::ErrorCollector::ErrorCollector(ClassDB& db) : db_(db), depth_(HandlingEvent::Depth())
{
    before_ = db_.SetErrorSink([this](const QString& message) {
        if (HandlingEvent::Depth() > depth_) {
            if (before_)
                before_(message);
            return;
        }
        messages << message;
        inUse = inUse || db_.lastCode_ == SQLITE_BUSY || db_.lastCode_ == SQLITE_LOCKED;
    });
}

ClassDB::ErrorCollector::~ErrorCollector() { db_.SetErrorSink(std::move(before_)); }

QString ClassDB::ErrorCollector::Cause() const { return messages.isEmpty() ? db_.LastError() : messages.last(); }

ClassDB::NamedAction::NamedAction(ClassDB& db, QString what, QString outcome)
    : db_(db), what_(std::move(what)), outcome_(std::move(outcome)), depth_(HandlingEvent::Depth())
{
    before_ = db_.SetErrorSink([this](const QString& message) {
        if (!before_)
            return;
        if (HandlingEvent::Depth() > depth_) {
            before_(message);
            return;
        }
        if (told_)
            return;
        told_ = true;
        if (db_.LockedByAnotherProgram(message))
            db_.MarkLockTold();
        QString text = what_ + QStringLiteral(": ") + db_.Cause(message) + QLatin1Char('.');
        if (!outcome_.isEmpty())
            text += QLatin1Char(' ') + outcome_;
        before_(text);
    });
}

ClassDB::NamedAction::~NamedAction() { db_.SetErrorSink(std::move(before_)); }

bool ClassDB::LockedByAnotherProgram(const QString& message) const
{
    // The program's own work holding the document says so in its own words (BusyText), and
    // so do its refusals that name the lock; the engine's words ("database is locked",
    // "database table is locked") are the ones taken for it. A message reported since the
    // failure (Report) is not the engine's.
    return (lastCode_ == SQLITE_BUSY || lastCode_ == SQLITE_LOCKED) && message == lastError_ && message != BusyText()
        && message.startsWith(QLatin1String("database "));
}

QString ClassDB::LockedText() const
{
    return QStringLiteral("the database \"%1\" is locked by another program").arg(QFileInfo(file_).fileName());
}

QString ClassDB::Cause(const QString& message) const
{
    if (LockedByAnotherProgram(message))
        return LockedText();
    QString cause = message.trimmed();
    while (cause.endsWith(QLatin1Char('.')))
        cause.chop(1);
    // "The database is open read-only" within a sentence; "SQL logic error" as it is.
    if (cause.size() > 1 && cause[0].isUpper() && cause[1].isLower())
        cause[0] = cause[0].toLower();
    return cause;
}

void ClassDB::Report(const QString& message)
{
    lastError_ = message;
    // A refused write is said once for the event, also by a caller that reports why it failed.
    if (refusalTold_ == eventHandled && message == WriteMustWaitText())
        return;
    Tell(message);
}

void ClassDB::Tell(const QString& message)
{
    if (errorSink_)
        errorSink_(message);
}

void ClassDB::TellUser(const ErrorSink& user, const QString& message)
{
    if (!LockedByAnotherProgram(message)) {
        user(message);
        return;
    }
    if (LockToldInEvent())
        return;
    MarkLockTold();
    QString text = LockedText();
    text[0] = text[0].toUpper();
    user(text + QStringLiteral(": nothing can be read from it or stored in it until that program lets go."));
}

// Outside any event (work run from the program's start) every message is told.
bool ClassDB::LockToldInEvent() const { return eventDepth > 0 && lockTold_ == eventHandled; }

void ClassDB::MarkLockTold() { lockTold_ = eventHandled; }

void ClassDB::Close()
{
    // A sound file is remembered as it is once closed, so that its next opening need
    // not read it whole while it stays unchanged.
    // A document read from memory is the file as it was at its opening: what the
    // checks found holds while the file is unchanged since.
    const bool whole = StillWhole() && (!inMemory_ || CheckedFiles::StampOf(file_) == stampAtOpen_);
    const QString file = file_;
    ++generation_;
    kept_.ForgetAll();
    streams_.clear();  // before the connection they belong to
    dataVersion_.reset();
    // Checks still running are waited for (their threads end with them), and not judged.
    pending_.reset();
    afterChecks_.clear();
    refusal_ = 0;
    base_.reset();
    if (whole) {
        if (const auto stamp = CheckedFiles::StampOf(file))
            CheckedFiles::Remember(*stamp);
    }
    open_ = false;
    readOnly_ = false;
    inMemory_ = false;
    memoryName_.clear();
    stampAtOpen_.reset();
    wholeChecked_ = false;
    orphansGone_ = false;
    batchDepth_ = 0;
    batchBroken_ = false;
    batchEvents_ = -1;
    closePending_ = false;
}

void ClassDB::Failed(const std::exception& e)
{
    lastError_ = QString::fromUtf8(e.what());
    const auto* engine = dynamic_cast<const SQLite::Exception*>(&e);
    lastCode_ = engine ? (engine->getErrorCode() & 0xff) : SQLITE_ERROR;
}

bool ClassDB::WritesMayBeRefused() const
{
    return readOnly_ || pending_ || refusal_ != 0 || !afterChecks_.empty() || WriteMustWait()
        || (base_ && batchDepth_ > 0 && (batchBroken_ || sqlite3_get_autocommit(base_->getHandle()) != 0));
}

bool ClassDB::MayWrite()
{
    if (RefusedWithinOthersBatch())
        return false;
    // A read-only document read from memory keeps there what is computed on the way.
    if (readOnly_ && !(inMemory_ && computedWrites_ > 0)) {
        lastError_ = QStringLiteral("The database is open read-only");
        lastCode_ = SQLITE_READONLY;
        return false;
    }
    if (!ChecksAllowWrites())
        return false;
    // A batch whose transaction could not begin, or that the engine ended after an
    // error, must not let its remaining writes run (and commit) on their own.
    if (batchDepth_ > 0 && (batchBroken_ || sqlite3_get_autocommit(base_->getHandle()) != 0)) {
        batchBroken_ = true;
        lastError_ = QStringLiteral("The change was not saved: its transaction has ended");
        lastCode_ = SQLITE_ABORT;
        return false;
    }
    return true;
}

bool ClassDB::ChecksAllowWrites()
{
    // Nothing is written to a file before its checks have passed; the opening's own
    // writes go first.
    if (!AwaitChecks()) {
        lastError_ = QStringLiteral("The change was not saved: the database did not pass its checks");
        lastCode_ = SQLITE_ABORT;
        return false;
    }
    RunOpeningWrites();
    return true;
}

bool ClassDB::IsOpen() const { return base_ != nullptr && open_; }

ClassDB::HandlingEvent::HandlingEvent() : outer_(eventHandled)
{
    ++eventDepth;
    eventHandled = ++eventsCounted;
}

ClassDB::HandlingEvent::~HandlingEvent()
{
    --eventDepth;
    eventHandled = outer_;
}

int ClassDB::HandlingEvent::Depth() { return eventDepth; }

bool ClassDB::WriteMustWait() const { return batchEvents_ >= 0 && eventDepth > batchEvents_; }

QString ClassDB::WriteMustWaitText()
{
    return QStringLiteral("The change was not saved: another task (an import, a merge, a Store) is writing to the "
                          "database. Try again once it has ended.");
}

bool ClassDB::RefusedWithinOthersBatch()
{
    if (!WriteMustWait())
        return false;
    lastError_ = WriteMustWaitText();
    lastCode_ = SQLITE_ABORT;
    // Said once for the event, whatever number of writes it tries.
    if (refusalTold_ != eventHandled) {
        refusalTold_ = eventHandled;
        Tell(lastError_);
    }
    return true;
}

ClassDB::NoWaitForLocks::NoWaitForLocks(ClassDB& db) : db_(db)
{
    if (db_.base_)
        sqlite3_busy_timeout(db_.base_->getHandle(), 0);
}

ClassDB::NoWaitForLocks::~NoWaitForLocks() { db_.WaitForLocks(); }

void ClassDB::WaitForLocks()
{
    if (base_)
        sqlite3_busy_handler(base_->getHandle(), &ClassDB::BusyWait, this);
}

int ClassDB::BusyWait(void* self, int count)
{
    auto* db = static_cast<ClassDB*>(self);
    // The event handled waits out the lock once: once a statement of it, or of an event
    // handled inside it since, has waited in vain, its others fail at once. An event that
    // begins later (a box's, the next one) waits again; outside any event (work run from
    // the program's start) every statement waits.
    if (eventDepth > 0 && db->lockWaitedOut_ >= eventHandled)
        return 0;
    if (count == 0)
        db->busySince_.start();
    const qint64 waited = db->busySince_.elapsed();
    if (waited >= BusyTimeoutMs) {
        if (eventDepth > 0)
            db->lockWaitedOut_ = eventsCounted;
        return 0;
    }
    // Short looks first (another program's write that is about to end), then steady ones.
    constexpr int Steady = 20;
    sqlite3_sleep(static_cast<int>(std::min<qint64>(count < 4 ? 1 << count : Steady, BusyTimeoutMs - waited)));
    return 1;
}

ClassDB::StopWithinStatements::StopWithinStatements(ClassDB& db, std::function<bool()> stopAsked)
    : db_(db), handle_(db.base_ ? db.base_->getHandle() : nullptr), stopAsked_(std::move(stopAsked))
{
    // The engine asks every so many of its steps; the asking spaces its looks by the clock.
    constexpr int Steps = 1000;
    if (handle_)
        sqlite3_progress_handler(handle_, Steps, &StopWithinStatements::Step, this);
}

ClassDB::StopWithinStatements::~StopWithinStatements()
{
    if (handle_ && db_.base_ && db_.base_->getHandle() == handle_)
        sqlite3_progress_handler(handle_, 0, nullptr, nullptr);
}

int ClassDB::StopWithinStatements::Step(void* self)
{
    auto* me = static_cast<StopWithinStatements*>(self);
    if (!me->stopped_)
        me->stopped_ = me->stopAsked_();
    return me->stopped_ ? 1 : 0;
}

ClassDB::LooksWithinStatements::LooksWithinStatements(ClassDB& db, Progress& progress, BusyWork work, int reached,
                                                     Ends ends)
    : within_(db, [this, &db, &progress, work, reached, ends] {
          // The first look as the engine first asks, then one every StopPollMs.
          if (sinceLook_.isValid() && sinceLook_.elapsed() < StopPollMs)
              return false;
          sinceLook_.start();
          const EventsWhileBusy busy(db, work);
          progress.Step(reached, QString());
          return ends == Ends::AtStop && progress.Cancelled();
      })
{
}

ClassDB::LooksWithinReads::LooksWithinReads(ClassDB& db, Progress& progress, BusyWork work, int pollMs)
{
    sqlite3* handle = db.base_ ? db.base_->getHandle() : nullptr;
    const char* file = handle ? sqlite3_db_filename(handle, "main") : nullptr;
    if (!file || !*file)
        return;
    looks_ = std::make_unique<ColdReads::Looks>(
        QByteArray(file),
        [&db, &progress, work] {
            const EventsWhileBusy busy(db, work);
            progress.Look();
        },
        pollMs);
}

ClassDB::LooksWithinReads::~LooksWithinReads() = default;

int ClassDB::LooksWithinReads::Waited() const { return looks_ ? looks_->Waited() : 0; }

int ClassDB::LooksWithinReads::WrittenBehind() const { return looks_ ? looks_->WrittenBehind() : 0; }

namespace {

// What holds the document, in the words of what it refuses and by its name.
std::pair<const char*, const char*> BusyWords(ClassDB::BusyWork work)
{
    switch (work) {
    case ClassDB::BusyWork::Merge:
        return {"The database is busy: an update file is being merged into it", "the update"};
    case ClassDB::BusyWork::Backup:
        return {"The database is busy: it is being backed up for an update", "the backup"};
    case ClassDB::BusyWork::Scan:
        return {"The database is busy: its drives are being scanned", "the scan"};
    case ClassDB::BusyWork::Import:
        return {"The database is busy: entries are being imported from it", "the import"};
    case ClassDB::BusyWork::Store:
        return {"The database is busy: a run's changes are being written to it", "the writing"};
    case ClassDB::BusyWork::Save:
        return {"The database is busy: one of its tables is being saved to a file", "the saving"};
    case ClassDB::BusyWork::Script:
        break;
    }
    return {"The database is busy: a script is running on it", "the script"};
}

} // namespace

QString ClassDB::BusyText() const { return QString::fromLatin1(BusyWords(busyWork_).first); }

QString ClassDB::BusyWorkName() const { return QString::fromLatin1(BusyWords(busyWork_).second); }

QString ClassDB::BusyRefusal(const QString& outcome) const
{
    return BusyText() + QStringLiteral(". ") + outcome.arg(BusyWorkName());
}

bool ClassDB::InUseByRunningStatement()
{
    if (eventsWithin_ == 0)
        return false;
    lastError_ = BusyText();
    lastCode_ = SQLITE_BUSY;
    return true;
}

// ---------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------

bool ClassDB::Execute(const QString& sql, const QVariantList& params, bool report)
{
    // A plain insert, update or delete changes rows of its own table only (the
    // count of changed rows tells when triggers changed others); any other statement
    // may change anything: everything kept is read again.
    const QString table = PlainWriteTable(sql);
    if (table.isEmpty()) {
        ++generation_;
        return Run(sql, params, report);
    }
    const qint64 before = Changes();
    if (!Run(sql, params, report))
        return false;
    kept_.Written(table, before);
    return true;
}

bool ClassDB::Run(const QString& sql, const QVariantList& params, bool report)
{
    lastError_.clear();
    lastCode_ = 0;
    if (!base_) {
        lastError_ = QStringLiteral("No database is open");
        lastCode_ = SQLITE_MISUSE;
        if (report)
            Report(lastError_);
        return false;
    }
    if (InUseByRunningStatement())
        return false;
    // Refused writes fail quietly: the caller sees the result, the file is not touched.
    // A transaction begun for writes waits for the checks too (a read-only document's
    // transaction only reads).
    if (WritesMayBeRefused()) {
        const StatementKind kind = KindOf(base_->getHandle(), U8(sql));
        if (kind == StatementKind::Writes && !MayWrite())
            return false;
        if (kind == StatementKind::Begins && (RefusedWithinOthersBatch() || (!readOnly_ && !ChecksAllowWrites())))
            return false;
    }
    // A write with bound values is prepared once and kept, like a select: a bulk task
    // runs the same few texts for every row.
    RowStream statement(*this, sql, params, report);
    while (statement.Next()) {
    }
    if (!statement.Failed())
        return true;
    ++generation_;  // a failed statement may have rolled changes back
    return false;
}

ClassDB::KeptWrite::KeptWrite(ClassDB& db, const QString& sql) : db_(db), sql_(sql), table_(PlainWriteTable(sql)) {}

ClassDB::KeptWrite::~KeptWrite() = default;

bool ClassDB::KeptWrite::Run(const QVariantList& values)
{
    db_.lastError_.clear();
    db_.lastCode_ = 0;
    if (!db_.base_) {
        statement_.reset();
        db_.lastError_ = QStringLiteral("No database is open");
        db_.lastCode_ = SQLITE_MISUSE;
        db_.Report(db_.lastError_);
        return false;
    }
    // It writes: refused as Execute refuses a write.
    if (db_.InUseByRunningStatement() || (db_.WritesMayBeRefused() && !db_.MayWrite()))
        return false;
    if (table_.isEmpty())
        ++db_.generation_;
    const qint64 before = db_.Changes();
    if (statement_)
        statement_->Rerun(values);
    else
        statement_ = std::make_unique<RowStream>(db_, sql_, values);
    while (statement_->Next()) {
    }
    if (statement_->Failed()) {
        statement_.reset();  // prepared again by the next run
        ++db_.generation_;   // a failed statement may have rolled changes back
        return false;
    }
    if (!table_.isEmpty())
        db_.kept_.Written(table_, before);
    return true;
}

std::optional<RecordSet> ClassDB::Select(const QString& sql, const QVariantList& params, bool report)
{
    RowStream row(*this, sql, params, report);
    QStringList names;
    const int columns = row.Columns();
    for (int i = 0; i < columns; ++i)
        names << row.ColumnName(i);
    std::vector<std::vector<QVariant>> rows;
    while (row.Next()) {
        std::vector<QVariant> values;
        values.reserve(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i)
            values.push_back(row.Value(i));
        rows.push_back(std::move(values));
    }
    if (row.Failed())
        return std::nullopt;
    return RecordSet(std::move(names), std::move(rows));
}

bool ClassDB::Commit()
{
    if (!base_ || RefusedWithinOthersBatch())
        return false;
    if (batchDepth_ > 0)
        return true;  // the outermost batch commits
    if (sqlite3_get_autocommit(base_->getHandle()) != 0)
        return true;  // every write is permanent already
    // A transaction begun by a statement run as typed.
    return CommitOrUndo(true);
}

bool ClassDB::CommitOrUndo(bool report)
{
    if (Run(QStringLiteral("COMMIT"), {}, report))
        return true;
    // A commit that failed (another program's lock, a full disk) leaves nothing behind.
    const QString error = lastError_;
    const int code = lastCode_;
    if (base_ && sqlite3_get_autocommit(base_->getHandle()) == 0)
        Execute(QStringLiteral("ROLLBACK"), {}, false);
    ++generation_;
    lastError_ = error;
    lastCode_ = code;
    return false;
}

ClassDB::Batch::Batch(ClassDB& db) : db_(db)
{
    const bool outermost = db_.batchDepth_ == 0;
    bool inUse = false;
    if (!db_.base_) {
        db_.Report(QStringLiteral("No database is open"));
        failed_ = true;
    } else if (db_.InUseByRunningStatement()) {
        failed_ = inUse = true;  // the running statement's own batch goes on unharmed
    } else if (db_.RefusedWithinOthersBatch()) {
        // The work whose transaction is open goes on unharmed, its commit included.
        failed_ = refused_ = true;
        ++db_.batchDepth_;
        return;
    } else if (db_.batchBroken_ || (!outermost && sqlite3_get_autocommit(db_.base_->getHandle()) != 0)) {
        failed_ = true;  // inside a batch that has lost its transaction: reported there
    } else if (outermost && !db_.readOnly_ && !db_.ChecksAllowWrites()) {
        failed_ = true;  // the document's checks refused it (told once): nothing is written
    } else if (outermost && sqlite3_get_autocommit(db_.base_->getHandle()) != 0) {
        // The action's transaction. It takes the write lock now, so that another
        // program's lock makes it wait (or fail) before anything is done, never at
        // its commit. A read-only document takes no write lock.
        failed_ = !db_.Run(db_.readOnly_ ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), {}, true);
        // What another program wrote before the lock was taken is not kept as it was read.
        if (!failed_)
            db_.kept_.Check(true);
        db_.batchEvents_ = HandlingEvent::Depth();
        db_.batchGeneration_ = db_.generation_;
        db_.batchChanges_ = db_.Changes();
    } else {
        name_ = QStringLiteral("quarnel_batch_%1").arg(++db_.batchCounter_);
        failed_ = !db_.Run(QStringLiteral("SAVEPOINT ") + name_, {}, true);
    }
    ++db_.batchDepth_;  // after the statement that begins it, which no batch may refuse
    if (failed_ && !inUse)
        db_.batchBroken_ = true;
}

ClassDB::Batch::~Batch()
{
    if (!done_)
        Rollback();
}

bool ClassDB::Batch::Commit()
{
    if (done_)
        return false;
    done_ = true;
    --db_.batchDepth_;
    if (refused_)
        return false;  // LastError says why
    const bool last = db_.batchDepth_ == 0;
    // The outermost batch has ended once its commit has (a message of its failure runs
    // events, whose writes must not ride in what is left of it).
    struct Ended {
        ClassDB& db;
        bool last;
        ~Ended()
        {
            if (last)
                db.batchEvents_ = -1;
        }
    } ended{db_, last};
    if (db_.base_ && sqlite3_get_autocommit(db_.base_->getHandle()) != 0)
        db_.batchBroken_ = true;  // the engine ended the transaction after an error
    if (failed_ || db_.batchBroken_) {
        // Nothing of the action may last: what the engine has not undone yet is undone now.
        if (last) {
            if (!failed_ && db_.base_ && sqlite3_get_autocommit(db_.base_->getHandle()) == 0)
                db_.Execute(QStringLiteral("ROLLBACK"), {}, false);
            db_.batchBroken_ = false;
        }
        ++db_.generation_;
        if (db_.lastError_.isEmpty()) {
            db_.lastError_ = QStringLiteral("The change was not saved: its transaction has ended");
            db_.lastCode_ = SQLITE_ABORT;
        }
        return false;
    }
    if (name_.isEmpty())
        return db_.CommitOrUndo(true);
    if (!db_.Run(QStringLiteral("RELEASE ") + name_, {}, true)) {
        const QString error = db_.lastError_;
        db_.Execute(QStringLiteral("ROLLBACK TO ") + name_, {}, false);
        db_.Execute(QStringLiteral("RELEASE ") + name_, {}, false);
        db_.lastError_ = error;
        return false;
    }
    return !last || db_.Commit();
}

namespace {

// The number a pragma reads; -1 when it cannot be read.
int PragmaInt(sqlite3* handle, const char* pragma)
{
    sqlite3_stmt* read = nullptr;
    int value = -1;
    if (sqlite3_prepare_v2(handle, pragma, -1, &read, nullptr) == SQLITE_OK && sqlite3_step(read) == SQLITE_ROW)
        value = sqlite3_column_int(read, 0);
    sqlite3_finalize(read);
    return value;
}

// What is written of the file at `path` brought onto the disk, through a handle of its own:
// 0, or the system's error number (none for a file that is not there).
int SyncedFile(const QByteArray& path)
{
    const int handle = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return errno == ENOENT ? 0 : errno;
    const int rc = ::fdatasync(handle) == 0 ? 0 : errno;
    ::close(handle);
    return rc;
}

} // namespace

ClassDB::Batch::Stored ClassDB::Batch::CommitHearing(Progress& progress, BusyWork work, int reached, bool stopUndoes)
{
    sqlite3* handle = db_.base_ ? db_.base_->getHandle() : nullptr;
    // Only the outermost batch's own transaction of a writable document writes the file.
    if (done_ || refused_ || failed_ || db_.batchBroken_ || db_.batchDepth_ != 1 || !name_.isEmpty() || db_.readOnly_
        || !handle || sqlite3_get_autocommit(handle) != 0)
        return Commit() ? Stored::Committed : Stored::Failed;
    const char* file = sqlite3_db_filename(handle, "main");
    const QByteArray path(file ? file : ""), journal(file ? sqlite3_filename_journal(file) : "");
    // A part on a thread of its own, which alone uses the connection; the progress told its
    // step as it begins and every StopPollMs until it has ended. Whether Stop was heard.
    bool heard = false;
    const auto withLooks = [&](auto part) {
        auto done = Threads::Run(std::move(part));
        do {
            const EventsWhileBusy busy(db_, work);
            progress.Step(reached, QString());
            heard = heard || progress.Cancelled();
        } while (done.wait_for(std::chrono::milliseconds(StopPollMs)) != std::future_status::ready);
        return done.get();
    };
    if (stopUndoes && !journal.isEmpty()) {
        withLooks([journal] { return SyncedFile(journal); });
        if (heard || progress.Cancelled()) {
            Rollback();
            return Stored::Stopped;
        }
    }
    struct Outcome {
        int rc = SQLITE_OK;
        QByteArray message;
    };
    const Outcome outcome = withLooks([handle, path] {
        // The pages into the file and onto the disk first, so that the commit itself is short.
        sqlite3_db_cacheflush(handle);
        if (!path.isEmpty())
            SyncedFile(path);
        Outcome o;
        o.rc = sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        if (o.rc != SQLITE_OK)
            o.message = sqlite3_errmsg(handle);
        return o;
    });
    done_ = true;
    --db_.batchDepth_;
    db_.batchEvents_ = -1;
    db_.lastError_.clear();
    db_.lastCode_ = 0;
    if (outcome.rc == SQLITE_OK)
        return Stored::Committed;
    // As a commit that failed: nothing is left behind, and the engine's message is told.
    if (sqlite3_get_autocommit(handle) == 0)
        db_.Execute(QStringLiteral("ROLLBACK"), {}, false);
    ++db_.generation_;
    db_.lastError_ = QString::fromUtf8(outcome.message);
    db_.lastCode_ = outcome.rc & 0xff;
    db_.ReportFailure();
    return Stored::Failed;
}

ClassDB::WritesAtCommit::WritesAtCommit(ClassDB& db) : db_(db)
{
    if (!db_.base_)
        return;
    sqlite3* handle = db_.base_->getHandle();
    spill_ = PragmaInt(handle, "PRAGMA cache_spill");
    const int pageKiB = std::max(1, PragmaInt(handle, "PRAGMA page_size") / 1024);
    const QByteArray set = "PRAGMA cache_spill=" + QByteArray::number(WritesAtCommitKiB / pageKiB);
    sqlite3_exec(handle, set.constData(), nullptr, nullptr, nullptr);
}

ClassDB::WritesAtCommit::~WritesAtCommit()
{
    if (db_.base_ && spill_ >= 0)
        sqlite3_exec(db_.base_->getHandle(), ("PRAGMA cache_spill=" + QByteArray::number(spill_)).constData(), nullptr,
                     nullptr, nullptr);
}

struct ClassDB::SyncsBehind::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool ended = false;
};

ClassDB::SyncsBehind::SyncsBehind(ClassDB& db)
{
    if (!db.base_ || db.readOnly_)
        return;
    const char* file = sqlite3_db_filename(db.base_->getHandle(), "main");
    if (!file || !*file)
        return;
    shared_ = std::make_shared<Shared>();
    // Nobody waits for a sync in hand: it ends with the disk, holding what it uses.
    Threads::Detach([shared = shared_, path = QByteArray(file), journal = QByteArray(sqlite3_filename_journal(file))] {
        std::unique_lock lock(shared->mutex);
        while (!shared->wake.wait_for(lock, std::chrono::milliseconds(SyncsBehindMs), [&] { return shared->ended; })) {
            lock.unlock();
            SyncedFile(journal);
            SyncedFile(path);
            lock.lock();
        }
    });
}

void ClassDB::ReadAhead() const
{
    if (!base_)
        return;
    const char* file = sqlite3_db_filename(base_->getHandle(), "main");
    if (!file || !*file)
        return;
    // The request may wait for the disk's queue: nobody waits for it.
    Threads::Detach([path = QByteArray(file)] {
        const int handle = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (handle < 0)
            return;
        ::posix_fadvise(handle, 0, 0, POSIX_FADV_WILLNEED);
        ::close(handle);
    });
}

ClassDB::SyncsBehind::~SyncsBehind()
{
    if (!shared_)
        return;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->ended = true;
    }
    shared_->wake.notify_all();
}

void ClassDB::Batch::Rollback()
{
    if (done_)
        return;
    done_ = true;
    --db_.batchDepth_;
    if (refused_)
        return;
    const bool last = db_.batchDepth_ == 0;
    const QString error = db_.lastError_;
    const int code = db_.lastCode_;
    if (!failed_ && db_.base_ && sqlite3_get_autocommit(db_.base_->getHandle()) == 0) {
        if (name_.isEmpty()) {
            db_.Execute(QStringLiteral("ROLLBACK"), {}, false);
        } else {
            db_.Execute(QStringLiteral("ROLLBACK TO ") + name_, {}, false);
            db_.Execute(QStringLiteral("RELEASE ") + name_, {}, false);
        }
    }
    ++db_.generation_;  // rows read inside the batch may be undone
    if (last) {
        db_.batchBroken_ = false;
        db_.batchEvents_ = -1;
    }
    db_.lastError_ = error;
    db_.lastCode_ = code;
}

// ---------------------------------------------------------------------------
// Records by id
// ---------------------------------------------------------------------------

std::optional<RecordSet> ClassDB::GetRecordSet(const QString& sql, const QVariantList& params)
{
    return Select(sql, params, true);
}

int ClassDB::GetRecord(const QString& table, DatabaseRecord& record, int id)
{
    auto rs = GetRecordSet(QStringLiteral("Select * from ") + Q(table) + QStringLiteral(" where myid=?"), {id});
    if (!rs || rs->AtEnd())
        return 0;
    // The columns of one table have distinct names: an empty record takes them as they come.
    const bool empty = record.Size() == 0;
    for (int i = 1; i <= rs->FieldCount(); ++i) {
        if (empty)
            record.AppendNew(rs->ColumnName(i), rs->ColumnValue(i));
        else
            record.Column(rs->ColumnName(i), rs->ColumnValue(i));
    }
    return id;
}

bool ClassDB::BatchUnchanged() const
{
    return base_ && batchDepth_ > 0 && !batchBroken_ && sqlite3_get_autocommit(base_->getHandle()) == 0
           && generation_ == batchGeneration_ && Changes() == batchChanges_;
}

qint64 ClassDB::Changes() const { return base_ ? sqlite3_total_changes64(base_->getHandle()) : 0; }

void ClassDB::WrittenElsewhere()
{
    ++generation_;
    kept_.ForgetAll();
}

qint64 ClassDB::OtherWrites()
{
    if (!base_)
        return 0;
    try {
        if (!dataVersion_)
            dataVersion_ = std::make_unique<SQLite::Statement>(*base_, "pragma data_version");
        qint64 version = -1;
        if (dataVersion_->executeStep())
            version = dataVersion_->getColumn(0).getInt64();
        dataVersion_->reset();
        return version;
    } catch (const std::exception&) {
        dataVersion_.reset();
        ++generation_;  // unknown: nothing kept is sure
        return -1;
    }
}

int ClassDB::SetRecord(const QString& table, DatabaseRecord& record, int id, const QStringList& kept)
{
    auto found = Select(QStringLiteral("Select rowid from ") + Q(table) + QStringLiteral(" where myid=? limit 1"),
                        {id}, true);
    if (!found)
        return 0;
    // The row is written by one statement, which the engine makes whole or undoes by
    // itself: inside an action's transaction it needs no savepoint of its own.
    std::optional<Batch> batch;
    if (batchDepth_ == 0)
        batch.emplace(*this);
    int result = 0;
    if (!found->AtEnd()) {
        const qint64 rowid = found->ColumnValue(1).toLongLong();
        record.IntegerColumn(QStringLiteral("myid"), id);
        const QStringList columns = ColumnsOf(table);
        QStringList sets;
        QVariantList values;
        for (const QString& column : columns) {
            // myid is always set: the statement is a write of the row, whatever it changes.
            if (kept.contains(column, Qt::CaseInsensitive) && column.compare(QLatin1String("myid"), Qt::CaseInsensitive) != 0)
                continue;
            sets << Q(column) + QStringLiteral("=?");
            values << record.Value(column);
        }
        values << rowid;
        const qint64 before = Changes();
        if (!Run(QStringLiteral("update ") + Q(table) + QStringLiteral(" set ") + sets.join(QLatin1Char(','))
                         + QStringLiteral(" where rowid=?"),
                     values, true)) {
            if (batch)
                batch->Rollback();
            return 0;
        }
        kept_.Written(table, before);
        result = id;
    } else {
        // A record that names its row keeps that id when the row is missing: under a
        // new id it would take over whatever other rows refer to that one.
        result = id > 0 ? Insert(table, record, id) : InsertRec(table, record);
        if (result == 0) {
            if (batch)
                batch->Rollback();
            return 0;
        }
    }
    if (batch && !batch->Commit())
        return 0;
    return result;
}

int ClassDB::InsertRec(const QString& table, DatabaseRecord& record)
{
    const int newId = NextId(table);
    return newId > 0 ? Insert(table, record, newId) : 0;
}

QString ClassDB::NoIdLeftText(const QString& table)
{
    return QStringLiteral("No new row can be added to table %1: its ids have reached the largest possible number (%2).")
        .arg(table)
        .arg(std::numeric_limits<int>::max());
}

int ClassDB::NextId(const QString& table)
{
    auto rs = Select(QStringLiteral("Select max(myid) from ") + Q(table) + NumericIds, {}, true);
    if (!rs)
        return 0;
    const QVariant last = rs->AtEnd() ? QVariant() : rs->ColumnValue(1);
    // Ids are 32-bit: past the largest one the next would wrap to a negative id
    // or to that of another row.
    const double largest = DatabaseRecord::DoubleOf(last);
    if (largest >= double(std::numeric_limits<int>::max())) {
        Report(NoIdLeftText(table));
        return 0;
    }
    // The id 0 stands for "no row": a table of negative ids goes on with 1.
    return largest >= 1 ? static_cast<int>(largest) + 1 : 1;
}

int ClassDB::Insert(const QString& table, DatabaseRecord& record, int newId)
{
    record.IntegerColumn(QStringLiteral("myid"), newId);
    const QStringList columns = ColumnsOf(table);
    QStringList names, marks;
    QVariantList values;
    for (const QString& column : columns) {
        if (!record.Has(column))
            continue;
        names << Q(column);
        marks << QStringLiteral("?");
        values << record.Value(column);
    }
    if (names.isEmpty()) {
        Report(QStringLiteral("no such table: ") + table);
        return 0;
    }
    const qint64 before = Changes();
    if (!Run(QStringLiteral("insert into ") + Q(table) + QLatin1Char('(') + names.join(QLatin1Char(','))
                 + QStringLiteral(") values(") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
             values, true))
        return 0;
    kept_.Written(table, before);
    return newId;
}

int ClassDB::GetLastRow(const QString& table)
{
    auto rs = Select(QStringLiteral("Select max(myid) from ") + Q(table) + NumericIds, {}, false);
    if (!rs || rs->AtEnd())
        return 0;
    return DatabaseRecord::IntOf(rs->ColumnValue(1));
}

int ClassDB::GetFirstRow(const QString& table)
{
    auto rs = Select(QStringLiteral("Select min(myid) from ") + Q(table), {}, false);
    if (!rs || rs->AtEnd())
        return 0;
    return DatabaseRecord::IntOf(rs->ColumnValue(1));
}

int ClassDB::DeleteRecord(const QString& table, int id)
{
    const qint64 before = Changes();
    if (!Run(QStringLiteral("Delete from ") + Q(table) + QStringLiteral(" where myid=?"), {id}, true))
        return 0;
    kept_.Written(table, before);
    const int first = GetFirstRow(table);
    return std::min(GetLastRow(table), std::max(first, id - 1));
}

QVariant ClassDB::GetEntry(const QString& table, const QString& column, int id)
{
    auto rs = GetRecordSet(QStringLiteral("select ") + Q(column) + QStringLiteral(" from ") + Q(table)
                               + QStringLiteral(" where myid=?"),
                           {id});
    if (!rs)
        return {};
    if (rs->AtEnd())
        return QVariant(qint64(0));
    return rs->ColumnValue(1);
}

bool ClassDB::SetEntry(const QString& table, const QString& column, int id, const QVariant& value)
{
    const qint64 before = Changes();
    if (!Run(QStringLiteral("update ") + Q(table) + QStringLiteral(" set ") + Q(column) + QStringLiteral("=? where myid=?"),
             {value, id}, true))
        return false;
    kept_.Written(table, before);
    return true;
}

int ClassDB::GetID(const QString& sql, const QVariantList& params)
{
    auto rs = GetRecordSet(sql, params);
    if (!rs || rs->AtEnd())
        return 0;
    return rs->Int(QStringLiteral("myid"));
}

bool ClassDB::HasRecord(const QString& table, int id)
{
    return id > 0 && GetID(QStringLiteral("select myid from ") + Q(table) + QStringLiteral(" where myid=?"), {id}) == id;
}

std::optional<bool> ClassDB::RecordThere(const QString& table, int id)
{
    if (id <= 0)
        return false;
    const auto rs = Select(QStringLiteral("select myid from ") + Q(table) + QStringLiteral(" where myid=? limit 1"), {id},
                           true);
    if (!rs)
        return std::nullopt;
    return !rs->AtEnd();
}

int ClassDB::Count(const QString& sql, const QVariantList& params)
{
    lastError_.clear();
    if (!base_)
        return 0;
    RowStream row(*this, sql, params);
    int n = 0;
    while (row.Next())
        ++n;
    return row.Failed() ? 0 : n;
}

// ---------------------------------------------------------------------------
// Kept prepared statements (of the row streams)
// ---------------------------------------------------------------------------

ClassDB::StreamStatement::~StreamStatement() { sqlite3_finalize(statement); }

std::shared_ptr<ClassDB::StreamStatement> ClassDB::StreamPrepared(const QString& sql, int& rc)
{
    rc = SQLITE_OK;
    // Texts with bound values run again and again (rows by id, a pass's writes): they
    // are kept. Others (a script's statements, a whole-table select) are made afresh.
    const bool keep = sql.contains(QLatin1Char('?'));
    auto found = keep ? streams_.find(sql) : streams_.end();
    if (found != streams_.end() && found->second.use_count() == 1)
        return found->second;
    auto made = std::make_shared<StreamStatement>();
    const std::string text = U8(sql);
    rc = sqlite3_prepare_v2(base_->getHandle(), text.c_str(), static_cast<int>(text.size()), &made->statement,
                            nullptr);
    if (rc != SQLITE_OK)
        return nullptr;
    if (keep && found == streams_.end()) {  // one in use by another stream is not replaced
        if (streams_.size() >= 64)
            streams_.clear();  // a stream that holds one keeps it until it ends
        streams_.emplace(sql, made);
    }
    return made;
}
