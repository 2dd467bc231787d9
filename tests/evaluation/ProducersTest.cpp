// Candidate constant sets from pairs, triples and least squares, and their scores.

#include "Points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Candidate {
    double ke, R, K;
};

void ExpectCandidate(const Auswertung& a, size_t index, Candidate expected, double tolerance = 1e-9)
{
    ASSERT_LT(index, a.kecal.size());
    EXPECT_NEAR(a.kecal[index], expected.ke, tolerance);
    EXPECT_NEAR(a.Rcal[index], expected.R, tolerance);
    EXPECT_NEAR(a.Kcal[index], expected.K, tolerance);
}

size_t Count(const Auswertung& a)
{
    EXPECT_EQ(a.kecal.size(), a.Rcal.size());
    EXPECT_EQ(a.kecal.size(), a.Kcal.size());
    return a.kecal.size();
}

TEST(Triples, ExactRepairedAndRefused)
{
    struct Case {
        const char* what;
        Pt a, b, c;
        bool appended;
        Candidate expected;
    } cases[] = {
        {"exact", {1000, 10, 10.7}, {1500, 20, 16.6}, {2000, 30, 22.7}, true, {0.01, 0.05, 0.00002}},
        {"negative K: mean apparent resistance", {1000, 10, 11.8}, {1500, 20, 18.4}, {2000, 30, 24.8}, true,
         {0.01, 0.17, 0}},
        {"negative R", {1000, 10, 10.5}, {1500, 20, 17}, {2000, 30, 24.5}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Auswertung a;
        SetPoints(a, {c.a, c.b, c.c});
        EXPECT_EQ(a.A_of_3(0, 1, 2), c.appended);
        ASSERT_EQ(Count(a), c.appended ? 1u : 0u);
        if (c.appended)
            ExpectCandidate(a, 0, c.expected);
    }
}

TEST(Pairs, TwoConstantModelThroughTwoPoints)
{
    Auswertung a;
    SetPoints(a, {{1000, 10, 11}, {2000, 15, 21.5}});
    EXPECT_TRUE(a.A_of_2(0, 1));
    ExpectCandidate(a, 0, {0.01, 0.1, 0});

    // Equal speeds leave the pair line undefined; the two-constant model still holds.
    SetPoints(a, {{1000, 10, 11}, {1000, 20, 12}});
    EXPECT_TRUE(a.A_of_2(0, 1));
    ExpectCandidate(a, 1, {0.01, 0.1, 0});

    // Currents proportional to the speeds cannot separate ke from R.
    SetPoints(a, {{1000, 10, 11}, {2000, 20, 22}});
    EXPECT_FALSE(a.A_of_2(0, 1));
    EXPECT_EQ(Count(a), 2u);
}

TEST(PairsAndTriples, PointsThatAreNotValidTakeNoPart)
{
    const auto spoil = [](Auswertung& a, int how) {
        if (how == 0)
            a.MQ[1] = 1;
        else if (how == 1)
            a.Om[1] = 0;
        else
            a.Un[1] = 0;
    };
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        Auswertung a;
        SetPoints(a, {{1000, 10, 10.7}, {1500, 20, 16.6}, {2000, 30, 22.7}});
        spoil(a, how);
        EXPECT_FALSE(a.A_of_3(0, 1, 2));
        EXPECT_FALSE(a.A_of_2(0, 1));
        EXPECT_FALSE(a.A_of_2(1, 2));
        EXPECT_TRUE(a.A_of_2(0, 2));
        EXPECT_EQ(Count(a), 1u);
    }
    // A no-load point with speed is used like any other.
    Auswertung a;
    SetPoints(a, {{1000, 10, 10.7, true}, {1500, 20, 16.6}, {2000, 30, 22.7}});
    EXPECT_TRUE(a.A_of_3(0, 1, 2));
}

