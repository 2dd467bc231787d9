// The modal rule as a user meets it on the desktop: a box, a task's progress window and a run's
// own window are modal; a click or key into a window they block goes nowhere, and nothing typed
// ever lands in a control it was not typed into; a box the program shows on its own takes no
// key typed for a field; a window behind that comes to the front brings its modal window back
// above it; Escape typed into a progress window or a run's window stops the work. Keys typed
// before a command that starts work reach their control first, and a box's own keys reach it.

#include "ModalFixture.h"
#include "DropFiles.h"
#include "HomeServer.h"
#include "ShownBox.h"
#include "app/Modal.h"
#include "app/ProgressDialog.h"
#include "app/QtDialogHost.h"
#include "core/Prefs.h"
#include "dialogs/DropWindow.h"
#include "dialogs/ImportBase.h"
#include "dialogs/NewName.h"
#include "dialogs/TolvaWindow.h"
#include "dialogs/UpdateWindow.h"
#include "editors/BatDialog.h"
#include "mainwindow/SubstituteDialog.h"
#include "exchange/ClassHTTP.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

// Whether `front` stands in front of each of `behind`.
bool InFrontOf(const QWidget* front, std::initializer_list<const QWidget*> behind)
{
    const QList<unsigned long> stacking = DesktopSession::Stacking();
    const qsizetype at = stacking.indexOf(front->winId());
    if (at < 0)
        return false;
    for (const QWidget* other : behind)
        if (stacking.indexOf(other->winId()) > at)
            return false;
    return true;
}

// The update file of `count` new packs ("Pack 1000" on) in the download folder.
QString PacksFile(const QString& name, int count)
{
    QByteArray lines;
    for (int k = 0; k < count; ++k)
        lines += QStringLiteral("v32;Batteries;%1;4;Pack %1;;20;30;2200;180;0.01;3.7;2025-03-04 05:06:07\n")
                     .arg(1000 + k)
                     .toUtf8();
    QDir().mkpath(ClassHTTP::DownloadFolder());
    QFile file(QDir(ClassHTTP::DownloadFolder()).filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(lines);
    return file.fileName();
}

// A document written by an older version opens with Recalc All over its 20,000 motors; while
// "Re-calculating all motors..." stands, a click into the main window's temperature and Ctrl+A
// 4 Return, at a fast and at a slow typist's pace, on English, German and French desktops. The
// progress window blocks the main window: the click is refused and the keys go nowhere, neither
// into the temperature nor into the cells field that had the keyboard: the cells show 3 and the
// file holds 3, the temperature shows 15 and is 15. (The keys held for the main window went to
// the cells as the run ended, which stored 4 cells.)
TEST_F(DesktopModal, AClickAndKeysIntoTheMainWindowWhileItsOpeningRecalculatesGoNowhere)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const EnglishAfter english;
    Globals::DoSave = true;
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Temp, 15));
    AddMotors(20000);
    for (const DesktopLanguage& desktop : {EnglishAndGerman()[0], EnglishAndGerman()[1], French()})
        for (const int pace : {12, 150}) {
            SCOPED_TRACE(std::string(desktop.name) + ", " + std::to_string(pace) + " ms a key");
            ASSERT_TRUE(Use(desktop));
            if (w) {
                w->close();
                DocumentOpenAgain();
            }
            db->dbversion.clear();   // written by an older version: the opening recalculates
            bool typed = false;
            bool progressHadTheKeyboard = false;
            WhenShown<ProgressDialog> progress([&](ProgressDialog* shown) {
                QLineEdit* temperature = w->EditMain[2];
                w->EditMain[0]->setFocus();   // the cells field, clicked as the window showed
                const QPoint at = temperature->mapToGlobal(temperature->rect().center());
                ASSERT_FALSE(shown->frameGeometry().contains(at)) << "the temperature stands beside the progress window";
                progressHadTheKeyboard = WaitFor([shown] { return DesktopSession::KeyboardFocus() == shown->winId(); }, 20000);
                // The run waits here (the user types while it stands), and the program reads what
                // is typed as it comes.
                Typist typist([at, pace] {
                    return DesktopSession::Click(at) && DesktopSession::Keys(QStringLiteral("ctrl+a 4 Return"), pace);
                });
                ASSERT_TRUE(WaitFor([&] { return typist.Done(); }, 60000));
                typed = typist.Typed();
                // What the X server had of the keys has been read, and is gone.
                ASSERT_TRUE(WaitFor([] { return DesktopSession::KeyboardFocus() != 0; }, 20000));
                QApplication::processEvents();
            });
            Open();
            progress.Stop();
            ASSERT_TRUE(progress.Seen());
            ASSERT_TRUE(typed);
            EXPECT_TRUE(progressHadTheKeyboard);
            ASSERT_TRUE(WaitFor([&] { return Settled(); }, 60000));
            EXPECT_EQ(w->EditMain[0]->text(), "3");
            EXPECT_EQ(w->drv->bat.cells, 3);
            EXPECT_EQ(StoredCells(), "3.000");
            EXPECT_EQ(w->EditMain[2]->text(), "15");
            EXPECT_EQ(Prefs::Number(Prefs::Key::Temp), 15);
        }
}

