#pragma once
// The clock of double clicks: a tick counter of 1/60 s and the system double-click
// interval in ticks. Tests replace the counter to judge double clicks without waiting.

#include <functional>

#include <QtGlobal>

namespace ClickTiming {
// Ticks (1/60 s) since the system started.
qint64 Ticks();
// The system double-click interval in ticks.
qint64 DoubleClickTicks();
// Replaces the tick counter; an empty function restores the system's.
void SetTickSource(std::function<qint64()> source);

// The double-click rule shared by the canvas and the labels: a release completes a
// double click when it comes at most one interval after the previous release and at most
// 5 pixels from it in each direction. Every release becomes the reference for the next.
struct ReleaseTracker {
    qint64 lastClickTicks = 0;
    int lastClickX = 0;
    int lastClickY = 0;
    // Records the release and tells whether it completes a double click.
    bool Release(int x, int y);
};
}
