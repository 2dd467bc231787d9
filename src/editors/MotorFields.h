#pragma once
// The motor editor's fields without the window: what each of its forty fields shows
// of a motor and its measured points, how a typed text is written back (in the unit
// stored), the unit converter of each field, the Imax estimate from the winding wire,
// and the texts of the gearbox and propeller pickers' rows.
//
// Fields 1 to 10 are the motor's; fields 11 to 40 are six lines (k = 0 to 5, line 0
// the no-load point) in five columns: voltage 11 + k, speed 17 + k (rpm, kept as
// typed beside the rad/s the points compute with), current 23 + k, altitude 29 + k and temperature 35 + k.

#include "app/LayoutFont.h"
#include "editors/EditorFields.h"

#include <QString>

#include <array>
#include <optional>

class Motor;

namespace MotorFields {

constexpr int FieldCount = 40;
constexpr int Remarks = 1, Kv = 2, Rm = 3, Imax = 4, Weight = 5, StatDia = 6, StatH = 7, Turns = 8, WireDia = 9,
              Termination = 10;
constexpr int Voltage(int k) { return 11 + k; }
constexpr int Speed(int k) { return 17 + k; }
constexpr int Current(int k) { return 23 + k; }
constexpr int Altitude(int k) { return 29 + k; }
constexpr int Temperature(int k) { return 35 + k; }

// The texts of fields 1 to 40 (index 0 unused) for the motor as it is shown: Kv, Rm
// (in mOhm; from two points on the evaluated one, "n.a." when none is stored), Imax ("n.a." when not above 0) and the sizes
// with their patterns, the turns and the points' voltages and currents in the desktop's
// general form, each with as many decimals as its field shows; a line without voltage
// empty, a line without speed its voltage and current only.
std::array<QString, FieldCount + 1> Texts(const Motor& m);
// Whether Kv and Rm can be typed: fewer than two measured points.
bool KvAndRmEditable(const Motor& m);

// Writes the text of field `index` into the motor or its points, in the unit stored.
// A voltage also counts the points again (the point's state 0, mpt and meas from
// A_count). Every field clears kL (the motor is evaluated again at its save) and sets
// the motor's state tbs to 0.
void Apply(Motor& m, int index, const QString& text);

// The caption that names a number field in a refusal ("Kv [rpm/V]", "Line 3, I [A]");
// empty for the remarks and the termination, which hold text.
QString Caption(int index);
// What a number field lets in, for its width and the decimals its text keeps: the
// points' values within those a measurement has (MotorOps' limits), the motor's
// figures as large as motors plausibly come.
NumberRoom Room(int index);

// The range of a field of whole numbers (the points' altitudes, from MotorOps::MinAltitude
// to MotorOps::MaxAltitude); none for the others.
std::optional<EditorFields::WholeRange> WholeField(int index);

// The unit converter's kind of a field ("g_oz", "mm_in", "mm_AWG", "m_ft", "C_F"); empty for none.
QString ConverterKind(int index);

// Termination: "Y" star (1), "D" delta (2), letter case ignored; any other text 0.
int DeltaFromText(const QString& text);
QString DeltaText(int delta);
// The refusal of a termination text at a save, naming the field: empty for "Y", "D" and
// an empty text (none given).
QString TerminationRefusal(const QString& text);

// The largest current a winding of wire `wireDia` (mm) carries, star or delta by the
// termination text; none for a wire diameter that is not a number above 0.
std::optional<double> ImaxEstimate(double wireDia, const QString& termination);
// The estimate as the Imax field shows it ("####.#").
QString ImaxText(double imax);

// A gearbox picker row: " Direct drive" for a ratio of exactly 1; otherwise the first 16
// characters of the name ("Standard" when empty), the ratio and ":1".
QString GearRowText(const QString& name, double ratio);
// A propeller picker row is every propeller list's (Pickers::PropRowText).

}
