#include "core/ColdReads.h"

#include "core/Threads.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>

namespace ColdReads {

namespace {

thread_local Looks* current = nullptr;
thread_local bool looking = false;

// The writes of a document's journal, handed to a thread of their own in their order.
struct Behind {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<sqlite3_int64, QByteArray>> writes;
    qsizetype bytes = 0;    // queued
    bool running = false;   // the writer has writes in hand
    int failed = SQLITE_OK; // the first write that failed, told by every later use
};

// Bytes of a journal's writes that may wait for their thread; beyond, the writing thread
// waits (and looks) until the disk has taken some.
constexpr qsizetype BehindBytes = 64 * 1024 * 1024;

// A file of the layer: ours first, the engine's own file after it.
struct File {
    sqlite3_file base;
    sqlite3_file* real = nullptr;
    const char* name = nullptr;      // as the engine opened it; valid until the close
    int fd = -1;                     // the engine's descriptor of a document's file, else -1
    std::shared_ptr<Behind> behind;  // of a document's journal
};
static_assert(alignof(File) <= 8, "the engine's file after ours stays aligned");

constexpr size_t FileBytes = (sizeof(File) + 7) / 8 * 8;

sqlite3_vfs* RealOf(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }
sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

// The descriptor of the engine's own file on the system: its unix file layer keeps it
// after its methods, its layer and its lock record. Taken only when it is the file named.
int DescriptorOf(sqlite3_vfs* real, sqlite3_file* file, const char* name)
{
    if (!real->zName || std::strncmp(real->zName, "unix", 4) != 0)
        return -1;
    struct Head {
        const sqlite3_io_methods* methods;
        sqlite3_vfs* vfs;
        void* inode;
        int h;
    };
    const int h = reinterpret_cast<const Head*>(file)->h;
    struct stat byDescriptor {}, byName {};
    if (h < 0 || ::fstat(h, &byDescriptor) != 0 || ::stat(name, &byName) != 0 || byDescriptor.st_dev != byName.st_dev
        || byDescriptor.st_ino != byName.st_ino)
        return -1;
    return h;
}

} // namespace

struct Layer {
    // The innermost Looks of the thread for the document whose file (or journal, with
    // `suffix`) is `name`; none inside a look.
    static Looks* LooksFor(Looks* looks, const char* name, const char* suffix = "")
    {
        if (looking || !name)
            return nullptr;
        const size_t length = std::strlen(name), extra = std::strlen(suffix);
        for (; looks; looks = looks->outer_)
            if (length == size_t(looks->path_.size()) + extra && std::memcmp(name, looks->path_.constData(), size_t(looks->path_.size())) == 0
                && std::memcmp(name + looks->path_.size(), suffix, extra) == 0)
                return looks;
        return nullptr;
    }

    // Waits until `done`, the look run every pollMs meanwhile when there are looks (`lock`
    // let go of while it runs). `wait` says whether something came before its time.
    template <class Wait, class Done>
    static void WaitLooking(Looks* looks, Wait wait, Done done, std::unique_lock<std::mutex>* lock = nullptr)
    {
        while (!done()) {
            if (!looks) {
                wait(std::chrono::hours(1));
                continue;
            }
            if (wait(std::chrono::milliseconds(looks->pollMs_)))
                continue;
            if (lock)
                lock->unlock();
            looking = true;
            try {
                looks->look_();
            } catch (...) {
                // The engine's work goes on: nothing of a look may end it.
            }
            looking = false;
            if (lock)
                lock->lock();
        }
    }

