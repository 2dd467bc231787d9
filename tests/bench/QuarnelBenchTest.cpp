// quarnel-bench: each mode opens a copy of a small database made by make-drives-db,
// runs its command headless and ends stderr with the time it took. The copies that
// killed runs of it and of quarnel-drives left are removed by the next run. Every
// benchmark program writes its numbers with "." on any desktop.
#include "TestEnvironment.h"
#include "core/ClassDB.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

#include <locale.h>
#include <signal.h>

#include <optional>

namespace {

class QuarnelBench : public QuarnelTest {
protected:
    QString MakeDatabase(int drives, const QString& name = "drives.qxd", int seed = 1)
    {
        const QString path = TempPath(name);
        Make({path, QString::number(drives), QString::number(seed)});
        return path;
    }
    void Make(const QStringList& args)
    {
        QProcess make;
        make.start(QStringLiteral(QUARNEL_MAKE_DB_PROGRAM), args);
        EXPECT_TRUE(make.waitForFinished(120000));
        EXPECT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    }
    struct Result {
        int exitCode = -1;
        QStringList errLines;
        QStringList outLines;
    };
    static Result Run(const QStringList& args, const char* program = QUARNEL_BENCH_PROGRAM,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        QProcess bench;
        bench.setProcessEnvironment(env);
        bench.start(QString::fromLocal8Bit(program), args);
        EXPECT_TRUE(bench.waitForFinished(300000));
        Result r;
        r.exitCode = bench.exitStatus() == QProcess::NormalExit ? bench.exitCode() : -1;
        r.errLines = QString::fromUtf8(bench.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        r.outLines = QString::fromUtf8(bench.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        return r;
    }
};

TEST_F(QuarnelBench, EachModeEndsWithItsTimeAndLeavesTheFileAlone)
{
    const QString file = MakeDatabase(20);
    const QByteArray before = Bytes(file);
    const QRegularExpression timeLine(QStringLiteral("^time: [0-9]+(\\.[0-9]+)? s$"));
    for (const char* mode : {"open", "scan", "recalc", "browse", "csv", "backup"}) {
        const Result r = Run({QString::fromLatin1(mode), file});
        EXPECT_EQ(r.exitCode, 0) << mode << ": " << r.errLines.join('\n').toStdString();
        ASSERT_FALSE(r.errLines.isEmpty()) << mode;
        EXPECT_TRUE(timeLine.match(r.errLines.last()).hasMatch()) << mode << ": " << r.errLines.last().toStdString();
        EXPECT_EQ(Bytes(file), before) << mode << ": the benchmark works on a copy";
    }
}

TEST_F(QuarnelBench, ExportWritesEveryComponentRowOfACopy)
{
    const QString file = MakeDatabase(20);
    const QByteArray before = Bytes(file);
    const Result r = Run({"export", file});
    EXPECT_EQ(r.exitCode, 0) << r.errLines.join('\n').toStdString();
    ASSERT_EQ(r.outLines.size(), 2);
    EXPECT_TRUE(r.outLines[0].startsWith("rows: ") && r.outLines[0] != "rows: 0") << r.outLines[0].toStdString();
    EXPECT_TRUE(QRegularExpression("^file: [1-9][0-9]* bytes$").match(r.outLines[1]).hasMatch()) << r.outLines[1].toStdString();
    ASSERT_FALSE(r.errLines.isEmpty());
    EXPECT_TRUE(r.errLines.last().startsWith("time: "));
    EXPECT_EQ(Bytes(file), before);
}

TEST_F(QuarnelBench, ImportWritesTheTargetBackOnlyWhenAsked)
{
    const QString target = MakeDatabase(20);
    const QString source = MakeDatabase(20, "other.qxd", 2);
    const QByteArray before = Bytes(target);
    const QByteArray sourceBefore = Bytes(source);
    const Result tried = Run({"import", target, source});
    EXPECT_EQ(tried.exitCode, 0) << tried.errLines.join('\n').toStdString();
    ASSERT_EQ(tried.outLines.size(), 2);
    EXPECT_TRUE(tried.outLines[0].startsWith("listed: "));
    EXPECT_EQ(tried.outLines[1], "imported: 20");
    ASSERT_FALSE(tried.errLines.isEmpty());
    EXPECT_TRUE(tried.errLines.last().startsWith("time: "));
    EXPECT_EQ(Bytes(target), before);

    const Result written = Run({"import", target, source, "--write"});
    EXPECT_EQ(written.outLines.value(1), "imported: 20");
    EXPECT_NE(Bytes(target), before);
    const Result again = Run({"import", target, source});
    EXPECT_EQ(again.outLines.value(1), "imported: 0");
    EXPECT_EQ(Bytes(source), sourceBefore);
}

// import-list: the import window opened by its menu command from the main window, timed
// until its list is filled; the copy and the source stay as they were.
TEST_F(QuarnelBench, ImportListFillsTheImportWindowsList)
{
    const QString target = MakeDatabase(20);
    const QString source = MakeDatabase(20, "other.qxd", 2);
    const QByteArray before = Bytes(target);
    const QByteArray sourceBefore = Bytes(source);
    const Result r = Run({"import-list", target, source});
    EXPECT_EQ(r.exitCode, 0) << r.errLines.join('\n').toStdString();
    ASSERT_EQ(r.outLines.size(), 3) << r.outLines.join('\n').toStdString();
    const QRegularExpression listed("^listed: ([0-9]+)$");
    const QRegularExpressionMatch count = listed.match(r.outLines[0]);
    ASSERT_TRUE(count.hasMatch()) << r.outLines[0].toStdString();
    EXPECT_GE(count.captured(1).toInt(), 20) << "every motor of the source at least";
    EXPECT_EQ(r.outLines[1], "rows: " + count.captured(1));
    EXPECT_EQ(r.outLines[2], "headline: " + count.captured(1) + " entries");
    ASSERT_FALSE(r.errLines.isEmpty());
    EXPECT_TRUE(r.errLines.last().startsWith("time: "));
    EXPECT_EQ(Bytes(target), before);
    EXPECT_EQ(Bytes(source), sourceBefore);
    // A source that is not there is a wrong call.
    EXPECT_EQ(Run({"import-list", target, TempPath("missing.qxd")}).exitCode, 2);
}

TEST_F(QuarnelBench, ImportNamesEveryMotorNotImportedWithWhy)
{
    const QString target = MakeDatabase(20);
    const QString source = MakeDatabase(20, "other.qxd", 2);
    QStringList names;
    {
        ClassDB db;
        ASSERT_EQ(db.OpenDB(source), ClassDB::Opened);
        // One motor loses its drives, one with points to fit loses its speeds.
        const int measured = db.GetID("select motor_id as myid from MData where motor_id<>1 group by motor_id "
                                      "having count(*)>=2 order by motor_id");
        ASSERT_GT(measured, 1);
        names << db.GetEntry("Motors", "Name", 1).toString() << db.GetEntry("Motors", "Name", measured).toString();
        ASSERT_TRUE(db.Execute("delete from DriveSets where mot_id=1"));
        ASSERT_TRUE(db.Execute("update MData set n=0 where motor_id=?", {measured}));
    }
    const Result r = Run({"import", target, source});
    EXPECT_EQ(r.exitCode, 0) << r.errLines.join('\n').toStdString();
    ASSERT_EQ(r.outLines.size(), 4) << r.outLines.join('\n').toStdString();
    EXPECT_EQ(r.outLines[1], "imported: 18");
    EXPECT_TRUE(r.outLines.contains(QString("Motor \"%1\" was not imported: it has no drive.").arg(names[0])))
        << r.outLines.join('\n').toStdString();
    EXPECT_TRUE(r.outLines.contains(QString("Motor \"%1\" was not imported: its measured points give no fit.").arg(names[1])))
        << r.outLines.join('\n').toStdString();
}

TEST_F(QuarnelBench, ThrustRunsTheThrustWindowsOnACopy)
{
    const QString file = MakeDatabase(5);
    {
        ClassDB db;
        ASSERT_EQ(db.OpenDB(file), ClassDB::Opened);
        ASSERT_TRUE(db.Execute("insert into Props(myid, Name, Dia, Pitch, Hub) values (900, '10x7 E', 10, 7, 0)"));
    }
    const QByteArray before = Bytes(file);
    const QString csv = WriteFile("t.csv", "AXI 2212;APC 10x7 E;10;7;11.1;9.5;x;8450;a;b;1000\n"
                                           "AXI 2814;APC 12x6;12;6;11.1;20;x;7000;a;b;1500\n");
    const Result r = Run({"thrust", file, csv});
    EXPECT_EQ(r.exitCode, 0) << r.errLines.join('\n').toStdString();
    EXPECT_EQ(r.outLines, QStringList({"imported: 2", "listed: 2", "stored: 1"}));
    ASSERT_FALSE(r.errLines.isEmpty());
    EXPECT_TRUE(r.errLines.last().startsWith("time: "));
    EXPECT_EQ(Bytes(file), before);
}

// --stop-after MS: every run a user starts with a Stop, Stop pressed once it has gone on for
// MS ms (here at once): how long it went between two looks at Stop, how long it went on
// after the press, and what the document holds then; the file itself stays as it was.
TEST_F(QuarnelBench, EveryRunWithAStopTakesStopAfter)
{
    const QString file = MakeDatabase(20);
    const QString other = MakeDatabase(20, "other.qxd", 2);
    const QString update = TempPath("up20001.csv");
    Make({"--update-file", other, update});
    const QString tolva = WriteFile("t.csv", "AXI 2212;APC 10x7 E;10;7;11.1;9.5;x;8450;a;b;1000\n");
    const QByteArray before = Bytes(file);
    const QRegularExpression looks("^longest between looks: [0-9]+\\.[0-9] ms \\([0-9]+ looks\\)$");
    const QRegularExpression stopped("^stopped: [0-9]+\\.[0-9] ms after the press");
    const QRegularExpression holds("^(document as before|stored: [A-Za-z]+: [0-9]+ rows added, [0-9]+ changed, [0-9]+ removed)$");
    const struct {
        QStringList args;
        int exitCode;  // a stopped update applies no file
    } runs[] = {
        {{"update-list", file, update}, 1}, {{"backup", file}, 0},       {{"import", file, other}, 0},
        {{"export", file}, 0},              {{"thrust", file, tolva}, 0}, {{"tolva", file, tolva}, 0},
        {{"scan", file}, 0},                {{"recalc", file}, 0},        {{"csv", file}, 0},
    };
    for (const auto& run : runs) {
        const std::string what = run.args.join(' ').toStdString();
        const Result r = Run(run.args + QStringList{"--stop-after", "0"});
        EXPECT_EQ(r.exitCode, run.exitCode) << what << ": " << r.errLines.join('\n').toStdString();
        for (const QRegularExpression& line : {looks, stopped, holds})
            EXPECT_FALSE(r.errLines.filter(line).isEmpty()) << what << ": " << line.pattern().toStdString() << "\n"
                                                            << r.errLines.join('\n').toStdString();
        ASSERT_FALSE(r.errLines.isEmpty());
        EXPECT_TRUE(r.errLines.last().startsWith("time: ")) << what;
        EXPECT_EQ(Bytes(file), before) << what << ": the benchmark works on a copy";
    }
}

TEST_F(QuarnelBench, AWrongCallIsRefusedWithoutATime)
{
    const QString file = MakeDatabase(2);
    const QString text = WriteFile("notes.qxd", "not a database");
    struct Case {
        QStringList args;
        int exitCode;
    };
    for (const Case& c : {Case{{"open"}, 2}, Case{{"fly", file}, 2}, Case{{"merge", file}, 2},
                          Case{{"merge", file, "u.txt", "--conflicts", "maybe"}, 2}, Case{{"open", TempPath("missing.qxd")}, 2},
                          Case{{"scan", text}, 1}, Case{{"import", file}, 2}, Case{{"import", file, file, "-w"}, 2},
                          Case{{"import", file, text}, 1},
                          Case{{"scan", file, "DriveSets"}, 2}, Case{{"open", file, "--stop-after", "5"}, 2},
                          Case{{"scan", file, "--stop-after", "soon"}, 2}, Case{{"tolva", file}, 2}}) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        ASSERT_FALSE(r.errLines.isEmpty()) << c.args.join(' ').toStdString();
        EXPECT_FALSE(r.errLines.last().startsWith("time:")) << c.args.join(' ').toStdString();
    }
}

TEST_F(QuarnelBench, MergeCountsOnStdoutAndKeepsTheResultOnlyWhenAsked)
{
    const QString from = MakeDatabase(6, "from.qxd", 1);
    const QString into = MakeDatabase(6, "into.qxd", 2);
    const QString update = TempPath("rows.up2");
    Make({"--update-file", from, update});
    const QByteArray before = Bytes(into);
    const QRegularExpression timeLine(QStringLiteral("^time: [0-9]+(\\.[0-9]+)? s$"));

    Result r = Run({"merge", into, update, "--conflicts", "replace"});
    EXPECT_EQ(r.exitCode, 0) << r.errLines.join('\n').toStdString();
    ASSERT_GE(r.outLines.size(), 3);
    EXPECT_EQ(r.outLines[0], "Processing rows.up2 ...");
    EXPECT_TRUE(r.outLines.contains("Entries changed: 0"));
    const QString added = r.outLines.filter("New entries: ").value(0);
    EXPECT_GT(added.mid(13).toInt(), 6) << added.toStdString();  // the motors alone are six
    ASSERT_FALSE(r.errLines.isEmpty());
    EXPECT_TRUE(timeLine.match(r.errLines.last()).hasMatch()) << r.errLines.last().toStdString();
    EXPECT_EQ(Bytes(into), before);

    // Kept with --write; the same file a second time adds nothing.
    r = Run({"merge", into, update, "--write"});
    EXPECT_TRUE(r.outLines.contains(added)) << r.outLines.join('\n').toStdString();
    EXPECT_NE(Bytes(into), before);
    r = Run({"merge", into, update, "--write"});
    EXPECT_TRUE(r.outLines.contains("New entries: 0")) << r.outLines.join('\n').toStdString();
    EXPECT_TRUE(r.outLines.contains("Entries changed: 0"));
}

TEST_F(QuarnelBench, MergePassesOverWhatItDoesNotTakeAndTheOwnExportChangesNothing)
{
    const QString into = MakeDatabase(6, "into.qxd", 2);
    // Lines of tables the merge does not copy: each named, none of them breaks the run.
    const QString other = WriteFile("other.up2", "v32;TolvaData;1;2;3\nTolvaData\nv32;PData;1;2;3\nv32;Motors;1;4\n");
    Result r = Run({"merge", into, other});
    EXPECT_EQ(r.exitCode, 0) << r.errLines.join('\n').toStdString();
    EXPECT_EQ(r.outLines, (QStringList{
                              "Processing other.up2 ...",
                              "other.up2, line 1: the merge takes no rows of table TolvaData; the line was passed over.",
                              "other.up2, line 2: the merge takes no rows of table TolvaData; the line was passed over.",
                              "other.up2, line 3: the merge takes no rows of table PData; the line was passed over.",
                              "other.up2, line 4: 2 values where Motors has 22; the line was passed over.",
                              "New entries: 0",
                              "Entries changed: 0",
                          }));

    // The document's own rows, every line in state 8, every conflict replaced.
    const QString own = TempPath("own.up2");
    Make({"--update-file", into, own});
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    text.replace(QRegularExpression("(?m)^(v32;[^;]*;[^;]*;)[^;]*;"), "\\18;");
    const QString eight = WriteFile("own8.up2", text.toUtf8());
    const QByteArray before = Bytes(into);
    r = Run({"merge", into, eight, "--conflicts", "replace", "--write"});
    EXPECT_EQ(r.exitCode, 0) << r.errLines.join('\n').toStdString();
    EXPECT_TRUE(r.outLines.contains("New entries: 0")) << r.outLines.join('\n').toStdString();
    EXPECT_TRUE(r.outLines.contains("Entries changed: 0")) << r.outLines.join('\n').toStdString();
}

TEST_F(QuarnelBench, UpdateListAppliesDownloadedFilesAfterABackup)
{
    const QString from = MakeDatabase(6, "from.qxd", 1);
    const QString into = MakeDatabase(6, "into.qxd", 2);
    const QString update = TempPath("up20001.csv");
    Make({"--update-file", from, update});
    const QString script = WriteFile("scr0001.txt", "update Batteries set Rem='bench'\nattach 'x' as x\n");
    const QByteArray before = Bytes(into);

    const Result r = Run({"update-list", into, update, script});
    EXPECT_EQ(r.exitCode, 1) << "a refused script fails the run" << r.errLines.join('\n').toStdString();
    ASSERT_GE(r.outLines.size(), 4);
    // The backup named by its whole path.
    EXPECT_TRUE(r.outLines[0].startsWith("Database backup: /") && r.outLines[0].endsWith("/into.bak"))
        << r.outLines[0].toStdString();
    EXPECT_EQ(r.outLines[1], "Processing up20001.csv ...");
    EXPECT_GT(r.outLines.filter("New entries: ").value(0).mid(13).toInt(), 6);
    EXPECT_TRUE(r.errLines.join('\n').contains("scr0001.txt, line 2")) << r.errLines.join('\n').toStdString();
    EXPECT_TRUE(r.errLines.last().startsWith("time: "));
    EXPECT_EQ(Bytes(into), before) << "the run works on a copy";
}

// A script of 10,000 one-line statements applied by Offline Update in the update window,
// its protocol shown, and the same script through the engine alone: both times on stderr,
// the protocol holding the run's own lines and the script's last 1000.
TEST_F(QuarnelBench, UpdateWindowTimesAScriptInTheWindowBesideTheEngine)
{
    const QString into = MakeDatabase(6, "into.qxd", 2);
    QByteArray lines;
    for (int i = 0; i < 10000; ++i)
        lines += QByteArray("update Batteries set Rem = 'z") + QByteArray::number(i) + "' where myid = 2;\n";
    const QString script = WriteFile("scr0001.txt", lines);
    const QByteArray before = Bytes(into);

    const Result r = Run({"update-window", into, script, "--protocol"});
    EXPECT_EQ(r.exitCode, 0) << r.errLines.join('\n').toStdString();
    const QRegularExpression window("^window: [0-9]+\\.[0-9]{3} s, protocol ([0-9]+) lines, [0-9]+ characters, peak memory [-+][0-9]+ KiB$");
    const QRegularExpressionMatch shown = window.match(r.errLines.filter("window: ").value(0));
    ASSERT_TRUE(shown.hasMatch()) << r.errLines.join('\n').toStdString();
    EXPECT_LT(shown.captured(1).toInt(), 1100) << "the protocol keeps the script's last lines";
    EXPECT_TRUE(r.errLines.filter(QRegularExpression("^engine: [0-9]+\\.[0-9]{3} s, 10000 protocol lines; the window took "
                                                     "[0-9]+\\.[0-9]{2} times as long$"))
                    .size() == 1)
        << r.errLines.join('\n').toStdString();
    EXPECT_TRUE(r.errLines.last().startsWith("time: "));
    EXPECT_TRUE(r.outLines.contains("scr0001.txt: the script was applied.")) << r.outLines.join('\n').toStdString();
    EXPECT_TRUE(r.outLines.contains("update Batteries set Rem = 'z9999' where myid = 2;"));
    EXPECT_FALSE(r.outLines.contains("update Batteries set Rem = 'z0' where myid = 2;"));
    EXPECT_EQ(Bytes(into), before) << "the runs work on copies";
}

// With --write a script's effect stays in the document, so that it can be looked at.
TEST_F(QuarnelBench, UpdateListWritesTheDocumentOnlyWhenAsked)
{
    const QString into = MakeDatabase(6, "into.qxd", 2);
    const QString script = WriteFile("scr0001.txt", "update Batteries set Rem='six' where myid=2; "
                                                    "update Batteries set Rem='seven' where myid=3\n");
    const QString refused = WriteFile("scr0002.txt", "update Batteries set Rem='half' where myid=4\n/**/ COMMIT\n");
    const auto rem = [&](int id) {
        ClassDB db;
        EXPECT_EQ(db.OpenDB(into, ClassDB::Access::ReadOnly), ClassDB::Opened);
        return db.GetEntry("Batteries", "Rem", id).toString();
    };
    const QString fourth = rem(4);
    Result r = Run({"update-list", into, script, refused, "--write"});
    EXPECT_EQ(r.exitCode, 1) << "the refused script fails the run" << r.errLines.join('\n').toStdString();
    EXPECT_EQ(rem(2), "six");
    EXPECT_EQ(rem(3), "seven");
    EXPECT_EQ(rem(4), fourth) << "the refused script kept nothing";
    EXPECT_TRUE(r.errLines.join('\n').contains("scr0002.txt, line 2 (/**/ COMMIT): a script may not begin or end a "
                                                "transaction. The script was not applied"))
        << r.errLines.join('\n').toStdString();
    const QByteArray after = Bytes(into);
    r = Run({"update-list", into, WriteFile("scr0003.txt", "update Batteries set Rem='copy' where myid>1\n")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Bytes(into), after) << "without --write the run works on a copy";
}


// Whether the process runs (not ended, nor ended and waiting to be reaped).
bool Running(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) != "Z";
}

// The processes whose parent is `parent` and whose program is named `name`.
QList<qint64> ChildrenNamed(qint64 parent, const QByteArray& name)
{
    QList<qint64> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile stat("/proc/" + entry + "/stat");
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == name && rest.size() > 1 && rest[1].toLongLong() == parent)
            found << pid;
    }
    return found;
}