// An Offline Update merges a file of 20,000 packs; while it runs, the user clicks the main
// window's temperature and types 2 1 Tab at 170 ms a key.
// The update's window is modal for the run: the main window takes neither the click nor the
// keys, and no field of it is left holding a value apart from the one in use: the temperature
// shows 15, the value the read-out computes with. (The held Tab moved the focus on without the
// field being left: it showed 21, the read-out computed for 15.) A box that ends the run is
// closed by Return once it takes keys.
TEST_F(DesktopModal, KeysAndTabTypedIntoTheMainWindowDuringAnUpdateLeaveNoFieldApart)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const EnglishAfter english;
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Temp, 15));
    const QString file = PacksFile("up20071.csv", 20000);
    ASSERT_FALSE(file.isEmpty());
    MarkOwnDocument();
    Open();
    QLineEdit* temperature = w->EditMain[2];
    for (const DesktopLanguage& desktop : EnglishAndGerman()) {
        SCOPED_TRACE(desktop.name);
        ASSERT_TRUE(Use(desktop));
        BoxesClosedByReturn boxes;
        UpdateWindow* update = UpdateWindowAside(temperature);
        ASSERT_NE(update, nullptr) << "no update window aside the temperature";
        bool typed = false;
        const QMetaObject::Connection merging = QObject::connect(update->Protocol, &QPlainTextEdit::textChanged, [&] {
            if (typed || !update->Protocol->toPlainText().contains("Processing up20071.csv"))
                return;
            typed = true;
            // The merge waits while the user types (the program reads the keys as they come).
            const QPoint at = temperature->mapToGlobal(temperature->rect().center());
            Typist typist([at] { return DesktopSession::Click(at) && DesktopSession::Keys(QStringLiteral("2 1 Tab"), 170); });
            EXPECT_TRUE(WaitFor([&] { return typist.Done(); }, 60000));
            EXPECT_TRUE(typist.Typed());
            QApplication::processEvents();
        });
        dialogs.files.push_back(file);
        ASSERT_TRUE(KeyboardAt(update));
        ASSERT_TRUE(DesktopSession::Click(update->PushFileUpdate->mapToGlobal(update->PushFileUpdate->rect().center())));
        ASSERT_TRUE(WaitFor([&] { return typed && !update->PushStop->isEnabled() && !boxes.closing && !ShownBox(); }, 120000));
        QObject::disconnect(merging);
        EXPECT_EQ(db->Count("select myid from Batteries where Name like 'Pack %'"), 20000);
        EXPECT_EQ(temperature->text(), "15");
        EXPECT_EQ(Prefs::Number(Prefs::Key::Temp), 15);
        EXPECT_FALSE(temperature->isModified()) << "the field holds what the read-out computes with";
        ASSERT_TRUE(db->Execute("delete from Batteries where Name like 'Pack %'"));
        db->Commit();
        update->close();
    }
}

