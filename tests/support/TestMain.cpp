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

#if defined(QUARNEL_TEST_APP) || defined(QUARNEL_TEST_GUI)
#include "app/Modal.h"
#endif


#if defined(QUARNEL_TEST_DESKTOP)
#include "DesktopSession.h"

#include <QApplication>
#include <QDir>
#include <QThread>
#include <QWidget>
#include <cstdio>

namespace {
// A case that fails on the desktop leaves a picture of the screen as it was at its first
// failure, next to the test's output: "desktop-failures/<suite>.<test>.png". It is taken
// at the failed check itself, while the windows at fault are shown, not when the case has
// ended and closed them; a case that looks at many windows reports each fault as it finds
// it for that reason.
class ScreenshotOnFailure : public ::testing::EmptyTestEventListener {
    bool taken = false;
    QString name;
    // The case's name is kept at its start: asked for while GoogleTest reports a failure,
    // it would wait for GoogleTest's own lock without end.
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        taken = false;
        name = QStringLiteral("%1.%2").arg(test.test_suite_name(), test.name()).replace('/', '_');
    }
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        // Only the windows' own thread may paint them and take the picture.
        if (taken || !result.failed() || name.isEmpty() || !qApp || QThread::currentThread() != qApp->thread())
            return;
        taken = true;
        // The windows show what the case saw at its check: painting still owed is done now.
        // (GoogleTest holds its lock here: nothing may run that could check again.)
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->repaint();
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
#if (defined(QUARNEL_TEST_APP) || defined(QUARNEL_TEST_GUI)) && !defined(QUARNEL_TEST_DESKTOP)
    // Commands are chosen by calling them, not typed: every box and progress window takes keys
    // at once (the cases of a window shown on its own set its first half second).
    Modal::EarlyKeysMs = 0;
#endif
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
