#pragma once
// A motor of table Motors with the constants of its model:
//   terminal voltage U = ke*w + I*(R + K*w + RLoss)
//   shaft torque      = ke*I - MvK - kL*w
// w in rad/s at the output of the motor's own (measuring) gearbox `g`.
// The motor owns its measured points `a`, its gearbox `g` and the speed
// controller it was measured with `esc`.

#include "evaluation/Auswertung.h"
#include "core/ClassDB.h"
#include "core/DatabaseRecord.h"
#include "model/ESControl.h"
#include "model/Gearbox.h"
#include "model/RecordIO.h"

#include <QString>
#include <QStringList>

#include <vector>

class MotorStream;
class RecordSet;
class RowStream;

class Motor {
public:
    explicit Motor(ClassDB* db);

    double Imax = 0;          // A; 0 = not given (the drive estimates a limit from the wire)
    QString Name;
    int id = 0;               // myid
    QString Remarks;          // column Rem
    double Kv = 0;            // rpm/V, column kV
    double Weight = 0;        // g
    int mesc_id = 0;          // ESC the motor was measured with; 0 none
    double StatDia = 0;       // mm
    double StatH = 0;         // mm
    double Turns = 0;
    double WireDia = 0;       // mm
    double ke = 0;            // V*s/rad = 30/(pi*Kv); not stored
    double R = 0;             // Ohm, model winding resistance; not stored (from Rm)
    double K = 0;             // Ohm*s/rad, speed-proportional resistance
    double MvK = 0;           // N*m, constant loss torque
    double kL = 0;            // N*m*s/rad, speed-proportional loss torque; 0 = evaluate again
    int mgear_id = 0;         // the motor's own gearbox; 1 direct drive
    bool custom = false;
    int Delta = 0;            // termination: 0 not given, 1 star, 2 delta
    int meas = 0;             // number of measured points
    bool bookmarked = false;  // column match
    int tbs = 0;
    double ExcImax = 0;       // allowed over-current factor (100 + percent)/100, set by the drive; not stored
    double ILimit = 0;        // A, current limit of the drive computation; not stored
    double Rm = 0;            // Ohm, phase resistance as registered or evaluated
    QString ts;
    Auswertung a;             // measured points and their evaluation
    double RLoss = 0;         // Ohm, speed controller and wiring; not stored
    double PSpread = 0;       // largest over smallest input power of the loaded points
    double USpread = 0;       // Umax / UMin
    QString Report;           // measurement-quality warning
    Gearbox g;                // the motor's own gearbox (row mgear_id)
    ESControl esc;            // the speed controller it was measured with (row mesc_id)
    ClassDB* db = nullptr;
    double UMin = 0;          // V, lowest voltage of the loaded points
    double Umax = 0;          // V, highest voltage of the loaded points
    double max_motorOm = 0;   // rad/s, highest measured speed
    std::vector<int> Prop_n100W;  // rpm per loaded point: the speed at which its load takes 100 W

    // ---- Record pattern ----
    // The columns of table Motors and the fields that hold them.
    static const RecordIO::Mapping<Motor>& Fields();
    // Loads row `id`; a missing row leaves the fields as they were.
    int DB2M(int id);
    bool M2DB();
    void Rec2M(const DatabaseRecord& record);
    // ke and R from the columns read.
    void Derive();
    DatabaseRecord& Mot2Rec(DatabaseRecord& record) const;

    // ---- Derived values ----
    // Loss resistance of the given speed controller (nullptr: none) and the wiring.
    void SetRLoss(const ESControl* controller);
    // Before the points are evaluated again: ILimit from Imax and ExcImax, and the loss
    // resistance of the speed controller the motor was measured with (loaded into `esc`;
    // mesc_id becomes 0 when its row is gone).
    void SetMeasuringController();
    // The constants of this motor rewound from `source`: new stator height (mm), turns,
    // wire diameter (mm) and termination factor (1 star, 3 delta). Nothing is stored.
    // False, and nothing changed, when a size, the turns or the resistance is not positive.
    bool Reconfig(const Motor& source, double statorHeight, double turns, double wireDia, int termination);

