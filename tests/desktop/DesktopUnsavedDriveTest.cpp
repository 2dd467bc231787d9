// A change of the drive another program keeps from being stored, and keys typed in the
// main window while an update run holds the program, on a desktop: real keys through the
// X server, the desktop's own message boxes.

#include "LockingProgram.h"
#include "OtherProgramTest.h"
#include "app/Modal.h"
#include "ShownBox.h"
#include "app/ProgressDialog.h"
#include "app/QtDialogHost.h"
#include "dialogs/UpdateWindow.h"
#include "exchange/ClassHTTP.h"

#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

class DesktopDrive : public OtherProgramTest {};

// Another program reads the file. Five cells typed and Return: the store is refused, said
// once. Offline Update of a file the same lock keeps from being merged, and six cells
// typed with Return into the main window while the merge waits for that lock (the keys wait
// in the window system's queue until the program takes them): the update's window is modal
// for the run, and the main window takes none of them. The run's box says its cause, and
// nothing else is said; the five cells stay, shown with the light on, and are stored once
// the program lets go.
TEST_F(DesktopDrive, KeysTypedIntoTheMainWindowWhileAnUpdateHoldsTheProgramGoNowhere)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DoSave = true;
    ASSERT_TRUE(QDir().mkpath(ClassHTTP::DownloadFolder()));
    QStringList lines;
    for (int k = 0; k < 200; ++k)
        lines << QStringLiteral("v32;Batteries;%1;4;Pack %1;;20;30;2200;180;0.01;3.7;2025-03-04 05:06:07").arg(100 + k);
    const QString file = WriteFile("QXDownload/up20033.csv", (lines.join('\n') + '\n').toUtf8());
    Open();
    auto* update = qobject_cast<UpdateWindow*>(Chosen("FileDatabaseUpdate"));
    ASSERT_NE(update, nullptr);
    auto reader = std::make_unique<SQLite::Database>(db->File().toStdString(), SQLite::OPEN_READONLY);
    reader->exec("begin");
    SQLite::Statement(*reader, "select count(*) from Motors").executeStep();

    ASSERT_TRUE(KeyboardAt(w));
    w->EditMain[0]->setFocus();
    ASSERT_TRUE(DesktopSession::Keys("ctrl+a 5 Return"));
    ASSERT_TRUE(WaitFor([&] { return w->DriveUnsaved(); }, 20000));
    EXPECT_EQ(dialogs.Messages(), QStringList{QStringLiteral(
                                      "The drive \"Outrunner A\" could not be saved: the database \"QXbase.qxd\" is "
                                      "locked by another program. It is saved as soon as the database lets it; until "
                                      "then the red light beside the motor list shows that it is not saved.")});
    EXPECT_EQ(w->EditMain[0]->text(), "5");
    dialogs.Clear();

    // The desktop's boxes from the moment the keys are typed, each closed with its button
    // once it takes keys, as a user closes it having read it.
    QtDialogHost desktop;
    DialogHost* scripted = nullptr;
    QStringList boxes;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(ShownBox());
        if (!box || !box->isVisible() || !Modal::TakesKeys(box))
            return;
        boxes << box->text();
        box->button(QMessageBox::Ok)->click();
    });
    // The keys are typed while the run's merge waits for the other program's lock to store
    // the file: the program takes no event then. The merge holds the lock that waits for
    // the readers to end (pending), so that no other program may begin to read: a reader
    // of the test's own, begun again and again, tells when.
    ASSERT_TRUE(KeyboardAt(w));
    w->EditMain[0]->setFocus();
    const std::string path = db->File().toStdString();
    std::thread typist;
    std::atomic<bool> typed = false;
    const auto typeWhileTheMergeWaits = [&] {
        for (int probe = 0; probe < 1000000; ++probe) {
            try {
                SQLite::Database other(path, SQLite::OPEN_READONLY);
                other.exec("begin");
                SQLite::Statement(other, "select count(*) from Motors").executeStep();
                other.exec("rollback");
            } catch (const SQLite::Exception&) {
                // Into the main window: the keyboard's focus given to it at the X server, as a
                // window manager that does not keep it with the modal window would.
                typed = DesktopSession::FocusWindow(w->winId()) && DesktopSession::Keys("ctrl+a 6 Return");
                return;
            }
            std::this_thread::yield();
        }
    };
    const QMetaObject::Connection merging = QObject::connect(update->Protocol, &QPlainTextEdit::textChanged, [&] {
        if (typist.joinable() || !update->Protocol->toPlainText().contains("Processing up20033.csv"))
            return;
        scripted = SetDialogHost(&desktop);
        look.start();
        typist = std::thread(typeWhileTheMergeWaits);
    });
    dialogs.files.push_back(file);
    update->PushFileUpdate->click();
    QObject::disconnect(merging);
    if (typist.joinable())
        typist.join();
    ASSERT_TRUE(typed);
    ASSERT_TRUE(WaitFor([&] { return !ShownBox() && !w->SaveTimer->isActive(); }, 20000));
    QApplication::processEvents();
    look.stop();
    if (scripted)
        SetDialogHost(scripted);
    ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes[0].startsWith("up20033.csv: ") && boxes[0].contains("is locked by another program"))
        << boxes[0].toStdString();
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(w->EditMain[0]->text(), "5");
    EXPECT_EQ(w->drv->bat.cells, 5);
    EXPECT_TRUE(w->DriveUnsaved());
    EXPECT_FALSE(w->SaveLight->isHidden());

    reader.reset();
    ASSERT_TRUE(WaitFor([&] { return !w->DriveUnsaved(); }, 20000));
    SQLite::Database stored(db->File().toStdString(), SQLite::OPEN_READONLY);
    EXPECT_DOUBLE_EQ(stored.execAndGet("select last_U from DriveSets where myid=1").getDouble(), 18.5);
    EXPECT_TRUE(w->SaveLight->isHidden());
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    update->close();
}

