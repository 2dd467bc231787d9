// Keys typed while the program works, the way a user meets it on a loaded day: a large
// document typed into as it opens, another window gone on to during a task, dead keys typed
// while a save waits, keys after a Return that waits, an editor closed during a task, Escape
// into a run's own window. Each is typed once idle and once busy, and the two compared.

#include "SameKeysFixture.h"
#include "ShownBox.h"
#include "app/QtDialogHost.h"
#include "dialogs/ImportBase.h"
#include "editors/BatDialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>

#include <SQLiteCpp/Database.h>

#include <memory>
#include <optional>

namespace {

using DesktopBusyKeys = DesktopSameKeys;

// A document of 100,000 drives, typed into as its window shows, at a typist's pace of 150 ms
// a key, while the program reads nothing: a click into the temperature field and Tools > Match
// Prop (Alt+T, M), Ctrl+A 3 3 Return, which the scan over every drive finds read with the key
// that began it. The field shows 33 and the preferences hold
// 33 °C, as the same click and keys give with the program idle. (The program aborted here,
// its held keys' list broken as Match Prop began.)
TEST_F(DesktopBusyKeys, AHundredThousandDrivesTakeTheKeysTypedAsTheirWindowShows)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    AddMotors(100000);
    MarkOwnDocument();
    Prefs::Set(Prefs::Key::Temp, 15);
    Open();
    QLineEdit* temperature = w->EditMain[2];
    std::vector<Outcome> outcomes;
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "typed while the program reads nothing, as its window shows" : "idle");
        if (!busy) {
            ASSERT_TRUE(WaitFor([&] { return Settled(); }, 60000));
        }
        ASSERT_TRUE(KeyboardAt(w));
        const QPoint at = temperature->mapToGlobal(temperature->rect().center());
        const auto clickAndType = [at] {
            return DesktopSession::Click(at) && DesktopSession::Keys(QStringLiteral("alt+t m ctrl+a 3 3 Return"), 150);
        };
        // Busy: the program, still taking the document in, reads the click and the keys only
        // once they are all typed.
        std::optional<Typist> typist;
        bool typed = false;
        if (busy)
            QTimer::singleShot(0, w, [&] { typed = clickAndType(); });
        else
            typist.emplace(clickAndType);
        ASSERT_TRUE(WaitFor(
            [&] {
                return (busy ? typed : typist->Done()) && !ShownBox() && !ShownProgress() && !Keyboard::KeysPending()
                       && Prefs::Number(Prefs::Key::Temp) == 33;
            },
            120000))
            << "field " << temperature->text().toStdString();
        EXPECT_TRUE(busy ? typed : typist->Typed());
        ASSERT_TRUE(WaitFor([&] { return Settled(); }, 60000));
        outcomes.push_back({{temperature->text()}, {QString::number(Prefs::Number(Prefs::Key::Temp))}});
        TemperatureBack();
    }
    EXPECT_EQ(outcomes[0], (Outcome{{"33"}, {"33"}}));
    EXPECT_EQ(outcomes[1], outcomes[0]);
}

