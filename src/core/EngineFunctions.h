#pragma once
// The engine's functions that a document's connection takes over for what a value must
// not be: printf and format, whose text the connection's length limit cuts off, give the
// engine's "string or blob too big" for it, not NULL (which they give for a text they
// wrote nothing of). Each call runs the engine's own function, with the connection's
// limits, on a connection of this thread's that holds nothing; a character repeated
// beyond the longest value (%c with a precision) is refused before it runs. What a script's statement
// computes is bounded by the system around the script's process (ScriptRunner), not here.

struct sqlite3;

namespace EngineFunctions {

// Puts them in place on a connection, before any statement of it runs. True when done.
bool Install(sqlite3* connection);

}
