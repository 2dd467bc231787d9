// bench/killtrials.sh: its kills follow the length of the runs as the trials go, not
// only the run it timed first, and it says how many kills came after the run had ended.
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

namespace {

class KillTrials : public QuarnelTest {};

TEST_F(KillTrials, TheKillsFollowTheRunsAfterASlowFirstTimingAndTheLateOnesAreCounted)
{
    if (QStandardPaths::findExecutable("sqlite3").isEmpty())
        GTEST_SKIP() << "the sqlite3 command is missing";
    // The programs of the build, but the first whole run the script times takes 8 s longer,
    // as on a machine whose load falls after that run.
    const QString programs = TempPath("programs");
    ASSERT_TRUE(QDir().mkpath(programs));
    const QString real = QStringLiteral(QUARNEL_BENCH_PROGRAM);
    ASSERT_TRUE(QFile::link(QFileInfo(real).dir().filePath("make-drives-db"), programs + "/make-drives-db"));
    const QString wrapper = WriteFile("programs/quarnel-bench",
                                      QString("#!/bin/sh\n"
                                              "if [ \"$2\" = timed.qxd ] && mkdir '%1/slowed' 2>/dev/null; then sleep 8; fi\n"
                                              "exec '%2' \"$@\"\n")
                                          .arg(programs, real)
                                          .toUtf8());
    ASSERT_TRUE(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUARNEL_BENCH_DIR", programs);
    env.insert("KILLTRIALS_ROWS", "300");
    env.insert("TMPDIR", dir.path());
    run.setProcessEnvironment(env);
    run.start("bash", {QStringLiteral(QUARNEL_KILLTRIALS_SCRIPT), "10", "3"});
    ASSERT_TRUE(run.waitForFinished(600000));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    const std::string shown = out.toStdString() + run.readAllStandardError().toStdString();
    EXPECT_EQ(run.exitCode(), 0) << "every copy is one of the states\n" << shown;

    const QRegularExpressionMatch first = QRegularExpression("kills after 0 to ([0-9]+) ms at first").match(out);
    ASSERT_TRUE(first.hasMatch()) << shown;
    const int firstRange = first.captured(1).toInt();
    EXPECT_GT(firstRange, 8000) << shown;
    const QRegularExpressionMatch whole = QRegularExpression("a whole run takes ([0-9]+) ms").match(out);
    ASSERT_TRUE(whole.hasMatch()) << shown;
    // The lengths the script has timed, in order: the slowed first run, then each run that
    // ended before its kill.
    QList<int> timed{whole.captured(1).toInt()};
    QList<int> ranges;
    int late = 0;
    const QRegularExpression trial("^trial +[0-9]+: kill after +[0-9]+ ms \\(of 0 to ([0-9]+)\\): after [0-4] files");
    const QRegularExpression ended("\\(the run had ended by itself after ([0-9]+) ms\\)");
    int expectedLast = 0;
    qsizetype timedBeforeLast = 0;
    for (const QString& line : out.split('\n')) {
        if (const QRegularExpressionMatch m = trial.match(line); m.hasMatch()) {
            // Each trial's kills reach a little beyond the longest of the last three timed.
            const QList<int> last = timed.mid(std::max<qsizetype>(0, timed.size() - 3));
            const int most = *std::max_element(last.begin(), last.end());
            expectedLast = most + most / 5 + 10;
            timedBeforeLast = timed.size();
            ranges << m.captured(1).toInt();
            if (const QRegularExpressionMatch e = ended.match(line); e.hasMatch()) {
                ++late;
                timed << e.captured(1).toInt();
            }
        }
    }
    ASSERT_EQ(ranges.size(), 10) << shown;
    EXPECT_EQ(ranges.first(), firstRange);
    // The runs that ended before their kills are timed so: the kills follow them, and once
    // three are timed the slowed first run counts no more.
    EXPECT_EQ(ranges.last(), expectedLast) << shown;
    if (timedBeforeLast > 3) {
        EXPECT_LT(ranges.last(), firstRange) << shown;
    }
    EXPECT_GE(late, 1);
    EXPECT_TRUE(out.contains(QString("kills after the run had ended: %1 of 10 (").arg(late))) << shown;
}

}  // namespace
