#include "model/DriveSet.h"

#include "core/ClassDB.h"
#include "core/ShownText.h"
#include "model/ComponentTables.h"
#include "model/DriveLaws.h"
#include "model/DriveQueries.h"
#include "model/MotorStream.h"
#include "core/Globals.h"
#include "model/RecordIO.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// Keeps Globals::IsOpen cleared for a scope and restores it afterwards. Where it is clear
// already it is not written, so that drives loaded on several threads at once (a pass
// without a window) only read it.
class IsOpenCleared {
public:
    IsOpenCleared() : saved_(Globals::IsOpen)
    {
        if (saved_)
            Globals::IsOpen = false;
    }
    ~IsOpenCleared()
    {
        if (saved_)
            Globals::IsOpen = true;
    }
    IsOpenCleared(const IsOpenCleared&) = delete;
    IsOpenCleared& operator=(const IsOpenCleared&) = delete;
private:
    bool saved_;
};

// A component of the drive from its kept table, as its own load by id would take it;
// by that load when the table could not be read.
template <typename Record>
int FromTable(Record& object, const std::shared_ptr<const KeptTables::Rows<Record>>& table, int id,
              int (Record::*load)(int), void (Record::*derive)() = nullptr)
{
    if (!table)
        return (object.*load)(id);
    object.id = 0;
    if (const Record* row = table->Find(id))
        RecordIO::TakeRow(object, Record::Fields(), *row, id, derive);
    return object.id;
}

} // namespace

DriveSet::DriveSet(DriveHost* mainWindow, ClassDB* database)
    : m(database), bat(database), esc(database), gear(database), p(database), db(database), main(mainWindow)
{
}

const ComponentTables& DriveSet::Tables() const
{
    if (tables_ != nullptr)
        return *tables_;
    static const ComponentTables none;
    fetched_ = db != nullptr ? ComponentTables::Of(*db) : nullptr;
    return fetched_ ? *fetched_ : none;
}

DriveHost& DriveSet::Host() const
{
    static PrefsDriveHost windowless;
    return main != nullptr ? *main : windowless;
}

// ---------------------------------------------------------------------------
// Row and components
// ---------------------------------------------------------------------------

const RecordIO::Mapping<DriveSet>& DriveSet::Fields()
{
    using namespace RecordIO;
    // last_I is not used by the drive, and its weight is computed by the read-out, not
    // maintained: a save empties both columns.
    static const Mapping<DriveSet> fields("DriveSets", {
        Integer("myid", &DriveSet::id),
        Integer("tbs", &DriveSet::tbs),
        Text("Name", &DriveSet::Name),
        Text("Rem", &DriveSet::Remarks),
        Integer("esc_id", &DriveSet::esc_id),
        Integer("bat_id", &DriveSet::bat_id),
        Integer("mot_id", &DriveSet::mot_id),
        Integer("gear_id", &DriveSet::gear_id),
        Integer("prop_id", &DriveSet::prop_id),
        Number("last_U", &DriveSet::bat_U),
        LoadedOnly(Number("weight", &DriveSet::Weight)),
        Number("Imatch", &DriveSet::Imatch),
        Flag("match", &DriveSet::bookmarked),
        Timestamp("ts", &DriveSet::ts),
    });
    return fields;
}

int DriveSet::DB2Drv(int newId) { return RecordIO::LoadRecord(*this, Fields(), newId); }

DatabaseRecord& DriveSet::Drv2Rec(DatabaseRecord& r) const { return RecordIO::Write(*this, Fields(), r); }

bool DriveSet::Drv2DB()
{
    // Imatch belongs to the motor scan, which marks its matches in the rows themselves
    // (and the scan view its thrust band): a drive stored over its row takes the row's
    // mark, so that storing the drive shown never undoes a scan made since it was loaded.
    if (id > 0 && db != nullptr) {
        auto rs = db->GetRecordSet(QStringLiteral("select Imatch from DriveSets where myid=?"), {id});
        if (rs && !rs->AtEnd())
            Imatch = rs->Double(QStringLiteral("Imatch"));
    }
    if (!RecordIO::SaveRecord(*this, Fields(), &DriveSet::Drv2Rec))
        return false;
    asRead_ = Current();
    return true;
}

