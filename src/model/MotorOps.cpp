#include "model/MotorOps.h"

#include "core/ClassDB.h"
#include "core/Globals.h"
#include "core/Schema.h"
#include "model/DriveSet.h"
#include "model/Motor.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace MotorOps {

namespace {

constexpr double RpmPerRadPerSecond = 9.549296585513721;  // 30/pi

const QString Insufficient = QStringLiteral("Insufficient data. Quarnel cannot compute motor characteristics.");

QString Line(int k) { return QStringLiteral("Line ") + QString::number(k + 1) + QStringLiteral(": "); }

// One measured quantity of a point: its name in a message, its value and its limits.
struct Quantity {
    const char* name;
    double value;
    double min;
    double max;
    const char* unit;
};

// Two speeds in rpm as the lines show them, to two decimals: a line typed as another
// line shows holds the same measurement.
bool SameSpeedShown(double aRpm, double bRpm)
{
    return std::round(aRpm * 100) == std::round(bRpm * 100);
}

bool Finite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Every number the motor's row and its points store, and the constants the drive reads.
bool StoresOnlyNumbers(const Motor& m)
{
    if (!Finite({m.Kv, m.Rm, m.K, m.MvK, m.kL, m.ke, m.R, m.Imax, m.Weight, m.StatDia, m.StatH, m.Turns, m.WireDia}))
        return false;
    for (int k = 0; k < m.a.Points(); ++k) {
        const auto p = static_cast<size_t>(k);
        if (!Finite({m.a.Um[p], m.a.Im[p], m.a.Om[p], m.a.Alt[p], m.a.Temp[p]}))
            return false;
    }
    return true;
}

// The drive row takes the name of its motor as the motor's row holds it: the motor's
// name as read may be cut short (at a NUL byte).
bool TakeMotorsName(ClassDB& db, int driveId, int motorId)
{
    return db.Execute(QStringLiteral("update DriveSets set Name=(select Name from Motors where myid=?) where myid=? and "
                                     "Name is not (select Name from Motors where myid=?)"),
                      {motorId, driveId, motorId});
}

// The motor's first drive row takes its name and speed controller; without one the
// motor gets its default drive.
bool StoreDriveRow(ClassDB& db, const Motor& m)
{
    DriveSet drive(nullptr, &db);
    const int driveId = db.GetID(QStringLiteral("select myid from DriveSets where mot_id=? order by myid"), {m.id});
    if (driveId == 0 && !db.LastError().isEmpty())
        return false;
    if (driveId > 0 && drive.DB2Drv(driveId) == driveId) {
        drive.Name = m.Name;
        drive.esc_id = m.mesc_id;
        return drive.Drv2DB() && TakeMotorsName(db, drive.id, m.id);
    }
    drive.id = 0;
    drive.tbs = m.tbs;
    drive.Name = m.Name;
    drive.Remarks = m.Remarks;
    drive.bookmarked = m.bookmarked;
    drive.ts = m.ts;
    drive.esc_id = m.mesc_id;
    drive.gear_id = std::max(1, m.mgear_id);
    drive.bat_id = 1;
    drive.bat_U = 10.0;
    drive.mot_id = m.id;
    drive.prop_id = 0;
    drive.Imatch = 0;
    drive.Weight = 0;
    return drive.Drv2DB() && TakeMotorsName(db, drive.id, m.id);
}

}

QString PointValueRefusal(const Auswertung& a, int points)
{
    for (int k = 0; k < std::min(points, Auswertung::MaxPoints); ++k) {
        const auto p = static_cast<size_t>(k);
        const Quantity quantities[] = {
            {"voltage", a.Um[p], 0, MaxVoltage, "V"},
            {"speed", a.Om[p] * RpmPerRadPerSecond, 0, MaxRpm, "rpm"},
            {"current", a.Im[p], 0, MaxCurrent, "A"},
            {"altitude", a.Alt[p], MinAltitude, MaxAltitude, "m"},
            {"temperature", a.Temp[p], MinTemperature, MaxTemperature, "\u00B0C"},
        };
        for (const Quantity& q : quantities)
            if (!(q.value >= q.min && q.value <= q.max))   // a value that is no number fails too
                return Line(k) + QStringLiteral("the ") + QLatin1String(q.name) + QStringLiteral(" must lie between ")
                    + QString::number(q.min, 'f', 0) + QStringLiteral(" and ") + QString::number(q.max, 'f', 0) + QLatin1Char(' ')
                    + QString::fromUtf8(q.unit) + QLatin1Char('.');
    }
    return {};
}

QString PointsRefusal(const Auswertung& a, int points)
{
    points = std::min(points, Auswertung::MaxPoints);
    if (QString refusal = PointValueRefusal(a, points); !refusal.isEmpty())
        return refusal;
    for (int k = 0; k < points; ++k) {
        const auto p = static_cast<size_t>(k);
        if (k > 0 && !(a.Um[p] > 0))
            return Line(k) + QStringLiteral("the voltage must be above 0.");
        if (k > 0 && !(a.Im[p] > 0))
            return Line(k) + QStringLiteral("the current must be above 0.");
        if (points >= 2 && !(a.Om[p] > 0))
            return Line(k) + QStringLiteral("the speed must be above 0.");
    }
    for (int i = 0; i < points; ++i)
        for (int j = i + 1; j < points; ++j) {
            const auto p = static_cast<size_t>(i), q = static_cast<size_t>(j);
            if (a.Um[p] == a.Um[q] && a.Im[p] == a.Im[q] && SameSpeedShown(a.SpeedRpm(p), a.SpeedRpm(q)))
                return QStringLiteral("Lines ") + QString::number(i + 1) + QStringLiteral(" and ")
                    + QString::number(j + 1) + QStringLiteral(" hold the same measurement.");
        }
    return {};
}

QString FirstSetRefusal(const Auswertung& a)
{
    if (a.Um[0] > 0 && a.Im[0] > 0)
        return {};
    return QStringLiteral("You must at least register no load voltage and current in the first set.");
}

QString DeriveFromFirstPoint(Motor& m)
{
    m.R = 1.5 * m.Rm + 0.003;
    m.K = 0;
    if (m.a.Om[0] > 0)
        m.Kv = m.a.Om[0] * RpmPerRadPerSecond / (m.a.Um[0] - m.R * m.a.Im[0]);
    // A voltage equal to the resistive drop gives no finite Kv: refused like a Kv of 0.
    if (!(std::isfinite(m.Kv) && m.Kv > 0 && std::isfinite(m.R) && m.R > 0)) {
        m.ke = 0;
        return QStringLiteral("You must register Kv and Rm, if no further measurement data are available");
    }
    m.ke = RpmPerRadPerSecond / m.Kv;
    return {};
}

Result Store(ClassDB& db, Motor& m)
{
    const Motor before = m;
    ClassDB::Batch batch(db);   // a savepoint inside the caller's transaction
    const auto fail = [&](const QString& refusal) {
        batch.Rollback();
        m = before;
        return Result{false, refusal};
    };
    // The row is written with the speed controller as it is stored now.
    m.mesc_id = m.esc.DB2ESC(m.mesc_id);
    if (!m.M2DB() || !m.A2DB(m.id))
        return fail({});
    m.SetRLoss(&m.esc);
    if (!m.KenndatenWarning() || !StoresOnlyNumbers(m))
        return fail(Insufficient);
    if (!StoreDriveRow(db, m) || !batch.Commit())
        return fail({});
    return {true, {}};
}

}
