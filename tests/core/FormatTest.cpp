#include "core/Globals.h"
#include "QtPrinters.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

struct FormatCase {
    double value;
    const char* pattern;
    const char* english;  // on an English desktop (en_US): "." decimal, "," grouping
    const char* german;   // on a German one (de_DE): "," decimal, "." grouping
    const char* french;   // on a French one (fr_FR): "," decimal, a narrow no-break space grouping
};

const FormatCase cases[] = {
    {12.345, "###.0#", "12.35", "12,35", "12,35"},
    {12.3, "###.0#", "12.3", "12,3", "12,3"},
    {12.0, "###.0#", "12.0", "12,0", "12,0"},
    {1234.5678, "#####", "1235", "1235", "1235"},
    {123456.0, "#####", "123456", "123456", "123456"},
    {7.25, "##.0", "7.3", "7,3", "7,3"},   // half away from zero
    {2.675, "###.00", "2.68", "2,68", "2,68"},
    {7.26, "##.0", "7.3", "7,3", "7,3"},
    {7.0, "0000", "0007", "0007", "0007"},
    {-7.0, "0000", "-0007", "-0007", "-0007"},
    {3.14159, "##.0##", "3.142", "3,142", "3,142"},
    {12.5, "###.00", "12.50", "12,50", "12,50"},
    {-12.5, "###.00", "-12.50", "-12,50", "-12,50"},
    {4.5, "+##.00;-##.00", "+4.50", "+4,50", "+4,50"},
    {-4.5, "+##.00;-##.00", "-4.50", "-4,50", "-4,50"},
    {0.0, "#.0;-#.0;zero", "zero", "zero", "zero"},
    {1234567.0, "#,###", "1,234,567", "1.234.567", "1\u202F234\u202F567"},
    {0.256, "#%", "26%", "26%", "26%"},
    {5.0, "00", "05", "05", "05"},
    {315.4, "#####", "315", "315", "315"},
    // A whole number shows no lone separator.
    {1.0, "##.###", "1", "1", "1"},
    {39.0004, "###.##", "39", "39", "39"},
    {2.0, "0.#####", "2", "2", "2"},
    // A figure below 1 keeps the digit of its ones, whatever the pattern asks of it: the
    // winding calculator's cross-sections, diameters and currents, the fields of a new
    // record.
    {0.049087, "##.###", "0.049", "0,049", "0,049"},
    {0.98175, "##.###", "0.982", "0,982", "0,982"},
    {0.353553, "##.###", "0.354", "0,354", "0,354"},
    {0.5, "##.###", "0.5", "0,5", "0,5"},
    {0.75, "##.###", "0.75", "0,75", "0,75"},
    {0.79, "###.00", "0.79", "0,79", "0,79"},
    {0.0, "###.0", "0.0", "0,0", "0,0"},
    {0.0, "###.00", "0.00", "0,00", "0,00"},
    {0.0, "###.0##", "0.0", "0,0", "0,0"},
    {0.0, "###.0#", "0.0", "0,0", "0,0"},
    {0.5, "###.0#", "0.5", "0,5", "0,5"},
    {0.315, "###.00", "0.32", "0,32", "0,32"},
    {-0.5, "##.0", "-0.5", "-0,5", "-0,5"},
    {-0.049087, "##.###", "-0.049", "-0,049", "-0,049"},
    {0.5, "+##.00;-##.00", "+0.50", "+0,50", "+0,50"},
    {-0.5, "+##.00;-##.00", "-0.50", "-0,50", "-0,50"},
    {0.0, "+##.00;-##.00", "+0.00", "+0,00", "+0,00"},
    {0.05, "#####.0000", "0.0500", "0,0500", "0,0500"},
    {0.5, "000000.##", "000000.5", "000000,5", "000000,5"},
    // Nothing shown is negative, and zero is a figure too: "0" where no decimal is asked
    // for or none is left.
    {-0.001, "###.00", "0.00", "0,00", "0,00"},
    {0.0, "#####", "0", "0", "0"},
    {0.4, "#####", "0", "0", "0"},
    {-0.4, "#####", "0", "0", "0"},
    {0.0, "##", "0", "0", "0"},
    {0.0, "##.###", "0", "0", "0"},
    {0.004, "###.##", "0", "0", "0"},
    {0.0, "#,###", "0", "0", "0"},
    {0.001, "#%", "0%", "0%", "0%"},
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.value << " \"" << c.pattern << '"'; }

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, OnEnglishGermanAndFrenchDesktops)
{
    const FormatCase& c = GetParam();
    const QString pattern = QString::fromLatin1(c.pattern);
    for (const auto& [locale, expected] : {std::pair{QLocale(QLocale::English, QLocale::UnitedStates), c.english},
                                           {QLocale(QLocale::German, QLocale::Germany), c.german},
                                           {QLocale(QLocale::French, QLocale::France), c.french}}) {
        QLocale::setDefault(locale);
        const QString shown = Globals::Format(c.value, pattern);
        EXPECT_EQ(shown, QString::fromUtf8(expected)) << locale.name().toStdString();
        // What is shown reads back as the value rounded to it (the grouped figure aside,
        // which no field shows).
        if (!pattern.contains(QLatin1Char(',')) && !pattern.contains(QLatin1Char('%'))
            && !pattern.contains(QLatin1String("zero"))) {
            const std::optional<double> read = Globals::ValTyped(shown);
            ASSERT_TRUE(read.has_value()) << locale.name().toStdString() << " " << shown.toStdString();
            EXPECT_EQ(Globals::Format(*read, pattern), shown) << locale.name().toStdString();
        }
    }
    QLocale::setDefault(QLocale::c());
}

