// The evaluation of a motor record: its constants fitted to its points and stored
// with them, and the figures and warning for the drive.

#include "ModelFixture.h"
#include "model/Motor.h"
#include "Points.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Known points go in and the fitted constants, stored rows and warning texts that come out are
// compared with values worked by hand. The Evaluation tests run on a temporary database: Kenndaten
// fits the points held in the motor's Auswertung, then writes the motor to Motors and the points
// to MData, or leaves both tables alone when it fails. The Figures tests give the motor no
// database and set kL beforehand, so KenndatenWarning and KenndatenDiff compute from the constants
// at hand. Each test sets the points and meas before the evaluating call.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------
// Evaluation and storage
// ---------------------------------------------------------------------------

class Evaluation : public ModelTest {
protected:
    // An efficiency of 1 takes nothing from the shaft power, so the expected figures can be worked
    // without gear losses.
    Evaluation()
    {
        m.Name = "Test motor";
        m.mgear_id = 1;
        m.g.eta = 1;
    }
    int Rows(const char* table) { return db.Count(QStringLiteral("select * from ") + table); }

    Motor m{&db};
};

TEST_F(Evaluation, ExactPointsGiveTheirConstantsAndTheMotorIsStored)
{
    SetExactPoints(m.a, 0.005, 0.05, 0.00001);
    m.a.IsNoLoad[0] = true;
    m.meas = 6;
    ASSERT_TRUE(m.Kenndaten());

    EXPECT_LT(Relative(m.ke, 0.005), 1e-9);
    EXPECT_LT(Relative(m.R, 0.05), 1e-9);
    EXPECT_LT(Relative(m.K, 0.00001), 1e-9);
    // For ke = 0.005 this is about 1909.9 rpm per volt.
    EXPECT_DOUBLE_EQ(m.Kv, 30 / (std::numbers::pi * m.ke));
    EXPECT_EQ(m.Rm, m.R);
    EXPECT_DOUBLE_EQ(m.kL, 2 * m.ke / 500);  // one no-load point: all its loss in the speed term
    EXPECT_EQ(m.MvK, 0);
    EXPECT_DOUBLE_EQ(m.max_motorOm, 2500);  // direct drive
    EXPECT_EQ(m.a.mpt_rpm, 6);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(m.a.I_Diff[k], 0, 1e-9);
    const Auswertung& a = m.a;
    ASSERT_EQ(a.CompIDiff.size(), a.kecal.size());
    ASSERT_EQ(a.CompIPeakDiff.size(), a.kecal.size());
    // Each candidate has one entry in these lists. Ascending order puts the candidate with the
    // smallest current deviation at index 0, which is where the chosen constants are read from.
    EXPECT_TRUE(std::is_sorted(a.CompIDiff.begin(), a.CompIDiff.end()));

    // Both rows are stored and read back.
    ASSERT_GT(m.id, 0);
    Motor stored(&db);
    ASSERT_EQ(stored.DB2M(m.id), m.id);
    EXPECT_DOUBLE_EQ(stored.Kv, m.Kv);
    EXPECT_DOUBLE_EQ(stored.K, m.K);
    EXPECT_DOUBLE_EQ(stored.kL, m.kL);
    EXPECT_EQ(stored.meas, 6);
    // DB2M brings back only the motor row, so the points need this second load under the same id.
    EXPECT_EQ(stored.DB2A(m.id), 6);
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(stored.a.id[k], m.a.id[k]);
        // Compared with a tolerance because MData holds the speed in rpm: the value goes from
        // rad/s to rpm and back, which can cost the last digits.
        EXPECT_NEAR(stored.a.Om[k], m.a.Om[k], 1e-9);
    }
    EXPECT_TRUE(stored.a.IsNoLoad[0]);
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(Evaluation, OnePointKeepsTheConstantsAndDerivesTheLosses)
{
    // Rm differs from R on purpose. With six points Rm is set to the fitted R, so 0.07 surviving
    // here shows that one point leaves it alone.
    m.ke = 0.01, m.R = 0.1, m.K = 0.00002, m.Kv = 955, m.Rm = 0.07;
    m.meas = 1;
    // A point is given as speed in rad/s, amperes, volts and the no-load flag.
    SetPoints(m.a, {{1000, 2, 10.5, true}});
    ASSERT_TRUE(m.Kenndaten());
    EXPECT_EQ(m.ke, 0.01);
    EXPECT_EQ(m.R, 0.1);
    EXPECT_EQ(m.K, 0.00002);
    EXPECT_EQ(m.Kv, 955);
    EXPECT_EQ(m.Rm, 0.07);
    // The no-load torque is ke * I = 0.01 * 2 = 0.02, and divided by 1000 rad/s that makes
    // 0.00002. Nothing is left for the constant term MvK.
    EXPECT_DOUBLE_EQ(m.kL, 0.00002);
    EXPECT_EQ(m.MvK, 0);
    EXPECT_EQ(Rows("Motors"), 1);
    EXPECT_EQ(Rows("MData"), 1);
}

