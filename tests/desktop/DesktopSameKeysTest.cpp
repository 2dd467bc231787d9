// The same keys, typed at the same pace, give the same field contents and the same stored
// values whether the program was idle, busy or waiting on the file when they were typed.
// Each case types its keys on the desktop's keyboard once with the program idle and once
// while it works or waits on another program's lock, and compares what the fields show and
// what the file holds.

#include "SameKeysFixture.h"
#include "ShownBox.h"
#include "RedrawInterval.h"
#include "DropFiles.h"
#include "app/KeysHeld.h"
#include "app/ProgressDialog.h"
#include "app/QtDialogHost.h"
#include "core/Prefs.h"
#include "dialogs/Bookmarks.h"
#include "dialogs/ImportBase.h"
#include "dialogs/NewName.h"
#include "dialogs/UpdateWindow.h"
#include "editors/BatDialog.h"
#include "exchange/ClassHTTP.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <optional>
#include <thread>

namespace {


// The main window's cells: Ctrl+A 6 Return, and 5 Return typed while the store of the 6
// waits for another program that reads the file; its refusal comes up as a box, closed by
// Return. Without the other program the same keys give 65: so they do with it, in the field
// and, once it has let go, in the file.
TEST_F(DesktopSameKeys, TheMainWindowsFieldWhileItsStoreWaitsOnTheFile)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DoSave = true;
    Open();
    std::vector<Outcome> outcomes;
    for (const bool waits : {false, true}) {
        SCOPED_TRACE(waits ? "another program reads the file" : "idle");
        CellsBack(3);
        BoxesClosedByReturn boxes;
        ASSERT_TRUE(KeyboardAt(w));
        w->EditMain[0]->setFocus();
        {
            std::optional<ReaderUntilTyped> other;
            if (waits)
                other.emplace(*db, false);
            ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a 6 Return")));
            if (waits)
                other->TypeWhileWaiting(QStringLiteral("5 Return"));
            else
                ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("5 Return")));
            ASSERT_TRUE(WaitFor(
                [&] {
                    return (!waits || other->Typed()) && !boxes.closing && !ShownBox()
                           && !Keyboard::KeysPending() && w->drv->bat.cells == 65;
                },
                30000))
                << "field " << w->EditMain[0]->text().toStdString();
            if (waits) {
                EXPECT_TRUE(other->TypedInWait());
            }
            EXPECT_EQ(boxes.boxes.size(), waits ? 1 : 0) << boxes.boxes.join('\n').toStdString();
        }
        ASSERT_TRUE(WaitFor([&] { return Settled(); }, 20000));
        outcomes.push_back({{w->EditMain[0]->text()}, {StoredCells()}});
    }
    EXPECT_EQ(outcomes[0], (Outcome{{"65"}, {"65.000"}}));
    EXPECT_EQ(outcomes[1], outcomes[0]);
}

// Edit > Recalc All (Alt+E, L) and Ctrl+A 9 Return in the supply field, on a German desktop:
// typed at once (the run over some thousand motors ends before its progress window would
// come up, or just after), typed while the progress window shows (it came up without
// taking the keyboard or the focus), typed while the progress window has the keyboard all
// the same (the X server gave it to it), and typed while the run waits for another program
// that writes the file. The keys reach the field after the run, in their order: it shows 9
// and the file holds 9 cells, as the same keys typed with the program idle give.
TEST_F(DesktopSameKeys, TheMainWindowsFieldWhileRecalcAllRuns)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const EnglishAfter english;
    ASSERT_TRUE(Use(EnglishAndGerman()[1]));
    Globals::DoSave = true;
    Globals::DevVersion = true;
    AddMotors(3000);
    MarkOwnDocument();
    Open();
    enum class When { Idle, AtOnce, WhileShown, WhileShownWithTheKeyboard, WhileWaiting };
    struct Case {
        const char* name;
        When when;
        int showAfterMs;   // the wait before the progress window comes up
    };
    const QString keys = QStringLiteral("ctrl+a 9 Return");
    std::vector<Outcome> outcomes;
    for (const Case& c : {Case{"idle", When::Idle, ProgressDialog::kShowAfterMs},
                          Case{"typed at once", When::AtOnce, ProgressDialog::kShowAfterMs},
                          Case{"typed while the progress window shows", When::WhileShown, 0},
                          Case{"typed while the progress window has the keyboard", When::WhileShownWithTheKeyboard, 0},
                          Case{"typed while the run waits on the file", When::WhileWaiting,
                               ProgressDialog::kShowAfterMs}}) {
        SCOPED_TRACE(c.name);
        CellsBack(3);
        ASSERT_TRUE(KeyboardAt(w));
        w->EditMain[0]->setFocus();
        ProgressDialog::ShowAfterMs = c.showAfterMs;
        // Once the progress window shows: it took neither the keyboard nor the focus, and
        // (in its case) the keys are typed, the run waiting on them.
        std::optional<Typist> whileShown;
        const bool whileShownCase = c.when == When::WhileShown || c.when == When::WhileShownWithTheKeyboard;
        WhenShown<ProgressDialog> progress([&](ProgressDialog* shownProgress) {
            EXPECT_EQ(QApplication::activeWindow(), w);
            EXPECT_EQ(QApplication::focusWidget(), w->EditMain[0]);
            if (c.when == When::WhileShownWithTheKeyboard) {
                const unsigned long shown = shownProgress->winId();
                EXPECT_TRUE(DesktopSession::FocusWindow(shown));
                EXPECT_TRUE(WaitFor([&] { return DesktopSession::KeyboardFocus() == shown; }, 20000));
            }
            if (whileShownCase) {
                whileShown.emplace(keys);
                EXPECT_TRUE(WaitFor([&] { return whileShown->Done(); }, 30000));
                EXPECT_TRUE(whileShown->Typed());
            }
        });
        {
            std::optional<ReaderUntilTyped> other;
            std::optional<Typist> typist;
            switch (c.when) {
            case When::Idle: typist.emplace(keys); break;
            case When::AtOnce: typist.emplace(QStringLiteral("alt+e l ") + keys); break;
            case When::WhileShown:
            case When::WhileShownWithTheKeyboard: typist.emplace(QStringLiteral("alt+e l")); break;
            case When::WhileWaiting:
                other.emplace(*db, true, true);
                other->TypeWhileWaiting(keys);
                ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("EditRecalcall")));
                break;
            }
            ASSERT_TRUE(WaitFor(
                [&] {
                    const bool typed = c.when == When::WhileWaiting ? other->Typed()
                                       : whileShownCase ? whileShown && whileShown->Done()
                                                                     : typist->Done();
                    return typed && !ShownBox() && !Keyboard::KeysPending()
                           && w->drv->bat.cells == 9;
                },
                60000))
                << "field " << w->EditMain[0]->text().toStdString();
            if (c.when == When::WhileWaiting) {
                EXPECT_TRUE(other->TypedInWait());
            } else {
                EXPECT_TRUE(typist->Typed());
            }
        }
        progress.Stop();
        ProgressDialog::ShowAfterMs = 0;
        EXPECT_EQ(progress.Seen(), whileShownCase || (c.when != When::Idle && progress.Seen()));
        ASSERT_TRUE(WaitFor([&] { return Settled(); }, 20000));
        outcomes.push_back({{w->EditMain[0]->text()}, {StoredCells()}});
    }
    EXPECT_EQ(outcomes[0], (Outcome{{"9"}, {"9.000"}}));
    for (size_t i = 1; i < outcomes.size(); ++i)
        EXPECT_EQ(outcomes[i], outcomes[0]) << i;
}