bool DriveSet::StoredAsShown() const
{
    if (id <= 0 || db == nullptr)
        return false;
    DatabaseRecord stored;
    if (db->GetRecord(Fields().table, stored, id) != id)
        return false;
    DatabaseRecord shown;
    Drv2Rec(shown);
    for (const QString& column : shown.Names()) {
        if (column.compare(QLatin1String("Imatch"), Qt::CaseInsensitive) == 0
            || column.compare(QLatin1String("ts"), Qt::CaseInsensitive) == 0)
            continue;
        // Texts as texts, numbers by their value (an empty number is 0, as it is read; a
        // pack's voltage figured from its cells may differ from the stored one in its last bit).
        const QVariant value = shown.Value(column);
        const double a = shown.Double(column), b = stored.Double(column);
        const bool same = value.typeId() == QMetaType::QString
                              ? shown.Text(column) == stored.Text(column)
                              : std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b));
        if (!same)
            return false;
    }
    return true;
}

bool DriveSet::DocumentBusy() const
{
    // While a script's statement holds the document its rows cannot be read: a load then
    // would make a drive of nothing. The drive keeps what it holds.
    return db != nullptr && db->Busy();
}

void DriveSet::LoadMotor(int newId)
{
    if (DocumentBusy())
        return;
    const double currentFactor = Host().Settings().motorCurrentFactor;
    mot_id = motors_ != nullptr ? motors_->LoadMotor(m, std::max(1, newId)) : m.DB2M(std::max(1, newId));
    if (mot_id == 0) {
        // No such motor: the drive holds none, rather than the motor it held before,
        // and has no results (CalculateOp).
        m = Motor(db);
        m.ExcImax = currentFactor;
        return;
    }
    m.ExcImax = currentFactor;
    const ComponentTables& tables = Tables();
    m.mesc_id = m.mesc_id < 1 ? m.esc.DB2ESC(m.mesc_id)
                              : FromTable(m.esc, tables.controllers, m.mesc_id, &ESControl::DB2ESC);
    m.mgear_id = FromTable(m.g, tables.gearboxes, std::max(1, m.mgear_id), &Gearbox::DB2G);
    m.meas = motors_ != nullptr ? motors_->LoadPoints(m, mot_id) : m.DB2A(mot_id);
}

void DriveSet::LoadBat(int newId)
{
    // While the document is busy the pack held stays; a new voltage or count of cells of
    // that pack needs no row and is taken.
    if (DocumentBusy() && std::max(1, newId) != bat.id)
        return;
    if (!DocumentBusy())
        bat_id = FromTable(bat, Tables().batteries, std::max(1, newId), &Battery::DB2Bat);
    TakeSupply();
}

void DriveSet::TakeSupply()
{
    const DriveSettings settings = Host().Settings();
    bat.ExcIpeak = settings.batteryCurrentFactor;
    bat.U = bat_U;
    if (bat.U == 0)
        bat.U = settings.fallbackVoltage;
    if (bat.U == 0)
        bat.U = 10;
    bat_U = bat.U;
    if (bat.id > 1)
        bat.cells = Globals::ToInt(std::round(bat.U / bat.Volt));
    HasKennwerte = false;
}

void DriveSet::LoadESC(int newId)
{
    if (DocumentBusy())
        return;
    esc_id = newId < 1 ? esc.DB2ESC(newId) : FromTable(esc, Tables().controllers, newId, &ESControl::DB2ESC);
}

void DriveSet::LoadGear(int newId)
{
    if (DocumentBusy())
        return;
    gear_id = FromTable(gear, Tables().gearboxes, std::max(1, newId), &Gearbox::DB2G);
}

void DriveSet::LoadProp(int newId)
{
    if (DocumentBusy())
        return;
    if (newId < 1) {
        p.id = p.tbs = p.Rely = p.MaxRPM = 0;
        p.TmpThr = p.TmpPwr = 0.0;
        p.Dia = p.Pitch = p.pa = p.pb = p.pc = p.pd = 0.0;
        p.AltThr = p.AltPwr = p.n10N = p.n100W = p.Hub = 0.0;
        p.Name.clear();
        p.SrcThr.clear();
        p.SrcPwr.clear();
        p.ts.clear();
        p.Folder = p.bookmarked = false;
        prop_id = 0;
        return;
    }
    prop_id = FromTable(p, Tables().propellers, newId, &Propeller::DB2P, &Propeller::Derive);
    if (prop_id > 0)
        p.SetMaxn(Host().Settings().propSpeedPercent);
}

DriveSet::Choices DriveSet::Current() const
{
    Choices now;
    now.bat_id = bat_id;
    now.bat_U = bat_U;
    now.cells = bat.cells;
    now.esc_id = esc_id;
    now.gear_id = gear_id;
    now.prop_id = prop_id;
    return now;
}