// The first activation of a document's window asks the home server (a local one, offering one
// update) and puts the question "Quarnel has found an update" on its own. Meanwhile the user
// types Ctrl+A 5 Return into the cells field, again and again at a fast typist's pace, from
// before the question shows until a third of a second after: the Returns typed for the field
// never answer the question, which takes no key for its first half second. Escape then
// answers it "Later": nothing was downloaded or merged. (A Return typed in the first 300 ms
// answered "Download now".)
TEST_F(DesktopModal, AReturnTypedForAFieldAroundTheUpdateQuestionAnswersNothing)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    HomeServer home;
    home.Serve("up20072.csv", "v32;Batteries;777;4;Pack 777;;20;30;2200;180;0.01;3.7;2025-03-04 05:06:07\n");
    home.ServeList({"up20072.csv"});
    EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, home.server.Url("")));
    ClassHTTP client;
    Globals::chttp = &client;
    QDir(ClassHTTP::DownloadFolder()).removeRecursively();
    MarkOwnDocument();
    Globals::HasLookedForUpdate = true;   // until the case activates the window for it
    Open();
    QtDialogHost desktop;
    DialogHost* scripted = SetDialogHost(&desktop);
    QProcess other;
    const unsigned long elsewhere = OtherProgramsWindow(other);
    ASSERT_NE(elsewhere, 0u);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(KeyboardAt(w));
        w->EditMain[0]->setFocus();
        // Another program in front, and the main window activated again: its first activation.
        ASSERT_TRUE(DesktopSession::ActivateWindow(elsewhere));
        ASSERT_TRUE(WaitFor([&] { return DesktopSession::KeyboardFocus() == elsewhere && !QApplication::activeWindow(); },
                            20000));
        Globals::HasLookedForUpdate = false;
        std::atomic<qint64> askedAt = -1;   // ms of `clock` at which the question showed
        QElapsedTimer clock;
        clock.start();
        std::atomic<bool> typing = true;
        std::thread typist([&] {
            // Until a third of a second after the question showed.
            while (typing && (askedAt < 0 || clock.elapsed() < askedAt + 300))
                DesktopSession::Keys(QStringLiteral("ctrl+a 5 Return"), 12);
        });
        QString question;
        WhenShown<QMessageBox> asked([&](QMessageBox* box) {
            askedAt = clock.elapsed();
            question = box->text();
            EXPECT_FALSE(Modal::TakesKeys(box)) << "shown on its own, it takes no key at once";
            EXPECT_TRUE(WaitFor([&] { return !typing || clock.elapsed() > askedAt + 300; }, 20000));
            typing = false;
            typist.join();
            EXPECT_TRUE(box->isVisible()) << "no key typed for the field answered it";
            EXPECT_TRUE(WaitFor([box] { return Modal::TakesKeys(box); }, 20000));
            EXPECT_TRUE(KeyboardAt(box) && DesktopSession::Keys(QStringLiteral("Escape")));
            EXPECT_TRUE(WaitFor([box] { return !box->isVisible(); }, 20000));
        });
        ASSERT_TRUE(DesktopSession::ActivateWindow(w->winId()));
        ASSERT_TRUE(WaitFor([&] { return asked.Seen() && !ShownBox(); }, 60000));
        asked.Stop();
        typing = false;
        if (typist.joinable())
            typist.join();
        EXPECT_EQ(question, "Quarnel has found an update");
        EXPECT_FALSE(QFileInfo::exists(QDir(ClassHTTP::DownloadFolder()).filePath("up20072.csv")))
            << "nothing downloaded";
        EXPECT_EQ(db->Count("select myid from Batteries where Name = 'Pack 777'"), 0) << "nothing merged";
        CloseAllButMain();
    }
    SetDialogHost(scripted);
    Globals::chttp = nullptr;
    other.kill();
    other.waitForFinished();
}

