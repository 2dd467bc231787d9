#include "core/ShownText.h"

#include <QLocale>

#include <algorithm>
#include <vector>

namespace ShownText {

namespace {

constexpr char16_t PopDirectionalFormatting = 0x202C;
constexpr char16_t FirstStrongIsolate = 0x2068;
constexpr char16_t PopDirectionalIsolate = 0x2069;

// U+202A LRE, U+202B RLE, U+202D LRO, U+202E RLO: closed by U+202C.
bool OpensEmbedding(char32_t c) { return c == 0x202A || c == 0x202B || c == 0x202D || c == 0x202E; }
// U+2066 LRI, U+2067 RLI, U+2068 FSI: closed by U+2069.
bool OpensIsolate(char32_t c) { return c >= 0x2066 && c <= 0x2068; }
// The turns of the writing direction an isolate holds, openers and closers.
bool Turn(char32_t c) { return OpensEmbedding(c) || OpensIsolate(c) || c == PopDirectionalFormatting || c == PopDirectionalIsolate; }

// Whether a character is one a protocol or message shows escaped: it cannot be seen, or
// it changes how the text around it is shown (a line break, a turn of the writing
// direction, a character joined or hidden). The control characters but the tab, the
// line and paragraph separators, every formatting character (the direction marks,
// embeddings, overrides and isolates, the zero-width characters, the soft hyphen, the
// Arabic letter mark, the word joiner and invisible operators, the byte order mark, the
// tag characters), the whole block of the tags, and a surrogate without its pair.
bool Hidden(char32_t u)
{
    if ((u < 0x20 && u != u'\t') || (u >= 0x7f && u <= 0x9f))
        return true;
    if (u == 0x2028 || u == 0x2029 || (u >= 0xe0000 && u <= 0xe007f))
        return true;
    const QChar::Category category = QChar::category(u);
    return category == QChar::Other_Format || category == QChar::Other_Surrogate;
}

// The text with every hidden character escaped by its code; with `keepTurns`, the turns
// of the writing direction are kept as they are.
QString Escaped(const QString& text, bool keepTurns)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        char32_t u = text[i].unicode();
        qsizetype length = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            u = QChar::surrogateToUcs4(text[i], text[i + 1]);
            length = 2;
        }
        if (!Hidden(u) || (keepTurns && Turn(u)))
            shown += text.mid(i, length);
        else if (u <= 0xff)
            shown += QStringLiteral("\\x") + QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else if (u <= 0xffff)
            shown += QStringLiteral("\\u") + QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\U") + QString::number(u, 16).toUpper().rightJustified(8, QLatin1Char('0'));
        i += length;
    }
    return shown;
}

// Whether the text holds a character Visible escapes.
bool HoldsHidden(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            if (Hidden(QChar::surrogateToUcs4(c, text[i + 1])))
                return true;
            ++i;
        } else if (Hidden(c.unicode())) {
            return true;
        }
    }
    return false;
}

} // namespace

QString Visible(const QString& text)
{
    return HoldsHidden(text) ? Escaped(text, false) : text;
}

QString Isolated(const QString& given)
{
    const QString name = HoldsHidden(given) ? Escaped(given, true) : given;
    qsizetype first = 0;
    while (first < name.size() && !OpensEmbedding(name[first].unicode()) && !OpensIsolate(name[first].unicode()))
        ++first;
    if (first == name.size())
        return name;
    QString shown = name.left(first);
    shown.reserve(name.size() + 4);
    shown += QChar(FirstStrongIsolate);
    // What the name has opened and not closed yet, innermost last: true for an isolate.
    std::vector<bool> open;
    const auto isolatesOpen = [&open] { return std::find(open.begin(), open.end(), true) != open.end(); };
    for (qsizetype i = first; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (OpensEmbedding(c)) {
            open.push_back(false);
        } else if (OpensIsolate(c)) {
            open.push_back(true);
        } else if (c == PopDirectionalFormatting) {
            // It closes the innermost embedding, none beyond an isolate.
            if (!open.empty() && !open.back())
                open.pop_back();
        } else if (c == PopDirectionalIsolate) {
            // It closes the innermost isolate with the embeddings inside it; without
            // one of the name's own it would close the isolate around the name.
            if (!isolatesOpen())
                continue;
            while (!open.back())
                open.pop_back();
            open.pop_back();
        }
        shown += name[i];
    }
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        shown += QChar(*it ? PopDirectionalIsolate : PopDirectionalFormatting);
    shown += QChar(PopDirectionalIsolate);
    return shown;
}

QString Shortened(const QString& text, qsizetype length)
{
    const qsizetype whole = std::max(length, text.size());
    if (whole <= MaxShownChars)
        return text;
    qsizetype cut = std::min(MaxShownChars, text.size());
    if (cut > 0 && cut < text.size() && text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("\u2026 (%1 characters)")
                                .arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(whole)));
}

} // namespace ShownText
