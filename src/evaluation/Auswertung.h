#pragma once
// The measured points of one motor and the working state of the fit of its
// model constants. Every Motor owns one (its field `a`).

#include <QString>

#include <array>
#include <vector>

class ClassDB;
class Motor;
class RecordSet;

class Auswertung {
public:
    // Per-point arrays have seven slots; the points use slots 0 to 5.
    static constexpr int Slots = 7;
    template <typename T>
    using PerPoint = std::array<T, Slots>;

    explicit Auswertung(ClassDB* db);
    virtual ~Auswertung() = default;

    PerPoint<double> Um{};      // V, measured ahead of the speed controller; 0 in an empty slot
    PerPoint<double> Im{};      // A
    PerPoint<double> Om{};      // rad/s; 0 = no speed measured
    std::vector<double> kecal;  // candidate ke values, V*s/rad
    std::vector<double> Rcal;   // candidate R values, Ohm
    std::vector<double> Kcal;   // candidate K values, Ohm*s/rad
    PerPoint<bool> IsNoLoad{};  // taken without load
    PerPoint<double> I_Diff{};  // ICal/Im - 1; 0 for a point without speed
    int mpt = 0;                // number of points (slots 0 to mpt-1)
    int mpt_rpm = 0;            // points among them with Om > 0
    int motor_id = 0;
    PerPoint<double> Alt{};     // m
    PerPoint<double> Temp{};    // deg C
    PerPoint<int> prop_id{};    // propeller of the point; 0 = none
    PerPoint<int> tbs{};        // record state of the point's MData row
    PerPoint<int> id{};         // myid of the point's MData row; 0 = not stored yet
    PerPoint<double> Un{};      // V at the motor: Um - RLoss*Im
    PerPoint<int> MQ{};         // 0 = takes part in the fits; 1 = left out
    PerPoint<double> ICal{};    // A, model current at the point; 0 without speed
    ClassDB* db = nullptr;
    std::vector<double> CompIDiff;      // score of each candidate
    std::vector<double> CompIPeakDiff;  // largest relative current deviation of each candidate

    // The number of points as the motor editor counts them from the voltages.
    virtual int A_count() const;
    // Un = Um - RLoss*Im for slots 0 to 5.
    virtual void SubtractRLoss(double RLoss);
};
