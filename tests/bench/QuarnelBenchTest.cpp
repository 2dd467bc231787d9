// quarnel-bench: each mode opens a copy of a small database made by make-drives-db,
// runs its command headless and ends stderr with the time it took.
#include "TestEnvironment.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace {

class QuarnelBench : public QuarnelTest {
protected:
    QString MakeDatabase(int drives)
    {
        const QString path = TempPath("drives.qxd");
        QProcess make;
        make.start(QStringLiteral(QUARNEL_MAKE_DB_PROGRAM), {path, QString::number(drives)});
        EXPECT_TRUE(make.waitForFinished(120000));
        EXPECT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
        return path;
    }
    struct Result {
        int exitCode = -1;
        QStringList errLines;
    };
    static Result Run(const QStringList& args)
    {
        QProcess bench;
        bench.start(QStringLiteral(QUARNEL_BENCH_PROGRAM), args);
        EXPECT_TRUE(bench.waitForFinished(300000));
        Result r;
        r.exitCode = bench.exitStatus() == QProcess::NormalExit ? bench.exitCode() : -1;
        r.errLines = QString::fromUtf8(bench.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        return r;
    }
};

TEST_F(QuarnelBench, EachModeEndsWithItsTimeAndLeavesTheFileAlone)
{
    const QString file = MakeDatabase(20);
    const QByteArray before = Bytes(file);
    const QRegularExpression timeLine(QStringLiteral("^time: [0-9]+(\\.[0-9]+)? s$"));
    for (const char* mode : {"open", "scan", "recalc", "browse"}) {
        const Result r = Run({QString::fromLatin1(mode), file});
        EXPECT_EQ(r.exitCode, 0) << mode << ": " << r.errLines.join('\n').toStdString();
        ASSERT_FALSE(r.errLines.isEmpty()) << mode;
        EXPECT_TRUE(timeLine.match(r.errLines.last()).hasMatch()) << mode << ": " << r.errLines.last().toStdString();
        EXPECT_EQ(Bytes(file), before) << mode << ": the benchmark works on a copy";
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
    for (const Case& c : {Case{{"open"}, 2}, Case{{"fly", file}, 2}, Case{{"open", TempPath("missing.qxd")}, 2},
                          Case{{"scan", text}, 1}, Case{{"scan", file, "DriveSets"}, 2}}) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        ASSERT_FALSE(r.errLines.isEmpty()) << c.args.join(' ').toStdString();
        EXPECT_FALSE(r.errLines.last().startsWith("time:")) << c.args.join(' ').toStdString();
    }
}

}