DriveSet::Choices DriveSet::Chosen() const
{
    Choices chosen = Current();
    // A drive never read from a row, nor stored, holds no change of the user's.
    if (!asRead_)
        return chosen;
    const Choices& read = *asRead_;
    // A pack by its count of cells (its voltage is stored as whole cells), a constant
    // supply by its voltage in whole millivolts, as the save light compares them.
    chosen.battery = chosen.bat_id != read.bat_id
                     || (chosen.bat_id > 1 ? chosen.cells != read.cells
                                           : std::llround(chosen.bat_U * 1000) != std::llround(read.bat_U * 1000));
    chosen.controller = chosen.esc_id != read.esc_id;
    chosen.gearbox = chosen.gear_id != read.gear_id;
    chosen.propeller = chosen.prop_id != read.prop_id;
    return chosen;
}

void DriveSet::Choose(const Choices& choices)
{

    if (choices.battery) {
        bat_U = choices.bat_U;
        LoadBat(choices.bat_id);
        // A pack's cells as they were chosen, at its cell voltage as stored now.
        if (bat.id > 1 && choices.cells > 0) {
            bat.cells = choices.cells;
            bat.U = bat_U = choices.cells * bat.Volt;
        }
    }
    if (choices.controller)
        LoadESC(choices.esc_id);
    if (choices.gearbox)
        LoadGear(choices.gear_id);
    if (choices.propeller)
        LoadProp(choices.prop_id);
}

void DriveSet::ForgetChanges()
{
    asRead_ = Current();
}

void DriveSet::RowHolds(const DriveSet& copy)
{
    asRead_ = copy.Current();
    Imatch = copy.Imatch;
}

bool DriveSet::ChoicesDiffer(const DriveSet& other) const
{
    // A supply by its voltage in whole millivolts (a pack's is stored as whole cells).
    return other.bat_id != bat_id || std::llround(other.bat_U * 1000) != std::llround(bat_U * 1000)
           || other.gear_id != gear_id || other.prop_id != prop_id || other.esc_id != esc_id;
}

void DriveSet::ApplySettings(const DriveSettings& settings)
{
    m.ExcImax = settings.motorCurrentFactor;
    bat.ExcIpeak = settings.batteryCurrentFactor;
    p.SetMaxn(settings.propSpeedPercent);
}

namespace {

// The columns of the scan's select, in its order: the drive's, then its motor's.
enum ScanColumn {
    DriveId, DriveName, DriveGear, DriveMotor,
    MotorRow, MotorMeas, MotorWireDia, MotorImax, MotorGear, MotorEsc, MotorKv, MotorRm, MotorK, MotorMvK, MotorKL,
};
const char* const ScanColumns[] = {
    "DriveSets.myid", "DriveSets.Name", "DriveSets.gear_id", "DriveSets.mot_id",
    "Motors.rowid", "Motors.meas", "Motors.WireDia", "Motors.Imax", "Motors.mgear_id", "Motors.mesc_id",
    "Motors.kV", "Motors.Rm", "Motors.K", "Motors.MvK", "Motors.kL",
};
static_assert(std::size(ScanColumns) == MotorKL + 1);
// After them, when asked for: the drive's row and whether the row passes a list's
// conditions.
constexpr int DriveRow = MotorKL + 1, RowListed = MotorKL + 2;

} // namespace

QString DriveSet::ScanSelect(const QString& filter, const QString& listed)
{
    QStringList columns;
    for (const char* column : ScanColumns)
        columns << QLatin1String(column);
    if (!listed.isEmpty())
        columns << QStringLiteral("DriveSets.rowid") << QLatin1Char('(') + listed + QLatin1Char(')');
    return QStringLiteral("SELECT ") + columns.join(QLatin1Char(','))
        + QStringLiteral(" FROM DriveSets INNER JOIN Motors ON (DriveSets.mot_id = Motors.myid) ") + filter;
}

