// The sanitizers' options and suppressions that scripts/test.sh --sanitize sets (this
// test's environment) hide reports of named system libraries only: a leak and a string
// read past a block's end in the program's own code, reached from Qt's event loop, are
// still reported.
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(SanitizerReports, TheProgramsOwnFaultsAreReportedUnderTheScriptsSuppressions)
{
    const struct {
        const char* fault;
        const char* report;
    } cases[] = {
        {"leak", "ERROR: LeakSanitizer: detected memory leaks"},
        {"strndup", "ERROR: AddressSanitizer: heap-buffer-overflow"},
    };
    for (const auto& c : cases) {
        QProcess probe;
        probe.start(QStringLiteral(QUARNEL_SANITIZE_PROBE), {QString::fromLatin1(c.fault)});
        ASSERT_TRUE(probe.waitForFinished(120000)) << c.fault;
        const QString err = QString::fromLocal8Bit(probe.readAllStandardError());
        EXPECT_TRUE(probe.exitStatus() == QProcess::CrashExit || probe.exitCode() != 0) << c.fault;
        EXPECT_TRUE(err.contains(QLatin1String(c.report))) << c.fault << ":\n" << err.toStdString();
    }
}

} // namespace
