#pragma once
// The arithmetic of the rotor calculator: an outrunner rotor of flat magnets
// lining a flux ring, the magnets of a pole side by side, an air gap to the stator.

// Lengths in mm, weights in g.
struct RotorDesign {
    // Inputs.
    double Statdia = 0;   // stator diameter
    double Magw = 0;      // magnet width, across the axis
    double MagT = 0;      // magnet thickness, radial
    int Poles = 0;
    int Magpp = 0;        // magnets per pole, side by side
    double Airgap = 0;    // stator to the middle of a magnet's inner face
    double Fluxring = 0;  // radial thickness of the flux ring
    double RotorH = 0;    // axial length of magnets and flux ring

    // Results of the last calculation that reached them.
    double InnerDia = 0;     // bore of the flux ring, touching the magnets' outer corners
    double coverage = 0;     // share of the inner-corner circle covered by magnets (1 = 100 %)
    double InnerDist = 0;    // gap between neighbouring poles at the inner corners
    double OuterDist = 0;    // gap between neighbouring poles at the outer edge
    double MagWeight = 0;
    double FluxWeight = 0;
    double TotalWeight = 0;

    double OuterDia() const { return InnerDia + 2 * Fluxring; }

    // How far a calculation got.
    enum class Reached {
        Nothing,    // magnet width, stator diameter, air gap or magnet thickness not above 0
        Diameters,  // poles or magnets per pole below 1: only the inner diameter
        All,
    };
    // Computes from the inputs; results the calculation does not reach keep their values.
    Reached Calculate();
};
