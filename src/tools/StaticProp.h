#pragma once
// Static figures of one propeller at a speed: shaft power and thrust by the
// propeller law (DriveLaws::PropellerLaw: power = c·(n/1000)^d, thrust = a·(n/1000)^b),
// each scaled from the air density of its measurement to the density of the moment.

#include <optional>

struct StaticProp {
    double pa = 0, pb = 0;  // thrust constant (g) and exponent
    double pc = 0, pd = 0;  // power constant (W) and exponent
    double RhoThr = 0;      // kg/m^3 at the thrust measurement
    double RhoPwr = 0;      // kg/m^3 at the power measurement

    // Shaft power in W at n rpm and air density rho.
    double Power(double n, double rho) const;
    // Static thrust in g; empty when the thrust constants are not both above 0.
    std::optional<double> Thrust(double n, double rho) const;
    // The thrust formula without that test.
    double RawThrust(double n, double rho) const;
};
