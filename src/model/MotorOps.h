#pragma once
// What the motor editor does to the database and the checks before it, without a
// window: the checks of the measured points, the constants of a motor with fewer
// than two points, and the writes of a motor's save with its points and drive row.
// The save itself (name checks, modify question, time stamp, notice) and the delete
// (the motor with the points and drives it owns) are the record operations' (RecordOps).
//
// Lines: the six measured points are the lines of the editor's table, line 1 the
// no-load point; the messages name them so.

#include <QString>

class Auswertung;
class ClassDB;
class Motor;

namespace MotorOps {

// The outcome of Store: done, or not, with the refusal when no write failed (the
// engine's message of a failed write goes to the document's error sink).
struct Result {
    bool ok = false;
    QString refusal;
};

// The limits of a measured value the program accepts: volts, amperes, rpm, metres, degrees Celsius.
constexpr double MaxVoltage = 1000;
constexpr double MaxCurrent = 2000;
constexpr double MaxRpm = 1000000;
constexpr double MinAltitude = -1000, MaxAltitude = 20000;
constexpr double MinTemperature = -100, MaxTemperature = 200;

// The first of points 0 to points-1 holding a value no measurement has (not a number,
// negative, beyond the limits above), as a message naming its line and quantity;
// empty when every value is possible. Also tells whether stored points are damaged.
QString PointValueRefusal(const Auswertung& a, int points);

// Whether points 0 to points-1 can be evaluated, as a message naming the line at fault,
// empty when they can: every value possible (PointValueRefusal); a line after the first
// with a voltage, a current and, when there are two lines or more, a speed above 0; no
// two lines with the same voltage, current and speed as the lines show them (the speed
// in rpm to two decimals).
QString PointsRefusal(const Auswertung& a, int points);

// "You must at least register no load voltage and current in the first set." when
// line 1 has no voltage or no current above 0; empty otherwise.
QString FirstSetRefusal(const Auswertung& a);

// The constants of a motor with fewer than two points, from its registered Rm and Kv
// and its first point: R = 1.5*Rm + 0.003, K = 0; with a no-load speed Kv is that speed
// over the voltage less the resistive drop; ke = 30/pi / Kv. The refusal ("You must
// register Kv and Rm, if no further measurement data are available") when Kv or R is
// not a number above 0; empty when the constants are set.
QString DeriveFromFirstPoint(Motor& m);

// Writes the motor: its Motors row (a new row when its id is 0 or has none), its
// measured points, the evaluation of the points when kL is 0 (which fits and stores the
// constants; Report gets its warning), and its first drive row, which takes the motor's
// name and speed controller, or a default drive (battery 1 at 10 V, no propeller) when
// it has none. It runs inside the caller's transaction (the record operations' save),
// or as a transaction of its own when there is none. On any failure nothing of it is
// written and the motor is as it was; the refusal is "Insufficient data. Quarnel cannot
// compute motor characteristics." when the evaluation fails or gives no finite constants.
// The measuring speed controller is read again first (mesc_id 0 when its row is gone).
Result Store(ClassDB& db, Motor& m);

}
