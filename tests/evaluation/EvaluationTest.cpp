// The evaluation of measured points: the choice of the constants, the runs of the
// producers, the model currents and the loss constants.

#include "Points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Feeds small tables of measured points or ready-made candidates to fresh Auswertung objects and
// compares the numbers left in their public members. A run appends candidate constants to kecal,
// Rcal and Kcal and their scores to CompIDiff and CompIPeakDiff; one index means one candidate in
// all five lists, so sorting and appending have to treat them together. Setting a point's MQ entry
// to 1 leaves it out of a run. The model currents, loss constants and no-load check are tested
// apart from the runs, on constants and points given by hand.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------
// Choice among the candidates
// ---------------------------------------------------------------------------

TEST(Choice, PlausibleSpeedTermAmongTheWellFittingCandidates)
{
    // A candidate needs both a small peak deviation and a positive K to qualify. In the first case
    // the second candidate has the best score, 0.2, but its peak of 0.07 is too high, and the
    // third has K 0, so the first wins with 0.5. In the last case the score that is no number
    // still wins, because the other two peaks are 0.2: sorting last does not disqualify.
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
        Auswertung a;
        for (size_t i = 0; i < c.score.size(); ++i) {
            a.kecal.push_back(double(i + 1));
            // R is the same for each candidate, so the cases differ in score, peak and K alone.
            a.Rcal.push_back(0.1);
        }
        a.Kcal = c.K;
        a.CompIDiff = c.score;
        a.CompIPeakDiff = c.peak;
        const int best = a.LowestDiff(c.maxOm);
        ASSERT_GE(best, 0);
        // LowestDiff reorders the lists, so the index it returns is valid only for the sorted
        // order; ke tells which candidate it was.
        EXPECT_EQ(a.kecal[size_t(best)], c.chosen);
        // Sorted by score, the five lists still aligned.
        ASSERT_EQ(a.CompIDiff.size(), c.score.size());
        // Comparisons with NaN are false, hence the isnan branch: NaN may follow a number, but a
        // number after NaN fails.
        for (size_t i = 0; i + 1 < a.CompIDiff.size(); ++i)
            EXPECT_TRUE(a.CompIDiff[i] <= a.CompIDiff[i + 1] || std::isnan(a.CompIDiff[i + 1]));
        for (size_t i = 0; i < a.kecal.size(); ++i) {
            // ke was given as position plus one, so it leads back to the row before sorting.
            // Scores 0.5, 0.2, 0.9 sort to ke 2, 1, 3; the first entry then has was = 1 and must
            // carry K 0.002 and peak 0.07.
            const size_t was = size_t(a.kecal[i]) - 1;
            EXPECT_EQ(a.Kcal[i], c.K[was]);
            EXPECT_EQ(a.CompIPeakDiff[i], c.peak[was]);
        }
    }
}

TEST(Run, ProducersInTheirOrderAndEveryCandidateScored)
{
    // Three valid points: no three-constant fit, so no candidate stands before
    // the triple and its mean is not formed; the pairs' mean is.
    Auswertung a;
    // The points lie exactly on U = 0.01 w + 0.05 I + 0.00002 w I, as in 10 + 0.5 + 0.2 = 10.7.
    // Three constants through three points therefore give back ke 0.01 and a score of practically
    // 0.
    SetPoints(a, {{1000, 10, 10.7}, {1500, 20, 16.6}, {2000, 30, 22.7}});
    ASSERT_TRUE(a.Compute_All());
    ASSERT_EQ(a.kecal.size(), 7u);  // triple, two-constant fit and its speed term, 3 pairs, mean of the pairs
    EXPECT_NEAR(a.kecal[0], 0.01, 1e-12);
    EXPECT_EQ(a.Kcal[1], 0);
    EXPECT_EQ(a.kecal[1], a.kecal[2]);
    // Indices 3 to 5 hold the three pairs and 6 their mean, so a producer added or moved shifts
    // these positions.
    EXPECT_DOUBLE_EQ(a.kecal[6], a.Mittelwert(a.kecal, 3, 6));
    ASSERT_EQ(a.CompIDiff.size(), 7u);
    ASSERT_EQ(a.CompIPeakDiff.size(), 7u);
    EXPECT_NEAR(a.CompIDiff[0], 0, 1e-20);

    // A second run, without point 2, appends and scores only its own candidates.
    const double firstScore = a.CompIDiff[0];
    a.MQ[2] = 1;
    a.Compute_All();
    EXPECT_EQ(a.CompIDiff[0], firstScore);
    EXPECT_EQ(a.CompIDiff.size(), a.kecal.size());
}