TEST_F(Evaluation, NothingIsStoredWhenNoConstantsCanBeFound)
{
    // Points but none counted.
    m.meas = 2;
    m.a.mpt = 0;
    EXPECT_FALSE(m.Kenndaten());

    // Voltage falling with speed: every candidate has a negative ke.
    m.Kv = 1000, m.ke = 0.00955, m.kL = 0.00001;
    m.meas = 3;
    // At a steady 10 A the voltage drops by 1 V for each 1000 rad/s more, which puts ke at -0.001.
    // The constants set above must survive the refusal.
    SetPoints(m.a, {{1000, 10, 5}, {2000, 10, 4}, {3000, 10, 3}});
    EXPECT_FALSE(m.Kenndaten());
    EXPECT_EQ(m.ke, 0.00955);
    EXPECT_EQ(m.Kv, 1000);
    EXPECT_EQ(m.kL, 0.00001);

    EXPECT_EQ(m.id, 0);
    EXPECT_EQ(Rows("Motors"), 0);
    EXPECT_EQ(Rows("MData"), 0);
}

TEST_F(Evaluation, AFailedWriteStoresNeitherTheMotorNorItsPoints)
{
    m.Kv = 1234;
    // Stores the motor row alone, so the later save has an existing row to change and a kV of 1234
    // to fall back to.
    m.M2DB();
    const int id = m.id;
    ASSERT_GT(id, 0);
    db.Execute("create trigger refuse before insert on MData begin select raise(abort, 'disk is full'); end");
    // Closes any open transaction, so that undoing the failed save cannot take the row or the
    // trigger with it.
    ASSERT_TRUE(db.Commit());
    dialogs.Clear();

    SetExactPoints(m.a, 0.005, 0.05, 0.00001);
    m.meas = 6;
    EXPECT_FALSE(m.Kenndaten());
    EXPECT_EQ(m.id, id);
    // The fitted Kv would be about 1910. Finding 1234 shows that no part of the save reached the
    // table.
    EXPECT_EQ(Cell("select kV from Motors where myid=?", {id}).toDouble(), 1234);
    EXPECT_EQ(dialogs.Messages(), QStringList({"disk is full"}));

    // A new motor keeps no id of a row that was never kept.
    Motor fresh(&db);
    SetExactPoints(fresh.a, 0.005, 0.05, 0.00001);
    fresh.meas = 6;
    EXPECT_FALSE(fresh.Kenndaten());
    EXPECT_EQ(fresh.id, 0);
    EXPECT_EQ(Rows("Motors"), 1);
    EXPECT_EQ(Rows("MData"), 0);
}

