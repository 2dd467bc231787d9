#pragma once
// One drive: motor, battery (or constant-voltage supply), speed controller,
// gearbox and propeller, with its DriveSets row. Computes the motor's
// characteristic curves, the full-throttle operating point, propeller
// suggestions, the scan of stored drives and the reliability of the result.

#include "model/Battery.h"
#include "model/ComponentTables.h"
#include "model/DriveHost.h"
#include "model/ESControl.h"
#include "model/Gearbox.h"
#include "model/Motor.h"
#include "model/Propeller.h"
#include "core/Progress.h"
#include "model/SpeedRange.h"
#include "core/SqlFilter.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class ClassDB;
class RecordSet;
class MotorStream;
class RowStream;

class DriveSet {
public:
    // Curve arrays: 51 places, of which the curves use 0 to 49.
    static constexpr int CurvePlaces = 51;
    static constexpr int CurvePoints = 50;
    using Curve = std::array<double, CurvePlaces>;

    // `main` is the window the drive reports to (nullptr: a PrefsDriveHost);
    // `db` that window's database.
    DriveSet(DriveHost* main, ClassDB* db);

    double U = 0;              // V at the computed operating point
    double Weight = 0;         // g, total weight (column weight; computed by the read-out)
    QString Name;              // drive name, normally the motor's
    QString Remarks;           // column Rem
    Motor m;
    Battery bat;
    ESControl esc;
    Gearbox gear;
    double Imatch = 0;         // A at the operating point found by the last scan; 0 no match
    Propeller p;
    int id = 0;                // myid of the DriveSets row; 0 not stored
    int bat_id = 0;            // 1 constant-voltage supply
    int esc_id = 0;            // 0 or less: none
    int prop_id = 0;           // 0: no propeller
    int gear_id = 0;           // 1 direct drive
    int mot_id = 0;
    bool bookmarked = false;   // column match
    double gear_ratio = 0;     // drive gearbox ratio over the motor's measuring gearbox ratio
    double gear_eta = 0;       // drive gearbox eta over the motor's measuring gearbox eta
    QString ts;
    int tbs = 0;
    bool HasKennwerte = false; // the curves belong to the present voltage
    Curve n{};                 // rpm, propeller-shaft speed per curve point
    Curve I{};                 // A
    Curve Eta{};               // %
    Curve Pout{};              // W after the gearbox
    double Z = 0;              // Ohm, R + K*w at the point computed last
    double Om_Imax = 0;        // rad/s at the motor's maximum current, at least 5/8 of Om0
    double Om_min = 0;         // rad/s, lower speed bound of the curves
    double Eta_Imax = 0;       // % at Om_Imax
    double Pout_Imax = 0;      // W at Om_Imax
    double Maxop_I = 0;        // A at Om_Imax
    double Etamax = 0;         // %, best efficiency of the curve
    int IndexAtEtamax = 0;     // curve point of Etamax
    double n_Imax = 0;         // rpm, propeller-shaft speed at Om_Imax
    double Zm = 0;             // Ohm, Z at curve point 10
    double Prop_n = 0;         // rpm at the operating point; -1 propeller too small, 0 too large
    double Motor_n = 0;        // rpm, model speed at the operating point
    double Prop_I = 0;         // A
    double Prop_Pout = 0;      // W at the propeller
    double Prop_Eta = 0;       // %, whole drive
    double Thrust = 0;         // g, static
    double Vopt = 0;           // m/s, favourable flying speed
    int ScanCount = 0;         // matching drives of the last scan
    std::vector<double> ScanEta;
    std::vector<int> ScanID;
    std::vector<double> ScanP;
    std::vector<double> Scann;
    std::vector<double> ScanThr;
    bool Imax_calculated = false;  // Om_Imax does not come from the motor's own Imax
    double Om0 = 0;            // rad/s, no-load speed at U
    ClassDB* db = nullptr;
    double bat_U = 0;          // V, battery voltage of the drive (column last_U)
    DriveHost* main = nullptr;
    double Vpitch = 0;         // km/h, pitch speed
    std::vector<int> Scantag;
    double ns = 0;             // rpm/V, no-load propeller-shaft speed per volt

