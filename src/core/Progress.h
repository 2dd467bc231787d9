#pragma once
// How long work reports its progress and learns that the user wants it stopped.
// The loop itself (the scan, the recalculation of all motors, a script, an export)
// knows nothing of windows: it calls Begin once with the number of steps, Step after
// each, and ends early when Cancelled() turns true. The progress window implements
// this with its bar and Stop button and may let pending events run in Step;
// benchmarks, tests and code without a window use NoProgress.
//
//     progress.Begin(rows, QStringLiteral("Re-calculating all motors..."));
//     for (int i = 0; i < rows && !progress.Cancelled(); ++i) {
//         ... one row ...
//         progress.Step(i + 1, name);
//     }

#include <QString>

#include <limits>

class Progress {
public:
    virtual ~Progress() = default;
    // A task, or the next part of one, of `total` steps begins under `headline`:
    // nothing reached yet. A task that was cancelled stays cancelled.
    virtual void Begin(int total, const QString& headline) = 0;
    // `reached` steps of the total are done; `item` names the item in hand.
    virtual void Step(int reached, const QString& item) = 0;
    // The user asked the task to stop: the loop ends after the step in hand.
    virtual bool Cancelled() const = 0;
    // The task waits within a step: what was taken last may be drawn, and Stop heard.
    virtual void Look() {}
};

// Whether Stop was pressed by the end of the work: the progress looks once more (a
// progress window hears a click on Stop made while the work could not look, as it stored
// what it did). A run that was not stopped, yet stored everything after such a press,
// says so: what a Stop says is what the document holds.
inline bool StoppedByTheEnd(Progress& progress)
{
    progress.Step(std::numeric_limits<int>::max(), QString());
    return progress.Cancelled();
}

// Progress that nobody watches: never cancelled, shows nothing.
class NoProgress final : public Progress {
public:
    void Begin(int, const QString&) override {}
    void Step(int, const QString&) override {}
    bool Cancelled() const override { return false; }

    // One shared instance for callers that have no progress to show.
    static NoProgress& Shared();
};
