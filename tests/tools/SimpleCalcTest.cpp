/*
 * Drives the propeller calculator window with typed keys, list picks and context clicks, and
 * compares its read-outs with figures that can be worked out by hand. A test inserts its propeller
 * rows first and then opens a calculator, which offers them in its list. The expected figures fit
 * thrust = a·(rpm/1000)^b and power = c·(rpm/1000)^d, both scaled by air density; input power is
 * the product of fields 1 and 2, and efficiency is shaft power over input power. Database and main
 * window belong to the fixture and are shared by the calculators a test opens.
 */
#include "core/ClassDB.h"
#include "core/Globals.h"
#include "tools/SimpleCalc.h"
#include "TestEnvironment.h"
#include "ToolTestSupport.h"
#include "core/Prefs.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>

namespace {

using namespace ToolTest;

// A propeller row: constants and measurement conditions.
struct Prop {
    int id;
    const char* name;
    double dia, pitch;
    // Thrust rests on a and b, power on c and d: 100, 2, 1, 3 at 5000 rpm give 100·5² = 2500 g and
    // 1·5³ = 125 W.
    double a, b, c, d;
    // Altitude 0 and temperature 15 match the preferences set by the fixture, so the density ratio
    // is 1 until a test changes one of them.
    int alt = 0;
    double temp = 15;
    int folder = 0;
    // A hub of 40 ends the list row with "40mm"; 0 adds nothing to it.
    double hub = 0;
};

class SimpleCalcTest : public QuarnelTest {
protected:
    SimpleCalcTest()
    {
        const QString path = TempPath("calc.qxd");
        // A temporary ClassDB creates the file and is destroyed before the shared one opens it.
        // The checks are EXPECT because ASSERT returns from its function, which a constructor does
        // not allow.
        EXPECT_TRUE(ClassDB().NewDB(path));
        EXPECT_EQ(db->OpenDB(path), ClassDB::Opened);
        // Set anew for each test, so the altitude of 1000 that one test stores does not shift the
        // figures of the next.
        EXPECT_TRUE(Prefs::Set(Prefs::Key::Altitude, 0));
        EXPECT_TRUE(Prefs::Set(Prefs::Key::Temp, 15));
        main.setWindowTitle("main");
        main.show();
    }
    // Converters are looked up among all top-level windows of the application, so one left open
    // here would be counted by a later test.
    ~SimpleCalcTest() override { CloseConverters(); }

    // Writes one altitude and one temperature for both the thrust and the power measurement. A
    // failed insert ends only this helper, not the calling test.
    void Add(const Prop& p)
    {
        ASSERT_TRUE(db->Execute("insert into Props (myid, Name, Dia, Pitch, a, b, c, d, AltThr, TmpThr, AltPwr, "
                               "TmpPwr, Folder, Hub) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                               {p.id, p.name, p.dia, p.pitch, p.a, p.b, p.c, p.d, p.alt, p.temp, p.alt, p.temp,
                                p.folder, p.hub}));
    }
    // A calculator of the main window whose drive shows propeller `shown`.
    SimpleCalc* Open(int shown = 0)
    {
        // The lambda holds its own copy of the id, so the calculator can still ask for it after
        // this function has returned.
        auto* calc = new SimpleCalc(db, &main, [shown] { return shown; });
        calc->show();
        return calc;
    }
    // Return commits the text, and an empty text is entered by deleting what was there. Field 0 is
    // the speed; fields 1 and 2 give the input power.
    void Enter(SimpleCalc* calc, int field, const QString& text)
    {
        Type(calc->EditS[field], text);
        QTest::keyClick(calc->EditS[field], Qt::Key_Return);
    }
    // The indices used are 1 for shaft power, 2 for thrust, 4 for input power and 6 for
    // efficiency. A read-out without a result shows its bare caption, which is not the same as
    // "(hidden)".
    QString Shown(SimpleCalc* calc, int index) const { return ToolTest::Shown(calc->StaticT[index]); }
    QStringList Rows(SimpleCalc* calc) const
    {
        QStringList rows;
        for (int i = 0; i < calc->PopupProps->count(); ++i)
            rows << calc->PopupProps->itemText(i);
        return rows;
    }

    // Declared before the main window and therefore destroyed after it, so the database outlives
    // whatever the window takes down with it.
    std::shared_ptr<ClassDB> db = std::make_shared<ClassDB>();
    QWidget main;
};

