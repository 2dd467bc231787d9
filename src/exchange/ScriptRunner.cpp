#include "exchange/ScriptRunner.h"
#include "core/ShownText.h"

#include "core/Globals.h"
#include "exchange/ClassUpdate.h"
#include "exchange/TextLines.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <ctime>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Exchange {

namespace {

// The longest piece of a line a message quotes.
constexpr int QuotedChars = 160;
// The longest run of characters without a space that a quote holds (a box's line).
constexpr int QuotedWordChars = 60;

// The engine's hooks while one statement of a script is prepared and run: the
// authorizer (no transaction or savepoint of the script's own, then the caller's rule)
// and the count of the rows the statement writes.
class StatementWatch {
public:
    StatementWatch(ClassDB& db, const StatementRule& rule) : db_(db), rule_(rule) {}

    // The hooks are on the connection while a Watching lives.
    class Watching {
    public:
        explicit Watching(StatementWatch& watch) : handle_(watch.db_.base()->getHandle())
        {
            sqlite3_set_authorizer(handle_, &StatementWatch::Authorize, &watch);
            sqlite3_update_hook(handle_, &StatementWatch::Written, &watch);
        }
        ~Watching()
        {
            sqlite3_update_hook(handle_, nullptr, nullptr);
            sqlite3_set_authorizer(handle_, nullptr, nullptr);
        }
        Watching(const Watching&) = delete;
        Watching& operator=(const Watching&) = delete;

    private:
        sqlite3* handle_;
    };

    // Why the engine was refused a statement last; empty when it was not.
    QString refused;
    // The tables the script inserted into or updated.
    QStringList written;
    // The rows its statements inserted, and those they changed or deleted.
    qint64 inserted = 0, changed = 0;

private:
    static int Authorize(void* self, int action, const char* a, const char* b, const char* database, const char*)
    {
        auto* me = static_cast<StatementWatch*>(self);
        QString why;
        if (action == SQLITE_TRANSACTION)
            why = QStringLiteral("a script may not begin or end a transaction");
        else if (action == SQLITE_SAVEPOINT)
            why = QStringLiteral("a script may not begin or end a transaction or savepoint");
        else if (me->rule_)
            why = me->rule_(action, a, b, database);
        if (why.isEmpty()) {
            if ((action == SQLITE_INSERT || action == SQLITE_UPDATE) && a && !me->written.contains(QString::fromUtf8(a)))
                me->written << QString::fromUtf8(a);
            return SQLITE_OK;
        }
        me->refused = why;
        return SQLITE_DENY;
    }

    // A row a statement wrote, as the engine tells it (of the document's own tables: the
    // engine's tables are none of them).
    static void Written(void* self, int action, const char* database, const char*, sqlite3_int64)
    {
        auto* me = static_cast<StatementWatch*>(self);
        if (database && qstrcmp(database, "main") != 0)
            return;
        (action == SQLITE_INSERT ? me->inserted : me->changed) += 1;
    }

