// The same keys, typed at the same pace, give the same field contents and the same stored
// values whether the program was idle, busy or waiting on the file when they were typed.
// Each case types its keys on the desktop's keyboard once with the program idle and once
// while it works or waits on another program's lock, and compares what the fields show and
// what the file holds.

#include "OtherProgramTest.h"
#include "RedrawInterval.h"
#include "DropFiles.h"
#include "app/Keyboard.h"
#include "app/ProgressDialog.h"
#include "app/QtDialogHost.h"
#include "core/Prefs.h"
#include "dialogs/NewName.h"
#include "dialogs/UpdateWindow.h"
#include "editors/BatDialog.h"
#include "exchange/ClassHTTP.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <optional>
#include <thread>

namespace {

class DesktopSameKeys : public OtherProgramTest {
protected:
    // Keys typed on a thread of their own, as a user types on while the program works.
    class Typist {
    public:
        explicit Typist(const QString& keys)
            : thread_([this, keys] {
                  typed_ = DesktopSession::Keys(keys);
                  done_ = true;
              })
        {
        }
        ~Typist() { thread_.join(); }
        Typist(const Typist&) = delete;
        Typist& operator=(const Typist&) = delete;
        bool Done() const { return done_; }
        bool Typed() const { return done_ && typed_; }

    private:
        std::atomic<bool> done_ = false;
        std::atomic<bool> typed_ = false;
        std::thread thread_;
    };

    // What the keys left: the texts of the fields looked at and the values the file holds.
    struct Outcome {
        QStringList fields;
        QStringList stored;
        friend bool operator==(const Outcome&, const Outcome&) = default;
        friend std::ostream& operator<<(std::ostream& out, const Outcome& o)
        {
            return out << "fields [" << o.fields.join(", ").toStdString() << "], stored ["
                       << o.stored.join(", ").toStdString() << "]";
        }
    };

    // The program has taken every key typed and is done with them: no box, no work, no key
    // held or on its way, no store of the drive to come.
    bool Settled() const
    {
        return !QApplication::activeModalWidget() && !Keyboard::KeysPending() && !w->SaveTimer->isActive()
               && !w->DriveUnsaved();
    }

