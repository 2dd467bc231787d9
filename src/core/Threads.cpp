#include "core/Threads.h"

#include <QFileDevice>
#include <QSaveFile>

#include <cerrno>
#include <condition_variable>
#include <mutex>

#include <unistd.h>

namespace Threads {

namespace {

struct Running {
    std::mutex mutex;
    std::condition_variable ended;
    int detached = 0;
};

// Never destroyed: work abandoned at the program's end counts itself out after it.
Running& Count()
{
    static Running* const running = new Running;
    return *running;
}

} // namespace

namespace Detail {

void DetachedBegins()
{
    Running& r = Count();
    const std::lock_guard lock(r.mutex);
    ++r.detached;
}

void DetachedEnds()
{
    Running& r = Count();
    {
        const std::lock_guard lock(r.mutex);
        --r.detached;
    }
    r.ended.notify_all();
}

} // namespace Detail

bool AwaitDetached(std::chrono::milliseconds within)
{
    Running& r = Count();
    std::unique_lock lock(r.mutex);
    return r.ended.wait_for(lock, within, [&r] { return r.detached == 0; });
}

void GiveUpWriting(std::unique_ptr<QSaveFile> file)
{
    if (!file)
        return;
    file->cancelWriting();
    // A handle of its own keeps the file's pages until it is closed; the save file's own
    // close and the removal of its name are then quick.
    const int last = file->isOpen() ? ::dup(file->handle()) : -1;
    file.reset();
    if (last < 0)
        return;
    try {
        Detach([last] { ::close(last); });
    } catch (...) {
        ::close(last);
    }
}

std::optional<int> SyncedWithLooks(QFileDevice& file, const std::function<bool()>& stopAsked,
                                   std::chrono::milliseconds poll)
{
    if (!file.flush())
        return EIO;
    const int handle = ::dup(file.handle());
    if (handle < 0)
        return errno;
    std::future<int> done;
    try {
        done = Detach([handle] {
            const int rc = ::fdatasync(handle) == 0 ? 0 : errno;
            ::close(handle);
            return rc;
        });
    } catch (...) {
        // No thread to be had: the sync in place.
        const int rc = ::fdatasync(handle) == 0 ? 0 : errno;
        ::close(handle);
        return rc;
    }
    while (done.wait_for(poll) != std::future_status::ready)
        if (stopAsked())
            return std::nullopt;
    return done.get();
}

}