TEST_F(Evaluation, ASecondPassWithoutCandidatesKeepsTheFirstChoice)
{
    // Without either no-load point the remaining pair implies a negative resistance.
    SetPoints(m.a, {{1000, 1, 10.1, true}, {500, 0.8, 5.1, true}, {1000, 20, 9.8}});
    // Taking U = ke*w + R*I, the 500 rad/s and the 20 A point give R = -0.4 / 18.4, about -0.022
    // ohm, and the two points at 1000 rad/s give -0.3 / 19. Only the pair of no-load points yields
    // a positive R.
    m.meas = 3;
    ASSERT_TRUE(m.Kenndaten());
    // The same points put through a single pass on their own. An equal number of candidates in the
    // motor shows that the empty second pass did not replace the first one's list.
    Auswertung firstRun;
    SetPoints(firstRun, {{1000, 1, 10.1, true}, {500, 0.8, 5.1, true}, {1000, 20, 9.8}});
    firstRun.Compute_All();
    EXPECT_EQ(m.a.kecal.size(), firstRun.kecal.size());
    EXPECT_GE(m.a.CompIPeakDiff[0], Auswertung::PeakLimit);  // the second pass was due
    EXPECT_EQ(m.ke, m.a.kecal[0]);
    EXPECT_EQ(m.R, m.a.Rcal[0]);
    EXPECT_GT(m.id, 0);
    EXPECT_EQ(Rows("MData"), 3);
}

// ---------------------------------------------------------------------------
// Figures for the drive and the measurement warning
// ---------------------------------------------------------------------------

const QString LoadRange = "The load range is very small.\r\rResults outside this range may not be accurate.";
const QString VoltageRange = "The voltage range is too large.\r\rVoltages should not differ by more than 20%, "
                             "otherwise Computation accuracy may be reduced.";
const QString SimilarLoads =
    "Loads seem to be similar.\r\rPlease use strongly differing loads at preferably constant supply voltage. ";

// An evaluated motor (kL set, one counted point: no refresh) with the given points.
void Evaluated(Motor& m, std::initializer_list<Pt> points)
{
    // kL is too small to matter in the power but is not zero, which would call for an evaluation.
    // With MvK at 0 the shaft power is practically 0.01 * I * w.
    m.ke = 0.01, m.kL = 1e-12, m.MvK = 0, m.meas = 1;
    m.g.eta = 1;
    SetPoints(m.a, points);
}

TEST(Figures, ShaftPowerAndSpeedAtOneHundredWatts)
{
    Motor m(nullptr);
    m.ke = 0.01, m.MvK = 0.02, m.kL = 0.00001, m.meas = 1, m.g.eta = 1;
    SetPoints(m.a, {{3000, 1, 12, true}, {1000, 20, 11}});
    // Torque is 0.01 * 20 - 0.02 - 0.00001 * 1000 = 0.17, and times 1000 rad/s that gives 170 W.
    // An eta of 0.9 brings it to 153 W.
    EXPECT_NEAR(m.ComputePwr(1), 170, 1e-9);
    ASSERT_TRUE(m.KenndatenWarning());
    // Power goes with the cube of the speed: 1000 rad/s is 9549.3 rpm, and 9549.3 * cbrt(100 /
    // 170) is about 8001. The no-load point adds no entry.
    EXPECT_EQ(m.Prop_n100W, std::vector<int>({8001}));
    m.g.eta = 0.9;
    EXPECT_NEAR(m.ComputePwr(1), 153, 1e-9);
    // An index beyond the points yields 0 instead of a reading outside the arrays.
    EXPECT_EQ(m.ComputePwr(7), 0);
}