    // A value of the file as another program reads it.
    QString Stored(const char* select)
    {
        SQLite::Database stored(db->File().toStdString(), SQLite::OPEN_READONLY);
        return QString::fromStdString(stored.execAndGet(select).getString());
    }
    QString StoredCells(int drive = DriveA)
    {
        SQLite::Database stored(db->File().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement read(stored, "select last_U from DriveSets where myid=?");
        read.bind(1, drive);
        return read.executeStep() ? QString::number(read.getColumn(0).getDouble() / 3.7, 'f', 3) : QStringLiteral("none");
    }

    // `count` more motors like the first, with its points and a drive each: Recalc All and
    // Match Prop take a while over them.
    void AddMotors(int count)
    {
        const QString upTo = QStringLiteral("with recursive k(n) as (select 1 union all select n + 1 from k where n < %1) ")
                                 .arg(count);
        ASSERT_TRUE(db->Execute(upTo + "insert into Motors(myid, Name, custom, meas, Imax, Weight, mgear_id, mesc_id, kV, "
                                       "Rm, K, MvK, kL, WireDia, ts) select 1000 + n, 'Copy ' || n, custom, meas, Imax, "
                                       "Weight, mgear_id, mesc_id, kV, Rm, K, MvK, kL, WireDia, ts from k, Motors "
                                       "where Motors.myid = 1"));
        ASSERT_TRUE(db->Execute(upTo + "insert into MData(myid, motor_id, prop_id, U, I, n, IsNoLoad) select "
                                       "1000 + 10 * k.n + MData.myid, 1000 + k.n, prop_id, U, I, MData.n, IsNoLoad from k, "
                                       "MData where motor_id = 1"));
        ASSERT_TRUE(db->Execute(upTo + "insert into DriveSets(myid, Name, mot_id, esc_id, bat_id, gear_id, prop_id, "
                                       "last_U, Imatch, match, weight, last_I, ts) select 1000 + n, 'Copy ' || n, "
                                       "1000 + n, esc_id, bat_id, gear_id, prop_id, last_U, Imatch, match, weight, "
                                       "last_I, ts from k, DriveSets where DriveSets.myid = 1"));
        db->Commit();
    }

    // The keys that type a path: its letters and digits as they stand, the rest by name.
    static QString KeysTyping(const QString& path)
    {
        QStringList keys;
        const std::map<QChar, QString> named = {
            {'/', "slash"}, {'.', "period"}, {'-', "minus"}, {'_', "underscore"}, {' ', "space"}};
        for (const QChar c : path)
            keys << (named.count(c) ? named.at(c) : QString(c));
        return keys.join(' ');
    }

    // The Database Update window opened from the main window's bar and moved aside, as a user
    // drags it, so that the control can be clicked: none when it did not open or stays over it.
    UpdateWindow* UpdateWindowAside(const QWidget* control)
    {
        auto* update = qobject_cast<UpdateWindow*>(Chosen("FileDatabaseUpdate"));
        if (!update || !KeyboardAt(update))
            return nullptr;
        const QRect field(control->mapToGlobal(QPoint(0, 0)), control->size());
        const QRect screen = update->screen()->availableGeometry();
        const int left = field.center().x() > screen.center().x() ? screen.left()
                                                                  : screen.right() - update->frameGeometry().width();
        update->move(left, update->frameGeometry().top());
        return WaitFor([&] { return !update->frameGeometry().intersects(field); }, 20000) ? update : nullptr;
    }

    // The cells typed back to `cells` and stored, idle, between the runs of a case.
    void CellsBack(int cells)
    {
        ASSERT_TRUE(KeyboardAt(w));
        w->EditMain[0]->setFocus();
        ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a %1 Return").arg(cells)));
        ASSERT_TRUE(WaitFor([&] { return w->drv->bat.cells == cells && Settled(); }, 20000));
    }
};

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
                    return (!waits || other->Typed()) && !boxes.closing && !QApplication::activeModalWidget()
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
                    return typed && !QApplication::activeModalWidget() && !Keyboard::KeysPending()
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

// Tools > Match Prop (Alt+T, M) and at once Ctrl+A 600 Return in the altitude field: idle,
// and while another program reads the file, which keeps the scan's marks waiting until the
// keys are typed, typed while the program is busy with the Tools menu open (the menu
// has the keyboard as they are typed: M, which chooses Match Prop and closes the menu, and
// the keys after it), and all typed while the program is busy before the menu opens (it
// reads them at once: the keys after M wait behind the scan's progress window). The scan's
// progress window takes no key, and the scan view it shows at its end (which moves the
// focus off the supply field it disables) takes none from the field they were typed into:
// it shows 600 and the preferences hold 600 m each way.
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
        ASSERT_TRUE(DesktopSession::Keys(QStringLiteral("ctrl+a 0 Return")));
        ASSERT_TRUE(WaitFor([&] { return Prefs::Number(Prefs::Key::Altitude) == 0 && Settled(); }, 20000));
        const QString keys = QStringLiteral("ctrl+a 6 0 0 Return");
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
                           && !QApplication::activeModalWidget() && !Keyboard::KeysPending()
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
                    return (!waits || other->Typed()) && !boxes.closing && !QApplication::activeModalWidget()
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
                    return (!waits || other->Typed()) && !QApplication::activeModalWidget()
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
    EXPECT_TRUE(WaitFor([&] { return chooser.Seen() && !QApplication::activeModalWidget(); }, 60000));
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
        ASSERT_TRUE(WaitFor([&] { return chooser.Seen() && !QApplication::activeModalWidget(); }, 60000));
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
