// The read-out of the drive shown: what each block writes for given figures, the
// save timer and its marker, and a picture of the window.

#include "CompositionFixture.h"
#include "core/Prefs.h"
#include "mainwindow/MainFields.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>

#include <cmath>

namespace {

// The read-out labels by name.
using enum ReadoutLabel;

// Feeds the totals and gearbox blocks with figures written straight into the open drive, so a
// wrong text points at the display method and not at the computation before it.
TEST_F(CompositionTest, TotalsAndGearbox)
{
    Open(DriveA);
    DriveSet& d = *w->drv;
    struct Case { int capacity; double current; int cells; double cellWeight; const char* time; const char* total; };
    // The expected times follow 3.3 s per mAh and ampere: 2200 / 20 * 3.3 = 363 s, which is
    // 0:06:03. At 30 A the expected text is one second under the plain product of 242 s, so
    // rearranging that arithmetic can break the row. A current of zero or below gives "n.a.". The
    // weight is cells * cell weight plus 180 g: 4 * 12.3 + 180 = 229.2, and whole grams show no
    // decimal.
    const Case cases[] = {
        {5000, 3.5, 3, 45, "WOT flying time 1:18:34", "Total weight 315 g"},   // 135 + 30 + 150 + 0
        {2200, 20, 3, 45, "WOT flying time 0:06:03", "Total weight 315 g"},
        {2200, 30, 4, 12.3, "WOT flying time 0:04:01", "Total weight 229.2 g"},
        {2200, 0, 3, 45, "WOT flying time n.a.", "Total weight 315 g"},
        {2200, -2, 3, 45, "WOT flying time n.a.", "Total weight 315 g"},
    };
    for (const auto& c : cases) {
        d.bat.Capacity = c.capacity;
        d.Prop_I = c.current;
        d.bat.cells = c.cells;
        d.bat.Weight = c.cellWeight;
        w->ToMainTotal(d);
        EXPECT_EQ(Text(FlyingTime), c.time) << c.capacity << " mAh at " << c.current << " A";
        EXPECT_EQ(Text(TotalWeight), c.total);
        EXPECT_TRUE(Shown(TotalWeight) && Shown(FlyingTime));
    }

    // No capacity, or the constant-voltage supply: nothing shown and the weight kept.
    d.Weight = 111;
    // Each pair has one reason to show nothing: a real pack without capacity, then supply 1 with a
    // capacity that must not count. The 111 set before is a marker value; a total computed in
    // spite of this would overwrite it.
    for (const auto& [id, capacity] : {std::pair{Pack2200, 0}, std::pair{1, 2200}}) {
        d.bat.id = id;
        d.bat.Capacity = capacity;
        w->ToMainTotal(d);
        EXPECT_FALSE(Shown(TotalWeight) || Shown(FlyingTime));
        EXPECT_EQ(d.Weight, 111);
    }

    // A ratio of exactly 1.0 and no weight leave the gearbox nothing to show, so both labels are
    // hidden instead of reading 100 % and 0 g.
    d.gear.eta = 1.0;
    d.gear.weight = 0;
    w->ToMainGear(d.gear);
    EXPECT_FALSE(Shown(GearEfficiency) || Shown(GearWeight));
    d.gear.eta = 0.953;
    d.gear.weight = 25;
    w->ToMainGear(d.gear);
    EXPECT_EQ(Text(GearEfficiency), "Gear eta 95 %");
    EXPECT_EQ(Text(GearWeight), "Weight 25 g");
}

// The same input field shows volts for supply 1 and a cell count for a pack. The red of an excess
// voltage moves with it: on the field itself for the supply, on the pack voltage label for a pack.
TEST_F(CompositionTest, SupplyBlock)
{
    Open(DriveA);
    DriveSet& d = *w->drv;
    // Speed controller for 3 LiPo cells: 12.6 V is allowed, a hair more is not.
    d.esc_id = d.esc.id = Hawk;
    // 3 * 4.2 V = 12.6 V. The NiMH count is zeroed so that it cannot raise the limit above that of
    // the LiPo cells.
    d.esc.Lipomax = 3;
    d.esc.NiMHmax = 0;

    d.bat.id = 1;
    d.bat.U = 12;
    d.U = 12;
    w->ToMainBat(d);
    EXPECT_EQ(w->EditMain[0]->text(), "12.0");
    // The field as wide as the largest supply it lets in needs; its unit right of it.
    EXPECT_EQ(w->EditMain[0]->width(), NumberFieldWidth(w->EditMain[0], MainFields::SupplyVolts));
    EXPECT_EQ(Text(SupplyUnit), "V");
    EXPECT_EQ(w->Label(SupplyUnit)->x(), w->EditMain[0]->x() + w->EditMain[0]->width() + 4);
    EXPECT_FALSE(Shown(PackVoltage) || Shown(PackWeight) || Shown(BatteryWarning));
    EXPECT_EQ(Colour(w->EditMain[0], QPalette::Text), Readout::Black);
    // batU takes the supply's own voltage, d.bat.U. The colour check goes by d.U, which is why
    // changing d.U alone to 12.61 turns the field red.
    EXPECT_EQ(w->batU, 12);
    d.U = 12.61;
    w->ToMainBat(d);
    EXPECT_EQ(Colour(w->EditMain[0], QPalette::Text), Readout::Red);

    d.bat.id = Pack2200;
    d.bat.cells = 3;
    d.bat.U = 11.1;
    d.bat.Weight = 45;
    d.bat.Ipeak = 40;
    d.bat.Imax = 25;
    struct Case { double volts, current; const char* voltage; bool red; const char* warning; };
    // The peak warning goes before the continuous one: 45 A is above both 40 and 25 and names the
    // peak, while 40 A is not above the peak and still names the continuous limit. Voltage and
    // current are judged apart, as 11.00 V stays uncoloured beside a warning.
    const Case cases[] = {
        {10.5, 20, "10.50 V", false, nullptr},
        {12.6, 25, "12.60 V", false, nullptr},   // limits are strict
        {12.61, 30, "12.61 V", true, "Battery continuous current max 25 A"},
        {11.0, 40, "11.00 V", false, "Battery continuous current max 25 A"},
        {11.0, 45, "11.00 V", false, "Battery peak current  40 A"},
    };
    for (const auto& c : cases) {
        d.U = c.volts;
        d.Prop_I = c.current;
        w->ToMainBat(d);
        EXPECT_EQ(w->EditMain[0]->text(), "3");
        EXPECT_EQ(w->EditMain[0]->width(), NumberFieldWidth(w->EditMain[0], MainFields::SupplyCells));
        EXPECT_EQ(Text(SupplyUnit), "cells");
        EXPECT_EQ(Text(PackVoltage), c.voltage);
        EXPECT_EQ(Colour(w->Label(PackVoltage)) == Readout::Red, c.red) << c.volts;
        EXPECT_EQ(Shown(BatteryWarning), c.warning != nullptr) << c.current;
        if (c.warning) {
            EXPECT_EQ(Text(BatteryWarning), c.warning);
        }
        EXPECT_EQ(Text(PackWeight), "Weight 135 g");
    }
    // An unknown cell weight and a missing cell count each make the pack weight unknown; a product
    // of 0 must not appear as "0 g".
    d.bat.Weight = 0;
    w->ToMainBat(d);
    EXPECT_EQ(Text(PackWeight), "Weight n.a.");
    d.bat.Weight = 25;
    d.bat.cells = 0;   // no cell count: nothing to weigh, no count shown
    w->ToMainBat(d);
    EXPECT_EQ(Text(PackWeight), "Weight n.a.");
    EXPECT_EQ(w->EditMain[0]->text(), "");
    // Still d.bat.U, although there are no cells and d.U was last set to 11.0.
    EXPECT_EQ(w->batU, 11.1);
}

// One label carries either a warning or the weight, so the order of the checks decides what the
// user reads: peak current, continuous current, voltage, then weight.
TEST_F(CompositionTest, SpeedControllerNote)
{
    Open(DriveA);
    DriveSet& d = *w->drv;
    ESControl& esc = d.esc;
    esc.id = d.esc_id = Hawk;
    esc.Ipeak = 55;
    esc.Imax = 40;
    esc.NiMHmax = 10;
    // The higher of the two counts sets the limit: 10 NiMH cells come to 13.5 V, 3 LiPo cells to
    // 12.6 V.
    esc.Lipomax = 3;   // up to 13.5 V
    esc.Weight = 28;
    struct Case { double current, volts; const char* note; bool warning; };
    // The rows go down that order. 60 A at 14 V breaks three limits and names the peak; 45 A at 14
    // V breaks two and names the current. 40 A and 13.5 V equal their limits and count as within
    // them, which leaves room for the weight.
    const Case cases[] = {
        {60, 14, "ESC peak current  55 A", true},
        {45, 14, "ESC current max 40 A", true},
        {40, 13.6, "Voltage too high", true},
        {40, 13.5, "Weight 28 g", false},
    };
    for (const auto& c : cases) {
        d.Prop_I = c.current;
        d.U = c.volts;
        w->ToMainESC(d);
        EXPECT_EQ(Text(EscNote), c.note);
        EXPECT_EQ(Colour(w->Label(EscNote)), c.warning ? Readout::Red : Readout::Black) << c.note;
        EXPECT_EQ(w->Label(EscNote)->font().bold(), c.warning) << c.note;
        EXPECT_TRUE(Shown(EscNote));
    }
    esc.Weight = 0;
    w->ToMainESC(d);
    EXPECT_EQ(Text(EscNote), "Weight n.a.");
    // No controller to describe: the text is emptied but the label stays visible, unlike the
    // battery warning, which is hidden.
    esc.id = 1;
    w->ToMainESC(d);
    EXPECT_EQ(Text(EscNote), "");
    d.esc_id = 0;
    w->ToMainESC(d);
    EXPECT_EQ(Text(EscNote), "");
    EXPECT_TRUE(Shown(EscNote));
}

// One drive is changed step by step, so each part starts from the figures the part before left
// behind. Moving a part means setting its figures again.
TEST_F(CompositionTest, PropellerBlock)
{
    Open(DriveA);
    DriveSet& d = *w->drv;
    d.Prop_n = 8000;
    d.Prop_I = 12.34;
    d.U = 10;
    d.Prop_Pout = 100;
    d.Prop_Eta = 78.46;
    d.Thrust = 800;
    d.Vopt = 12.5;
    d.Vpitch = 80.4;
    d.p.MaxRPM = 8000;
    d.p.Rely = 25;
    d.m.Imax = 30;
    // With these at 0 and the motor's limit at 30 A, the battery's 12 A set further down is what
    // turns 12.34 A red.
    d.bat.Ipeak = d.bat.Imax = d.esc.Ipeak = d.esc.Imax = 0;
    w->Show_Vopt = true;
    w->ToMainProp(d);
    EXPECT_EQ(Text(PropSpeed), "8000 rpm");
    EXPECT_EQ(Colour(w->Label(PropSpeed)), Readout::Black);   // at the limit, not above
    EXPECT_FALSE(Shown(PropSpeedWarning));
    EXPECT_EQ(Text(StaticThrust), "800 g");
    // 800 g / (12.34 A * 10 V) = 6.48, shown as 6.5.
    EXPECT_EQ(Text(ThrustEfficiency), "6.5 g/W");
    EXPECT_EQ(Text(SpeedCaption), "Vopt");
    // Vopt is held in m/s and converted: 12.5 * 3.6 = 45. Vpitch is already in km/h, so 80.4 shows
    // as 80 below.
    EXPECT_EQ(Text(Speed), "45 km/h");
    EXPECT_EQ(Text(Current), "12.3 A");
    EXPECT_EQ(Text(PowerIn), "123.4 W");
    EXPECT_EQ(Text(PowerOut), "100.0 W");
    EXPECT_EQ(Text(DriveEfficiency), "78.5%");
    EXPECT_EQ(w->Slider2->value(), 80);
    EXPECT_FALSE(Shown(ThrustEstimated));

    // Too fast, and beyond the battery's continuous current.
    d.Prop_n = 8001;
    d.bat.Imax = 12;
    w->Show_Vopt = false;
    w->ToMainProp(d);
    EXPECT_EQ(Colour(w->Label(PropSpeed)), Readout::Red);
    EXPECT_EQ(Text(PropSpeedWarning), "Prop max 8000 rpm");
    EXPECT_TRUE(Shown(PropSpeedWarning));
    EXPECT_EQ(Colour(w->Label(Current)), Readout::Red);
    EXPECT_EQ(Text(SpeedCaption), "Vpitch");
    EXPECT_EQ(Text(Speed), "80 km/h");
    EXPECT_EQ(Prefs::Text(Prefs::Key::Show_Vopt), "False");

    // No operating point: the block is blank; the note and the slider keep their state.
    d.Prop_n = 0.5;
    w->ToMainProp(d);
    // The two ends are enum values used as indexes, so a label added between them has to go blank
    // here too.
    for (int i = static_cast<int>(kDriveBlockFirst); i <= static_cast<int>(kDriveBlockLast); ++i)
        EXPECT_EQ(w->Staticmain[i]->text(), "") << i;
    EXPECT_TRUE(Shown(PropSpeedWarning));
    EXPECT_EQ(w->Slider2->value(), 80);
    d.Prop_n = 8000;

    // Without thrust constants the thrust is estimated, in grey.
    d.Thrust = 0;
    // A thrust of 0 stands for unknown. The estimate needs the output power, still 100 W here; its
    // figure is left open and just the unit and the grey are checked.
    w->ToMainProp(d);
    EXPECT_EQ(Colour(w->Label(StaticThrust)), Readout::Grey);
    EXPECT_TRUE(Text(StaticThrust).endsWith(" g"));
    EXPECT_TRUE(Shown(ThrustEstimated));
    d.Prop_Pout = 0;   // nothing to estimate from
    w->ToMainProp(d);
    EXPECT_EQ(Text(StaticThrust), "n.a.");
    EXPECT_EQ(Text(ThrustEfficiency), "n.a.");
    EXPECT_EQ(Colour(w->Label(StaticThrust)), Readout::Black);

    // Without a propeller: the n100W a propeller would need.
    d.LoadProp(0);
    d.Prop_Pout = 800;
    w->ToMainProp(d);
    EXPECT_EQ(Text(ThrustEfficiencyCaption), "n100W");
    EXPECT_EQ(Text(StaticThrust), "-");
    // Power grows with the cube of the speed, so 8000 rpm at 800 W becomes 8000 * cube root of
    // (100 / 800) = 8000 * 0.5 = 4000 rpm at 100 W. Without output power there is no ratio to
    // take, hence the "n.a." below.
    EXPECT_EQ(Text(ThrustEfficiency), "4000 rpm");
    EXPECT_EQ(Text(Speed), "-");
    d.Prop_Pout = 0;
    w->ToMainProp(d);
    EXPECT_EQ(Text(ThrustEfficiency), "n.a.");

}

TEST_F(CompositionTest, MotorBlockAndMeasuredPoints)
{
    Open(DriveA);
    DriveSet& d = *w->drv;
    Auswertung& a = d.m.a;
    // The table's labels are made once, at the first display.
    const size_t controls = w->Controls().size();
    for (int i = 0; i <= 50; ++i)
        ASSERT_NE(w->StatT2[i], nullptr) << i;
    EXPECT_EQ(w->StatT2[51], nullptr);

    a.mpt = 3;
    a.mpt_rpm = 3;
    // The points hold angular speed in rad/s: rpm * pi / 30.
    const double om = 1000 * M_PI / 30;   // 1000 rpm
    a.Um = {11, 10, 9};
    a.Im = {1.5, 10, 20};
    a.Om = {om, 0, om};
    a.IsNoLoad = {true, false, false};
    a.ICal = {12.3, 0, 12.3};
    // Deviations are fractions, shown as signed percent. 0.0625 is 1/16, exact in binary, so the
    // two decimals of 6.25 leave no rounding in doubt.
    a.I_Diff = {0.0625, 0, -0.0625};
    d.m.Imax = 20;
    d.m.Weight = 0;
    d.Prop_I = 20;
    w->ToMainMotor(d);
    EXPECT_EQ(w->Static_weight->text(), "Weight n.a.");
    EXPECT_EQ(Text(MotorMaxCurrent), "max 20.0 A");
    EXPECT_EQ(Colour(w->Label(MotorMaxCurrent)), Readout::Black);   // equal is within the limit
    EXPECT_EQ(w->StatT2[0]->text(), "Measured data");
    EXPECT_EQ(w->StatT2[1]->text(), "Computed values");
    // Labels 0 and 1 are the headings; row i starts at 2 + 4 * i, so row 1 begins at 6. The
    // visibility of a row's first label speaks for the whole row.
    auto row = [&](int i) {
        QStringList texts;
        for (int k = 0; k < 4; ++k)
            texts << (w->StatT2[2 + 4 * i]->isVisibleTo(w) ? w->StatT2[2 + 4 * i + k]->text() : QString("hidden"));
        return texts;
    };
    // A no-load point 6.25 % off is left out of an ordinary build; a point without speed has no computed current.
    EXPECT_EQ(row(0), (QStringList{"11.0 V ", "1000 rpm", "1.50 A ", "-"}));
    EXPECT_EQ(row(1), (QStringList{"10.0 V ", "-", "10.00 A ", "-"}));
    EXPECT_EQ(row(2), (QStringList{"9.0 V ", "1000 rpm", "20.00 A ", "12.30 A (-6.25%)"}));
    EXPECT_EQ(row(3), (QStringList{"hidden", "hidden", "hidden", "hidden"}));
    // Label 5 is the fourth of row 0 (2 + 3), the computed current of the no-load point.
    EXPECT_EQ(Colour(w->StatT2[5]), Readout::Grey);
    EXPECT_FALSE(Shown(MotorEstimated));

    // DevVersion is global, so it goes back to false right after the one display that needs it;
    // left on, it would change what later tests see.
    Globals::DevVersion = true;
    d.m.meas = 1;
    d.Prop_I = 20.5;
    w->ToMainMotor(d);
    Globals::DevVersion = false;
    EXPECT_EQ(row(0)[3], "12.30 A (+6.25%)");
    EXPECT_FALSE(Text(MotorRd).startsWith("Rd"));
    EXPECT_TRUE(Text(MotorRd).contains(" + "));
    EXPECT_EQ(Colour(w->Label(MotorMaxCurrent)), Readout::Red);
    EXPECT_TRUE(Shown(MotorEstimated));   // evaluated from fewer than 2 points
    EXPECT_EQ(w->Controls().size(), controls);   // no further labels

    // The reconfigurator empties the table and leaves the indicator.
    const int slider = w->Slider1->value();
    // With OnDisplay at 3 the table's texts are cleared, but the labels themselves stay for the
    // next display.
    w->OnDisplay = 3;
    w->ToMainMotor(d);
    for (int i = 0; i <= 50; ++i)
        EXPECT_EQ(w->StatT2[i]->text(), "") << i;
    EXPECT_EQ(w->Slider1->value(), slider);
    w->OnDisplay = 0;
}

TEST_F(CompositionTest, NoCurrentNoCapacityNoCountsShowNoInfinityOrNaN)
{
    Open(DriveA);
    DriveSet& d = *w->drv;
    // With current and voltage both at -3 the input power is +9 W, so a check of the power alone
    // would let a negative current through. NaN compares false with everything, so it also passes
    // a test written as "current <= 0".
    for (double current : {0.0, -3.0, std::nan("")}) {
        d.Prop_I = current;
        d.U = current;
        d.Prop_Pout = current;
        d.Prop_Eta = std::nan("");
        d.Thrust = 0;
        d.bat.cells = 0;
        d.bat.Capacity = current < 0 ? -5 : 0;
        d.p.Rely = -1;
        d.m.a.ICal = {std::nan(""), 0, 0};
        d.m.a.I_Diff = {std::nan(""), 0, 0};
        w->Result2Display(d);
        // Searches every label in the window, so one added later is covered too. The match is on
        // part of the text: a label reading "Info" would fail it.
        for (QLabel* label : w->findChildren<QLabel*>()) {
            const QString text = label->text().toLower();
            EXPECT_FALSE(text.contains("inf") || text.contains("nan")) << label->objectName().toStdString() << ": "
                                                                       << text.toStdString();
        }
        EXPECT_GE(w->Slider2->value(), 0);
    }
}

TEST_F(CompositionTest, SaveTimerRunsOnceAfterTheLastDisplay)
{
    Open(DriveA);
    QSignalSpy fired(w->SaveTimer, &QTimer::timeout);
    // Each display starts the timer afresh, so three in a row lead to one save.
    for (int i = 0; i < 3; ++i)
        w->Result2Display(*w->drv);
    EXPECT_TRUE(w->SaveTimer->isActive());
    EXPECT_EQ(w->SaveTimer->interval(), 100);
    // The wait runs the event loop and returns at the first timeout. The count after it shows one
    // shot so far; the inactive timer shows that no second follows.
    ASSERT_TRUE(fired.wait(2000));
    EXPECT_EQ(fired.count(), 1);
    EXPECT_FALSE(w->SaveTimer->isActive());   // single shot: nothing more to come
}

// The marker comes from comparing the drive with its stored row, not from a flag set at a change.
// Undoing a change therefore clears it again, which the last steps check. The timer's action is
// called directly to avoid waiting.
TEST_F(CompositionTest, WithoutAutomaticSavingTheMarkerShowsAChange)
{
    Open(DriveA);   // stored with 3 cells of 3.7 V, last_U 11.1
    w->SaveTimer_Action();
    EXPECT_FALSE(w->SaveLight->isVisibleTo(w));

    // A dragged voltage between whole cells is stored as whole cells: no change.
    w->ChangeBatDrag(5);
    w->SaveTimer_Action();
    EXPECT_FALSE(w->SaveLight->isVisibleTo(w));
    EXPECT_NEAR(w->drv->bat_U, 11.1, 1e-9);

    // setText alone commits nothing; the Return key makes the window take the new count.
    w->EditMain[0]->setText("4");
    QTest::keyClick(w->EditMain[0], Qt::Key_Return);
    w->SaveTimer_Action();
    EXPECT_TRUE(w->SaveLight->isVisibleTo(w));
    EXPECT_EQ(Stored("last_U").toDouble(), 11.1);   // nothing written

    // Back to the stored 3 cells first, so that the propeller is the one difference left.
    w->EditMain[0]->setText("3");
    QTest::keyClick(w->EditMain[0], Qt::Key_Return);
    Pick(w->PopupProps, "20x12 Huge");
    w->SaveTimer_Action();
    EXPECT_TRUE(w->SaveLight->isVisibleTo(w));
    Pick(w->PopupProps, "10x6 Sport");
    w->SaveTimer_Action();
    EXPECT_FALSE(w->SaveLight->isVisibleTo(w));
}

TEST_F(CompositionTest, SaveConfigurationStoresTheDriveAndClearsTheMarker)
{
    Open(DriveA);
    Activate(w);
    Pick(w->PopupProps, "20x12 Huge");
    w->SaveTimer_Action();
    ASSERT_TRUE(w->SaveLight->isVisibleTo(w));
    EXPECT_TRUE(app->Dispatch("FileSaveConfiguration"));
    EXPECT_EQ(Stored("prop_id").toInt(), Huge);
    // The command stores the drive at once, but the marker is brought up to date by the timer's
    // action, so the command has to leave the timer running.
    EXPECT_TRUE(w->SaveTimer->isActive());
    w->SaveTimer_Action();
    EXPECT_FALSE(w->SaveLight->isVisibleTo(w));
}

TEST_F(CompositionTest, SaveConfigurationSaysWhenThePreferencesCannotBeWritten)
{
    Open(DriveA);
    Activate(w);
    // A folder where the preferences file belongs: the file cannot be written.
    ASSERT_TRUE(QDir().mkpath(Globals::PrefsFilePath()));
    // The command counts as handled even when the write fails; the failure reaches the user
    // through the message.
    EXPECT_TRUE(app->Dispatch("FileSaveConfiguration"));
    EXPECT_EQ(dialogs.Messages(), QStringList{"The preferences could not be saved:\n" + Globals::PrefsFilePath()});

    // Once the way is clear, the next save writes the file and says nothing.
    dialogs.Clear();
    ASSERT_TRUE(QDir(Globals::PrefsFilePath()).removeRecursively());
    EXPECT_TRUE(app->Dispatch("FileSaveConfiguration"));
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    QFile file(Globals::PrefsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), Prefs::Content());
}

