// The laws shared by the drive engine, the diagrams, the data sheet, the read-out and
// the tools: the propeller law and the flying time at full throttle.

#include "model/DriveLaws.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PropellerLaw, FactorAtOneThousandRpmScaledByTheAirDensity)
{
    struct Case {
        double factor, exponent, n, rho, measured;
        double value;
    } cases[] = {
        {8, 2, 9000, 1.225, 1.225, 648},
        {8, 2, 9000, 1.1, 1.225, 648 * 1.1 / 1.225},  // thinner air: less thrust and power
        {20, 3, 5000, 1.225, 1.0, 2500 * 1.225},
        {20, 3, 1000, 1.225, 1.225, 20},               // the factor is the value at 1000 rpm
        {20, 3, 0, 1.225, 1.225, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(DriveLaws::PropellerLaw(c.factor, c.exponent, c.n, c.rho, c.measured), c.value, 1e-9 * c.value)
            << c.factor << " at " << c.n << " rpm, rho " << c.rho;
    }
    EXPECT_EQ(DriveLaws::PropellerLaw(8, 2, 9000), 648);
}

TEST(PropellerLaw, ReadBackwardsGivesTheSpeedOfAValueAndTheFactorOfASpeed)
{
    const struct { double factor, exponent, value; } cases[] = {
        {15, 2, DriveLaws::TenNewtonsInGrams}, {0.1, 3, DriveLaws::HundredWatts}, {0.462, 3.2, 250}, {8, 1.5, 8},
    };
    for (const auto& c : cases) {
        const double n = DriveLaws::PropellerSpeedFor(c.factor, c.exponent, c.value);
        EXPECT_NEAR(DriveLaws::PropellerLaw(c.factor, c.exponent, n), c.value, 1e-9 * c.value) << c.factor;
        EXPECT_NEAR(DriveLaws::PropellerFactorFor(c.value, c.exponent, n), c.factor, 1e-9 * c.factor) << c.factor;
    }
    EXPECT_DOUBLE_EQ(DriveLaws::PropellerSpeedFor(0.1, 3, 100), 10000);
    EXPECT_EQ(DriveLaws::PropellerFactorFor(DriveLaws::TenNewtonsInGrams, 2, 8000), 1019.716231 / 64);
}

TEST(FlyingTime, WholeSecondsOfNinetyTwoPercentOfTheCharge)
{
    struct Case { double capacity, current; const char* text; };
    const Case cases[] = {
        {5000, 3.5, "1:18:34"},
        {2200, 20, "0:06:03"},
        {2200, 30, "0:04:01"},   // 2200 / 30 * 3.3 is just below 242
        {1000, 1, "0:55:00"},
        // No time can be had: never inf, NaN or an overflowed count.
        {2200, 0, "n.a."},
        {2200, -4, "n.a."},
        {0, 20, "n.a."},
        {-100, 20, "n.a."},
        {2200, std::nan(""), "n.a."},
        {1e12, 1e-3, "n.a."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriveLaws::FlyingTime(c.capacity, c.current), c.text) << c.capacity << " mAh at " << c.current << " A";
    EXPECT_EQ(DriveLaws::FlyingSeconds(5000, 3.5), 4714);
}

} // namespace