// A script's process ends with the program that started it: the program killed while the
// script runs (its second line a statement without end), the script's process is gone
// soon after, and the document holds nothing of it; opened again, nothing of the script
// is left beside it (a journal the killed process left is taken away).
TEST_F(QuarnelBench, AScriptsProcessEndsWithTheProgramThatStartedIt)
{
    const QString into = MakeDatabase(6, "into.qxd", 2);
    const QString script = WriteFile("scr0001.txt", "update Batteries set Rem='killed'\n"
                                                    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                                                    "SELECT count(*) FROM c\n");
    const auto remarks = [&] {
        ClassDB db;
        EXPECT_EQ(db.OpenDB(into), ClassDB::Opened);
        return db.Count("select myid from Batteries where Rem='killed'");
    };
    ASSERT_EQ(remarks(), 0);
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QStringLiteral(QUARNEL_BENCH_PROGRAM), {"update-list", into, script, "--write"});
    ASSERT_TRUE(run.waitForStarted());
    // Killed once the script's process has written its first line (its journal is there).
    QList<qint64> scripts;
    ASSERT_TRUE(WaitFor(
        [&] {
            scripts = ChildrenNamed(run.processId(), "quarnel-script");
            return !scripts.isEmpty() && QFileInfo::exists(into + "-journal");
        },
        120000))
        << "the run starts the script's process";
    ::kill(pid_t(run.processId()), SIGKILL);
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_TRUE(WaitFor([&] { return !Running(scripts[0]); }, 60000))
        << "the script's process outlives the program that started it";
    // Its journal is left when the kill came first; a process that saw its parent's end
    // first (its input closed) took its line back itself. Either way nothing of it stays.
    EXPECT_EQ(remarks(), 0);
    EXPECT_FALSE(QFileInfo::exists(into + "-journal")) << "the opening takes away what the script's process left";
}

