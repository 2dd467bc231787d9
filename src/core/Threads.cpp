#include "core/Threads.h"

#include <condition_variable>
#include <mutex>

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

}