INSTANTIATE_TEST_SUITE_P(Patterns, FormatTable, ::testing::ValuesIn(cases));

// A field left blank where 0 stands for none given; every other value a figure.
TEST(Format, GivenLeavesOnlyZeroBlank)
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(Globals::FormatGiven(0.0, "######"), "");
    EXPECT_EQ(Globals::FormatGiven(9000.0, "######"), "9000");
    EXPECT_EQ(Globals::FormatGiven(0.4, "###"), "0");
    EXPECT_EQ(Globals::FormatGiven(std::nan(""), "##"), "n.a.");
    QLocale::setDefault(QLocale::c());
}

TEST(Format, NonFiniteValuesShowNotAvailable)
{
    EXPECT_EQ(Globals::Format(std::numeric_limits<double>::infinity(), "###.0"), "n.a.");
    EXPECT_EQ(Globals::Format(std::nan(""), "#####"), "n.a.");
}

// A number in the characters a read-out or a narrow field holds: decimals given up from
// the end, rounded; the whole part never.
TEST(Format, WithinALengthDropsDecimalsOnly)
{
    const struct {
        double value;
        const char* pattern;
        int length;
        const char* c;       // none: longer even as a whole number
        const char* comma;
    } cases[] = {
        {1234.5678, "0.###", 7, "1234.57", "1234,57"},
        {1234.5678, "0.###", 4, "1235", "1235"},
        {1234.5678, "0.###", 3, nullptr, nullptr},
        {-20.125, "0.###", 6, "-20.13", "-20,13"},
        {0.19635, "##.###", 7, "0.196", "0,196"},
        // The zero of a figure below 1 counts: a decimal goes to make room for it.
        {0.19635, "##.###", 4, "0.2", "0,2"},
        {-0.125, "##.0##", 5, "-0.13", "-0,13"},
        {0.4, "######", 1, "0", "0"},
        {9999999.4, "#####.0", 7, "9999999", "9999999"},
        {9999999.6, "#####.0", 7, nullptr, nullptr},
        {std::numeric_limits<double>::infinity(), "0.#", 20, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        for (const auto& [locale, expected] : {std::pair{QLocale::c(), c.c}, {QLocale(QLocale::German), c.comma}}) {
            QLocale::setDefault(locale);
            const std::optional<QString> text = Globals::FormatWithin(c.value, c.pattern, c.length);
            EXPECT_EQ(text, expected ? std::optional(QString::fromLatin1(expected)) : std::nullopt)
                << c.value << " " << c.pattern << " " << c.length;
        }
    }
    QLocale::setDefault(QLocale::c());
}

// A field a person may edit: the noise of arithmetic and decimals beyond its width are
// rounded away; what is typed of three decimals shows whole where it fits; a whole part
// wider than the field shows whole (the field scrolls), and reads back.
TEST(Format, TypedWithinALength)
{
    const struct {
        double value;
        int length;
        const char* comma;
    } cases[] = {
        {std::nextafter(14.155, 15.0), 6, "14,155"},
        {std::nextafter(1.612, 0.0), 6, "1,612"},
        {125.125, 6, "125,13"},
        {2200.125, 8, "2200,125"},
        {1466.6666666666667, 8, "1466,667"},
        {0.000125, 8, "0,000125"},
        {12, 6, "12"},
        {1e30, 6, "1e+30"},
    };
    QLocale::setDefault(QLocale(QLocale::German));
    for (const auto& c : cases) {
        const QString text = Globals::FormatTypedWithin(c.value, c.length);
        EXPECT_EQ(text, QString::fromLatin1(c.comma)) << c.value;
        EXPECT_TRUE(Globals::ValTyped(text)) << c.value;
    }
    QLocale::setDefault(QLocale::c());
}

TEST(Val, TakesTheLeadingNumberWithPoint)
{
    const std::pair<const char*, double> cases[] = {
        {"12.5", 12.5}, {"  -3.25abc", -3.25}, {"1e3", 1000.0}, {"1e", 1.0}, {"+7", 7.0},
        {"", 0.0}, {"abc", 0.0}, {"12,5", 12.0}, {".5", 0.5}, {"-.5V", -0.5}, {"1e999", 0.0},
        {"inf", 0.0}, {"nan", 0.0}, {"3.", 3.0}};
    for (const auto& [text, expected] : cases)
        EXPECT_DOUBLE_EQ(Globals::Val(QString::fromLatin1(text)), expected) << text;
}

// The same form, taken only as a whole text: what an update file's number field must be.
TEST(Val, WholeTextsOnly)
{
    EXPECT_EQ(Globals::ValWhole(" 2.75 "), 2.75);
    EXPECT_EQ(Globals::ValWhole("-1e3"), -1000.0);
    EXPECT_EQ(Globals::ValWhole(".5"), 0.5);
    for (const char* text : {"", "12 mm", "1e", "1,5", "1e999", "-", ".", "2.75.1", "0x10", "nan"})
        EXPECT_FALSE(Globals::ValWhole(QString::fromLatin1(text)).has_value()) << text;
}

TEST(Val, IgnoresTheLocale)
{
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
        QLocale::setDefault(c.locale);
        EXPECT_DOUBLE_EQ(Globals::ValShown(c.text), c.value) << c.text;
        // Every value Format shows reads back.
        EXPECT_DOUBLE_EQ(Globals::ValShown(Globals::Format(c.value, "###.0#")), c.value) << c.text;
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Globals::PlainNumberText("1500,5"), "1500.5");
    QLocale::setDefault(QLocale::c());
}

