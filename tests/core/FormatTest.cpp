#include "core/Globals.h"
#include "QtPrinters.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

struct FormatCase {
    double value;
    const char* pattern;
    const char* c;      // in the C locale
    const char* comma;  // in a locale with decimal comma and "." grouping
};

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

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.value << " \"" << c.pattern << '"'; }

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, CLocaleAndCommaLocale)
{
    const FormatCase& c = GetParam();
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(Globals::Format(c.value, QString::fromLatin1(c.pattern)).toStdString(), std::string(c.c))
        << c.value << " " << c.pattern;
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

// Typed numbers read "," and "." alike, under a locale with either separator; what
// is not plainly one number is refused rather than cut.
TEST(ValTyped, ReadsCommaAndPointAlikeInEveryLocaleAndRefusesTheRest)
{
    const std::pair<const char*, double> numbers[] = {
        {"10,8", 10.8},   {"10.8", 10.8},     {" 11,1 ", 11.1},  {"150,5", 150.5},  {"0,125", 0.125},
        {",5", 0.5},      {".5", 0.5},        {"5,", 5},         {"5.", 5},         {"-3,25", -3.25},
        {"+7", 7},        {"1e30", 1e30},     {"2,5E-3", 2.5e-3}, {"1E+3", 1000},   {"007", 7},
        {"-0", 0},        {"\u22124,5", -4.5}, {"\u00A012\t", 12}, {"1,2345", 1.2345}, {"999999999", 999999999},
        {"0,125", 0.125}, {"0.125", 0.125}, {"12.3456", 12.3456}, {"7000", 7000}, {"1234,5", 1234.5},
        {"7,00", 7}, {"7,0000", 7}, {"1000,000", 1000}, {"7,000e3", 7000},
    };
    const char* refused[] = {"",      "  ",     "abc",     "12 mm",   "10V",     "1,234.5", "1.234,5", "1.234.567",
                             "1 000", "1'000",  ",",       ".",       "-",       "+",       "e5",      "1e",
                             "1e5.5", "1e999",  "-1e999",  "inf",     "nan",     "0x10",    "--1",     "1-",
                             "\u0661\u0662", "1\u00A0000", "12,5 g/W", "1e-999",
                             // a "," before exactly three digits may separate thousands
                             "7,000", "8,450", "12,500", "-1,234", "+999,999", "\u22128,125", " 1,234 "};
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        SCOPED_TRACE(locale.name().toStdString());
        for (const auto& [text, value] : numbers) {
            const std::optional<double> read = Globals::ValTyped(QString::fromUtf8(text));
            ASSERT_TRUE(read.has_value()) << text;
            EXPECT_DOUBLE_EQ(*read, value) << text;
        }
        for (const char* text : refused)
            EXPECT_FALSE(Globals::ValTyped(QString::fromUtf8(text)).has_value()) << text;
        // What the window shows of a number reads back as that number.
        for (double v : {7.4, -0.5, 12.0, 1234.5})
            EXPECT_DOUBLE_EQ(Globals::ValTyped(Globals::Format(v, "###.0#")).value_or(-1), v) << v;
    }
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(Globals::NotANumber("\"U [V]\"", "10,8.1"), "\"U [V]\": \"10,8.1\" is not a number.");
    // An ambiguous number is refused with the two ways to write it.
    EXPECT_EQ(Globals::NotANumber("\"n [rpm]\"", "7,000"),
              "\"n [rpm]\": \"7,000\" is not a number: \",\" may separate thousands or decimals; write 7000, or 7.0.");
    EXPECT_EQ(Globals::NotANumber("\"f.csv\", line 2", "-8,125"),
              "\"f.csv\", line 2: \"-8,125\" is not a number: \",\" may separate thousands or decimals; write -8125, or -8.1250.");
    EXPECT_EQ(Globals::NotANumber("\"n\"", "8.450"), "\"n\": \"8.450\" is not a number.");
    EXPECT_EQ(Globals::NotANumber("\"f.csv\", line 3", QString(100, 'x')),
              "\"f.csv\", line 3: \"" + QString(40, 'x') + "...\" is not a number.");
}

