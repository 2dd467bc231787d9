// The program's message boxes on a desktop whose window manager frames them, as a user
// meets them: each box stands over the window it asks about, from the first box of a
// session on.

#include "DesktopFixture.h"
#include "ShownBox.h"
#include "DropFiles.h"
#include "app/QtDialogHost.h"
#include "app/WindowPlace.h"
#include "core/ShownText.h"
#include "editors/BatDialog.h"
#include "editors/ConstantsWindow.h"
#include "editors/PropDialog.h"
#include "mainwindow/MainWindow.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <SQLiteCpp/Database.h>

#include <functional>

namespace {

class DesktopBoxes : public DesktopTest {
protected:
    // A box of the desktop's as it stood once the window manager had shown it: mapped and
    // framed, the keyboard in it, its frame where the X server has it.
    struct Box {
        bool seen = false;
        QString text, explanation;
        QPointer<QWidget> over;          // the window the box belongs to
        QRect frame, overFrame;          // the box's and that window's frames, as the X server has them
        QList<unsigned long> stacking;   // the windows from bottom to top
        unsigned long id = 0, overId = 0;
    };
    // Runs `act`, which makes a box of the desktop's come; the box is looked at once it
    // stands settled and answered with its button `answer`.
    static Box WhenBoxShows(const std::function<void()>& act, const QString& answer)
    {
        return WhenBoxesShow(act, {answer}).front();
    }
    // The same for boxes that come one after the other, each answered with its button of
    // `answers` in turn; as many boxes as answers (those that did not come unseen).
    static std::vector<Box> WhenBoxesShow(const std::function<void()>& act, const QStringList& answers)
    {
        std::vector<Box> boxes(static_cast<size_t>(answers.size()));
        size_t next = 0;
        QPointer<QMessageBox> answered;
        QtDialogHost desktop;
        DialogHost* scripted = SetDialogHost(&desktop);
        QTimer look;
        look.setInterval(20);
        const QDeadlineTimer limit(120000);
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* shown = qobject_cast<QMessageBox*>(ShownBox());
            if (next >= boxes.size() || !shown || shown == answered || !shown->isVisible()
                || (WindowPlace::Placing(shown) && !limit.hasExpired()))
                return;
            Box& box = boxes[next];
            // Settled: the window manager has framed it and given it the keyboard, and the
            // program has ended placing it.
            const QRect frame = DesktopSession::FrameOf(shown->winId());
            if (frame.isEmpty() || DesktopSession::KeyboardFocus() != shown->winId() || WindowPlace::Placing(shown)) {
                if (limit.hasExpired()) {
                    ADD_FAILURE() << "the box " << shown->text().toStdString() << " does not settle";
                    shown->reject();
                }
                return;
            }
            box.seen = true;
            box.text = shown->text();
            box.explanation = shown->informativeText();
            box.frame = frame;
            box.id = shown->winId();
            box.over = shown->parentWidget() ? shown->parentWidget()->window() : nullptr;
            if (box.over) {
                box.overId = box.over->winId();
                box.overFrame = DesktopSession::FrameOf(box.overId);
            }
            box.stacking = DesktopSession::Stacking();
            const QString answer = answers[static_cast<qsizetype>(next)];
            ++next;
            answered = shown;
            for (QAbstractButton* button : shown->buttons())
                if (button->text() == answer) {
                    button->click();
                    return;
                }
            ADD_FAILURE() << "no button " << answer.toStdString() << " in the box " << box.text.toStdString();
            shown->reject();
        });
        look.start();
        act();
        WaitFor([&] { return next == boxes.size() && !ShownBox(); }, 60000);
        look.stop();
        SetDialogHost(scripted);
        return boxes;
    }
    // Where a box stands over its window: centred over the window's frame, wholly on the
    // screen. Empty when it does; else where each stands.
    static QString NotOver(const Box& box)
    {
        const QPoint off = box.frame.center() - box.overFrame.center();
        if (!box.overFrame.isEmpty() && std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1
            && QRect(0, 0, 1366, 768).contains(box.frame))
            return {};
        const auto at = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        return QStringLiteral("the box at %1, its window at %2").arg(at(box.frame), at(box.overFrame));
    }
    // A question about an editor's unsaved record, asked from the main window: the box
    // stands over the editor, the editor in front of the main window and the box in front
    // of both, and it names the record.
    void ExpectOverItsEditor(const Box& box, const ComponentEditor* editor, const QString& names,
                             const QString& question = QStringLiteral("Save Changes?"))
    {
        ASSERT_TRUE(box.seen) << "no box";
        EXPECT_EQ(box.text, question);
        EXPECT_EQ(box.explanation, names);
        EXPECT_EQ(box.over, editor);
        const QString notOver = NotOver(box);
        EXPECT_TRUE(notOver.isEmpty()) << notOver.toStdString();
        const qsizetype boxAt = box.stacking.indexOf(box.id), editorAt = box.stacking.indexOf(box.overId),
                        mainAt = box.stacking.indexOf(w->winId());
        EXPECT_EQ(boxAt, box.stacking.size() - 1) << "the box is in front";
        EXPECT_GT(editorAt, mainAt) << "the editor is in front of the main window";
    }
};

