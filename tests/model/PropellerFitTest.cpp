// The propeller's constants from measured pairs: the density-scaled fit, the pairs it
// leaves out, a fit on the measured pairs of a real propeller, the power of stored
// measurements from their motors' models, the sibling's hub factor and the Tolva
// collection read with bound values.

#include "ModelFixture.h"
#include "model/DriveLaws.h"
#include "model/Motor.h"
#include "model/PropellerFit.h"

#include <cmath>
#include <numbers>

namespace {

using PropellerFit::Pair;

// A pair holds speed in rpm, measured value, altitude in m and temperature in degC. One pair
// cannot fix a slope, so the exponent stays at its start value, 2 for thrust and 3 for power, and
// only the factor is solved from value / (speed / 1000)^exponent.
TEST(PropellerFitTest, OnePairKeepsTheStartExponentAndScalesToTheReferenceDensity)
{
    // 1000 g at 10000 rpm in the reference air: factor 10, exponent 2.
    auto r = PropellerFit::Fit({{10000, 1000, 0, 15}}, 1.225, false);
    EXPECT_TRUE(r.Usable());
    EXPECT_NEAR(r.factor, 10, 1e-9);
    EXPECT_EQ(r.exponent, 2);
    // 150 W at 8000 rpm: 150/512 with exponent 3, n100W about 6988.6 rpm.
    r = PropellerFit::Fit({{8000, 150, 0, 15}}, 1.225, true);
    EXPECT_NEAR(r.factor, 150.0 / 512, 1e-12);
    EXPECT_EQ(r.exponent, 3);
    // The inverse of the power law: 100 / 0.29297 is about 341.3, whose cube root 6.9886 is the
    // speed in thousands of rpm.
    EXPECT_NEAR(DriveLaws::PropellerSpeedFor(r.factor, r.exponent, 100), 6988.6, 0.05);
    // Thinner air counts higher: 1000 g at 200 m and 20 degC is about 1029.5 g at 1.225.
    EXPECT_NEAR(PropellerFit::AtDensity({10000, 1000, 200, 20}, 1.225), 1029.5, 0.05);
    r = PropellerFit::Fit({{10000, 1000, 200, 20}}, 1.225, false);
    // The fit scales the value before solving for the factor: 1029.5 / 10^2 instead of 1000 /
    // 10^2.
    EXPECT_NEAR(r.factor, 10.295, 0.001);
}

TEST(PropellerFitTest, PairsWithoutASpeedOrValueAboveZeroAreLeftOut)
{
    // Both pairs lie exactly on 10 * (rpm / 1000)^2, as 160 / 16 and 640 / 64 are both 10, and at
    // 0 m and 15 degC.
    const std::vector<Pair> good = {{4000, 160, 0, 15}, {8000, 640, 0, 15}};
    auto withBad = good;
    withBad.push_back({0, 500, 0, 15});
    withBad.push_back({6000, 0, 0, 15});
    // Speed and value are both negative here, so their quotient is positive; each has to be tested
    // on its own for the pair to drop out.
    withBad.push_back({-5000, -20, 0, 15});
    const auto clean = PropellerFit::Fit(good, 1.225, false);
    const auto mixed = PropellerFit::Fit(withBad, 1.225, false);
    // `used` counts the pairs that entered the fit, not those passed in: five given, three left
    // out.
    EXPECT_EQ(mixed.used, 2);
    EXPECT_DOUBLE_EQ(mixed.factor, clean.factor);
    EXPECT_DOUBLE_EQ(mixed.exponent, clean.exponent);
    EXPECT_TRUE(mixed.Usable());
    // Nothing usable: no constants to hand over.
    for (const std::vector<Pair>& none :
         {std::vector<Pair>{}, std::vector<Pair>{{0, 100, 0, 15}}, std::vector<Pair>{{5000, 0, 0, 15}}}) {
        const auto r = PropellerFit::Fit(none, 1.225, true);
        EXPECT_FALSE(r.Usable());
        EXPECT_EQ(r.used, 0);
    }
}

// Static tests of the APC 10x4.7 slow-flyer propeller, UIUC Propeller Database
// (Brandt, Deters, Ananda, Dantsker, Selig), thrust CT*rho*n^2*D^4 and shaft power
// CP*rho*n^3*D^5 at rho = 1.225 (data/starter/prop_static_tests.csv).
struct Measured {
    // Thrust is in grams and power in watts, the units of the pairs in the tests above.
    double rpm, thrust, power;
};
constexpr Measured Apc10x47SF[] = {
    {2377, 86.4, 3.47},   {2676, 111.6, 5.02},  {2947, 135.3, 6.71},  {3234, 166.8, 9.0},
    {3494, 196.9, 11.51}, {3762, 233.6, 14.68}, {4029, 271.5, 18.27}, {4319, 317.1, 22.9},
    {4590, 365.1, 28.06}, {4880, 420.6, 34.42}, {5147, 473.3, 40.88}, {5417, 530.6, 48.42},
    {5715, 595.8, 57.41}, {5960, 655.6, 66.01}, {6226, 720.0, 75.82}, {6528, 799.5, 88.57},
};

TEST(PropellerFitTest, ConstantsFittedToARealPropellersStaticPairsReproduceThem)
{
    for (const bool power : {false, true}) {
        std::vector<Pair> pairs;
        // 0 m and 15 degC stand for the reference air the table was computed for, so the density
        // scaling leaves the values as they are.
        for (const Measured& m : Apc10x47SF)
            pairs.push_back({m.rpm, power ? m.power : m.thrust, 0, 15});
        const auto r = PropellerFit::Fit(pairs, 1.225, power);
        ASSERT_TRUE(r.Usable());
        EXPECT_EQ(r.used, 16);
        // The data's own slope is taken: a little steeper than the start exponent.
        EXPECT_NEAR(r.exponent, power ? 3.225 : 2.219, 0.001);
        // The ratio is compared, not the difference, because thrust runs from 86.4 to 799.5: 4
        // percent is then equally strict at both ends.
        for (const Pair& p : pairs)
            EXPECT_NEAR(r.factor * std::pow(p.speed / 1000, r.exponent) / p.value, 1, 0.04)
                << (power ? "power at " : "thrust at ") << p.speed;
    }
}

TEST(PropellerFitTest, HubFactorOfASibling)
{
    EXPECT_NEAR(PropellerFit::HubFactor(10, 10), 0.8488, 5e-5);
    EXPECT_NEAR(1 / PropellerFit::HubFactor(10, 10), 1.178, 5e-4);
    EXPECT_DOUBLE_EQ(PropellerFit::HubFactor(10, 0), 1);
    // A hub that leaves no blade shows as a non-finite factor, so a caller has to test for it
    // before multiplying or dividing.
    EXPECT_FALSE(std::isfinite(PropellerFit::HubFactor(0.5, 10))) << "no blade left";
}

class PropellerPowerTest : public ModelTest {};

TEST_F(PropellerPowerTest, MeasurementsUnderLoadGetThePowerOfTheirOwnMotorsModel)
{
    // With a ratio of 1.0 the belt affects the expected power only through its efficiency of 0.9.
    Insert("Gear", {"myid", "Name", "ratG", "EtaG"}, {2, "Belt", 1.0, 0.9});
    const QStringList motor = {"myid", "Name", "meas", "mgear_id", "mesc_id", "kV", "Rm", "K", "MvK", "kL"};
    Insert("Motors", motor, {1, "Direct", 6, 1, 0, 1000.0, 0.05, 1e-6, 0.01, 1e-6});
    Insert("Motors", motor, {2, "Geared", 6, 2, 0, 800.0, 0.08, 1e-6, 0.02, 2e-6});
    const QStringList point = {"myid", "motor_id", "U", "I", "n", "IsNoLoad", "prop_id", "Alt", "Temp"};
    // The lowest key belongs to motor 2, so a result in key order would differ from the order by
    // motor expected below.
    Insert("MData", point, {1, 2, 11.0, 10.0, 8000.0, 0, 7, 300, 25.0});
    Insert("MData", point, {2, 1, 11.0, 12.0, 9500.0, 0, 7, 0, 15.0});
    Insert("MData", point, {3, 1, 11.0, 1.0, 10900.0, 1, 7, 0, 15.0});   // no load
    Insert("MData", point, {4, 1, 11.0, 12.0, 9000.0, 0, 8, 0, 15.0});   // another propeller
    Insert("MData", point, {5, 9, 10.0, 12.0, 7000.0, 0, 7, 0, 15.0});   // its motor is gone

    const auto points = PropellerFit::PowerOfMeasurements(db, 7);
    ASSERT_TRUE(points);
    ASSERT_EQ(points->size(), 3u);
    EXPECT_EQ((*points)[0].motorId, 1);
    EXPECT_EQ((*points)[1].motorId, 2);
    EXPECT_EQ((*points)[2].motorId, 9);
    // A point whose motor row is missing stays in the list with an empty power, so `power` must be
    // checked before it is read.
    EXPECT_FALSE((*points)[2].power);
    EXPECT_DOUBLE_EQ((*points)[1].altitude, 300);
    EXPECT_DOUBLE_EQ((*points)[1].temperature, 25);
    for (int i : {0, 1}) {
        const auto& p = (*points)[static_cast<size_t>(i)];
        Motor m(&db);
        ASSERT_GT(m.DB2M(p.motorId), 0);
        // The controller and gear ids come from the motor's row, so DB2M has to run first, and
        // SetRLoss needs the loaded controller before RLoss is used below.
        m.mesc_id = m.esc.DB2ESC(m.mesc_id);
        m.mgear_id = m.g.DB2G(m.mgear_id);
        m.SetRLoss(&m.esc);
        const double w = p.n * std::numbers::pi / 30;
        const double current = (p.u - m.ke * w) / (m.R + m.K * w + m.RLoss);
        ASSERT_TRUE(p.power);
        EXPECT_NEAR(*p.power, (m.ke * current - m.kL * w - m.MvK) * w * m.g.eta, 1e-9);
        EXPECT_GT(*p.power, 0);
    }
    // A propeller without measurements gives an empty list, not an empty optional; the dereference
    // relies on that.
    EXPECT_TRUE(PropellerFit::PowerOfMeasurements(db, 99)->empty());
}

TEST_F(PropellerPowerTest, TheTolvaCollectionIsReadWithBoundNames)
{
    EXPECT_FALSE(PropellerFit::HasTolvaData(db));
    ASSERT_TRUE(db.Execute("create table TolvaData (myid integer, Motorname VarChar, Propname VarChar, Dia double, "
                           "Pitch double, Volts double, Amps double, rpm double, thrust double, Notes VarChar, ts "
                           "Timestamp)"));
    // The table's existence is enough; it holds no rows yet.
    EXPECT_TRUE(PropellerFit::HasTolvaData(db));
    const QStringList columns = {"myid", "Propname", "Dia", "Pitch", "rpm", "thrust", "Notes"};
    // Pasted into the statement's text, the quotes in this name would end the string early and
    // turn the rest into a condition; as a bound value it is just a name.
    const QString tricky = "10x6 O'Brien' or '1'='1";
    Insert("TolvaData", columns, {1, tricky, 10.0, 6.0, 9000.0, 800.0, "pusher"});
    Insert("TolvaData", columns, {2, tricky, 10.0, 6.0, 7000.0, 500.0, ""});
    // The same name in other letter case and without thrust; it must not appear as a third name
    // below.
    Insert("TolvaData", columns, {3, "10X6 o'brien' OR '1'='1", 10.0, 6.0, 7500.0, 0.0, ""});
    Insert("TolvaData", columns, {4, "9x5 Small", 9.0, 5.0, 8000.0, 400.0, "Pusher prop"});
    Insert("TolvaData", columns, {5, "9x5 Small", 9.0, 5.0, 9000.0, 450.0, ""});

    // Plain text order would put "10x6" before "9x5", so the names do not come out sorted by their
    // text.
    EXPECT_EQ(*PropellerFit::TolvaNames(db, false), QStringList({"9x5 Small", tricky}));
    // With the flag set, a name needs a row whose notes mention a pusher; "Pusher prop" counts
    // too, so case and further words do not matter.
    EXPECT_EQ(*PropellerFit::TolvaNames(db, true), QStringList({"9x5 Small", tricky}));
    const auto rows = PropellerFit::TolvaMeasurements(db, tricky, false);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u) << "only that name, thrust above 0";
    // Rows come by rising speed, not by key: 7000 rpm from row 2, then 9000 rpm with 800 g from
    // row 1.
    EXPECT_EQ((*rows)[0].rpm, 7000);
    EXPECT_DOUBLE_EQ((*rows)[1].thrust, 800);
    EXPECT_EQ(PropellerFit::TolvaMeasurements(db, tricky, true)->size(), 1u);
    EXPECT_TRUE(PropellerFit::TolvaMeasurements(db, "x' or '1'='1", false)->empty());
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

}