DriveSet::ScanRead DriveSet::ReadScanRow(const RowStream& row, ScanRow& scanned, double currentFactor, bool whole)
{
    const int storedMotor = row.Int(DriveMotor);
    scanned.motorRow = static_cast<qint64>(row.Double(MotorRow));
    if (row.Columns() > RowListed) {
        scanned.driveRow = static_cast<qint64>(row.Double(DriveRow));
        scanned.listed = row.Int(RowListed) != 0;
    }
    // A motor that has no constants yet is evaluated, and one whose id is below 1 is
    // found as a load by id finds it: both need the motor's whole row.
    if (!whole && (storedMotor < 1 || row.Double(MotorKL) == 0))
        return ScanRead::NeedsWhole;
    scanned.id = row.Int(DriveId);
    scanned.name = row.Text(DriveName);
    scanned.gear = std::max(1, row.Int(DriveGear));
    scanned.computed = false;
    mot_id = std::max(1, storedMotor);

    if (!whole) {
        // The columns the computation needs, read as a load of the whole row reads them.
        m.meas = row.Int(MotorMeas);
        m.WireDia = row.Double(MotorWireDia);
        m.Imax = row.Double(MotorImax);
        m.mgear_id = row.Int(MotorGear);
        m.mesc_id = row.Int(MotorEsc);
        m.Kv = row.Double(MotorKv);
        m.Rm = row.Double(MotorRm);
        m.K = row.Double(MotorK);
        m.MvK = row.Double(MotorMvK);
        m.kL = row.Double(MotorKL);
        m.id = mot_id;
        m.Derive();
    } else if (storedMotor >= 1) {
        // The motor joined to the row, read as DB2M reads it.
        RowStream motor(*db, Motor::Fields().select + QStringLiteral(" where rowid=?"), {scanned.motorRow});
        if (motor.Next())
            RecordIO::ReadAt(m, Motor::Fields(), motor);
        m.id = mot_id;
        m.Derive();
        scanned.motorName = m.Name;
    } else {
        mot_id = m.DB2M(mot_id);
        scanned.motorName = m.Name;
    }
    scanned.motor = mot_id;
    if (mot_id == 0) {
        m = Motor(db);  // never the motor of the row before
        m.ExcImax = currentFactor;
        return ScanRead::Read;
    }
    m.ExcImax = currentFactor;
    m.mgear_id = std::max(1, m.mgear_id);
    m.ILimit = m.Imax * m.ExcImax;

    // The scan computes every motor with the controller it was measured with; the
    // stored drive keeps its own controller (the row is not changed).
    const ComponentTables& tables = Tables();
    esc_id = m.mesc_id;
    if (esc_id < 1) {
        m.SetRLoss(nullptr);
    } else {
        // The controller of the row before, when it is this one, is taken as it is: the
        // scan writes no controller.
        if (esc.id != esc_id)
            esc_id = FromTable(esc, tables.controllers, esc_id, &ESControl::DB2ESC);
        m.SetRLoss(&esc);
    }

    scanned.gearEta = 1.0;
    scanned.gearRatio = 1.0;
    if (scanned.gear != m.mgear_id) {
        // A gearbox whose row is missing (or could not be read) counts 0.
        const auto column = [&tables](int gearRow, double Gearbox::*field) {
            const Gearbox* g = tables.gearboxes ? tables.gearboxes->Find(gearRow) : nullptr;
            return g != nullptr ? g->*field : 0.0;
        };
        scanned.gearEta = column(scanned.gear, &Gearbox::eta) / column(m.mgear_id, &Gearbox::eta);
        scanned.gearRatio = column(scanned.gear, &Gearbox::ratio) / column(m.mgear_id, &Gearbox::ratio);
    }

    if (m.kL == 0) {
        m.meas = m.DB2A(m.id);
        // A motor whose fit fails is not computed; one whose constants cannot be
        // stored ends the scan.
        // An evaluation its rows already hold is not written again.
        if (m.EvaluatePoints() && !m.EvaluationHeld()) {
            if (!m.StoreEvaluation())
                return ScanRead::NotStored;
            scanned.evaluated = true;
        }
    }
    scanned.computed = m.kL > 0;
    scanned.ke = m.ke;
    scanned.R = m.R;
    scanned.K = m.K;
    scanned.MvK = m.MvK;
    scanned.kL = m.kL;
    scanned.Imax = m.Imax;
    scanned.WireDia = m.WireDia;
    scanned.ExcImax = m.ExcImax;
    scanned.ILimit = m.ILimit;
    scanned.RLoss = m.RLoss;
    return ScanRead::Read;
}

