#pragma once
// The memory the database engine takes for one piece of work on one thread.
//
// The engine's own heap limit counts the memory of the whole process under one lock,
// which the program does without (the checks of an opening read on threads of their
// own, and every allocation would wait for that lock), and it would refuse the work of
// every other connection as well. In its place the engine allocates through the system
// allocator wrapped here: while a Bound lives on a thread, what the engine takes on that
// thread is counted, and an allocation beyond the bound fails, so that the statement
// asking for it ends with the engine's "out of memory". Other threads are not counted.

#include <QtGlobal>

namespace EngineMemory {

// Puts the counting allocator in place. It can be done only before the engine's first
// use (ClassDB's constructor does it); later the call changes nothing. True when the
// allocator is in place.
bool Install();

class Bound {
public:
    struct Count;

    // What the engine takes on this thread from now on may exceed what it frees by
    // `bytes` at most.
    explicit Bound(qint64 bytes);
    ~Bound();
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;

    // An allocation was refused since the bound began.
    bool Exceeded() const;
    // Whether the bound is in force (the allocator is in place).
    static bool Available();
    // Whether what the engine takes on this thread is counted now (a bound lives here and
    // is not paused).
    static bool Counting();

    // While one lives, nothing of this thread counts against its bound: other work that
    // runs meanwhile (the window's events) is not the bounded work's.
    class Paused {
    public:
        Paused();
        ~Paused();
        Paused(const Paused&) = delete;
        Paused& operator=(const Paused&) = delete;

    private:
        Count* count_;
    };

private:
    Count* count_;
    Count* outer_;
};

}