    ClassDB& db_;
    const StatementRule& rule_;
};

qint64 maxGrowth = MaxScriptGrowth;

// A size in MiB as a message gives it: whole ones plain, others to a tenth.
QString Size(qint64 bytes)
{
    if (bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    return QStringLiteral("%1 MiB").arg(double(std::max<qint64>(bytes, 0)) / double(qint64(1) << 20), 0, 'f', 1);
}

// The engine's storage while a script runs: its temporary storage (sorting, temporary
// tables, statement journals) in memory, where the process's memory limit holds it,
// and the document's pages bounded to its pages at the start and the growth the run's
// scripts may still add (GrowthRoom). The connection's own settings come back
// afterwards.
class ScriptStorage {
public:
    ScriptStorage(sqlite3* handle, const QString& file, GrowthRoom& room)
        : handle_(handle), folder_(QFileInfo(file).absolutePath()), room_(room)
    {
        tempStore_ = Pragma("temp_store");
        maxPages_ = Pragma("max_page_count");
        pageSize_ = Pragma("page_size");
        const qint64 pages = Pragma("page_count");
        if (tempStore_ < 0 || maxPages_ <= 0 || pageSize_ <= 0 || pages < 0) {
            why = QStringLiteral("the database's storage could not be read (%1)").arg(Error());
            return;
        }
        const qint64 temporary = 2;   // in memory
        if (tempStore_ != temporary) {
            if (Pragma("temp_store", temporary) < 0) {
                why = QStringLiteral("the engine's temporary storage could not be set (%1)").arg(Error());
                return;
            }
            tempSet_ = true;
        }
        pages_ = pages;
        bound_ = pages + std::max<qint64>(0, room_.bound - room_.used) / pageSize_;
        if (bound_ < maxPages_) {
            if (Pragma("max_page_count", bound_) < 0) {
                why = QStringLiteral("the database's growth could not be bounded (%1)").arg(Error());
                return;
            }
            bounded_ = true;
        }
    }
    ~ScriptStorage()
    {
        if (bounded_)
            Pragma("max_page_count", maxPages_);
        if (tempSet_)
            Pragma("temp_store", tempStore_);
    }
    ScriptStorage(const ScriptStorage&) = delete;
    ScriptStorage& operator=(const ScriptStorage&) = delete;

    // Takes what the script grew the document by (once it is kept) from the run's room;
    // returns it.
    qint64 Kept()
    {
        const qint64 pages = Pragma("page_count");
        const qint64 grown = pages > pages_ ? (pages - pages_) * pageSize_ : 0;
        room_.used += grown;
        return grown;
    }
    // The growth the run allowed, and what the scripts before this one took of it.
    qint64 Bound() const { return room_.bound; }
    qint64 Used() const { return room_.used; }

    // Whether a statement that found no room to write was stopped by the growth bound:
    // the disk has room for all the bound still allowed.
    bool Reached() const
    {
        if (!bounded_)
            return false;
        const qint64 room = (bound_ - std::max<qint64>(0, Pragma("page_count"))) * pageSize_;
        const QStorageInfo disk(folder_);
        return !disk.isValid() || disk.bytesAvailable() >= room;
    }

    QString why;   // why the storage could not be bounded; empty when it is

private:
    // A pragma's value (set first to `value` when that is not negative); -1 on failure.
    qint64 Pragma(const char* name, qint64 value = -1) const
    {
        const QByteArray sql = QByteArray("pragma ") + name + (value >= 0 ? "=" + QByteArray::number(value) : "");
        sqlite3_stmt* statement = nullptr;
        qint64 result = -1;
        if (sqlite3_prepare_v2(handle_, sql.constData(), int(sql.size()), &statement, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW)
                result = sqlite3_column_int64(statement, 0);
            else if (rc == SQLITE_DONE && value >= 0)
                result = value;
        }
        sqlite3_finalize(statement);
        return result;
    }
    QString Error() const { return QString::fromUtf8(sqlite3_errmsg(handle_)); }

    sqlite3* handle_;
    QString folder_;
    GrowthRoom& room_;
    qint64 tempStore_ = -1, maxPages_ = 0, pageSize_ = 0, pages_ = 0, bound_ = 0;
    bool tempSet_ = false, bounded_ = false;
};

// The engine's limits while one statement of a script is prepared or runs (the
// connection's own come back after it): the longest value and pattern, and the memory
// the engine may take for it.
class StatementLimits {
public:
    explicit StatementLimits(sqlite3* handle)
        : handle_(handle), length_(sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, MaxScriptValue)),
          pattern_(sqlite3_limit(handle, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, MaxScriptPattern))
    {
    }
    ~StatementLimits()
    {
        sqlite3_limit(handle_, SQLITE_LIMIT_LENGTH, length_);
        sqlite3_limit(handle_, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, pattern_);
    }
    StatementLimits(const StatementLimits&) = delete;
    StatementLimits& operator=(const StatementLimits&) = delete;

    // The failure of the statement (the engine's primary result code and message), its
    // cause named when it is one of the limits.
    static QString Why(int code, const QString& engine, const ScriptStorage& storage)
    {
        if (code == SQLITE_TOOBIG)
            return QStringLiteral("the statement makes or reads a value longer than %1 KiB, more than a script "
                                  "may (%2)")
                .arg(MaxScriptValue / 1024)
                .arg(engine);
        if (code == SQLITE_NOMEM)
            return MemoryLimitText();
        if (code == SQLITE_FULL && storage.Reached()) {
            if (storage.Used() == 0)
                return QStringLiteral("the script would grow the database by more than %1, more than a script may "
                                      "(%2)")
                    .arg(Size(storage.Bound()), engine);
            return QStringLiteral("the script would grow the database by more than %1, which with the %2 the "
                                  "scripts before it in this update added is more than the %3 an update's scripts "
                                  "may add together (%4)")
                .arg(Size(storage.Bound() - storage.Used()), Size(storage.Used()), Size(storage.Bound()), engine);
        }
        if (code == SQLITE_ERROR && engine.contains(QLatin1String("pattern too complex")))
            return QStringLiteral("%1: a script's pattern may be %2 characters long at most")
                .arg(engine)
                .arg(MaxScriptPattern);
        return engine;
    }

private:
    sqlite3* handle_;
    int length_;
    int pattern_;
};

// Whether the engine's result `code` is the moment's state of the document (another
// program's lock, SQLITE_BUSY or SQLITE_LOCKED) rather than what the statement does: a
// refusal for it passes (Refusal::passing).
bool LockedForNow(int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }

// Runs every statement of one line (nothing for a line of blanks and comments); false
// with `why` set when one was refused, failed or was stopped.
bool RunLine(ClassDB& db, StatementWatch& watch, const ScriptStorage& storage, const QString& line,
             const ScriptChecks& checks, Refusal& why)
{
    if (line.contains(QChar(0))) {
        why = QStringLiteral("the line holds binary data, not text");
        return false;
    }
    const std::string text = line.toStdString();
    const char* from = text.data();
    const char* const end = from + text.size();
    sqlite3* handle = db.base()->getHandle();
    while (from < end) {
        // The engine finds where the statement ends; it runs through the document.
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        watch.refused.clear();
        int rc = SQLITE_OK;
        {
            StatementWatch::Watching hooks(watch);
            const StatementLimits limits(handle);
            rc = sqlite3_prepare_v2(handle, from, static_cast<int>(end - from), &statement, &tail);
            if (rc != SQLITE_OK)
                why = !watch.refused.isEmpty()
                          ? Refusal(watch.refused)
                          : Refusal(StatementLimits::Why(rc & 0xff, QString::fromUtf8(sqlite3_errmsg(handle)), storage),
                                    LockedForNow(rc));
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_OK)
            return false;
        if (statement == nullptr || tail == nullptr || tail <= from)
            return true;  // only blanks and comments are left
        const QString one = QString::fromUtf8(from, static_cast<qsizetype>(tail - from));
        from = tail;
        if (checks.beforeStatement) {
            why = checks.beforeStatement();
            if (!why.isEmpty())
                return false;
        }
        watch.refused.clear();
        bool ran = false;
        {
            StatementWatch::Watching hooks(watch);
            const StatementLimits limits(handle);
            ran = db.Execute(one, {}, false);
            if (!ran)
                why = !watch.refused.isEmpty()
                          ? Refusal(watch.refused)
                          : Refusal(StatementLimits::Why(db.LastErrorCode(), db.LastError(), storage),
                                    LockedForNow(db.LastErrorCode()));
        }
        if (!ran)
            return false;
        if (checks.afterStatement) {
            why = checks.afterStatement();
            if (!why.isEmpty())
                return false;
        }
    }
    return true;
}

// Why the record numbers of the tables a script wrote would leave the document
// unopenable; empty when they would not.
Refusal RecordNumbersRefusal(ClassDB& db, const QStringList& written)
{
    const std::optional<QString> outside = db.IdsOutsideRange(written);
    const std::optional<ClassDB::IdFault> fault =
        outside && !outside->isEmpty() ? db.IdFaultIn(*outside) : std::optional<ClassDB::IdFault>();
    if (!outside || (!outside->isEmpty() && !fault))
        return {QStringLiteral("its record numbers could not be checked (%1)").arg(db.LastError()), true};
    if (outside->isEmpty())
        return {};
    using Kind = ClassDB::IdFault::Kind;
    const ClassDB::IdFault& f = *fault;
    QString what;
    switch (f.kind) {
    case Kind::Bytes:
        what = QStringLiteral("it would store the record number %1 in the column %2 of the table \"%3\" as bytes (a "
                              "blob), which this program cannot have stored")
                   .arg(f.value, f.column, f.table);
        break;
    case Kind::Empty:
        what = QStringLiteral("it would leave the column %1 of a row of the table \"%2\" empty (NULL), where this "
                              "program always stores a record number")
                   .arg(f.column, f.table);
        break;
    case Kind::BelowOne:
        what = QStringLiteral("it would give a row of the table \"%1\" the record number %2, which this program "
                              "cannot have stored (a row's own number is 1 or more)")
                   .arg(f.table, f.value);
        break;
    case Kind::Twice:
        what = QStringLiteral("it would give two rows of the table \"%1\" the same record number %2 (a record number "
                              "names one row)")
                   .arg(f.table, f.value);
        break;
    case Kind::OutOfRange:
        what = QStringLiteral("it would store record numbers in the table \"%1\" that this program cannot have "
                              "stored (a record number is a whole number of 32 bits)")
                   .arg(f.table);
        break;
    }
    return what + QStringLiteral(", and the database would not open again");
}

// Why a text a script wrote into the tables it wrote could not have been stored by the
// program (a NUL byte in it); empty when none.
Refusal TextRefusal(ClassDB& db, const QStringList& written)
{
    const std::optional<ClassDB::NulByte> nul = db.NulByteIn(written);
    if (!nul)
        return {QStringLiteral("its texts could not be checked (%1)").arg(db.LastError()), true};
    if (nul->table.isEmpty())
        return {};
    return QStringLiteral("it would store in the column %1 of the row %2 of the table \"%3\" a text that holds a NUL "
                          "byte, which no name or text of the program may hold")
        .arg(nul->column, nul->row, nul->table);
}

// A source of a script's lines: false at the end, or when it cannot go on (`failure`
// then says why, and `line` names the line).
using LineSource = std::function<bool(ScriptLine& line, Refusal& failure)>;

// The whole run over a source's lines, inside one batch. `shown` hears every line.
ScriptOutcome RunLines(ClassDB& db, const LineSource& next, int total, const QString& title, Progress& progress,
                       const StatementRule& rule, const std::function<void(const QString&)>& shown,
                       const ScriptChecks& checks = {}, GrowthRoom* runRoom = nullptr)
{
    GrowthRoom ownRoom = RunGrowthRoom();
    GrowthRoom& room = runRoom ? *runRoom : ownRoom;
    ScriptOutcome outcome;
    if (const Refusal held = WhyNoScriptMayBegin(db); !held.isEmpty()) {
        outcome.why = held.why;
        outcome.passing = held.passing;
        return outcome;
    }
    progress.Begin(total, title);
    StatementWatch watch(db, rule);
    {
        ScriptStorage storage(db.base()->getHandle(), db.File(), room);
        if (!storage.why.isEmpty()) {
            outcome.why = storage.why;
            outcome.passing = true;
            return outcome;
        }
        ClassDB::Batch batch(db);
        ScriptLine line, ran;
        Refusal failure;
        int index = 0;
        bool failed = false;
        // Why a line or a check refused the script.
        const auto refused = [&](const Refusal& refusal) {
            outcome.why = refusal.why;
            outcome.passing = refusal.passing;
        };
        // Whether Stop was pressed (or the document's closing asked); the window's
        // events may run meanwhile, inside the script's transaction.
        const auto stopAsked = [&](bool step) {
            ClassDB::EventsWhileBusy inUse(db);
            const bool stop = progress.Cancelled();
            if (!stop && step)
                progress.Step(index, line.text);
            if (!stop && !db.ClosePending())
                return false;
            outcome.stopped = true;
            outcome.why = QStringLiteral("stopped");
            return true;
        };
        while (next(line, failure)) {
            if (shown)
                shown(line.text);
            if (line.text.trimmed().isEmpty())
                continue;
            if (stopAsked(true)) {
                failed = true;
                break;
            }
            ran = line;
            Refusal why;
            if (!RunLine(db, watch, storage, line.text, checks, why)) {
                refused(why);
                failed = true;
                break;
            }
            ++index;
        }
        if (!failed && !failure.isEmpty()) {
            refused(failure);
            failed = true;
        }
        // Stop pressed while the last line ran is heard now, and that line is named.
        if (!failed && ran.number > 0 && stopAsked(false)) {
            line = ran;
            failed = true;
        }
        if (!failed && checks.checking)
            checks.checking();
        if (!failed && !watch.written.isEmpty()) {
            refused(RecordNumbersRefusal(db, watch.written));
            if (outcome.why.isEmpty())
                refused(TextRefusal(db, watch.written));
            if (!outcome.why.isEmpty()) {
                failed = true;
                line = {};   // no line of the script failed
            }
        }
        if (!failed && checks.beforeCommit) {
            refused(checks.beforeCommit());
            if (!outcome.why.isEmpty()) {
                failed = true;
                line = {};   // no line of the script failed
            }
        }
        if (!failed && checks.mayCommit && !checks.mayCommit(watch.inserted, watch.changed)) {
            outcome.stopped = true;
            outcome.why = QStringLiteral("stopped");
            line = ran;
            failed = true;
        }
        if (failed) {
            outcome.line = line;
            batch.Rollback();
        } else if (!batch.Commit()) {
            // Every statement and check passed: what the commit met is the moment's
            // (another program's lock named as such).
            outcome.why = db.Cause(db.LastError());
            outcome.passing = true;
            failed = true;
        } else {
            storage.Kept();
            outcome.inserted = watch.inserted;
            outcome.changed = watch.changed;
            if (checks.committed)
                checks.committed();
        }
        outcome.kept = !failed;
    }
    // The document's closing was asked while a statement ran: it closes now.
    if (db.ClosePending())
        db.CloseDB();
    if (outcome.kept)
        progress.Step(total, QStringLiteral("Done"));
    return outcome;
}

// A script file's lines, read line by line: a line ends at "\n", "\r\n" or "\r".
class FileLines {
public:
    FileLines(const QString& path, ScriptEncoding encoding) : reader_(path, true), path_(path), encoding_(encoding)
    {
    }
    bool IsOpen() const { return reader_.IsOpen(); }

