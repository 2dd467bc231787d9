// A script's process: the program quarnel-script runs one script on a document (its
// main, ScriptProcessMain), started and watched by RunScriptProcess under the system's
// limits. The messages of a script (ScriptProcess.h says how they are written):
//   child:  "begin N TITLE", "shown LENGTH TEXT" (each line read, cut as a window shows
//           it), "step INDEX TEXT" (the line in hand, cut so), "ask" (may it go on? asked
//           before each line and after the last; the parent answers "go", or ends it),
//           "checking" (every line has run: its checks follow), "commit? INSERTED
//           CHANGED" (its checks passed, the rows it wrote: may it commit? the parent
//           answers "go", or ends it), "outcome KEPT NUMBER TEXT WHY PASSING" and, on
//           reaching a limit, "limit KIND" before it exits.
//   parent: "go".
// The parent may end the process at any moment: a process it never let commit committed
// nothing; for one it let commit, the document tells.
#include "exchange/ScriptProcess.h"
#include "exchange/ScriptRunner.h"
#include "core/ShownText.h"

#include "core/Globals.h"
#include "core/TempFiles.h"
#include "exchange/UpdateRun.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <new>
#include <utility>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Exchange {

namespace ScriptProcess {

namespace {

// The memory, processor time and file size a script's process may take (the setters').
qint64 maxMemory = MaxScriptMemory;
qint64 maxProcessorMs = MaxScriptProcessorMs;
qint64 maxFileSize = 0;   // 0: the job's

// How often the parent asks Stop while the process works, in ms, and after how long it
// tells the progress its item again (which lets the window's events run).
constexpr int PollMs = 20;
constexpr int RetellMs = 50;

// A size in MiB as a message gives it.
QString MiB(qint64 bytes)
{
    if (bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    return QStringLiteral("%1 MiB").arg(double(std::max<qint64>(bytes, 0)) / double(qint64(1) << 20), 0, 'f', 1);
}

// What the system's limits do to the process: a memory request refused, the processor
// time's soft limit, a write beyond the file size limit; each is told (on a line of its
// own, whatever the parent had of a message cut short), and the process ends (the
// engine's journal leaves the document as it was).
void LimitReached(const char* line, int code)
{
    // Only what a signal handler may call.
    const ssize_t written = ::write(STDOUT_FILENO, line, std::strlen(line));
    (void)written;
    _exit(code);
}
void OutOfMemory() { LimitReached("\nlimit\tmemory\n", MemoryExit); }
void ProcessorTime(int) { LimitReached("\nlimit\tprocessor\n", ProcessorExit); }
void FileSize(int) { LimitReached("\nlimit\tfile\n", FileSizeExit); }

volatile sig_atomic_t resumed = 0;
void Resume(int) { resumed = 1; }

// The script's progress as messages to the parent, a line as a window shows it; Stop is
// the parent's answer to "ask".
class ToParent final : public Progress {
public:
    void Begin(int total, const QString& title) override
    {
        Tell("begin\t" + QByteArray::number(total) + '\t' + Escaped(title));
    }
    void Step(int reached, const QString& item) override
    {
        Tell("step\t" + QByteArray::number(reached) + '\t' + Escaped(ShownText::Shortened(item)));
    }
    bool Cancelled() const override
    {
        if (stopped_)
            return true;
        Tell("ask");
        stopped_ = !Answered();
        return stopped_;
    }
    // Whether the parent's answer is go.
    static bool Answered()
    {
        char answer[8] = {};
        return std::fgets(answer, sizeof answer, stdin) && qstrcmp(answer, "go\n") == 0;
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

// What the document shows of the commits made to it, read on its own connection (which
// thereby undoes what a journal a killed writer left hot holds): its size, and the marks
// a commit changes: the count of other connections' commits, and (in a document with a
// rollback journal) the change counter in the file's header, which an undone change
// leaves as it was.
struct Marks {
    qint64 bytes = 0;
    qint64 dataVersion = -1;
    QByteArray counter;
    bool log = false;   // write-ahead: the count of commits tells
};
Marks MarksOf(ClassDB& db)
{
    sqlite3* handle = db.base()->getHandle();
    const auto pragma = [handle](const char* sql) { return PragmaValue(handle, sql); };
    Marks marks;
    marks.bytes = pragma("pragma page_count").toLongLong() * pragma("pragma page_size").toLongLong();
    marks.dataVersion = pragma("pragma data_version").toLongLong();
    marks.log = pragma("pragma journal_mode").toLower() == "wal";
    constexpr qint64 CounterAt = 24;
    QFile file(db.File());
    if (file.open(QIODevice::ReadOnly) && file.seek(CounterAt))
        marks.counter = file.read(4);
    return marks;
}

// Whether a commit was made to the document between the two marks.
bool Committed(const Marks& before, const Marks& after)
{
    if (after.log || before.log)
        return after.dataVersion != before.dataVersion;
    return after.counter != before.counter;
}

} // namespace

QByteArray Escaped(const QString& text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        default: out += c;
        }
    }
    return out;
}

QString Unescaped(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char c = field[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c == '0' ? '\0' : c;
    }
    return QString::fromUtf8(out);
}

void Tell(const QByteArray& message)
{
    const QByteArray line = message + '\n';
    if (std::fwrite(line.constData(), 1, size_t(line.size()), stdout) != size_t(line.size()) || std::fflush(stdout) != 0)
        _exit(1);
}

void PauseAt(const char* point)
{
    static const QByteArray seam = qgetenv("QUARNEL_SCRIPT_PAUSE");
    const qsizetype colon = seam.indexOf(':');
    if (colon <= 0 || seam.left(colon) != point)
        return;
    std::signal(SIGUSR1, &Resume);
    QSaveFile told(QString::fromLocal8Bit(seam.mid(colon + 1)));
    if (!told.open(QIODevice::WriteOnly) || told.write(QByteArray::number(qint64(getpid()))) < 0 || !told.commit())
        return;
    while (!resumed)
        pause();
    resumed = 0;
}

qint64 MaxMemory() { return maxMemory; }
qint64 MaxFileSize() { return maxFileSize; }

QString WhyNoProcess(ClassDB& db)
{
    if (const Refusal held = WhyNoScriptMayBegin(db); !held.isEmpty())
        return held.why;
    // The document holds a transaction, or a read, the process would wait for.
    sqlite3* const handle = db.base()->getHandle();
    bool reading = false;
    for (sqlite3_stmt* s = sqlite3_next_stmt(handle, nullptr); s && !reading; s = sqlite3_next_stmt(handle, s))
        reading = sqlite3_stmt_busy(s) != 0;
    if (sqlite3_get_autocommit(handle) == 0 || reading)
        return QStringLiteral("The database is busy: another part of the program is writing it. Try again when it "
                              "has finished");
    // The process reads what the checks of the opening passed.
    if (!db.AwaitChecks())
        return db.LastError();
    const QString program = ScriptProgram();
    if (!QFileInfo(program).isExecutable())
        return QStringLiteral("the program that runs scripts (%1) is missing").arg(program);
    return {};
}

QString EndedText(int limit, bool select, qint64 fileLimit, qint64 room, bool typed)
{
    switch (limit) {
    case MemoryExit:
        if (typed)
            return QStringLiteral("the memory limit was reached: the statements needed more than %1 of memory (for "
                                  "their values, sorting and temporary tables), more than typed statements may take")
                .arg(MiB(maxMemory));
        if (select)
            return QStringLiteral("the memory limit was reached: the select needed more than %1 of memory, more than "
                                  "a select may take")
                .arg(MiB(maxMemory));
        return MemoryLimitText();
    case ProcessorExit:
        if (select)
            return QStringLiteral("the processor time limit was reached: the select took more than %1 s of processor "
                                  "time, more than a select may")
                .arg((maxProcessorMs + 999) / 1000);
        if (typed)
            return QStringLiteral("the processor time limit was reached: the statements and the checks after them "
                                  "took more than %1 s of processor time, more than typed statements may")
                .arg((maxProcessorMs + 999) / 1000);
        return QStringLiteral("the processor time limit was reached: the script and its checks took more than %1 s "
                              "of processor time, more than a script may (an update of the program's tables takes "
                              "far less)")
            .arg((maxProcessorMs + 999) / 1000);
    case FileSizeExit:
        if (select)
            return QStringLiteral("the file size limit was reached: the rows of the select would take more than %1")
                .arg(MiB(fileLimit));
        if (typed)
            return QStringLiteral("the file size limit was reached: the statements would make a file of the database "
                                  "or of its journal larger than %1, more than typed statements may")
                .arg(MiB(fileLimit));
        return QStringLiteral("the file size limit was reached: the script would make a file of the database or of "
                              "its journal larger than %1, more than the database with the %2 of growth this "
                              "update's scripts may still add can take")
            .arg(MiB(fileLimit), MiB(room));
    default:
        return select ? QStringLiteral("the select's process ended without its rows")
                      : QStringLiteral("the script's process ended without an outcome");
    }
}

QString ChildProcess::Start(const QStringList& arguments, qint64 fileLimit)
{
    const rlim_t memory = rlim_t(maxMemory), seconds = rlim_t(std::max<qint64>(1, (maxProcessorMs + 999) / 1000)),
                 size = rlim_t(fileLimit);
    const pid_t parent = getpid();
    process_.setProgram(ScriptProgram());
    process_.setArguments(arguments);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setChildProcessModifier([memory, seconds, size, parent] {
        // The system's limits, set in the child before it runs the program: its processor
        // time (told at the soft limit, ended a second later), its memory (not in a build
        // whose sanitizer reserves the address space), the size of the files it writes.
        // It ends with the program that started it (also when that ended before it was
        // told to), and leaves no core file.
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
        if (getppid() != parent)
            _exit(1);
    });
    process_.start();
    if (!process_.waitForStarted(-1))
        return QStringLiteral("the script's process could not be started (%1)").arg(process_.errorString());
    sinceAsked_.start();
    sinceTold_.start();
    return {};
}

void ChildProcess::Go()
{
    process_.write("go\n");
    process_.waitForBytesWritten(-1);
}

bool ChildProcess::StopAsked()
{
    sinceAsked_.restart();
    if (stopped_)
        return true;
    if (!progress_.Cancelled() && !db_.ClosePending())
        return false;
    stopped_ = true;
    process_.kill();
    return true;
}

void ChildProcess::InHand(int reached, const QString& item)
{
    reached_ = reached;
    item_ = item;
    progress_.Step(reached, item);
    sinceTold_.restart();
}

void ChildProcess::SetLimit(const QByteArray& kind)
{
    limit_ = kind == "memory" ? MemoryExit : kind == "processor" ? ProcessorExit : FileSizeExit;
}

void ChildProcess::Look()
{
    if (stopped_ || sinceAsked_.elapsed() < PollMs)
        return;
    // The item told again lets the window's events run: it draws, and Stop is heard.
    if (sinceTold_.elapsed() >= RetellMs)
        InHand(reached_, item_);
    StopAsked();
}

void ChildProcess::Watch(const std::function<void(const QList<QByteArray>& fields)>& take)
{
    bool ended = false;
    while (!stopped_) {
        // Every message read is taken before the next look: what the process told before
        // its state now is known when Stop is asked.
        while (!stopped_ && process_.canReadLine()) {
            const QList<QByteArray> fields = process_.readLine().chopped(1).split('\t');
            take(fields);
        }
        Look();
        if (stopped_ || ended)
            break;
        if (process_.state() == QProcess::NotRunning) {
            ended = true;   // what it wrote last is read once more
            continue;
        }
        process_.waitForReadyRead(PollMs);
    }
    process_.waitForFinished(-1);
    if (limit_ == 0 && process_.exitStatus() == QProcess::NormalExit)
        limit_ = process_.exitCode();
}

} // namespace ScriptProcess

using namespace ScriptProcess;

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
    if (arguments.value(0) == QLatin1String("select"))
        return SelectMain(arguments);
    // kind, document, file, version, title, the run's growth bound and what it used, memory.
    if (arguments.size() < 8)
        return 2;
    const QString kind = arguments[0], document = arguments[1], file = arguments[2], version = arguments[3],
                  title = arguments[4];
    GrowthRoom room{arguments[5].toLongLong(), arguments[6].toLongLong()};
    maxMemory = arguments[7].toLongLong();

