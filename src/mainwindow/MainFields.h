#pragma once
// What the main window's number fields let in: the limits its entries are refused
// beyond, and the rooms the fields are made wide enough for (FitNumberField).

#include "app/LayoutFont.h"

namespace MainFields {

// The largest supply the drive computation is given: beyond it a typed number is a
// slip of the finger (or "1e308"), not a drive.
inline constexpr int MaxCells = 1000;
inline constexpr double MaxVolts = 1000;
// The largest weight (g) and current (A) limit.
inline constexpr int MaxLimit = 9999;

// The supply: the volts of the constant-voltage supply, the cells of a pack.
inline constexpr NumberRoom SupplyVolts{0, MaxVolts};
inline constexpr NumberRoom SupplyCells = WholeRoom(1, MaxCells);
// The altitude: whole metres, from the lowest land to below the air's end (Prefs::Refusal).
inline constexpr int MinAltitude = -1000, MaxAltitude = 16948;
// The altitude and temperature the preferences take (Prefs::Refusal); the limits.
inline constexpr NumberRoom Altitude = WholeRoom(MinAltitude, MaxAltitude);
inline constexpr NumberRoom Temperature = Plausible::Temperature;
inline constexpr NumberRoom Limit{0, MaxLimit};
// The input fields before this one (the supply, the altitude, the temperature and the two
// limits) hold values that outlive the window; those after it, the reconfigurator's
// winding and the speed typed, are the shown drive's alone.
inline constexpr int KeptFields = 5;
// The reconfigurator's winding: stator height (mm), turns, wire diameter (mm).
inline constexpr NumberRoom StatorHeight = Plausible::Length;
inline constexpr NumberRoom Turns = Plausible::Turns;
inline constexpr NumberRoom WireDiameter = Plausible::WireDiameter;
// The speed typed for a drive without propeller (rpm).
inline constexpr NumberRoom PropellerSpeed = Plausible::Speed;

}
