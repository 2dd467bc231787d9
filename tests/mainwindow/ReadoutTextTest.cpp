/*
 * Checks the helpers that turn limits, ratios and names into readout values and texts, by calling
 * them with literal arguments and comparing exact results. Most checks stand alone; the controller
 * test changes one object as it goes, so the order of its steps matters. Many cases sit right on a
 * limit, where a change from > to >= would show.
 */
#include "mainwindow/ReadoutText.h"

#include "model/DriveQueries.h"
#include "model/ESControl.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Limits, VoltageTestIsStrictAndNeedsAControllerWithLimits)
{
    // nimh and lipo are cell counts: 10 x 1.35 gives 13.5 V, 3 x 4.2 gives 12.6 V.
    struct Case { int escId; double nimh; int lipo; double volts; bool high; };
    const Case cases[] = {
        {3, 0, 3, 12.6, false},   // 3 x 4.2 exactly
        {3, 0, 3, 12.61, true},
        {3, 10, 3, 13.5, false},  // the larger of 13.5 and 12.6
        {3, 10, 3, 13.6, true},
        {3, 0, 0, 100, false},    // no limits given
        {0, 10, 3, 100, false},   // no controller
    };
    for (const auto& c : cases)
        EXPECT_EQ(Readout::VoltageTooHigh(c.escId, c.nimh, c.lipo, c.volts), c.high) << c.volts;

    // Entries of zero or less set no limit, and one exceeded entry is enough: 25.1 is over 25
    // though under 60.
    EXPECT_FALSE(Readout::BeyondAnyLimit(25, {0, 25, 0}));
    EXPECT_TRUE(Readout::BeyondAnyLimit(25.1, {0, 60, 25}));
    EXPECT_FALSE(Readout::BeyondAnyLimit(1000, {0, 0, -3}));
}

TEST(Limits, BatteryWarningPeakBeforeContinuous)
{
    EXPECT_EQ(Readout::BatteryWarning(40, 25, 45), "Battery peak current  40 A");
    EXPECT_EQ(Readout::BatteryWarning(40, 25, 30), "Battery continuous current max 25 A");
    EXPECT_EQ(Readout::BatteryWarning(40, 25, 20), "");
    // A peak rating of 0 means none is known, so 30 A is tested against the continuous 25 A alone.
    EXPECT_EQ(Readout::BatteryWarning(0, 25, 30), "Battery continuous current max 25 A");
    EXPECT_EQ(Readout::BatteryWarning(40, 25, 25), "");
    // 40 A equals the peak without passing it, so the continuous limit answers.
    EXPECT_EQ(Readout::BatteryWarning(40, 25, 40), "Battery continuous current max 25 A");
}

TEST(Limits, EscWarningCurrentBeforeVoltage)
{
    ESControl esc(nullptr);
    esc.Ipeak = 50;
    esc.Imax = 40;
    esc.NiMHmax = 10;
    esc.Lipomax = 3;
    EXPECT_EQ(Readout::EscWarning(esc, 55, 20), "ESC peak current  50 A");
    EXPECT_EQ(Readout::EscWarning(esc, 45, 20), "ESC current max 40 A");
    // 40 A is not above Imax, so the voltage is reached: 20 V against 13.5 V.
    EXPECT_EQ(Readout::EscWarning(esc, 40, 20), "Voltage too high");
    EXPECT_EQ(Readout::EscWarning(esc, 40, 13.5), "");
    esc.Ipeak = 0;
    esc.Imax = 12.5;
    EXPECT_EQ(Readout::EscWarning(esc, 13, 1), "ESC current max 12.5 A");
    esc.Imax = 0;
    esc.NiMHmax = 0;
    esc.Lipomax = 0;
    EXPECT_EQ(Readout::EscWarning(esc, 500, 500), "");
}

TEST(Indicators, PropellerReliabilityOnTheSlider)
{
    // The positions follow 1 - 1/sqrt(rely), cut rather than rounded: 9 gives 0.667, hence 66.
    const std::pair<int, int> cases[] = {{1, 0}, {2, 29}, {4, 50}, {9, 66}, {25, 80}, {100, 90},
                                         {0, 0}, {-1, 0}};   // out of range or NaN: held at 0
    for (const auto& [rely, position] : cases)
        EXPECT_EQ(Readout::SliderValue(Readout::PropReliability(rely), 100), position) << rely;
    EXPECT_EQ(Readout::SliderValue(0.5, 100), 50);
    EXPECT_EQ(Readout::SliderValue(1.7, 100), 100);
}

TEST(Indicators, ComputedCurrentOfAMeasuredPoint)
{
    // every lifts only the deviation test of no-load points; rows two and three set it and stay
    // hidden.
    struct Case { int withSpeed; double om; double dev; bool noLoad; bool every; bool shown; };
    const Case cases[] = {
        {3, 100, 0.2, false, false, true},     // loaded point: shown whatever it deviates
        {2, 100, 0.0, false, true, false},     // too few points with a speed
        {6, 0, 0.0, false, true, false},       // no speed measured
        {6, 100, 0.049, true, false, true},    // no-load point close enough
        {6, 100, -0.05, true, false, false},   // no-load point 5 % off
        {6, 100, 0.0625, true, true, true},    // developer and special builds list it
    };
    for (const auto& c : cases)
        EXPECT_EQ(Readout::ShowComputedCurrent(c.withSpeed, c.om, c.dev, c.noLoad, c.every), c.shown)
            << c.withSpeed << " " << c.om << " " << c.dev;
}

TEST(Ratios, NotANumberWhereNothingCanBeHad)
{
    EXPECT_DOUBLE_EQ(Readout::Per(123.4, 10), 12.34);
    EXPECT_TRUE(std::isnan(Readout::Per(1, 0)));
    EXPECT_TRUE(std::isnan(Readout::Per(1, -2)));
    // Power goes with the cube of speed: 8000 x cbrt(100 / 800) = 4000.
    EXPECT_NEAR(Readout::N100W(8000, 800), 4000, 1e-9);
    EXPECT_TRUE(std::isnan(Readout::N100W(8000, 0)));
    EXPECT_TRUE(std::isnan(Readout::N100W(8000, -5)));
}

TEST(PickerRows, PropellerAndGearboxTexts)
{
    EXPECT_EQ(Pickers::PropRowText("E", 10, 6, false, 0), "10x6 E");
    EXPECT_EQ(Pickers::PropRowText("E", 10, 6, true, 40), "10x6 E 40mm");
    EXPECT_EQ(Pickers::PropRowText("Cam", 9.5, 5.5, false, 0), "9.5x5.5 Cam");
    EXPECT_EQ(Pickers::PropRowText("Odd", 0, 6, false, 0), "Odd");
    // A diameter below 1 drops the size, but the millimetres are still added.
    EXPECT_EQ(Pickers::PropRowText("Odd", 0.9, 6, true, 32), "Odd 32mm");
    EXPECT_EQ(Readout::GearRowText("P", 3.7), "P 3.7:1");
    EXPECT_EQ(Readout::GearRowText("", 4), "Standard 4:1");
    // Names are cut to 16 characters.
    EXPECT_EQ(Readout::GearRowText("Planetary gearbox XL", 5), "Planetary gearbo 5:1");
}

}