// A box over the battery editor (what takes the place of the pack the drives use, from its
// Delete button): a
// click on the main window behind leaves the editor and its box in front of it, and the box
// keeps the keyboard; the main window raised by another program without being activated brings
// the editor and the box back in front of it. Answered by Escape, the box goes and the editor
// is the window in front. So is a run's own window: an update run stays in front of the main
// window clicked or raised. (The click raised the main window over the editor and its box, which
// stayed hidden behind it once answered.)
TEST_F(DesktopModal, ABoxAndARunsWindowStayInFrontWhenAWindowBehindIsClickedOrRaised)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    MarkOwnDocument();
    Open();
    // The main window on the left half of the screen, the editor on the right, over its edge.
    w->move(0, 0);
    auto* editor = OpenedBy<BatDialog>([&] { ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("EditBattery"))); });
    ASSERT_NE(editor, nullptr);
    editor->move(700, 120);
    ASSERT_TRUE(WaitFor([&] { return DesktopSession::FrameOf(editor->winId()).left() >= 690; }, 20000));
    const QPoint behind = w->mapToGlobal(QPoint(40, 200));   // the main window, clear of the editor
    {
        QtDialogHost desktop;
        DialogHost* scripted = SetDialogHost(&desktop);
        bool checked = false;
        WhenShown<SubstituteDialog> asked([&](SubstituteDialog* box) {
            ASSERT_TRUE(WaitFor([&] { return Framed(box) && DesktopSession::KeyboardFocus() == box->winId(); }, 20000));
            ASSERT_FALSE(DesktopSession::FrameOf(box->winId()).contains(behind));
            // A click on the main window behind.
            ASSERT_TRUE(DesktopSession::Click(behind));
            ASSERT_TRUE(WaitFor([] { return DesktopSession::KeyboardFocus() != 0; }, 20000));
            QApplication::processEvents();
            EXPECT_TRUE(InFrontOf(box, {editor, w})) << "the box in front after the click";
            EXPECT_TRUE(InFrontOf(editor, {w})) << "the editor in front of the main window after the click";
            EXPECT_EQ(DesktopSession::KeyboardFocus(), box->winId());
            // The main window raised without being activated.
            ASSERT_TRUE(DesktopSession::RaiseWindow(w->winId()));
            EXPECT_TRUE(WaitFor([&] { return InFrontOf(box, {editor, w}) && InFrontOf(editor, {w}); }, 20000))
                << "the box and the editor back in front of the raised main window";
            ASSERT_TRUE(WaitFor([box] { return Modal::TakesKeys(box); }, 20000));
            EXPECT_TRUE(KeyboardAt(box) && DesktopSession::Keys(QStringLiteral("Escape")));
            checked = true;
        });
        // Then the question whether to delete the pack: Escape answers it "Cancel".
        WhenShown<QMessageBox> confirm([&](QMessageBox* box) {
            ASSERT_TRUE(WaitFor([box] { return Modal::TakesKeys(box) && KeyboardAt(box); }, 20000));
            EXPECT_TRUE(DesktopSession::Keys(QStringLiteral("Escape")));
        });
        ASSERT_TRUE(KeyboardAt(editor));
        ASSERT_TRUE(DesktopSession::Click(editor->PushB[0]->mapToGlobal(editor->PushB[0]->rect().center())));
        ASSERT_TRUE(WaitFor([&] { return asked.Seen() && !ShownBox(); }, 60000));
        asked.Stop();
        confirm.Stop();
        SetDialogHost(scripted);
        EXPECT_TRUE(checked);
        EXPECT_EQ(Stored("select count(*) from Batteries where myid = 2"), "1") << "Escape gave the deletion up";
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == editor && InFrontOf(editor, {w}); }, 20000))
            << "the editor is the window in front once the box has gone";
    }
    editor->close();

    // An update run's own window.
    const QString file = PacksFile("up20073.csv", 20000);
    auto* update = qobject_cast<UpdateWindow*>(Chosen("FileDatabaseUpdate"));
    ASSERT_NE(update, nullptr);
    update->move(700, 60);
    ASSERT_TRUE(WaitFor([&] { return DesktopSession::FrameOf(update->winId()).left() >= 690; }, 20000));
    bool during = false;
    const QMetaObject::Connection merging = QObject::connect(update->Protocol, &QPlainTextEdit::textChanged, [&] {
        if (during || !update->Protocol->toPlainText().contains("Processing up20073.csv"))
            return;
        during = true;
        EXPECT_TRUE(DesktopSession::Click(behind));
        EXPECT_TRUE(WaitFor([] { return DesktopSession::KeyboardFocus() != 0; }, 20000));
        QApplication::processEvents();
        EXPECT_TRUE(InFrontOf(update, {w})) << "the run's window in front after the click";
        EXPECT_TRUE(DesktopSession::RaiseWindow(w->winId()));
        EXPECT_TRUE(WaitFor([&] { return InFrontOf(update, {w}); }, 20000)) << "back in front of the raised main window";
    });
    BoxesClosedByReturn boxes;
    dialogs.files.push_back(file);
    update->PushFileUpdate->click();
    QObject::disconnect(merging);
    EXPECT_TRUE(during);
    ASSERT_TRUE(WaitFor([&] { return !boxes.closing && !ShownBox(); }, 60000));
    update->close();
}

