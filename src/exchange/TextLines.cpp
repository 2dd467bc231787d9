/*
 * Turns raw bytes into numbered text lines, from a buffer held whole or from a file read block by
 * block. Split cuts the buffer itself; for a file, FileReader cuts byte lines and FileLines adds
 * the numbers, messages and count of lines left out. Both paths pass lines to the same internal
 * Decode, which refuses a NUL byte and picks UTF-8 or Latin-1 per line. Binary data voids the
 * lines already given: Split clears them, while a caller of FileLines must look at Binary() once
 * Next returns false.
 */
#include "exchange/TextLines.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <limits>

namespace TextLines {

namespace {

bool IsUtf8(QByteArrayView bytes)
{
    // Stateless makes a character cut off at the end an error instead of a state kept for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder; without it hasError() would have nothing
    // to report.
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

const char* const ByteOrderMark = "\xEF\xBB\xBF";

QString BinaryText(const QString& source, int number)
{
    return QStringLiteral("\"%1\", line %2: the file holds binary data, not text. Nothing was read from it.")
        .arg(source)
        .arg(number);
}

QString OverlongText(const QString& source, int number)
{
    return QStringLiteral("\"%1\", line %2: the line is longer than %3 bytes and was left out.")
        .arg(source)
        .arg(number)
        .arg(MaxLine);
}

// What a line of raw bytes (without its end) gives: false for binary data; otherwise its
// text, empty and `taken` false when it is overlong. The first line not in UTF-8 is noted.
bool Decode(QByteArrayView raw, int number, const QString& source, bool& notedEncoding, QStringList& messages,
            QString& text, bool& taken)
{
    taken = false;
    if (raw.contains('\0')) {
        messages << BinaryText(source, number);
        return false;
    }
    if (raw.size() > MaxLine) {
        messages << OverlongText(source, number);
        // True with `taken` false: the line is dropped, but the reading goes on.
        return true;
    }
    if (IsUtf8(raw)) {
        text = QString::fromUtf8(raw);
    } else {
        text = QString::fromLatin1(raw);
        if (!notedEncoding)
            messages << QStringLiteral("\"%1\", line %2: the text is not UTF-8; it was read as Latin-1.")
                            .arg(source)
                            .arg(number);
        notedEncoding = true;
    }
    taken = true;
    return true;
}

} // namespace

Lines Split(const QByteArray& bytes, const QString& source)
{
    Lines result;
    QByteArrayView all(bytes);
    if (all.startsWith(ByteOrderMark))
        all = all.sliced(3);
    bool notedEncoding = false;
    qsizetype begin = 0;
    int number = 0;
    const qsizetype size = all.size();
    // A line end at the very end opens no further line: "a\n" gives one line, "a\n\nb" three, the
    // second empty.
    while (begin < size) {
        qsizetype end = begin;
        while (end < size && all[end] != '\n' && all[end] != '\r')
            ++end;
        const QByteArrayView raw = all.sliced(begin, end - begin);
        ++number;
        // The next line begins after "\r\n", "\r" or "\n".
        begin = end + 1;
        // For "a\r\nb", end is 1 and begin 2; the line feed there moves begin to 3, so no empty
        // line comes between.
        if (end < size && all[end] == '\r' && begin < size && all[begin] == '\n')
            ++begin;
        QString text;
        bool taken = false;
        if (!Decode(raw, number, source, notedEncoding, result.messages, text, taken)) {
            result.lines.clear();
            result.binary = true;
            return result;
        }
        if (taken)
            result.lines.push_back({number, std::move(text)});
        else
            ++result.leftOut;
    }
    return result;
}

QString Decode(QByteArrayView bytes, bool* latin1)
{
    const bool utf8 = IsUtf8(bytes);
    if (latin1)
        *latin1 = !utf8;
    return utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QByteArrayView WholeCharacters(QByteArrayView bytes)
{
    // A character's first byte is no continuation byte (10xxxxxx) and says how many
    // bytes it has; one whose bytes do not all follow is cut off.
    qsizetype at = bytes.size();
    // A character has at most four bytes, so its first byte is among the last four. For "a" and a
    // lone 0xC3, at is 1 and length 2; 1 + 2 exceeds the size 2, so only "a" is returned.
    for (int back = 0; back < 4 && at > 0; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[--at]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return at + length > bytes.size() ? bytes.first(at) : bytes;
    }
    // Empty input, or continuation bytes only: there is no character start to cut at.
    return bytes;
}

FileLines::FileLines(const QString& path, const QString& source) : reader_(path, true), source_(source) {}

FileLines::~FileLines() = default;

bool FileLines::Next(Line& line)
{
    bool tooLong = false;
    while (!binary_ && reader_.Next(bytes_, tooLong, MaxLine)) {
        // Counted before the length is judged, so that later numbers still match the source.
        ++number_;
        if (tooLong) {
            messages_ << OverlongText(source_, number_);
            ++leftOut_;
            continue;
        }
        bool taken = false;
        if (!Decode(bytes_, number_, source_, notedEncoding_, messages_, line.text, taken)) {
            binary_ = true;
            return false;
        }
        line.number = number_;
        return true;
    }
    // A file that could not be opened ends here too, at the first call. Setting `binary_` keeps
    // the message from coming twice.
    if (!binary_ && !reader_.Error().isEmpty()) {
        messages_ << QStringLiteral("\"%1\" could not be read to its end (%2): nothing of it was taken.")
                         .arg(source_, reader_.Error());
        binary_ = true;
    }
    return false;
}

int FileLines::Steps() const
{
    const qint64 size = reader_.Size();
    // The divisor is 1 below INT_MAX bytes, so a step is a byte. For 5000000000 bytes it is 2 + 1
    // = 3, giving 1666666666 steps.
    return static_cast<int>(size / (size / std::numeric_limits<int>::max() + 1));
}

int FileLines::StepsTaken() const
{
    const qint64 size = reader_.Size();
    // The size dates from the opening; the cap keeps a file that has grown since from passing
    // Steps().
    return static_cast<int>(std::min(reader_.Taken(), size) / (size / std::numeric_limits<int>::max() + 1));
}

void LeaveOut(QStringList& messages, int& leftOut, const QString& source, const QString& refusal)
{
    constexpr int named = 20;
    // `leftOut` is the count before this line: 0 to 19 name the refusal, 20 gives the closing
    // message, and beyond that only the count grows.
    if (leftOut < named)
        messages << refusal + QStringLiteral(" The line was left out.");
    else if (leftOut == named)
        messages << QStringLiteral("\"%1\": further lines hold texts that are not numbers; they were left out too.")
                        .arg(source);
    ++leftOut;
}

FileReader::FileReader(const QString& path, bool anyLineEnd) : file_(path), anyLineEnd_(anyLineEnd)
{
    open_ = file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    size_ = open_ ? file_.size() : 0;
    if (!open_)
        error_ = file_.errorString();
}

bool FileReader::Next(QByteArray& line, bool& tooLong, qsizetype limit)
{
    tooLong = false;
    line.clear();
    // Tells an empty line from the end of the file, as `line` is empty in both cases.
    bool any = false;
    for (;;) {
        if (pos_ >= block_.size()) {
            if (!open_ || ended_)
                break;
            block_.resize(1 << 20);
            const qint64 n = file_.read(block_.data(), block_.size());
            // Emptied on a failure or at the end, so that Taken() counts no unread bytes. A piece
            // gathered before is still returned as a line; only Error() tells a failed read from
            // the end.
            block_.resize(n > 0 ? static_cast<qsizetype>(n) : 0);
            pos_ = 0;
            if (n <= 0) {
                if (n < 0)
                    error_ = file_.errorString();
                ended_ = true;
                break;
            }
            taken_ += n;
        }
        const char* from = block_.constData() + pos_;
        const qsizetype left = block_.size() - pos_;
        if (afterReturn_) {
            // "\r\n" is one line end, also across two blocks.
            afterReturn_ = false;
            // Skipped before `any` is set, otherwise a file ending in "\r\n" would give an extra
            // empty line.
            if (*from == '\n') {
                ++pos_;
                continue;
            }
        }
        any = true;
        const char* end = nullptr;
        if (anyLineEnd_) {
            for (const char* c = from; c < from + left && !end; ++c)
                if (*c == '\n' || *c == '\r')
                    end = c;
            afterReturn_ = end && *end == '\r';
        } else {
            end = static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(left)));
        }
        const qsizetype length = end ? end - from : left;
        if (!tooLong) {
            line.append(from, length);
            // One byte over the limit is kept for now, as it may be the carriage return dropped
            // below. Once `tooLong` is set, the rest of the line is passed over without being
            // stored.
            if (line.size() > limit + 1) {
                tooLong = true;
                line.clear();
            }
        }
        pos_ += length + (end ? 1 : 0);
        if (end)
            break;
    }
    if (!any)
        return false;
    if (first_ && line.startsWith(ByteOrderMark))
        line.remove(0, 3);
    first_ = false;
    while (line.endsWith('\r'))
        line.chop(1);
    // Catches a line of exactly limit + 1 bytes whose last byte was no carriage return.
    if (line.size() > limit) {
        tooLong = true;
        line.clear();
    }
    return true;
}

}
