#pragma once
// The engine's functions whose work grows with their values, taken over on a document's
// connection: each call first looks at the work in hand (Looking: a script's Stop and
// its bound of processor time), which the engine itself does only at the jumps of its
// loops, never inside one row's expression; then it does what the engine's own function
// does, with the connection's limits, on a connection of this thread's that holds
// nothing (instr, which the program's searches call for every drive, here as the engine
// computes it). Some are bounded before their work, where the engine's length limit
// would stop them only after it:
//   printf, format: a width or precision beyond the connection's longest value is
//     refused before any of it is written (the engine would spend seconds on each
//     before its limit stopped the text), and a text that the limit cuts off is the
//     engine's "string or blob too big", not NULL;
//   trim, ltrim, rtrim with a set of characters: a set whose working memory (12 bytes
//     a character) the limit refuses is named as such, not as a value too long; and one
//     call's work (each character of the text against each of the set) is bounded, to a
//     set of a quarter of the longest LIKE pattern over the longest value.
// LIKE is taken over only while a script runs (ScriptCalls): the program's own searches
// use it over many rows, and the engine's own is put back afterwards.

#include <functional>

struct sqlite3;

namespace EngineFunctions {

// Puts them in place on a connection, before any statement of it runs. True when done.
bool Install(sqlite3* connection);

// While one lives on a thread, every call of a function taken over on `connection`
// (on this thread) first asks `look`; when it says so, the call fails with the engine's
// "interrupted", and so does the statement that made it. `look` is not asked again
// while it runs (the window's events it lets run may call such functions elsewhere).
class Looking {
public:
    Looking(sqlite3* connection, const std::function<bool()>& look);
    ~Looking();
    Looking(const Looking&) = delete;
    Looking& operator=(const Looking&) = delete;

    struct Watch;

private:
    Watch* watch_;
};

// While one lives, LIKE is taken over on `connection` as well; the engine's own is put
// back when it ends. The engine lets no function be replaced while a statement of the
// connection is running: Taken() is false then, and nothing was changed.
class ScriptCalls {
public:
    explicit ScriptCalls(sqlite3* connection);
    ~ScriptCalls();
    ScriptCalls(const ScriptCalls&) = delete;
    ScriptCalls& operator=(const ScriptCalls&) = delete;
    bool Taken() const { return taken_; }

private:
    sqlite3* connection_;
    bool taken_ = false;
};

}
