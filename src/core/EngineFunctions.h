#pragma once
// The engine's functions whose work its length limit does not bound as it bounds the
// others', taken over on a document's connection so that they keep it:
//   printf, format: a width or precision beyond the connection's longest value is
//     refused before any of it is written (the engine would spend seconds on each
//     before its limit stopped the text, and each call lets no event run), and a text
//     that the limit cuts off is the engine's "string or blob too big", not NULL;
//   trim, ltrim, rtrim with a set of characters: a set whose working memory (12 bytes
//     a character) the limit refuses is named as such, not as a value too long.
// Everything else is the engine's own: a call that passes is run by the engine's own
// function, on a connection of this thread's that holds nothing.

struct sqlite3;

namespace EngineFunctions {

// Puts them in place on a connection, before any statement of it runs. True when done.
bool Install(sqlite3* connection);

}