// No-load points that do not follow the model make the first choice miss them.
void SetNoisyPoints(Auswertung& a)
{
    // The no-load rows record 3 A and 2 A, but their voltages are the model's at 1 A; the three
    // loaded rows agree with the model exactly.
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
    // A fresh object each time, so the count is that of a single run with nothing appended from
    // before.
    Auswertung a;
    SetNoisyPoints(a);
    change(a);
    for (int p : leftOut)
        a.MQ[size_t(p)] = 1;
    a.Compute_All();
    return a.kecal.size();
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
        Auswertung a;
        SetNoisyPoints(a);
        c.change(a);
        Auswertung::Constants m;
        ASSERT_TRUE(a.Eval_All(0, 0, m));
        // Further runs append to the same lists, so the total is the sum of separate runs: the
        // full one, plus one for each no-load point left out.
        const size_t expected = RunSize(c.change) + (c.without0 ? RunSize(c.change, {0}) : 0)
                                + (c.without1 ? RunSize(c.change, {1}) : 0);
        EXPECT_EQ(a.kecal.size(), expected);
        // Eval_All leaves points out only for its further runs; both marks must be back at 0
        // afterwards.
        EXPECT_EQ(a.MQ[0], 0);
        EXPECT_EQ(a.MQ[1], 0);
    }
}

TEST(ModelCurrents, DeviationOfEveryPointWithSpeed)
{
    Auswertung a;
    Auswertung::Constants m;
    m.ke = 0.01, m.R = 0.1, m.K = 0;
    SetPoints(a, {{1000, 5, 10.5, true}, {0, 3, 9}, {1000, 0, 11}, {2000, 10, 21.5}});
    a.A_I_Diff(m, 0.05);
    EXPECT_EQ(a.mpt_rpm, 3);
    // The second argument adds to R: (10.5 - 0.01 * 1000) / (0.1 + 0.05) = 3.33 A, against 5 A
    // measured a deviation of -0.33.
    EXPECT_NEAR(a.ICal[0], 0.5 / 0.15, 1e-12);
    EXPECT_NEAR(a.I_Diff[0], 0.5 / 0.15 / 5 - 1, 1e-12);
    EXPECT_EQ(a.ICal[1], 0);
    EXPECT_EQ(a.I_Diff[1], 0);
    EXPECT_NEAR(a.ICal[2], 1 / 0.15, 1e-12);
    EXPECT_EQ(a.I_Diff[2], 0);  // no current measured: no deviation to tell
    EXPECT_NEAR(a.I_Diff[3], 0, 1e-12);

    // With no resistance at all the division has no result; currents and deviations must be 0,
    // replacing those of the call before.
    m.R = 0;
    a.A_I_Diff(m, 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a.ICal[k], 0);
        EXPECT_EQ(a.I_Diff[k], 0);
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
        Auswertung a;
        Auswertung::Constants m;
        m.ke = c.ke, m.R = c.R, m.K = c.K;
        SetPoints(a, {c.p0, c.p1});
        a.A_Loss(m);
        EXPECT_NEAR(m.kL, c.kL, c.tolerance);
        EXPECT_NEAR(m.MvK, c.MvK, c.tolerance);
    }
}

TEST(NoLoad, CheckOfTheSecondLine)
{
    // Speed per volt or power can each vouch for the second line. At 500 rpm and 8 V the speed per
    // volt is far off, but 5 W against 20 W matches the squared speed ratio of 1/4. At 720 rpm and
    // 8 V it is 90 against 100 rpm per volt, and 12 W against the 10.4 W expected, so both miss.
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
        Auswertung a;
        SetPoints(a, {c.p0, c.p1});
        EXPECT_EQ(a.CheckNoLoad(), c.verdict);
    }
}

} // namespace
