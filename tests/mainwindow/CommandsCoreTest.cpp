// The reconfigurator's rewinding, the canvas's clicks and
// drags, and the converter values of the read-out labels.

#include "mainwindow/CanvasEvents.h"
#include "diagrams/ClassDiagram.h"
#include "mainwindow/Reconfigurator.h"
#include "mainwindow/ResultLabels.h"
#include "RecordingProgress.h"

#include "../model/DriveFixture.h"

namespace {

// ---------------------------------------------------------------------------
// Reconfigurator
// ---------------------------------------------------------------------------

class ReconfigTest : public DriveTest {
protected:
    // Both drives are loaded from the same stored row, so every difference seen later comes from
    // RewindDrive alone. The winding columns have to be written before LoadDrv, because the
    // rewinding scales from the values the registered motor was loaded with.
    ReconfigTest() : registered(&host, &db), modified(&host, &db)
    {
        db.Execute("update Motors set StatDia=28, StatH=14, Turns=12, WireDia=0.5, Delta=1");
        db.Commit();
        registered.LoadDrv(&host, 1);
        registered.CalculateOp();
        modified.LoadDrv(&host, 1);
        modified.CalculateOp();
    }
    QString StoredMotor()
    {
        // Joins every column of motor 1 and adds the number of its measured points, so a write to
        // the row and an added or removed point both change the text. Columns count from 1 here.
        auto rs = db.GetRecordSet("select * from Motors where myid=1");
        QStringList cells;
        for (int c = 1; rs && !rs->AtEnd() && c <= rs->FieldCount(); ++c)
            cells << rs->ColumnValue(c).toString();
        return cells.join(';') + "|" + QString::number(db.Count("select myid from MData where motor_id=1"));
    }
    DriveSet registered;
    DriveSet modified;
};

TEST_F(ReconfigTest, UnchangedWindingReproducesTheConstants)
{
    // The fixture stores Delta=1, the code that Y also gives, so either letter describes the
    // winding the motor already has and every ratio is 1.
    for (const char* termination : {"Y", "y"}) {
        ASSERT_EQ(RewindDrive(registered, modified, ReadReconfigFields("14", "12", "0.5", termination)), "");
        EXPECT_NEAR(modified.m.ke, registered.m.ke, 1e-12);
        EXPECT_NEAR(modified.m.R, registered.m.R, 1e-12);
        EXPECT_NEAR(modified.m.K, registered.m.K, 1e-15);
        EXPECT_NEAR(modified.m.kL, registered.m.kL, 1e-15);
    }
    // Doubling the turns halves the speed constant; each run starts from the registered motor.
    ASSERT_EQ(RewindDrive(registered, modified, ReadReconfigFields("14", "24", "0.5", "Y")), "");
    // The repeated call must give the same result as the first: 24 turns against the registered 12
    // is a factor of 2 both times, not 2 applied twice.
    ASSERT_EQ(RewindDrive(registered, modified, ReadReconfigFields("14", "24", "0.5", "Y")), "");
    EXPECT_NEAR(modified.m.Kv, registered.m.Kv / 2, 1e-9);
}

TEST_F(ReconfigTest, TerminationLetter)
{
    // Case and surrounding blanks do not matter. Only a D gives 3; an empty or unknown text falls
    // back to 1, the code of Y.
    for (auto [text, code] : {std::pair{"D", 3}, {"d", 3}, {" D ", 3}, {"Y", 1}, {"", 1}, {"X", 1}})
        EXPECT_EQ(ReadReconfigFields("1", "1", "1", text).termination, code) << text;
}

TEST_F(ReconfigTest, FieldsReadTheDecimalSeparatorTheWindowShows)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString height = Globals::Format(14.5, "###.0#");
    const ReconfigFields shown = ReadReconfigFields(height, "12", "0,55", "Y");
    const ReconfigFields plain = ReadReconfigFields("14.5", "12", "0.55", "Y");
    // The default locale belongs to the whole process, so it goes back before the checks and later
    // tests format numbers as they expect. The plain fields above were read with a decimal point
    // while German was still set.
    QLocale::setDefault(previous);
    EXPECT_EQ(height, "14,5");
    EXPECT_DOUBLE_EQ(shown.statorHeight, 14.5);
    EXPECT_DOUBLE_EQ(shown.wireDia, 0.55);
    EXPECT_DOUBLE_EQ(plain.statorHeight, 14.5);
    EXPECT_DOUBLE_EQ(plain.wireDia, 0.55);
}