// Typed numbers: what is plainly one number reads alike on every desktop, "," or "." as
// its decimal separator; what is not plainly one number is refused rather than cut.
TEST(ValTyped, ReadsPlainNumbersAlikeOnEveryDesktopAndRefusesTheRest)
{
    const std::pair<const char*, double> numbers[] = {
        {"10,8", 10.8},   {"10.8", 10.8},     {" 11,1 ", 11.1},  {"150,5", 150.5},  {"0,125", 0.125},
        {",5", 0.5},      {".5", 0.5},        {"5,", 5},         {"5.", 5},         {"-3,25", -3.25},
        {"+7", 7},        {"1e30", 1e30},     {"2,5E-3", 2.5e-3}, {"1E+3", 1000},   {"007", 7},
        {"-0", 0},        {"\u22124,5", -4.5}, {"\u00A012\t", 12}, {"1,2345", 1.2345}, {"999999999", 999999999},
        {"0,125", 0.125}, {"0.125", 0.125}, {"12.3456", 12.3456}, {"7000", 7000}, {"1234,5", 1234.5},
        {"7,00", 7}, {"7,0000", 7}, {"1000,000", 1000}, {"7,000e3", 7000}, {"0,250", 0.25}, {"0.250", 0.25},
        {"1234,567", 1234.567}, {"1234.567", 1234.567}, {"8,1250", 8.125},
    };
    const char* refused[] = {"",      "  ",     "abc",     "12 mm",   "10V",     "1,234.5", "1.234,5", "1.234.567",
                             "1,234,567", "1 000", "1'000",  ",",       ".",       "-",       "+",       "e5",
                             "1e",    "1e5.5", "1e999",  "-1e999",  "inf",     "nan",     "0x10",    "--1",
                             "1-",    "\u0661\u0662", "1\u00A0000", "12,5 g/W", "1e-999", "1,2,5", "1.2.5", "1e+",
                             "+-1",   ",e5",    "1,5,"};
    for (const char* name : {"C", "en_US", "de_DE", "fr_FR", "de_CH", "sv_SE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        SCOPED_TRACE(name);
        for (const auto& [text, value] : numbers) {
            const std::optional<double> read = Globals::ValTyped(QString::fromUtf8(text));
            ASSERT_TRUE(read.has_value()) << text;
            EXPECT_DOUBLE_EQ(*read, value) << text;
            // What a file of unknown convention writes so reads alike.
            EXPECT_EQ(Globals::ValTyped(QString::fromUtf8(text), Globals::Convention::Unknown), read) << text;
        }
        for (const char* text : refused) {
            EXPECT_FALSE(Globals::ValTyped(QString::fromUtf8(text)).has_value()) << text;
            EXPECT_FALSE(Globals::ValTyped(QString::fromUtf8(text), Globals::Convention::Unknown).has_value()) << text;
        }
    }
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(Globals::NotANumber("\"U [V]\"", "10,8.1"), "\"U [V]\": \"10,8.1\" is not a number.");
    EXPECT_EQ(Globals::NotANumber("\"f.csv\", line 3", QString(100, 'x')),
              "\"f.csv\", line 3: \"" + QString(40, 'x') + "...\" is not a number.");
}

// A typed text on three desktops: its number, or its refusal. The desktop's decimal
// separator is always decimal; the other of "," and "." is too, but for the shape of the
// desktop's own digit grouping; a text with both is refused on every desktop. A refusal
// of digit grouping says how to write the number, in the desktop's form.
TEST(ValTyped, ReadsATypedTextByTheDesktopsConvention)
{
    struct Reading {
        std::optional<double> value;
        const char* refusal;   // after "\"n\": ", where there is no value
    };
    const struct {
        const char* text;
        Reading c, enUS, deDE;
    } table[] = {
        {"1,250", {{}, "\"1,250\" is not a number: \",\" may separate thousands or decimals; write 1250, or 1.25."},
                  {{}, "\"1,250\" is not a number: \",\" may separate thousands or decimals; write 1250, or 1.25."},
                  {1.25, nullptr}},
        {"7,874", {{}, "\"7,874\" is not a number: \",\" may separate thousands or decimals; write 7874, or 7.874."},
                  {{}, "\"7,874\" is not a number: \",\" may separate thousands or decimals; write 7874, or 7.874."},
                  {7.874, nullptr}},
        {"7,000", {{}, "\"7,000\" is not a number: \",\" may separate thousands or decimals; write 7000, or 7.0."},
                  {{}, "\"7,000\" is not a number: \",\" may separate thousands or decimals; write 7000, or 7.0."},
                  {7, nullptr}},
        {"-8,125", {{}, "\"-8,125\" is not a number: \",\" may separate thousands or decimals; write -8125, or -8.125."},
                   {{}, "\"-8,125\" is not a number: \",\" may separate thousands or decimals; write -8125, or -8.125."},
                   {-8.125, nullptr}},
        {"\u2212999,999", {{}, "\"\u2212999,999\" is not a number: \",\" may separate thousands or decimals; write "
                               "\u2212999999, or \u2212999.999."},
                          {{}, "\"\u2212999,999\" is not a number: \",\" may separate thousands or decimals; write "
                               "\u2212999999, or \u2212999.999."},
                          {-999.999, nullptr}},
        {"7.874", {7.874, nullptr}, {7.874, nullptr},
                  {{}, "\"7.874\" is not a number: \".\" may separate thousands or decimals; write 7874, or 7,874."}},
        {"12.000", {12, nullptr}, {12, nullptr},
                   {{}, "\"12.000\" is not a number: \".\" may separate thousands or decimals; write 12000, or 12,0."}},
        {" 8.450 ", {8.45, nullptr}, {8.45, nullptr},
                    {{}, "\" 8.450 \" is not a number: \".\" may separate thousands or decimals; write 8450, or 8,45."}},
        {"4,7", {4.7, nullptr}, {4.7, nullptr}, {4.7, nullptr}},
        {"4.7", {4.7, nullptr}, {4.7, nullptr}, {4.7, nullptr}},
        {"11,100", {{}, "\"11,100\" is not a number: \",\" may separate thousands or decimals; write 11100, or 11.1."},
                   {{}, "\"11,100\" is not a number: \",\" may separate thousands or decimals; write 11100, or 11.1."},
                   {11.1, nullptr}},
        {"1.234,5", {{}, "\"1.234,5\" is not a number: thousands separators are not read; write 1234.5."},
                    {{}, "\"1.234,5\" is not a number: thousands separators are not read; write 1234.5."},
                    {{}, "\"1.234,5\" is not a number: thousands separators are not read; write 1234,5."}},
        {"1,234.5", {{}, "\"1,234.5\" is not a number: thousands separators are not read; write 1234.5."},
                    {{}, "\"1,234.5\" is not a number: thousands separators are not read; write 1234.5."},
                    {{}, "\"1,234.5\" is not a number: thousands separators are not read; write 1234,5."}},
        {"1.234.567", {{}, "\"1.234.567\" is not a number: thousands separators are not read; write 1234567."},
                      {{}, "\"1.234.567\" is not a number: thousands separators are not read; write 1234567."},
                      {{}, "\"1.234.567\" is not a number: thousands separators are not read; write 1234567."}},
        {"12,345,678.25", {{}, "\"12,345,678.25\" is not a number: thousands separators are not read; write 12345678.25."},
                          {{}, "\"12,345,678.25\" is not a number: thousands separators are not read; write 12345678.25."},
                          {{}, "\"12,345,678.25\" is not a number: thousands separators are not read; write 12345678,25."}},
        {"1 234", {{}, "\"1 234\" is not a number."}, {{}, "\"1 234\" is not a number."}, {{}, "\"1 234\" is not a number."}},
        {"1,234x", {{}, "\"1,234x\" is not a number."}, {{}, "\"1,234x\" is not a number."},
                   {{}, "\"1,234x\" is not a number."}},
    };
    for (const auto& row : table) {
        for (const auto& [name, expected] : {std::pair{"C", row.c}, {"en_US", row.enUS}, {"de_DE", row.deDE}}) {
            QLocale::setDefault(QLocale(QString::fromLatin1(name)));
            const QString text = QString::fromUtf8(row.text);
            SCOPED_TRACE(std::string(name) + " \"" + row.text + "\"");
            const std::optional<double> read = Globals::ValTyped(text);
            if (expected.value) {
                ASSERT_TRUE(read.has_value());
                EXPECT_DOUBLE_EQ(*read, *expected.value);
            } else {
                EXPECT_FALSE(read.has_value()) << *read;
                EXPECT_EQ(Globals::NotANumber("\"n\"", text), "\"n\": " + QString::fromUtf8(expected.refusal));
            }
        }
    }
    QLocale::setDefault(QLocale::c());
}

// Desktops that group digits with neither "," nor "." (a narrow space in fr_FR, an
// apostrophe in de_CH, a no-break space in sv_SE) read both as decimal separators
// whatever follows; their own grouping is refused with how to write the number. A
// desktop whose decimal separator is neither (ar_EG) reads its own too.
TEST(ValTyped, DesktopsThatGroupWithNeitherReadBothAsDecimal)
{
    const struct {
        const char* locale;
        const char* text;
        std::optional<double> value;
        const char* refusal;
    } cases[] = {
        {"fr_FR", "1.234", 1.234, nullptr},
        {"fr_FR", "1,234", 1.234, nullptr},
        {"fr_FR", "1\u202F234", {}, "\"1\u202F234\" is not a number: thousands separators are not read; write 1234."},
        {"fr_FR", "12 345,5", {}, "\"12 345,5\" is not a number: thousands separators are not read; write 12345,5."},
        {"fr_FR", "1.234,5", {}, "\"1.234,5\" is not a number: thousands separators are not read; write 1234,5."},
        {"sv_SE", "7,000", 7, nullptr},
        {"sv_SE", "7.000", 7, nullptr},
        {"sv_SE", "\u22127,5", -7.5, nullptr},
        {"sv_SE", "7\u00A0000", {}, "\"7\u00A0000\" is not a number: thousands separators are not read; write 7000."},
        {"de_CH", "1,250", 1.25, nullptr},
        {"de_CH", "1.250", 1.25, nullptr},
        {"de_CH", "1\u2019250", {}, "\"1\u2019250\" is not a number: thousands separators are not read; write 1250."},
        {"de_CH", "1'250.5", {}, "\"1'250.5\" is not a number: thousands separators are not read; write 1250.5."},
        {"ar_EG", "12\u066B5", 12.5, nullptr},
        {"ar_EG", "12,5", 12.5, nullptr},
        {"ar_EG", "1.234", 1.234, nullptr},
        {"ar_EG", "1.234,5", {}, "\"1.234,5\" is not a number: thousands separators are not read; write 1234\u066B5."},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.text + "\"");
        const std::optional<double> read = Globals::ValTyped(text);
        EXPECT_EQ(read, c.value);
        if (c.refusal) {
            EXPECT_EQ(Globals::NotANumber("\"n\"", text), "\"n\": " + QString::fromUtf8(c.refusal));
        }
    }
    // A file of unknown convention takes only "," and ".".
    QLocale::setDefault(QLocale("ar_EG"));
    EXPECT_FALSE(Globals::ValTyped("12\u066B5", Globals::Convention::Unknown));
    QLocale::setDefault(QLocale::c());
}

