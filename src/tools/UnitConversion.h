#pragma once
// The unit pairs of the converter pop-up and the unit conversion window, and
// the reading and writing of the numbers in their fields. Nothing here needs a
// window, so the arithmetic is tested on its own.

#include <QString>

#include <optional>

namespace UnitConversion {

// One pair of units, named by its key ("g_oz", "mm_AWG", ...).
struct UnitKind {
    const char* key;
    const char* metricUnit;    // label of the metric side
    const char* imperialUnit;  // label of the imperial side
    double (*toImperial)(double metric);
    double (*toMetric)(double imperial);
};

// The kind of a key, letter case respected; nullptr for an unknown key.
const UnitKind* FindKind(const QString& key);

// The value converted to the other side of the pair. Empty when the key is
// unknown or the value has no counterpart (a wire diameter of 0 or below has
// no gauge, a negative area no side length): the caller then shows nothing.
std::optional<double> ImperialFromMetric(const QString& key, double metric);
std::optional<double> MetricFromImperial(const QString& key, double imperial);

// A number typed into a field (Globals::ValTyped), 0 for a text that is none: the value
// a contextual click hands to the converter.
double FieldValue(const QString& text);
// The general number-to-text form of the fields: up to seven significant
// digits, the desktop's decimal separator, no digit grouping, never "-0" (FormatTyped).
QString NumberText(double value);

}