    // ---- Measured points: rows of table MData (MotorPoints.cpp) ----
    // Loads the points of motor `motorId` into `a` (at most six, in myid order); the
    // number loaded, 0 when there are none or the select failed (then the slots are
    // emptied and a.motor_id is Auswertung::PointsUnread).
    int DB2A(int motorId);
    // The points of a pass over many motors (MotorStream): the select of the points of
    // the motors from the id bound to its "?" on, in the order of their motor, then as
    // DB2A orders them; its columns are those of PointRowColumns, then motor_id, then
    // the row's rowid. TakePoint adds the stream's current row as the next point (after
    // a.ClearPoints()); PointsRead ends the read as DB2A does, `read` false when the
    // select failed.
    static QString PointPassSelect();
    // With `rowidColumn` (the stream's column of the row's rowid), the point's row is
    // noted in pointRows for a pass's store.
    void TakePoint(const RowStream& row, int rowidColumn = -1);
    int PointsRead(int motorId, bool read);
    // Where a pass read the points from, so that its store writes only the rows that
    // change: each point's row and whether that row holds what a store writes for the
    // point. `motorId` is the motor whose rows they are, all of them in the slots; 0 when
    // the points were read otherwise (DB2A) or stored since.
    struct PointRows {
        int motorId = 0;
        Auswertung::PerPoint<qint64> row{};
        Auswertung::PerPoint<bool> held{};
    };
    PointRows pointRows;
    // The MData columns a point is read from; motor_id, the motor the rows belong to, aside.
    static QStringList PointRowColumns();
    // The update of one point's row by rowid: the columns a store writes (PointValues),
    // then the rowid.
    static const QString& PointUpdate();
    // The values a store writes for point k (of `a`), in the order of PointRowColumns
    // without myid.
    QVariantList PointValues(int k) const;
    static QVariantList PointValues(const Auswertung& a, int k);
    // Stores points 0 to a.mpt-1 as the rows of motor `motorId`: existing rows are
    // rewritten in myid order, surplus rows deleted, missing rows inserted and their
    // keys written to a.id. All or nothing: false, with the database and a.id as they
    // were, when a select or a write fails (the engine's message has been shown).
    // Only the motor's own points are stored: false, with nothing written, when the
    // slots hold the points of another motor or a read failed (a.motor_id).
    bool A2DB(int motorId);
    // Whether the rows of motor `motorId` hold the points as a store would write them:
    // as many rows as points, each holding what A2DB writes for its point. False when
    // they cannot be read.
    bool PointsHeld(int motorId);

    // ---- Evaluation of the measured points (MotorEvaluation.cpp) ----
    // Fits the model constants to the measured points and stores the motor and its points:
    // EvaluatePoints, then StoreEvaluation. It is evaluated on the way of a drive's
    // computation: a read-only document read from memory keeps the evaluation there
    // (ClassDB::ComputedWrites).
    bool Kenndaten();
    // Fits the model constants to the measured points (with fewer than two points only
    // the loss constants); false, with nothing stored, when the fit fails.
    bool EvaluatePoints();
    // Stores the motor's row and its points together or not at all; false, with id as
    // it was, when a write fails (on a read-only document, unless the caller's
    // ClassDB::ComputedWrites lets it keep them in memory).
    bool StoreEvaluation();
    // Whether the motor's row and its points' rows hold what StoreEvaluation would write
    // (each written column as it reads, RecordIO::Holds): an evaluation that changes
    // nothing writes nothing. False when they cannot be read.
    bool EvaluationHeld();
    // The stores of many motors' evaluations inside one pass's batch (Recalc All), as
    // StoreEvaluation stores them: the writes are prepared once, a motor's row gets the
    // columns an evaluation changes (the constants, meas, mesc_id, ts) and a point's row
    // is written only when it does not hold what the point would write. A motor whose
    // rows the pass did not note (its row by rowid, its points in pointRows) is stored by
    // StoreEvaluation. It must end before its document closes.
    class EvaluationWrites {
    public:
        explicit EvaluationWrites(ClassDB& db);
        // Stores `m`, read from the Motors row `motorRow` (0: not known) and its points
        // from `read`, which is told when only the rows it read were written; false when
        // a write failed. With `asRead`, the stream standing on that row (its columns
        // those of Fields()), a row that holds the evaluated columns as `m` would write
        // them is not written.
        bool Store(Motor& m, qint64 motorRow, MotorStream& read, const RowStream* asRead = nullptr);
    private:
        ClassDB::KeptWrite motor_, point_;
    };
    // Evaluates when kL is 0, then refreshes I_Diff, UMin, Umax, PSpread, USpread, max_motorOm.
    bool KenndatenDiff();
    // KenndatenDiff, then Prop_n100W and the measurement warning in Report.
    bool KenndatenWarning();
    // Shaft power in W after the motor's own gearbox at measured point i.
    double ComputePwr(int i) const;
};