void DriveSet::ComputeScanRow(ScanRow& row, double rho)
{
    m.ke = row.ke;
    m.R = row.R;
    m.K = row.K;
    m.MvK = row.MvK;
    m.kL = row.kL;
    m.Imax = row.Imax;
    m.WireDia = row.WireDia;
    m.ExcImax = row.ExcImax;
    m.ILimit = row.ILimit;
    m.RLoss = row.RLoss;
    gear_eta = row.gearEta;
    gear_ratio = row.gearRatio;
    HasKennwerte = false;
    U = bat.GetU(0);
    Om0 = n_Limits();
    U = OperatingPoint(rho);
    if (U == 0) {
        row.failed = true;
        return;
    }
    HasKennwerte = false;
    row.match = Prop_n > 1 && WithinRange();
    if (row.match) {
        row.n = Prop_n;
        row.current = Prop_I;
        row.power = Prop_Pout;
        row.thrust = Thrust;
        row.eta = Prop_Eta;
    }
}

int DriveSet::DefaultDrive(int motorId)
{
    LoadMotor(motorId);
    tbs = m.tbs;
    Name = m.Name;
    Remarks = m.Remarks;
    bookmarked = m.bookmarked;
    ts = m.ts;
    esc_id = m.mesc_id;
    gear_id = m.mgear_id;
    bat_id = 1;
    bat_U = 10.0;
    mot_id = motorId;
    prop_id = 0;
    Imatch = 0;
    Weight = 0;
    Drv2DB();
    return 0;
}

void DriveSet::LoadDrv(DriveHost* window, int newId)
{
    if (DocumentBusy())
        return;
    IsOpenCleared guard;
    tables_ = &Tables();
    id = DB2Drv(std::max(1, newId));
    LoadParts(window);
    tables_ = nullptr;
}

void DriveSet::LoadDrv(DriveHost* window, const RowStream& row, MotorStream* motors)
{
    RecordIO::ReadAt(*this, Fields(), row);
    LoadDecoded(window, motors);
}

void DriveSet::LoadDecoded(DriveHost* window, MotorStream* motors)
{
    IsOpenCleared guard;
    tables_ = &Tables();
    motors_ = motors;
    LoadParts(window);
    tables_ = nullptr;
    motors_ = nullptr;
}

void DriveSet::LoadParts(DriveHost* window)
{
    DriveHost& host = window != nullptr ? *window : Host();
    LoadMotor(std::max(1, mot_id));
    if (const auto held = host.HeldComponent(0)) {
        bat_id = *held;
        bat_U = host.HeldBatteryVoltage();
    }
    if (bat_U == 0)
        bat_U = AverageU();
    LoadBat(std::max(1, bat_id));
    LoadESC(esc_id);
    if (const auto held = host.HeldComponent(1))
        gear_id = *held;
    LoadGear(std::max(1, gear_id));
    if (const auto held = host.HeldComponent(2))
        prop_id = *held;
    if (prop_id == 0 && m.id >= 1) {  // without a motor no propeller can be fitted
        m.SetRLoss(esc_id >= 1 ? &esc : nullptr);
        gear_ratio = gear.ratio / m.g.ratio;
        gear_eta = gear.eta / m.g.eta;
        prop_id = FitProp();
    }
    LoadProp(std::max(1, prop_id));
    asRead_ = Current();
}

// ---------------------------------------------------------------------------
// Characteristic curves
// ---------------------------------------------------------------------------

double DriveSet::SpeedAtCurrent(double current) const
{
    return (U - current * m.R - current * m.RLoss) / (current * m.K + m.ke);
}

double DriveSet::Kennwerte(int i, double w)
{
    const auto k = static_cast<size_t>(i);
    Z = m.R + m.K * w;
    I[k] = (U - m.ke * w) / (Z + m.RLoss);
    const double T = (m.ke * I[k] - (m.kL * w + m.MvK)) * gear_eta;
    Pout[k] = T * w;
    Eta[k] = Pout[k] / (U * I[k]) * 100;
    n[k] = w * 30 / pi / gear_ratio;
    return T;
}