// The altitude field holding 60, its cursor at the end where Return left it; Tools > Match Prop
// (Alt+T, M) and at once 0 Return in the field: idle,
// and while another program reads the file, which keeps the scan's marks waiting until the
// keys are typed, typed while the program is busy with the Tools menu open (the menu
// has the keyboard as they are typed: M, which chooses Match Prop and closes the menu, and
// the keys after it), and all typed while the program is busy before the menu opens (it
// reads them at once: the keys after M wait behind the scan's progress window). The scan's
// progress window takes no key, and the scan view it shows at its end (which moves the
// focus off the supply field it disables) takes none from the field they were typed into,
// and the field takes them where its cursor stood (the menu bar took the focus and gave it
// back meanwhile): it shows 600 and the preferences hold 600 m each way.
TEST_F(DesktopSameKeys, TheMainWindowsFieldWhileMatchPropWaitsOnTheFile)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    AddMotors(2000);
    MarkOwnDocument();
    Open();
    QLineEdit* altitude = w->EditMain[1];
    std::vector<Outcome> outcomes;
    enum class When { Idle, WhileWaiting, WhileTheMenuIsOpen, AllWhileBusy };
    for (const When when : {When::Idle, When::WhileWaiting, When::WhileTheMenuIsOpen, When::AllWhileBusy}) {
        const bool waits = when == When::WhileWaiting;
        SCOPED_TRACE(waits                            ? "another program reads the file"
                     : when == When::WhileTheMenuIsOpen ? "typed while the program is busy with its menu open"
                     : when == When::AllWhileBusy       ? "all typed while the program is busy"
                                                        : "idle");
        w->RadioMain[0]->click();   // the motor view, where the supply may be typed too
        ASSERT_TRUE(KeyboardAt(w));
        altitude->setFocus();
        ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a 6 0 Return")));
        ASSERT_TRUE(WaitFor([&] { return Prefs::Number(Prefs::Key::Altitude) == 60 && Settled(); }, 20000));
        const QString keys = QStringLiteral("0 Return");
        {
            std::optional<ReaderUntilTyped> other;
            std::optional<Typist> typist;
            // The program busy once its menu shows: the rest of the keys are typed meanwhile.
            std::optional<WhenShown<QMenu>> menu;
            bool typedWhileBusy = false;
            if (waits) {
                other.emplace(*db, true);
                other->TypeWhileWaiting(keys);
                ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("ToolsMatchProp")));
            } else if (when == When::WhileTheMenuIsOpen) {
                menu.emplace([&](QMenu*) { typedWhileBusy = DesktopSession::Keys(QStringLiteral("m ") + keys); });
                typist.emplace(QStringLiteral("alt+t"));
            } else if (when == When::AllWhileBusy) {
                QTimer::singleShot(0, w, [&] { typedWhileBusy = DesktopSession::Keys(QStringLiteral("alt+t m ") + keys); });
            } else {
                typist.emplace(QStringLiteral("alt+t m ") + keys);
            }
            ASSERT_TRUE(WaitFor(
                [&] {
                    return (waits ? other->Typed() : !typist || typist->Done())
                           && ((when != When::WhileTheMenuIsOpen && when != When::AllWhileBusy) || typedWhileBusy)
                           && !ShownBox() && !Keyboard::KeysPending()
                           && Prefs::Number(Prefs::Key::Altitude) == 600;
                },
                60000))
                << "field " << altitude->text().toStdString();
            if (waits) {
                EXPECT_TRUE(other->TypedInWait());
            } else if (typist) {
                EXPECT_TRUE(typist->Typed());
            }
        }
        ASSERT_TRUE(WaitFor([&] { return Settled(); }, 20000));
        outcomes.push_back({{altitude->text()}, {QString::number(Prefs::Number(Prefs::Key::Altitude))}});
    }
    EXPECT_EQ(outcomes[0], (Outcome{{"600"}, {"600"}}));
    for (size_t i = 1; i < outcomes.size(); ++i)
        EXPECT_EQ(outcomes[i], outcomes[0]) << i;
}