    ScriptOutcome outcome;
    ClassDB db;
    QStringList messages;
    db.SetErrorSink([&messages](const QString& message) { messages << message; });
    ToParent progress;
    ScriptChecks checks;
    checks.checking = [] {
        Tell("checking");
        PauseAt("checks");
    };
    // The parent's last word before the commit.
    checks.mayCommit = [](qint64 inserted, qint64 changed) {
        Tell("commit?\t" + QByteArray::number(inserted) + '\t' + QByteArray::number(changed));
        const bool go = ToParent::Answered();
        if (go)
            PauseAt("commit");
        return go;
    };
    checks.committed = [] { PauseAt("committed"); };
    const auto shown = [](const QString& line) {
        Tell("shown\t" + QByteArray::number(line.size()) + '\t' + Escaped(ShownText::Shortened(line)));
    };
    if (db.OpenDB(document, ClassDB::Access::AsFileAllows, ClassDB::Checks::Known) != ClassDB::Opened) {
        outcome.why = messages.isEmpty() ? QStringLiteral("the database could not be opened (%1)").arg(db.LastError())
                                         : messages.join(QLatin1Char(' '));
        outcome.passing = true;
    } else if (kind == QLatin1String("update")) {
        outcome = RunUpdateScriptHere(db, file, shown, progress, version, &room, checks);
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
    PauseAt("outcome");
    Tell("outcome\t" + QByteArray(outcome.kept ? "1" : "0") + '\t' + QByteArray::number(outcome.line.number) + '\t'
         + Escaped(ShownText::Shortened(outcome.line.text)) + '\t' + Escaped(outcome.why) + '\t'
         + QByteArray(outcome.passing ? "1" : "0"));
    // What is kept is committed: the connection's closing would only check again what
    // the checks before the commit have checked.
    _exit(0);
}

ScriptOutcome RunScriptProcess(ClassDB& db, const ScriptJob& job, Progress& progress, const LineShown& shown,
                               GrowthRoom* runRoom)
{
    GrowthRoom ownRoom = RunGrowthRoom();
    GrowthRoom& room = runRoom ? *runRoom : ownRoom;
    ScriptOutcome outcome;
    // Each cause found here is the moment's state of the document or the program, not
    // the script's.
    outcome.passing = true;
    // The process reads what the whole-file checks of a document just opened passed: they
    // are awaited, and Stop is heard meanwhile (they read a large file a while).
    if (db.base() && !db.AwaitChecks([&progress, &db] { return progress.Cancelled() || db.ClosePending(); }).has_value()) {
        outcome.passing = false;
        outcome.stopped = true;
        outcome.why = QStringLiteral("stopped");
        return outcome;
    }
    if (const QString why = WhyNoProcess(db); !why.isEmpty()) {
        outcome.why = why;
        return outcome;
    }
    const qint64 fileLimit = maxFileSize > 0 ? maxFileSize : FileLimit(db, room);
    const char* kind = job.kind == ScriptJob::Kind::Update       ? "update"
                       : job.kind == ScriptJob::Kind::Statements ? "statements"
                                                                 : "browser";
    const QString title = job.kind == ScriptJob::Kind::Statements ? job.title : QFileInfo(job.file).fileName();
    const Marks before = MarksOf(db);

    // Where the process is: its lines, the checks after them, its commit (once let).
    enum class Phase { Lines, Checks, Commit } phase = Phase::Lines;
    bool told = false;
    int number = 0;
    ScriptLine inHand, ran;
    qint64 inserted = 0, changed = 0;
    ChildProcess child(db, progress);
    {
        // The whole run holds the document for the process: nothing else uses the
        // connection (which holds no transaction) while it writes, and the window's
        // events run.
        const ClassDB::EventsWhileBusy inUse(db);
        if (const QString why = child.Start({QString::fromLatin1(kind), db.File(), job.file, job.version, job.title,
                                             QString::number(room.bound), QString::number(room.used),
                                             QString::number(maxMemory)},
                                            fileLimit);
            !why.isEmpty()) {
            outcome.why = why;
            return outcome;
        }
        // Shown at once, with its Stop, while the process reads the script through.
        progress.Begin(0, title);
        child.Watch([&](const QList<QByteArray>& fields) {
            const QByteArray& what = fields[0];
            if (what == "begin" && fields.size() >= 3) {
                progress.Begin(fields[1].toInt(), Unescaped(fields[2]));
            } else if (what == "shown" && fields.size() >= 3) {
                const QString line = Unescaped(fields[2]);
                ++number;
                if (!line.trimmed().isEmpty())
                    inHand = {number, line};
                if (shown)
                    shown(line, fields[1].toLongLong());
            } else if (what == "step" && fields.size() >= 3) {
                const int index = fields[1].toInt();
                const QString item = Unescaped(fields[2]);
                if (job.kind == ScriptJob::Kind::Statements)
                    inHand = {index + 1, item};
                ran = inHand;
                child.InHand(index, item);
            } else if (what == "ask") {
                if (!child.StopAsked())
                    child.Go();
            } else if (what == "checking") {
                phase = Phase::Checks;
            } else if (what == "commit?" && fields.size() >= 3) {
                inserted = fields[1].toLongLong();
                changed = fields[2].toLongLong();
                // The last look at Stop before the process may commit.
                if (!child.StopAsked()) {
                    phase = Phase::Commit;
                    child.Go();
                }
            } else if (what == "limit" && fields.size() >= 2) {
                child.SetLimit(fields[1]);
            } else if (what == "outcome" && fields.size() >= 6) {
                told = true;
                outcome.kept = fields[1] == "1";
                outcome.line = {fields[2].toInt(), Unescaped(fields[3])};
                outcome.why = Unescaped(fields[4]);
                outcome.passing = fields[5] == "1";
            }
        });
    }
    // The document's connection reads what the process left: what it kept, or the
    // document as it was once the engine has undone what an ended process began.
    db.WrittenElsewhere();
    const Marks after = MarksOf(db);
    if (told) {
        // The process's own word (a Stop that came after it changes nothing).
    } else if (phase == Phase::Commit && Committed(before, after)
               && (job.version.isEmpty() || (db.ReadStoredVersions() && db.scrversion == job.version))) {
        // Ended after it was let commit, and the document holds its commit (an update
        // script's with its version record): it was applied, as the document shows.
        outcome = {};
        outcome.kept = true;
    } else if (child.Stopped()) {
        outcome = {};
        outcome.stopped = true;
        if (phase == Phase::Lines) {
            outcome.why = QStringLiteral("stopped");
            outcome.line = inHand;   // the line shown last: Stop before it runs is heard there too
        } else {
            outcome.why = phase == Phase::Checks ? QStringLiteral("stopped while its references were checked")
                                                 : QStringLiteral("stopped before its commit was finished");
        }
    } else {
        const int limit = child.Limit();
        outcome = {};
        outcome.why = EndedText(limit, false, fileLimit, std::max<qint64>(0, room.bound - room.used),
                                job.kind == ScriptJob::Kind::Statements);
        // A limit holds for the same script again; a process ended otherwise, from
        // outside, may not end so again.
        outcome.passing = !IsLimit(limit);
        outcome.line = IsLimit(limit) && phase == Phase::Lines ? ran : ScriptLine();
    }
    if (outcome.kept) {
        outcome.inserted = inserted;
        outcome.changed = changed;
        room.used += std::max<qint64>(0, after.bytes - before.bytes);
        // The versions held follow the document (an update script's record among them).
        if (!db.ReadStoredVersions() && !job.version.isEmpty())
            db.scrversion = job.version;
    } else if (!told) {
        // A process ended on its way may have left its journal unfinished beside the file.
        db.RemoveDeadJournal();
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
    // Named after this process: what a killed program left is taken away at the next start.
    TempFiles::HeldFile file(TempFiles::Pattern(TempFiles::Statements));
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
