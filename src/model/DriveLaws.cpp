/*
 * Computes how long a charge lasts at a given current and formats it, with -1 standing for no
 * usable time.
 */
#include "model/DriveLaws.h"

#include "core/Globals.h"

#include <limits>

namespace DriveLaws {

int FlyingSeconds(double capacity, double current)
{
    // Written as negated comparisons so that NaN is refused as well.
    if (!(capacity > 0) || !(current > 0))
        return -1;
    // 2200 mAh at 20 A give 110 * 3.3 = 363 s, shown as "0:06:03".
    const double seconds = capacity / current * 3.3;
    if (!std::isfinite(seconds) || seconds >= static_cast<double>(std::numeric_limits<int>::max()))
        return -1;
    return Globals::ToInt(seconds);
}

QString FlyingTime(double capacity, double current)
{
    const int t = FlyingSeconds(capacity, current);
    if (t < 0)
        return QStringLiteral("n.a.");
    return Globals::Format(t / 3600, QStringLiteral("0")) + QLatin1Char(':')
        + Globals::Format((t / 60) % 60, QStringLiteral("00")) + QLatin1Char(':')
        + Globals::Format(t % 60, QStringLiteral("00"));
}

} // namespace DriveLaws