// An update file whose battery takes the name of one of the user's own with other contents:
// the name dialog comes up while the file merges, through an Offline Update and through a
// drop on the drop window (under its progress window, which stands aside for the dialog).
// "x y z" typed into the dialog's field once it has the keyboard: it shows xyz either way,
// and Change stores the battery under that name.
TEST_F(DesktopSameKeys, TheNameDialogOfAMergeTakesTheKeysTypedIntoIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DevVersion = true;
    ASSERT_TRUE(QDir().mkpath(ClassHTTP::DownloadFolder()));
    const QString file = WriteFile(
        "QXDownload/up20060.csv", "v32;Batteries;700;7;LiPo 2200;;41;61;2300;185;0.01;3.7;2025-03-04 05:06:07\n");
    ASSERT_TRUE(db->Execute("update Batteries set tbs = 0"));   // the user's own
    db->Commit();
    Open();
    BoxesClosedByReturn boxes;
    boxes.windowsShown = true;
    std::vector<Outcome> outcomes;
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped on the drop window" : "Offline Update");
        QString typed;
        WhenShown<NewName> asked([&](NewName* dialog) {
            EXPECT_TRUE(Keys(dialog, QStringLiteral("ctrl+a x y z")));
            EXPECT_TRUE(WaitFor([&] { return dialog->EditNewName->text() == "xyz"; }, 20000))
                << dialog->EditNewName->text().toStdString();
            typed = dialog->EditNewName->text();
            dialog->PushChange->click();
        });
        if (drop) {
            auto* window = Chosen<DropWindow>("FileOpenDropWindow");
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(DropFiles(window, {file}));
            window->close();
        } else {
            auto* update = qobject_cast<UpdateWindow*>(Chosen("FileDatabaseUpdate"));
            ASSERT_NE(update, nullptr);
            dialogs.files.push_back(file);
            update->PushFileUpdate->click();
            update->close();
        }
        asked.Stop();
        EXPECT_TRUE(asked.Seen()) << boxes.boxes.join("\n").toStdString();
        outcomes.push_back({{typed}, {Stored("select count(*) from Batteries where Name = 'xyz'")}});
        // The next run asks about the same battery again.
        ASSERT_TRUE(db->Execute("delete from Batteries where Name = 'xyz'"));
        db->Commit();
        CloseAllButMain();
    }
    EXPECT_EQ(outcomes[0], (Outcome{{"xyz"}, {"1"}}));
    EXPECT_EQ(outcomes[1], outcomes[0]);
}

// Offline Update of a file another program's lock keeps from being merged: while the merge
// waits, a click into the main window's cells field (the keyboard was in the altitude field)
// and Ctrl+A 6 Return. The program takes the click only after the merge's refusal has come
// up as a box, which blocks the main window: the click waits with the keys, and all reach the
// main window once the box is closed. The keys reach the field the click put them in, never
// the update window (whose Return would start an Online Update) nor the altitude: the field
// shows 6 and, once the other program has let go, the file holds 6 cells, as the same click
// and keys give with the program idle.
TEST_F(DesktopSameKeys, KeysTypedIntoTheMainWindowWhileAnUpdateWaitsStayThere)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DoSave = true;
    ASSERT_TRUE(QDir().mkpath(ClassHTTP::DownloadFolder()));
    const QString file = WriteFile("QXDownload/up20061.csv",
                                   "v32;Batteries;701;4;Pack 701;;20;30;2200;180;0.01;3.7;2025-03-04 05:06:07\n");
    Open();
    const QString keys = QStringLiteral("ctrl+a 6 Return");
    std::vector<Outcome> outcomes;
    for (const bool waits : {false, true}) {
        SCOPED_TRACE(waits ? "an Offline Update waits on the file" : "idle");
        CellsBack(3);
        BoxesClosedByReturn boxes;
        QLineEdit* cells = w->EditMain[0];
        UpdateWindow* update = UpdateWindowAside(cells);
        ASSERT_NE(update, nullptr) << "no update window aside the cells field";
        QSignalSpy online(update->PushUpdate, &QPushButton::clicked);
        // The keyboard was in the altitude field: the click moves it to the cells.
        w->EditMain[1]->setFocus();
        const QPoint at = cells->mapToGlobal(cells->rect().center());
        const auto clickAndType = [&] { return DesktopSession::Click(at) && DesktopSession::Keys(keys); };
        {
            std::optional<ReaderUntilTyped> other;
            if (waits) {
                other.emplace(*db, false);
                other->DoWhileWaiting(clickAndType);
                dialogs.files.push_back(file);
                update->PushFileUpdate->click();
            } else {
                ASSERT_TRUE(clickAndType());
            }
            ASSERT_TRUE(WaitFor(
                [&] {
                    return (!waits || other->Typed()) && !boxes.closing && !ShownBox()
                           && !Keyboard::KeysPending() && w->drv->bat.cells == 6;
                },
                30000))
                << "field " << w->EditMain[0]->text().toStdString() << ", altitude "
                << w->EditMain[1]->text().toStdString();
            if (waits) {
                EXPECT_TRUE(other->TypedInWait());
            }
        }
        ASSERT_TRUE(WaitFor([&] { return Settled(); }, 20000));
        EXPECT_EQ(online.count(), 0) << "no Online Update was started";
        outcomes.push_back({{w->EditMain[0]->text()}, {StoredCells()}});
        update->close();
    }
    EXPECT_EQ(outcomes[0], (Outcome{{"6"}, {"6.000"}}));
    EXPECT_EQ(outcomes[1], outcomes[0]);
}