// "8.450" typed on a desktop that groups thousands with "." may be eight thousand; on
// other desktops, and in any file, it is 8.45. The refusal says how to write it.
TEST(ValTyped, PointBeforeThreeDigitsIsRefusedWhereTheDesktopGroupsWithIt)
{
    const struct {
        const char* locale;
        bool typedRefused;
    } desktops[] = {{"C", false}, {"en_US", false}, {"en_GB", false}, {"de_DE", true}, {"de_CH", false}};
    for (const auto& d : desktops) {
        QLocale::setDefault(QLocale(QString::fromLatin1(d.locale)));
        SCOPED_TRACE(d.locale);
        for (const char* text : {"8.450", "12.500", "-1.234", "999.999"}) {
            const double value = QLocale::c().toDouble(QString::fromLatin1(text));
            EXPECT_EQ(Globals::ValTyped(text), d.typedRefused ? std::nullopt : std::optional<double>(value)) << text;
            EXPECT_EQ(Globals::ValTyped(text, Globals::NumberFrom::File), value) << text;
        }
        // Other shapes with "." stay numbers everywhere; "," before three digits nowhere.
        EXPECT_EQ(Globals::ValTyped("0.125"), 0.125);
        EXPECT_EQ(Globals::ValTyped("8.45"), 8.45);
        EXPECT_EQ(Globals::ValTyped("8450.0"), 8450.0);
        EXPECT_FALSE(Globals::ValTyped("8,450", Globals::NumberFrom::File));
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Globals::NotANumber("\"n [rpm]\"", "8.450"),
              "\"n [rpm]\": \"8.450\" is not a number: \".\" may separate thousands or decimals; write 8450, or 8,45.");
    EXPECT_EQ(Globals::NotANumber("\"n [rpm]\"", "7,000"),
              "\"n [rpm]\": \"7,000\" is not a number: \",\" may separate thousands or decimals; write 7000, or 7,0.");
    QLocale::setDefault(QLocale::c());
}

// What a field shows of a number reads back as that number on every desktop, in the
// desktop's form.
TEST(FormatTyped, ShowsTheDesktopsFormThatReadsBack)
{
    const struct {
        const char* locale;
        double value;
        const char* pattern;
        const char* shown;
    } cases[] = {
        {"en_US", 8.125, "###.0##", "8.125"},   {"de_DE", 8.125, "###.0##", "8,1250"},
        {"de_DE", 10.5, "###.0##", "10,5"},     {"de_DE", 10.8, "", "10,8"},
        {"en_US", 10.8, "", "10.8"},            {"C", 1.234, "", "1.234"},
        {"de_DE", 1.234, "", "1,2340"},         {"de_DE", 0.125, "", "0,125"},
        {"de_DE", 2200.7, "#####.0", "2200,7"}, {"de_DE", 1.5e-05, "", "1,5e-05"},
        {"de_DE", 7000, "", "7000"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        const QString shown = Globals::FormatTyped(c.value, QString::fromLatin1(c.pattern));
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.locale << " " << c.value;
        EXPECT_DOUBLE_EQ(Globals::ValTyped(shown).value_or(-1), c.value) << c.locale << " " << c.value;
    }
    QLocale::setDefault(QLocale::c());
}

// Any text at all: a number, or none; never a value that is not finite, and a number
// only where the text is one number with "," or "." (checked against the C locale's
// own reading of the text with "," made ".").
TEST(ValTyped, FuzzedTextsGiveOneFiniteNumberOrNone)
{
    std::mt19937 random(41);
    const QString alphabet = QStringLiteral("0123456789,.,.+-eE \t x\u2212\u00A0\u0661;'");
    QElapsedTimer clock;
    clock.start();
    int numbers = 0;
    for (int i = 0; i < 200000 && clock.elapsed() < 3000; ++i) {
        QString text;
        const int length = static_cast<int>(random() % 12);
        for (int k = 0; k < length; ++k) {
            // Mostly from the alphabet of numbers, now and then any 16-bit character.
            text += random() % 8 == 0 ? QChar(static_cast<char16_t>(random() % 0x10000))
                                      : alphabet[static_cast<qsizetype>(random() % alphabet.size())];
        }
        const std::optional<double> read = Globals::ValTyped(text);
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
        // Never a "," before exactly three digits after one to three digits.
        ASSERT_FALSE(QRegularExpression(QStringLiteral("^[+\\-\u2212]?[1-9][0-9]{0,2},[0-9]{3}$")).match(text.trimmed()).hasMatch())
            << text.toStdString();
    }
    EXPECT_GT(numbers, 100) << "the fuzz reached numbers too";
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