// A German desktop: LANG=de_DE.UTF-8, its C library locale writing "0,5". Where the system
// has no such locale, one is made in `folder` from the C library's locale sources (its
// numbers German, the rest plain) and found through LOCPATH. Empty when neither can be had.
std::optional<QProcessEnvironment> GermanDesktop(const QString& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (name.startsWith(QLatin1String("LC_")))
            env.remove(name);
    env.insert("LANG", "de_DE.UTF-8");
    if (locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr)) {
        freelocale(german);
        return env;
    }
    QString source;
    for (const char* category : {"LC_CTYPE", "LC_COLLATE", "LC_TIME", "LC_MONETARY", "LC_MESSAGES"})
        source += QString("%1\ncopy \"POSIX\"\nEND %1\n").arg(category);
    for (const char* category : {"LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT",
                                 "LC_IDENTIFICATION"})
        source += QString("%1\ncopy \"en_US\"\nEND %1\n").arg(category);
    source += "LC_NUMERIC\ncopy \"de_DE\"\nEND LC_NUMERIC\n";
    QFile file(QDir(folder).filePath("de_DE.src"));
    if (!file.open(QIODevice::WriteOnly) || file.write(source.toUtf8()) < 0)
        return std::nullopt;
    file.close();
    QProcess localedef;
    localedef.start("localedef", {"-i", file.fileName(), "-f", "UTF-8", QDir(folder).filePath("de_DE.UTF-8")});
    if (!localedef.waitForFinished(120000) || localedef.exitStatus() != QProcess::NormalExit
        || localedef.exitCode() != 0)
        return std::nullopt;
    env.insert("LOCPATH", folder);
    return env;
}

