#pragma once
// The speeds (rpm) between which a propeller suits a drive: its n100W, the speed at
// which it absorbs 100 W, must lie above `above` and below `below`. Filters bind
// the two numbers.

#include <QtGlobal>

struct SpeedRange {
    qint64 above = 0;
    qint64 below = 0;
    bool operator==(const SpeedRange&) const = default;
};