TEST_F(CompositionTest, MatchMotorFilterIsCheckedAgainAtEveryDisplay)
{
    Open(DriveA);
    // No stored propeller suits this drive.
    ASSERT_TRUE(db->Execute("update Props set n100W=1"));
    {
        // Ticks the box without its signal, so the filter is not applied at the click and the next
        // display has to find the mismatch. The block ends with this scope.
        const QSignalBlocker quiet(w->CheckPFilter[3]);
        w->CheckPFilter[3]->setChecked(true);
    }
    // Held, the propeller is not questioned.
    w->CheckHold[2]->setChecked(true);
    w->Result2Display(*w->drv);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    EXPECT_TRUE(w->CheckPFilter[3]->isChecked());

    w->CheckHold[2]->setChecked(false);
    // With the hold gone, no propeller passes the filter. The display then says so, unticks the
    // box, stores the preference as off and fills the list again, while the drive keeps its
    // propeller.
    w->Result2Display(*w->drv);
    EXPECT_EQ(dialogs.Messages(), QStringList{"No result. Prop filter disabled"});
    EXPECT_FALSE(w->CheckPFilter[3]->isChecked());
    EXPECT_EQ(Prefs::Text(Prefs::Key::Matchmotor), "False");
    EXPECT_GE(w->PopupProps->findText("10x6 Sport"), 0);   // listed again
    EXPECT_EQ(w->PopupProps->currentText(), "10x6 Sport");
    EXPECT_EQ(w->drv->p.id, Sport);
}

