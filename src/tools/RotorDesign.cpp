/*
 * Computes the rotor in two stages, diameters from right triangles first and then, given at least
 * one pole and one magnet per pole, the angles, gaps and weights that build on them.
 */
#include "tools/RotorDesign.h"

#include <cmath>
#include <numbers>

RotorDesign::Reached RotorDesign::Calculate()
{
    const double D = Statdia, w = Magw, t = MagT, g = Airgap, f = Fluxring, h = RotorH;
    // Written as a negated test so that a NaN input is turned away too.
    if (!(w > 0 && D > 0 && g > 0 && t > 0))
        return Reached::Nothing;
    // Half the magnet width and the distance from the axis to its outer face are the legs of a
    // right triangle. With w = 6, D = 5, g = 0.5 and t = 1 they are 3 and 4, giving a radius of 5
    // and a diameter of 10.
    InnerDia = 2 * std::sqrt(std::pow(w / 2, 2) + std::pow(D / 2 + g + t, 2));
    // Diameter of the circle through the magnets' inner corners.
    const double c = 2 * std::sqrt(std::pow(w / 2, 2) + std::pow(D / 2 + g, 2));
    if (!(Poles >= 1 && Magpp >= 1))
        return Reached::Diameters;

    constexpr double pi = std::numbers::pi;
    const double P = Poles;
    const double magnets = P * Magpp;  // as a double: absurd entries must not overflow
    // One magnet spans an angle of 2 * asin(w / c), and dividing the sum by the full 2 * pi
    // cancels the twos. Since D and g are above 0, c is larger than w and asin stays within its
    // range.
    coverage = magnets * std::asin(w / c) / pi;
    InnerDist = c * std::sin(pi / P - Magpp * std::asin(w / c));
    OuterDist = D * std::sin(pi / P - Magpp * std::asin(w / InnerDia));
    MagWeight = h * w * t * magnets * 7.5 / 1000;
    FluxWeight = h * f * (InnerDia + f / 2) * pi * 7.87 / 1000;
    TotalWeight = MagWeight + FluxWeight;
    return Reached::All;
}
