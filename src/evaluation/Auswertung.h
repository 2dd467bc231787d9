#pragma once
// The measured points of one motor and the working state of the fit of its
// model constants. Every Motor owns one (its field `a`); the motor record loads
// and stores the points, this class only computes on them.
//
// Motor model, with the loss resistance already taken off the voltage (Un):
//   Un = ke*w + I*(R + K*w)
// ke in V*s/rad, R in Ohm, K in Ohm*s/rad, w in rad/s.
//
// A point takes part in the fits and the scoring when it is "valid":
// Un > 0, Om > 0 and MQ = 0. Every candidate appended to kecal/Rcal/Kcal holds
// three finite numbers; a producer that cannot give one answers false and
// leaves the lists as they were.

#include <array>
#include <cstddef>
#include <vector>

class Auswertung {
public:
    // Per-point arrays have seven slots; the points use slots 0 to 5.
    static constexpr int Slots = 7;
    static constexpr int MaxPoints = 6;
    template <typename T>
    using PerPoint = std::array<T, Slots>;

    // The limit of the relative current deviation a chosen candidate should meet.
    static constexpr double PeakLimit = 0.05;

    // The constants of the motor model the choice and the loss fit read and write
    // (units as at the top of this file).
    struct Constants {
        double ke = 0;   // V*s/rad
        double R = 0;    // Ohm
        double K = 0;    // Ohm*s/rad
        double MvK = 0;  // N*m, constant loss torque
        double kL = 0;   // N*m*s/rad, speed-proportional loss torque
    };

    Auswertung() = default;
    virtual ~Auswertung() = default;

    PerPoint<double> Um{};      // V, measured ahead of the speed controller; 0 in an empty slot
    PerPoint<double> Im{};      // A
    PerPoint<double> Om{};      // rad/s; 0 = no speed measured (set from rpm by SetSpeedRpm)
    std::vector<double> kecal;  // candidate ke values, V*s/rad
    std::vector<double> Rcal;   // candidate R values, Ohm
    std::vector<double> Kcal;   // candidate K values, Ohm*s/rad
    PerPoint<bool> IsNoLoad{};  // taken without load
    PerPoint<double> I_Diff{};  // ICal/Im - 1; 0 for a point without speed
    int mpt = 0;                // number of points (slots 0 to mpt-1)
    int mpt_rpm = 0;            // points among them with Om > 0
    // The motor whose points the slots hold: set by the motor record's read and store;
    // 0 for points put in by hand (a new motor); PointsUnread after a read that failed.
    int motor_id = 0;
    static constexpr int PointsUnread = -1;
    PerPoint<double> Alt{};     // m
    PerPoint<double> Temp{};    // deg C
    PerPoint<int> prop_id{};    // propeller of the point; 0 = none
    PerPoint<int> tbs{};        // record state of the point's MData row
    PerPoint<int> id{};         // myid of the point's MData row; 0 = not stored yet
    PerPoint<double> rpm{};     // the speed as typed or read in rpm, which Om was set from
    PerPoint<double> Un{};      // V at the motor: Um - RLoss*Im
    PerPoint<int> MQ{};         // 0 = takes part in the fits; 1 = left out
    PerPoint<double> ICal{};    // A, model current at the point; 0 without speed
    std::vector<double> CompIDiff;      // score of each candidate
    std::vector<double> CompIPeakDiff;  // largest relative current deviation of each candidate

    // ---- Points ----
    // The number of points as the motor editor counts them from the voltages.
    virtual int A_count() const;
    // Un = Um - RLoss*Im for slots 0 to 5.
    virtual void SubtractRLoss(double RLoss);
    // Point p's speed given in rpm (typed, or read from a row): Om := rpm*pi/30, and the
    // rpm is kept as given.
    void SetSpeedRpm(std::size_t p, double speedRpm);
    // Point p's speed in rpm: as given to SetSpeedRpm while Om is still what it set,
    // else Om converted. A speed stored and read again thus stays the number it was.
    double SpeedRpm(std::size_t p) const;
    // mpt held to the slots that exist (0 to 6).
    int Points() const;
    // Un > 0, Om > 0 and MQ = 0.
    bool IsValid(int p) const;
    // Empties every field of every slot and sets mpt and mpt_rpm to 0 (motor_id stays).
    void ClearPoints();
    // The highest speed among points 0 to mpt-1 (rad/s); 0 without points.
    double TopSpeed() const;

    // ---- Candidate constant sets ----
    // Two-constant model (K from the rounding of the pair line) through points i and j.
    virtual bool A_of_2(int i, int j);
    // Exact solution through points a, b and c.
    virtual bool A_of_3(int a, int b, int c);
    // R and K fitted over all valid points for the given ke (> 0).
    virtual bool A_medium(double ke);
    // Mean of values[from] .. values[to-1]; 0 for an empty range.
    virtual double Mittelwert(const std::vector<double>& values, int from, int to) const;
    // Least squares of ke, R and K over the valid points (at least four).
    virtual bool A_Ausgleich3();
    // Least squares of ke and R; appends (ke, R, 0) and then (ke, R2, K2) with
    // the speed-dependent resistance for that ke. True when the second was appended.
    virtual bool A_Ausgleich();

    // ---- Evaluation ----
    // One run of all producers; scores the candidates it appended. True when a
    // producer answered true.
    virtual bool Compute_All();
    // Appends score and peak deviation of every candidate from index `first` on,
    // over the valid points. A candidate whose model gives a valid point no
    // finite current scores infinity.
    void Score(std::size_t first);
    // Sorts the candidates by score and answers the index of the chosen one;
    // maxOm is the motor's top speed (rad/s) after its own gearbox.
    virtual int LowestDiff(double maxOm);
    // Model current and its deviation at every point with speed, from ke, R and K
    // and the loss resistance RLoss (Ohm); both 0 where the model gives no finite value.
    virtual void A_I_Diff(const Constants& c, double RLoss);
    // The whole fit of ke, R and K for a motor of top speed maxOm (rad/s) and loss
    // resistance RLoss; true when `c` holds the chosen candidate. On false `c` is
    // as it was.
    virtual bool Eval_All(double maxOm, double RLoss, Constants& c);
    // The loss constants MvK and kL from the no-load points and ke, R and K of `c`.
    virtual void A_Loss(Constants& c) const;
    // Whether point 1 behaves like a no-load point.
    virtual bool CheckNoLoad() const;

private:
    // Appends one candidate when its three values are finite numbers.
    bool Append(double ke, double R, double K);
    // The fit of R and K for a given ke shared by A_medium and A_Ausgleich.
    bool AppendResistanceFit(double ke);
};