// The battery editor (Alt+E, B): Weight typed 55 and Ctrl+S, then Ctrl+A 66 typed while the
// save waits for another program that reads the file, then Ctrl+S again. The field shows 66
// after the first save and the file holds 55, then 66, as the same keys give idle.
TEST_F(DesktopSameKeys, AnEditorsFieldWhileItsSaveWaitsOnTheFile)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    auto* editor = OpenedBy<BatDialog>([&] { ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("EditBattery"))); });
    ASSERT_NE(editor, nullptr);
    std::vector<Outcome> outcomes;
    const auto weight = [&] {
        return Stored("select Weight from Batteries where myid = 2");
    };
    for (const bool waits : {false, true}) {
        SCOPED_TRACE(waits ? "another program reads the file" : "idle");
        Outcome outcome;
        ASSERT_TRUE(KeyboardAt(editor));
        editor->EditF[4]->setFocus();
        ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a 4 4 ctrl+s")));
        ASSERT_TRUE(WaitFor([&] { return weight().toDouble() == 44; }, 20000));
        {
            std::optional<ReaderUntilTyped> other;
            if (waits) {
                other.emplace(*db, true);
                other->TypeWhileWaiting(QStringLiteral("ctrl+a 6 6"));
                ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a 5 5 ctrl+s")));
            } else {
                ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a 5 5 ctrl+s ctrl+a 6 6")));
            }
            ASSERT_TRUE(WaitFor(
                [&] {
                    return (!waits || other->Typed()) && !ShownBox()
                           && !Keyboard::KeysPending() && editor->EditF[4]->text() == "66";
                },
                30000))
                << "field " << editor->EditF[4]->text().toStdString();
            if (waits) {
                EXPECT_TRUE(other->TypedInWait());
            }
        }
        outcome.fields << editor->EditF[4]->text();
        outcome.stored << weight();
        ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+s")));
        ASSERT_TRUE(WaitFor([&] { return weight().toDouble() == 66; }, 20000));
        outcome.stored << weight();
        outcomes.push_back(outcome);
    }
    EXPECT_EQ(outcomes[0], (Outcome{{"66"}, {"55.0", "66.0"}}));
    EXPECT_EQ(outcomes[1], outcomes[0]);
    editor->close();
}

}

// The desktop's own file chooser of an Offline Update: the file's path typed into its name
// field at a user's pace, while the field's completion list drops down under the keys (the
// chooser a box that holds the keys typed into the windows it blocks), reaches the field
// whole, and Return opens the file it names: the update merges it.
TEST_F(DesktopSameKeys, APathTypedIntoTheFileChooserReachesItsFieldWhole)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const QString file = WriteFile("up20062.csv",
                                   "v32;Batteries;702;4;Pack 702;;20;30;2200;180;0.01;3.7;2025-03-04 05:06:07\n");
    Open();
    QtDialogHost desktop;
    DialogHost* scripted = SetDialogHost(&desktop);
    auto* update = qobject_cast<UpdateWindow*>(Chosen("FileDatabaseUpdate"));
    ASSERT_NE(update, nullptr);
    QString shown;
    bool listDropped = false;
    WhenShown<QFileDialog> chooser([&](QFileDialog* files) {
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(KeyboardAt(files));
        std::optional<Typist> typist(std::in_place, KeysTyping(file));
        EXPECT_TRUE(WaitFor(
            [&] {
                if (QWidget* popup = QApplication::activePopupWidget(); popup && popup->isVisible())
                    listDropped = true;
                shown = name->text();
                return typist->Done() && (shown == file || !Keyboard::KeysPending());
            },
            60000));
        typist.reset();
        if (shown == file) {
            EXPECT_TRUE(DesktopSession::Keys(QStringLiteral("Return")));
        }
        if (!WaitFor([&] { return !files->isVisible(); }, 20000))
            files->reject();
    });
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