    bool Next(ScriptLine& line, Refusal& failure)
    {
        QByteArray bytes;
        bool tooLong = false;
        const qint64 at = reader_.Taken();
        if (!reader_.Next(bytes, tooLong, ClassUpdate::MaxLine)) {
            if (!reader_.Error().isEmpty()) {
                line = {number_ + 1, QString()};
                failure = {QStringLiteral("the file could not be read to its end (%1)").arg(reader_.Error()), true};
            }
            return false;
        }
        line.number = ++number_;
        line.text.clear();
        if (tooLong) {
            // The message quotes the line's beginning, read again from where it began.
            QFile again(path_);
            if (again.open(QIODevice::ReadOnly) && again.seek(at)) {
                const QByteArray piece = again.read(QuotedChars * 4);
                line.text = Text(encoding_ == ScriptEncoding::MacRoman ? piece : TextLines::WholeCharacters(piece).toByteArray())
                            + QStringLiteral("...");
            }
            // The limit counts the line's bytes (a character of UTF-8 takes up to four).
            failure = QStringLiteral("the line is longer than %1 bytes (%2 MiB)")
                          .arg(ClassUpdate::MaxLine)
                          .arg(ClassUpdate::MaxLine >> 20);
            return false;
        }
        line.text = Text(bytes);
        if (bytes.contains('\0')) {
            failure = QStringLiteral("the line holds binary data, not text");
            return false;
        }
        return true;
    }

private:
    QString Text(const QByteArray& bytes) const
    {
        return encoding_ == ScriptEncoding::MacRoman ? Globals::FromMacRoman(bytes) : TextLines::Decode(bytes);
    }