    // ---- Row and components ----
    // The columns of table DriveSets and the fields that hold them.
    static const RecordIO::Mapping<DriveSet>& Fields();
    int DB2Drv(int id);
    void LoadESC(int id);
    void LoadBat(int id);
    // The supply bat_U (or its fall-back) to the battery held, as LoadBat takes it, without
    // reading its row: a typed or dragged voltage, a count of cells.
    void TakeSupply();
    // Stores the drive as row `id` (a new row when it has none); an existing row keeps
    // its scan mark Imatch, which the drive takes over.
    // False when the write failed (reported); the drive keeps its id.
    bool Drv2DB();
    // Whether its row holds what Drv2DB would write in every column the drive keeps (its
    // scan mark and time stamp aside): storing it would change nothing. False when the row
    // cannot be read.
    bool StoredAsShown() const;
    // The select of the drives a scan runs through (ScanDrives): the columns of each
    // stored drive and of the motor joined to it that the scan's computation reads,
    // followed by `filter` ("" or " where ...").
    static QString ScanSelect(const QString& filter, const QString& listed = {});
    // A missing motor row leaves the drive with an empty motor (mot_id 0, m.id 0).
    void LoadMotor(int id);
    DatabaseRecord& Drv2Rec(DatabaseRecord& record) const;
    void LoadGear(int id);
    // An id below 1, or a missing row, makes a drive without propeller.
    void LoadProp(int id);
    // Builds and stores the default drive of a motor; always 0.
    int DefaultDrive(int motorId);
    // Loads a stored drive with its components, honouring the Hold boxes of `main`.
    // This and the Load functions of one component change nothing while the document is
    // busy (DocumentBusy): the drive keeps what it holds.
    void LoadDrv(DriveHost* main, int id);
    // Whether the document's connection is held by work that lets events run (a script's
    // statement), so that no row of it can be read now.
    bool DocumentBusy() const;
    // The same for the drive of a stream's current row, which holds the columns of
    // Fields() in its order: a pass over many stored drives, which takes their motors
    // from `motors` when given.
    void LoadDrv(DriveHost* main, const RowStream& row, MotorStream* motors = nullptr);
    // The same for a drive whose row was decoded before: its fields of Fields() are set
    // as a load of the row sets them (those the computation reads at least).
    void LoadDecoded(DriveHost* main, MotorStream* motors = nullptr);
    // What a user chooses of a drive beside its motor: the battery (its voltage and, for a
    // pack, its count of cells), the speed controller, the gearbox and the propeller; and
    // which of them the user changed.
    struct Choices {
        int bat_id = 0;
        double bat_U = 0;
        int cells = 0;
        int esc_id = 0;
        int gear_id = 0;
        int prop_id = 0;
        bool battery = false, controller = false, gearbox = false, propeller = false;
        bool Any() const { return battery || controller || gearbox || propeller; }
    };
    // The choices the user changed since the drive was last read from its row (LoadDrv,
    // the Hold boxes' components included) or stored (Drv2DB): the change of the drive
    // that is not stored (none for a drive as it was read or stored).
    Choices Chosen() const;
    // Loads the changed components of `choices` as picks of them load them, each read
    // again from its row (a pack keeps the count of cells chosen): a drive read again
    // from its row (LoadDrv) keeps the user's change of it, which stays a change (Chosen)
    // until it is stored.
    void Choose(const Choices& choices);
    // The drive as it shows now is taken for its row's: a change given up is not carried
    // over to a drive read again after it.
    void ForgetChanges();
    // The drive's row holds `copy`, this drive as it showed at one moment, stored since by
    // the copy's own Drv2DB (a store asked for then and made later) or found so: the user's
    // change (Chosen) counts from what the copy holds, and the drive takes the scan mark
    // the store took over from its row.
    void RowHolds(const DriveSet& copy);
    // Whether `other` (a copy of this drive, or its row read into a drive of its own) holds
    // another supply or other components than this drive: what the save light compares.
    bool ChoicesDiffer(const DriveSet& other) const;
    // The limit excesses of changed settings into the motor, battery and propeller held.
    // (Loading a component takes them from the window's settings by itself.)
    void ApplySettings(const DriveSettings& settings);

    // ---- Computation ----
    // Without a motor (m.id 0: its row is missing) every result is 0 and U is 0.
    void CalculateOp();
    void CalculateAndDisplay();
    // Curve point i at model speed w; returns the shaft torque after the gearbox efficiency.
    double Kennwerte(int i, double w);
    double n_Limits();
    // The drive's curves (Kennwerte) at CurvePoints model speeds, from just below the
    // least usable speed to the no-load speed, with its figures at the current limit and
    // its best efficiency; computed once for the present voltage (HasKennwerte).
    void Kennwerte50();
    double Power(double U, double w) const;
    double OperatingPoint(double rho);
    double Reliability() const;