// Cells typed and Ctrl+S while another program, in a process of its own, holds the file for
// itself: the desktop's box says the drive could not be saved and is saved as soon as the
// database lets it, the light on. While the box stands the other program lets go, and the
// drive is stored by itself: at that the box goes and the light turns off, nothing going on
// saying what is no longer true. The row holds the cells, stored once.
TEST_F(DesktopDrive, TheBoxOfADriveNotSavedGoesOnceTheDriveIsStored)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DoSave = true;
    Open();
    ASSERT_TRUE(WaitFor([&] { return !w->DriveUnsaved() && !w->SaveTimer->isActive(); }, 20000));
    auto other = std::make_unique<LockingProgram>(db->File(), LockingProgram::Lock::Exclusive);
    ASSERT_TRUE(other->Holds()) << other->Errors().toStdString();
    QtDialogHost desktop;
    DialogHost* scripted = SetDialogHost(&desktop);
    QStringList boxes;
    bool lightWhileShown = false;   // the light was on while the box stood, the drive not stored
    bool stayed = false;            // the box stood on once the drive was stored
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(ShownBox());
        if (!box || !box->isVisible())
            return;
        if (other) {
            boxes << box->text();
            lightWhileShown = w->DriveUnsaved() && !w->SaveLight->isHidden();
            EXPECT_TRUE(other->LetGo());
            other.reset();
        } else if (!w->DriveUnsaved() && !stayed) {
            stayed = true;
            box->button(QMessageBox::Ok)->click();
        }
    });
    look.start();
    ASSERT_TRUE(KeyboardAt(w));
    w->EditMain[0]->setFocus();
    ASSERT_TRUE(DesktopSession::Keys("ctrl+a 5 ctrl+s"));
    const bool settled = WaitFor([&] { return !boxes.isEmpty() && !w->DriveUnsaved() && !ShownBox(); }, 30000);
    look.stop();
    SetDialogHost(scripted);
    ASSERT_TRUE(settled) << boxes.join('\n').toStdString();
    EXPECT_EQ(boxes, QStringList{QStringLiteral(
                         "The drive \"Outrunner A\" could not be saved: the database \"QXbase.qxd\" is locked by another "
                         "program. It is saved as soon as the database lets it; until then the red light beside the "
                         "motor list shows that it is not saved.")});
    EXPECT_TRUE(lightWhileShown);
    EXPECT_FALSE(stayed) << "the box went on saying the drive is not saved once it was";
    EXPECT_TRUE(w->SaveLight->isHidden());
    EXPECT_EQ(w->EditMain[0]->text(), "5");
    SQLite::Database stored(db->File().toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(stored.execAndGet("select count(*) from DriveSets where myid=1").getInt(), 1);
    EXPECT_NEAR(stored.execAndGet("select last_U from DriveSets where myid=1").getDouble(), 5 * 3.7, 1e-6);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
}