// The first box of a session, on a German desktop: the thrust constants window's refusal of
// a speed that is no number, after Return. It stands centred over the constants window as
// every later box does, by its final size and its own frame as the X server has them (placed
// by what Qt kept of its frame, it stood off the window, on a busy machine at the screen's
// top left corner).
TEST_F(DesktopBoxes, TheFirstBoxOfASessionStandsOverItsWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const EnglishAfter english;
    ASSERT_TRUE(Use(EnglishAndGerman()[1]));
    Open();
    auto* prop = qobject_cast<PropDialog*>(Chosen("EditPropeller"));
    ASSERT_TRUE(prop);
    ASSERT_TRUE(Front(prop));
    QTest::mouseClick(prop->GenerateThr, Qt::LeftButton);
    QPointer<ConstantsWindow> thrust = prop->ThrConstantsDW;
    ASSERT_TRUE(thrust);
    ASSERT_TRUE(KeyboardAt(thrust));
    thrust->EditF[0]->setFocus();
    const Box box = WhenBoxShows([&] { ASSERT_TRUE(Keys(thrust, "8 0 0 0 x Tab 5 Return")); }, "OK");
    ASSERT_TRUE(box.seen) << "no box";
    EXPECT_TRUE(box.text.contains("8000x")) << box.text.toStdString();
    EXPECT_EQ(box.over, thrust.data());
    const QString notOver = NotOver(box);
    EXPECT_TRUE(notOver.isEmpty()) << notOver.toStdString();
}

// A battery's field changed in its editor, then "New Battery" picked in the main window's
// battery picker: the question stands over the battery editor, which comes to the front
// (it stood over the main window, the editor hidden behind it).
TEST_F(DesktopBoxes, SaveChangesForAPickInTheMainWindowStandsOverTheEditor)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    QPointer<BatDialog> battery = qobject_cast<BatDialog*>(Chosen("EditBattery"));
    ASSERT_TRUE(battery);
    const QString name = battery->bat.Name;
    ASSERT_FALSE(name.isEmpty());
    ASSERT_TRUE(KeyboardAt(battery));
    battery->EditF[1]->setFocus();
    ASSERT_TRUE(Keys(battery, "ctrl+a 4 5 Tab"));
    ASSERT_TRUE(WaitFor([&] { return battery->SaveEnabled(); }, 20000));

    ASSERT_TRUE(KeyboardAt(w));
    w->PopupBat->setFocus();
    const Box box = WhenBoxShows([&] { ASSERT_TRUE(Keys(w, "alt+Down End Return")); }, "Don't save");
    ExpectOverItsEditor(box, battery,
                        QStringLiteral("Your changes to the battery \"%1\" in the \"Battery\" window are not saved yet.")
                            .arg(ShownText::Isolated(name)));
    // Not saved: the editor has gone on to the new battery.
    ASSERT_TRUE(battery);
    EXPECT_EQ(battery->bat.id, 0);
    EXPECT_FALSE(battery->SaveEnabled());
}

// The propeller's thrust constants generated and Set (the propeller editor holds them,
// unsaved), then Ctrl+Q typed in the main window: the question stands over the propeller
// editor, which comes to the front; Cancel keeps the program, the editor and its changes.
TEST_F(DesktopBoxes, SaveChangesAtQuitStandsOverTheEditor)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    QPointer<PropDialog> prop = qobject_cast<PropDialog*>(Chosen("EditPropeller"));
    ASSERT_TRUE(prop);
    ASSERT_TRUE(Front(prop));
    QTest::mouseClick(prop->GenerateThr, Qt::LeftButton);
    QPointer<ConstantsWindow> thrust = prop->ThrConstantsDW;
    ASSERT_TRUE(thrust);
    ASSERT_TRUE(KeyboardAt(thrust));
    thrust->EditF[0]->setFocus();
    ASSERT_TRUE(Keys(thrust, "1 0 0 0 0 Tab 1 0 0 0 Return"));
    ASSERT_TRUE(WaitFor([&] { return thrust && thrust->ButtonSet->isEnabled(); }, 20000));
    QTest::mouseClick(thrust->ButtonSet, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return prop->SaveEnabled(); }, 20000));
    const QString constant = prop->EditF[4]->text();
    const QString name = prop->Prop.Name;

    ASSERT_TRUE(KeyboardAt(w));
    const Box box = WhenBoxShows([&] { ASSERT_TRUE(Keys(w, "ctrl+q")); }, "Cancel");
    ExpectOverItsEditor(box, prop,
                        QStringLiteral("Your changes to the propeller \"%1\" in the \"Propeller\" window are not saved yet.")
                            .arg(ShownText::Isolated(name)));
    ASSERT_TRUE(prop && w);
    EXPECT_TRUE(prop->isVisible());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(prop->SaveEnabled());
    EXPECT_EQ(prop->EditF[4]->text(), constant);
}

