// A change of the drive another program keeps from being stored, and keys typed in the
// main window while an update run holds the program, on a desktop: real keys through the
// X server, the desktop's own message boxes.

#include "LockingProgram.h"
#include "OtherProgramTest.h"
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
// typed with Return while the merge waits for that lock (the keys wait in the window
// system's queue until the program takes them): the run's box says its cause, and nothing
// else is said; the six cells are taken, shown with the light on, and stored once the
// program lets go.
TEST_F(DesktopDrive, KeysTypedWhileAnUpdateHoldsTheProgramAreTakenAfterIt)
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
    // once it is in front.
    QtDialogHost desktop;
    DialogHost* scripted = nullptr;
    QStringList boxes;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(ShownBox());
        if (!box || !box->isVisible())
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
                typed = DesktopSession::Keys("ctrl+a 6 Return");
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
    ASSERT_TRUE(WaitFor([&] { return w->drv->bat.cells == 6 && !w->SaveTimer->isActive(); }, 20000))
        << "cells " << w->drv->bat.cells << ", field " << w->EditMain[0]->text().toStdString();
    look.stop();
    if (scripted)
        SetDialogHost(scripted);
    ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes[0].startsWith("up20033.csv: ") && boxes[0].contains("is locked by another program"))
        << boxes[0].toStdString();
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(w->EditMain[0]->text(), "6");
    EXPECT_TRUE(w->DriveUnsaved());
    EXPECT_FALSE(w->SaveLight->isHidden());

    reader.reset();
    ASSERT_TRUE(WaitFor([&] { return !w->DriveUnsaved(); }, 20000));
    SQLite::Database stored(db->File().toStdString(), SQLite::OPEN_READONLY);
    EXPECT_DOUBLE_EQ(stored.execAndGet("select last_U from DriveSets where myid=1").getDouble(), 22.2);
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

// Keys typed while the program waits for another program's lock to write the file reach
// the field they were typed in, in their order, once it is free; a box that comes up
// meanwhile takes only the keys typed after it is shown (here Return, which closes it).
// An update run's merge waits: Ctrl+A 6 Return in the cells field, then the run's box. A
// store waits (6 cells and Return, then Ctrl+A 5 Return typed while it waits): with the
// reader kept, the store's refusal comes up as a box; with the reader letting go, the
// store goes on and nothing is said. In each, the last typed count is shown, used and,
// once the reader has let go, stored.
TEST_F(DesktopDrive, KeysTypedWhileTheProgramWaitsOnTheFileReachTheirFieldInOrder)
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
        QStringList boxes;   // the beginnings of the boxes shown
    };
    const QString refused = QStringLiteral(
        "The drive \"Outrunner A\" could not be saved: the database \"QXbase.qxd\" is locked by another program.");
    const Case cases[] = {
        {"merge", true, false, 0, 6, {QStringLiteral("up20041.csv: "), refused}},
        {"store, refused", false, false, 7, 5, {refused}},
        {"store, stored", false, true, 7, 4, {}},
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
                           && desktop.boxes.size() >= c.boxes.size() && w->drv->bat.cells == c.last
                           && !w->SaveTimer->isActive();
                },
                30000);
            ASSERT_TRUE(other.TypedInWait());
            ASSERT_TRUE(settled) << "cells " << w->drv->bat.cells << ", field "
                                 << w->EditMain[0]->text().toStdString() << ", boxes "
                                 << desktop.boxes.join('\n').toStdString();
            ASSERT_EQ(desktop.boxes.size(), c.boxes.size()) << desktop.boxes.join('\n').toStdString();
            for (qsizetype i = 0; i < c.boxes.size(); ++i)
                EXPECT_TRUE(desktop.boxes[i].startsWith(c.boxes[i])) << desktop.boxes[i].toStdString();
            EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
            EXPECT_EQ(w->EditMain[0]->text(), QString::number(c.last));
            EXPECT_EQ(w->DriveUnsaved(), !c.letsGo);
            EXPECT_EQ(w->SaveLight->isHidden(), c.letsGo);
        }
        ASSERT_TRUE(WaitFor([&] { return !w->DriveUnsaved() && !w->SaveTimer->isActive(); }, 20000));
        SQLite::Database stored(db->File().toStdString(), SQLite::OPEN_READONLY);
        EXPECT_NEAR(stored.execAndGet("select last_U from DriveSets where myid=1").getDouble(), c.last * 3.7, 1e-6);
        EXPECT_TRUE(w->SaveLight->isHidden());
        dialogs.Clear();
    }
}

