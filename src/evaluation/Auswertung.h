#pragma once
// The measured points of one motor and the working state of the fit of its
// model constants. Every Motor owns one (its field `a`).
//
// Motor model, with the loss resistance already taken off the voltage (Un):
//   Un = ke*w + I*(R + K*w)
// ke in V*s/rad, R in Ohm, K in Ohm*s/rad, w in rad/s.
//
// A point takes part in the fits and the scoring when it is "valid":
// Un > 0, Om > 0 and MQ = 0. Every candidate appended to kecal/Rcal/Kcal holds
// three finite numbers; a producer that cannot give one answers false and
// leaves the lists as they were.

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class ClassDB;
class Motor;
class RecordSet;

class Auswertung {
public:
    // Per-point arrays have seven slots; the points use slots 0 to 5.
    static constexpr int Slots = 7;
    static constexpr int MaxPoints = 6;
    template <typename T>
    using PerPoint = std::array<T, Slots>;

    // The limit of the relative current deviation a chosen candidate should meet.
    static constexpr double PeakLimit = 0.05;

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
    // The motor whose points the slots hold: set by a read and a store; 0 for points
    // put in by hand (a new motor); PointsUnread after a read that failed.
    int motor_id = 0;
    static constexpr int PointsUnread = -1;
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

    // ---- Points ----
    // The number of points as the motor editor counts them from the voltages.
    virtual int A_count() const;
    // Un = Um - RLoss*Im for slots 0 to 5.
    virtual void SubtractRLoss(double RLoss);
    // mpt held to the slots that exist (0 to 6).
    int Points() const;
    // Un > 0, Om > 0 and MQ = 0.
    bool IsValid(int p) const;

    // ---- Rows of table MData ----
    // Loads the motor's points (at most six, in myid order); the number loaded,
    // 0 when there are none or the select failed (then the slots are emptied and
    // motor_id is PointsUnread).
    virtual int DB2A(int motorId);
    // Replaces the points by the rows of the record set (at most six); the
    // slots beyond the last row are emptied completely.
    virtual void Rs2A(RecordSet& rs);
    // The MData columns a point is read from; motor_id, the motor the rows belong to, aside.
    static QStringList RowColumns();
    // Stores points 0 to mpt-1 as the motor's rows: existing rows are rewritten
    // in myid order, surplus rows deleted, missing rows inserted and their keys
    // written to `id`. All or nothing: false, with the database and `id` as they
    // were, when a select or a write fails (the engine's message has been shown).
    // Only the motor's own points are stored: false, with nothing written, when the
    // slots hold the points of another motor or a read failed (motor_id).
    virtual bool A2DB(int motorId);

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
    virtual bool Compute_All(Motor& m);
    // Appends score and peak deviation of every candidate from index `first` on,
    // over the valid points. A candidate whose model gives a valid point no
    // finite current scores infinity.
    void Score(size_t first);
    // Sorts the candidates by score and answers the index of the chosen one.
    virtual int LowestDiff(Motor& m);
    // Model current and its deviation at every point with speed, from the motor's
    // constants; both 0 where the model gives no finite value.
    virtual void A_I_Diff(Motor& m);
    // The whole fit of ke, R and K; true when the motor holds the chosen candidate.
    virtual bool Eval_All(Motor& m);
    // The loss constants MvK and kL of the motor from the no-load points.
    virtual void A_Loss(Motor& m);
    // Whether point 1 behaves like a no-load point.
    virtual bool CheckNoLoad(Motor& m);

private:
    // Appends one candidate when its three values are finite numbers.
    bool Append(double ke, double R, double K);
    // The fit of R and K for a given ke shared by A_medium and A_Ausgleich.
    bool AppendResistanceFit(double ke);
};
