#pragma once
// The computations of the component editors that need no window: reading a
// typed number, the gearbox's efficiency and stages defaults, and the
// parallel-pack steps of the battery editor (renaming and rescaling).

#include "core/Globals.h"

#include <QString>

#include <optional>

class Battery;

namespace EditorFields {

// A typed number as the fields hold it (Globals::ValTyped, by the desktop's convention);
// an empty text, "n.a." (the editors' own text for no value) and a text that is not a
// number read as 0: the save refuses the last (NumberRefusal).
double Number(const QString& text);
// The same made whole (truncated toward zero).
int WholeNumber(const QString& text);
// Whether the whole text is one number.
bool IsNumber(const QString& text);
// The values a field of whole numbers takes.
using WholeRange = Globals::WholeRange;
// The refusal of a number field's text at a save, naming the field by `caption`; empty
// for a number, an empty text and "n.a.". A field of whole numbers (`whole`) is told only
// whole numbers of its range as the way to write a grouped one.
QString NumberRefusal(const QString& caption, const QString& text, std::optional<WholeRange> whole = std::nullopt);

// A count kept in a small-integer column (cells, stages, teeth).
inline constexpr WholeRange Count{0, 32767};
// Any value of an integer column (altitudes).
inline constexpr WholeRange Integer{-2147483648.0, 2147483647.0};
// A value of an integer column that cannot be negative (speeds).
inline constexpr WholeRange NonNegativeInteger{0, 2147483647.0};
// The refusal of a whole-number field's text at a save: a number with a fraction or
// outside `range` gives ..."\"LiPo min\": \"2,5\" is not a whole number from 0 to 32767."
// Empty for a whole number in range and for a text NumberRefusal judges.
QString WholeRefusal(const QString& caption, const QString& text, WholeRange range);

// The altitude and temperature of the preferences as a record's fields take them,
// in the desktop's form: the altitude in whole metres (the records keep whole metres).
QString PrefsAltitudeText();
QString PrefsTemperatureText();

// ---- Gearbox ----
// Efficiency field (per cent) to the stored fraction: "90" gives 0.9.
double EtaFromField(const QString& text);
// The stored fraction as the field shows it: 0.9 gives "90" (no binary noise such as 90.00000000000001).
QString EtaToField(double eta);
// The texts the efficiency and stages fields take at a save when they are empty:
// "95" (per cent) and "1"; a typed text is kept.
QString EtaFieldOrDefault(const QString& text);
QString StagesFieldOrDefault(const QString& text);
// The message that refuses a ratio text at a save, empty when the ratio may be stored.
// The drive divides by the ratio, so 0, a negative ratio and a text that is no number are refused.
QString RatioRefusal(const QString& text);
// The same for the efficiency: an empty text takes the default at the save; 0, a
// negative efficiency and a text that is no number would stop the drive.
QString EtaRefusal(const QString& text);

// ---- Battery parallel packs ----
// One step of the little arrows: the renamed record and the numbers of cells in parallel.
struct ParallelStep {
    QString name;
    int from = 1;
    int to = 1;
};
// The step the up or down arrow makes from `name`, none when the name's end allows none.
// "copy" counts as one cell, "2p" to "8p" (the last two characters) as two to eight;
// up goes from "copy" to "2p" and on to "8p", down from "8p" to "2p". Letter case is ignored.
std::optional<ParallelStep> ParallelUp(const QString& name);
std::optional<ParallelStep> ParallelDown(const QString& name);
// Rescales the pack from `from` to `to` cells in parallel: currents, capacity and
// weight grow with the number, the internal resistance falls with it. The capacity is
// rounded to the nearest mAh.
void ScaleParallel(Battery& bat, int to, int from);

}