// Keys typed while the program waits on the file right before a progress window comes up
// belong to the field they were typed in, not to the progress window that blocks it: Edit >
// Recalc All while another program writes the file (its lock keeps even the count of the
// motors waiting), Ctrl+A 6 Return typed in the cells field while the run waits; then the
// progress window stands over the main window while the motors are recalculated, and once
// it is gone the field takes the keys in their order: 6 cells shown, used and stored.
TEST_F(DesktopDrive, KeysTypedBeforeAProgressWindowReachTheirFieldAfterIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DoSave = true;
    Open();
    ASSERT_TRUE(WaitFor([&] { return !w->DriveUnsaved() && !w->SaveTimer->isActive(); }, 20000));
    ASSERT_NE(w->drv->bat.cells, 6);
    // The headlines of the progress windows that stood over the program while it ran, and
    // whether the keys had been typed before the first came up.
    QStringList progress;
    bool typedBefore = false;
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
            if (progress.isEmpty())
                typedBefore = other.Typed();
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
        EXPECT_TRUE(typedBefore) << "the keys were typed before the progress window came up";
        ASSERT_TRUE(WaitFor([&] { return w->drv->bat.cells == 6 && !w->SaveTimer->isActive(); }, 30000))
            << "cells " << w->drv->bat.cells << ", field " << w->EditMain[0]->text().toStdString();
    }
    EXPECT_EQ(w->EditMain[0]->text(), "6");
    ASSERT_TRUE(WaitFor([&] { return !w->DriveUnsaved() && !w->SaveTimer->isActive(); }, 20000));
    SQLite::Database stored(db->File().toStdString(), SQLite::OPEN_READONLY);
    EXPECT_NEAR(stored.execAndGet("select last_U from DriveSets where myid=1").getDouble(), 6 * 3.7, 1e-6);
    EXPECT_TRUE(w->SaveLight->isHidden());
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
}

// The progress window of a run takes neither the keyboard nor the focus: the main window
// keeps both while it shows. The user goes on to another program meanwhile: when the run
// ends, the keyboard stays with that program, and the program takes no window of its own
// for the active one.
TEST_F(DesktopDrive, AnotherProgramTheUserWentOnToDuringARunKeepsTheKeyboard)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    QProcess other;
    const unsigned long elsewhere = OtherProgramsWindow(other);
    ASSERT_NE(elsewhere, 0u);
    ASSERT_TRUE(KeyboardAt(w));
    // While the run's progress window shows, the user brings the other program to the front.
    // The progress window took neither the keyboard nor the focus: the main window keeps both.
    bool keptByMain = false;
    bool wentElsewhere = false;
    WhenShown<ProgressDialog> progress([&](ProgressDialog* shown) {
        keptByMain = WaitFor([shown] { return Framed(shown); }, 20000)
                     && DesktopSession::KeyboardFocus() == w->winId() && QApplication::activeWindow() == w;
        wentElsewhere = DesktopSession::ActivateWindow(elsewhere)
                        && WaitFor([&] { return DesktopSession::KeyboardFocus() == elsewhere; }, 20000)
                        && WaitFor([] { return !QApplication::activeWindow(); }, 20000);
    });
    QAction* recalc = ItemOf(w, "EditRecalcall");
    ASSERT_NE(recalc, nullptr);
    recalc->trigger();
    progress.Stop();
    EXPECT_TRUE(keptByMain);
    ASSERT_TRUE(wentElsewhere);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(DesktopSession::KeyboardFocus(), elsewhere);
    other.kill();
    other.waitForFinished();
}

}
