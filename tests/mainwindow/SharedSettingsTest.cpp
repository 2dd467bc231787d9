// What several windows share of the preferences, as the user meets it: the air typed in
// one main window is the air every window shows and computes with, and the automatic saving
// that the Reconfigurator turns off is shown off where the user looks for it, with a closing
// that asks before a change it left unsaved is lost.

#include "CompositionFixture.h"
#include "LayoutCheck.h"
#include "core/Prefs.h"
#include "dialogs/PrefsDia.h"
#include "tools/SimpleCalc.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <memory>

namespace {

class SharedSettings : public CompositionTest {
protected:
    static QString Thrust(const MainWindow* window) { return window->Label(ReadoutLabel::StaticThrust)->text(); }
    static QStringList Air(const MainWindow* window)
    {
        return {window->EditMain[1]->text(), window->EditMain[2]->text()};
    }
    PrefsDia* OpenPrefs(MainWindow* window)
    {
        EXPECT_TRUE(ChooseItem(window, "FilePreferences"));
        QApplication::processEvents();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* prefs = qobject_cast<PrefsDia*>(top); prefs && prefs->isVisible())
                return prefs;
        return nullptr;
    }
};

// Two documents in two main windows: the altitude typed in one (Return) is shown and
// computed with in the other at once; Return in the other's supply and altitude fields then
// keeps it, and the temperature typed there reaches the first. The calculator that takes
// the air computes in it at once.
TEST_F(SharedSettings, TheAirTypedInOneMainWindowIsTheAirOfEveryWindow)
{
    const std::shared_ptr<ClassDB> second = SecondDocument();
    MainWindow* a = OpenOn(db);
    MainWindow* b = OpenOn(second);
    const QString seaLevel = Thrust(a);
    ASSERT_EQ(Thrust(b), seaLevel);

    TypeInto(a, 1, "3000", Qt::Key_Return);
    const QString high = Thrust(a);
    ASSERT_NE(high, seaLevel);
    EXPECT_EQ(Air(b), QStringList({"3000", "15"}));
    EXPECT_EQ(Thrust(b), high);
    EXPECT_DOUBLE_EQ(b->GetRho(), Globals::CalcRho(3000, 15));

    // Return in the other window's supply field, then in its altitude field.
    TypeInto(b, 0, {}, Qt::Key_Return);
    EXPECT_EQ(Air(b), QStringList({"3000", "15"}));
    EXPECT_EQ(Thrust(b), high);
    TypeInto(b, 1, {}, Qt::Key_Return);
    EXPECT_EQ(Prefs::Text(Prefs::Key::Altitude), "3000");
    EXPECT_EQ(Thrust(b), high);
    TypeInto(a, 0, {}, Qt::Key_Return);
    EXPECT_EQ(Air(a), QStringList({"3000", "15"}));
    EXPECT_EQ(Thrust(a), high);

    // The temperature typed in the second reaches the first.
    TypeInto(b, 2, "35", Qt::Key_Tab);
    EXPECT_EQ(Air(a), QStringList({"3000", "35"}));
    EXPECT_EQ(Thrust(a), Thrust(b));
    EXPECT_NE(Thrust(a), high);

    // An altitude typed and left for the other window without Return is applied as the
    // window loses the focus: the other window shows it.
    TypeInto(b, 1, "12", Qt::Key_unknown);
    Activate(a);
    ASSERT_TRUE(WaitFor([&] { return Air(a).at(0) == "12"; }, 10000));
    EXPECT_EQ(Thrust(a), Thrust(b));

    // The calculator opened from the first window computes in the air set in the second.
    Activate(a);
    ASSERT_TRUE(ChooseItem(a, "ToolsSimplePropCalculator"));
    auto* calculator = qobject_cast<SimpleCalc*>(a->SimpleCalcWindow.data());
    ASSERT_TRUE(calculator);
    calculator->EditS[0]->setFocus();
    QTest::keyClicks(calculator->EditS[0], "9000");
    QTest::keyClick(calculator->EditS[0], Qt::Key_Return);
    const QString low = calculator->StaticT[2]->text();
    TypeInto(b, 1, "3000", Qt::Key_Return);
    const QString thin = calculator->StaticT[2]->text();
    EXPECT_NE(thin, low);
    TypeInto(b, 1, "12", Qt::Key_Return);
    EXPECT_EQ(calculator->StaticT[2]->text(), low);
    calculator->close();
    b->close();
}

