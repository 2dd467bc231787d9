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

// The logger's answers as the port delivers them. The logger speaks only when asked:
// each "l" is answered by one record. So a record is taken only while one was asked
// for, from the bytes that came after the request; bytes nobody asked for (noise, the
// rest of a longer answer, another instrument's lines) are dropped as they arrive, and
// every request starts from an empty buffer. The buffer never holds more than one record.
class Answers {
public:
    // "l" is sent: what waits is dropped (with `waiting`, bytes the port holds that came
    // before the request); the next RecordSize bytes are the answer.
    void Requested(const QByteArray& waiting = {});
    // The read-out starts over ("r"): what waits is dropped, nothing is asked for.
    void Reset();
    // Bytes from the port; the record completed by them, if any.
    std::optional<QByteArray> Append(const QByteArray& bytes);

    bool Expecting() const { return expecting_; }
    qint64 Pending() const { return pending_.size(); }
    // Bytes dropped since the last Reset.
    qint64 Dropped() const { return dropped_; }

private:
    void Drop();

    QByteArray pending_;
    bool expecting_ = false;
    qint64 dropped_ = 0;
};

}