TEST_F(SimpleCalcTest, PowerThrustInputPowerAndEfficiency)
{
    Add({1, "Fixture", 10, 6, 100, 2, 1, 3});
    SimpleCalc* calc = Open(1);
    EXPECT_EQ(calc->windowTitle(), "Simple Prop Calculator");
    EXPECT_EQ(Shown(calc, 1), "Pout");
    EXPECT_EQ(Shown(calc, 2), "Thrust");

    Enter(calc, 0, "5000");
    EXPECT_EQ(Shown(calc, 1), "P 125.0 W");
    EXPECT_EQ(Shown(calc, 2), "Thrust 2500 g");
    Enter(calc, 1, "10");
    // One factor alone gives no input power, so the caption stays until field 2 is filled: 10 · 20
    // = 200 W, and 125 / 200 = 62.5%.
    EXPECT_EQ(Shown(calc, 4), "Pin");
    Enter(calc, 2, "20");
    EXPECT_EQ(Shown(calc, 4), "Pin 200.0 W");
    EXPECT_EQ(Shown(calc, 6), "Eta 62.5%");

    // More shaft power than input power hides the efficiency.
    Enter(calc, 0, "6000");
    // 1·6³ = 216 W against 200 W of input would be 108%.
    EXPECT_EQ(Shown(calc, 1), "P 216.0 W");
    EXPECT_EQ(Shown(calc, 6), "(hidden)");

    // An emptied speed leaves power and thrust as they were.
    Enter(calc, 0, "");
    EXPECT_EQ(Shown(calc, 1), "P 216.0 W");
    EXPECT_EQ(Shown(calc, 2), "Thrust 3600 g");

    // The air density of the moment scales both figures against that of the measurement.
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Altitude, 1000));
    // The speed is entered again so that the figures are computed with the new altitude.
    Enter(calc, 0, "5000");
    const double ratio = Globals::CalcRho(1000, 15) / Globals::CalcRho(0, 15);
    EXPECT_EQ(Shown(calc, 1), "P " + Globals::Format(125 * ratio, "###.0") + " W");
    EXPECT_EQ(Shown(calc, 2), "Thrust " + Globals::Format(2500 * ratio, "#####") + " g");
}

TEST_F(SimpleCalcTest, EfficiencyWithoutSpeedAndThrustWithoutConstants)
{
    // With a = 0 there is no thrust to compute and the read-out says "n.a.", while c and d still
    // give the power.
    Add({1, "No thrust data", 10, 6, 0, 2, 1, 3});
    SimpleCalc* calc = Open(1);
    Enter(calc, 1, "10");
    Enter(calc, 2, "20");
    // Input power is known and no speed has been entered, so shaft power counts as zero and the
    // efficiency is shown as 0.0% instead of the caption.
    EXPECT_EQ(Shown(calc, 6), "Eta 0.0%");
    Enter(calc, 0, "5000");
    EXPECT_EQ(Shown(calc, 1), "P 125.0 W");
    EXPECT_EQ(Shown(calc, 2), "Thrust n.a.");
}