    // ---- Propeller suggestions and scan ----
    // The range of n100W that suits the drive; none when its figures give no range.
    std::optional<SpeedRange> n100WRange();
    bool WithinRange();
    // Computes the drive's battery and propeller with the motor of every stored drive
    // that the scan's select passes (ScanSelect(filter) with `params`), lists the
    // matches in the Scan vectors and, once every row is read, marks them in
    // DriveSets.Imatch in place of the marks of the last scan. Reports each row to
    // `progress` (begun over all rows), naming the last match, and stops when it is
    // cancelled (ScanStopped tells whether a row was left) or a computation fails.
    // Returns the number of matches; ScanNotRead when the rows could not be selected
    // (nothing was written); ScanNotStored when a mark or a motor evaluated on the way
    // could not be written (the engine's message has been shown; the caller undoes the
    // scan's writes).
    static constexpr int ScanNotRead = -1;
    static constexpr int ScanNotStored = -2;
    // The headline of a scan's progress.
    static inline const QString ScanHeadline = QStringLiteral("Scanning motor database ...");
    // With `listed` (the filter of a list without a condition on the marks) the scan
    // also tells which of the drives it marks that list holds (ScanMarked).
    int ScanDrives(const QString& filter, const QVariantList& params, Progress& progress, double rho,
                   const std::optional<SqlFilter>& listed = std::nullopt);
    bool ScanStopped = false;  // the last scan was stopped with rows left
    // The drives the last scan marked above 0 that its `listed` filter passes, when
    // they are known to be exactly those: the filter was given, every row was taken, no
    // motor was evaluated on the way, no drive came in two rows, and each mark wrote one
    // stored row. Otherwise nothing.
    std::optional<std::vector<int>> ScanMarked;
    // Rows a scan reads before it hands them to its computing threads together; a scan
    // of fewer rows computes them on its own thread.
    static inline int ScanChunkRows = 1024;
    // Called by each thread that reads the scan's rows over ranges before it reads a range
    // (nothing by default): a caller that must see the scan wait for its rows holds them
    // back there.
    static inline std::function<void()> BeforeRangeRead;
    // One row of a scan as read (DriveScan.cpp), and its computation: the drive's
    // battery and propeller with the row's motor and gearbox, on a copy of the drive that
    // neither reads nor writes the database.
    struct ScanRow {
        int id = 0;             // the drive's
        int motor = 0;          // its motor's id; 0 when it has none
        int gear = 0;           // its gearbox's
        QString name;           // the drive's
        qint64 motorRow = 0;    // the rowid of its motor's row
        QString motorName;      // the motor's, when it was read whole
        bool cancelChecked = false;  // the progress was asked before the row was read
        qint64 driveRow = 0;    // the rowid of the drive's row, with a list filter
        // Read on a connection of its own while its motor must be read whole (or was
        // stored by the scan): read again on the scan's thread.
        bool readAgain = false;
        bool listed = false;    // the row passes the scan's list filter
        bool evaluated = false; // its motor was evaluated and stored on reading it
        bool computed = false;  // a motor with constants: the row is computed
        double ke = 0, R = 0, K = 0, MvK = 0, kL = 0, Imax = 0, WireDia = 0;
        double ExcImax = 0, ILimit = 0, RLoss = 0;
        double gearEta = 1, gearRatio = 1;
        // The computation's results: no operating point (and whether the error was
        // reported), or a match with its figures.
        bool failed = false, reported = false, match = false;
        double n = 0, current = 0, power = 0, thrust = 0, eta = 0;
    };
    void ComputeScanRow(ScanRow& row, double rho);
    double EstimatedThrust(double rho);
    double AverageU() const;
    int FitProp();

private:
    DriveHost& Host() const;
    // The choices as the drive last read them from its row or stored them.
    std::optional<Choices> asRead_;
    Choices Current() const;
    // The components of the drive loaded in hand (LoadDrv).
    void LoadParts(DriveHost* main);
    // The shared component tables: those taken once for the whole load while LoadDrv
    // runs, otherwise the document's now.
    const ComponentTables& Tables() const;
    const ComponentTables* tables_ = nullptr;
    MotorStream* motors_ = nullptr;  // of the pass LoadDrv runs in
    mutable std::shared_ptr<const ComponentTables> fetched_;  // by the last load outside LoadDrv
    double SpeedAtCurrent(double current) const;  // rad/s at U
    // The scan's reading of its select's current row into `scanned`: the motor's
    // constants, its controller's loss resistance and the gearbox ratios; a motor
    // without constants is evaluated and stored first. False when that store failed.
    // A row whose motor must be read whole (to be evaluated, or found by another id) is
    // read only when `whole`; otherwise NeedsWhole, with nothing read but the rowids.
    enum class ScanRead { Read, NeedsWhole, NotStored };
    ScanRead ReadScanRow(const RowStream& row, ScanRow& scanned, double currentFactor, bool whole);
    // One run of ScanDrives, step by step (DriveScan.cpp).
    class Scan;
    // The message of an operating point that was not found, for motor `motor`.
    static QString ComputationErrorText(const QString& motor);
    void ClearOperatingPoint();
    // No results at all: operating point, voltage and curves 0.
    void ClearResults();
};