// "Save configurations automatically" ticked; Tools > Reconfigurator, back to the motor view,
// cells typed: the change waits unsaved, and the Preferences window, opened by its menu item,
// shows the box unticked and says why; its Save with the box as shown keeps the setting
// stored for the next start, and ticking the box and Save stores the waiting change.
TEST_F(SharedSettings, TheReconfiguratorsPauseOfTheAutomaticSavingShowsInThePreferences)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::DoSave, true));
    Globals::DoSave = true;
    MainWindow* main = Open();
    Activate(main);
    ASSERT_TRUE(ChooseItem(main, "ToolsReconfigurator"));
    ASSERT_EQ(main->OnDisplay, 3);
    QTest::mouseClick(main->RadioMain[0], Qt::LeftButton);
    ASSERT_EQ(main->OnDisplay, 0);
    TypeInto(main, 0, "4", Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !main->SaveTimer->isActive(); }, 10000));
    EXPECT_FALSE(main->SaveLight->isHidden());
    EXPECT_TRUE(main->SaveLight->toolTip().contains("the Reconfigurator turned it off")) << main->SaveLight->toolTip().toStdString();
    EXPECT_DOUBLE_EQ(Stored("last_U").toDouble(), 11.1);

    PrefsDia* prefs = OpenPrefs(main);
    ASSERT_TRUE(prefs);
    EXPECT_FALSE(prefs->CheckPref[0]->isChecked()) << "the box shows what the program does";
    EXPECT_TRUE(prefs->SavingPaused->isVisibleTo(prefs));
    EXPECT_EQ(LayoutCheck::Faults(prefs), QStringList());
    prefs->PushSave->click();
    EXPECT_EQ(Prefs::Text(Prefs::Key::DoSave), "True") << "stored as the user left it";
    EXPECT_FALSE(Globals::DoSave);
    EXPECT_DOUBLE_EQ(Stored("last_U").toDouble(), 11.1);

    prefs = OpenPrefs(main);
    ASSERT_TRUE(prefs);
    ASSERT_FALSE(prefs->CheckPref[0]->isChecked());
    QTest::mouseClick(prefs->CheckPref[0], Qt::LeftButton);
    EXPECT_TRUE(prefs->CheckPref[0]->isChecked());
    prefs->PushSave->click();
    EXPECT_TRUE(Globals::DoSave);
    ASSERT_TRUE(WaitFor([&] { return Stored("last_U").toDouble() > 14; }, 10000)) << "the waiting change is stored";
    EXPECT_DOUBLE_EQ(Stored("last_U").toDouble(), 4 * 3.7);
    EXPECT_TRUE(main->SaveLight->isHidden());

    // Opened while the window is open, the Reconfigurator's pause shows at once.
    prefs = OpenPrefs(main);
    ASSERT_TRUE(prefs);
    ASSERT_TRUE(prefs->CheckPref[0]->isChecked());
    ASSERT_TRUE(ChooseItem(main, "ToolsReconfigurator"));
    EXPECT_FALSE(prefs->CheckPref[0]->isChecked());
    EXPECT_TRUE(prefs->SavingPaused->isVisibleTo(prefs));
    prefs->close();
}

// Without automatic saving (turned off by the Reconfigurator, or by the user), Ctrl+Q with
// a change of the drive that is not stored asks: Cancel stays with the change, Close
// Without Saving leaves the row as stored, Save stores it. Nothing changed asks nothing.
TEST_F(SharedSettings, ClosingWithAChangeAutomaticSavingLeftUnstoredAsks)
{
    using Answer = DialogHost::Answer;
    const struct {
        const char* how;
        bool reconfigurator;   // automatic saving on, paused by the Reconfigurator; else off
        bool closedThere;      // automatic saving off: the cells typed, then the Reconfigurator
        Answer answer;
        double stored;   // the volts stored afterwards
    } cases[] = {
        {"paused by the Reconfigurator, Cancel", true, false, Answer::Cancel, 11.1},
        {"paused by the Reconfigurator, Close Without Saving", true, false, Answer::Alternate, 11.1},
        {"paused by the Reconfigurator, Save", true, false, Answer::Default, 4 * 3.7},
        {"off, Save", false, false, Answer::Default, 4 * 3.7},
        {"off, closed in the Reconfigurator, Save", false, true, Answer::Default, 4 * 3.7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        DocumentOpenAgain();
        ASSERT_TRUE(db->Execute("update DriveSets set last_U=11.1 where myid=?", {DriveA}));
        db->Commit();
        EXPECT_TRUE(Prefs::Set(Prefs::Key::DoSave, c.reconfigurator));
        Globals::DoSave = c.reconfigurator;
        QPointer<MainWindow> main = Open();
        Activate(main);
        if (c.reconfigurator) {
            ASSERT_TRUE(ChooseItem(main, "ToolsReconfigurator"));
            QTest::mouseClick(main->RadioMain[0], Qt::LeftButton);
        }
        TypeInto(main, 0, "4", Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return !main->SaveLight->isHidden(); }, 10000)) << "the light shows the change";
        if (c.closedThere) {
            ASSERT_TRUE(ChooseItem(main, "ToolsReconfigurator"));
            ASSERT_EQ(main->OnDisplay, 3);
        }
        dialogs.Clear();
        dialogs.answers = {c.answer};
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        ASSERT_EQ(dialogs.Texts("ask"), QStringList{"The change of the drive \"Outrunner A\" is not saved."});
        const auto& asked = dialogs.log.back();
        EXPECT_EQ(asked.buttons, QStringList({"Save", "Cancel", "Close Without Saving"}));
        EXPECT_EQ(asked.explanation.contains("Reconfigurator"), c.reconfigurator) << asked.explanation.toStdString();
        EXPECT_EQ(asked.over, main.data());
        if (c.answer == Answer::Cancel) {
            ASSERT_TRUE(main && main->isVisible()) << "the window stays with the change";
            EXPECT_EQ(main->drv->bat.cells, 4);
            EXPECT_FALSE(main->SaveLight->isHidden());
            dialogs.answers = {Answer::Alternate};
            main->close();
        }
        EXPECT_TRUE(!main || !main->isVisible());
        DocumentOpenAgain();
        EXPECT_DOUBLE_EQ(Stored("last_U").toDouble(), c.stored);
    }
    // Nothing changed: nothing asked.
    DocumentOpenAgain();
    Globals::DoSave = false;
    QPointer<MainWindow> main = Open();
    Activate(main);
    dialogs.Clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_TRUE(!main || !main->isVisible());
}

}
