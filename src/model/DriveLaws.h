#pragma once
// The laws that the drive engine, the diagrams, the printed data sheet, the read-out,
// the tools and the propeller editor share, written once: the propeller's power and
// thrust at a speed (and back: the speed of a value, the factor of a speed), and the
// flying time of a pack at full throttle.

#include <QString>

#include <cmath>

namespace DriveLaws {

// factor*(n/1000)^exponent at n rpm: a propeller's shaft power in W (factor c,
// exponent d) or its static thrust in g (factor a, exponent b) at the air density
// of their measurement.
inline double PropellerLaw(double factor, double exponent, double n)
{
    return factor * std::pow(n / 1000, exponent);
}

// The law read backwards: the speed (rpm) at which factor*(n/1000)^exponent gives
// `value`, and the factor of a law with `exponent` that gives `value` at n rpm.
// The callers pass numbers above 0.
inline double PropellerSpeedFor(double factor, double exponent, double value)
{
    return 1000 * std::pow(value / factor, 1 / exponent);
}
inline double PropellerFactorFor(double value, double exponent, double n)
{
    return value / PropellerLaw(1, exponent, n);
}

// The values that name a propeller's characteristic speeds: n10N gives 10 N of
// static thrust (in grams), n100W 100 W of shaft power.
inline constexpr double TenNewtonsInGrams = 1019.716231;
inline constexpr double HundredWatts = 100;

// The same at air density rho (kg/m^3) for a law measured at measuredRho: power
// and thrust grow with the density of the air the propeller moves.
inline double PropellerLaw(double factor, double exponent, double n, double rho, double measuredRho)
{
    return PropellerLaw(factor, exponent, n) * rho / measuredRho;
}

// Seconds of flying at full throttle on a charge: capacity (mAh) / current (A) x 3.3,
// which uses about 92 % of the nominal capacity. Negative when there is no such time
// (no current, no capacity, or beyond a 32-bit count of seconds).
int FlyingSeconds(double capacity, double current);
// The same as "h:mm:ss" ("1:18:34", "0:06:03"), or "n.a.".
QString FlyingTime(double capacity, double current);

} // namespace DriveLaws