TEST_F(ReconfigTest, ZeroOrMissingFieldsAreRefused)
{
    const double ke = modified.m.ke;
    const double n = modified.Prop_n;
    // Zero, empty, not a number and negative: each must be refused before anything is computed,
    // since the scaling divides by values from these fields and a partly changed motor would show
    // in ke, Prop_n or R.
    for (auto fields : {std::array<const char*, 3>{"0", "12", "0.5"}, {"14", "", "0.5"}, {"14", "12", "abc"},
                        {"-3", "12", "0.5"}}) {
        EXPECT_FALSE(RewindDrive(registered, modified, ReadReconfigFields(fields[0], fields[1], fields[2], "Y"))
                         .isEmpty());
        EXPECT_EQ(modified.m.ke, ke);
        EXPECT_EQ(modified.Prop_n, n);
        EXPECT_TRUE(std::isfinite(modified.m.R));
    }
}

TEST_F(ReconfigTest, TheWorkingCopyIsNeverStored)
{
    const QString before = StoredMotor();
    ASSERT_EQ(RewindDrive(registered, modified, ReadReconfigFields("10", "8", "0.6", "D")), "");
    ASSERT_EQ(RewindDrive(registered, modified, ReadReconfigFields("20", "9", "0.4", "Y")), "");
    EXPECT_EQ(StoredMotor(), before);
    EXPECT_EQ(modified.m.db, &db) << "the copy keeps its database for later loads";

    // A registered motor still waiting for evaluation gives nothing to scale from: the
    // computation would refit the copy to the stored points and store it.
    const double ke = modified.m.ke;
    // A kL of 0 marks a motor as not yet evaluated, the same state that Recalc All looks for.
    // RewindDrive has to stop with a message before it touches the copy, so ke keeps the value of
    // the previous rewinding.
    registered.m.kL = 0;
    EXPECT_FALSE(RewindDrive(registered, modified, ReadReconfigFields("10", "8", "0.6", "D")).isEmpty());
    EXPECT_EQ(modified.m.ke, ke);
    EXPECT_EQ(StoredMotor(), before);
}

// ---------------------------------------------------------------------------
// Canvas clicks and drags
// ---------------------------------------------------------------------------

ClassDiagram Chart()
{
    ClassDiagram d;
    // Pixel positions turn into values from these origins: x 160 is (160 - 60) / 10 = 10 A. The
    // expected vertical values count from 2 px below the base line, so y 202 is (302 - 202) / 0.02
    // = 5000 g and y 142 is (302 - 142) / 2 = 80 %.
    d.baseX = 60;
    d.factorX = 10;   // 10 px per A
    d.baseY1 = 300;
    d.factorY1 = 0.02;  // 50 g per px
    d.baseY3 = 300;
    d.factorY3 = 2;   // 2 px per %
    d.Y1Pos = 60;
    d.Y2Pos = 600;
    d.Y3Pos = 644;
    d.XTitleLeft = 300, d.XTitleTop = 310, d.XTitleWidth = 40, d.XTitleHeight = 12;
    d.Y1TitleLeft = 10, d.Y1TitleTop = 20, d.Y1TitleWidth = 40, d.Y1TitleHeight = 12;
    d.Y2TitleLeft = 560, d.Y2TitleTop = 20, d.Y2TitleWidth = 40, d.Y2TitleHeight = 12;
    d.Y3TitleLeft = 590, d.Y3TitleTop = 30, d.Y3TitleWidth = 40, d.Y3TitleHeight = 12;  // overlaps Y2
    return d;
}