// On a German desktop the benchmarks still write their times and counts with ".", and
// read their arguments so: the application object gives the C library the desktop's
// locale, which the programs' own numbers must not follow.
TEST_F(QuarnelBench, EveryBenchmarkWritesPointsOnAGermanDesktop)
{
    const QString file = MakeDatabase(5);
    const QString from = MakeDatabase(5, "from.qxd", 2);
    const QString update = TempPath("rows.up2");
    Make({"--update-file", from, update});
    const std::optional<QProcessEnvironment> german = GermanDesktop(dir.path());
    if (!german)
        GTEST_SKIP() << "no German locale: neither de_DE.UTF-8 nor localedef with the locales' sources";
    const QRegularExpression commaNumber("[0-9],[0-9]");
    const QRegularExpression timeLine("^time: [0-9]+\\.[0-9]+ s$");
    const struct {
        const char* program;
        QStringList args;
        QString expected;  // a part of a line on stderr
        bool timed;        // stderr ends with the time line
    } runs[] = {
        {QUARNEL_BENCH_PROGRAM, {"open", file}, "settled: ", true},
        {QUARNEL_BENCH_PROGRAM, {"merge", file, update}, "time: ", true},
        {QUARNEL_DRIVES_PROGRAM, {file}, "drives: 5", false},
        {QUARNEL_CAPTURE_PROGRAM, {"0.3"}, "for 0.3 MB each", true},
        {QUARNEL_THRUST_CSV_PROGRAM, {"50"}, "import: 50 lines in ", true},
    };
    for (const auto& run : runs) {
        const Result r = Run(run.args, run.program, *german);
        const std::string what = QFileInfo(run.program).fileName().toStdString() + " " + run.args.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, 0) << what << ": " << r.errLines.join('\n').toStdString();
        EXPECT_FALSE(r.errLines.filter(run.expected).isEmpty()) << what << ": " << r.errLines.join('\n').toStdString();
        for (const QString& line : r.errLines)
            EXPECT_FALSE(commaNumber.match(line).hasMatch()) << what << ": " << line.toStdString();
        if (run.timed) {
            EXPECT_TRUE(timeLine.match(r.errLines.value(r.errLines.size() - 1)).hasMatch())
                << what << ": " << r.errLines.join('\n').toStdString();
        }
    }
}

