#include "devices/LoggerRecord.h"

#include "app/Globals.h"

#include <cmath>

namespace Logger {

std::optional<Record> Decode(const QByteArray& bytes)
{
    if (bytes.size() != RecordSize)
        return std::nullopt;
    auto b = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    if (b(0) != 0x00 && b(0) != 0xFF)
        return std::nullopt;
    Record r;
    if (b(0) != 0xFF) {
        const quint32 tenths = (quint32(b(0)) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
        r.time = tenths / 10.0;
    }
    r.setNumber = static_cast<int>(b(4));
    r.voltage = (b(6) * 256 + b(5)) / 100.0;
    r.current = (b(8) * 256 + b(7)) / 100.0;
    r.rpm = b(10) * 256 + b(9);
    return r;
}

QString TimeText(double seconds)
{
    const double t = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    const double h = std::floor(t / 3600);
    const double mi = std::floor((t - 3600 * h) / 60);
    const double s = t - 3600 * h - 60 * mi;
    return Globals::Format(h, "00") + ":" + Globals::Format(mi, "00") + ":" + Globals::Format(s, "00.0");
}

}
