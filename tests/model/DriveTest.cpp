// Loading, storing and computing a drive.
#include "DriveFixture.h"
#include "core/Prefs.h"

#include <QDateTime>

namespace {

constexpr double pi = std::numbers::pi;

// ---------------------------------------------------------------------------
// Loading and storing
// ---------------------------------------------------------------------------

TEST_F(DriveTest, ComponentLoadersRaiseIdsAndEmptyTheMissingPropeller)
{
    DriveSet d(&host, &db);
    d.LoadProp(Prop10x6);
    ASSERT_EQ(d.prop_id, Prop10x6);
    const int maxn = d.p.maxn;
    const double rho = d.p.RhoPwr;
    for (int none : {0, -3}) {
        d.LoadProp(Prop10x6);
        d.LoadProp(none);
        EXPECT_EQ(d.prop_id, 0);
        EXPECT_EQ(d.p.id, 0);
        EXPECT_TRUE(d.p.Name.isEmpty());
        EXPECT_EQ(d.p.Dia, 0);
        EXPECT_EQ(d.p.pc, 0);
        EXPECT_EQ(d.p.maxn, maxn);
        EXPECT_EQ(d.p.RhoPwr, rho);
    }
    d.LoadProp(99);  // a missing row, too, gives a drive without propeller
    EXPECT_EQ(d.prop_id, 0);

    d.LoadGear(0);
    EXPECT_EQ(d.gear_id, 1);
    EXPECT_EQ(d.gear.Fullname(), " Direct drive");

    d.bat_U = 11.1;
    d.LoadBat(Pack);
    EXPECT_EQ(d.bat.cells, 3);
    for (int supply : {0, 1}) {
        d.LoadBat(supply);
        EXPECT_EQ(d.bat_id, 1);
        EXPECT_EQ(d.bat.cells, 3) << "the cell count stays for the supply";
    }
    d.bat_U = 0;
    d.HasKennwerte = true;
    d.LoadBat(1);
    EXPECT_EQ(d.bat.U, 10);
    EXPECT_EQ(d.bat_U, 10);
    EXPECT_FALSE(d.HasKennwerte);
    EXPECT_TRUE(Prefs::Set(Prefs::Key::U, 7.4));
    d.bat_U = 0;
    d.LoadBat(1);
    EXPECT_EQ(d.bat.U, 7.4);

    d.LoadESC(0);
    EXPECT_EQ(d.esc_id, 0);
    d.LoadESC(Esc);
    EXPECT_EQ(d.esc.Name, "Hawk 40");
}

TEST_F(DriveTest, StoringKeepsTheRowStampAndWritesWhatTheDriveHolds)
{
    db.Execute("update DriveSets set match=2, Imatch=4.5 where myid=1");
    DriveSet d(&host, &db);
    ASSERT_EQ(d.DB2Drv(1), 1);
    EXPECT_FALSE(d.bookmarked);
    EXPECT_EQ(d.Weight, 310.0);
    EXPECT_EQ(d.Imatch, 4.5);
    EXPECT_EQ(d.ts, "2024-05-06 07:08:09");

    db.Execute("update DriveSets set Imatch=9 where myid=1");  // a scan in the meantime
    d.bat_U = 12.6;
    d.Drv2DB();
    EXPECT_EQ(d.id, 1);
    DatabaseRecord row;
    db.GetRecord("DriveSets", row, 1);
    EXPECT_EQ(row.Int("match"), 0);
    EXPECT_EQ(row.Double("Imatch"), 9.0) << "the scan's mark stays";
    EXPECT_EQ(d.Imatch, 9.0);
    EXPECT_EQ(row.Double("last_U"), 12.6);
    EXPECT_EQ(row.Text("ts"), "2024-05-06 07:08:09");
    EXPECT_EQ(row.Text("weight"), "");
    EXPECT_EQ(row.Text("last_I"), "");

    // A missing row keeps the drive's ids; storing it then inserts a new row.
    EXPECT_EQ(d.DB2Drv(50), 0);
    EXPECT_EQ(d.mot_id, 1);
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5));
    Globals::SetClock([now] { return now; });
    d.ts.clear();
    d.Imatch = 3;
    d.Drv2DB();
    EXPECT_EQ(d.id, 2);
    EXPECT_EQ(Cell("select ts from DriveSets where myid=2").toString(), "2026-01-02 03:04:05");
    EXPECT_EQ(Cell("select Imatch from DriveSets where myid=2").toDouble(), 3.0) << "a new row takes the drive's";
}

