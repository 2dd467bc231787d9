/*
 * Registers a VFS that forwards the engine's calls to its default VFS, except where temporary
 * files are opened or the time is asked. Install must come first: it finds the two underlying
 * layers that the forwarding functions call through, and until it succeeds Name gives nullptr and
 * HeldClock holds nothing. Open chooses a layer for each file, whose own methods then serve its
 * reads and writes. The held time belongs to one thread, so other threads' clocks run on.
 */
#include "core/EngineFiles.h"

#include "core/EngineMemory.h"

#include <sqlite3.h>

#include <algorithm>

namespace EngineFiles {

namespace {

sqlite3_vfs* system = nullptr;   // the engine's default: the system's files
sqlite3_vfs* memory = nullptr;   // the engine's memory files ("memdb")
sqlite3_vfs own{};
bool installed = false;
// The time the clock of this thread stands at (ms since the Julian epoch, as the engine
// counts it); none when it runs.
thread_local const long long* heldAt = nullptr;

constexpr int TemporaryFiles =
    SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL;

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    // A temporary file (the engine names none) of work whose memory is bounded is held
    // in memory, under that bound: the memory files allocate through the engine.
    if ((name == nullptr || (flags & TemporaryFiles) != 0) && !(flags & SQLITE_OPEN_MAIN_DB)
        && EngineMemory::Bound::Counting())
        return memory->xOpen(memory, nullptr, file, flags, outFlags);
    return system->xOpen(system, name, file, flags, outFlags);
}
int Delete(sqlite3_vfs*, const char* name, int sync) { return system->xDelete(system, name, sync); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return system->xAccess(system, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return system->xFullPathname(system, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return system->xDlOpen(system, name); }
void DlError(sqlite3_vfs*, int n, char* out) { system->xDlError(system, n, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return system->xDlSym(system, handle, symbol); }
void DlClose(sqlite3_vfs*, void* handle) { system->xDlClose(system, handle); }
int Randomness(sqlite3_vfs*, int n, char* out) { return system->xRandomness(system, n, out); }
int Sleep(sqlite3_vfs*, int microseconds) { return system->xSleep(system, microseconds); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    if (heldAt) {
        *now = *heldAt;
        return SQLITE_OK;
    }
    if (system->iVersion >= 2 && system->xCurrentTimeInt64)
        return system->xCurrentTimeInt64(system, now);
    // A version 1 system tells the time only in days, as a double. A day has 86400000 ms, so
    // 2460000.5 days become 212544043200000 ms.
    double day = 0;
    const int rc = system->xCurrentTime(system, &day);
    *now = static_cast<sqlite3_int64>(day * 86400000.0);
    return rc;
}
// Derived from the integer clock so that a held time answers both forms of the question alike.
int CurrentTime(sqlite3_vfs* vfs, double* now)
{
    sqlite3_int64 ms = 0;
    const int rc = CurrentTimeInt64(vfs, &ms);
    *now = static_cast<double>(ms) / 86400000.0;
    return rc;
}
int GetLastError(sqlite3_vfs*, int n, char* out)
{
    return system->xGetLastError ? system->xGetLastError(system, n, out) : 0;
}
int SetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call)
{
    return system->xSetSystemCall(system, name, call);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs*, const char* name) { return system->xGetSystemCall(system, name); }
const char* NextSystemCall(sqlite3_vfs*, const char* name) { return system->xNextSystemCall(system, name); }

} // namespace

bool Install()
{
    // The static runs its initializer once, even with several threads calling; later calls get the
    // first result, a failure included.
    static const bool done = [] {
        if (sqlite3_initialize() != SQLITE_OK)
            return false;
        // Looked up before `own` is registered and kept apart from it: were `system` to be `own`,
        // each forwarded call would call itself without end.
        system = sqlite3_vfs_find(nullptr);
        memory = sqlite3_vfs_find("memdb");
        if (!system || !memory || system->iVersion < 1)
            return false;
        own.iVersion = std::min(system->iVersion, 3);
        // The engine allocates the file object before xOpen picks a layer, so it must fit the
        // larger of the two: sizes of 100 and 60 bytes need 100.
        own.szOsFile = std::max(system->szOsFile, memory->szOsFile);
        own.mxPathname = system->mxPathname;
        own.zName = "quarnel";
        own.xOpen = Open;
        own.xDelete = Delete;
        own.xAccess = Access;
        own.xFullPathname = FullPathname;
        own.xDlOpen = DlOpen;
        own.xDlError = DlError;
        own.xDlSym = DlSym;
        own.xDlClose = DlClose;
        own.xRandomness = Randomness;
        own.xSleep = Sleep;
        own.xCurrentTime = CurrentTime;
        own.xGetLastError = GetLastError;
        own.xCurrentTimeInt64 = CurrentTimeInt64;
        if (own.iVersion >= 3) {
            own.xSetSystemCall = SetSystemCall;
            own.xGetSystemCall = GetSystemCall;
            own.xNextSystemCall = NextSystemCall;
        }
        return sqlite3_vfs_register(&own, 0) == SQLITE_OK;
    }();
    installed = done;
    return done;
}

const char* Name() { return installed ? own.zName : nullptr; }

// Inside another HeldClock the time read here is the outer one's, so nested clocks agree. heldAt
// points into this object, so clocks on a thread must end in the reverse order of their making, on
// that same thread.
HeldClock::HeldClock() : held_(0), outer_(heldAt)
{
    sqlite3_int64 now = 0;
    if (installed)
        CurrentTimeInt64(&own, &now);
    held_ = now;
    if (installed)
        heldAt = &held_;
}

HeldClock::~HeldClock() { heldAt = outer_; }

}
