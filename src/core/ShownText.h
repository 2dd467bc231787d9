#pragma once
// Texts of the document and of files as a window, a protocol or a message shows them.

#include <QString>

namespace ShownText {

// A text as a protocol or message shows it: every character that cannot be seen or that
// changes how the text around it shows (the control characters but the tab, DEL and the
// C1 controls, the line and paragraph separators, every formatting character: the marks,
// embeddings, overrides and isolates of the writing direction, zero-width characters,
// the soft hyphen, the word joiner, the byte order mark, the tag characters U+E0000 to
// U+E007F; a surrogate without its pair) as an escape of its code: "\x1B", "\xAD",
// "\u202E", "\U000E0041".
QString Visible(const QString& text);

// A name (or any text of a record) as a list, a picker's row, a chooser's list, a label,
// a title or a message shows it. What cannot be seen is escaped as Visible escapes it
// (an ESC byte "\x1B", a soft hyphen "\xAD", a word joiner "\u2060", a tag character
// "\U000E0041"), but for the turns of the writing direction (an embedding or override,
// U+202A, U+202B, U+202D, U+202E, an isolate, U+2066 to U+2068, and their closers): a
// name that holds one is shown isolated from the text around it: from its first such
// character on, it is set between U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL
// ISOLATE, with every turn it leaves open closed before, so that it cannot turn the text
// after it (" 3.7:1", the rest of a row or a message). A closing U+2069 that closes
// nothing of the name itself is left out, since it would close the isolate. Any other
// name is returned as it is. A name that begins with a visible character keeps its
// beginning, so that typing a name's first letters finds its row.
// For display only: what is stored, searched, typed and compared is the name itself.
QString Isolated(const QString& name);

// The most characters of a line (a script's line, a cell of a typed select) that a
// protocol, a progress window or a grid shows: a longer one is cut there.
inline constexpr qsizetype MaxShownChars = 1000;
// A line as it is shown, its length told where it is cut: a text of more than
// MaxShownChars characters (`length`, when the text is already cut, is the whole one's)
// gives its beginning and "… (1,048,576 characters)", never splitting a character of
// two code units. Nothing is escaped here (Visible, Isolated do that).
QString Shortened(const QString& text, qsizetype length = -1);

} // namespace ShownText
