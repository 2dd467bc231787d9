#pragma once
// The propeller's constants from measured pairs of speed and value (static thrust in g
// or shaft power in W), each measured in the air of its own altitude and temperature,
// and the other sources of a propeller's power constants: the motor model at a measured
// point and a stored sibling with another hub. Arithmetic and queries, no window.
//
// The law fitted is value = factor*(n/1000)^exponent at the reference density rho, n in
// rpm; a value measured in air of density rho_i counts as value*rho/rho_i.

#include <QString>

#include <optional>
#include <vector>

class ClassDB;
class Motor;

namespace PropellerFit {

struct Pair {
    double speed = 0;         // rpm
    double value = 0;         // g or W, as measured
    double altitude = 0;      // m
    double temperature = 15;  // deg C
};

// The value of a pair in air of density rho.
double AtDensity(const Pair& p, double rho);

struct Result {
    double factor = 0;
    double exponent = 0;
    int used = 0;   // pairs with a speed and a scaled value above 0
    // Constants that a propeller may take: fitted from at least one pair, finite and above 0.
    bool Usable() const;
};

// Fits the law to the pairs at density rho, from the start exponent 3 (power) or 2
// (thrust), which a log-log slope replaces only when it lies within 15 % of it. Pairs
// with a speed or value not above 0 are left out; with none left the result is not usable.
Result Fit(const std::vector<Pair>& pairs, double rho, bool power);

// ---- The motor model ----
// The current (A) the motor model gives at voltage u (V) and speed omega (rad/s):
// (u - ke*omega)/(R + K*omega + RLoss).
double ModelCurrent(const Motor& m, double u, double omega);
// The shaft power (W) at that point behind a gearbox of efficiency eta: the model's
// torque times omega times eta.
double ShaftPower(const Motor& m, double u, double omega, double eta);

// A point under load measured with a propeller, and the shaft power the model of the
// motor measured gives there (none when that motor's row is gone).
struct MeasuredPower {
    int motorId = 0;
    double u = 0;             // V
    double n = 0;             // rpm
    double altitude = 0;      // m
    double temperature = 0;   // deg C
    std::optional<double> power;
};
// Every point under load taken with propeller `propId`, grouped by motor, with the power
// from its own motor's model, speed controller and gearbox; nothing when the select
// failed (the engine's message has been shown).
std::optional<std::vector<MeasuredPower>> PowerOfMeasurements(ClassDB& db, int propId);

// The power law of a new propeller from the motor model at measured point k of motor m
// (the motor's speed controller and gearbox are reloaded and its RLoss set again): the
// shaft power at the point's voltage and speed, taken as the propeller's speed, fitted
// with the exponent 3. None when the motor has no loss constants (kL 0), k names no
// point, or the model gives no power above 0 there.
struct PowerSeed {
    Result fit;
    double altitude = 0, temperature = 0;   // of the point
};
std::optional<PowerSeed> SeedFromPoint(Motor& m, int k);

// ---- A stored sibling with another hub ----
// How the power of a propeller of `dia` inch changes when its hub grows by dHub mm:
// k = L^5/(L+dHub)^5 * (dHub/L + 1) with L = dia*25.4 - 15 (mm). Not finite when the
// diameter leaves no blade (L not above 0) or L + dHub is 0.
double HubFactor(double dia, double dHub);

}

// ---- The Tolva collection (table TolvaData, made by its import) ----
namespace PropellerFit {

// Whether the document holds the collection.
bool HasTolvaData(ClassDB& db);
// The propeller names with a thrust above 0, each once (letter case ignored against the
// name above), ordered by diameter, pitch and name; with `pushers` only rows whose notes
// say "pusher". Nothing when the select failed.
std::optional<QStringList> TolvaNames(ClassDB& db, bool pushers);
struct TolvaThrust {
    int rpm = 0;
    double thrust = 0;   // g
};
// The measurements of one propeller name with a thrust above 0, by rising thrust.
std::optional<std::vector<TolvaThrust>> TolvaMeasurements(ClassDB& db, const QString& name, bool pushers);
// The air the collection is taken as measured in.
constexpr double TolvaAltitude = 200, TolvaTemperature = 20;

}