TEST(MeanKe, FitsResistanceForAGivenKe)
{
    Auswertung a;
    SetPoints(a, {{1000, 10, 10.7}, {1500, 20, 16.6}, {2000, 30, 22.7}});
    for (double ke : {0.0, -0.01, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(a.A_medium(ke));
    EXPECT_EQ(Count(a), 0u);

    EXPECT_TRUE(a.A_medium(0.01));
    ExpectCandidate(a, 0, {0.01, 0.05, 0.00002});

    // Only one point with a positive apparent resistance: K = 0 and R the mean
    // apparent resistance of all valid points (0.3, -0.05, -0.05).
    SetPoints(a, {{1000, 10, 13}, {1500, 20, 14}, {2000, 30, 18.5}});
    EXPECT_TRUE(a.A_medium(0.01));
    ExpectCandidate(a, 1, {0.01, (0.3 - 0.05 - 0.05) / 3, 0});

    // A valid point without current implies no resistance and leaves the others' fit intact.
    SetPoints(a, {{1000, 10, 10.7}, {1200, 0, 12}, {1500, 20, 16.6}, {2000, 30, 22.7}});
    EXPECT_TRUE(a.A_medium(0.01));
    ExpectCandidate(a, 2, {0.01, 0.05, 0.00002});
}

TEST(MeanKe, Mittelwert)
{
    const Auswertung a{};
    const std::vector<double> v{1, 2, 3, 4};
    EXPECT_DOUBLE_EQ(a.Mittelwert(v, 1, 3), 2.5);
    EXPECT_DOUBLE_EQ(a.Mittelwert(v, 0, 4), 2.5);
    EXPECT_EQ(a.Mittelwert(v, 2, 2), 0);
    EXPECT_EQ(a.Mittelwert(v, 3, 9), 4);  // the range ends with the list
}

TEST(LeastSquares, ThreeConstantsFromExactPoints)
{
    Auswertung a;
    SetExactPoints(a, 0.005, 0.05, 0.00001);
    ASSERT_TRUE(a.A_Ausgleich3());
    ASSERT_EQ(Count(a), 1u);
    EXPECT_LT(Relative(a.kecal[0], 0.005), 1e-9);
    EXPECT_LT(Relative(a.Rcal[0], 0.05), 1e-9);
    EXPECT_LT(Relative(a.Kcal[0], 0.00001), 1e-9);

    // All six slots take part, whatever mpt says.
    Auswertung b;
    SetExactPoints(b, 0.005, 0.05, 0.00001);
    b.mpt = 2;
    EXPECT_TRUE(b.A_Ausgleich3());
}

TEST(LeastSquares, ThreeConstantFitRefusals)
{
    struct Case {
        const char* what;
        void (*prepare)(Auswertung&);
    } cases[] = {
        {"three points", [](Auswertung& a) { a.Om[3] = a.Om[4] = a.Om[5] = 0; }},
        {"four points, one left out", [](Auswertung& a) { a.Om[4] = a.Om[5] = 0; a.MQ[0] = 1; }},
        {"four points, one without voltage", [](Auswertung& a) { a.Om[4] = a.Om[5] = 0; a.Un[2] = 0; }},
        {"four equal points", [](Auswertung& a) { SetPoints(a, {{100, 1, 10}, {100, 1, 10}, {100, 1, 10}, {100, 1, 10}}); }},
        {"negative K", [](Auswertung& a) { SetExactPoints(a, 0.005, 0.05, -0.00001); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Auswertung a;
        SetExactPoints(a, 0.005, 0.05, 0.00001);
        c.prepare(a);
        EXPECT_FALSE(a.A_Ausgleich3());
        EXPECT_EQ(Count(a), 0u);
    }
}

TEST(LeastSquares, TwoConstantFitAndItsSpeedTerm)
{
    // Exact two-constant points: (ke, R, 0), then the same again from the pair lines.
    Auswertung a;
    SetExactPoints(a, 0.005, 0.05, 0);
    EXPECT_TRUE(a.A_Ausgleich());
    ASSERT_EQ(Count(a), 2u);
    ExpectCandidate(a, 0, {0.005, 0.05, 0}, 1e-12);
    ExpectCandidate(a, 1, {0.005, 0.05, 0}, 1e-9);

    // One pair of valid points: the second candidate is that pair's line.
    Auswertung b;
    SetPoints(b, {{1000, 10, 10.7}, {2000, 30, 22.7}});
    EXPECT_TRUE(b.A_Ausgleich());
    ASSERT_EQ(Count(b), 2u);
    const double ke = b.kecal[0];
    const double r0 = (10.7 - ke * 1000) / 10, r1 = (22.7 - ke * 2000) / 30;
    EXPECT_EQ(b.Kcal[0], 0);
    EXPECT_NEAR(b.Kcal[1], (r0 - r1) / (1000 - 2000.0), 1e-15);
    EXPECT_NEAR(b.Rcal[1], (r1 * 1000 - r0 * 2000) / (1000 - 2000.0), 1e-12);

    // The one pair line with positive apparent resistances falls with speed:
    // the second candidate is the mean apparent resistance without a speed term.
    Auswertung c;
    SetPoints(c, {{1000, 10, 10}, {2000, 20, 22}, {3000, 5, 31}});
    EXPECT_TRUE(c.A_Ausgleich());
    ASSERT_EQ(Count(c), 2u);
    ExpectCandidate(c, 0, {0.01024, 0.056, 0});
    ExpectCandidate(c, 1, {0.01024, (-0.024 + 0.076 + 0.056) / 3, 0});
}

TEST(LeastSquares, TwoConstantFitRefusals)
{
    // A negative two-constant R: nothing appended.
    Auswertung a;
    SetPoints(a, {{1000, 10, 9.5}, {2000, 20, 19}, {1500, 5, 14.75}});  // ke 0.01, R -0.05
    EXPECT_FALSE(a.A_Ausgleich());
    EXPECT_EQ(Count(a), 0u);

    // A negative R2: the first candidate stays, the answer is false.
    SetPoints(a, {{1000, 30, 11.5}, {2000, 5, 20.75}, {3000, 20, 35}});
    EXPECT_FALSE(a.A_Ausgleich());
    ASSERT_EQ(Count(a), 1u);
    EXPECT_NEAR(a.Rcal[0], 0.0330409, 1e-6);
    EXPECT_EQ(a.Kcal[0], 0);
    a.kecal.clear(), a.Rcal.clear(), a.Kcal.clear();

    // One valid point, or currents proportional to the speeds: the system is singular.
    SetPoints(a, {{1000, 10, 11}});
    EXPECT_FALSE(a.A_Ausgleich());
    SetPoints(a, {{1000, 10, 11}, {2000, 20, 22}, {3000, 30, 33.5}});
    EXPECT_FALSE(a.A_Ausgleich());
    EXPECT_EQ(Count(a), 0u);
}

TEST(Scoring, WeightedSquaredDeviationAndPeak)
{
    Auswertung a;
    SetPoints(a, {{1000, 5, 10.5}, {1000, 8, 11}, {0, 3, 9}});  // the last point has no speed
    a.kecal = {0.01, 0.011};
    a.Rcal = {0.1, 0};
    a.Kcal = {0, 0};
    a.Score(0);
    ASSERT_EQ(a.CompIDiff.size(), 2u);
    EXPECT_NEAR(a.CompIDiff[0], 0.16, 1e-12);
    EXPECT_NEAR(a.CompIPeakDiff[0], 0.2, 1e-12);
    // No resistance at all: the model has no finite current, the candidate cannot fit.
    EXPECT_EQ(a.CompIDiff[1], std::numeric_limits<double>::infinity());
    EXPECT_EQ(a.CompIPeakDiff[1], std::numeric_limits<double>::infinity());
}

// Degenerate measurements: every producer either appends three finite numbers
// or nothing, and every score is a number.
TEST(Degenerate, NoProducerAppendsAnythingButFiniteNumbers)
{
    const std::initializer_list<Pt> sets[] = {
        {{1000, 10, 11}, {1000, 10, 11}, {1500, 20, 17}, {1000, 10, 11}},  // repeated points
        {{1000, 10, 11}, {1000, 20, 12}, {1000, 30, 13}, {1000, 5, 10.5}},  // one speed
        {{1000, 0, 10}, {2000, 0, 20}, {1500, 10, 16}, {1800, 0, 18}},       // no current
        {{1000, 10, 11}, {2000, 20, 22}, {3000, 30, 33}},                     // I proportional to w
        {{1000, 10, 11}},                                                     // a single point
        {{100, 1, 10}, {100, 1, 10}, {100, 1, 10}, {100, 1, 10}, {100, 1, 10}, {100, 1, 10}},
        {{1e-300, 1e-300, 1e-300}, {1e300, 1e300, 1e300}, {1, 1, 1}},         // beyond the range of products
    };
    int set = 0;
    for (const auto& points : sets) {
        SCOPED_TRACE(set++);
        Auswertung a;
        SetPoints(a, points);
        a.A_Ausgleich3();
        for (int i = 0; i < a.mpt; ++i)
            for (int j = i + 1; j < a.mpt; ++j) {
                a.A_of_2(i, j);
                for (int k = j + 1; k < a.mpt; ++k)
                    a.A_of_3(i, j, k);
            }
        a.A_Ausgleich();
        a.A_medium(0.01);
        a.A_medium(a.Mittelwert(a.kecal, 0, static_cast<int>(a.kecal.size())));
        a.Score(0);
        EXPECT_TRUE(AllFinite(a.kecal));
        EXPECT_TRUE(AllFinite(a.Rcal));
        EXPECT_TRUE(AllFinite(a.Kcal));
        for (double s : a.CompIDiff)
            EXPECT_FALSE(std::isnan(s));
        for (double s : a.CompIPeakDiff)
            EXPECT_FALSE(std::isnan(s));
    }
}

} // namespace