double DriveSet::n_Limits()
{
    // The no-load speed: where the torque after the losses reaches 0.
    double w = 0.99 * U / m.ke;
    double step = w / 1000;
    double last = 10000;
    for (int count = 0; last > 0.000001 && count < 100; ++count) {
        const double T = Kennwerte(0, w);
        if (std::fabs(T) > last)
            step = std::max(step / 8, 0.001);
        if (T > 0)
            w = w + step;
        else
            w = w - step;
        last = std::fabs(T);
    }
    const double w0 = w;

    if (m.Imax == 0) {
        if (m.WireDia <= 0) {
            Om_Imax = w0 * 5 / 8;
            const double Ilim = (U - m.ke * Om_Imax) / (m.R + m.K * Om_Imax + m.RLoss);
            m.ILimit = Ilim * m.ExcImax;
        } else {
            // Permissible current of the winding wire.
            const double A = m.WireDia * m.WireDia * pi / 4;
            const double Ilim = std::pow(A, -0.397) * 19.621 * A * 1.7320508075688772;
            Om_Imax = std::max(w0 * 5 / 8, SpeedAtCurrent(Ilim));
            m.ILimit = Ilim * m.ExcImax;
        }
        Imax_calculated = true;
    } else {
        Om_Imax = std::max(w0 * 5 / 8, SpeedAtCurrent(m.Imax));
        m.ILimit = m.Imax * m.ExcImax;
        Imax_calculated = !(w0 * 5 / 8 < Om_Imax);
    }
    Om_min = std::max(w0 / 2, SpeedAtCurrent(m.ILimit));
    Om0 = w0;
    return w0;
}

void DriveSet::Kennwerte50()
{
    if (HasKennwerte)
        return;
    const double w0 = n_Limits();
    ns = w0 * 30 / pi / gear_ratio / U;
    Kennwerte(0, Om_Imax);
    n_Imax = n[0];
    Maxop_I = I[0];
    Eta_Imax = Eta[0];
    Pout_Imax = Pout[0];

    const double start = 0.992 * Om_min;
    const double step = (w0 - start) / 48;
    Etamax = 0;
    IndexAtEtamax = 0;  // never the index of an earlier drive's curve
    double w = start;
    for (int i = 0; i < CurvePoints; ++i) {
        Kennwerte(i, w);
        w = i <= 45 ? w + step : w + step / 2;
        const auto k = static_cast<size_t>(i);
        if (Eta[k] > Etamax) {
            Etamax = Eta[k];
            IndexAtEtamax = i;
        }
        if (i == 10)
            Zm = Z;
    }
    HasKennwerte = true;
}

// ---------------------------------------------------------------------------
// Operating point
// ---------------------------------------------------------------------------

double DriveSet::Power(double voltage, double w) const
{
    const double current = (voltage - m.ke * w) / (m.R + m.K * w + m.RLoss);
    return (m.ke * current - (m.kL * w + m.MvK)) * gear_eta * w;
}

void DriveSet::ClearOperatingPoint()
{
    Motor_n = Prop_I = Prop_Pout = Prop_Eta = Thrust = Vopt = Vpitch = 0;
}

