#pragma once
// The text instruments' lines: which source sends what, how the bytes of the port
// are gathered into lines, and how one line gives voltage, current and speed.
// Pure input to result: no port, no window.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace Instruments {

// The rows of the motor editor's source popup.
enum class Source { Manually = 0, EMeter = 1, Unitest1 = 2, Unitest2 = 3, DataLogger = 4 };
// "manually", "EMeter", "Unitest 1", "Unitest 2", "Unitest Data Logger".
QString SourceName(Source source);

// Port settings and line end of an instrument source (none for "manually").
struct SourceSettings {
    char delimiter = 0;   // the one byte that ends a line (0: lines are not gathered)
    int baud = 0;
};
std::optional<SourceSettings> SettingsOf(Source source);

enum class Quantity { Voltage, Speed, Current };

// One value of a line for one of the selected row's fields.
struct LineValue {
    Quantity quantity = Quantity::Voltage;
    QString raw;      // as the line carries it (compared with the field's text)
    QString shown;    // the text written into the field: a number in the desktop's form
    double number = 0;  // the value added to the sums (read with "." whatever the locale)
};

// An "EMeter" line: blank-separated "key:value" fields; keys V (volts), A (amperes)
// and R (rpm), letter case ignored, in the order of the line; a key given twice counts twice.
std::vector<LineValue> ParseEMeterLine(const QByteArray& line);
// A "Unitest 1"/"Unitest 2" line: ";"-separated; fields 3, 4 and 5 are voltage, current
// and speed, always all three (a missing field is the empty text).
std::vector<LineValue> ParseUnitestLine(const QByteArray& line);
// By source; nothing for "manually" and the data logger.
std::vector<LineValue> ParseLine(Source source, const QByteArray& line);

// Gathers the port's bytes into lines. Every complete line is returned, in order; a line
// is kept to its first LineLimit bytes (its end byte included when it fits), the rest of
// it is dropped as it arrives, so the buffer never holds more than LineLimit bytes
// however long a line without an end runs.
class LineBuffer {
public:
    static constexpr int LineLimit = 40;

    std::vector<QByteArray> Append(const QByteArray& bytes, char delimiter);
    // The bytes of the unfinished line kept so far.
    const QByteArray& Pending() const { return pending_; }

private:
    QByteArray pending_;
};

}