// The path of an Offline Update's file typed into the desktop's chooser, then Return while its
// completion list is down, a click into the main window's cells field and Ctrl+A 6 Return.
// While the list is shown the X server gives it every click and key; the program, busy, reads
// the Return, the click and the keys only after they were all typed, and the Return closes
// the chooser and the list with it. The click reaches the main window all the same and the
// keys its cells field: never the list, nor the update window (whose Return would start an
// Online Update). The field shows 6 and the file holds 6 cells, as with the program idle.
TEST_F(DesktopSameKeys, AClickAndKeysAfterTheChoosersReturnReachTheMainWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DoSave = true;
    const QString file = WriteFile("up20063.csv",
                                   "v32;Batteries;703;4;Pack 703;;20;30;2200;180;0.01;3.7;2025-03-04 05:06:07\n");
    Open();
    QtDialogHost desktop;
    DialogHost* scripted = SetDialogHost(&desktop);
    std::vector<Outcome> outcomes;
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy as Return is typed" : "idle");
        CellsBack(3);
        // A box (the chooser's own, a file it cannot find) is closed by Return and told.
        BoxesClosedByReturn boxes;
        QLineEdit* cells = w->EditMain[0];
        UpdateWindow* update = UpdateWindowAside(cells);
        ASSERT_NE(update, nullptr) << "no update window aside the cells field";
        QSignalSpy online(update->PushUpdate, &QPushButton::clicked);
        w->EditMain[1]->setFocus();
        const QPoint at(cells->mapToGlobal(cells->rect().center()));
        const auto clickAndType = [&] { return DesktopSession::Click(at) && DesktopSession::Keys(QStringLiteral("ctrl+a 6 Return")); };
        bool listDown = false;
        bool typed = false;
        WhenShown<QFileDialog> chooser([&](QFileDialog* files) {
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            ASSERT_TRUE(KeyboardAt(files));
            ASSERT_TRUE(DesktopSession::Keys(KeysTyping(file)));
            listDown = WaitFor(
                [&] {
                    const QWidget* popup = QApplication::activePopupWidget();
                    return name->text() == file && !Keyboard::KeysPending() && popup && popup->isVisible();
                },
                30000);
            if (!listDown) {
                files->reject();
                return;
            }
            // Busy: the program reads nothing until the Return, the click and the keys are
            // all typed. Idle: it closes the chooser before the click.
            if (busy)
                typed = DesktopSession::Keys(QStringLiteral("Return")) && clickAndType();
            else
                typed = DesktopSession::Keys(QStringLiteral("Return"))
                        && WaitFor([&] { return !files->isVisible(); }, 20000);
        });
        ASSERT_TRUE(DesktopSession::Click(update->PushFileUpdate->mapToGlobal(update->PushFileUpdate->rect().center())));
        ASSERT_TRUE(WaitFor([&] { return chooser.Seen() && !ShownBox(); }, 60000));
        chooser.Stop();
        ASSERT_TRUE(listDown) << "the completion list was not down as Return was typed";
        ASSERT_TRUE(typed);
        if (!busy) {
            ASSERT_TRUE(clickAndType());
        }
        EXPECT_TRUE(WaitFor([&] { return !Keyboard::KeysPending() && w->drv->bat.cells == 6; }, 30000))
            << "field " << cells->text().toStdString() << ", altitude " << w->EditMain[1]->text().toStdString();
        ASSERT_TRUE(WaitFor([&] { return Settled(); }, 20000));
        EXPECT_EQ(online.count(), 0) << "no Online Update was started";
        EXPECT_EQ(boxes.boxes, QStringList());
        outcomes.push_back({{cells->text(), w->EditMain[1]->text()}, {StoredCells()}});
        update->close();
    }
    SetDialogHost(scripted);
    EXPECT_EQ(Stored("select count(*) from Batteries where Name = 'Pack 703'"), "1");
    EXPECT_EQ(outcomes[0].fields.value(0), "6");
    EXPECT_EQ(outcomes[0].stored, QStringList{"6.000"});
    EXPECT_EQ(outcomes[1], outcomes[0]);
}

// The main window's battery picker with its list down: Escape, then Down. Idle, Escape closes
// the list and Down picks the next battery in the picker. Busy as both are typed, the program
// reads Down only after Escape closed the list, which the X server gave it: the picker takes
// it all the same, and the drive stores the battery picked, as with the program idle.
TEST_F(DesktopSameKeys, AKeyAfterTheOneThatClosedAPickersListReachesThePicker)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DoSave = true;
    Open();
    ASSERT_GE(w->PopupBat->count(), 2);
    const int first = w->PopupBat->currentIndex();
    std::vector<Outcome> outcomes;
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy as Escape and Down are typed" : "idle");
        ASSERT_TRUE(KeyboardAt(w));
        if (w->PopupBat->currentIndex() != first) {
            w->PopupBat->setFocus();
            ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("Up")));
            ASSERT_TRUE(WaitFor([&] { return w->PopupBat->currentIndex() == first && Settled(); }, 20000));
        }
        w->PopupBat->setFocus();
        ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("alt+Down")));
        ASSERT_TRUE(WaitFor(
            [&] {
                const QWidget* list = QApplication::activePopupWidget();
                return list && list->isVisible() && !Keyboard::KeysPending();
            },
            20000))
            << "the picker's list did not drop down";
        // Busy: the program reads nothing until both keys are typed.
        if (busy) {
            ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("Escape Down")));
        } else {
            ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("Escape")));
            ASSERT_TRUE(WaitFor([] { return !QApplication::activePopupWidget(); }, 20000));
            ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("Down")));
        }
        EXPECT_TRUE(WaitFor([&] { return w->PopupBat->currentIndex() != first && Settled(); }, 20000))
            << "picker " << w->PopupBat->currentText().toStdString();
        ASSERT_TRUE(WaitFor([&] { return Settled(); }, 20000));
        outcomes.push_back({{w->PopupBat->currentText()}, {Stored("select bat_id from DriveSets where myid = 1")}});
    }
    EXPECT_EQ(outcomes[1], outcomes[0]);
}

// The session's first work, begun by keys the program reads only once they are all typed (it
// was busy from its start): a click into the temperature field, Tools > Match Prop (Alt+T, M)
// and Ctrl+A 3 3 Return. The click puts the keys into the temperature field, and Match Prop's
// progress window takes none of them: it shows 33 and the preferences hold 33 °C, as the same
// click and keys give with the program idle. (The program held no key before its first box or
// work: the keys after M were lost, the field kept 15.)
TEST_F(DesktopSameKeys, TheSessionsFirstWorkTakesNoKeyTypedWithIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    AddMotors(2000);
    MarkOwnDocument();
    Open();
    QLineEdit* temperature = w->EditMain[2];
    const QString keys = QStringLiteral("alt+t m ctrl+a 3 3 Return");
    std::vector<Outcome> outcomes;
    // Busy first: the session's first work.
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "all typed while the program is busy" : "idle");
        ASSERT_TRUE(KeyboardAt(w));
        w->EditMain[1]->setFocus();   // the altitude: the click moves the keyboard from it
        // Where the temperature stands once the panel has brought the altitude into view.
        QApplication::processEvents();
        QApplication::processEvents();
        const QPoint at = temperature->mapToGlobal(temperature->rect().center());
        bool typed = false;
        if (busy)
            QTimer::singleShot(0, w, [&] { typed = DesktopSession::Click(at) && DesktopSession::Keys(keys); });
        else
            typed = DesktopSession::Click(at) && DesktopSession::Keys(keys);
        ASSERT_TRUE(WaitFor(
            [&] {
                return typed && !ShownBox() && !Keyboard::KeysPending()
                       && Prefs::Number(Prefs::Key::Temp) == 33;
            },
            60000))
            << "field " << temperature->text().toStdString();
        ASSERT_TRUE(WaitFor([&] { return Settled(); }, 20000));
        outcomes.push_back({{temperature->text()}, {QString::number(Prefs::Number(Prefs::Key::Temp))}});
        TemperatureBack();
    }
    EXPECT_EQ(outcomes[0], (Outcome{{"33"}, {"33"}}));
    EXPECT_EQ(outcomes[1], outcomes[0]);
}