    static int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
    {
        File* file = reinterpret_cast<File*>(f);
        if (file->behind)
            if (const int rc = Drained(file); rc != SQLITE_OK)
                return rc;
        Looks* looks = file->fd < 0 ? nullptr : LooksFor(current, file->name);
        if (!looks)
            return file->real->pMethods->xRead(file->real, buffer, amount, offset);
        iovec part{buffer, static_cast<size_t>(amount)};
        if (::preadv2(file->fd, &part, 1, offset, RWF_NOWAIT) == amount)
            return SQLITE_OK;
        // The disk is asked: the engine's own read, on a thread of its own, which alone
        // uses the file meanwhile.
        std::future<int> done;
        try {
            done = Threads::Run([real = file->real, buffer, amount, offset] {
                return real->pMethods->xRead(real, buffer, amount, offset);
            });
        } catch (...) {
            // No thread to be had: the read waits here.
            return file->real->pMethods->xRead(file->real, buffer, amount, offset);
        }
        ++looks->waited_;
        WaitLooking(
            looks, [&done](auto time) { return done.wait_for(time) == std::future_status::ready; },
            [&done] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return done.get();
    }

    // A journal's write, while its document has looks on this thread, is handed to the
    // journal's writer: the engine goes on at once (the disk may take long to take it, on
    // a loaded machine). Every other use of the journal first waits for its writes.
    static int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
    {
        File* file = reinterpret_cast<File*>(f);
        Looks* looks = file->behind ? LooksFor(current, file->name, "-journal") : nullptr;
        if (!looks) {
            if (file->behind)
                if (const int rc = Drained(file); rc != SQLITE_OK)
                    return rc;
            return file->real->pMethods->xWrite(file->real, data, amount, offset);
        }
        Behind& behind = *file->behind;
        std::unique_lock lock(behind.mutex);
        WaitLooking(
            looks, [&](auto time) { return behind.changed.wait_for(lock, time) == std::cv_status::no_timeout; },
            [&] { return behind.bytes < BehindBytes || behind.failed != SQLITE_OK; }, &lock);
        if (behind.failed != SQLITE_OK)
            return behind.failed;
        ++looks->behind_;
        behind.writes.emplace_back(offset, QByteArray(static_cast<const char*>(data), amount));
        behind.bytes += amount;
        if (!behind.running) {
            behind.running = true;
            try {
                Threads::Detach([shared = file->behind, real = file->real] { WriteBehind(*shared, real); });
            } catch (...) {
                // No thread to be had: the writes are written here, in their order.
                WriteBehindHere(behind, lock, file->real);
                return behind.failed;
            }
        }
        return SQLITE_OK;
    }
    static void WriteBehind(Behind& behind, sqlite3_file* real)
    {
        std::unique_lock lock(behind.mutex);
        WriteBehindHere(behind, lock, real);
    }
    static void WriteBehindHere(Behind& behind, std::unique_lock<std::mutex>& lock, sqlite3_file* real)
    {
        while (!behind.writes.empty()) {
            const std::pair<sqlite3_int64, QByteArray> write = std::move(behind.writes.front());
            behind.writes.pop_front();
            lock.unlock();
            const int rc = behind.failed != SQLITE_OK
                               ? behind.failed
                               : real->pMethods->xWrite(real, write.second.constData(), int(write.second.size()), write.first);
            lock.lock();
            behind.bytes -= write.second.size();
            if (rc != SQLITE_OK && behind.failed == SQLITE_OK)
                behind.failed = rc;
            behind.changed.notify_all();
        }
        behind.running = false;
        behind.changed.notify_all();
    }
    // Once the journal's writes are on the file: SQLITE_OK, or the code of the first that failed.
    static int Drained(File* file)
    {
        Behind& behind = *file->behind;
        std::unique_lock lock(behind.mutex);
        WaitLooking(
            LooksFor(current, file->name, "-journal"),
            [&](auto time) { return behind.changed.wait_for(lock, time) == std::cv_status::no_timeout; },
            [&] { return !behind.running && behind.writes.empty(); }, &lock);
        return behind.failed;
    }
    // `use` of the engine's file once the journal's writes are on it.
    template <class Use>
    static int AfterWrites(sqlite3_file* f, Use use)
    {
        File* file = reinterpret_cast<File*>(f);
        if (file->behind)
            if (const int rc = Drained(file); rc != SQLITE_OK)
                return rc;
        return use(file->real);
    }

    static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
    {
        sqlite3_vfs* real = RealOf(vfs);
        File* file = new (f) File;
        file->base.pMethods = nullptr;
        file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + FileBytes);
        file->real->pMethods = nullptr;
        file->name = name;
        const int rc = real->xOpen(real, name, file->real, flags, outFlags);
        if (!file->real->pMethods) {
            file->~File();
            return rc;
        }
        file->base.pMethods = MethodsOf(file->real->pMethods->iVersion);
        if (rc == SQLITE_OK && name && (flags & SQLITE_OPEN_MAIN_DB))
            file->fd = DescriptorOf(real, file->real, name);
        if (rc == SQLITE_OK && name && (flags & SQLITE_OPEN_MAIN_JOURNAL))
            file->behind = std::make_shared<Behind>();
        return rc;
    }
    static int Close(sqlite3_file* f)
    {
        File* file = reinterpret_cast<File*>(f);
        if (file->behind)
            Drained(file);
        const int rc = file->real->pMethods->xClose(file->real);
        file->~File();
        return rc;
    }
    static const sqlite3_io_methods* MethodsOf(int version)
    {
        static const sqlite3_io_methods methods[3] = {Methods(1), Methods(2), Methods(3)};
        return &methods[std::clamp(version, 1, 3) - 1];
    }
    static sqlite3_io_methods Methods(int version)
    {
        sqlite3_io_methods m{};
        m.iVersion = version;
        m.xClose = Close;
        m.xRead = Read;
        m.xWrite = Write;
        m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            const int rc = AfterWrites(f, [size](sqlite3_file* r) { return r->pMethods->xTruncate(r, size); });
            // A journal begun again begins without the failure of its last use.
            File* file = reinterpret_cast<File*>(f);
            if (rc == SQLITE_OK && size == 0 && file->behind) {
                const std::lock_guard lock(file->behind->mutex);
                file->behind->failed = SQLITE_OK;
            }
            return rc;
        };
        m.xSync = [](sqlite3_file* f, int flags) {
            return AfterWrites(f, [flags](sqlite3_file* r) { return r->pMethods->xSync(r, flags); });
        };
        m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            return AfterWrites(f, [size](sqlite3_file* r) { return r->pMethods->xFileSize(r, size); });
        };
        m.xLock = [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); };
        m.xUnlock = [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); };
        m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
        };
        m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return AfterWrites(f, [op, arg](sqlite3_file* r) { return r->pMethods->xFileControl(r, op, arg); });
        };
        m.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
        m.xDeviceCharacteristics = [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); };
        if (version >= 2) {
            m.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
                return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
            };
            m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
                return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
            };
            m.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
            m.xShmUnmap = [](sqlite3_file* f, int deleting) { return Real(f)->pMethods->xShmUnmap(Real(f), deleting); };
        }
        if (version >= 3) {
            m.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
                return Real(f)->pMethods->xFetch(Real(f), o, n, out);
            };
            m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
                return Real(f)->pMethods->xUnfetch(Real(f), o, p);
            };
        }
        return m;
    }
};

