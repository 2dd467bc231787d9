/*
 * Holds the arithmetic and wording behind the read-out as free functions without shared state. The
 * warning functions test their limits in a fixed order and return the first one exceeded, treating
 * a current limit of 0 or less as not given. Quotients without a meaning become NaN, which Value
 * turns into "n.a." and Plain into an empty text.
 */
#include "mainwindow/ReadoutText.h"

#include "model/ESControl.h"
#include "model/Gearbox.h"
#include "core/Globals.h"
#include "core/ShownText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Readout {

bool VoltageTooHigh(int escId, double nimhMax, int lipoMax, double voltage)
{
    if (escId < 1 || (nimhMax <= 0 && lipoMax <= 0))
        return false;
    // With 12 NiMH and 4 LiPo cells allowed the limits are 16.2 V and 16.8 V, so 16.5 V passes.
    return voltage > std::max(nimhMax * NiMHCellVolt, lipoMax * LiPoCellVolt);
}

bool BeyondAnyLimit(double current, std::initializer_list<double> limits)
{
    return std::any_of(limits.begin(), limits.end(),
                       [current](double limit) { return limit > 0 && current > limit; });
}

QString BatteryWarning(double ipeak, double imax, double current)
{
    if (ipeak > 0 && current > ipeak)
        return QStringLiteral("Battery peak current  ") + Plain(ipeak) + QStringLiteral(" A");
    if (imax > 0 && current > imax)
        return QStringLiteral("Battery continuous current max ") + Plain(imax) + QStringLiteral(" A");
    return {};
}

QString EscWarning(const ESControl& esc, double current, double voltage)
{
    if (esc.Ipeak > 0 && current > esc.Ipeak)
        return QStringLiteral("ESC peak current  ") + Plain(esc.Ipeak) + QStringLiteral(" A");
    if (esc.Imax > 0 && current > esc.Imax)
        return QStringLiteral("ESC current max ") + Plain(esc.Imax) + QStringLiteral(" A");
    // The caller only asks for a loaded controller, so the id test of VoltageTooHigh passes.
    if (VoltageTooHigh(1, esc.NiMHmax, esc.Lipomax, voltage))
        return QStringLiteral("Voltage too high");
    return {};
}

QString Value(double value, const QString& pattern, const QString& unit)
{
    if (!std::isfinite(value))
        return QStringLiteral("n.a.");
    return Globals::Format(value, pattern) + unit;
}

QString Plain(double value)
{
    if (!std::isfinite(value))
        return {};
    return Globals::FormatSignificant(value, 7);
}

double Per(double x, double y)
{
    return y > 0 ? x / y : std::numeric_limits<double>::quiet_NaN();
}

double N100W(double speed, double power)
{
    // For example, 800 W at 8000 rpm gives the cube root of 0.125, which is 0.5, hence 4000 rpm.
    return power > 0 ? speed * std::cbrt(100.0 / power) : std::numeric_limits<double>::quiet_NaN();
}

double PropReliability(int rely)
{
    if (rely < 0)
        return std::numeric_limits<double>::quiet_NaN();
    // The 0.01 keeps a count of 0 from dividing by zero: the result is then -99, which SliderValue
    // would hold at 0. A count of 100 gives about 0.9.
    return 1.0 - 1.0 / (std::sqrt(static_cast<double>(rely)) + 0.01);
}

int SliderValue(double fraction, int maximum)
{
    const int value = Globals::ToInt(maximum * fraction);
    // std::clamp needs an upper bound that is not below the lower one, so a negative maximum is
    // raised to 0 first.
    return std::clamp(value, 0, std::max(0, maximum));
}

bool ShowComputedCurrent(int pointsWithSpeed, double omega, double deviation, bool noLoad, bool everyPoint)
{
    if (pointsWithSpeed < 3 || !(omega > 0))
        return false;
    return std::fabs(deviation) < 0.05 || !noLoad || everyPoint;
}

QString GearRowText(const QString& name, double ratio)
{
    // Cut before Isolated is applied, so that the 16 characters are counted on the stored name
    // alone.
    QString head = name.left(16);
    if (head.isEmpty())
        head = QStringLiteral("Standard");
    return Gearbox::ShownName(ShownText::Isolated(head), ratio);
}

}