TEST_F(DriveTest, DefaultDriveOfAMotor)
{
    db.Execute("update Motors set Rem='note', match=1, tbs=4 where myid=1");
    DriveSet d(&host, &db);
    EXPECT_EQ(d.DefaultDrive(1), 0);
    ASSERT_EQ(d.id, 2);
    DatabaseRecord row;
    ASSERT_EQ(db.GetRecord("DriveSets", row, 2), 2);
    EXPECT_EQ(row.Text("Name"), "Outrunner A");
    EXPECT_EQ(row.Text("Rem"), "note");
    EXPECT_EQ(row.Int("match"), 1);
    EXPECT_EQ(row.Int("tbs"), 4);
    EXPECT_EQ(row.Text("ts"), "2024-01-02 03:04:05");
    EXPECT_EQ(row.Int("bat_id"), 1);
    EXPECT_EQ(row.Double("last_U"), 10.0);
    EXPECT_EQ(row.Int("prop_id"), 0);
    EXPECT_EQ(row.Double("Imatch"), 0.0);
    EXPECT_EQ(row.Int("esc_id"), Esc);
    EXPECT_EQ(row.Int("gear_id"), 1);
    EXPECT_EQ(row.Int("mot_id"), 1);
}

TEST_F(DriveTest, ADriveWhoseMotorIsMissingHasNoResultsAndWritesNothing)
{
    AddDrive(7, "Gone", 999, Esc, Pack, 1, Prop10x6, 11.1);
    AddDrive(8, "Zero", 1, Esc, Pack, 1, Prop10x6, 11.1);
    db.Execute("update DriveSets set mot_id=998 where myid=8");
    db.Execute("update Motors set kL=0");  // the motor held before waits for evaluation
    ASSERT_TRUE(db.Commit());
    const int motors = db.Count("select * from Motors");
    const int points = db.Count("select * from MData");
    dialogs.Clear();

    for (bool afterAnother : {true, false}) {
        SCOPED_TRACE(afterAnother);
        DriveSet d(&host, &db);
        if (afterAnother) {
            d.LoadDrv(&host, 1);
            d.CalculateOp();
            ASSERT_GT(d.Prop_n, 0);
        }
        d.LoadDrv(&host, afterAnother ? 7 : 8);
        EXPECT_EQ(d.mot_id, 0);
        EXPECT_EQ(d.m.id, 0);
        EXPECT_TRUE(d.m.Name.isEmpty()) << "never the motor held before";
        EXPECT_EQ(d.m.a.mpt, 0);
        d.CalculateAndDisplay();
        EXPECT_TRUE(host.shown.empty());
        for (double result : {d.U, d.Prop_n, d.Motor_n, d.Prop_I, d.Prop_Pout, d.Prop_Eta, d.Thrust, d.Etamax})
            EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(db.Count("select * from Motors"), motors) << "no blank motor is stored";
    EXPECT_EQ(db.Count("select * from MData"), points);
    EXPECT_EQ(db.Count("select * from Motors where Name is null or Name=''"), 0);
    EXPECT_TRUE(dialogs.Messages().isEmpty());

    // The next drive with a motor computes as before.
    DriveSet d(&host, &db);
    d.LoadDrv(&host, 7);
    d.LoadDrv(&host, 1);
    d.CalculateOp();
    EXPECT_EQ(d.m.Name, "Outrunner A");
    EXPECT_GT(d.Prop_n, 0);
}

// ---------------------------------------------------------------------------
// Loading a stored drive
// ---------------------------------------------------------------------------

TEST_F(DriveTest, LoadDrvTakesTheRowOrTheHeldComponents)
{
    DriveSet d(&host, &db);
    d.LoadDrv(&host, 1);
    EXPECT_EQ(d.id, 1);
    EXPECT_EQ(d.m.Name, "Outrunner A");
    EXPECT_EQ(d.m.meas, 6);
    EXPECT_EQ(d.m.esc.id, Esc);
    EXPECT_EQ(d.m.g.id, 1);
    EXPECT_EQ(d.bat_id, Pack);
    EXPECT_EQ(d.bat.U, 11.1);
    EXPECT_EQ(d.bat.cells, 3);
    EXPECT_EQ(d.esc_id, Esc);
    EXPECT_EQ(d.gear_id, 1);
    EXPECT_EQ(d.prop_id, Prop10x6);
    EXPECT_EQ(d.p.Name, "Sport");

    host.held = {1, Gear2, PropTiny};
    host.batU = 12;
    d.LoadDrv(&host, 1);
    EXPECT_EQ(d.bat_id, 1);
    EXPECT_EQ(d.bat.U, 12);
    EXPECT_EQ(d.gear_id, Gear2);
    EXPECT_EQ(d.prop_id, PropTiny);
    EXPECT_EQ(d.esc_id, Esc) << "the controller has no Hold box";

    host.held = {};
    d.LoadDrv(&host, -4);  // an id below 1 loads row 1
    EXPECT_EQ(d.id, 1);
    EXPECT_EQ(d.bat_id, Pack);
    EXPECT_EQ(d.bat.U, 11.1);
}

TEST_F(DriveTest, LoadDrvSuppliesAMissingVoltageAndKeepsTheOpenFlag)
{
    db.Execute("update DriveSets set last_U=0 where myid=1");
    for (bool open : {true, false}) {
        Globals::IsOpen = open;
        DriveSet d(&host, &db);
        d.LoadDrv(&host, 1);
        // Points 2 to 5 are loaded points (point 1 is a second no-load point).
        EXPECT_DOUBLE_EQ(d.bat_U, (11.0 + 11.0 + 10.0 + 10.5) / 4);
        EXPECT_EQ(Globals::IsOpen, open);
    }
}

// A window that hands the drive settings of its own, whatever the preferences hold.
class SettingsHost : public FakeHost {
public:
    DriveSettings settings;
    DriveSettings Settings() override { return settings; }
};

TEST_F(DriveTest, TheHostsSettingsReachTheComponentsAndTheOperatingPoint)
{
    Prefs::Load({});   // nothing to read: every value comes from the host
    SettingsHost own;
    own.settings = {1.0, 1.25, 1.5, 20, 7.4};
    DriveSet d(&own, &db);
    d.LoadDrv(&own, 1);
    EXPECT_DOUBLE_EQ(d.m.ExcImax, 1.25);
    EXPECT_DOUBLE_EQ(d.bat.ExcIpeak, 1.5);
    EXPECT_DOUBLE_EQ(d.bat.GetImax(), 60 * 1.5);
    EXPECT_EQ(d.p.maxn, 17280);   // 144000 / 10 inches and 20 %

    // The operating point is computed in the host's air: denser air loads the motor more.
    d.CalculateOp();
    const double thinAir = d.Prop_I;
    ASSERT_GT(thinAir, 0);
    own.settings.rho = 1.3;
    d.CalculateOp();
    EXPECT_GT(d.Prop_I, thinAir);

    // A supply without a voltage of its own takes the host's fall-back.
    d.bat_U = 0;
    d.LoadBat(1);
    EXPECT_EQ(d.bat.U, 7.4);
    own.settings.fallbackVoltage = 0;
    d.bat_U = 0;
    d.LoadBat(1);
    EXPECT_EQ(d.bat.U, 10);
}

TEST_F(DriveTest, AWindowlessHostTakesTheLimitsFromThePreferences)
{
    // The battery's key is one key, whichever letter case a file holds it in.
    const struct { const char* prefs; double motor, battery; int maxn; } cases[] = {
        {"ExcMotImax=20;ExcBatIpeak=30;ExcPropRPM=10;", 1.2, 1.3, 15840},
        {"ExcMotImax=0;ExcBatIPeak=50;ExcPropRPM=;", 1.0, 1.5, 14400},
        {"", 1.0, 1.0, 14400},   // absent keys count as 0 %
    };
    for (const auto& c : cases) {
        Prefs::Load(c.prefs);
        DriveSet d(nullptr, &db);
        d.LoadDrv(nullptr, 1);
        EXPECT_DOUBLE_EQ(d.m.ExcImax, c.motor) << c.prefs;
        EXPECT_DOUBLE_EQ(d.bat.ExcIpeak, c.battery) << c.prefs;
        EXPECT_EQ(d.p.maxn, c.maxn) << c.prefs;
    }
}

TEST_F(DriveTest, LoadDrvFitsAPropellerWhenTheRowNamesNone)
{
    db.Execute("update DriveSets set prop_id=0 where myid=1");
    DriveSet d(&host, &db);
    d.LoadDrv(&host, 1);
    EXPECT_EQ(d.p.id, Prop10x6);
    EXPECT_DOUBLE_EQ(d.m.RLoss, 0.008 + 0.0036 + 0.004);

    // Through the 2:1 gearbox the motor wants a propeller that runs at half the speed.
    AddProp(20, "Slow", 14, 8, 40, 2, 1.2, 3.2, 4000);
    db.Execute("update DriveSets set gear_id=2 where myid=1");
    d.LoadDrv(&host, 1);
    EXPECT_EQ(d.gear_ratio, 2.0);
    EXPECT_EQ(d.gear_eta, 0.95);
    EXPECT_EQ(d.p.id, 20);

    // No propeller suits the motor: propeller 1 is asked for (here missing: no propeller).
    db.Execute("update Props set n100W=50000");
    d.LoadDrv(&host, 1);
    EXPECT_EQ(d.prop_id, 0);
    EXPECT_EQ(d.p.id, 0);
}

TEST_F(DriveTest, FitPropTakesTheMiddleOfTheQualifyingPropellers)
{
    for (int k = 0; k < 4; ++k)
        AddProp(10 + k, "P", 10, 6, 12, 2, 0.1, 3.2, 7000 + 500 * k + (k >= 2 ? 500 : 0));
    // In range by n100W: 7000 (10), 7500 (11), 8000 (2), 8500 (12), 9000 (13).
    DriveSet d(&host, &db);
    d.LoadDrv(&host, 1);
    d.CalculateOp();
    ASSERT_EQ(d.n100WRange(), (SpeedRange{6456, 9275}));
    host.propFilter[2] = true;  // "Bookmarked": only the marked ones qualify
    const struct { const char* marked; int expected; } cases[] = {
        {"10,11,2,12,13", 2},
        {"10,11,12,13", 12},
        {"13", 13},
        {"", 0},
    };
    for (const auto& c : cases) {
        db.Execute("update Props set match=0");
        db.Execute(QStringLiteral("update Props set match=1 where myid in (%1)").arg(c.marked));
        EXPECT_EQ(d.FitProp(), c.expected) << c.marked;
    }
    host.propFilter = {true, false, false};  // no folding propellers
    db.Execute("update Props set Folder=1 where myid<>13");
    EXPECT_EQ(d.FitProp(), 13);
}

// ---------------------------------------------------------------------------
// Characteristic curves
// ---------------------------------------------------------------------------

TEST_F(DriveTest, CurvesFindTheNoLoadSpeedAndTheCurrentLimit)
{
    DriveSet d(&host, &db);
    d.LoadDrv(&host, 1);
    d.CalculateOp();
    const Motor& m = d.m;
    // Torque after the losses is 0 at the no-load speed.
    DriveSet probe = d;
    EXPECT_NEAR(probe.Kennwerte(0, d.Om0), 0, 1e-5);
    EXPECT_NEAR(d.m.ILimit, 33.0, 1e-12);  // Imax 30 and "ExcMotImax" 10 %
    EXPECT_LE(d.Om_min, d.Om_Imax);
    EXPECT_GE(d.Om_min, d.Om0 / 2);
    EXPECT_FALSE(d.Imax_calculated);
    EXPECT_DOUBLE_EQ(d.ns, d.Om0 * 30 / pi / d.gear_ratio / d.U);
    // The figures at the current limit and the best point of the curve.
    EXPECT_NEAR(d.Maxop_I, 30.0, 1e-9);
    double best = 0;
    int at = -1;
    for (int i = 0; i < DriveSet::CurvePoints; ++i)
        if (d.Eta[static_cast<size_t>(i)] > best) {
            best = d.Eta[static_cast<size_t>(i)];
            at = i;
        }
    EXPECT_EQ(d.Etamax, best);
    EXPECT_EQ(d.IndexAtEtamax, at);
    const double w10 = d.n[10] * pi / 30 * d.gear_ratio;
    EXPECT_NEAR(d.Zm, m.R + m.K * w10, 1e-12);
    // The last points lie half a step below the no-load speed.
    EXPECT_LT(d.n[49], d.Om0 * 30 / pi);

    // Already current: nothing is recomputed even at another voltage.
    const auto curve = d.n;
    d.U = 5;
    d.Kennwerte50();
    EXPECT_EQ(d.n, curve);
}

TEST_F(DriveTest, CurrentLimitWithoutAGivenMaximum)
{
    DriveSet d(&host, &db);
    d.LoadDrv(&host, 1);
    d.m.Imax = 0;
    d.CalculateOp();
    EXPECT_TRUE(d.Imax_calculated);
    EXPECT_DOUBLE_EQ(d.Om_Imax, d.Om0 * 5 / 8);
    const double I58 = (d.U - d.m.ke * d.Om_Imax) / (d.m.R + d.m.K * d.Om_Imax + d.m.RLoss);
    EXPECT_DOUBLE_EQ(d.m.ILimit, I58 * 1.1);

    d.m.WireDia = 1;
    d.CalculateOp();
    EXPECT_NEAR(d.m.ILimit / 1.1, 29.38, 0.005);
    EXPECT_TRUE(d.Imax_calculated);
}

// ---------------------------------------------------------------------------
// Operating point
// ---------------------------------------------------------------------------

TEST_F(DriveTest, OperatingPointBalancesMotorAndPropeller)
{
    DriveSet d(&host, &db);
    d.LoadDrv(&host, 1);
    d.CalculateOp();
    const Propeller& p = d.p;
    ASSERT_GT(d.Prop_n, 1);
    const double propPower = p.pc * std::pow(d.Prop_n / 1000, p.pd) * host.rho / p.RhoPwr;
    EXPECT_NEAR(d.Prop_Pout / propPower, 1, 0.001);
    EXPECT_DOUBLE_EQ(d.U, d.bat.GetU(d.Prop_I));
    EXPECT_EQ(d.Motor_n, d.Prop_n);  // the motor's own gearbox: ratio 1
    EXPECT_DOUBLE_EQ(d.Prop_Eta, d.Prop_Pout / d.Prop_I / d.U * 100);
    EXPECT_DOUBLE_EQ(d.Thrust, p.pa * std::pow(d.Prop_n / 1000, p.pb) * host.rho / p.RhoThr);
    EXPECT_DOUBLE_EQ(d.Vpitch, 6 * 2.54 * d.Prop_n * 60 / 100000);
    EXPECT_DOUBLE_EQ(d.Vopt, 10 * -0.000384848 * (0.07 - 0.6) * d.Prop_n);
    EXPECT_TRUE(host.shown.empty());

    // Through the 2:1 gearbox the propeller turns at half the model speed.
    d.LoadGear(Gear2);
    d.CalculateOp();
    EXPECT_EQ(d.gear_ratio, 2.0);
    EXPECT_DOUBLE_EQ(d.Motor_n, 2 * d.Prop_n);

    // A thinner air: less power absorbed, a faster propeller.
    const double dense = d.Prop_n;
    host.rho = 1.0;
    d.CalculateOp();
    EXPECT_GT(d.Prop_n, dense);
}

// One drive worked through by hand, end to end: a motor without measured points (its
// resistance taken as 1.5 Rm + 3 mOhm), no speed controller (RLoss from its Imax),
// direct drive, 10 V constant supply, a propeller of thrust 15 g and power 0.3 W at
// 1000 rpm with the exponents 2 and 3, computed at the density of its own laws.
TEST_F(DriveTest, AWorkedDriveGivesItsKnownFigures)
{
    constexpr int Worked = 30, WorkedProp = 30;
    Insert("Motors", {"myid", "Name", "meas", "Imax", "mgear_id", "mesc_id", "kV", "Rm", "K", "MvK", "kL",
                      "WireDia", "ts"},
           {Worked, "Worked", 0, 30.0, 1, 0, 1000.0, 0.05, 0.0, 0.02, 1e-5, 0.0, "2024-01-02 03:04:05"});
    AddProp(WorkedProp, "Worked", 10, 5, 15, 2, 0.3, 3, 10000);
    AddDrive(Worked, "Worked", Worked, 0, 1, 1, WorkedProp, 10.0);

    DriveSet d(&host, &db);
    d.LoadDrv(&host, Worked);
    ASSERT_EQ(d.p.id, WorkedProp);
    ASSERT_EQ(d.p.RhoThr, d.p.RhoPwr);
    host.rho = d.p.RhoPwr;
    d.CalculateOp();

    const auto near = [](double actual, double expected) {
        return std::fabs(actual / expected - 1) < 1e-5 ? ::testing::AssertionSuccess()
                                                       : ::testing::AssertionFailure()
                                                             << actual << " is not " << expected;
    };
    EXPECT_DOUBLE_EQ(d.m.R, 0.078);
    EXPECT_TRUE(near(d.m.RLoss, 0.0114557));
    EXPECT_EQ(d.U, 10);
    EXPECT_TRUE(near(d.Prop_I, 22.2174));
    EXPECT_TRUE(near(d.Prop_n, 8012.53));
    EXPECT_EQ(d.Motor_n, d.Prop_n);
    EXPECT_TRUE(near(d.Prop_Pout, 154.196));
    EXPECT_TRUE(near(d.Prop_Eta, 69.403));
    EXPECT_TRUE(near(d.Thrust, 963.009));
    // The motor curve: no-load speed, the point at Imax and the best point of the 50.
    EXPECT_TRUE(near(d.Om0, 1017.61));
    EXPECT_TRUE(near(d.Om_Imax, 766.164));
    EXPECT_TRUE(near(d.Eta_Imax, 66.0988));
    EXPECT_EQ(d.IndexAtEtamax, 23);
    EXPECT_TRUE(near(d.Etamax, 69.8768));
    EXPECT_EQ(d.Eta[23], d.Etamax);
}

TEST_F(DriveTest, PropellerTooSmallOrTooLargeIsFlagged)
{
    DriveSet d(&host, &db);
    d.LoadDrv(&host, 1);
    d.CalculateOp();
    ASSERT_GT(d.Thrust, 0);

    d.LoadProp(PropTiny);
    d.CalculateOp();
    EXPECT_EQ(d.Prop_n, -1);
    EXPECT_GT(d.U, 0);
    // Nothing of the earlier drive is left among the results.
    for (double v : {d.Prop_I, d.Prop_Pout, d.Prop_Eta, d.Thrust, d.Vopt, d.Vpitch, d.Motor_n})
        EXPECT_EQ(v, 0);

    d.LoadProp(PropHuge);
    d.CalculateOp();
    EXPECT_EQ(d.Prop_n, 0);
    EXPECT_GT(d.Prop_I, d.m.ILimit);
    EXPECT_DOUBLE_EQ(d.U, d.bat.GetU(d.m.ILimit));
    EXPECT_EQ(d.Thrust, 0);

    // A pack that allows less than the motor: its limit bounds the current.
    db.Execute("update Batteries set Ipeak=20 where myid=2");
    d.LoadBat(Pack);
    d.CalculateOp();
    EXPECT_EQ(d.Prop_n, 0);
    EXPECT_DOUBLE_EQ(d.U, d.bat.GetU(22));
}

TEST_F(DriveTest, BisectionWithoutBalanceReportsAComputationError)
{
    // A propeller whose power factor is negative never balances the motor.
    db.Execute("update Props set c=-5 where myid=2");
    DriveSet d(&host, &db);
    d.LoadDrv(&host, 1);
    Globals::IsOpen = true;
    d.CalculateAndDisplay();
    EXPECT_EQ(d.U, 0);
    EXPECT_EQ(host.errors, QStringList{"Outrunner A: Computation error"});
    EXPECT_TRUE(dialogs.log.empty()) << "the drive's window shows the message, not the drive";
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(d.Thrust, 0);
    EXPECT_EQ(d.Prop_Eta, 0);
}

TEST_F(DriveTest, CalculateAndDisplayShowsAComputedDrive)
{
    DriveSet d(&host, &db);
    d.LoadDrv(&host, 1);
    Globals::IsOpen = false;
    d.CalculateAndDisplay();
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0], &d);
    EXPECT_TRUE(Globals::IsOpen);
}