TEST_F(QuarnelBench, TheCopiesOfKilledRunsAreRemovedByTheNextRun)
{
    const QString file = MakeDatabase(20);
    // The id of a process that has ended, as a run killed before it could remove its copy.
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    const qint64 runningPid = QCoreApplication::applicationPid();

    const struct {
        const char* program;
        QString folder;  // where the program keeps its copy
        QStringList args;
    } programs[] = {
        {QUARNEL_BENCH_PROGRAM, TempPath("bench tmp"), {"open", file}},
        {QUARNEL_DRIVES_PROGRAM, QDir("/dev/shm").exists() ? QString("/dev/shm") : TempPath("bench tmp"), {file}},
    };
    for (const auto& p : programs) {
        const QString prefix = QFileInfo(p.program).fileName();
        ASSERT_TRUE(QDir().mkpath(p.folder));
        const QString killed = QDir(p.folder).filePath(QString("%1-%2-AbCdEf").arg(prefix).arg(endedPid));
        const QString running = QDir(p.folder).filePath(QString("%1-%2-AbCdEf").arg(prefix).arg(runningPid));
        // Named for this test run: another suite running at once may use the same shared folder.
        const QString other = QDir(p.folder).filePath(QString("%1-unnamed%2").arg(prefix).arg(runningPid));
        for (const QString& folder : {killed, running, other}) {
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile copy(folder + "/copy.qxd");
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write("left");
        }
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", TempPath("bench tmp"));
        run.setProcessEnvironment(env);
        run.start(QString::fromLatin1(p.program), p.args);
        ASSERT_TRUE(run.waitForStarted());
        const qint64 pid = run.processId();
        ASSERT_TRUE(run.waitForFinished(120000));
        EXPECT_EQ(run.exitCode(), 0) << p.program << run.readAllStandardError().toStdString();
        EXPECT_FALSE(QFileInfo::exists(killed)) << p.program;
        EXPECT_TRUE(QFileInfo::exists(running + "/copy.qxd")) << p.program << ": a run still going keeps its copy";
        EXPECT_TRUE(QFileInfo::exists(other + "/copy.qxd")) << p.program << ": a folder of no run is not touched";
        const QStringList left = QDir(p.folder).entryList({prefix + "-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_FALSE(left.contains(QRegularExpression(QString("^%1-%2-").arg(prefix).arg(pid))));
        QDir(running).removeRecursively();
        QDir(other).removeRecursively();
    }
}

}  // namespace
