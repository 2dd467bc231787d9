// The program's windows on a desktop with a window manager, as a user sees them.

#include "DesktopFixture.h"
#include "ShownBox.h"
#include "LayoutCheck.h"
#include "WindowCommandTest.h"
#include "app/QtDialogHost.h"
#include "dialogs/ImportBase.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QTimer>
#include <QScreen>
#include <QTreeWidget>
#include <QWindow>

namespace {

class Desktop : public WindowCommandTest {};
class DesktopWindows : public DesktopTest {};

// The test's own desktop: a real X server of 1366 x 768 whose window manager frames the
// windows, so that a window's frame is larger than its client area.
TEST_F(Desktop, WindowsHaveTheWindowManagersFrame)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    Activate(w);
    // The frame as the window manager tells it on the window (_NET_FRAME_EXTENTS: left,
    // right, top, bottom), asked of the X server itself: a title bar above the client area.
    QString extents;
    const auto framed = [&] {
        QProcess xprop;
        xprop.start("xprop", {"-id", QString::number(w->winId()), "_NET_FRAME_EXTENTS"});
        if (!xprop.waitForFinished(5000))
            return false;
        extents = QString::fromLatin1(xprop.readAllStandardOutput()).trimmed();
        const QStringList sides = extents.section('=', 1).split(',', Qt::SkipEmptyParts);
        return sides.size() == 4 && sides[2].trimmed().toInt() > 0;
    };
    EXPECT_TRUE(WaitFor(framed, 10000)) << extents.toStdString();
    EXPECT_EQ(w->screen()->geometry().size(), QSize(1366, 768));
}

// File > Import Data... on a source of 10,000 motors the open document lacks: the import
// window fills its list with every one of them, and its columns show their headings whole
// and the texts in view whole (or cut, with the whole text as tooltip).
TEST_F(Desktop, TheImportWindowListsTenThousandMotors)
{
    const QString source = TempPath("many.qxd");
    ASSERT_TRUE(WriteImportedMotorsDocument(source, 10000));
    Open();
    dialogs.files.push_back(source);
    auto* window = Command<ImportBase>("FileImportDatabase");
    ASSERT_NE(window, nullptr);
    // The listing has ended when the headline counts the entries and nothing runs.
    ASSERT_TRUE(WaitFor([&] { return window->Headline->isVisible() && !window->Busy(); }, 120000));
    EXPECT_EQ(window->Headline->text(), "10000 entries");
    ASSERT_EQ(window->box->topLevelItemCount(), 10000);
    EXPECT_EQ(window->box->topLevelItem(0)->text(2), "Imported motor 1");
    EXPECT_EQ(window->box->topLevelItem(9999)->text(1), "Motor");
    window->box->scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(LayoutCheck::Faults(window), QStringList());
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    window->close();
}

// The measuring motor refuses a voltage that is no number in a message box of the
// desktop's: the box takes the window's activation, and the window manager hands it back
// when the box is closed. That is no return of the user to the window: the altitude and
// temperature typed stay, and the next reading goes in at them.
TEST_F(Desktop, TheMeasuringMotorsMessageBoxLeavesTheTypedAirAsItWas)
{
    Open();
    ConstantsWindow* power = nullptr;
    QPointer<MessmotorWindow> motor = OpenMeasuringMotor(power);
    ASSERT_TRUE(motor);
    power->ListPairs->setRowCount(0);
    Activate(motor);
    Enter(motor->EditFieldH, "2250");
    Enter(motor->EditFieldT, "32");
    Enter(motor->EditFieldU, "11 V");
    Enter(motor->EditFieldrpm, "9000");

    QtDialogHost desktop;
    DialogHost* scripted = SetDialogHost(&desktop);
    // The box, once it is in front, closed with its button.
    QString message;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(ShownBox());
        if (!box || !box->isActiveWindow())
            return;
        message = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    look.start();
    QTest::mouseClick(motor->ButtonAdd, Qt::LeftButton);
    look.stop();
    SetDialogHost(scripted);
    EXPECT_TRUE(message.startsWith("\"Voltage [V]\"")) << message.toStdString();
    ASSERT_TRUE(WaitFor([&] { return motor->isActiveWindow(); }, 10000)) << "the window is in front again";
    QTest::qWait(200);
    EXPECT_EQ(motor->EditFieldH->text(), "2250");
    EXPECT_EQ(motor->EditFieldT->text(), "32");

    Enter(motor->EditFieldU, "11");
    QTest::mouseClick(motor->ButtonAdd, Qt::LeftButton);
    ASSERT_EQ(power->ListPairs->rowCount(), 1);
    EXPECT_EQ(power->ListPairs->item(0, 2)->text(), "2250");
    EXPECT_EQ(power->ListPairs->item(0, 3)->text(), "32");
}