// An Offline Update of a script, whose process stops before its checks until the keys are
// typed: meanwhile a click into the main window (the keyboard was in the update window) and
// Edit > Battery (Alt+E, B). The keys wait for the script's end, as those typed while any other
// work holds the program: the battery editor opens on the drive's battery, and nothing is
// refused, as the same click and keys give with the program idle. (The script held no key:
// the editor opened while the script's process wrote the file, and could not read it.)
TEST_F(DesktopSameKeys, KeysTypedIntoTheMainWindowWhileAnOfflineScriptRunsWaitForIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const QString script = WriteFile("scr0001.txt", "update Motors set Rem = 'scripted' where myid = 1;\n");
    const QString paused = TempPath("script.pid");
    Open();
    const QString keys = QStringLiteral("alt+e b");
    std::vector<Outcome> outcomes;
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "typed while the script runs" : "idle");
        BoxesClosedByReturn boxes;
        QLineEdit* cells = w->EditMain[0];
        UpdateWindow* update = UpdateWindowAside(cells);
        ASSERT_NE(update, nullptr) << "no update window aside the cells field";
        const QPoint at = cells->mapToGlobal(cells->rect().center());
        const auto clickAndType = [&] { return DesktopSession::Click(at) && DesktopSession::Keys(keys); };
        bool typed = false;
        if (running) {
            QFile::remove(paused);
            qputenv("QUARNEL_SCRIPT_PAUSE", QByteArray("checks:") + paused.toLocal8Bit());
            // Once the script's process waits, the user types; then it goes on.
            QTimer look;
            look.setInterval(0);
            QObject::connect(&look, &QTimer::timeout, [&] {
                QFile told(paused);
                if (!told.open(QIODevice::ReadOnly))
                    return;
                const QByteArray pid = told.readAll();
                if (pid.isEmpty())
                    return;
                look.stop();
                typed = clickAndType();
                kill(pid_t(pid.toLongLong()), SIGUSR1);
            });
            look.start();
            dialogs.files.push_back(script);
            update->PushFileUpdate->click();
            look.stop();
            qunsetenv("QUARNEL_SCRIPT_PAUSE");
            EXPECT_EQ(Stored("select Rem from Motors where myid = 1"), "scripted");
            ASSERT_TRUE(db->Execute("update Motors set Rem = '' where myid = 1"));
            db->Commit();
        } else {
            typed = clickAndType();
        }
        BatDialog* editor = nullptr;
        ASSERT_TRUE(WaitFor(
            [&] {
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (auto* shown = qobject_cast<BatDialog*>(window); shown && shown->isVisible())
                        editor = shown;
                return typed && editor && !boxes.closing && !ShownBox()
                       && !Keyboard::KeysPending();
            },
            30000))
            << "no battery editor";
        outcomes.push_back({{editor->EditF[4]->text(), boxes.boxes.join('\n')}, {}});
        editor->close();
        update->close();
    }
    EXPECT_NE(outcomes[0].fields.value(0), "");
    EXPECT_EQ(outcomes[0].fields.value(1), "");
    EXPECT_EQ(outcomes[1], outcomes[0]);
}