    TextLines::FileReader reader_;
    QString path_;
    ScriptEncoding encoding_;
    int number_ = 0;
};

// A line as a message may show it (ShownText::Visible), cut to QuotedChars, and cut
// where it runs on for QuotedWordChars without a space: a box breaks its lines only at
// spaces, and such a word would run past its edge. Never cut inside a character.
QString Quoted(const QString& text)
{
    const QString shown = ShownText::Visible(text.left(QuotedChars + 1));
    qsizetype cut = std::min(shown.size(), qsizetype(QuotedChars));
    for (qsizetype i = 0, word = 0; i < cut; ++i) {
        word = shown[i].isSpace() ? 0 : word + 1;
        if (word > QuotedWordChars)
            cut = i;
    }
    if (cut == shown.size())
        return shown;
    if (cut > 0 && shown[cut - 1].isHighSurrogate())
        --cut;
    return shown.left(cut) + QStringLiteral("...");
}

} // namespace

qint64 SetMaxScriptGrowth(qint64 bytes)
{
    return std::exchange(maxGrowth, bytes);
}

GrowthRoom RunGrowthRoom() { return {maxGrowth, 0}; }

Refusal WhyNoScriptMayBegin(const ClassDB& db)
{
    if (db.base() == nullptr)
        return {QStringLiteral("No database is open"), true};
    // Another script runs on the document and lets events run (a second window's), or
    // a merge does.
    if (db.Busy())
        return {db.BusyText(), true};
    return {};
}