// Edit > Recalc All (Alt+E, L) over some thousand motors; while its progress window shows, the
// user goes on to the battery editor (the window manager gives it the keyboard, as for a click on
// its frame) and types Ctrl+A 1 2 into its weight; once the run has ended, 4 5. The keys reach the editor in their order and the
// keyboard stays with it: its weight shows 1245 and the main window's cells keep their number,
// as with the program idle. (As the run ended, the main window took the keyboard from the editor
// in front: 4 5 went into the cells.)
TEST_F(DesktopBusyKeys, TheWindowGoneOnToDuringATaskKeepsTheKeyboardWhenItEnds)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DevVersion = true;
    AddMotors(20000);
    MarkOwnDocument();
    Open();
    auto* editor = OpenedBy<BatDialog>([&] { ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("EditBattery"))); });
    ASSERT_NE(editor, nullptr);
    QLineEdit* weight = editor->EditF[4];
    std::vector<Outcome> outcomes;
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "typed while Recalc All runs" : "idle");
        CellsBack(3);
        weight->setFocus();
        bool typed = false;
        if (busy) {
            WhenShown<ProgressDialog> progress([&](ProgressDialog*) {
                typed = DesktopSession::ActivateWindow(editor->winId())
                        && WaitFor([&] { return DesktopSession::KeyboardFocus() == editor->winId(); }, 20000)
                        && DesktopSession::Keys(QStringLiteral("ctrl+a 1 2"));
            });
            ASSERT_TRUE(KeyboardAt(w));
            ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("EditRecalcall")));
            ASSERT_TRUE(WaitFor([&] { return progress.Seen() && !ShownProgress(); }, 120000));
            progress.Stop();
        } else {
            typed = KeyboardAt(editor) && DesktopSession::Keys(QStringLiteral("ctrl+a 1 2"));
        }
        ASSERT_TRUE(typed);
        ASSERT_TRUE(WaitFor([&] { return !Keyboard::KeysPending() && weight->text() == "12" && Settled(); }, 30000))
            << "weight " << weight->text().toStdString();
        ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("4 5")));
        ASSERT_TRUE(WaitFor([&] { return weight->text() == "1245" || w->EditMain[0]->text() != "3"; }, 20000));
        outcomes.push_back({{weight->text(), w->EditMain[0]->text(),
                             QApplication::activeWindow() == editor ? "the editor has the keyboard" : "another"},
                            {}});
    }
    EXPECT_EQ(outcomes[0], (Outcome{{"1245", "3", "the editor has the keyboard"}, {}}));
    EXPECT_EQ(outcomes[1], outcomes[0]);
    editor->close();
}

// The battery editor's name on a German and on a French desktop: Ctrl+A Pack and Ctrl+S, whose
// save waits for another program that writes the file until the user has typed on: a space,
// Caf, the dead acute and e, a space, the dead circumflex and o. The name shows "Pack Café ô", as the same keys give idle, and Ctrl+S stores it: the
// letters composed from the dead keys stand in their place among the others. (They came first:
// "Packéô Caf ".)
TEST_F(DesktopBusyKeys, LettersComposedFromDeadKeysKeepTheirPlaceWhileASaveWaits)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // The input method composes by the desktop's table of its language.
    qputenv("LC_CTYPE", "C.UTF-8");
    const EnglishAfter english;
    Open();
    auto* editor = OpenedBy<BatDialog>([&] { ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("EditBattery"))); });
    ASSERT_NE(editor, nullptr);
    QLineEdit* name = editor->Combo->lineEdit();
    const QString typedMeanwhile = QStringLiteral("space C a f dead_acute e space dead_circumflex o");
    const auto stored = [&] { return Stored("select Name from Batteries where myid = 2"); };
    for (const DesktopLanguage& desktop : {EnglishAndGerman()[1], French()}) {
        SCOPED_TRACE(desktop.name);
        ASSERT_TRUE(Use(desktop));
        std::vector<Outcome> outcomes;
        for (const bool waits : {false, true}) {
            SCOPED_TRACE(waits ? "typed while the save waits on the file" : "idle");
            BoxesClosedByReturn boxes;
            ASSERT_TRUE(KeyboardAt(editor));
            name->setFocus();
            {
                std::optional<ReaderUntilTyped> other;
                if (waits) {
                    other.emplace(*db, true, true);
                    other->TypeWhileWaiting(typedMeanwhile);
                    ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a P a c k ctrl+s")));
                } else {
                    ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a P a c k ctrl+s ") + typedMeanwhile));
                }
                ASSERT_TRUE(WaitFor(
                    [&] {
                        return (!waits || other->Typed()) && !boxes.closing && !ShownBox() && !Keyboard::KeysPending()
                               && name->text().size() >= 11;
                    },
                    30000))
                    << "name " << name->text().toStdString();
                if (waits) {
                    EXPECT_TRUE(other->TypedInWait());
                }
                EXPECT_TRUE(boxes.boxes.isEmpty()) << boxes.boxes.join('\n').toStdString();
            }
            const QString shown = name->text();
            ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+s")));
            ASSERT_TRUE(WaitFor([&] { return stored() == shown && !ShownBox(); }, 20000)) << stored().toStdString();
            outcomes.push_back({{shown}, {stored()}});
            // The name as it was, for the next run.
            ASSERT_TRUE(KeyboardAt(editor));
            ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a L i P o ctrl+s")));
            ASSERT_TRUE(WaitFor([&] { return stored() == "LiPo"; }, 20000));
        }
        EXPECT_EQ(outcomes[0], (Outcome{{QStringLiteral("Pack Café ô")}, {QStringLiteral("Pack Café ô")}}));
        EXPECT_EQ(outcomes[1], outcomes[0]);
    }
    editor->close();
}

