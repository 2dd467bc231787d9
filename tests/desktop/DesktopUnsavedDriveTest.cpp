// A change of the drive another program keeps from being stored, and keys typed in the
// main window while an update run holds the program, on a desktop: real keys through the
// X server, the desktop's own message boxes.

#include "DesktopFixture.h"
#include "app/QtDialogHost.h"
#include "dialogs/UpdateWindow.h"
#include "exchange/ClassHTTP.h"

#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

class DesktopDrive : public DesktopTest {};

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
                                      "The drive \"Outrunner A\" could not be saved: database is locked. It is saved "
                                      "as soon as the database lets it; until then the red light beside the motor "
                                      "list shows that it is not saved.")});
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
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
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
    EXPECT_TRUE(boxes[0].startsWith("up20033.csv: ") && boxes[0].contains("database is locked"))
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

}
