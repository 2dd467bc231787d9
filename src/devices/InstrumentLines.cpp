/*
 * Cuts a serial byte stream into lines and turns each line into voltage, current and speed values.
 * LineBuffer keeps the unfinished line between calls, and ParseLine picks the parser for a
 * complete one by its source. SettingsOf supplies the delimiter that the buffer is given, so
 * delimiter and parser have to come from the same source. Each value carries its raw text, a text
 * to show and a number to sum.
 */
#include "devices/InstrumentLines.h"

#include "core/Globals.h"

namespace Instruments {

QString SourceName(Source source)
{
    switch (source) {
    case Source::Manually: return QStringLiteral("manually");
    case Source::EMeter: return QStringLiteral("EMeter");
    case Source::Unitest1: return QStringLiteral("Unitest 1");
    case Source::Unitest2: return QStringLiteral("Unitest 2");
    case Source::DataLogger: return QStringLiteral("Unitest Data Logger");
    }
    return {};
}

std::optional<SourceSettings> SettingsOf(Source source)
{
    switch (source) {
    case Source::EMeter: return SourceSettings{'|', 19200};
    case Source::Unitest1: return SourceSettings{'\n', 57600};
    case Source::Unitest2:
    case Source::DataLogger: return SourceSettings{'\n', 115200};
    case Source::Manually: break;
    }
    return std::nullopt;
}

namespace {

// Instrument bytes as text: one character per byte, control characters (the line end,
// NUL, garbage) left out, so that a field never receives one.
QString FieldText(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        // char may be signed; without the cast, bytes from 0x80 up could be negative and would
        // fail the test against 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F)
            text.append(QChar(u));
    }
    return text;
}

// The leading number of an instrument's text, "." as decimal separator.
double InstrumentNumber(const QByteArray& bytes)
{
    return Globals::Val(QString::fromLatin1(bytes));
}

}

std::vector<LineValue> ParseEMeterLine(const QByteArray& line)
{
    std::vector<LineValue> values;
    // Two blanks in a row give an empty field, which matches no key and is skipped.
    for (const QByteArray& field : line.split(' ')) {
        const int colon = field.indexOf(':');
        const QByteArray key = (colon < 0 ? field : field.left(colon)).toUpper();
        Quantity quantity;
        if (key == "V")
            quantity = Quantity::Voltage;
        else if (key == "A")
            quantity = Quantity::Current;
        else if (key == "R")
            quantity = Quantity::Speed;
        else
            continue;
        QByteArray value;
        if (colon >= 0) {
            // The value ends at a second colon: in "V:11.1:x" the colons are at 1 and 6, so mid(2,
            // 4) gives "11.1". Without one, -1 takes the rest of the field.
            const int second = field.indexOf(':', colon + 1);
            value = field.mid(colon + 1, second < 0 ? -1 : second - colon - 1);
        }
        LineValue v;
        v.quantity = quantity;
        v.raw = FieldText(value);
        v.number = InstrumentNumber(value);
        v.shown = Globals::FormatTyped(v.number);
        values.push_back(v);
    }
    return values;
}

std::vector<LineValue> ParseUnitestLine(const QByteArray& line)
{
    const QList<QByteArray> fields = line.split(';');
    // The order within the line, which differs from that of the Quantity enum.
    const Quantity order[] = {Quantity::Voltage, Quantity::Current, Quantity::Speed};
    std::vector<LineValue> values;
    for (int i = 0; i < 3; ++i) {
        const int index = 2 + i;   // fields 3, 4 and 5, counted from 1
        const QByteArray field = index < fields.size() ? fields[index] : QByteArray();
        LineValue v;
        v.quantity = order[i];
        // The line still carries its end byte; FieldText removes it, so a last field "5000\r\n"
        // becomes "5000" and can pass as a plain number below.
        v.raw = FieldText(field);
        // A plain number goes into the field in the desktop's form; anything else as sent.
        const std::optional<double> plain = Globals::ValWhole(v.raw);
        v.shown = plain ? Globals::FormatTyped(*plain) : v.raw;
        v.number = InstrumentNumber(field);
        values.push_back(v);
    }
    return values;
}

std::vector<LineValue> ParseLine(Source source, const QByteArray& line)
{
    switch (source) {
    case Source::EMeter: return ParseEMeterLine(line);
    case Source::Unitest1:
    case Source::Unitest2: return ParseUnitestLine(line);
    default: return {};
    }
}

std::vector<QByteArray> LineBuffer::Append(const QByteArray& bytes, char delimiter)
{
    std::vector<QByteArray> lines;
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype end = delimiter ? bytes.indexOf(delimiter, from) : -1;
        const qsizetype stop = end < 0 ? bytes.size() : end + 1;
        // The end byte belongs to the line. Given "V:11" and then ".1|V:12" with '|', the first
        // call returns nothing; the second returns "V:11.1|" and keeps "V:12".
        const qsizetype room = LineLimit - pending_.size();
        if (room > 0)
            pending_.append(bytes.constData() + from, std::min<qsizetype>(room, stop - from));
        // Moves past bytes that found no room too, so an overlong line still ends at its
        // delimiter.
        from = stop;
        if (end >= 0) {
            lines.push_back(pending_);
            pending_.clear();
        }
    }
    return lines;
}

}