// The cells field, automatic saving on: Ctrl+A 5 Return 1 2 (or Return BackSpace 1 2 3 4) at a
// fast typist's pace, while another program that writes the file holds it: the store of the 5
// waits, gives up and says so in a box (closed by Return), and the other program lets go. The keys typed after the Return are typed, never applied: the
// field shows 512 (or 1234), and the file holds 5 cells once the other program has let go, as
// the same keys give idle. (The store took the keys typed after it: 512 cells were stored, or the
// empty field was applied.)
TEST_F(DesktopBusyKeys, KeysTypedAfterAReturnThatWaitsAreTypedNotApplied)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DoSave = true;
    Open();
    struct Case {
        const char* after;
        const char* field;
    };
    for (const Case c : {Case{"1 2", "512"}, Case{"BackSpace 1 2 3 4", "1234"}}) {
        SCOPED_TRACE(c.after);
        std::vector<Outcome> outcomes;
        for (const bool waits : {false, true}) {
            SCOPED_TRACE(waits ? "the store waits on the file" : "idle");
            CellsBack(3);
            BoxesClosedByReturn boxes;
            ASSERT_TRUE(KeyboardAt(w));
            QLineEdit* cells = w->EditMain[0];
            cells->setFocus();
            {
                // Another program that writes the file holds its lock until the box has come.
                std::unique_ptr<SQLite::Database> other;
                if (waits) {
                    other = std::make_unique<SQLite::Database>(db->File().toStdString(), SQLite::OPEN_READWRITE);
                    other->exec("begin immediate");
                }
                QTimer letGo;
                letGo.setInterval(0);
                QObject::connect(&letGo, &QTimer::timeout, [&] {
                    if (ShownBox())
                        other.reset();
                });
                letGo.start();
                ASSERT_TRUE(
                    DesktopSession::Keys(QStringLiteral("ctrl+a 5 Return ") + QString::fromLatin1(c.after), 12));
                ASSERT_TRUE(WaitFor(
                    [&] {
                        return !other && !boxes.closing && !ShownBox() && !Keyboard::KeysPending()
                               && cells->text() == QLatin1String(c.field);
                    },
                    30000))
                    << "field " << cells->text().toStdString();
                EXPECT_EQ(boxes.boxes.size(), waits ? 1 : 0) << boxes.boxes.join('\n').toStdString();
            }
            // Once the other program has let go, the 5 is stored.
            ASSERT_TRUE(WaitFor([&] { return !w->DriveUnsaved() && !w->SaveTimer->isActive() && StoredCells() == "5.000"; },
                                30000))
                << StoredCells().toStdString();
            outcomes.push_back({{cells->text(), QString::number(w->drv->bat.cells)}, {StoredCells()}});
            // The field's typed text given up, for the next run.
            ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a 5 Return")));
            ASSERT_TRUE(WaitFor([&] { return cells->text() == "5" && !cells->isModified() && Settled(); }, 20000));
        }
        EXPECT_EQ(outcomes[0], (Outcome{{QLatin1String(c.field), "5"}, {"5.000"}}));
        EXPECT_EQ(outcomes[1], outcomes[0]);
    }
}