// A field of whole numbers (the altitude in whole metres, from -1000 to 16948) refuses a
// grouped text offering only the whole numbers of its range as the way to write it: a
// thousands reading, a decimal one that is whole, the whole numbers beside a fraction;
// with none of them, the range.
TEST(ValTyped, AFieldOfWholeNumbersIsToldOnlyWholeNumbersOfItsRange)
{
    const Globals::WholeRange metres{-1000, 16948};
    const struct {
        const char* locale;
        const char* text;
        const char* refusal;   // after "\"n\": \"<text>\" is not a number: "
    } cases[] = {
        {"en_US", "2,500", "\",\" may separate thousands or decimals; write 2500."},
        {"en_US", "2,000", "\",\" may separate thousands or decimals; write 2000, or 2."},
        {"en_US", "20,000", "\",\" may separate thousands or decimals; write 20."},
        {"en_US", "-1,500", "\",\" may separate thousands or decimals; write a whole number from -1000 to 16948."},
        {"en_US", "1,234.5", "thousands separators are not read; write 1234, or 1235."},
        {"en_US", "1,000,000", "thousands separators are not read; write a whole number from -1000 to 16948."},
        {"de_DE", "2.500", "\".\" may separate thousands or decimals; write 2500."},
        {"de_DE", "2.500,0", "thousands separators are not read; write 2500."},
        {"fr_FR", "2 500,5", "thousands separators are not read; write 2500, or 2501."},
        {"fr_FR", "-2\u202F500,5", "thousands separators are not read; write a whole number from -1000 to 16948."},
        {"fr_FR", "16\u202F948,5", "thousands separators are not read; write 16948."},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.text + "\"");
        EXPECT_FALSE(Globals::ValTyped(text));
        EXPECT_EQ(Globals::NotANumber("\"n\"", text, metres),
                  "\"n\": \"" + text + "\" is not a number: " + QString::fromUtf8(c.refusal));
    }
    QLocale::setDefault(QLocale::c());
}

