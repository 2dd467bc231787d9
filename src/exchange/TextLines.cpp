#include "exchange/TextLines.h"

#include <QStringDecoder>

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

}
