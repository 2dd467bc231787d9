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

int main(int argc, char** argv)
{
    // Windows are tried on the smallest desktop the program is made for: one screen of
    // 1366 x 768 pixels.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUARNEL_TEST_SCREEN);
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests, as CTest does before it runs them, needs no application object:
    // it stays quick on a slow or busy machine.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    TestApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    return RUN_ALL_TESTS();
}