// What a field shows of a number it has read: in the desktop's form where it was typed
// with another decimal separator, else as typed.
TEST(ValTyped, ANumberReadShowsInTheDesktopsForm)
{
    const struct {
        const char* locale;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"fr_FR", "2.500", "2,5"},     {"fr_FR", "2,500", "2,500"},   {"fr_FR", "1.5e3", "1500"},
        {"de_DE", "12.5", "12,5"},     {"de_DE", "12,50", "12,50"},   {"de_DE", "1.234", "1.234"},
        {"en_US", "2,5", "2.5"},       {"en_US", "-0,25", "-0.25"},   {"en_US", "2.50", "2.50"},
        {"en_US", "1e30", "1e30"},     {"en_US", "12 V", "12 V"},     {"en_US", "n.a.", "n.a."},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.typed + "\"");
        const QString shown = Globals::ShownAsRead(QString::fromUtf8(c.typed));
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
        EXPECT_EQ(Globals::ValTyped(shown), Globals::ValTyped(QString::fromUtf8(c.typed))) << "read as before";
    }
    QLocale::setDefault(QLocale::c());
}

// A text of unknown convention (a thrust report) whose meaning depends on the convention
// is no number on any desktop: "," or "." alike before exactly three digits. Its refusal
// says how to write it. A text whose format names "." as decimal point reads as on a C
// desktop, whatever the desktop.
TEST(ValTyped, ATextOfUnknownConventionIsNoNumberWhereItsMeaningDependsOnIt)
{
    for (const char* name : {"C", "en_US", "de_DE", "fr_FR", "ar_EG"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        SCOPED_TRACE(name);
        for (const char* text : {"1,250", "8.450", "12.000", "-1,234", "999.999", "7,000"})
            EXPECT_FALSE(Globals::ValTyped(text, Globals::Convention::Unknown)) << text;
        for (const auto& [text, value] : {std::pair{"4,7", 4.7}, {"4.7", 4.7}, {"1250", 1250.0}, {"0,125", 0.125},
                                          {"1234.567", 1234.567}, {"9.81", 9.81}, {"8,4500", 8.45}})
            EXPECT_EQ(Globals::ValTyped(text, Globals::Convention::Unknown), value) << text;
        for (const auto& [text, value] : {std::pair{"8.450", 8.45}, {"12.000", 12.0}, {"4,7", 4.7}, {"0,250", 0.25},
                                          {"1234,567", 1234.567}, {"-9.81", -9.81}})
            EXPECT_EQ(Globals::ValTyped(text, Globals::Convention::Point), value) << text;
        for (const char* text : {"1,250", "7,000", "1.234,5", "12\u066B5"})
            EXPECT_FALSE(Globals::ValTyped(QString::fromUtf8(text), Globals::Convention::Point)) << text;
        const QString point = QLocale().decimalPoint();
        EXPECT_EQ(Globals::NotANumber("\"r.txt\", line 3", "8.450"),
                  "\"r.txt\", line 3: \"8.450\" is not a number: \".\" may separate thousands or decimals; write 8450, or 8"
                      + point + "45.");
    }
    QLocale::setDefault(QLocale::c());
}

// What a field shows of a number reads back as that number on every desktop, in the
// desktop's form, without digit grouping.
TEST(FormatTyped, ShowsTheDesktopsFormThatReadsBack)
{
    const struct {
        const char* locale;
        double value;
        const char* pattern;
        const char* shown;
    } cases[] = {
        {"en_US", 8.125, "###.0##", "8.125"},   {"de_DE", 8.125, "###.0##", "8,125"},
        {"de_DE", 10.5, "###.0##", "10,5"},     {"de_DE", 10.8, "", "10,8"},
        {"en_US", 10.8, "", "10.8"},            {"C", 1.234, "", "1.234"},
        {"de_DE", 1.234, "", "1,234"},          {"de_DE", 0.125, "", "0,125"},
        {"de_DE", 2200.7, "#####.0", "2200,7"}, {"de_DE", 1.5e-05, "", "1,5e-05"},
        {"de_DE", 7000, "", "7000"},            {"de_DE", 7.874, "###.0##", "7,874"},
        {"en_US", 12000, "######", "12000"},    {"sv_SE", -1.5e-05, "", "-1,5e-05"},
        {"de_CH", 1234.5, "", "1234.5"},        {"ar_EG", 12.5, "###.0#", "12\u066B5"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        const QString shown = Globals::FormatTyped(c.value, QString::fromLatin1(c.pattern));
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.locale << " " << c.value;
        EXPECT_DOUBLE_EQ(Globals::ValTyped(shown).value_or(-1), c.value) << c.locale << " " << c.value;
    }
    QLocale::setDefault(QLocale::c());
}

// Every pattern the editable fields are written with, on every desktop: the text reads
// back as the value it shows (Format's rounding), and FormatTyped's as the value itself.
TEST(FormatTyped, EveryFieldsTextReadsBackOnEveryDesktop)
{
    const char* patterns[] = {"######", "###.0##", "###", "###.0", "##", "####.0", "##.0#", "#####.0", "####.00",
                              "###.00", "###.0#", "#####.0#", "0", "######.0", "000000.##", "####.#"};
    std::mt19937 random(52);
    std::uniform_real_distribution<double> magnitude(-3, 6);
    for (const char* name : {"C", "en_US", "de_DE", "fr_FR", "de_CH", "sv_SE", "ar_EG"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        SCOPED_TRACE(name);
        for (int i = 0; i < 300; ++i) {
            const double value = (random() % 2 ? -1 : 1) * std::pow(10.0, magnitude(random));
            const QString typed = Globals::FormatTyped(value);
            ASSERT_EQ(Globals::ValTyped(typed), value) << typed.toStdString();
            for (const char* pattern : patterns) {
                const QString shown = Globals::Format(value, QString::fromLatin1(pattern));
                // A figure, never a separator or nothing, before the decimals: "0,049", not ",049".
                const qsizetype digit = shown.startsWith(QLatin1Char('-')) ? 1 : 0;
                ASSERT_TRUE(shown.size() > digit && shown[digit].isDigit()) << pattern << " " << shown.toStdString();
                const std::optional<double> read = Globals::ValTyped(shown);
                ASSERT_TRUE(read.has_value()) << pattern << " " << shown.toStdString();
                // The value rounded as the pattern shows it.
                ASSERT_EQ(Globals::Format(*read, QString::fromLatin1(pattern)), shown) << pattern;
            }
        }
    }
    QLocale::setDefault(QLocale::c());
}

// Any text at all, on a desktop that groups with "," and one that groups with ".": a
// number, or none; never a value that is not finite, and a number only where the text is
// one number with "," or "." (checked against the C locale's own reading of the text
// with "," made "."), never in the shape of the desktop's grouping, and, where its
// convention is unknown, never in that shape with either separator.
TEST(ValTyped, FuzzedTextsGiveOneFiniteNumberOrNone)
{
    std::mt19937 random(41);
    const QString alphabet = QStringLiteral("0123456789,.,.+-eE \t x\u2212\u00A0\u0661;'");
    const QRegularExpression grouping(QStringLiteral("^[+\\-\u2212]?[1-9][0-9]{0,2}([,.])[0-9]{3}$"));
    for (const char* name : {"C", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        SCOPED_TRACE(name);
        const QString group = QLocale().groupSeparator();
        QElapsedTimer clock;
        clock.start();
        int numbers = 0;
        for (int i = 0; i < 200000 && clock.elapsed() < 1500; ++i) {
            QString text;
            const int length = static_cast<int>(random() % 12);
            for (int k = 0; k < length; ++k) {
                // Mostly from the alphabet of numbers, now and then any 16-bit character.
                text += random() % 8 == 0 ? QChar(static_cast<char16_t>(random() % 0x10000))
                                          : alphabet[static_cast<qsizetype>(random() % alphabet.size())];
            }
            const std::optional<double> read = Globals::ValTyped(text);
            const std::optional<double> unknown = Globals::ValTyped(text, Globals::Convention::Unknown);
            const QRegularExpressionMatch shape = grouping.match(text.trimmed());
            if (unknown) {
                ASSERT_EQ(read, unknown) << text.toStdString();
                ASSERT_FALSE(shape.hasMatch()) << text.toStdString();
            }
            if (!read)
                continue;
            ++numbers;
            ASSERT_TRUE(std::isfinite(*read)) << text.toStdString();
            QString plain = text.trimmed();
            plain.replace(QChar(0x2212), '-').replace(',', '.');
            ASSERT_LE(plain.count('.'), 1) << text.toStdString();
            bool ok = false;
            const double c = QLocale::c().toDouble(plain, &ok);
            ASSERT_TRUE(ok) << text.toStdString();
            ASSERT_EQ(c, *read) << text.toStdString();
            ASSERT_FALSE(shape.hasMatch() && shape.captured(1) == group) << text.toStdString();
        }
        EXPECT_GT(numbers, 100) << "the fuzz reached numbers too";
    }
    QLocale::setDefault(QLocale::c());
}

TEST(Str, ReadsBackExactly)
{
    for (double v : {0.1, 1.0 / 3.0, 12345.678901234567, -2.5e-12, 1e20, 5.0}) {
        const QString t = Globals::Str(v);
        EXPECT_EQ(Globals::Val(t), v) << t.toStdString();
        EXPECT_FALSE(t.contains(',')) << t.toStdString();
    }
    EXPECT_EQ(Globals::Str(5.0), "5");
    EXPECT_EQ(Globals::Str(std::nan("")), "");
}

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
