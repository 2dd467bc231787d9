#pragma once
// The "Unitest Data Logger": its one-character commands and its 21-byte record.
// Pure input to result: no port, no window.

#include <QByteArray>
#include <QString>

#include <optional>

namespace Logger {

constexpr int RecordSize = 21;
// Sent once when the read-out window opens and at the start of every read-out.
inline const QByteArray ResetCommand = QByteArrayLiteral("r");
// Asks for the next record.
inline const QByteArray NextCommand = QByteArrayLiteral("l");

struct Record {
    double time = 0;      // seconds
    int setNumber = 0;
    double voltage = 0;   // V
    double current = 0;   // A
    double rpm = 0;
};

// Decodes one record: the time big-endian in tenths of a second (0 when byte 0 is 0xFF),
// voltage and current little-endian in hundredths, the speed little-endian in rpm. None
// when the record is not one to list (byte 0 neither 0x00 nor 0xFF) or is not 21 bytes.
std::optional<Record> Decode(const QByteArray& bytes);

// The list's time column: "hh:mm:ss.s" ("00", ":", "00", ":", "00.0").
QString TimeText(double seconds);

}
