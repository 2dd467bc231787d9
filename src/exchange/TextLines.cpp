#include "exchange/TextLines.h"

#include <QStringDecoder>

#include <cstring>

namespace TextLines {

namespace {

bool IsUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

} // namespace

Lines Split(const QByteArray& bytes, const QString& source)
{
    Lines result;
    QByteArrayView all(bytes);
    if (all.startsWith("\xEF\xBB\xBF"))
        all = all.sliced(3);
    const bool utf8 = IsUtf8(all);
    bool notedEncoding = false;
    qsizetype begin = 0;
    int number = 0;
    const qsizetype size = all.size();
    while (begin < size) {
        qsizetype end = begin;
        while (end < size && all[end] != '\n' && all[end] != '\r')
            ++end;
        const QByteArrayView raw = all.sliced(begin, end - begin);
        ++number;
        // The next line begins after "\r\n", "\r" or "\n".
        begin = end + 1;
        if (end < size && all[end] == '\r' && begin < size && all[begin] == '\n')
            ++begin;
        if (raw.contains('\0')) {
            result.lines.clear();
            result.binary = true;
            result.messages << QStringLiteral("\"%1\", line %2: the file holds binary data, not text. Nothing was read from it.")
                                   .arg(source)
                                   .arg(number);
            return result;
        }
        if (raw.size() > MaxLine) {
            result.messages << QStringLiteral("\"%1\", line %2: the line is longer than %3 characters and was left out.")
                                   .arg(source)
                                   .arg(number)
                                   .arg(MaxLine);
            ++result.leftOut;
            continue;
        }
        QString text;
        if (utf8 || IsUtf8(raw)) {
            text = QString::fromUtf8(raw);
        } else {
            text = QString::fromLatin1(raw);
            if (!notedEncoding)
                result.messages << QStringLiteral("\"%1\", line %2: the text is not UTF-8; it was read as Latin-1.")
                                       .arg(source)
                                       .arg(number);
            notedEncoding = true;
        }
        result.lines.push_back({number, std::move(text)});
    }
    return result;
}

void LeaveOut(QStringList& messages, int& leftOut, const QString& source, const QString& refusal)
{
    constexpr int named = 20;
    if (leftOut < named)
        messages << refusal + QStringLiteral(" The line was left out.");
    else if (leftOut == named)
        messages << QStringLiteral("\"%1\": further lines hold texts that are not numbers; they were left out too.")
                        .arg(source);
    ++leftOut;
}

FileReader::FileReader(const QString& path) : file_(path)
{
    open_ = file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool FileReader::Next(QByteArray& line, bool& tooLong, qsizetype limit)
{
    tooLong = false;
    line.clear();
    bool any = false;
    for (;;) {
        if (pos_ >= block_.size()) {
            if (!open_ || ended_)
                break;
            block_.resize(1 << 20);
            const qint64 n = file_.read(block_.data(), block_.size());
            block_.resize(n > 0 ? static_cast<qsizetype>(n) : 0);
            pos_ = 0;
            if (n <= 0) {
                ended_ = true;
                break;
            }
        }
        any = true;
        const char* from = block_.constData() + pos_;
        const auto* end = static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(block_.size() - pos_)));
        const qsizetype length = end ? end - from : block_.size() - pos_;
        if (!tooLong) {
            line.append(from, length);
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
    while (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > limit) {
        tooLong = true;
        line.clear();
    }
    return true;
}

}
