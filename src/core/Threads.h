#pragma once
// The one way the program runs work on another thread. Each piece of work gets a thread
// of its own as it is started (no pool, no queue): n pieces started run side by side at
// once, and a piece that waits for something holds up no other.
//
// Threads::Run(work): work its starter awaits. The std::future it returns gives the
// work's result (get() rethrows what it threw) and, as it goes, waits for the work to
// end, as std::async's does: the work may use what its starter holds for as long as the
// future lives. Threads that work together keep one future each and await them all.
//
// Threads::Detach(work): work nobody has to wait for. Its starter goes on at once (a
// Stop heard, a window closed) while the work ends on its own; the future it returns
// gives the result to whoever still wants it and goes without waiting. Such work holds
// all it uses (copies, shared ownership), unless its starter awaits its future before
// what it uses goes. What it throws ends the program: nobody may be left to hear it.
//
// How detached work ends when the program closes: App::Run, once its event loop has
// ended, waits for the detached work still running, for at most ExitWait
// (AwaitDetached), so that work in its last steps ends as it would have: a mail whose
// window cancelled it ends at the network library's next look at the cancel, within a
// second; a sync or the close of a file a stopped backup left behind ends with the disk.
// Work that takes longer is abandoned as the process ends, which loses nothing: detached
// work has told nobody it is done (a mail the server has not accepted whole is no mail),
// and what it has the system do (a sync, a close) the system finishes without the
// process. The count of running work is never destroyed, so that work abandoned still
// counts itself out after the program's own objects have gone.

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

class QFileDevice;
class QSaveFile;

namespace Threads {

// How long the program's close waits for detached work still running.
constexpr std::chrono::milliseconds ExitWait{3000};

// `work` on a thread of its own, begun now; the future waits for its end as it goes.
template <class Work>
auto Run(Work&& work)
{
    return std::async(std::launch::async, std::forward<Work>(work));
}

namespace Detail {
void DetachedBegins();
void DetachedEnds();
}

// `work` on a thread of its own, begun now, which nobody has to wait for.
template <class Work>
auto Detach(Work work) -> std::future<std::invoke_result_t<Work&>>
{
    using Result = std::invoke_result_t<Work&>;
    std::promise<Result> promise;
    std::future<Result> result = promise.get_future();
    Detail::DetachedBegins();
    try {
        std::thread([promise = std::move(promise), work = std::move(work)]() mutable {
            {
                // Both go before the work counts itself out: nothing of it is left then.
                std::promise<Result> told = std::move(promise);
                Work done = std::move(work);
                if constexpr (std::is_void_v<Result>) {
                    done();
                    told.set_value();
                } else {
                    told.set_value(done());
                }
            }
            Detail::DetachedEnds();
        }).detach();
    } catch (...) {
        Detail::DetachedEnds();
        throw;
    }
    return result;
}

// `value` given back on a thread of its own (detached): a run that ends, or is stopped,
// does not wait while a table of many rows it held gives back its memory.
template <class Value>
void LetGo(Value&& value)
{
    Detach([held = std::forward<Value>(value)]() mutable { std::remove_cvref_t<Value>(std::move(held)); });
}

// A file that is not to be written given up: its temporary file goes, and the last
// close of its handle, in which the system gives back the pages of a large file, ends on a
// thread of its own (in place when no thread can be had), so that a stopped run that
// wrote much does not wait for it.
void GiveUpWriting(std::unique_ptr<QSaveFile> file);

// What is written of `file` brought onto the disk by a sync on a thread of its own (on a
// handle of its own), `stopAsked` asked every `poll` meanwhile (a progress draws and
// hears Stop there): 0 when done, else the system's error number; none once it said yes,
// and the sync ends on its own then.
std::optional<int> SyncedWithLooks(QFileDevice& file, const std::function<bool()>& stopAsked,
                                   std::chrono::milliseconds poll);

// Waits at most `within` for the detached work still running; true when none is left.
bool AwaitDetached(std::chrono::milliseconds within);

}