double DriveSet::OperatingPoint(double rho)
{
    if (p.id < 1) {
        // No propeller: the motor runs at the propeller speed given from outside. The
        // voltage follows the current linearly, so the balance has a closed form (the
        // fixed-point iteration on the voltage diverges when the pack's resistance
        // exceeds the motor's).
        const double w = Prop_n * pi / 30 * gear_ratio;
        const double Zw = m.R + m.K * w + m.RLoss;
        const double U0 = bat.GetU(0);
        double voltage = 0;
        if (std::fabs(U0) >= 0.0001) {
            const double Rb = bat.SourceResistance();
            voltage = U0 - Rb * (U0 - m.ke * w) / (Zw + Rb);
        }
        ClearOperatingPoint();
        Motor_n = w * 30 / pi;
        Prop_I = (voltage - m.ke * w) / Zw;
        Prop_Pout = (m.ke * Prop_I - (m.kL * w + m.MvK)) * gear_eta * w;
        Prop_Eta = Prop_Pout / Prop_I / voltage * 100;
        return voltage;
    }

    // Results of an earlier computation never stand beside the flags of this one.
    ClearOperatingPoint();
    const double pcReduced = p.pc * std::pow(1000.0, -p.pd);
    const auto propSpeedAt = [&](double power) {
        return std::pow((power / pcReduced) / rho * p.RhoPwr, 1 / p.pd);
    };

    const double U0 = bat.GetU(0);
    double Ilow = (U0 - m.ke * Om0) / (m.R + m.K * Om0 + m.RLoss);
    const double Ulow = bat.GetU(Ilow);
    double Ihigh = std::min(m.ILimit, bat.GetImax());
    const double Uhigh = bat.GetU(Ihigh);
    const double nlow = (30 / pi) * (Ulow - Ilow * m.R - Ilow * m.RLoss) / (Ilow * m.K + m.ke);
    const double nhigh =
        std::max(0.0, (30 / pi) * (Uhigh - Ihigh * m.R - Ihigh * m.RLoss) / (Ihigh * m.K + m.ke));

    // The motor gives more than the propeller takes even at the lowest current.
    const double np = propSpeedAt(Power(Ulow, nlow * pi / 30));
    if (nlow < np * gear_ratio) {
        Prop_n = -1;
        return Ulow;
    }
    // The propeller takes more than the motor gives even at the current limit.
    const double nm = propSpeedAt(Power(Uhigh, nhigh * pi / 30)) * gear_ratio;
    if (nm < nhigh) {
        Prop_n = 0;
        Prop_I = (Uhigh - m.ke * nm * pi / 30) / (m.R + m.RLoss + m.K * nm * pi / 30);
        return Uhigh;
    }

    // Bisection on the current.
    int count = 0;
    double Pmot = 0, Pprop = 0, current = 0, voltage = 0, speed = 0;
    while (!(std::fabs(1 - Pmot / Pprop) < 0.001) && count <= 1000) {
        current = (Ilow + Ihigh) / 2;
        voltage = bat.GetU(current);
        speed = (30 / pi) * (voltage - current * m.R - current * m.RLoss) / (current * m.K + m.ke);
        Pmot = (m.ke * current - m.kL * speed * pi / 30 - m.MvK) * (speed * pi / 30) * gear_eta;
        Prop_n = speed / gear_ratio;
        Pprop = DriveLaws::PropellerLaw(p.pc, p.pd, Prop_n, rho, p.RhoPwr);
        if (Pmot < Pprop)
            Ilow = current;
        else
            Ihigh = current;
        ++count;
    }
    Motor_n = speed;
    Prop_I = current;
    Prop_Pout = Pmot;
    if (count > 1000) {
        Host().ComputationError(*this, ComputationErrorText(m.Name));
        return 0;
    }
    Prop_Eta = Prop_Pout / Prop_I / voltage * 100;
    Thrust = DriveLaws::PropellerLaw(p.pa, p.pb, Prop_n, rho, p.RhoThr);
    Vopt = p.Dia * (-0.000384848) * (0.07 - p.Pitch / p.Dia) * Prop_n;
    Vpitch = p.Pitch * 2.54 * Prop_n * 60 / 100000;
    return voltage;
}

void DriveSet::ClearResults()
{
    ClearOperatingPoint();
    U = 0;
    Prop_n = 0;
    Om0 = Om_Imax = Om_min = 0;
    Eta_Imax = Pout_Imax = Maxop_I = Etamax = n_Imax = Z = Zm = ns = 0;
    IndexAtEtamax = 0;
    n.fill(0);
    I.fill(0);
    Eta.fill(0);
    Pout.fill(0);
    HasKennwerte = false;
}

void DriveSet::CalculateOp()
{
    if (m.id < 1) {
        // A drive whose motor row is missing has nothing to compute: its results are
        // none (never those of the motor held before), and no motor is evaluated or stored.
        ClearResults();
        return;
    }
    m.SetRLoss(esc_id > 0 ? &esc : nullptr);
    gear_ratio = gear.ratio / m.g.ratio;
    gear_eta = gear.eta / m.g.eta;
    m.KenndatenDiff();
    U = bat.GetU(0);
    HasKennwerte = false;
    Kennwerte50();
    const double rho = Host().Settings().rho;
    U = OperatingPoint(rho);
    if (bat.id > 1) {
        // A pack sags under load: the curves at the operating voltage.
        HasKennwerte = false;
        Kennwerte50();
    }
}

void DriveSet::CalculateAndDisplay()
{
    CalculateOp();
    if (U > 0) {
        Globals::IsOpen = true;
        Host().Result2Display(*this);
    } else {
        Host().NoResult2Display(*this);
    }
}

// ---------------------------------------------------------------------------
// Reliability
// ---------------------------------------------------------------------------

double DriveSet::Reliability() const
{
    const Auswertung& a = m.a;
    double s = 0;
    const int points = std::min(a.mpt, Auswertung::Slots);
    for (int i = 0; i < points; ++i) {
        const auto k = static_cast<size_t>(i);
        if (a.Om[k] > 0)
            s = s + 0.05 - std::min(0.05, std::fabs(a.I_Diff[k]));
    }
    s = std::log(1 + 5.727606094863483 * s);
    if (!a.IsNoLoad[1])
        s = s * 0.95;
    s = s * std::min(1.0, m.PSpread / 1.4);
    const double f = std::min(1.0, 1.1 / m.USpread);
    s = s * (1 - (1 - f) / 2);
    if (esc_id != m.mesc_id)
        s = s * 0.75;
    double g = 1;
    if (m.R > 0) {
        g = m.K * m.max_motorOm / m.R;
        if (g > 1)
            g = 1 / g;
    }
    const double g2 = 1 - ((1 - g) / 2) * ((1 - g) / 2);
    s = s * g2;
    double v = 1;
    if (U > m.Umax)
        v = (m.Umax / U) * g2;
    else if (U < m.UMin)
        v = (U / m.UMin) * g2;
    s = s * (1 - (1 - v) / 3);
    // A figure that is no number (spreads of points without power) rates 0.
    return std::isfinite(s) ? std::max(0.0, s) : 0.0;
}