TEST_F(DriveTest, WithoutPropellerTheMotorRunsAtTheGivenSpeed)
{
    DriveSet d(&host, &db);
    d.LoadDrv(&host, 1);
    d.CalculateOp();
    ASSERT_GT(d.Thrust, 0);
    d.LoadProp(0);

    // Stalled on the constant-voltage supply: U/(R + RLoss), no power.
    d.bat_U = 12;
    d.LoadBat(1);
    d.Prop_n = 0;
    d.CalculateOp();
    EXPECT_EQ(d.U, 12);
    EXPECT_DOUBLE_EQ(d.Prop_I, 12 / (d.m.R + d.m.RLoss));
    EXPECT_EQ(d.Prop_Pout, 0);
    EXPECT_EQ(d.Prop_Eta, 0);
    EXPECT_EQ(d.Thrust, 0);
    EXPECT_EQ(d.Prop_n, 0);

    // A pack whose resistance exceeds the motor's: the balance is still found, at once.
    db.Execute("update Batteries set Ri=100 where myid=2");
    for (double speed : {0.0, 6000.0}) {
        d.bat_U = 11.1;
        d.LoadBat(Pack);
        d.Prop_n = speed;
        d.CalculateOp();
        const double w = speed * pi / 30;
        ASSERT_TRUE(std::isfinite(d.U));
        EXPECT_NEAR(d.U, d.bat.GetU(d.Prop_I), 1e-12);
        EXPECT_NEAR(d.Prop_I, (d.U - d.m.ke * w) / (d.m.R + d.m.K * w + d.m.RLoss), 1e-12);
        EXPECT_DOUBLE_EQ(d.Motor_n, speed);
        EXPECT_EQ(d.Prop_n, speed);
    }

    // No voltage at all: nothing to show.
    d.bat_U = 0.00001;
    d.LoadBat(1);
    d.CalculateAndDisplay();
    EXPECT_EQ(d.U, 0);
    EXPECT_TRUE(host.shown.empty());
}

