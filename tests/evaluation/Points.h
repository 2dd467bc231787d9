#pragma once
// Measured points for the evaluation tests.

#include "evaluation/Auswertung.h"

#include <cmath>
#include <initializer_list>
#include <vector>

struct Pt {
    double w;  // rad/s
    double I;  // A
    double U;  // V at the motor (Um and Un alike, no loss resistance)
    bool noLoad = false;
};

// Puts the points into slots 0.. and sets mpt; the other slots are emptied.
inline void SetPoints(Auswertung& a, std::initializer_list<Pt> points)
{
    for (size_t k = 0; k < Auswertung::MaxPoints; ++k) {
        a.Om[k] = a.Im[k] = a.Um[k] = a.Un[k] = 0;
        a.IsNoLoad[k] = false;
        a.MQ[k] = 0;
    }
    size_t k = 0;
    for (const Pt& p : points) {
        a.Om[k] = p.w;
        a.Im[k] = p.I;
        a.Um[k] = a.Un[k] = p.U;
        a.IsNoLoad[k] = p.noLoad;
        ++k;
    }
    a.mpt = static_cast<int>(k);
}

// The voltage of the motor model at speed w and current I.
inline double ModelU(double ke, double R, double K, double w, double I) { return ke * w + I * (R + K * w); }

// Six loaded points generated exactly from the given constants.
inline void SetExactPoints(Auswertung& a, double ke, double R, double K)
{
    const double w[] = {500, 800, 1200, 1600, 2000, 2500};
    const double I[] = {2, 5, 10, 20, 30, 40};
    SetPoints(a, {});
    for (size_t k = 0; k < 6; ++k) {
        a.Om[k] = w[k];
        a.Im[k] = I[k];
        a.Um[k] = a.Un[k] = ModelU(ke, R, K, w[k], I[k]);
    }
    a.mpt = 6;
}

inline double Relative(double value, double expected) { return std::fabs(value / expected - 1); }

inline bool AllFinite(const std::vector<double>& values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}