TEST(Figures, WarningTexts)
{
    // Entries of the speed at 100 W are equal for P ~ w^3: here P = 0.01*I*w.
    const double w2 = 1000 * std::cbrt(1.5), I2 = 150 / (0.01 * w2);
    struct Case {
        const char* what;
        std::initializer_list<Pt> points;
        QString report;
    } cases[] = {
        {"load range", {{3000, 1, 12, true}, {1000, 10, 12}, {2000, 11, 12}}, LoadRange},
        {"load range exactly 1.25", {{3000, 1, 12, true}, {1000, 10, 10}, {2000, 12.5, 10}}, ""},
        {"voltage range", {{3000, 1, 12, true}, {1000, 10, 8}, {2000, 30, 12}}, VoltageRange},
        {"voltage range exactly 1.25", {{3000, 1, 12, true}, {1000, 10, 10}, {2000, 30, 12.5}}, ""},
        {"load range before voltage range", {{3000, 1, 12, true}, {1000, 10, 8}, {2000, 7, 12}}, LoadRange},
        {"similar loads", {{3000, 1, 12, true}, {1000, 10, 12}, {w2, I2, 12}}, SimilarLoads},
        {"no loaded point", {{3000, 1, 12, true}, {2000, 1, 8, true}}, LoadRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Motor m(nullptr);
        Evaluated(m, c.points);
        // A stale text shows whether the call also clears the report when there is nothing to warn
        // of.
        m.Report = "old";
        ASSERT_TRUE(m.KenndatenWarning());
        EXPECT_EQ(m.Report, c.report);
        EXPECT_EQ(m.max_motorOm, 3000);  // no-load points count for the top speed
    }
}

TEST(Figures, SpreadOfTheLoadedPoints)
{
    Motor m(nullptr);
    Evaluated(m, {{3000, 1, 12.6, true}, {1000, 10, 10}, {2000, 30, 12}});
    ASSERT_TRUE(m.KenndatenWarning());
    EXPECT_EQ(m.UMin, 10);
    EXPECT_EQ(m.Umax, 12);
    // Highest over lowest electrical power of the loaded points: 12 V * 30 A against 10 V * 10 A.
    EXPECT_DOUBLE_EQ(m.PSpread, 360.0 / 100);
    EXPECT_DOUBLE_EQ(m.USpread, 1.2);
    EXPECT_EQ(m.Prop_n100W.size(), 2u);

    // Only no-load points.
    Evaluated(m, {{3000, 1, 12.6, true}});
    ASSERT_TRUE(m.KenndatenWarning());
    // With no loaded point the search for the minimum keeps its start value, while the spreads are
    // 0 and so fall under the load range warning.
    EXPECT_EQ(m.UMin, 9999999.0);
    EXPECT_EQ(m.Umax, 0);
    EXPECT_EQ(m.PSpread, 0);
    EXPECT_EQ(m.USpread, 0);
    EXPECT_TRUE(m.Prop_n100W.empty());

    // Counted points follow the present loss resistance.
    Evaluated(m, {{3000, 1, 12.6, true}, {1000, 10, 10}});
    m.meas = 2, m.RLoss = 0.1;
    ASSERT_TRUE(m.KenndatenDiff());
    // The loss resistance takes 10 A * 0.1 ohm = 1 V off the measured 10 V, and UMin follows the
    // reduced voltage.
    EXPECT_DOUBLE_EQ(m.a.Un[1], 9);
    EXPECT_DOUBLE_EQ(m.UMin, 9);
}

TEST_F(Evaluation, FiguresStayWhenTheEvaluationFails)
{
    // kL at 0 asks for an evaluation, and without counted points that evaluation must fail. The
    // distinct values below show that no figure is touched before the failure is known.
    m.kL = 0, m.meas = 2, m.a.mpt = 0;
    m.UMin = 1, m.Umax = 2, m.PSpread = 3, m.USpread = 4, m.max_motorOm = 5;
    m.Prop_n100W = {6};
    m.Report = "kept";
    EXPECT_FALSE(m.KenndatenDiff());
    EXPECT_FALSE(m.KenndatenWarning());
    EXPECT_EQ(m.UMin, 1);
    EXPECT_EQ(m.Umax, 2);
    EXPECT_EQ(m.PSpread, 3);
    EXPECT_EQ(m.USpread, 4);
    EXPECT_EQ(m.max_motorOm, 5);
    EXPECT_EQ(m.Prop_n100W, std::vector<int>({6}));
    EXPECT_EQ(m.Report, "kept");

    // A motor to evaluate is evaluated and stored first.
    SetExactPoints(m.a, 0.005, 0.05, 0.00001);
    m.meas = 6;
    ASSERT_TRUE(m.KenndatenWarning());
    EXPECT_GT(m.kL, 0);
    EXPECT_EQ(Rows("Motors"), 1);
}

} // namespace