bool Install()
{
    static const bool installed = [] {
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        if (!real)
            return false;
        static sqlite3_vfs layer{};
        layer.iVersion = std::min(real->iVersion, 3);
        layer.szOsFile = static_cast<int>(FileBytes) + real->szOsFile;
        layer.mxPathname = real->mxPathname;
        layer.zName = "quarnel-cold-reads";
        layer.pAppData = real;
        layer.xOpen = Layer::Open;
        layer.xDelete = [](sqlite3_vfs* v, const char* n, int sync) { return RealOf(v)->xDelete(RealOf(v), n, sync); };
        layer.xAccess = [](sqlite3_vfs* v, const char* n, int flags, int* out) {
            return RealOf(v)->xAccess(RealOf(v), n, flags, out);
        };
        layer.xFullPathname = [](sqlite3_vfs* v, const char* n, int size, char* out) {
            return RealOf(v)->xFullPathname(RealOf(v), n, size, out);
        };
        layer.xDlOpen = [](sqlite3_vfs* v, const char* n) { return RealOf(v)->xDlOpen(RealOf(v), n); };
        layer.xDlError = [](sqlite3_vfs* v, int size, char* out) { RealOf(v)->xDlError(RealOf(v), size, out); };
        layer.xDlSym = [](sqlite3_vfs* v, void* h, const char* n) { return RealOf(v)->xDlSym(RealOf(v), h, n); };
        layer.xDlClose = [](sqlite3_vfs* v, void* h) { RealOf(v)->xDlClose(RealOf(v), h); };
        layer.xRandomness = [](sqlite3_vfs* v, int n, char* out) { return RealOf(v)->xRandomness(RealOf(v), n, out); };
        layer.xSleep = [](sqlite3_vfs* v, int us) { return RealOf(v)->xSleep(RealOf(v), us); };
        layer.xCurrentTime = [](sqlite3_vfs* v, double* out) { return RealOf(v)->xCurrentTime(RealOf(v), out); };
        layer.xGetLastError = [](sqlite3_vfs* v, int n, char* out) { return RealOf(v)->xGetLastError(RealOf(v), n, out); };
        if (layer.iVersion >= 2)
            layer.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* out) {
                return RealOf(v)->xCurrentTimeInt64(RealOf(v), out);
            };
        if (layer.iVersion >= 3) {
            layer.xSetSystemCall = [](sqlite3_vfs* v, const char* n, sqlite3_syscall_ptr p) {
                return RealOf(v)->xSetSystemCall(RealOf(v), n, p);
            };
            layer.xGetSystemCall = [](sqlite3_vfs* v, const char* n) { return RealOf(v)->xGetSystemCall(RealOf(v), n); };
            layer.xNextSystemCall = [](sqlite3_vfs* v, const char* n) {
                return RealOf(v)->xNextSystemCall(RealOf(v), n);
            };
        }
        return sqlite3_vfs_register(&layer, 1) == SQLITE_OK;
    }();
    return installed;
}

Looks::Looks(QByteArray path, std::function<void()> look, int pollMs)
    : path_(std::move(path)), look_(std::move(look)), pollMs_(pollMs), outer_(current)
{
    current = this;
}

Looks::~Looks()
{
    // Where it is among those of the thread: one run's may end inside another's.
    for (Looks** at = &current; *at; at = &(*at)->outer_)
        if (*at == this) {
            *at = outer_;
            break;
        }
}

bool Looks::Looking() { return looking; }

} // namespace ColdReads