TEST_F(CompositionTest, ConstantVoltageIsComparedInWholeMillivolts)
{
    Open(DriveB);   // constant voltage, stored as 12.0 V
    // Rounded, not cut: 12.0004 V is 12000 mV like the stored 12.0 V, 12.0006 V is 12001 mV and
    // counts as a change.
    for (const auto& [volts, marked] : {std::pair{12.0004, false}, std::pair{12.0006, true}}) {
        w->drv->bat_U = volts;
        w->SaveTimer_Action();
        EXPECT_EQ(w->SaveLight->isVisibleTo(w), marked) << volts;
    }
}

TEST_F(CompositionTest, WithAutomaticSavingTheDriveIsWrittenBack)
{
    Globals::DoSave = true;
    Open(DriveA);
    w->EditMain[0]->setText("4");
    QTest::keyClick(w->EditMain[0], Qt::Key_Return);
    Pick(w->PopupProps, "20x12 Huge");
    w->ChangeBatDrag(3);   // 15.1 V: the row keeps the voltage of whole cells
    w->SaveTimer_Action();
    EXPECT_EQ(Stored("prop_id").toInt(), Huge);
    // 4 * 3.7 = 14.8 V is stored, not the dragged 15.1 V, and the marker stays off because that
    // remainder is no change.
    EXPECT_NEAR(Stored("last_U").toDouble(), 4 * 3.7, 1e-9);
    EXPECT_FALSE(w->SaveLight->isVisibleTo(w));

    // The reconfigurator's modified drive is never written.
    w->OnDisplay = 3;
    Pick(w->PopupProps, "10x6 Sport");
    w->SaveTimer_Action();
    EXPECT_EQ(Stored("prop_id").toInt(), Huge);
    w->OnDisplay = 0;
}