// Escape typed into a task's progress window stops the task, as its Stop does, in every task
// that shows one: Edit > Recalc All and Tools > Match Prop over 20,000 motors, File > Import
// TolvaData of a long file; and typed into a run's own window, its Stop: an update's merge and
// the import's reading. The program takes the Escape as the window has come up and has the
// keyboard; the task ends early and leaves the document as it was.
TEST_F(DesktopModal, EscapeTypedIntoAProgressWindowOrARunsWindowStopsItsWork)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DevVersion = true;
    AddMotors(20000);
    ASSERT_TRUE(db->Execute("update Motors set kL = 0"));
    db->Commit();
    MarkOwnDocument();
    Open();
    const QString kL = QStringLiteral("select count(*) from Motors where kL <> 0");
    // Escape into the progress window once it has the keyboard; the task waits for it.
    const auto escapeInto = [](ProgressDialog* shown) {
        EXPECT_TRUE(WaitFor([shown] { return Framed(shown) && DesktopSession::KeyboardFocus() == shown->winId()
                                             && Modal::TakesKeys(shown); }, 20000));
        EXPECT_TRUE(DesktopSession::Keys(QStringLiteral("Escape")));
        EXPECT_TRUE(WaitFor([shown] { return shown->Cancelled(); }, 20000)) << "Escape stopped the task";
        // The press is answered while the task ends: Stop grey, the window saying so.
        EXPECT_FALSE(shown->PushStop->isEnabled());
        EXPECT_EQ(shown->Running->text(), ProgressDialog::StoppingText);
    };
    {
        SCOPED_TRACE("Recalc All");
        const QString before = Stored(kL.toUtf8().constData());
        WhenShown<ProgressDialog> progress(escapeInto);
        ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("EditRecalcall")));
        ASSERT_TRUE(WaitFor([&] { return progress.Seen() && Settled(); }, 120000));
        progress.Stop();
        EXPECT_EQ(Stored(kL.toUtf8().constData()), before) << "a stopped Recalc All stores no motor";
    }
    {
        SCOPED_TRACE("Match Prop");
        const QString marks = Stored("select count(*) from DriveSets where Imatch <> 0");
        WhenShown<ProgressDialog> progress(escapeInto);
        ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("ToolsMatchProp")));
        ASSERT_TRUE(WaitFor([&] { return progress.Seen() && !ShownProgress() && !ShownBox(); }, 120000));
        progress.Stop();
        EXPECT_EQ(Stored("select count(*) from DriveSets where Imatch <> 0"), marks) << "a stopped scan stores no mark";
    }
    {
        SCOPED_TRACE("Import TolvaData");
        QByteArray lines;
        for (int k = 0; k < 200000; ++k)
            lines += QStringLiteral("AXI %1;APC 10x7;10;7;11.1;9.5;x;8450;a;b;1000\n").arg(k).toUtf8();
        const QString tolva = WriteFile("tolva.csv", lines);
        auto* window = Chosen<TolvaWindow>("FileImportTolvaData");
        ASSERT_NE(window, nullptr);
        QPushButton* read = window->PushFileUpdate;
        dialogs.files.push_back(tolva);
        WhenShown<ProgressDialog> progress(escapeInto);
        ASSERT_TRUE(KeyboardAt(window));
        ASSERT_TRUE(DesktopSession::Click(read->mapToGlobal(read->rect().center())));
        ASSERT_TRUE(WaitFor([&] { return progress.Seen() && !ShownProgress() && !ShownBox(); }, 120000));
        progress.Stop();
        // (The table is made as the first rows are stored.)
        const bool made = Stored("select count(*) from sqlite_master where name = 'TolvaData'") == "1";
        EXPECT_TRUE(!made || Stored("select count(*) from TolvaData") == "0") << "a stopped read stores nothing";
        window->close();
    }
    {
        SCOPED_TRACE("an update's merge");
        const QString file = PacksFile("up20074.csv", 50000);
        auto* update = qobject_cast<UpdateWindow*>(Chosen("FileDatabaseUpdate"));
        ASSERT_NE(update, nullptr);
        // Escape typed as the merge has begun, at a moment the run lets events run (its window
        // drawn, Stop heard).
        bool escaped = false;
        QTimer look;
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (escaped || !update->Protocol->toPlainText().contains("Processing up20074.csv"))
                return;
            escaped = true;
            look.stop();
            EXPECT_TRUE(KeyboardAt(update) && DesktopSession::Keys(QStringLiteral("Escape")));
        });
        look.start();
        BoxesClosedByReturn boxes;
        // The window on the screen with the keyboard, as when the user clicks its button.
        ASSERT_TRUE(KeyboardAt(update));
        dialogs.files.push_back(file);
        update->PushFileUpdate->click();
        look.stop();
        EXPECT_TRUE(escaped);
        ASSERT_TRUE(WaitFor([&] { return !boxes.closing && !ShownBox(); }, 60000));
        EXPECT_TRUE(boxes.boxes.join('\n').contains("Stopped") || update->Protocol->toPlainText().contains("Stopped"))
            << "Escape stopped the run: " << boxes.boxes.join('\n').toStdString();
        EXPECT_EQ(db->Count("select myid from Batteries where Name like 'Pack %'"), 0) << "the file undone";
        update->close();
    }
    {
        SCOPED_TRACE("the import's reading");
        const QString source = TempPath("many.qxd");
        ASSERT_TRUE(WriteImportedMotorsDocument(source, 200000));
        QtDialogHost desktop;
        DialogHost* scripted = SetDialogHost(&desktop);
        WhenShown<QFileDialog> chooser([&](QFileDialog* files) {
            ASSERT_TRUE(WaitFor([files] { return Modal::TakesKeys(files); }, 20000));
            ASSERT_TRUE(KeyboardAt(files));
            ASSERT_TRUE(DesktopSession::Keys(KeysTyping(source) + QStringLiteral(" Return")));
        });
        bool stopped = false;
        QTimer look;
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* import = qobject_cast<ImportBase*>(window); import && import->isVisible() && import->Busy()) {
                    look.stop();
                    stopped = KeyboardAt(import) && DesktopSession::Keys(QStringLiteral("Escape"));
                    return;
                }
        });
        look.start();
        ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("FileImportDatabase")));
        ImportBase* import = nullptr;
        ASSERT_TRUE(WaitFor(
            [&] {
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (auto* shown = qobject_cast<ImportBase*>(window); shown && shown->isVisible())
                        import = shown;
                return stopped && import && !import->Busy() && !ShownBox();
            },
            120000));
        look.stop();
        chooser.Stop();
        SetDialogHost(scripted);
        const int listed = import->Headline->text().section(QLatin1Char(' '), 0, 0).toInt();
        EXPECT_LT(listed, 200000) << import->Headline->text().toStdString();
        import->close();
        CloseAllButMain();
    }
}

