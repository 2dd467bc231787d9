#pragma once
// The figures and texts of the main window's read-out that do not need a window:
// limits and warnings, the reliability indicators and the row texts of the
// component pickers (the flying time is DriveLaws::FlyingTime). Values that cannot be had come back as NaN
// (Globals::Format shows them as "n.a.") or as an empty text.

#include <QColor>
#include <QString>

#include <initializer_list>

class ESControl;

namespace Readout {

// Colours of the read-out: ordinary values, values beyond a limit and warnings,
// estimated values.
inline const QColor Black{0, 0, 0};
inline const QColor Red{255, 0, 0};
inline const QColor Grey{0x7E, 0x7E, 0x7E};

// Volts per cell of the speed controller's cell limits.
constexpr double NiMHCellVolt = 1.35;
constexpr double LiPoCellVolt = 4.2;

// The drive's voltage is strictly above the speed controller's cell limits
// (the larger of NiMH and LiPo); a drive without controller or a controller
// without limits is never too high.
bool VoltageTooHigh(int escId, double nimhMax, int lipoMax, double voltage);

// The current is strictly above at least one of the limits that are given (above 0).
bool BeyondAnyLimit(double current, std::initializer_list<double> limits);

// The battery's current warning, peak before continuous; empty when none applies.
QString BatteryWarning(double ipeak, double imax, double current);

// The speed controller's warning, peak current, continuous current, then voltage;
// empty when none applies.
QString EscWarning(const ESControl& esc, double current, double voltage);

// A value of the read-out: the number by the pattern followed by its unit, or "n.a."
// alone for a value that cannot be had (not finite).
QString Value(double value, const QString& pattern, const QString& unit);

// A number in its plain text form in the desktop's form (Globals::FormatSignificant),
// rounded to 7 significant digits so that sums and products of stored values read as
// typed (12.3 x 3 is "36.9", "36,9" on a German desktop); empty when not finite.
QString Plain(double value);

// x / y, or NaN when y is not above 0.
double Per(double x, double y);

// The speed at which a propeller that takes `power` W at `speed` rpm would take 100 W,
// for power growing with the cube of the speed. NaN when the power is not above 0.
double N100W(double speed, double power);

// Reliability of a propeller's data from the number of measured pairs:
// 1 - 1 / (sqrt(rely) + 0.01); NaN for a negative count.
double PropReliability(int rely);

// The position of an indicator slider: maximum x fraction, the fraction dropped,
// held inside 0..maximum (a fraction that is not a number gives 0).
int SliderValue(double fraction, int maximum);

// Whether the motor read-out lists the computed current of a measured point: there are
// at least three points with a speed, this one has a speed, and the point is no no-load
// point deviating by 5 % or more (developer and special builds list every such point).
bool ShowComputedCurrent(int pointsWithSpeed, double omega, double deviation, bool noLoad, bool everyPoint);

// ---- Picker rows ----
// A propeller's row: Pickers::PropRowText (model/DriveQueries.h).
// The first 16 characters of the name ("Standard" when empty) as windows show names
// (ShownText::Isolated), " ", the ratio (in the desktop's form) and ":1".
QString GearRowText(const QString& name, double ratio);

}
