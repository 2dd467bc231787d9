/*
 * Decides whether a mouse release completes a double click, measured in ticks of 1/60 s. Release
 * reads the time through Ticks, which prefers an installed source over the steady clock, so a test
 * can steer the verdict.
 */
#include "diagrams/ClickTiming.h"

#include <QApplication>

#include <chrono>

#include <cstdlib>

namespace {
std::function<qint64()>& Source()
{
    static std::function<qint64()> source;
    return source;
}
}

namespace ClickTiming {

qint64 Ticks()
{
    if (Source())
        return Source()();
    // The monotonic clock counts from system start on this platform.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Multiplying before dividing keeps the integer result exact to the tick: 500 ms gives 30, 16
    // ms gives 0.
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count() * 60 / 1000;
}

qint64 DoubleClickTicks() { return static_cast<qint64>(QApplication::doubleClickInterval()) * 60 / 1000; }

void SetTickSource(std::function<qint64()> source) { Source() = std::move(source); }

bool ReleaseTracker::Release(int x, int y)
{
    const qint64 now = Ticks();
    const bool isDouble = now - lastClickTicks <= DoubleClickTicks() && std::abs(x - lastClickX) <= 5 &&
                          std::abs(y - lastClickY) <= 5;
    lastClickTicks = now;
    lastClickX = x;
    lastClickY = y;
    return isDouble;
}

}
