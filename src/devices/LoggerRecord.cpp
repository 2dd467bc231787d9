/*
 * Decodes the data logger's fixed-size records and collects them from the port's bytes. Answers
 * works in rounds: Requested opens one, Append fills it and hands the record out once, and bytes
 * outside a round are only counted. Decode then reads a complete record.
 */
#include "devices/LoggerRecord.h"

#include "core/Globals.h"

#include <algorithm>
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
        // Bytes 00 00 0E 10 give 3600 tenths, so 360 seconds.
        const quint32 tenths = (quint32(b(0)) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
        r.time = tenths / 10.0;
    }
    r.setNumber = static_cast<int>(b(4));
    r.voltage = (b(6) * 256 + b(5)) / 100.0;
    r.current = (b(8) * 256 + b(7)) / 100.0;
    r.rpm = b(10) * 256 + b(9);
    return r;
}

void Answers::Drop()
{
    dropped_ += pending_.size();
    pending_.clear();
}

void Answers::Requested(const QByteArray& waiting)
{
    dropped_ += waiting.size();
    Drop();
    expecting_ = true;
}

void Answers::Reset()
{
    pending_.clear();
    expecting_ = false;
    dropped_ = 0;
}

std::optional<QByteArray> Answers::Append(const QByteArray& bytes)
{
    if (!expecting_) {
        dropped_ += bytes.size();
        return std::nullopt;
    }
    // With 15 bytes pending and 10 arriving, 6 complete the record and the other 4 count as
    // dropped.
    const qsizetype taken = std::min<qsizetype>(bytes.size(), RecordSize - pending_.size());
    pending_.append(bytes.left(taken));
    dropped_ += bytes.size() - taken;
    if (pending_.size() < RecordSize)
        return std::nullopt;
    expecting_ = false;
    QByteArray record;
    record.swap(pending_);
    return record;
}

QString TimeText(double seconds)
{
    // NaN, infinite and negative times show as zero; 3725.5 splits into 1 h, 2 min and 5.5 s.
    const double t = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    const double h = std::floor(t / 3600);
    const double mi = std::floor((t - 3600 * h) / 60);
    const double s = t - 3600 * h - 60 * mi;
    return Globals::Format(h, "00") + ":" + Globals::Format(mi, "00") + ":" + Globals::Format(s, "00.0");
}

}