// ---------------------------------------------------------------------------
// Reliability
// ---------------------------------------------------------------------------

TEST_F(DriveTest, ReliabilityOfTheResult)
{
    DriveSet d(&host, &db);
    const auto ideal = [&d] {
        Auswertung& a = d.m.a;
        a.mpt = 6;
        for (size_t i = 0; i < Auswertung::Slots; ++i) {
            a.Om[i] = i < 6 ? 1000.0 : 0.0;
            a.I_Diff[i] = 0;
            a.IsNoLoad[i] = i < 2;
        }
        d.m.PSpread = 1.4;
        d.m.USpread = 1.1;
        d.m.mesc_id = d.esc_id = 2;
        d.m.R = 0.05;
        d.m.K = 0.00005;
        d.m.max_motorOm = 1000;  // K*max_motorOm = R
        d.m.UMin = 10;
        d.m.Umax = 11;
        d.U = 10.5;
    };
    ideal();
    const double best = d.Reliability();
    EXPECT_EQ(best, 0.9999999999999998);

    const struct { const char* what; std::function<void()> change; double factor; } cases[] = {
        {"point 1 loaded", [&] { d.m.a.IsNoLoad[1] = false; }, 0.95},
        {"another controller", [&] { d.esc_id = 3; }, 0.75},
        {"K*w/R = 2", [&] { d.m.K = 0.0001; }, 0.9375},
        {"K*w/R = 0.5", [&] { d.m.K = 0.000025; }, 0.9375},
        {"and 1.25 times Umax", [&] { d.m.K = 0.0001; d.U = 13.75; }, 0.859375},
        {"R of 0", [&] { d.m.R = 0; }, 1},
        {"narrow load range", [&] { d.m.PSpread = 0.7; }, 0.5},
        {"wide voltage range", [&] { d.m.USpread = 2.2; }, 0.75},
    };
    for (const auto& c : cases) {
        ideal();
        c.change();
        EXPECT_NEAR(d.Reliability(), c.factor * best, 1e-15) << c.what;
    }

    ideal();
    for (size_t i = 0; i < 6; ++i)
        d.m.a.I_Diff[i] = i % 2 ? 0.02 : -0.02;
    EXPECT_NEAR(d.Reliability(), 0.708513066862315, 1e-15);

    ideal();
    d.m.a.mpt = 0;
    EXPECT_EQ(d.Reliability(), 0);

    ideal();
    d.m.a.mpt = 1;
    d.m.a.IsNoLoad[1] = false;  // places beyond the points are not no-load points
    EXPECT_NEAR(d.Reliability(), std::log(1 + 5.727606094863483 * 0.05) * 0.95, 1e-15);

    ideal();
    d.m.PSpread = std::nan("");
    d.m.USpread = std::nan("");
    const double rating = d.Reliability();
    EXPECT_TRUE(rating >= 0 && rating <= 1) << rating;
}

}
