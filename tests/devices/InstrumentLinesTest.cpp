#include "devices/InstrumentLines.h"
#include "core/Globals.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace Instruments;

namespace {

QStringList Shown(const std::vector<LineValue>& values)
{
    QStringList out;
    for (const LineValue& v : values)
        out << QString("%1=%2/%3").arg(int(v.quantity)).arg(v.raw, v.shown);
    return out;
}

}

TEST(InstrumentLines, SourcesSetLineEndAndRate)
{
    EXPECT_FALSE(SettingsOf(Source::Manually));
    EXPECT_EQ(SettingsOf(Source::EMeter)->delimiter, '|');
    EXPECT_EQ(SettingsOf(Source::EMeter)->baud, 19200);
    EXPECT_EQ(SettingsOf(Source::Unitest1)->delimiter, '\n');
    EXPECT_EQ(SettingsOf(Source::Unitest1)->baud, 57600);
    EXPECT_EQ(SettingsOf(Source::Unitest2)->baud, 115200);
    EXPECT_EQ(SettingsOf(Source::DataLogger)->baud, 115200);
    EXPECT_EQ(SourceName(Source::DataLogger), "Unitest Data Logger");
}

TEST(InstrumentLines, EMeterFieldsByKey)
{
    // V, A and R in line order, keys in any case; other keys skipped; a repeated key counts twice.
    const auto values = ParseEMeterLine("B:1 v:11.10 a:10.5 R:8000 E:3 M:2 N:1 V:12 T:25|");
    EXPECT_EQ(Shown(values), QStringList({"0=11.10/11.1", "2=10.5/10.5", "1=8000/8000", "0=12/12"}));
    EXPECT_DOUBLE_EQ(values[0].number, 11.1);

    // The value ends at the second ":", a number ends at the first character that cannot continue it.
    const auto odd = ParseEMeterLine("V:11.5V:x A:abc R:8000|");
    ASSERT_EQ(odd.size(), 3u);
    EXPECT_EQ(odd[0].raw, "11.5V");
    EXPECT_DOUBLE_EQ(odd[0].number, 11.5);
    EXPECT_EQ(odd[1].shown, "0");
    EXPECT_DOUBLE_EQ(odd[2].number, 8000);

    // "V" alone has the empty value, which shows as 0.
    const auto bare = ParseEMeterLine("V A:1|");
    ASSERT_EQ(bare.size(), 2u);
    EXPECT_EQ(bare[0].raw, "");
    EXPECT_EQ(bare[0].shown, "0");
}

TEST(InstrumentLines, UnitestFieldsThreeToFive)
{
    const auto values = ParseUnitestLine("17;1;11.2;10.5;8100;99\n");
    EXPECT_EQ(Shown(values), QStringList({"0=11.2/11.2", "2=10.5/10.5", "1=8100/8100"}));

    // Four fields: the speed is the empty text. Five: the line end never reaches the field.
    const auto four = ParseUnitestLine("17;1;11.2;10.5\n");
    EXPECT_EQ(four[2].raw, "");
    const auto five = ParseUnitestLine("17;1;11.2;10.5;8100\r\n");
    EXPECT_EQ(five[2].shown, "8100");
    EXPECT_DOUBLE_EQ(five[2].number, 8100);
}

TEST(InstrumentLines, NumbersWithAPointWhateverTheLocaleShownInTheDesktopsForm)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto emeter = ParseEMeterLine("V:11.25 A:3,5 A:3.125|");
    const auto unitest = ParseUnitestLine("1;2;11.25;1.5x;8000.5\n");
    // What goes into a field reads back as the instrument's value on this desktop.
    const std::optional<double> typed = Globals::ValTyped(emeter[2].shown);
    QLocale::setDefault(QLocale::c());
    EXPECT_DOUBLE_EQ(emeter[0].number, 11.25);
    EXPECT_DOUBLE_EQ(emeter[1].number, 3);   // "," is no decimal separator of an instrument
    EXPECT_EQ(emeter[0].shown, "11,25");
    EXPECT_EQ(emeter[1].shown, "3");
    EXPECT_EQ(typed, std::optional(3.125)) << emeter[2].shown.toStdString();
    EXPECT_DOUBLE_EQ(unitest[0].number, 11.25);
    EXPECT_DOUBLE_EQ(unitest[2].number, 8000.5);
    EXPECT_EQ(unitest[0].shown, "11,25");
    EXPECT_EQ(unitest[1].shown, "1.5x") << "a field that is no number goes in as sent";
    EXPECT_EQ(unitest[2].shown, "8000,5");
}

TEST(InstrumentLines, OtherSourcesReadNothing)
{
    EXPECT_TRUE(ParseLine(Source::Manually, "V:1 A:2|").empty());
    EXPECT_TRUE(ParseLine(Source::DataLogger, "1;2;3;4;5\n").empty());
    EXPECT_EQ(ParseLine(Source::Unitest2, "1;2;3;4;5\n").size(), 3u);
}

TEST(LineBuffer, EveryCompleteLineInOrder)
{
    LineBuffer buffer;
    // Several lines in one read; the rest waits for its end.
    auto lines = buffer.Append("V:1|V:2|V:", '|');
    EXPECT_EQ(lines, std::vector<QByteArray>({"V:1|", "V:2|"}));
    EXPECT_EQ(buffer.Pending(), "V:");
    // A line split across reads is one line.
    lines = buffer.Append("3 A:", '|');
    EXPECT_TRUE(lines.empty());
    lines = buffer.Append("4|", '|');
    EXPECT_EQ(lines, std::vector<QByteArray>({"V:3 A:4|"}));
    EXPECT_TRUE(buffer.Pending().isEmpty());
}

TEST(LineBuffer, GarbageNulAndEndlessLinesStayBounded)
{
    LineBuffer buffer;
    // NUL bytes and garbage are carried, not taken for line ends.
    auto lines = buffer.Append(QByteArray("V:1\0\xff\x01|", 7), '|');
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 7);

    // A line longer than the limit keeps its first 40 bytes (without its end).
    const QByteArray longLine = "V:11.0 A:10.0 B:1234567890 E:1234567890 R:8000|";
    lines = buffer.Append(longLine, '|');
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], longLine.left(LineBuffer::LineLimit));
    EXPECT_FALSE(lines[0].contains("R:"));

    // A megabyte without an end: the buffer never grows past the limit; the next line counts.
    const QByteArray endless(1 << 20, 'x');
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(buffer.Append(endless, '|').empty());
        EXPECT_LE(buffer.Pending().size(), LineBuffer::LineLimit);
    }
    lines = buffer.Append("|V:5|", '|');
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "V:5|");

    // Without a line end (no source chosen) nothing is a line and nothing piles up.
    LineBuffer none;
    EXPECT_TRUE(none.Append(endless, 0).empty());
    EXPECT_LE(none.Pending().size(), LineBuffer::LineLimit);
}