TEST(CanvasEvents, Clicks)
{
    const ClassDiagram d = Chart();
    using A = CanvasAction;
    // Each row is a view, a click position and the expected action. The value is filled only for
    // the picks of the scan view and the curve only for ToggleY; other rows expect 0 in both, so a
    // leftover number would be noticed.
    struct Case { int view, x, y; A::Kind kind; double value; int curve; } cases[] = {
        // The signature: x strictly between 496 and 596, y strictly between 284 and 294, in every view.
        {0, 497, 290, A::OpenWebSite, 0, 0}, {2, 595, 285, A::OpenWebSite, 0, 0}, {5, 500, 290, A::OpenWebSite, 0, 0},
        {1, 496, 290, A::None, 0, 0}, {1, 596, 290, A::None, 0, 0}, {1, 500, 294, A::None, 0, 0},
        {1, 500, 284, A::None, 0, 0},
        // Title boxes of the motor-type views, edges included, first box wins.
        {0, 340, 322, A::TogglePin, 0, 0}, {3, 10, 20, A::ToggleY, 0, 1}, {4, 595, 25, A::ToggleY, 0, 2},
        {0, 625, 40, A::ToggleY, 0, 3}, {0, 200, 200, A::None, 0, 0},
        {1, 340, 322, A::None, 0, 0}, {6, 10, 20, A::None, 0, 0},
        // The scan view: speed right of X zero, thrust on and left of it, efficiency right of the plot.
        {2, 160, 100, A::PickSpeed, 10, 0}, {2, 60, 202, A::PickThrust, 5000, 0},
        {2, 20, 300, A::PickThrust, 100, 0}, {2, 620, 142, A::PickEta, 80, 0},
        {2, 600, 100, A::None, 0, 0}, {2, 654, 100, A::None, 0, 0},
    };
    for (const Case& c : cases) {
        const A a = CanvasClick(d, c.view, c.x, c.y);
        EXPECT_EQ(a.kind, c.kind) << c.view << " " << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(a.value, c.value) << c.view << " " << c.x << "," << c.y;
        EXPECT_EQ(a.curve, c.curve) << c.view << " " << c.x << "," << c.y;
    }
}

TEST(CanvasEvents, Drags)
{
    const ClassDiagram d = Chart();
    // After the view come two flags: whether a propeller is loaded and whether the X axis shows
    // power. In the scan view only a drag beyond x 654 sets the minimum efficiency, here (302 -
    // 142) / 2 = 80; at 654 itself nothing happens.
    CanvasDrag scan = CanvasDragStep(d, 2, true, false, 660, 142);
    EXPECT_TRUE(scan.setMinEta);
    EXPECT_DOUBLE_EQ(scan.eta, 80);
    EXPECT_FALSE(scan.changeVoltage);
    scan = CanvasDragStep(d, 2, true, false, 654, 142);
    EXPECT_FALSE(scan.setMinEta || scan.changeVoltage || scan.setSpeed);

    CanvasDrag withProp = CanvasDragStep(d, 0, true, false, 300, 100);
    EXPECT_TRUE(withProp.changeVoltage);
    EXPECT_FALSE(withProp.setSpeed);
    // Without a propeller there is no load that fixes the speed, so the horizontal position
    // supplies a current, (260 - 60) / 10 = 20 A, and the speed follows from it. With a propeller
    // the drag changes the voltage alone.
    CanvasDrag noProp = CanvasDragStep(d, 1, false, false, 260, 100);
    EXPECT_TRUE(noProp.changeVoltage && noProp.setSpeed);
    EXPECT_DOUBLE_EQ(noProp.current, 20);
    EXPECT_FALSE(CanvasDragStep(d, 0, false, false, 600, 100).setSpeed) << "outside the plot area";
    EXPECT_FALSE(CanvasDragStep(d, 0, false, true, 260, 100).setSpeed) << "the X axis shows power, not current";

    // Ten pixels are one volt and the result is held between 5 and 50 V: 49.5 + 2 ends at 50 and
    // 5.5 - 3 at 5. A start outside the range is pulled in even without movement, as 60 V shows.
    for (auto [volts, dy, expected] : {std::tuple{11.1, 10, 12.1}, {11.1, -10, 10.1}, {49.5, 20, 50.0},
                                       {5.5, -30, 5.0}, {60.0, 0, 50.0}})
        EXPECT_NEAR(DraggedVoltage(volts, dy), expected, 1e-12) << volts << " " << dy;
}

