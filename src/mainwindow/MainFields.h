#pragma once
// What the main window's number fields let in: the limits its entries are refused
// beyond, and the rooms the fields are made wide enough for (FitNumberField). The fields
// of preferences (the air and the limits) take what the preference's rule takes.

#include "app/LayoutFont.h"
#include "core/Prefs.h"

namespace MainFields {

// The largest supply the drive computation is given: beyond it a typed number is a
// slip of the finger (or "1e308"), not a drive.
inline constexpr int MaxCells = 1000;
inline constexpr double MaxVolts = 1000;

// The supply: the volts of the constant-voltage supply, the cells of a pack.
inline constexpr NumberRoom SupplyVolts{0, MaxVolts};
inline constexpr NumberRoom SupplyCells = WholeRoom(1, MaxCells);
// The room of a preference's field: the numbers its rule takes (Prefs::Info), an open
// end's a thousandth inside it.
inline NumberRoom PrefRoom(Prefs::Key key)
{
    const Prefs::Range range = Prefs::Info(key).range.value_or(Prefs::Range{});
    const double inside = range.open ? 0.001 : 0;
    return {range.min + inside, range.max - inside, range.whole ? 0 : 3};
}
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
