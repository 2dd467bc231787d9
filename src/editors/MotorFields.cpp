/*
 * Translates between a motor with its measured points and the texts of the editor's numbered
 * fields, holding no state of its own. Texts formats the stored values for display, and Apply
 * writes a typed text back into the same motor, so the two have to agree on units and field
 * numbers. Both rely on the numbering in the header, where the points' fields run column by
 * column, six lines to a column. The remaining functions answer per-field questions from the same
 * index or turn termination, current and gear values into text.
 */
#include "editors/MotorFields.h"

#include "core/Globals.h"
#include "editors/EditorFields.h"
#include "mainwindow/ReadoutText.h"
#include "model/Motor.h"
#include "model/MotorOps.h"

#include <cmath>
#include <numbers>

namespace MotorFields {

// Texts uses this same test: with fewer than two points Rm is shown as stored, even when it is 0,
// while from two points on a value not above 0 becomes "n.a.".
bool KvAndRmEditable(const Motor& m) { return m.meas < 2; }

namespace {

// A number in as many characters as its field shows whole (Room): a number longer than
// its field gives up decimals (a voltage of 14.155000000000001 shows "14.155"), never
// a whole digit.
QString Fitting(double value, int index, const char* pattern = "")
{
    return Globals::FormatTypedWithin(value, NumberRoomLength(Room(index)), QString::fromLatin1(pattern));
}

}

NumberRoom Room(int index)
{
    switch (index) {
    case Kv: return Plausible::Kv;
    case Rm: return Plausible::Resistance;
    case Imax: return Plausible::Current;
    case Weight: return Plausible::Weight;
    case StatDia:
    case StatH: return Plausible::Length;
    case Turns: return Plausible::Turns;
    case WireDia: return Plausible::WireDiameter;
    default: break;
    }
    // The five columns occupy adjacent, non-overlapping index ranges, so the order of these tests
    // does not matter. Remarks and termination match none of them and get the default room.
    if (index >= Voltage(0) && index <= Voltage(5))
        return {0, MotorOps::MaxVoltage};
    if (index >= Speed(0) && index <= Speed(5))
        return {0, MotorOps::MaxRpm};
    if (index >= Current(0) && index <= Current(5))
        return {0, MotorOps::MaxCurrent};
    if (index >= Altitude(0) && index <= Altitude(5))
        return WholeRoom(MotorOps::MinAltitude, MotorOps::MaxAltitude);
    if (index >= Temperature(0) && index <= Temperature(5))
        return {MotorOps::MinTemperature, MotorOps::MaxTemperature};
    return {};
}

std::array<QString, FieldCount + 1> Texts(const Motor& m)
{
    std::array<QString, FieldCount + 1> t;
    t[Remarks] = m.Remarks;
    // Milliohms are shown and ohms stored: 0.0355 appears as 35.5, and Apply divides by 1000
    // again.
    t[Kv] = Fitting(m.Kv, Kv, "#####.0");
    // A measured motor shows the resistance its evaluation stored, "n.a." when there is none.
    t[Rm] = KvAndRmEditable(m) || m.Rm > 0 ? Fitting(m.Rm * 1000, Rm, "#####.0") : QStringLiteral("n.a.");
    t[Imax] = m.Imax > 0 ? Fitting(m.Imax, Imax, "####.0") : QStringLiteral("n.a.");
    t[Weight] = Fitting(m.Weight, Weight, "#####.0");
    t[StatDia] = Fitting(m.StatDia, StatDia, "####.00");
    t[StatH] = Fitting(m.StatH, StatH, "####.00");
    t[Turns] = Fitting(m.Turns, Turns);
    t[WireDia] = Fitting(m.WireDia, WireDia, "###.00");
    t[Termination] = DeltaText(m.Delta);
    for (int k = 0; k < 6; ++k) {
        const auto p = static_cast<size_t>(k);
        // Written as a negated comparison so that NaN counts as no voltage too. The line's texts
        // then stay empty.
        if (!(m.a.Um[p] > 0))
            continue;
        t[Voltage(k)] = Fitting(m.a.Um[p], Voltage(k));
        t[Current(k)] = Fitting(m.a.Im[p], Current(k));
        // Without a speed the altitude and temperature stay blank as well, even when the point
        // holds values for them.
        if (!(m.a.Om[p] > 0))
            continue;
        t[Speed(k)] = Fitting(m.a.SpeedRpm(p), Speed(k), "###.0#");
        t[Altitude(k)] = Fitting(m.a.Alt[p], Altitude(k), "#####.0#");
        t[Temperature(k)] = Fitting(m.a.Temp[p], Temperature(k), "###.0#");
    }
    return t;
}

void Apply(Motor& m, int index, const QString& text)
{
    const double x = EditorFields::Number(text);
    switch (index) {
    case Remarks: m.Remarks = text; break;
    case Kv: m.Kv = x; break;
    case Rm: m.Rm = x / 1000; break;
    case Imax: m.Imax = x; break;
    case Weight: m.Weight = x; break;
    case StatDia: m.StatDia = x; break;
    case StatH: m.StatH = x; break;
    case Turns: m.Turns = x; break;
    case WireDia: m.WireDia = x; break;
    case Termination: m.Delta = DeltaFromText(text); break;
    default: {
        // An index outside the points returns here, before the resets at the end, so an unknown
        // field leaves the motor untouched.
        if (index < Voltage(0) || index > Temperature(5))
            return;
        const int column = (index - Voltage(0)) / 6;
        const auto p = static_cast<size_t>((index - Voltage(0)) % 6);
        switch (column) {
        case 0:
            // The voltage is stored before the points are counted, so that the count sees the new
            // value. The changed meas can in turn switch whether Kv and Rm are editable.
            m.a.Um[p] = x;
            m.a.tbs[p] = 0;
            m.a.mpt = m.a.A_count();
            m.meas = m.a.mpt;
            break;
        case 1: m.a.SetSpeedRpm(p, x); break;   // stored as typed
        case 2: m.a.Im[p] = x; break;
        case 3: m.a.Alt[p] = x; break;
        default: m.a.Temp[p] = x; break;
        }
    }
    }
    m.kL = 0;
    m.tbs = 0;
}

QString Caption(int index)
{
    static const char* const motor[] = {"Kv [rpm/V]", "Rm [mOhm]", "Imax [A]", "Weight [g]", "Stator Diameter [mm]",
                                        "Stator Height [mm]", "Turns", "Wire Diameter [mm]"};
    static const char* const columns[] = {"U [V]", "n [rpm]", "I [A]", "Alt [m]", "Temp [\u00B0C]"};
    // The table follows the order of the field constants from Kv to WireDia; renumbering those
    // means reordering it.
    if (index >= Kv && index <= WireDia)
        return QString::fromLatin1(motor[index - Kv]);
    if (index < Voltage(0) || index > Temperature(5))
        return {};
    const int line = (index - Voltage(0)) % 6 + 1;
    return QStringLiteral("Line %1, ").arg(line) + QString::fromUtf8(columns[(index - Voltage(0)) / 6]);
}

std::optional<EditorFields::WholeRange> WholeField(int index)
{
    // The points' altitudes are kept in whole metres, within those a measurement has.
    constexpr EditorFields::WholeRange altitudes{MotorOps::MinAltitude, MotorOps::MaxAltitude};
    return index >= Altitude(0) && index <= Altitude(5) ? std::optional(altitudes) : std::nullopt;
}

QString ConverterKind(int index)
{
    if (index == Weight)
        return QStringLiteral("g_oz");
    if (index == StatDia || index == StatH)
        return QStringLiteral("mm_in");
    if (index == WireDia)
        return QStringLiteral("mm_AWG");
    if (index >= Altitude(0) && index <= Altitude(5))
        return QStringLiteral("m_ft");
    if (index >= Temperature(0) && index <= Temperature(5))
        return QStringLiteral("C_F");
    return {};
}

int DeltaFromText(const QString& text)
{
    // The whole text has to match, so "y " with a trailing blank yields 0.
    if (text.compare(QLatin1String("y"), Qt::CaseInsensitive) == 0)
        return 1;
    if (text.compare(QLatin1String("d"), Qt::CaseInsensitive) == 0)
        return 2;
    return 0;
}

QString DeltaText(int delta)
{
    return delta == 1 ? QStringLiteral("Y") : delta == 2 ? QStringLiteral("D") : QString();
}

QString TerminationRefusal(const QString& text)
{
    // Empty and unrecognised texts both convert to 0, so emptiness is tested separately.
    if (text.isEmpty() || DeltaFromText(text) != 0)
        return {};
    return QStringLiteral("\"Termination ( Y/D)\": \"%1\" is neither Y nor D.").arg(text);
}

std::optional<double> ImaxEstimate(double wireDia, const QString& termination)
{
    // Zero has to be stopped here, as a zero area raised to a negative power is infinite.
    if (!(wireDia > 0) || !std::isfinite(wireDia))
        return std::nullopt;
    const double area = wireDia * wireDia * std::numbers::pi / 4;        // mm^2
    const double density = 19.621 * std::pow(area, -0.397);              // A/mm^2
    const double factor = DeltaFromText(termination) == 2 ? 3.0 : 1.7320508075688772;
    // A 1 mm wire has an area of about 0.785 mm^2 and a density of about 21.6 A/mm^2, giving about
    // 29.4 A in star and 50.9 A in delta. A termination other than "D", including an empty one,
    // takes the star factor.
    const double imax = density * area * factor;
    // Extreme diameters pass the first test, yet their square can underflow to 0 or overflow,
    // which makes the product NaN.
    if (!std::isfinite(imax))
        return std::nullopt;
    return imax;
}

QString ImaxText(double imax)
{
    return Globals::Format(imax, QStringLiteral("####.#"));
}

QString GearRowText(const QString& name, double ratio)
{
    return ratio == 1.0 ? QStringLiteral(" Direct drive") : Readout::GearRowText(name, ratio);
}

}
