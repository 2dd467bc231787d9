#include "StaticProp.h"

#include <cmath>

double StaticProp::Power(double n, double rho) const
{
    return pc * std::pow(n / 1000, pd) * rho / RhoPwr;
}

std::optional<double> StaticProp::Thrust(double n, double rho) const
{
    if (!(pa > 0 && pb > 0))
        return std::nullopt;
    return RawThrust(n, rho);
}

double StaticProp::RawThrust(double n, double rho) const
{
    return pa * std::pow(n / 1000, pb) * rho / RhoThr;
}