// The battery editor in front while Edit > Recalc All runs: Ctrl+W, then Ctrl+A 7 Return. The
// editor closes, and the keys after it reach the main window, which the window manager gave the
// keyboard back to: its cells show 7, as when the user closes the editor with the program idle
// and types on. (The keys after Ctrl+W were lost.)
TEST_F(DesktopBusyKeys, TheKeysAfterAnEditorClosedDuringATaskReachTheMainWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DevVersion = true;
    Globals::DoSave = true;
    AddMotors(3000);
    MarkOwnDocument();
    Open();
    std::vector<Outcome> outcomes;
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "typed while Recalc All runs" : "idle");
        CellsBack(3);
        w->EditMain[0]->setFocus();
        QPointer<BatDialog> editor = OpenedBy<BatDialog>([&] { ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("EditBattery"))); });
        ASSERT_TRUE(editor);
        bool typed = false;
        if (busy) {
            ASSERT_TRUE(KeyboardAt(w));
            WhenShown<ProgressDialog> progress([&](ProgressDialog*) {
                typed = DesktopSession::ActivateWindow(editor->winId())
                        && WaitFor([&] { return DesktopSession::KeyboardFocus() == editor->winId(); }, 20000)
                        && DesktopSession::Keys(QStringLiteral("ctrl+w ctrl+a 7 Return"));
            });
            ASSERT_TRUE(ChosenByKeys(w, QStringLiteral("EditRecalcall")));
            ASSERT_TRUE(WaitFor([&] { return progress.Seen() && !ShownProgress(); }, 120000));
            progress.Stop();
        } else {
            typed = KeyboardAt(editor) && DesktopSession::Keys(QStringLiteral("ctrl+w"))
                    && WaitFor([&] { return !editor || !editor->isVisible(); }, 20000) && KeyboardAt(w)
                    && DesktopSession::Keys(QStringLiteral("ctrl+a 7 Return"));
        }
        ASSERT_TRUE(typed);
        ASSERT_TRUE(WaitFor([&] { return !Keyboard::KeysPending() && w->drv->bat.cells == 7 && Settled(); }, 30000))
            << "cells " << w->EditMain[0]->text().toStdString();
        outcomes.push_back({{w->EditMain[0]->text(), editor && editor->isVisible() ? "editor open" : "editor closed"},
                            {StoredCells()}});
    }
    EXPECT_EQ(outcomes[0], (Outcome{{"7", "editor closed"}, {"7.000"}}));
    EXPECT_EQ(outcomes[1], outcomes[0]);
}

// File > Import Data... of a document of 200,000 motors: as soon as the import window reads
// them, Escape typed into it, and a click on its Stop. Either ends the reading: the window lists
// only the part read before, far less than the whole. (Escape did nothing:
// the window read every motor.)
TEST_F(DesktopBusyKeys, EscapeTypedIntoTheImportWindowStopsItsReadingAsStopDoes)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const QString source = TempPath("many.qxd");
    ASSERT_TRUE(WriteImportedMotorsDocument(source, 200000));
    Open();
    QtDialogHost desktop;
    DialogHost* scripted = SetDialogHost(&desktop);
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape typed into it" : "Stop clicked");
        WhenShown<QFileDialog> chooser([&](QFileDialog* files) {
            ASSERT_TRUE(KeyboardAt(files));
            ASSERT_TRUE(DesktopSession::Keys(KeysTyping(source) + QStringLiteral(" Return")));
        });
        // Once it reads: Escape or Stop.
        bool stopped = false;
        QTimer look;
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* import = qobject_cast<ImportBase*>(window); import && import->isVisible() && import->Busy()) {
                    look.stop();
                    const QPoint stop = import->StopButton->mapToGlobal(import->StopButton->rect().center());
                    stopped = escape ? KeyboardAt(import) && DesktopSession::Keys(QStringLiteral("Escape"))
                                     : DesktopSession::Click(stop);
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
                return stopped && import && !import->Busy() && !Keyboard::KeysPending() && !ShownBox();
            },
            120000));
        look.stop();
        chooser.Stop();
        const int listed = import->Headline->text().section(QLatin1Char(' '), 0, 0).toInt();
        EXPECT_LT(listed, 200000) << import->Headline->text().toStdString() << ", " << import->Busy();
        EXPECT_TRUE(import->isVisible()) << "the window stays, with what it read";
        import->close();
        CloseAllButMain();
    }
    SetDialogHost(scripted);
}

}
