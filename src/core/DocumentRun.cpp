#include "core/DocumentRun.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

std::vector<DocumentRun*>& Runs()
{
    static std::vector<DocumentRun*> runs;
    return runs;
}

// What waits for the runs of a document to end.
std::vector<std::pair<const ClassDB*, std::function<void()>>>& Waiting()
{
    static std::vector<std::pair<const ClassDB*, std::function<void()>>> waiting;
    return waiting;
}

// Whether a run on `document` is one of those of `wanted` (nullptr: of every document).
bool Of(const ClassDB* document, const ClassDB* wanted) { return !wanted || document == wanted; }

bool Waits(const ClassDB* document)
{
    return std::any_of(Waiting().begin(), Waiting().end(), [document](const auto& w) { return Of(document, w.first); });
}

}

DocumentRun::DocumentRun(const ClassDB* document, std::function<void()> stop)
    : document_(document), stop_(std::move(stop))
{
    Runs().push_back(this);
    // Its document is closing: it ends as soon as it can.
    if (Waits(document_) && stop_)
        stop_();
}

DocumentRun::~DocumentRun()
{
    std::erase(Runs(), this);
    // What waited for the last run of its documents goes on.
    std::vector<std::function<void()>> ended;
    std::erase_if(Waiting(), [this, &ended](auto& w) {
        if (!Of(document_, w.first) || Running(w.first))
            return false;
        ended.push_back(std::move(w.second));
        return true;
    });
    for (const auto& then : ended)
        if (then)
            then();
}

bool DocumentRun::Running(const ClassDB* document)
{
    return std::any_of(Runs().begin(), Runs().end(), [document](const DocumentRun* r) { return Of(r->document_, document); });
}

void DocumentRun::StopAll(const ClassDB* document, std::function<void()> ended)
{
    if (!Running(document)) {
        if (ended)
            ended();
        return;
    }
    Waiting().emplace_back(document, std::move(ended));
    // A stop may end a run at once: the list is taken first.
    const std::vector<DocumentRun*> runs = Runs();
    for (DocumentRun* run : runs)
        if (Of(run->document_, document) && run->stop_)
            run->stop_();
}