QString ScriptOutcome::Text(const QString& source) const
{
    if (kept)
        return {};
    QString text = source;
    if (line.number > 0) {
        text += QStringLiteral(", line %1").arg(line.number);
        if (const QString quoted = Quoted(line.text); !quoted.isEmpty())
            text += QStringLiteral(" (%1)").arg(quoted);
    }
    // The engine's message names what the statement holds: shown as the line is.
    text += QStringLiteral(": ") + ShownText::Visible(why);
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text + QStringLiteral(" The script was not applied; the database is as it was.");
}

ScriptOutcome RunScriptHere(ClassDB& db, const QString& file, ScriptEncoding encoding, Progress& progress,
                            const StatementRule& rule, const std::function<void(const QString&)>& shown,
                            const ScriptChecks& checks, GrowthRoom* room)
{
    ScriptOutcome outcome;
    // The whole file is looked at first, line by line: a line that cannot be taken
    // refuses the script before anything of it runs.
    FileLines check(file, encoding);
    if (!check.IsOpen()) {
        outcome.why = QStringLiteral("the file cannot be read");
        outcome.passing = true;
        return outcome;
    }
    int total = 0;
    {
        ScriptLine line;
        Refusal failure;
        while (check.Next(line, failure))
            if (!line.text.trimmed().isEmpty())
                ++total;
        if (!failure.isEmpty()) {
            outcome.line = line;
            outcome.why = failure.why;
            outcome.passing = failure.passing;
            return outcome;
        }
    }
    FileLines lines(file, encoding);
    if (!lines.IsOpen()) {
        outcome.why = QStringLiteral("the file cannot be read");
        outcome.passing = true;
        return outcome;
    }
    return RunLines(
        db, [&lines](ScriptLine& line, Refusal& failure) { return lines.Next(line, failure); }, total,
        QFileInfo(file).fileName(), progress, rule, shown, checks, room);
}

ScriptOutcome RunStatementsHere(ClassDB& db, const QStringList& statements, const QString& title,
                                Progress& progress, const ScriptChecks& checks)
{
    qsizetype at = 0;
    int total = 0;
    for (const QString& s : statements)
        total += s.trimmed().isEmpty() ? 0 : 1;
    return RunLines(
        db,
        [&](ScriptLine& line, Refusal&) {
            if (at >= statements.size())
                return false;
            line = {static_cast<int>(at + 1), statements[at]};
            ++at;
            return true;
        },
        total, title, progress, {}, {}, checks);
}

} // namespace Exchange