// File > Import Data (Alt+F, I), the source's path typed into the desktop's own file chooser
// and Return: the import window comes up and reads what the source has. Return let go at once,
// and Return let go only once the chooser has closed (a finger resting on the key a moment:
// its release goes to the main window beneath, which the reading holds). The keyboard stays
// with the import window from its coming up: no other window takes it meanwhile, and 7 and Tab
// typed after the reading reach it, never the main window behind it, whose cells keep their
// number. (Once the reading ended, the main window took the keyboard back for the release:
// 7 Return stored 74 cells in it.)
TEST_F(DesktopSameKeys, TheImportWindowKeepsTheKeyboardAfterItsReading)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DoSave = true;
    const QString source = TempPath("many.qxd");
    ASSERT_TRUE(WriteImportedMotorsDocument(source, 20000));
    Open();
    QtDialogHost desktop;
    DialogHost* scripted = SetDialogHost(&desktop);
    std::vector<Outcome> outcomes;
    for (const bool restingOnReturn : {false, true}) {
        SCOPED_TRACE(restingOnReturn ? "Return let go once the chooser has closed" : "Return let go at once");
        CellsBack(4);
        // Every window of the program's that has the keyboard once the import window had it.
        QStringList keyboardAfter;
        const QMetaObject::Connection focusSeen =
            QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, [&](QWindow* window) {
                const bool importHadIt = !keyboardAfter.isEmpty();
                if (window && (importHadIt || window->objectName() == QLatin1String("ImportBaseWindow")))
                    keyboardAfter << window->objectName();
            });
        WhenShown<QFileDialog> chooser([&](QFileDialog* files) {
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            ASSERT_TRUE(KeyboardAt(files));
            ASSERT_TRUE(DesktopSession::Keys(KeysTyping(source)));
            if (!WaitFor([&] { return name->text() == source && !Keyboard::KeysPending(); }, 30000)) {
                ADD_FAILURE() << "the path is not in the chooser's field: " << name->text().toStdString();
                files->reject();
                return;
            }
            if (restingOnReturn) {
                EXPECT_TRUE(DesktopSession::KeyDown(QStringLiteral("Return")));
                EXPECT_TRUE(WaitFor([&] { return !files->isVisible(); }, 20000));
                EXPECT_TRUE(DesktopSession::KeyUp(QStringLiteral("Return")));
            } else {
                EXPECT_TRUE(DesktopSession::Keys(QStringLiteral("Return")));
            }
        });
        ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("FileImportDatabase")));
        chooser.Stop();
        ASSERT_TRUE(chooser.Seen());
        ImportBase* import = nullptr;
        ASSERT_TRUE(WaitFor(
            [&] {
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (auto* shown = qobject_cast<ImportBase*>(window); shown && shown->isVisible())
                        import = shown;
                return import && import->Headline->isVisible() && !import->Busy() && !Keyboard::KeysPending()
                       && !ShownBox();
            },
            120000))
            << "the import window did not read the source";
        EXPECT_EQ(import->Headline->text(), "20000 entries");
        // The keyboard is where the window system put it as the import window came up.
        const bool keptIt = WaitFor(
            [&] {
                return QApplication::activeWindow() == import && DesktopSession::KeyboardFocus() == import->winId();
            },
            20000);
        // 7 and Tab: typed into the import window they move its focus, into the main window's
        // cells field they change it and store it.
        const QWidget* focus = import->focusWidget();
        ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("7 Tab")));
        ASSERT_TRUE(WaitFor([&] { return import->focusWidget() != focus || w->EditMain[0]->text() != "4"; }, 20000));
        ASSERT_TRUE(WaitFor([&] { return Settled(); }, 20000));
        QObject::disconnect(focusSeen);
        outcomes.push_back({{w->EditMain[0]->text(), keptIt ? "kept by the import window" : "taken from it",
                             keyboardAfter.join(", ")},
                            {StoredCells()}});
        import->close();
    }
    SetDialogHost(scripted);
    EXPECT_EQ(outcomes[0], (Outcome{{"4", "kept by the import window", "ImportBaseWindow"}, {"4.000"}}));
    EXPECT_EQ(outcomes[1], outcomes[0]);
}

// A click into the main window's cells field, Ctrl+A 6 Return, and a click into the update
// window's protocol, where the user goes on: typed with the program idle, typed while it is
// busy (it reads them all only afterwards), and typed while an Offline Update waits for another
// program's lock. The keys reach the cells field, once the merge has ended, and the keyboard
// stays with the update window, where the user went: the field shows 6, the file holds 6 cells
// and the update window has the keyboard each way. (Taking the click into the main window only
// after the user had gone on, Qt asked the window manager to activate the main window again.)
TEST_F(DesktopSameKeys, KeysHeldForOneWindowLeaveTheKeyboardWithTheOneTheUserWentOnTo)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DoSave = true;
    ASSERT_TRUE(QDir().mkpath(ClassHTTP::DownloadFolder()));
    const QString file = WriteFile("QXDownload/up20064.csv",
                                   "v32;Batteries;704;4;Pack 704;;20;30;2200;180;0.01;3.7;2025-03-04 05:06:07\n");
    Open();
    enum class When { Idle, Busy, Waits };
    std::vector<Outcome> outcomes;
    for (const When when : {When::Idle, When::Busy, When::Waits}) {
        SCOPED_TRACE(when == When::Idle ? "idle" : when == When::Busy ? "all typed while the program is busy"
                                                                      : "an Offline Update waits on the file");
        CellsBack(3);
        QLineEdit* cells = w->EditMain[0];
        UpdateWindow* update = UpdateWindowAside(cells);
        ASSERT_NE(update, nullptr) << "no update window aside the cells field";
        w->EditMain[1]->setFocus();
        const QPoint field = cells->mapToGlobal(cells->rect().center());
        const QPoint protocol = update->Protocol->mapToGlobal(update->Protocol->rect().center());
        const auto act = [field, protocol] {
            return DesktopSession::Click(field) && DesktopSession::Keys(QStringLiteral("ctrl+a 6 Return"))
                   && DesktopSession::Click(protocol);
        };
        {
            std::optional<ReaderUntilTyped> other;
            std::atomic<bool> done = false;
            std::atomic<bool> acted = false;
            std::optional<std::thread> user;
            switch (when) {
            case When::Idle:
                user.emplace([&] {
                    acted = act();
                    done = true;
                });
                break;
            case When::Busy:
                acted = act();
                done = true;
                break;
            case When::Waits:
                other.emplace(*db, true);
                other->DoWhileWaiting(act);
                dialogs.files.push_back(file);
                update->PushFileUpdate->click();
                break;
            }
            ASSERT_TRUE(WaitFor(
                [&] {
                    return (when == When::Waits ? other->Typed() : bool(done)) && Settled() && w->drv->bat.cells == 6
                           && QApplication::activeWindow() == update;
                },
                30000))
                << "field " << cells->text().toStdString() << ", active window "
                << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
            if (user)
                user->join();
            EXPECT_TRUE(when == When::Waits ? other->TypedInWait() : bool(acted));
        }
        ASSERT_TRUE(WaitFor([&] { return DesktopSession::KeyboardFocus() == update->winId(); }, 20000))
            << "the X server gave the keyboard to " << DesktopSession::KeyboardFocus();
        outcomes.push_back({{cells->text(), QApplication::activeWindow() == update ? "update window" : "another"},
                            {StoredCells()}});
        update->close();
    }
    EXPECT_EQ(outcomes[0], (Outcome{{"6", "update window"}, {"6.000"}}));
    for (size_t i = 1; i < outcomes.size(); ++i)
        EXPECT_EQ(outcomes[i], outcomes[0]) << i;
}

