/*
 * Both figures go through one shared law; Thrust only adds a check of its constants, so RawThrust
 * serves callers that need a plain number.
 */
#include "tools/StaticProp.h"

#include "model/DriveLaws.h"

double StaticProp::Power(double n, double rho) const
{
    return DriveLaws::PropellerLaw(pc, pd, n, rho, RhoPwr);
}

std::optional<double> StaticProp::Thrust(double n, double rho) const
{
    if (!(pa > 0 && pb > 0))
        return std::nullopt;
    return RawThrust(n, rho);
}

double StaticProp::RawThrust(double n, double rho) const
{
    return DriveLaws::PropellerLaw(pa, pb, n, rho, RhoThr);
}