// A battery received with an update, changed in its editor, then Ctrl+Q typed in the main
// window and "Save" answered: "Do you really want to modify this database entry?" stands
// over the battery editor, in front, and names the battery (it stood over the main window at
// the screen's centre and named nothing); "No" keeps the program, the editor and the change.
TEST_F(DesktopBoxes, TheQuestionAfterSaveStandsOverItsEditor)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Open();
    QPointer<BatDialog> battery = qobject_cast<BatDialog*>(Chosen("EditBattery"));
    ASSERT_TRUE(battery);
    const QString name = battery->bat.Name;
    ASSERT_FALSE(name.isEmpty());
    ASSERT_TRUE(db->Execute("update Batteries set tbs=4 where myid=?", {battery->bat.id}));
    ASSERT_TRUE(KeyboardAt(battery));
    battery->EditF[1]->setFocus();
    ASSERT_TRUE(Keys(battery, "ctrl+a 4 6 Tab"));
    ASSERT_TRUE(WaitFor([&] { return battery->SaveEnabled(); }, 20000));
    const QString typed = battery->EditF[1]->text();

    ASSERT_TRUE(KeyboardAt(w));
    const std::vector<Box> boxes = WhenBoxesShow([&] { ASSERT_TRUE(Keys(w, "ctrl+q")); }, {"Save", "No"});
    ASSERT_EQ(boxes.size(), 2u);
    ExpectOverItsEditor(boxes[0], battery,
                        QStringLiteral("Your changes to the battery \"%1\" in the \"Battery\" window are not saved yet.")
                            .arg(ShownText::Isolated(name)));
    ExpectOverItsEditor(boxes[1], battery,
                        QStringLiteral("The battery \"%1\" in the \"Battery\" window came with a database update: Yes "
                                       "writes your changes over it.")
                            .arg(ShownText::Isolated(name)),
                        QStringLiteral("Do you really want to modify this database entry?"));
    ASSERT_TRUE(battery && w);
    EXPECT_TRUE(battery->isVisible());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(battery->SaveEnabled());
    EXPECT_EQ(battery->EditF[1]->text(), typed);
}

// The drop window (developer build) opened while another program reads the file: the box
// saying that the rows of the latest update could not be marked stands over the drop window,
// which came up with its update window, and once it is answered both stand in front of the
// main window (it stood over the main window, which then came in front of them). A file
// dropped on it from another program that has the keyboard, which cannot be read: its box
// stands over the drop window (it stood at the screen's centre).
TEST_F(DesktopBoxes, TheDropWindowsBoxesStandOverIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Globals::DevVersion = true;
    ASSERT_TRUE(db->Execute("update Batteries set tbs = 5 where myid = 2"));   // of the latest update
    db->Commit();
    Open();
    QPointer<DropWindow> drop;
    {
        // Another program reads the file: the program's own reads go on, its writes wait.
        SQLite::Database other(db->File().toStdString(), SQLite::OPEN_READONLY);
        other.exec("begin");
        other.exec("select count(*) from Motors");
        const Box box = WhenBoxShows([&] { drop = Chosen<DropWindow>("FileOpenDropWindow"); }, "OK");
        ASSERT_TRUE(box.seen) << "no box";
        EXPECT_TRUE(box.text.startsWith("The drop window could not mark the rows of the latest update"))
            << box.text.toStdString();
        ASSERT_TRUE(drop);
        EXPECT_EQ(box.over, drop.data());
        const QString notOver = NotOver(box);
        EXPECT_TRUE(notOver.isEmpty()) << notOver.toStdString();
    }
    const auto inFrontOfMain = [&](const QWidget* window) {
        const QList<unsigned long> stacking = DesktopSession::Stacking();
        return stacking.indexOf(window->winId()) > stacking.indexOf(w->winId());
    };
    QWidget* update = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("UpdateWindow") && window->isVisible())
            update = window;
    ASSERT_TRUE(update);
    EXPECT_TRUE(WaitFor([&] { return drop && inFrontOfMain(drop) && inFrontOfMain(update); }, 20000))
        << "the drop and update windows stand behind the main window";

    // Another program has the keyboard as the file is dropped.
    QProcess other;
    const unsigned long elsewhere = OtherProgramsWindow(other);
    ASSERT_NE(elsewhere, 0u);
    ASSERT_TRUE(DesktopSession::ActivateWindow(elsewhere));
    ASSERT_TRUE(WaitFor([&] { return DesktopSession::KeyboardFocus() == elsewhere && !QApplication::activeWindow(); },
                        20000));
    ASSERT_TRUE(QDir().mkpath(TempPath("unreadable.csv")));   // a folder: it cannot be read
    const Box box = WhenBoxShows([&] { EXPECT_TRUE(DropFiles(drop, {TempPath("unreadable.csv")})); }, "OK");
    ASSERT_TRUE(box.seen) << "no box";
    EXPECT_TRUE(box.text.contains("cannot be read")) << box.text.toStdString();
    EXPECT_EQ(box.over, drop.data());
    const QString notOver = NotOver(box);
    EXPECT_TRUE(notOver.isEmpty()) << notOver.toStdString();
    other.kill();
    other.waitForFinished();
    drop->close();
}

}