// ---------------------------------------------------------------------------
// Propeller suggestions, estimates and the drive scan
// ---------------------------------------------------------------------------

std::optional<SpeedRange> DriveSet::n100WRange()
{
    if (!HasKennwerte) {
        U = bat.GetU(0);
        Kennwerte50();
    }
    // The speeds at which a propeller loading the motor at its current limit, and at its
    // best efficiency, would absorb 100 W (cube law of propeller power).
    const auto k = static_cast<size_t>(IndexAtEtamax);
    const double lower = std::round(n_Imax * std::pow(100 / Pout_Imax, 1.0 / 3));
    const double upper = std::round(n[k] * std::pow(100 / Pout[k], 1.0 / 3));
    if (!std::isfinite(lower) || !std::isfinite(upper) || !(lower < upper))
        return std::nullopt;
    return SpeedRange{static_cast<qint64>(lower), static_cast<qint64>(upper)};
}

bool DriveSet::WithinRange()
{
    if (!HasKennwerte)
        Kennwerte50();
    const double nE = n[static_cast<size_t>(IndexAtEtamax)];
    const double lower = n_Imax + (nE - n_Imax) / 10;
    return lower <= Prop_n && Prop_n <= nE && Prop_n < p.maxn;
}

int DriveSet::FitProp()
{
    const DriveHost& host = Host();
    const std::optional<SpeedRange> range = n100WRange();
    if (db == nullptr)
        return 0;
    // Fixed propellers are let through by box 0, folding ones by box 1; box 2 asks for
    // bookmarked ones only. Without the propellers (they could not be read: the
    // engine's message has been shown) there is none to fit.
    const bool fixed = host.PropFilterTicked(0);
    const bool folding = host.PropFilterTicked(1);
    const bool bookmarkedOnly = host.PropFilterTicked(2);
    const ComponentTables& tables = Tables();
    return tables.choice ? tables.choice->Middle(folding, fixed, bookmarkedOnly, range) : 0;
}

double DriveSet::AverageU() const
{
    const Auswertung& a = m.a;
    if (m.meas == 1)
        return a.Um[0];
    // Point 0 never enters the mean; a motor without loaded points from 1 on has none (0).
    double sum = 0;
    int count = 0;
    const int points = std::min(m.meas, Auswertung::Slots);
    for (int i = 1; i < points; ++i) {
        const auto k = static_cast<size_t>(i);
        if (!a.IsNoLoad[k]) {
            sum += a.Um[k];
            ++count;
        }
    }
    return count > 0 ? sum / count : 0.0;
}

double DriveSet::EstimatedThrust(double rho)
{
    // A folding sibling of the same name and size with a thrust law of its own.
    const int sibling = db == nullptr ? 0
        : db->GetID(QStringLiteral("select myid from Props where name=? and Dia=? and Pitch=? "
                                   "and Hub>0 and a>0 and b>0"),
                    {p.Name, p.Dia, p.Pitch});
    if (sibling < 1) {
        // Momentum of the air the propeller moves.
        const double d = p.Dia * 0.0254;
        const double P = Prop_Pout;
        const double T0 = std::cbrt((2 * rho * pi / 4) * d * d * P * P);
        return T0 * 0.54 / std::pow(std::max(0.45, p.Pitch / p.Dia), 0.5) * 101.971623;
    }
    Propeller s(db);
    s.DB2P(sibling);
    const double span = s.Dia * 25.4;
    const double k = (span + p.Hub - s.Hub) * (span + p.Hub - s.Hub) / (span * span);
    // The sibling's law as measured, without scaling to the air density.
    return DriveLaws::PropellerLaw(k * s.pa, s.pb, Prop_n);
}

QString DriveSet::ComputationErrorText(const QString& motor)
{
    return ShownText::Isolated(motor) + QStringLiteral(": Computation error");
}