// A field that holds no number is named, and nothing computed from what it held before
// stays on show: the read-outs that rest on it show their captions until it holds a
// number again.
TEST_F(SimpleCalcTest, ARefusedEntryLeavesNoEarlierResultOnShow)
{
    Add({1, "Fixture", 10, 6, 100, 2, 1, 3});
    SimpleCalc* calc = Open(1);
    ASSERT_TRUE(ShowActive(calc));
    Enter(calc, 0, "5000");
    Enter(calc, 1, "10");
    Enter(calc, 2, "20");
    ASSERT_EQ(Shown(calc, 6), "Eta 62.5%");
    const auto readouts = [&] {
        return QStringList{Shown(calc, 1), Shown(calc, 2), Shown(calc, 4), Shown(calc, 6)};
    };

    // Each refused text, then a number typed over it.
    const struct {
        int field;
        const char *refused, *message, *number;
        QStringList whileRefused, afterwards;
    } steps[] = {
        {0, "6000 rpm", "\"rpm\": \"6000 rpm\" is not a number.", "6000",
         {"Pout", "Thrust", "Pin 200.0 W", "Eta"}, {"P 216.0 W", "Thrust 3600 g", "Pin 200.0 W", "(hidden)"}},
        {2, "15 A", "\"Current [A]\": \"15 A\" is not a number.", "25",
         {"P 216.0 W", "Thrust 3600 g", "Pin", "Eta"}, {"P 216.0 W", "Thrust 3600 g", "Pin 250.0 W", "Eta 86.4%"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.refused);
        // Emptied before each refusal, so the comparison below also proves that the refused entry
        // raises exactly one message.
        dialogs.Clear();
        Enter(calc, step.field, step.refused);
        EXPECT_EQ(dialogs.Messages(), QStringList({step.message}));
        EXPECT_EQ(readouts(), step.whileRefused);
        Enter(calc, step.field, step.number);
        EXPECT_EQ(readouts(), step.afterwards);
    }
}

TEST_F(SimpleCalcTest, ListRowsAndPreselection)
{
    Add({1, "Alpha", 12, 6.5, 100, 2, 1, 3, 0, 15, 1, 40});
    Add({2, "Beta", 0, 0, 100, 2, 1, 3});
    Add({3, " Hidden", 5, 5, 100, 2, 1, 3});
    Add({4, "Gamma", 9, 4.5, 100, 2, 1, 3});
    Add({5, "Delta", 14, 7, 100, 2, 1, 3});
    Add({6, "Eps", 16, 8, 100, 2, 1, 3});

    SimpleCalc* calc = Open(4);
    // Rows run by rising diameter, not by id or name. A name with a leading space is left out, and
    // a propeller of size zero is listed by its name alone.
    EXPECT_EQ(Rows(calc), QStringList({"Beta", "9x4.5 Gamma", "12x6.5 Alpha 40mm", "14x7 Delta", "16x8 Eps"}));
    EXPECT_EQ(calc->PopupProps->currentText(), "9x4.5 Gamma");
    EXPECT_EQ(calc->rec.Text("Name"), "Gamma");

    // The last two rows are never preselected: the middle of the others is.
    EXPECT_EQ(Open(6)->PopupProps->currentIndex(), 1);
    // Without the main window the row of id 1 is preselected.
    main.hide();
    EXPECT_EQ(Open(4)->PopupProps->currentText(), "12x6.5 Alpha 40mm");
}

TEST_F(SimpleCalcTest, PickingAnotherPropellerRecalculates)
{
    Add({1, "Small", 8, 4, 100, 2, 1, 3});
    Add({2, "Large", 20, 10, 100, 2, 2, 3});
    Add({3, "Huge", 30, 10, 100, 2, 2, 3});
    SimpleCalc* calc = Open(1);
    Enter(calc, 0, "5000");
    EXPECT_EQ(Shown(calc, 1), "P 125.0 W");
    calc->PopupProps->setCurrentIndex(1);
    // c is 2 here, so the same speed gives 2·5³ = 250 W without being typed again.
    EXPECT_EQ(Shown(calc, 1), "P 250.0 W");

    // A row deleted after the list was filled reads the propeller picked before again.
    ASSERT_TRUE(db->Execute("delete from Props where myid=3"));
    calc->PopupProps->setCurrentIndex(2);
    EXPECT_EQ(Shown(calc, 1), "P 250.0 W");
}

TEST_F(SimpleCalcTest, EmptyListShowsNothing)
{
    Add({1, " Only hidden", 8, 4, 100, 2, 1, 3});
    SimpleCalc* calc = Open(1);
    EXPECT_EQ(calc->PopupProps->count(), 0);
    Enter(calc, 0, "5000");
    EXPECT_EQ(Shown(calc, 1), "Pout");
    EXPECT_EQ(Shown(calc, 2), "Thrust");
    // The thrust read-out takes the click even with no propeller to compute from; the converter
    // then starts at 0.
    EXPECT_TRUE(ContextClick(calc->StaticT[2]));
    ASSERT_EQ(OpenConverters().size(), 1);
    EXPECT_EQ(OpenConverters().front()->unitval, 0);
}

TEST_F(SimpleCalcTest, ThrustReadoutOpensTheConverterOtherLabelsDoNot)
{
    Add({1, "Fixture", 10, 6, 100, 2, 1, 3});
    SimpleCalc* calc = Open(1);
    Enter(calc, 0, "5000");
    EXPECT_TRUE(ContextClick(calc->StaticT[2]));
    ASSERT_EQ(OpenConverters().size(), 1);
    EXPECT_DOUBLE_EQ(OpenConverters().front()->unitval, 2500);
    // The converter gets the thrust as a number together with the key of its unit pair, grams and
    // ounces.
    EXPECT_EQ(OpenConverters().front()->unitstring, "g_oz");
    // Closed first, so that a converter found after the next click could only come from that
    // click.
    CloseConverters();
    ContextClick(calc->StaticT[1]);
    EXPECT_TRUE(OpenConverters().isEmpty());
}

TEST_F(SimpleCalcTest, CalculatorsCloseWithTheirMainWindow)
{
    Add({1, "Fixture", 10, 6, 100, 2, 1, 3});
    QPointer<SimpleCalc> first = Open(1), second = Open(1);
    main.close();
    // No events are processed in between, so both calculators have to be hidden by the time
    // close() returns.
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
}

}