// Keys typed before a command that starts work reach their control first, even typed all at
// once while the program is busy: a click into the temperature, Ctrl+A 2 1, then Edit > Recalc
// All (Alt+E, L) and 3: the temperature takes 21 (the command applies what the field shows
// before it runs), and the 3 typed after the command, into the main window its progress window
// blocks, goes nowhere. Then, with no work, the same field takes what is typed.
TEST_F(DesktopModal, KeysTypedBeforeACommandThatStartsWorkReachTheirControlFirst)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Temp, 15));
    AddMotors(20000);
    MarkOwnDocument();
    Open();
    QLineEdit* temperature = w->EditMain[2];
    ASSERT_TRUE(KeyboardAt(w));
    const QPoint at = temperature->mapToGlobal(temperature->rect().center());
    bool typed = false;
    // Busy: the program reads nothing until the click and every key are typed.
    QTimer::singleShot(0, w, [&] {
        typed = DesktopSession::Click(at) && DesktopSession::Keys(QStringLiteral("ctrl+a 2 1 alt+e l 3"));
    });
    ASSERT_TRUE(WaitFor([&] { return typed && !ShownProgress() && Prefs::Number(Prefs::Key::Temp) == 21; }, 120000))
        << "field " << temperature->text().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Settled(); }, 60000));
    EXPECT_EQ(temperature->text(), "21");
    EXPECT_EQ(Prefs::Number(Prefs::Key::Temp), 21);
    ASSERT_TRUE(Keys(w, QStringLiteral("ctrl+a 1 8 Return")));
    EXPECT_TRUE(WaitFor([&] { return Prefs::Number(Prefs::Key::Temp) == 18; }, 20000));
    EXPECT_EQ(temperature->text(), "18");
}

