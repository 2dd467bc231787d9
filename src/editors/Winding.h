#pragma once
// The winding calculator's figures, without a window: from the wire (bare diameter,
// wires in parallel), the slot (depth a, inner width b, outer width c), the tooth
// (width d, stator height e, teeth per phase) and the turns typed, it works out the
// copper cross-section, the permissible current density and burst currents, how many
// wires fit into the slot layer by layer, the maximum and the chosen number of turns,
// the wire length per phase, the phase resistances and the copper weight.
//
// The figures build on each other in stages (wire, slot, length); a stage whose
// inputs are missing or unusable (0, negative, no number, or too large to compute
// with) is not reached, and the window hides its read-outs. Every figure of a stage
// reached is a finite number or, where a typed number is absurdly large, infinity
// ("n.a." when formatted): nothing divides 0 by 0, and the packing takes a bounded
// number of steps whatever is typed.

#include <QString>

#include <array>

namespace Winding {

struct Input {
    double wireDia = 0;      // bare wire diameter, mm
    double wireCount = 0;    // wires in parallel; a fraction is used as typed
    double slotL = 0;        // slot depth a, mm
    double slotWi = 0;       // inner slot width b, mm (at the yoke)
    double slotWa = 0;       // outer slot width c, mm
    double toothW = 0;       // tooth width d, mm
    double statorH = 0;      // stator height e, mm
    int teethpp = 0;         // teeth per phase
    double turns = 0;        // the number in the turns field
    // True when the turns field is to take the new maximum (the maximum read-out was
    // hidden by an edit); false when it keeps the turns the user typed.
    bool turnsFollowMaximum = true;
};

// How far the calculation got.
enum class Reached {
    Nothing,   // no usable wire: no figure at all
    Wire,      // cross-section, current density and burst currents; no usable slot
    Slot,      // also the packing and the maximum turns; no usable turns or tooth
    Length,    // every figure
};

// What the turns field shows afterwards.
enum class TurnsField {
    Keep,    // its text stays (turns typed that are not usable)
    Clear,   // emptied (no usable slot)
    Show,    // Result::turns
};

struct Result {
    Reached reached = Reached::Nothing;

    double CrossSec = 0;   // copper cross-section of the parallel wires together, mm²
    double RespDia = 0;    // diameter of one wire of that cross-section, mm
    double CurDens = 0;    // permissible current density, A/mm² (by the section of one wire)
    double MaxCurY = 0;    // burst current in WYE connection, A
    double MaxCurD = 0;    // burst current in DELTA connection, A

    double IsoWDia = 0;    // insulated wire diameter, mm (packing only)
    double SINAngel = 0;   // widening of the slot's half width per mm of depth
    std::array<int, 11> WperLayer{};   // wires in layer 0 to 9; element 10 stays 0
    double maxTurns = 0;   // wires in the slot / wires in parallel, as its read-out shows it

    TurnsField turnsField = TurnsField::Keep;
    double turns = 0;      // the turns chosen, at most maxTurns × 2.3 rounded, as the field shows them

    double LengthpP = 0;   // wire length of one phase, mm
    double Resistance = 0; // resistance of one phase, mOhm

    // Whether the respective diameter is worth showing (more than one wire in parallel).
    bool showRespDia = false;

    // The layer counts joined by "-", as "18-18-17-12-4"; empty when no wire fits.
    QString Layers() const;
    double WyeResistance() const { return Resistance * 2; }
    double DeltaResistance() const { return 1 / (1 / Resistance + 1 / (Resistance * 2)); }
    // Copper cross-section of the chosen winding in one slot, mm².
    double CopperCrossSection() const { return CrossSec * turns; }
    // Copper weight of the three phases, g (copper 8.96 g/cm³).
    double CopperWeight() const { return LengthpP * 8.96 * 3 * CrossSec / 1000; }
};

Result CalculateWire(const Input& in);

// The read-outs as the window shows them, in the desktop's form: numbers by their
// patterns, the turns with as many decimals as the read-out holds; a figure longer than
// its read-out (7 characters) with fewer decimals, a whole figure without a separator.
// "n.a." is decided by the value: a figure no stator has (not finite, beyond 9,999,999,
// or above 0 but 0 as shown; a layer of more than 999 wires), and with it every figure
// computed from it, and the figures of one formula together (the burst currents, the
// resistances). A maximum of turns no stator has allows no turns chosen: the turns
// field is emptied where it follows the maximum and keeps what was typed otherwise, and
// the figures end there.
struct Texts {
    QString crossSec, respDia, curDens, maxCurY, maxCurD;
    QString layers, maxTurns, turns;
    QString length, resistance, wyeResistance, deltaResistance, copperCrossSection, copperWeight;
};
Texts Shown(const Result& r);

// Wires per layer of a trapezoid slot, for the insulated diameter `isoDia`: the layers
// start at the depths D/2, D, 1.5·D, D, 1.5·D, ... each 0.8·D further out than the one
// before; a layer that holds no wire ends the layering.
std::array<int, 11> PackSlot(double isoDia, double slotL, double slotWi, double slotWa);

}
