/*
 * Counts the memory SQLite takes on a thread and refuses what would pass a limit. Install keeps
 * SQLite's own allocator in `system` and registers wrappers that forward to it. Malloc, Free and
 * Realloc charge the count that the thread's newest Bound put in `counting`, or none while it is
 * paused.
 */
#include "core/EngineMemory.h"

#include <sqlite3.h>

namespace EngineMemory {

struct Bound::Count {
    qint64 used = 0;   // taken minus freed since the bound began (below 0 when more was freed)
    qint64 limit = 0;
    bool exceeded = false;
    int paused = 0;
};

namespace {

sqlite3_mem_methods system{};
bool installed = false;
// The bound in force on this thread.
thread_local Bound::Count* counting = nullptr;

Bound::Count* Counted()
{
    Bound::Count* count = counting;
    return count && count->paused == 0 ? count : nullptr;
}

void* Malloc(int bytes)
{
    Bound::Count* count = Counted();
    if (!count)
        return system.xMalloc(bytes);
    // Checks the bytes asked for but counts the size given, so rounding can carry `used` slightly
    // past the limit.
    if (count->used + bytes > count->limit) {
        count->exceeded = true;
        return nullptr;
    }
    void* taken = system.xMalloc(bytes);
    if (taken)
        count->used += system.xSize(taken);
    return taken;
}

void Free(void* memory)
{
    if (Bound::Count* count = Counted(); count && memory)
        count->used -= system.xSize(memory);
    system.xFree(memory);
}

void* Realloc(void* memory, int bytes)
{
    Bound::Count* count = Counted();
    if (!count)
        return system.xRealloc(memory, bytes);
    const qint64 held = memory ? system.xSize(memory) : 0;
    // With limit 100, used 80 and held 30, a request for 60 gives 110 and fails; the old block
    // stays valid and counted.
    if (count->used - held + bytes > count->limit) {
        count->exceeded = true;
        return nullptr;
    }
    void* taken = system.xRealloc(memory, bytes);
    if (taken)
        count->used += system.xSize(taken) - held;
    return taken;
}

int Size(void* memory) { return system.xSize(memory); }
int Roundup(int bytes) { return system.xRoundup(bytes); }
int Init(void*) { return system.xInit(system.pAppData); }
void Shutdown(void*) { system.xShutdown(system.pAppData); }

} // namespace

bool Install()
{
    static const bool done = [] {
        // Fetched before the wrappers are registered, or they would forward to themselves.
        if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &system) != SQLITE_OK || !system.xMalloc)
            return false;
        static const sqlite3_mem_methods wrapped = {Malloc, Free, Realloc, Size, Roundup, Init, Shutdown, nullptr};
        return sqlite3_config(SQLITE_CONFIG_MALLOC, &wrapped) == SQLITE_OK;
    }();
    installed = done;
    return done;
}

Bound::Bound(qint64 bytes) : count_(new Count), outer_(counting)
{
    count_->limit = bytes;
    counting = count_;
}

Bound::~Bound()
{
    // Nested bounds must end in reverse order; the outer count is not charged for the inner one's
    // memory.
    counting = outer_;
    delete count_;
}

bool Bound::Exceeded() const { return count_->exceeded; }

bool Bound::Available() { return installed; }

bool Bound::Counting() { return installed && Counted() != nullptr; }

// Remembers the count it paused, so the destructor resumes that same one; it must not outlive its
// Bound.
Bound::Paused::Paused() : count_(counting)
{
    if (count_)
        ++count_->paused;
}

Bound::Paused::~Paused()
{
    if (count_)
        --count_->paused;
}

}
