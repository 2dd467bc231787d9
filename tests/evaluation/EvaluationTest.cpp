// The evaluation of a motor: the choice of the constants, the loss constants,
// storing the motor with its points, and the figures and warning for the drive.

#include "ModelFixture.h"
#include "Motor.h"
#include "Points.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------
// Choice among the candidates
// ---------------------------------------------------------------------------

TEST(Choice, PlausibleSpeedTermAmongTheWellFittingCandidates)
{
    struct Case {
        const char* what;
        std::vector<double> score, peak, K;
        double maxOm;
        double chosen;  // ke of the chosen candidate: candidates carry ke 1, 2, 3, ...
    } cases[] = {
        {"peak and K rule out the others", {0.5, 0.2, 0.9}, {0.01, 0.07, 0.03}, {0.001, 0.002, 0}, 2000, 1},
        {"closer speed term beats the lower score", {0.3, 0.6}, {0.01, 0.01}, {0.0001, 0.00006}, 2000, 2},
        {"none qualifies: lowest score", {0.4, 0.3, 0.5}, {0.06, 0.01, 0.02}, {0.001, 0, -0.001}, 2000, 2},
        {"equal speed terms: lower score", {0.6, 0.3}, {0.01, 0.01}, {0.0001, 0.0001}, 2000, 2},
        {"no gearbox row, top speed 0: lowest qualifying score", {0.2, 0.1, 0.3}, {0.01, 0.08, 0.01},
         {0.0002, 0.0001, 0.0001}, 0, 1},
        {"a score that is no number goes last", {NaN, 0.2, 0.1}, {0.01, 0.2, 0.2}, {0.0001, 0.0001, 0.0001}, 2000,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Motor m(nullptr);
        m.max_motorOm = c.maxOm;
        Auswertung& a = m.a;
        for (size_t i = 0; i < c.score.size(); ++i) {
            a.kecal.push_back(double(i + 1));
            a.Rcal.push_back(0.1);
        }
        a.Kcal = c.K;
        a.CompIDiff = c.score;
        a.CompIPeakDiff = c.peak;
        const int best = a.LowestDiff(m);
        ASSERT_GE(best, 0);
        EXPECT_EQ(a.kecal[size_t(best)], c.chosen);
        // Sorted by score, the five lists still aligned.
        ASSERT_EQ(a.CompIDiff.size(), c.score.size());
        for (size_t i = 0; i + 1 < a.CompIDiff.size(); ++i)
            EXPECT_TRUE(a.CompIDiff[i] <= a.CompIDiff[i + 1] || std::isnan(a.CompIDiff[i + 1]));
        for (size_t i = 0; i < a.kecal.size(); ++i) {
            const size_t was = size_t(a.kecal[i]) - 1;
            EXPECT_EQ(a.Kcal[i], c.K[was]);
            EXPECT_EQ(a.CompIPeakDiff[i], c.peak[was]);
        }
    }
}

// ---------------------------------------------------------------------------
// Evaluation and storage
// ---------------------------------------------------------------------------

class Evaluation : public ModelTest {
protected:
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
    EXPECT_TRUE(std::is_sorted(a.CompIDiff.begin(), a.CompIDiff.end()));

    // Both rows are stored and read back.
    ASSERT_GT(m.id, 0);
    Motor stored(&db);
    ASSERT_EQ(stored.DB2M(m.id), m.id);
    EXPECT_DOUBLE_EQ(stored.Kv, m.Kv);
    EXPECT_DOUBLE_EQ(stored.K, m.K);
    EXPECT_DOUBLE_EQ(stored.kL, m.kL);
    EXPECT_EQ(stored.meas, 6);
    EXPECT_EQ(stored.a.DB2A(m.id), 6);
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(stored.a.id[k], m.a.id[k]);
        EXPECT_NEAR(stored.a.Om[k], m.a.Om[k], 1e-9);
    }
    EXPECT_TRUE(stored.a.IsNoLoad[0]);
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(Evaluation, OnePointKeepsTheConstantsAndDerivesTheLosses)
{
    m.ke = 0.01, m.R = 0.1, m.K = 0.00002, m.Kv = 955, m.Rm = 0.07;
    m.meas = 1;
    SetPoints(m.a, {{1000, 2, 10.5, true}});
    ASSERT_TRUE(m.Kenndaten());
    EXPECT_EQ(m.ke, 0.01);
    EXPECT_EQ(m.R, 0.1);
    EXPECT_EQ(m.K, 0.00002);
    EXPECT_EQ(m.Kv, 955);
    EXPECT_EQ(m.Rm, 0.07);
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
    m.M2DB();
    const int id = m.id;
    ASSERT_GT(id, 0);
    db.Execute("create trigger refuse before insert on MData begin select raise(abort, 'disk is full'); end");
    ASSERT_TRUE(db.Commit());
    dialogs.Clear();

    SetExactPoints(m.a, 0.005, 0.05, 0.00001);
    m.meas = 6;
    EXPECT_FALSE(m.Kenndaten());
    EXPECT_EQ(m.id, id);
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

TEST(Run, ProducersInTheirOrderAndEveryCandidateScored)
{
    // Three valid points: no three-constant fit, so no candidate stands before
    // the triple and its mean is not formed; the pairs' mean is.
    Motor m(nullptr);
    SetPoints(m.a, {{1000, 10, 10.7}, {1500, 20, 16.6}, {2000, 30, 22.7}});
    ASSERT_TRUE(m.a.Compute_All(m));
    const Auswertung& a = m.a;
    ASSERT_EQ(a.kecal.size(), 7u);  // triple, two-constant fit and its speed term, 3 pairs, mean of the pairs
    EXPECT_NEAR(a.kecal[0], 0.01, 1e-12);
    EXPECT_EQ(a.Kcal[1], 0);
    EXPECT_EQ(a.kecal[1], a.kecal[2]);
    EXPECT_DOUBLE_EQ(a.kecal[6], a.Mittelwert(a.kecal, 3, 6));
    ASSERT_EQ(a.CompIDiff.size(), 7u);
    ASSERT_EQ(a.CompIPeakDiff.size(), 7u);
    EXPECT_NEAR(a.CompIDiff[0], 0, 1e-20);

    // A second run, without point 2, appends and scores only its own candidates.
    const double firstScore = a.CompIDiff[0];
    m.a.MQ[2] = 1;
    m.a.Compute_All(m);
    EXPECT_EQ(a.CompIDiff[0], firstScore);
    EXPECT_EQ(a.CompIDiff.size(), a.kecal.size());
}

// No-load points that do not follow the model make the first choice miss them.
void SetNoisyPoints(Auswertung& a)
{
    auto U = [](double w, double I) { return ModelU(0.005, 0.05, 0.00001, w, I); };
    SetPoints(a, {{2500, 3, U(2500, 1), true},
                  {1500, 2, U(1500, 1), true},
                  {2000, 20, U(2000, 20)},
                  {1800, 30, U(1800, 30)},
                  {1600, 40, U(1600, 40)}});
}

using Change = void (*)(Auswertung&);

// The number of candidates of one run over the noisy points, changed, with the
// given points left out.
size_t RunSize(Change change, std::initializer_list<int> leftOut = {})
{
    Motor m(nullptr);
    SetNoisyPoints(m.a);
    change(m.a);
    for (int p : leftOut)
        m.a.MQ[size_t(p)] = 1;
    m.a.Compute_All(m);
    return m.a.kecal.size();
}

TEST(SecondPass, MadeOnlyWhenTheChoiceMissesAPointAndBothNoLoadPointsHaveSpeed)
{
    struct Case {
        const char* what;
        Change change;
        bool without0, without1;  // the further runs expected
    } cases[] = {
        {"both runs", [](Auswertung&) {}, true, true},
        {"point 0 loaded: only the run without point 1", [](Auswertung& a) { a.IsNoLoad[0] = false; }, false, true},
        {"point 1 loaded", [](Auswertung& a) { a.IsNoLoad[1] = false; }, false, false},
        {"point 0 without speed", [](Auswertung& a) { a.Om[0] = 0; }, false, false},
        {"point 1 without speed", [](Auswertung& a) { a.Om[1] = 0; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Motor m(nullptr);
        SetNoisyPoints(m.a);
        c.change(m.a);
        ASSERT_TRUE(m.a.Eval_All(m));
        const size_t expected = RunSize(c.change) + (c.without0 ? RunSize(c.change, {0}) : 0)
                                + (c.without1 ? RunSize(c.change, {1}) : 0);
        EXPECT_EQ(m.a.kecal.size(), expected);
        EXPECT_EQ(m.a.MQ[0], 0);
        EXPECT_EQ(m.a.MQ[1], 0);
    }
}

TEST_F(Evaluation, ASecondPassWithoutCandidatesKeepsTheFirstChoice)
{
    // Without either no-load point the remaining pair implies a negative resistance.
    SetPoints(m.a, {{1000, 1, 10.1, true}, {500, 0.8, 5.1, true}, {1000, 20, 9.8}});
    m.meas = 3;
    ASSERT_TRUE(m.Kenndaten());
    Motor firstRun(nullptr);
    SetPoints(firstRun.a, {{1000, 1, 10.1, true}, {500, 0.8, 5.1, true}, {1000, 20, 9.8}});
    firstRun.a.Compute_All(firstRun);
    EXPECT_EQ(m.a.kecal.size(), firstRun.a.kecal.size());
    EXPECT_GE(m.a.CompIPeakDiff[0], Auswertung::PeakLimit);  // the second pass was due
    EXPECT_EQ(m.ke, m.a.kecal[0]);
    EXPECT_EQ(m.R, m.a.Rcal[0]);
    EXPECT_GT(m.id, 0);
    EXPECT_EQ(Rows("MData"), 3);
}

TEST(ModelCurrents, DeviationOfEveryPointWithSpeed)
{
    Motor m(nullptr);
    m.ke = 0.01, m.R = 0.1, m.K = 0, m.RLoss = 0.05;
    SetPoints(m.a, {{1000, 5, 10.5, true}, {0, 3, 9}, {1000, 0, 11}, {2000, 10, 21.5}});
    m.a.A_I_Diff(m);
    EXPECT_EQ(m.a.mpt_rpm, 3);
    EXPECT_NEAR(m.a.ICal[0], 0.5 / 0.15, 1e-12);
    EXPECT_NEAR(m.a.I_Diff[0], 0.5 / 0.15 / 5 - 1, 1e-12);
    EXPECT_EQ(m.a.ICal[1], 0);
    EXPECT_EQ(m.a.I_Diff[1], 0);
    EXPECT_NEAR(m.a.ICal[2], 1 / 0.15, 1e-12);
    EXPECT_EQ(m.a.I_Diff[2], 0);  // no current measured: no deviation to tell
    EXPECT_NEAR(m.a.I_Diff[3], 0, 1e-12);

    m.R = m.RLoss = 0;
    m.a.A_I_Diff(m);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(m.a.ICal[k], 0);
        EXPECT_EQ(m.a.I_Diff[k], 0);
    }
}

// ---------------------------------------------------------------------------
// No-load points
// ---------------------------------------------------------------------------

TEST(NoLoad, LossConstants)
{
    struct Case {
        const char* what;
        double ke, R, K;
        Pt p0, p1;
        double kL, MvK, tolerance;
    } cases[] = {
        {"two points with speed", 0.01, 0.1, 0, {1000, 2, 10, true}, {500, 1.5, 5, true}, 0.00001, 0.01, 1e-15},
        {"negative MvK: single point", 0.01, 0.1, 0, {1000, 2, 10, true}, {500, 0.5, 5, true}, 0.00002, 0, 1e-15},
        {"point 1 loaded", 0.01, 0.1, 0, {1000, 2, 10, true}, {900, 30, 12}, 0.00002, 0, 1e-15},
        {"speeds from the model", 0.01, 0.1, 0, {0, 2, 10, true}, {0, 1.5, 5, true}, 0.00001 / 0.99, 0.01 / 0.99,
         1e-12},
        {"speeds from the model, K", 0.01, 0.1, 0.0001, {0, 2, 10, true}, {0, 1.5, 5, true},
         0.00005 / (5 - 0.1741 * 0.5), 0.05 / (5 - 0.1741 * 0.5), 1e-12},
        {"point 0 without speed", 0.01, 0.1, 0, {0, 2, 10, true}, {0, 30, 12}, 0.0002 / 9.88, 0, 1e-15},
        {"equal no-load speeds", 0.01, 0.1, 0, {1000, 2, 10, true}, {1000, 1.5, 9, true}, 0.00002, 0, 1e-15},
        {"no ke", 0, 0.1, 0, {0, 2, 10, true}, {0, 1.5, 5, true}, 0, 0, 0},
        {"no points", 0.01, 0.1, 0, {0, 0, 0}, {0, 0, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Motor m(nullptr);
        m.ke = c.ke, m.R = c.R, m.K = c.K;
        SetPoints(m.a, {c.p0, c.p1});
        m.a.A_Loss(m);
        EXPECT_NEAR(m.kL, c.kL, c.tolerance);
        EXPECT_NEAR(m.MvK, c.MvK, c.tolerance);
    }
}

TEST(NoLoad, CheckOfTheSecondLine)
{
    struct Case {
        const char* what;
        Pt p0, p1;
        bool verdict;
    } cases[] = {
        {"voltage without speed", {1000, 2, 10, true}, {0, 30, 8}, true},
        {"empty line", {1000, 2, 10, true}, {0, 0, 0}, false},
        {"10 % slower per volt, powers off", {1000, 2, 10, true}, {720, 1.5, 8, true}, false},
        {"same speed per volt", {1000, 2, 10, true}, {800, 1.5, 8, true}, true},
        {"faster than point 0 and the reference", {1000, 2, 10, true}, {1300, 3, 12}, true},
        {"powers as the squared speeds", {1000, 2, 10, true}, {500, 0.625, 8}, true},
        {"a loaded point", {1000, 2, 10, true}, {700, 20, 9.5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Motor m(nullptr);
        SetPoints(m.a, {c.p0, c.p1});
        EXPECT_EQ(m.a.CheckNoLoad(m), c.verdict);
    }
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
    m.ke = 0.01, m.kL = 1e-12, m.MvK = 0, m.meas = 1;
    m.g.eta = 1;
    SetPoints(m.a, points);
}

TEST(Figures, ShaftPowerAndSpeedAtOneHundredWatts)
{
    Motor m(nullptr);
    m.ke = 0.01, m.MvK = 0.02, m.kL = 0.00001, m.meas = 1, m.g.eta = 1;
    SetPoints(m.a, {{3000, 1, 12, true}, {1000, 20, 11}});
    EXPECT_NEAR(m.ComputePwr(1), 170, 1e-9);
    ASSERT_TRUE(m.KenndatenWarning());
    EXPECT_EQ(m.Prop_n100W, std::vector<int>({8001}));
    m.g.eta = 0.9;
    EXPECT_NEAR(m.ComputePwr(1), 153, 1e-9);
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
    EXPECT_DOUBLE_EQ(m.PSpread, 360.0 / 100);
    EXPECT_DOUBLE_EQ(m.USpread, 1.2);
    EXPECT_EQ(m.Prop_n100W.size(), 2u);

    // Only no-load points.
    Evaluated(m, {{3000, 1, 12.6, true}});
    ASSERT_TRUE(m.KenndatenWarning());
    EXPECT_EQ(m.UMin, 9999999.0);
    EXPECT_EQ(m.Umax, 0);
    EXPECT_EQ(m.PSpread, 0);
    EXPECT_EQ(m.USpread, 0);
    EXPECT_TRUE(m.Prop_n100W.empty());

    // Counted points follow the present loss resistance.
    Evaluated(m, {{3000, 1, 12.6, true}, {1000, 10, 10}});
    m.meas = 2, m.RLoss = 0.1;
    ASSERT_TRUE(m.KenndatenDiff());
    EXPECT_DOUBLE_EQ(m.a.Un[1], 9);
    EXPECT_DOUBLE_EQ(m.UMin, 9);
}

TEST_F(Evaluation, FiguresStayWhenTheEvaluationFails)
{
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