// A box's own keys reach it: the name dialog of a merge's name conflict (Offline Update, and a
// file dropped on the drop window), Ctrl+A x y z typed into its field once it takes keys, and
// Change: the merged battery is named "xyz". The file chooser's path typed whole into its field
// at a typist's pace, its completion list dropping down on the way, and Return: the file is
// merged.
TEST_F(DesktopModal, ABoxsOwnKeysReachIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DevVersion = true;
    ASSERT_TRUE(QDir().mkpath(ClassHTTP::DownloadFolder()));
    const QString conflicting = WriteFile(
        "QXDownload/up20060.csv", "v32;Batteries;700;7;LiPo 2200;;41;61;2300;185;0.01;3.7;2025-03-04 05:06:07\n");
    ASSERT_TRUE(db->Execute("update Batteries set tbs = 0"));   // the user's own
    db->Commit();
    MarkOwnDocument();
    Open();
    {
        BoxesClosedByReturn boxes;
        boxes.windowsShown = true;
        for (const bool drop : {false, true}) {
            SCOPED_TRACE(drop ? "dropped on the drop window" : "Offline Update");
            QString typed;
            WhenShown<NewName> asked([&](NewName* dialog) {
                EXPECT_TRUE(WaitFor([dialog] { return Modal::TakesKeys(dialog); }, 20000));
                EXPECT_TRUE(Keys(dialog, QStringLiteral("ctrl+a x y z")));
                EXPECT_TRUE(WaitFor([&] { return dialog->EditNewName->text() == "xyz"; }, 20000))
                    << dialog->EditNewName->text().toStdString();
                typed = dialog->EditNewName->text();
                dialog->PushChange->click();
            });
            if (drop) {
                auto* window = Chosen<DropWindow>("FileOpenDropWindow");
                ASSERT_NE(window, nullptr);
                EXPECT_TRUE(DropFiles(window, {conflicting}));
                window->close();
            } else {
                auto* update = qobject_cast<UpdateWindow*>(Chosen("FileDatabaseUpdate"));
                ASSERT_NE(update, nullptr);
                dialogs.files.push_back(conflicting);
                update->PushFileUpdate->click();
                update->close();
            }
            asked.Stop();
            EXPECT_TRUE(asked.Seen()) << boxes.boxes.join("\n").toStdString();
            EXPECT_EQ(typed, "xyz");
            EXPECT_EQ(Stored("select count(*) from Batteries where Name = 'xyz'"), "1");
            // The next run asks about the same battery again.
            ASSERT_TRUE(db->Execute("delete from Batteries where Name = 'xyz'"));
            db->Commit();
            CloseAllButMain();
        }
    }
    {
        SCOPED_TRACE("the file chooser");
        const QString file = WriteFile("up20062.csv",
                                       "v32;Batteries;702;4;Pack 702;;20;30;2200;180;0.01;3.7;2025-03-04 05:06:07\n");
        QtDialogHost desktop;
        DialogHost* scripted = SetDialogHost(&desktop);
        auto* update = qobject_cast<UpdateWindow*>(Chosen("FileDatabaseUpdate"));
        ASSERT_NE(update, nullptr);
        QString shown;
        bool listDropped = false;
        WhenShown<QFileDialog> chooser([&](QFileDialog* files) {
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            ASSERT_TRUE(WaitFor([files] { return Modal::TakesKeys(files); }, 20000));
            ASSERT_TRUE(KeyboardAt(files));
            std::optional<Typist> typist(std::in_place, KeysTyping(file));
            EXPECT_TRUE(WaitFor(
                [&] {
                    if (QWidget* popup = QApplication::activePopupWidget(); popup && popup->isVisible())
                        listDropped = true;
                    shown = name->text();
                    return typist->Done() && shown == file;
                },
                60000));
            typist.reset();
            if (shown == file) {
                EXPECT_TRUE(DesktopSession::Keys(QStringLiteral("Return")));
            }
            if (!WaitFor([&] { return !files->isVisible(); }, 20000))
                files->reject();
        });
        BoxesClosedByReturn boxes;
        ASSERT_TRUE(KeyboardAt(update));
        ASSERT_TRUE(DesktopSession::Click(update->PushFileUpdate->mapToGlobal(update->PushFileUpdate->rect().center())));
        EXPECT_TRUE(WaitFor([&] { return chooser.Seen() && !ShownBox(); }, 60000));
        chooser.Stop();
        SetDialogHost(scripted);
        EXPECT_TRUE(listDropped) << "the completion list never dropped down";
        EXPECT_EQ(shown, file);
        EXPECT_EQ(Stored("select count(*) from Batteries where Name = 'Pack 702'"), "1");
        update->close();
    }
}