TEST_F(DriveTest, SpeedAtACurrentFollowsTheMotorModelAndTheGear)
{
    DriveSet d(&host, &db);
    d.LoadDrv(&host, 1);
    d.CalculateOp();
    double rpm = 0;
    ASSERT_TRUE(SpeedAtCurrent(d, 10, rpm));
    const Motor& m = d.m;
    // The battery voltage under 10 A less the drop over both resistances, divided by the speed
    // constant with its current-dependent part, gives rad/s; 30 / pi turns that into rpm.
    const double motorRpm = (d.bat.GetU(10) - 10 * (m.R + m.RLoss)) / (m.ke + 10 * m.K) * 30 / std::numbers::pi;
    EXPECT_NEAR(rpm, motorRpm, 1e-6);
    d.gear_ratio = 2;
    ASSERT_TRUE(SpeedAtCurrent(d, 10, rpm));
    EXPECT_NEAR(rpm, motorRpm / 2, 1e-6) << "the propeller turns slower behind a 2:1 gearbox";
    // With both parts of the divisor at 0 the speed is undefined, and the function must report
    // false instead of handing back an infinite number.
    d.m.ke = 0;
    d.m.K = 0;
    EXPECT_FALSE(SpeedAtCurrent(d, 10, rpm));
}

// ---------------------------------------------------------------------------
// Read-out labels that open the converter
// ---------------------------------------------------------------------------

TEST_F(DriveTest, LabelConverterValues)
{
    // No record is loaded; the test sets just the fields the labels read. The total is 150 + 30 +
    // 20 + 3 * 45 = 335 g, because bat.Weight is the weight of one cell and the pack has three.
    DriveSet d(&host, &db);
    d.m.ke = 0.01;
    d.m.Weight = 150;
    d.esc.Weight = 30;
    d.gear.weight = 20;
    d.bat.Weight = 45;
    d.bat.cells = 3;
    using enum ReadoutLabel;
    // Weights and Kt come from the drive whatever the label says: ke 0.01 gives 1.0 Ncm although
    // the text reads 4.0. Thrust, speed and efficiency are read from the label's text, and a dash
    // counts as 0.
    struct Case { ReadoutLabel label; QString text; double value; QString kind; } cases[] = {
        {MotorKt, "Kt 4.0", 1.0, "Ncm_ozin"}, {EscNote, "ESC Imax exceeded", 30, "g_oz"},
        {TotalWeight, "", 335, "g_oz"}, {PackWeight, "", 135, "g_oz"}, {GearWeight, "", 20, "g_oz"},
        {StaticThrust, "1234 g", 1234, "g_oz"}, {Speed, "85 km/h", 85, "km_miles"}, {Speed, "-", 0, "km_miles"},
        {ThrustEfficiency, "6.5 g/W", 6.5, "g_oz"},
    };
    for (const Case& c : cases) {
        const int index = static_cast<int>(c.label);
        const auto conversion = LabelConverter(c.label, d, c.text);
        ASSERT_TRUE(conversion) << index;
        EXPECT_DOUBLE_EQ(conversion->value, c.value) << index;
        EXPECT_EQ(conversion->kind, c.kind) << index;
    }
    EXPECT_FALSE(LabelConverter(SpeedCaption, d, "Vopt"));
    EXPECT_FALSE(LabelConverter(PropSpeed, d, "9000 rpm"));
}

}
