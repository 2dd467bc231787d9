#pragma once
// Texts of the document as a window shows them.

#include <QString>

namespace ShownText {

// A name (or any text of a record) as a picker's row, a chooser's list, a label, a title
// or a message shows it. A name that holds a turn of the writing direction (an
// embedding or override, U+202A, U+202B, U+202D, U+202E, or an isolate, U+2066 to
// U+2068) is shown isolated from the text around it: from its first such character on,
// it is set between U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL ISOLATE, with
// every turn it leaves open closed before, so that it cannot turn the text after it
// (" 3.7:1", the rest of a message). A closing U+2069 that closes nothing of the name
// itself is left out, since it would close the isolate. Any other name is returned as it
// is. Its beginning stays, so that typing a name's first letters finds its row.
// For display only: what is stored, searched, typed and compared is the name itself.
QString Isolated(const QString& name);

} // namespace ShownText
