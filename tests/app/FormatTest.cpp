/*
 * Checks how numbers become text and text becomes numbers, in the C locale and in a German one
 * with decimal comma. A table of patterns drives Format, while separate tests cover the readers
 * Val and ValShown, the exact text of Str and the conversion to int. The default QLocale is shared
 * by the whole process, so the tests that change it set it back to C at their end; they use EXPECT
 * checks, which do not return early and so cannot skip that step.
 */
#include "app/Globals.h"
#include "QtPrinters.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct FormatCase {
    double value;
    const char* pattern;
    const char* c;      // in the C locale
    const char* comma;  // in a locale with decimal comma and "." grouping
};

// A "#" shows no digit for a zero, a "0" always shows one: 0.0 gives ".0" with "###.0#" and
// nothing with "#####". A value that rounds to zero loses its sign, so -0.001 gives ".00".
// Sections split by ";" serve positive, negative and zero values, and "%" multiplies by 100, so
// 0.256 becomes 25.6 and then "26%". The double nearest to 2.675 lies slightly below it, yet
// "2.68" is expected, so rounding must follow the decimal value.
const FormatCase cases[] = {
    {12.345, "###.0#", "12.35", "12,35"},
    {12.3, "###.0#", "12.3", "12,3"},
    {12.0, "###.0#", "12.0", "12,0"},
    {0.0, "###.0#", ".0", ",0"},
    {0.5, "###.0#", ".5", ",5"},
    {1234.5678, "#####", "1235", "1235"},
    {0.0, "#####", "", ""},
    {0.4, "#####", "", ""},
    {-0.4, "#####", "", ""},
    {123456.0, "#####", "123456", "123456"},
    {7.25, "##.0", "7.3", "7,3"},   // half away from zero
    {2.675, "###.00", "2.68", "2,68"},
    {7.26, "##.0", "7.3", "7,3"},
    {7.0, "0000", "0007", "0007"},
    {-7.0, "0000", "-0007", "-0007"},
    {3.14159, "##.0##", "3.142", "3,142"},
    {12.5, "###.00", "12.50", "12,50"},
    {-12.5, "###.00", "-12.50", "-12,50"},
    {-0.001, "###.00", ".00", ",00"},
    {4.5, "+##.00;-##.00", "+4.50", "+4,50"},
    {-4.5, "+##.00;-##.00", "-4.50", "-4,50"},
    {0.0, "#.0;-#.0;zero", "zero", "zero"},
    {1234567.0, "#,###", "1,234,567", "1.234.567"},
    {0.256, "#%", "26%", "26%"},
    {5.0, "00", "05", "05"},
    {315.4, "#####", "315", "315"},
};

// GoogleTest finds this through the namespace of FormatCase, so it has to stay beside the type; a
// failing case is then shown by value and pattern.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.value << " \"" << c.pattern << '"'; }

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, CLocaleAndCommaLocale)
{
    const FormatCase& c = GetParam();
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(Globals::Format(c.value, QString::fromLatin1(c.pattern)).toStdString(), std::string(c.c))
        << c.value << " " << c.pattern;
    // The pattern keeps its "." and "," in either locale; only the characters of the result
    // change.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Globals::Format(c.value, QString::fromLatin1(c.pattern)).toStdString(), std::string(c.comma))
        << c.value << " " << c.pattern;
    QLocale::setDefault(QLocale::c());
}

INSTANTIATE_TEST_SUITE_P(Patterns, FormatTable, ::testing::ValuesIn(cases));

TEST(Format, NonFiniteValuesShowNotAvailable)
{
    EXPECT_EQ(Globals::Format(std::numeric_limits<double>::infinity(), "###.0"), "n.a.");
    EXPECT_EQ(Globals::Format(std::nan(""), "#####"), "n.a.");
}

TEST(Val, TakesTheLeadingNumberWithPoint)
{
    // An exponent without digits is dropped, so "1e" reads as 1, and "12,5" stops at the comma.
    // Words for infinity or NaN and the overflowing "1e999" give 0, never a non-finite value.
    const std::pair<const char*, double> cases[] = {
        {"12.5", 12.5}, {"  -3.25abc", -3.25}, {"1e3", 1000.0}, {"1e", 1.0}, {"+7", 7.0},
        {"", 0.0}, {"abc", 0.0}, {"12,5", 12.0}, {".5", 0.5}, {"-.5V", -0.5}, {"1e999", 0.0},
        {"inf", 0.0}, {"nan", 0.0}, {"3.", 3.0}};
    for (const auto& [text, expected] : cases)
        EXPECT_DOUBLE_EQ(Globals::Val(QString::fromLatin1(text)), expected) << text;
}

TEST(Val, IgnoresTheLocale)
{
    // Read by German rules, the point would be a grouping sign, not a decimal one.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_DOUBLE_EQ(Globals::Val("2.75"), 2.75);
    QLocale::setDefault(QLocale::c());
}

TEST(ValShown, ReadsWhatFormatShowsAndThePoint)
{
    const struct {
        QLocale locale;
        const char* text;
        double value;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "7,4", 7.4},
        {QLocale(QLocale::German, QLocale::Germany), "7.4", 7.4},
        {QLocale(QLocale::German, QLocale::Germany), "12,5 g/W", 12.5},
        {QLocale(QLocale::German, QLocale::Germany), "-0,5", -0.5},
        {QLocale(QLocale::German, QLocale::Germany), "abc", 0},
        {QLocale::c(), "7.4", 7.4},
        {QLocale::c(), "7,4", 7},
    };
    for (const auto& c : cases) {
        // Set before both checks, because the round trip needs Format and ValShown to agree on the
        // separator. For 0 the German text is ",0", so a number may begin with its separator.
        QLocale::setDefault(c.locale);
        EXPECT_DOUBLE_EQ(Globals::ValShown(c.text), c.value) << c.text;
        // Every value Format shows reads back.
        EXPECT_DOUBLE_EQ(Globals::ValShown(Globals::Format(c.value, "###.0#")), c.value) << c.text;
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Globals::PlainNumberText("1500,5"), "1500.5");
    QLocale::setDefault(QLocale::c());
}

TEST(Str, ReadsBackExactly)
{
    for (double v : {0.1, 1.0 / 3.0, 12345.678901234567, -2.5e-12, 1e20, 5.0}) {
        const QString t = Globals::Str(v);
        // Compared with EXPECT_EQ, not EXPECT_DOUBLE_EQ, because the text must give back the
        // identical double, without the usual tolerance.
        EXPECT_EQ(Globals::Val(t), v) << t.toStdString();
        EXPECT_FALSE(t.contains(',')) << t.toStdString();
    }
    EXPECT_EQ(Globals::Str(5.0), "5");
    EXPECT_EQ(Globals::Str(std::nan("")), "");
}

// Truncation goes toward zero, so -3.9 gives -3 and not -4. Converting an out-of-range double to
// int is undefined in C++, hence the limits for 1e300 and -1e300; infinity gives 0 like NaN, not
// the maximum.
TEST(ToInt, TruncatesAndGuards)
{
    EXPECT_EQ(Globals::ToInt(3.9), 3);
    EXPECT_EQ(Globals::ToInt(-3.9), -3);
    EXPECT_EQ(Globals::ToInt(std::nan("")), 0);
    EXPECT_EQ(Globals::ToInt(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(Globals::ToInt(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(Globals::ToInt(-1e300), std::numeric_limits<int>::min());
}

} // namespace