// Keys typed while the program waits for another program's lock to write the file reach the
// field they were typed in once it is free, unless a modal window has come up meanwhile and
// blocks that window: then they go nowhere, as every key typed into a window a box blocks.
// An update run's merge waits: Ctrl+A 6 Return in the cells field (the update's window is
// modal for the run), then the run's box. A store waits (7 cells and Return, then Ctrl+A 5
// Return typed while it waits): with the reader kept, the store's refusal comes up as a box,
// and the 5 goes nowhere; with the reader letting go, the store goes on, nothing is said, and
// the field takes the keys. In each, the count shown is used and, once the reader has let go,
// stored.
TEST_F(DesktopDrive, KeysTypedWhileTheProgramWaitsOnTheFileReachTheirFieldUnlessABoxBlocksIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DoSave = true;
    ASSERT_TRUE(QDir().mkpath(ClassHTTP::DownloadFolder()));
    QStringList lines;
    for (int k = 0; k < 50; ++k)
        lines << QStringLiteral("v32;Batteries;%1;4;Pack %1;;20;30;2200;180;0.01;3.7;2025-03-04 05:06:07").arg(100 + k);
    const QString file = WriteFile("QXDownload/up20041.csv", (lines.join('\n') + '\n').toUtf8());
    Open();
    struct Case {
        const char* name;
        bool run;          // an Offline Update's merge waits, else the store of the typed cells
        bool letsGo;       // the reader lets go once the keys are typed
        int first, last;   // the counts typed (the first before the store waits)
        int shown;         // the count the field shows and the drive uses then
        QStringList boxes;   // the beginnings of the boxes shown
    };
    const QString refused = QStringLiteral(
        "The drive \"Outrunner A\" could not be saved: the database \"QXbase.qxd\" is locked by another program.");
    const Case cases[] = {
        {"merge", true, false, 0, 6, 3, {QStringLiteral("up20041.csv: ")}},
        {"store, refused", false, false, 7, 5, 7, {refused}},
        {"store, stored", false, true, 8, 4, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WaitFor([&] { return !w->DriveUnsaved() && !w->SaveTimer->isActive(); }, 20000));
        BoxesClosedByReturn desktop;
        QPointer<UpdateWindow> update;
        if (c.run) {
            update = qobject_cast<UpdateWindow*>(Chosen("FileDatabaseUpdate"));
            ASSERT_NE(update, nullptr);
        }
        ASSERT_TRUE(KeyboardAt(w));
        w->EditMain[0]->setFocus();
        const bool unsaved = c.first > 0 && !c.letsGo;
        {
            ReaderUntilTyped other(*db, c.letsGo);
            if (c.run) {
                other.TypeWhileWaiting(QStringLiteral("ctrl+a %1 Return").arg(c.last));
                dialogs.files.push_back(file);
                update->PushFileUpdate->click();
                update->close();
            } else {
                ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a %1 Return").arg(c.first)));
                other.TypeWhileWaiting(QStringLiteral("ctrl+a %1 Return").arg(c.last));
            }
            const bool settled = WaitFor(
                [&] {
                    return other.Typed() && !desktop.closing && !ShownBox()
                           && desktop.boxes.size() >= c.boxes.size() && w->drv->bat.cells == c.shown
                           && !w->SaveTimer->isActive() && w->DriveUnsaved() == unsaved;
                },
                30000);
            ASSERT_TRUE(other.TypedInWait());
            ASSERT_TRUE(settled) << "cells " << w->drv->bat.cells << ", field "
                                 << w->EditMain[0]->text().toStdString() << ", boxes "
                                 << desktop.boxes.join('\n').toStdString();
            // Keys on their way would have come by now: the program has handled the X server's.
            QApplication::processEvents();
            ASSERT_EQ(desktop.boxes.size(), c.boxes.size()) << desktop.boxes.join('\n').toStdString();
            for (qsizetype i = 0; i < c.boxes.size(); ++i)
                EXPECT_TRUE(desktop.boxes[i].startsWith(c.boxes[i])) << desktop.boxes[i].toStdString();
            EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
            EXPECT_EQ(w->EditMain[0]->text(), QString::number(c.shown));
            EXPECT_EQ(w->drv->bat.cells, c.shown);
            EXPECT_EQ(w->SaveLight->isHidden(), !unsaved);
        }
        ASSERT_TRUE(WaitFor([&] { return !w->DriveUnsaved() && !w->SaveTimer->isActive(); }, 20000));
        SQLite::Database stored(db->File().toStdString(), SQLite::OPEN_READONLY);
        EXPECT_NEAR(stored.execAndGet("select last_U from DriveSets where myid=1").getDouble(), c.shown * 3.7, 1e-6);
        EXPECT_TRUE(w->SaveLight->isHidden());
        dialogs.Clear();
    }
}

