// A script's process: the program quarnel-script runs one script on a document (its
// main, ScriptProcessMain), started and watched by RunScriptProcess under the system's
// limits. They speak through the child's standard input and output, one line a message,
// its fields separated by tabs and escaped (Escaped):
//   child:  "begin N TITLE", "shown TEXT" (each line read), "step INDEX TEXT" (the line
//           in hand), "ask" (may it go on? asked before each line and after the last;
//           the parent answers "go", or ends it), "commit?" (its checks passed: may it
//           commit? once answered "go", Stop no longer ends it), "grown BYTES",
//           "outcome KEPT NUMBER TEXT WHY PASSING" and, on reaching a limit, "limit KIND" before
//           it exits.
//   parent: "go".
#include "exchange/ScriptRunner.h"
#include "core/ShownText.h"

#include "core/Globals.h"
#include "exchange/TextLines.h"
#include "exchange/UpdateRun.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Exchange {

namespace {

// The memory, processor time and file size a script's process may take (the setters').
qint64 maxMemory = MaxScriptMemory;
qint64 maxProcessorMs = MaxScriptProcessorMs;
qint64 maxFileSize = 0;   // 0: FileLimit's

// How often the parent asks Stop while the process works, in ms, and after how long a
// line in hand is told again (which lets the window's events run).
constexpr int PollMs = 20;
constexpr int RetellMs = 100;

// The exit codes of a process that reached a limit (its "limit" line said which).
enum LimitExit { MemoryExit = 3, ProcessorExit = 4, FileSizeExit = 5 };

// A field of a message: backslash, tab, line and carriage return escaped.
QByteArray Escaped(const QString& text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}
QString Unescaped(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char c = field[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return QString::fromUtf8(out);
}

// A size in MiB as a message gives it.
QString MiB(qint64 bytes)
{
    if (bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    return QStringLiteral("%1 MiB").arg(double(std::max<qint64>(bytes, 0)) / double(qint64(1) << 20), 0, 'f', 1);
}

// ---- the child ----

// Writes one message to the parent at once (all of it, or the process ends: the parent
// is gone).
void Tell(const QByteArray& message)
{
    const QByteArray line = message + '\n';
    if (std::fwrite(line.constData(), 1, size_t(line.size()), stdout) != size_t(line.size()) || std::fflush(stdout) != 0)
        _exit(1);
}

// What the system's limits do to the process: a memory request refused, the processor
// time's soft limit, a write beyond the file size limit; each is told, and the process
// ends (the engine's journal leaves the document as it was).
void LimitReached(const char* line, int code)
{
    // Only what a signal handler may call.
    const ssize_t written = ::write(STDOUT_FILENO, line, std::strlen(line));
    (void)written;
    _exit(code);
}
void OutOfMemory() { LimitReached("limit\tmemory\n", MemoryExit); }
void ProcessorTime(int) { LimitReached("limit\tprocessor\n", ProcessorExit); }
void FileSize(int) { LimitReached("limit\tfile\n", FileSizeExit); }

// The script's progress as messages to the parent; Stop is the parent's answer to "ask".
class ToParent final : public Progress {
public:
    void Begin(int total, const QString& title) override
    {
        Tell("begin\t" + QByteArray::number(total) + '\t' + Escaped(title));
    }
    void Step(int reached, const QString& item) override
    {
        Tell("step\t" + QByteArray::number(reached) + '\t' + Escaped(item));
    }
    bool Cancelled() const override
    {
        if (stopped_)
            return true;
        Tell("ask");
        char answer[8] = {};
        stopped_ = !std::fgets(answer, sizeof answer, stdin) || qstrcmp(answer, "go\n") != 0;
        return stopped_;
    }

private:
    mutable bool stopped_ = false;
};

// The statements of a Statements job, one a line, escaped.
bool WriteStatementsTo(QFile& file, const QStringList& statements)
{
    for (const QString& s : statements)
        if (file.write(Escaped(s) + '\n') < 0)
            return false;
    return file.flush();
}
QStringList ReadStatements(const QString& path, bool& read)
{
    QStringList statements;
    QFile file(path);
    read = file.open(QIODevice::ReadOnly);
    while (read && !file.atEnd())
        statements << Unescaped(file.readLine().chopped(1));
    return statements;
}

// ---- the parent ----

// What the parent makes of a process that ended without an outcome.
QString EndedText(int limit, qint64 fileLimit, const GrowthRoom& room)
{
    switch (limit) {
    case MemoryExit: return MemoryLimitText();
    case ProcessorExit:
        return QStringLiteral("the processor time limit was reached: the script and its checks took more than %1 s "
                              "of processor time, more than a script may (an update of the program's tables takes "
                              "far less)")
            .arg((maxProcessorMs + 999) / 1000);
    case FileSizeExit:
        return QStringLiteral("the file size limit was reached: the script would make a file of the database or of "
                              "its journal larger than %1, more than the database with the %2 of growth this "
                              "update's scripts may still add can take")
            .arg(MiB(fileLimit), MiB(std::max<qint64>(0, room.bound - room.used)));
    default: return QStringLiteral("the script's process ended without an outcome");
    }
}

// The largest file a script's process may write (the system's limit of the size of its
// files): the document grown by the room left, its write-ahead log taken in; the
// document's rollback journal (every page of the document once, each with its number and
// checksum, and a header at each sync); or its log (what it holds, and every page once
// more, each with its frame's header). It stands behind the growth bound (the engine's
// count of the document's pages), which refuses a script's growth first with its own
// message: what the journal or the log holds is no growth.
qint64 FileLimit(ClassDB& db, const GrowthRoom& room)
{
    // The most a page takes in the journal or the log beside the page itself, with room
    // for the journal's headers, which begin anew at each sync.
    constexpr qint64 PageOverhead = 64;
    qint64 pageSize = 4096;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.base()->getHandle(), "pragma page_size", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        pageSize = std::max<qint64>(512, sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    const qint64 log = QFileInfo(db.File() + QStringLiteral("-wal")).size();
    const qint64 document = QFileInfo(db.File()).size() + log + std::max<qint64>(0, room.bound - room.used);
    return log + document + (document / pageSize + 1) * PageOverhead;
}

} // namespace

qint64 SetMaxScriptMemory(qint64 bytes) { return std::exchange(maxMemory, bytes); }
qint64 SetMaxScriptProcessorTime(qint64 ms) { return std::exchange(maxProcessorMs, ms); }
qint64 SetMaxScriptFileSize(qint64 bytes) { return std::exchange(maxFileSize, bytes); }

QString MemoryLimitText()
{
    return QStringLiteral("the memory limit was reached: the script needed more than %1 of memory (for its values, "
                          "sorting and temporary tables), more than a script may take")
        .arg(MiB(maxMemory));
}

QString ScriptProgram()
{
    if (QCoreApplication::instance()) {
        const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quarnel-script")));
        if (beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return QStringLiteral(QUARNEL_SCRIPT_PROGRAM);
}

int ScriptProcessMain(const QStringList& arguments)
{
    std::set_new_handler(&OutOfMemory);
    std::signal(SIGXCPU, &ProcessorTime);
    std::signal(SIGXFSZ, &FileSize);
    // kind, document, file, version, title, the run's growth bound and what it used, memory.
    if (arguments.size() < 8)
        return 2;
    const QString kind = arguments[0], document = arguments[1], file = arguments[2], version = arguments[3],
                  title = arguments[4];
    GrowthRoom room{arguments[5].toLongLong(), arguments[6].toLongLong()};
    maxMemory = arguments[7].toLongLong();
    const qint64 usedBefore = room.used;

    ScriptOutcome outcome;
    ClassDB db;
    QStringList messages;
    db.SetErrorSink([&messages](const QString& message) { messages << message; });
    ToParent progress;
    // The parent's last word before the commit: once it has said go, Stop no longer ends
    // the process, which commits.
    const auto mayCommit = [] {
        Tell("commit?");
        char answer[8] = {};
        return std::fgets(answer, sizeof answer, stdin) && qstrcmp(answer, "go\n") == 0;
    };
    ScriptChecks checks;
    checks.mayCommit = mayCommit;
    const auto shown = [](const QString& line) { Tell("shown\t" + Escaped(line)); };
    if (db.OpenDB(document, ClassDB::Access::AsFileAllows, ClassDB::Checks::Known) != ClassDB::Opened) {
        outcome.why = messages.isEmpty() ? QStringLiteral("the database could not be opened (%1)").arg(db.LastError())
                                         : messages.join(QLatin1Char(' '));
        outcome.passing = true;
    } else if (kind == QLatin1String("update")) {
        outcome = RunUpdateScriptHere(db, file, shown, progress, version, &room, mayCommit);
    } else if (kind == QLatin1String("statements")) {
        bool read = false;
        const QStringList statements = ReadStatements(file, read);
        if (read) {
            outcome = RunStatementsHere(db, statements, title, progress, checks);
        } else {
            outcome.why = QStringLiteral("the statements could not be read");
            outcome.passing = true;
        }
    } else {
        outcome = RunScriptHere(db, file, ScriptEncoding::MacRoman, progress, {}, shown, checks);
    }
    if (outcome.kept)
        Tell("grown\t" + QByteArray::number(room.used - usedBefore));
    Tell("outcome\t" + QByteArray(outcome.kept ? "1" : "0") + '\t' + QByteArray::number(outcome.line.number) + '\t'
         + Escaped(outcome.line.text) + '\t' + Escaped(outcome.why) + '\t' + QByteArray(outcome.passing ? "1" : "0"));
    // What is kept is committed: the connection's closing would only check again what
    // the checks before the commit have checked.
    _exit(0);
}

ScriptOutcome RunScriptProcess(ClassDB& db, const ScriptJob& job, Progress& progress,
                               const std::function<void(const QString&)>& shown, GrowthRoom* runRoom)
{
    GrowthRoom ownRoom = RunGrowthRoom();
    GrowthRoom& room = runRoom ? *runRoom : ownRoom;
    ScriptOutcome outcome;
    // Each cause found here is the moment's state of the document or the program, not
    // the script's.
    outcome.passing = true;
    if (const Refusal held = WhyNoScriptMayBegin(db); !held.isEmpty()) {
        outcome.why = held.why;
        return outcome;
    }
    // The document holds a transaction, or a read, the script's process would wait for.
    sqlite3* const handle = db.base()->getHandle();
    bool reading = false;
    for (sqlite3_stmt* s = sqlite3_next_stmt(handle, nullptr); s && !reading; s = sqlite3_next_stmt(handle, s))
        reading = sqlite3_stmt_busy(s) != 0;
    if (sqlite3_get_autocommit(handle) == 0 || reading) {
        outcome.why = QStringLiteral("The database is busy: another part of the program is writing it. Try again "
                                     "when it has finished");
        return outcome;
    }
    // The script writes: the checks of the opening must have passed.
    if (!db.AwaitChecks()) {
        outcome.why = db.LastError();
        return outcome;
    }
    const QString program = ScriptProgram();
    if (!QFileInfo(program).isExecutable()) {
        outcome.why = QStringLiteral("the program that runs scripts (%1) is missing").arg(program);
        return outcome;
    }
    const qint64 fileLimit = maxFileSize > 0 ? maxFileSize : FileLimit(db, room);
    const rlim_t memory = rlim_t(maxMemory), seconds = rlim_t(std::max<qint64>(1, (maxProcessorMs + 999) / 1000)),
                 size = rlim_t(fileLimit);
    QProcess process;
    process.setProgram(program);
    const char* kind = job.kind == ScriptJob::Kind::Update       ? "update"
                       : job.kind == ScriptJob::Kind::Statements ? "statements"
                                                                 : "browser";
    process.setArguments({QString::fromLatin1(kind), db.File(), job.file, job.version, job.title,
                          QString::number(room.bound), QString::number(room.used), QString::number(maxMemory)});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setChildProcessModifier([memory, seconds, size] {
        // The system's limits, set in the child before it runs the program: its processor
        // time (told at the soft limit, ended a second later), its memory (not in a build
        // whose sanitizer reserves the address space), the size of the files it writes.
        // It ends with the program that started it, and leaves no core file.
        const rlimit cpu{seconds, seconds + 1}, files{size, size}, core{0, 0};
        setrlimit(RLIMIT_CPU, &cpu);
        setrlimit(RLIMIT_FSIZE, &files);
        setrlimit(RLIMIT_CORE, &core);
#if !defined(__SANITIZE_ADDRESS__)
        const rlimit data{memory, memory};
        setrlimit(RLIMIT_DATA, &data);
#else
        (void)memory;
#endif
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    });

    // The whole run holds the document for the process: nothing else uses the connection
    // (which holds no transaction) while it writes, and the window's events run.
    bool stopped = false, told = false, ended = false, begun = false, committing = false;
    int limit = 0, index = -1, number = 0;
    ScriptLine inHand, ran;
    qint64 grown = 0;
    {
        const ClassDB::EventsWhileBusy inUse(db);
        process.start();
        if (!process.waitForStarted(-1)) {
            outcome.why = QStringLiteral("the script's process could not be started (%1)").arg(process.errorString());
            return outcome;
        }
        QElapsedTimer sinceAsked, sinceTold;
        sinceAsked.start();
        sinceTold.start();
        const auto stopAsked = [&] {
            sinceAsked.restart();
            return progress.Cancelled() || db.ClosePending();
        };
        const auto stop = [&] {
            stopped = true;
            process.kill();
        };
        // One message of the process; false once it is stopped.
        const auto take = [&](const QByteArray& message) {
            const QList<QByteArray> fields = message.split('\t');
            const QByteArray& what = fields[0];
            if (what == "begin" && fields.size() >= 3) {
                begun = true;
                progress.Begin(fields[1].toInt(), Unescaped(fields[2]));
            } else if (what == "shown" && fields.size() >= 2) {
                const QString line = Unescaped(fields[1]);
                ++number;
                if (!line.trimmed().isEmpty())
                    inHand = {number, line};
                if (shown)
                    shown(line);
            } else if (what == "step" && fields.size() >= 3) {
                index = fields[1].toInt();
                const QString item = Unescaped(fields[2]);
                if (job.kind == ScriptJob::Kind::Statements)
                    inHand = {index + 1, item};
                ran = inHand;
                progress.Step(index, item);
                sinceTold.restart();
            } else if (what == "ask") {
                if (stopAsked()) {
                    stop();
                    return false;
                }
                process.write("go\n");
                process.waitForBytesWritten(-1);
            } else if (what == "commit?") {
                // The last look at Stop: once it is answered, the process commits.
                if (stopAsked()) {
                    stop();
                    return false;
                }
                committing = true;
                process.write("go\n");
                process.waitForBytesWritten(-1);
            } else if (what == "grown" && fields.size() >= 2) {
                grown = fields[1].toLongLong();
            } else if (what == "limit" && fields.size() >= 2) {
                limit = fields[1] == "memory" ? MemoryExit : fields[1] == "processor" ? ProcessorExit : FileSizeExit;
            } else if (what == "outcome" && fields.size() >= 6) {
                told = true;
                outcome.kept = fields[1] == "1";
                outcome.line = {fields[2].toInt(), Unescaped(fields[3])};
                outcome.why = Unescaped(fields[4]);
                outcome.passing = fields[5] == "1";
            }
            return true;
        };
        while (!stopped) {
            while (!stopped && process.canReadLine())
                take(process.readLine().chopped(1));
            if (stopped)
                break;
            if (ended)
                break;
            if (process.state() == QProcess::NotRunning) {
                ended = true;   // what it wrote last is read once more
                continue;
            }
            process.waitForReadyRead(PollMs);
            // Stop is asked once the script has begun (the process's start and the
            // document's opening take a moment).
            if (begun && !committing && sinceAsked.elapsed() >= PollMs) {
                // The line in hand told again now and then lets the window's events run.
                if (index >= 0 && sinceTold.elapsed() >= RetellMs) {
                    progress.Step(index, ran.text);
                    sinceTold.restart();
                }
                if (stopAsked())
                    stop();
            }
        }
        process.waitForFinished(-1);
    }
    // The document's connection reads what the process left: what it kept, or the
    // document as it was once the engine has undone what a stopped process began.
    db.WrittenElsewhere();
    if (told && !stopped) {
        if (outcome.kept)
            room.used += grown;
    } else if (stopped) {
        outcome = {};
        outcome.stopped = true;
        outcome.why = QStringLiteral("stopped");
        outcome.line = inHand;   // the line shown last: Stop before it runs is heard there too
    } else {
        if (limit == 0 && process.exitStatus() == QProcess::NormalExit)
            limit = process.exitCode();
        outcome = {};
        outcome.why = EndedText(limit, fileLimit, room);
        // A limit holds for the same script again; a process ended otherwise, from
        // outside, may not end so again.
        outcome.passing = limit != FileSizeExit && limit != MemoryExit && limit != ProcessorExit;
        outcome.line = limit == FileSizeExit || limit == MemoryExit || limit == ProcessorExit ? ran : ScriptLine();
    }
    // The document's closing was asked while the script ran: it closes now.
    if (db.ClosePending())
        db.CloseDB();
    return outcome;
}

bool ExecScript(ClassDB& db, const QString& file, Progress& progress)
{
    if (file.isEmpty())
        return false;
    if (!QFile::exists(file) || !QFileInfo(file).isReadable()) {
        db.Report(Globals::FileErrorText(Globals::FileErrorFromErrno(QFile::exists(file) ? EACCES : ENOENT, file)));
        return false;
    }
    if (db.base() == nullptr) {
        db.Report(QStringLiteral("No database is open"));
        return false;
    }
    const ScriptOutcome outcome =
        RunScriptProcess(db, {ScriptJob::Kind::Browser, QFileInfo(file).absoluteFilePath(), {}, {}}, progress);
    if (!outcome.kept && !outcome.stopped)   // Stop was the user's own
        db.Report(outcome.Text(QFileInfo(file).fileName()));
    return outcome.kept;
}

bool ExecStatements(ClassDB& db, const QStringList& statements, const QString& title, Progress& progress)
{
    if (db.base() == nullptr) {
        db.Report(QStringLiteral("No database is open"));
        return false;
    }
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("quarnel-statements.XXXXXX")));
    if (!file.open() || !WriteStatementsTo(file, statements)) {
        db.Report(QStringLiteral("The statements could not be handed on (%1)").arg(file.errorString()));
        return false;
    }
    file.close();
    const ScriptOutcome outcome = RunScriptProcess(db, {ScriptJob::Kind::Statements, file.fileName(), title, {}}, progress);
    if (!outcome.kept && !outcome.stopped)
        db.Report(statements.size() == 1 ? ShownText::Visible(outcome.why) : outcome.Text(title));
    return outcome.kept;
}


} // namespace Exchange