// The measuring motor's air typed, with the windows brought to the front through the
// window manager until the X server gives each the keyboard: a visit to the thrust window
// Add opened keeps it, a visit to the main window after that one takes the preferences'
// air again (0 m, 15 °C), and the next reading goes in at it.
TEST_F(DesktopWindows, TheMeasuringMotorsAirLastsOnlyWhileTheUserStaysWithItsThrustWindow)
{
    Open();
    ConstantsWindow* power = nullptr;
    QPointer<MessmotorWindow> motor = OpenMeasuringMotor(power);
    ASSERT_TRUE(motor && power);
    auto* editor = qobject_cast<PropDialog*>(w->propdia.data());
    ASSERT_TRUE(editor);
    power->ListPairs->setRowCount(0);
    ASSERT_TRUE(KeyboardAt(motor));
    Enter(motor->EditFieldH, "2250");
    Enter(motor->EditFieldT, "32");
    Enter(motor->EditFieldU, "11");
    Enter(motor->EditFieldrpm, "9000");
    Enter(motor->EditFieldThr, "500");
    QTest::mouseClick(motor->ButtonAdd, Qt::LeftButton);
    QPointer<ConstantsWindow> thrust = editor->ThrConstantsDW;
    ASSERT_TRUE(thrust) << "Add opened the thrust window";
    ASSERT_TRUE(KeyboardAt(motor));
    EXPECT_EQ(motor->EditFieldH->text(), "2250");

    ASSERT_TRUE(KeyboardAt(thrust));
    ASSERT_TRUE(KeyboardAt(motor));
    EXPECT_EQ(motor->EditFieldH->text(), "2250") << "back from the thrust window it opened";
    EXPECT_EQ(motor->EditFieldT->text(), "32");

    ASSERT_TRUE(KeyboardAt(thrust));
    ASSERT_TRUE(KeyboardAt(w));
    ASSERT_TRUE(KeyboardAt(motor));
    EXPECT_EQ(motor->EditFieldH->text(), "0") << "back from the main window, by way of the thrust window";
    EXPECT_EQ(motor->EditFieldT->text(), "15");
    Enter(motor->EditFieldU, "11");
    Enter(motor->EditFieldrpm, "9500");
    Enter(motor->EditFieldThr, "520");
    QTest::mouseClick(motor->ButtonAdd, Qt::LeftButton);
    ASSERT_EQ(thrust->ListPairs->rowCount(), 2);
    EXPECT_EQ(thrust->ListPairs->item(1, 0)->text(), "9500");
    EXPECT_EQ(thrust->ListPairs->item(1, 2)->text(), "0");
    EXPECT_EQ(thrust->ListPairs->item(1, 3)->text(), "15");
    ASSERT_EQ(power->ListPairs->rowCount(), 2);
    EXPECT_EQ(power->ListPairs->item(1, 2)->text(), "0");
    EXPECT_EQ(power->ListPairs->item(1, 3)->text(), "15");
}

// A case that fails on purpose, run by the one below in a test program of its own: its
// window is shown green, turns magenta just before the first failed check, and is closed
// before the second.
TEST(DesktopFailure, DISABLED_FailsWithAWindowShown)
{
    QWidget window;
    window.setWindowTitle("Failing");
    window.setAutoFillBackground(true);
    QPalette colour = window.palette();
    colour.setColor(QPalette::Window, Qt::green);
    window.setPalette(colour);
    window.setGeometry(300, 200, 400, 300);
    Activate(&window);
    ASSERT_TRUE(WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 30000));
    window.repaint();
    colour.setColor(QPalette::Window, Qt::magenta);
    window.setPalette(colour);   // painted when events next run
    ADD_FAILURE() << "on purpose, with the window shown";
    window.close();
    QApplication::processEvents();
    ADD_FAILURE() << "on purpose, with the window closed";
}

// The picture of a failing case shows the screen at its first failed check, the windows
// at fault as they were then (it showed the main window alone: the cases that looked at
// many windows told their faults at their end, after the windows had closed).
TEST(DesktopFailure, APictureOfTheScreenIsTakenAtTheFirstFailedCheck)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess run;
    run.setWorkingDirectory(folder.path());
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=DesktopFailure.DISABLED_FailsWithAWindowShown", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    EXPECT_NE(run.exitCode(), 0) << output.toStdString();
    const QImage picture(folder.filePath("desktop-failures/DesktopFailure.DISABLED_FailsWithAWindowShown.png"));
    ASSERT_FALSE(picture.isNull()) << output.toStdString();
    int magenta = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            magenta += picture.pixel(x, y) == qRgb(255, 0, 255);
    EXPECT_GT(magenta, 400 * 300 * 9 / 10) << "the window as the check saw it\n" << output.toStdString();
}

}