// Adding a propeller to the comparison moves the shown drive on to it. With automatic saving on,
// the timer would write that propeller into the stored drive if it did not take the comparison
// into account.
TEST_F(CompositionTest, APropellerComparisonNeverChangesTheStoredDrive)
{
    Globals::DoSave = true;
    Open(DriveA);   // stored with Sport; the next propeller row is Folder
    w->ChangeComparedProps(1);
    // Both must hold, or the check at the end would pass without a foreign propeller on show.
    ASSERT_EQ(w->ComparedProps, 2);
    ASSERT_EQ(w->drv->p.id, Folder);
    w->SaveTimer_Action();
    EXPECT_EQ(Stored("prop_id").toInt(), Sport);
}

TEST_F(CompositionTest, WindowWithAComputedDriveRendersToAPicture)
{
    Open(DriveA);
    w->resize(MainWindow::kWidth, 780);
    // Lets the pending resize and layout happen before the window is drawn.
    QApplication::processEvents();
    const QImage picture = w->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // A grabbed picture is measured in device pixels, so this equality needs a display scale of 1.
    EXPECT_EQ(picture.width(), MainWindow::kWidth);
    EXPECT_TRUE(picture.save(TempPath("mainwindow.png")));
    // Set to a folder, this variable keeps a copy of the picture for viewing. The result of that
    // save is not checked, so an unusable folder does not fail the test.
    const QString keep = qEnvironmentVariable("QUARNEL_RENDER_DIR");
    if (!keep.isEmpty())
        picture.save(QDir(keep).filePath("mainwindow.png"));
}

}