// Edit > Recalc All (Alt+E, L) over some thousand motors, stopped as soon as its progress window
// shows: by a click on its Stop, and by Escape typed where the keyboard is (the progress window
// takes none, the main window keeps it). Either way the run ends and stores no motor.
TEST_F(DesktopSameKeys, EscapeTypedDuringATaskStopsItAsItsStopDoes)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DevVersion = true;
    AddMotors(3000);
    ASSERT_TRUE(db->Execute("update Motors set kL = 0"));
    db->Commit();
    MarkOwnDocument();
    Open();
    std::vector<Outcome> outcomes;
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape typed" : "Stop clicked");
        ASSERT_TRUE(KeyboardAt(w));
        // The drive shown was evaluated as the window opened: only Recalc All's motors count.
        const QString before = Stored("select count(*) from Motors where kL <> 0");
        ProgressDialog::ShowAfterMs = 0;
        bool stopped = false;
        WhenShown<ProgressDialog> progress([&](ProgressDialog* shown) {
            EXPECT_EQ(QApplication::activeWindow(), w);
            stopped = escape ? DesktopSession::Keys(QStringLiteral("Escape"))
                             : DesktopSession::Click(shown->PushStop->mapToGlobal(shown->PushStop->rect().center()));
        });
        ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("EditRecalcall")));
        ASSERT_TRUE(WaitFor([&] { return progress.Seen() && !ShownBox() && Settled(); }, 60000));
        progress.Stop();
        EXPECT_TRUE(stopped);
        outcomes.push_back({{}, {Stored("select count(*) from Motors where kL <> 0")}});
        EXPECT_EQ(outcomes.back(), (Outcome{{}, {before}}));
    }
    EXPECT_EQ(outcomes[1], outcomes[0]);
}

// A battery's field changed in its editor, then Ctrl+Q pressed in the main window and held
// down until its question ("not saved yet") has come up, then let go, and the question
// answered Cancel by Escape: the key began the question and is asked once; the program, the
// editor and its change stay.
TEST_F(DesktopSameKeys, AShortcutHeldDownUntilItsQuestionComesActsOnce)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    QPointer<BatDialog> battery = Chosen<BatDialog>("EditBattery");
    ASSERT_TRUE(battery);
    ASSERT_TRUE(KeyboardAt(battery));
    battery->EditF[1]->setFocus();
    ASSERT_TRUE(Keys(battery, "ctrl+a 4 5 Tab"));
    ASSERT_TRUE(WaitFor([&] { return battery->SaveEnabled(); }, 20000));
    ASSERT_TRUE(KeyboardAt(w));
    QtDialogHost desktop;
    DialogHost* scripted = SetDialogHost(&desktop);
    int asked = 0;
    QPointer<QMessageBox> last;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<QMessageBox*>(ShownBox());
        if (!shown || shown == last || !shown->isVisible() || DesktopSession::KeyboardFocus() != shown->winId())
            return;
        last = shown;
        if (++asked == 1) {
            EXPECT_TRUE(DesktopSession::KeyUp(QStringLiteral("ctrl+q")));
            EXPECT_TRUE(DesktopSession::Keys(QStringLiteral("Escape")));
        } else {
            shown->reject();
        }
    });
    look.start();
    ASSERT_TRUE(DesktopSession::KeyDown(QStringLiteral("ctrl+q")));
    EXPECT_TRUE(WaitFor([&] { return asked > 0 && !ShownBox() && Settled(); }, 60000));
    look.stop();
    SetDialogHost(scripted);
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(battery && w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(battery->isVisible());
    EXPECT_TRUE(battery->SaveEnabled());
}

// Tools > Match Prop (Alt+T, M) and Ctrl+D (Add Bookmark) typed at once while the program is
// busy: it reads them together, and Ctrl+D waits behind the scan's progress window (which
// leaves the main window active, its shortcuts with it). It opens the bookmark window once,
// after the scan.
TEST_F(DesktopSameKeys, AShortcutTypedAsATaskBeginsActsOnceAfterIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    AddMotors(2000);
    MarkOwnDocument();
    Open();
    ASSERT_TRUE(KeyboardAt(w));
    // Every bookmark window that came, and whether one came while the scan ran.
    QSet<QWidget*> came;
    bool duringTheScan = false;
    const auto look = [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<BookmarkAdd*>(window) && window->isVisible()) {
                came.insert(window);
                duringTheScan |= ShownProgress() != nullptr;
            }
    };
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, look);
    watch.start();
    bool typed = false;
    QTimer::singleShot(0, w, [&] { typed = DesktopSession::Keys(QStringLiteral("alt+t m ctrl+d")); });
    ASSERT_TRUE(WaitFor(
        [&] {
            look();
            return typed && qobject_cast<BookmarkAdd*>(ShownBox());
        },
        60000));
    ShownBox()->close();
    EXPECT_TRUE(WaitFor([&] { return Settled(); }, 30000))
        << (ShownBox() ? ShownBox()->metaObject()->className() : "");
    watch.stop();
    EXPECT_EQ(came.size(), 1);
    EXPECT_FALSE(duringTheScan) << "the bookmark window came during the scan";
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<BookmarkAdd*>(window))
            window->close();
}