// Keys typed into the main window while a run waits on the file before its progress window
// has come up belong to the main window, which the progress window blocks once it stands: Edit
// > Recalc All while another program writes the file (its lock keeps even the count of the
// motors waiting), Ctrl+A 6 Return typed in the cells field while the run waits; the progress
// window stands over the main window while the motors are recalculated, and the keys go
// nowhere: the cells shown, used and stored stay as they were.
TEST_F(DesktopDrive, KeysTypedWhileARunWaitsOnTheFileGoNowhereOnceItsProgressWindowStands)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DoSave = true;
    Open();
    ASSERT_TRUE(WaitFor([&] { return !w->DriveUnsaved() && !w->SaveTimer->isActive(); }, 20000));
    const int cells = w->drv->bat.cells;
    ASSERT_NE(cells, 6);
    // The headlines of the progress windows that stood over the program while it ran.
    QStringList progress;
    ASSERT_TRUE(KeyboardAt(w));
    w->EditMain[0]->setFocus();
    {
        ReaderUntilTyped other(*db, true, true);
        QTimer look;
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* shown = ShownProgress();
            if (!shown || !shown->isVisible() || progress.contains(shown->Headline->text()))
                return;
            progress << shown->Headline->text();
        });
        look.start();
        other.TypeWhileWaiting(QStringLiteral("ctrl+a 6 Return"));
        QAction* recalc = ItemOf(w, "EditRecalcall");
        ASSERT_NE(recalc, nullptr);
        recalc->trigger();
        ASSERT_TRUE(other.TypedInWait());
        look.stop();
        EXPECT_EQ(progress, QStringList{QStringLiteral("Re-calculating all motors...")});
    }
    ASSERT_TRUE(WaitFor([&] { return !ShownProgress() && !w->SaveTimer->isActive(); }, 30000));
    QApplication::processEvents();
    EXPECT_EQ(w->EditMain[0]->text(), QString::number(cells));
    EXPECT_EQ(w->drv->bat.cells, cells);
    ASSERT_TRUE(WaitFor([&] { return !w->DriveUnsaved() && !w->SaveTimer->isActive(); }, 20000));
    SQLite::Database stored(db->File().toStdString(), SQLite::OPEN_READONLY);
    EXPECT_NEAR(stored.execAndGet("select last_U from DriveSets where myid=1").getDouble(), cells * 3.7, 1e-6);
    EXPECT_TRUE(w->SaveLight->isHidden());
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
}

// The progress window of a run takes the keyboard as it comes up, over the main window. The
// user goes on to another program meanwhile: when the run ends, the keyboard stays with that
// program, and the program takes no window of its own for the active one.
TEST_F(DesktopDrive, AnotherProgramTheUserWentOnToDuringARunKeepsTheKeyboard)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    QProcess other;
    const unsigned long elsewhere = OtherProgramsWindow(other);
    ASSERT_NE(elsewhere, 0u);
    ASSERT_TRUE(KeyboardAt(w));
    // While the run's progress window shows, the user brings the other program to the front.
    bool progressHad = false;
    bool wentElsewhere = false;
    WhenShown<ProgressDialog> progress([&](ProgressDialog* shown) {
        progressHad = WaitFor([shown] { return Framed(shown) && DesktopSession::KeyboardFocus() == shown->winId()
                                               && QApplication::activeWindow() == shown; },
                              20000);
        wentElsewhere = DesktopSession::ActivateWindow(elsewhere)
                        && WaitFor([&] { return DesktopSession::KeyboardFocus() == elsewhere; }, 20000)
                        && WaitFor([] { return !QApplication::activeWindow(); }, 20000);
    });
    QAction* recalc = ItemOf(w, "EditRecalcall");
    ASSERT_NE(recalc, nullptr);
    recalc->trigger();
    progress.Stop();
    EXPECT_TRUE(progressHad) << "the progress window has the keyboard as it shows";
    ASSERT_TRUE(wentElsewhere);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(DesktopSession::KeyboardFocus(), elsewhere);
    other.kill();
    other.waitForFinished();
}

}