// The battery editor's name on a German and on a French desktop, typed while the program runs
// on: Ctrl+A Pack, a space, Caf, the dead acute and e, a space, the dead circumflex and o. The
// desktop's input method composes the letters, and they land in their place: the name shows
// "Pack Café ô", and Ctrl+S stores it.
TEST_F(DesktopModal, LettersComposedFromDeadKeysLandInTheirPlace)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // The input method composes by the desktop's table of its language.
    qputenv("LC_CTYPE", "C.UTF-8");
    const EnglishAfter english;
    Open();
    auto* editor = OpenedBy<BatDialog>([&] { ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("EditBattery"))); });
    ASSERT_NE(editor, nullptr);
    QLineEdit* name = editor->Combo->lineEdit();
    const auto stored = [&] { return Stored("select Name from Batteries where myid = 2"); };
    for (const DesktopLanguage& desktop : {EnglishAndGerman()[1], French()}) {
        SCOPED_TRACE(desktop.name);
        ASSERT_TRUE(Use(desktop));
        BoxesClosedByReturn boxes;
        ASSERT_TRUE(KeyboardAt(editor));
        name->setFocus();
        {
            const Typist typist(QStringLiteral("ctrl+a P a c k space C a f dead_acute e space dead_circumflex o"));
            ASSERT_TRUE(WaitFor([&] { return typist.Done() && name->text().size() >= 11; }, 30000))
                << "name " << name->text().toStdString();
            EXPECT_TRUE(typist.Typed());
        }
        EXPECT_EQ(name->text(), QStringLiteral("Pack Café ô"));
        ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+s")));
        ASSERT_TRUE(WaitFor([&] { return stored() == QStringLiteral("Pack Café ô") && !ShownBox(); }, 20000))
            << stored().toStdString();
        EXPECT_TRUE(boxes.boxes.isEmpty()) << boxes.boxes.join('\n').toStdString();
        // The name as it was, for the next desktop.
        ASSERT_TRUE(KeyboardAt(editor));
        ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a L i P o ctrl+s")));
        ASSERT_TRUE(WaitFor([&] { return stored() == "LiPo"; }, 20000));
    }
    editor->close();
}

}
