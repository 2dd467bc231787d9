#include "core/ShownText.h"

#include <algorithm>
#include <vector>

namespace ShownText {

namespace {

constexpr char16_t PopDirectionalFormatting = 0x202C;
constexpr char16_t FirstStrongIsolate = 0x2068;
constexpr char16_t PopDirectionalIsolate = 0x2069;

// U+202A LRE, U+202B RLE, U+202D LRO, U+202E RLO: closed by U+202C.
bool OpensEmbedding(char16_t c) { return c == 0x202A || c == 0x202B || c == 0x202D || c == 0x202E; }
// U+2066 LRI, U+2067 RLI, U+2068 FSI: closed by U+2069.
bool OpensIsolate(char16_t c) { return c >= 0x2066 && c <= 0x2068; }

} // namespace

QString Isolated(const QString& name)
{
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

} // namespace ShownText
