/*
 * Checks the conversion functions without any window: a unit pair is chosen by a key such as
 * "g_oz", and one function exists for each direction. Both return an optional that is empty when
 * there is no counterpart. The reading and writing of field numbers follows the default locale,
 * which one test switches and has to restore.
 */
#include "QtPrinters.h"
#include "tools/UnitConversion.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

using namespace UnitConversion;

struct Case {
    const char* kind;
    bool fromMetric;
    double input;
    double expected;
};

// Lengths and weights use rounded factors, such as 3.28 feet to the metre. Gauges do not survive a
// round trip: 1 mm gives gauge 18, and 18 gives 1.0236 mm.
TEST(UnitConversion, FactorsOfEveryPairInBothDirections)
{
    const Case cases[] = {
        {"g_oz", true, 100, 100 / 28.349},       {"g_oz", false, 2, 56.698},
        {"Ncm_ozin", true, 10, 14.16},           {"Ncm_ozin", false, 14.16, 10},
        {"cm_in", true, 2.54, 1},                {"cm_in", false, 10, 25.4},
        {"mm_in", true, 12, 12 / 2.54 / 10},     {"mm_in", false, 1, 25.4},
        {"mm2_in2", false, 1, 645.16},           {"mm2_in2", true, 645.16, 1},
        {"m_ft", true, 2, 6.56},                 {"m_ft", false, 3.28, 1},
        {"km_miles", true, 5, 3.1},              {"km_miles", false, 0.62, 1},
        {"C_F", true, 100, 212},                 {"C_F", true, -40, -40},
        {"C_F", false, -40, -40},                {"C_F", true, 0, 32},
        {"C_F", false, -10, -42.0 / 1.8},
        {"mm_AWG", true, 1, 18},                 {"mm_AWG", true, 0.5, 24},
        {"mm_AWG", true, 10, -2},                {"mm_AWG", true, 25.4, -10},
        {"mm_AWG", false, 18, 1.0236405879856352},
        {"mm_AWG", false, 0, 8.252628973653255}, {"mm_AWG", false, 18.5, 0.9659807563168928},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.fromMetric ? " from metric " : " from imperial ")
                     + std::to_string(c.input));
        const auto y = c.fromMetric ? ImperialFromMetric(c.kind, c.input) : MetricFromImperial(c.kind, c.input);
        ASSERT_TRUE(y.has_value());
        // The tolerance is relative above 1 and absolute below it: about 6.5e-7 for 645.16, but
        // 1e-9 for 0.47.
        EXPECT_NEAR(*y, c.expected, 1e-9 * std::max(1.0, std::abs(c.expected)));
    }
}

TEST(UnitConversion, ValuesWithoutCounterpartGiveNothing)
{
    EXPECT_FALSE(ImperialFromMetric("mm_AWG", 0));
    EXPECT_FALSE(ImperialFromMetric("mm_AWG", -1));
    EXPECT_FALSE(ImperialFromMetric("mm2_in2", -4));
    // An unknown key gives an empty result instead of a number, and keys are case-sensitive, as
    // the lookup of "c_f" below shows.
    EXPECT_FALSE(ImperialFromMetric("kg_lb", 1));
    EXPECT_FALSE(MetricFromImperial("", 1));
    // A gauge is a whole number; the diameter is not rounded.
    EXPECT_EQ(*ImperialFromMetric("mm_AWG", 1.1), 17);
    EXPECT_EQ(QString::fromUtf8(FindKind("C_F")->metricUnit), "°C");
    EXPECT_EQ(FindKind("c_f"), nullptr);
}

TEST(UnitConversion, ReadingAndWritingFieldNumbers)
{
    EXPECT_EQ(FieldValue("12,5"), 12.5);
    EXPECT_EQ(FieldValue("x"), 0);
    EXPECT_EQ(FieldValue("12 mm"), 0) << "no number is cut from a text";

    // Seven significant digits are written, without an exponent for 1234567; negative zero loses
    // its sign and a NaN becomes an empty text.
    EXPECT_EQ(NumberText(100 / 28.349), "3.527461");
    EXPECT_EQ(NumberText(-0.0), "0");
    EXPECT_EQ(NumberText(1234567), "1234567");
    EXPECT_EQ(NumberText(std::nan("")), "");

    // The user's decimal separator is read and written; "." still reads.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FieldValue("3,5"), 3.5);
    EXPECT_EQ(FieldValue("3.5"), 3.5);
    EXPECT_EQ(NumberText(1234.5), "1234,5");
    // The default locale holds for the whole process, so leaving it German would change the
    // numbers in tests that run later.
    QLocale::setDefault(QLocale::c());
}

}
