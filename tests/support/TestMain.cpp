// Test entry point: a headless application object, then GoogleTest.
#if defined(QUARNEL_TEST_APP)
#include "app/App.h"
using TestApplication = App;
#elif defined(QUARNEL_TEST_GUI)
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <QLocale>
#include <gtest/gtest.h>

#if defined(QUARNEL_TEST_DESKTOP)
#include "DesktopSession.h"

#include <QDir>
#include <cstdio>

namespace {
// A case that fails on the desktop leaves a picture of the screen as it was at its first
// failure, next to the test's output: "desktop-failures/<suite>.<test>.png".
class ScreenshotOnFailure : public ::testing::EmptyTestEventListener {
    bool taken = false;
    // The case that runs, told when it starts: asking GoogleTest for it while it reports a
    // result would wait for the lock it holds then.
    const ::testing::TestInfo* test = nullptr;
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        taken = false;
        test = &info;
    }
    void OnTestEnd(const ::testing::TestInfo&) override { test = nullptr; }
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (taken || !result.failed())
            return;
        taken = true;
        if (!test)
            return;
        // A parameterised case's name holds "/": not a folder of the picture's.
        const QString name = QStringLiteral("%1.%2").arg(test->test_suite_name(), test->name()).replace('/', '_');
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("desktop-failures/%1.png").arg(name));
        if (DesktopSession::Screenshot(path))
            std::printf("Screenshot of the failure: %s\n", qPrintable(path));
    }
};
}
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests, as CTest does before it runs them, needs no application object:
    // it stays quick on a slow or busy machine.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
#if defined(QUARNEL_TEST_DESKTOP)
    // On a desktop of its own, as a user sees the program: a real X server of 1366 x 768
    // with a window manager, whatever platform the environment names.
    QString error;
    if (!DesktopSession::Start(error)) {
        std::fprintf(stderr, "No desktop for the test: %s\n", qPrintable(error));
        return 1;
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new ScreenshotOnFailure);
    int result = 0;
    {
        TestApplication app(argc, argv);
        QLocale::setDefault(QLocale::c());
        result = RUN_ALL_TESTS();
    }
    DesktopSession::Stop();
    return result;
#else
    // Windows are tried on the smallest desktop the program is made for: one screen of
    // 1366 x 768 pixels.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUARNEL_TEST_SCREEN);
    TestApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    return RUN_ALL_TESTS();
#endif
}
