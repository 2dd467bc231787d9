/*
 * Converts between metric and imperial units through a table of unit pairs, found by a key such as
 * mm_in and holding one function per direction. The two public conversions return nothing for an
 * unknown key or a result that is not finite, so callers need no range checks of their own.
 * FieldValue and NumberText link these numbers to the text of input fields.
 */
#include "tools/UnitConversion.h"

#include "core/Globals.h"


#include <cmath>
#include <iterator>

namespace UnitConversion {

namespace {

// Gauge constants of the American wire gauge as the program has always used them.
constexpr double kGaugeOffset = 9.6954;
constexpr double kGaugeSlope = 19.8578;

// Gauge falls as diameter grows, by 19.8578 for each factor of ten. For 2.54 mm the logarithm is
// -1, so -9.6954 + 19.8578 = 10.1624 rounds to gauge 10.
double GaugeFromDiameter(double mm)
{
    // No gauge exists for such a diameter; Finite later turns the NaN into an empty result.
    if (!(mm > 0))
        return std::nan("");
    return std::round(-kGaugeOffset - kGaugeSlope * std::log(mm / 25.4) / std::log(10.0));
}

// Inverts the formula without the rounding, so a round trip is not exact: 2.54 mm gives gauge 10,
// which comes back as about 2.59 mm.
double DiameterFromGauge(double awg)
{
    return std::pow(10.0, -(awg + kGaugeOffset) / kGaugeSlope) * 25.4;
}

const UnitKind kKinds[] = {
    {"g_oz", "g", "oz", [](double m) { return m / 28.349; }, [](double i) { return i * 28.349; }},
    {"Ncm_ozin", "Ncm", "oz in", [](double m) { return m * 1.416; }, [](double i) { return i / 1.416; }},
    {"cm_in", "cm", "in", [](double m) { return m / 2.54; }, [](double i) { return i * 2.54; }},
    {"mm_in", "mm", "in", [](double m) { return (m / 2.54) / 10; }, [](double i) { return (i * 2.54) * 10; }},
    {"mm2_in2", "mm^2", "sqin",
     [](double m) { return std::pow(std::sqrt(m) / 2.54 / 10, 2); },
     [](double i) { return std::pow(std::sqrt(i) * 2.54 * 10, 2); }},
    {"m_ft", "m", "ft", [](double m) { return m * 3.28; }, [](double i) { return i / 3.28; }},
    {"km_miles", "km", "miles", [](double m) { return m * 0.62; }, [](double i) { return i / 0.62; }},
    {"C_F", "°C", "°F", [](double m) { return m * 1.8 + 32; }, [](double i) { return (i - 32) / 1.8; }},
    {"mm_AWG", "mm", "AWG", GaugeFromDiameter, DiameterFromGauge},
};

std::optional<double> Finite(double value)
{
    // Catches NaN, such as the root of a negative area, as well as overflow to infinity.
    if (!std::isfinite(value))
        return std::nullopt;
    return value + 0.0;  // turns -0 into 0
}

} // namespace

// The key must match exactly, including case; null means there is no such pair.
const UnitKind* FindKind(const QString& key)
{
    for (const UnitKind& kind : kKinds)
        if (key == QLatin1String(kind.key))
            return &kind;
    return nullptr;
}

std::optional<double> ImperialFromMetric(const QString& key, double metric)
{
    const UnitKind* kind = FindKind(key);
    if (!kind)
        return std::nullopt;
    return Finite(kind->toImperial(metric));
}

std::optional<double> MetricFromImperial(const QString& key, double imperial)
{
    const UnitKind* kind = FindKind(key);
    if (!kind)
        return std::nullopt;
    return Finite(kind->toMetric(imperial));
}

// Text that cannot be read as a number counts as 0, so a caller cannot tell it from a typed zero.
double FieldValue(const QString& text)
{
    return Globals::ValTyped(text).value_or(0.0);
}

// Rounds by way of text, so 1234.56789 becomes 1234.568; NaN and infinity give an empty string.
QString NumberText(double value)
{
    if (!std::isfinite(value))
        return {};
    // Seven significant digits in the desktop's form (FormatTyped): put into a field, the
    // text reads back as the value.
    return Globals::FormatTyped(QString::number(value + 0.0, 'g', 7).toDouble() + 0.0);
}

}
