#pragma once
// The files and the clock the database engine sees on the program's documents: a file
// system of the engine's own (a VFS, by Name) that is the system's in every way but two,
// and those only on a thread where a script's statement runs:
//   - while the engine's memory on this thread is bounded (EngineMemory::Bound, which a
//     script's statements run under), the engine's temporary files (its sorting, its
//     temporary tables, its statement journals) are held in memory, where that bound
//     counts them, instead of growing files in the system's temporary folder. The
//     engine then sorts its rows as with files, in pieces of the size of its page cache
//     with a look at Stop between two pieces, where with its temporary storage declared
//     in memory it would sort every row of a statement at once, between two looks;
//   - while a HeldClock lives on this thread, the engine's clock stands at the time it
//     began, so that every "now" of one statement is one time, also of the engine's own
//     functions that EngineFunctions runs on another connection.

struct sqlite3_vfs;

namespace EngineFiles {

// Puts the file system in place beside the system's (whose name the engine keeps as
// its default). Done once, before the first connection that names it. True when done.
bool Install();
// Its name, for the connections of documents (nullptr when it could not be put in place).
const char* Name();

// While one lives on a thread, the engine's clock of that thread stands at the time it
// was made.
class HeldClock {
public:
    HeldClock();
    ~HeldClock();
    HeldClock(const HeldClock&) = delete;
    HeldClock& operator=(const HeldClock&) = delete;

private:
    long long held_;
    const long long* outer_;
};

}
