// The evaluation of a motor: the fit of its constants to its measured points
// (the arithmetic is Auswertung's), storing the motor with its points, the figures
// for the drive calculation and the measurement warning.

#include "model/Motor.h"

#include "core/ClassDB.h"
#include "core/Globals.h"
#include "core/RowStream.h"
#include "model/MotorStream.h"

#include <type_traits>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

bool RowHolds(const Motor& m, const RowStream& row, bool evaluatedOnly);

Auswertung::Constants ConstantsOf(const Motor& m)
{
    Auswertung::Constants c;
    c.ke = m.ke;
    c.R = m.R;
    c.K = m.K;
    c.MvK = m.MvK;
    c.kL = m.kL;
    return c;
}

// The fit of ke, R and K to the points: the motor's top speed (after its own
// gearbox) is set first, the constants only when a candidate is chosen.
bool FitConstants(Motor& m)
{
    if (m.a.Points() <= 0)
        return false;
    // The ratio of the motor's own gearbox: 0 when its row is missing.
    double ratio = 0;
    if (m.db) {
        const auto gears = RecordIO::KeptTable(*m.db, Gearbox::Fields());
        if (const Gearbox* gear = gears ? gears->Find(m.mgear_id) : nullptr)
            ratio = gear->ratio;
    }
    const double top = m.a.TopSpeed();
    m.max_motorOm = std::isfinite(top * ratio) ? top * ratio : 0;
    Auswertung::Constants c = ConstantsOf(m);
    if (!m.a.Eval_All(m.max_motorOm, m.RLoss, c))
        return false;
    m.ke = c.ke;
    m.R = c.R;
    m.K = c.K;
    return true;
}

// The loss constants MvK and kL from the no-load points.
void FitLosses(Motor& m)
{
    Auswertung::Constants c = ConstantsOf(m);
    m.a.A_Loss(c);
    m.MvK = c.MvK;
    m.kL = c.kL;
}

} // namespace

bool Motor::Kenndaten()
{
    if (!EvaluatePoints())
        return false;
    if (!db)
        return StoreEvaluation();
    // An evaluation on the way of a drive's computation: a read-only document keeps it
    // in memory. One that keeps nothing there (too large for it) computes with the
    // constants as evaluated, and evaluates again at the motor's next load.
    ClassDB::ComputedWrites computed(*db);
    // Showing a drive writes nothing: an evaluation its rows already hold (a motor whose
    // points give no loss constants is evaluated at every computation) is not stored again.
    if (EvaluationHeld())
        return true;
    return StoreEvaluation() || (db->ReadOnly() && !db->InMemory());
}

bool Motor::EvaluationHeld()
{
    if (!db || id < 1)
        return false;
    RowStream row(*db, Fields().byId, {id});
    return row.Next() && RowHolds(*this, row, false) && PointsHeld(id);
}

bool Motor::EvaluatePoints()
{
    a.SubtractRLoss(RLoss);
    if (meas < 2) {
        FitLosses(*this);
    } else {
        if (!FitConstants(*this))
            return false;
        FitLosses(*this);
        Kv = (30 / ke) / std::numbers::pi;
        Rm = R;
    }
    return true;
}

bool Motor::StoreEvaluation()
{
    // The motor's row and its points are stored together or not at all.
    if (!db)
        return false;
    const int oldId = id;
    ClassDB::Batch batch(*db);
    if (!M2DB() || !A2DB(id) || !batch.Commit()) {
        batch.Rollback();
        id = oldId;
        return false;
    }
    return true;
}

namespace {

// The name of the Motors column that holds a field of the motor.
template <typename Member>
QString ColumnOf(Member Motor::*member)
{
    for (const RecordIO::Field<Motor>& f : Motor::Fields().fields) {
        if constexpr (std::is_same_v<Member, double>) {
            if (f.number == member)
                return f.column;
        } else if constexpr (std::is_same_v<Member, int>) {
            if (f.integer == member)
                return f.column;
        } else {
            if (f.text == member)
                return f.column;
        }
    }
    return {};
}

// The update of what an evaluation changes of a motor's row, by rowid, with the values
// of EvaluatedValues.
// The Motors columns an evaluation changes.
const QStringList& EvaluatedColumns()
{
    static const QStringList columns = {ColumnOf(&Motor::Kv),   ColumnOf(&Motor::Rm),      ColumnOf(&Motor::K),
                                        ColumnOf(&Motor::MvK),  ColumnOf(&Motor::kL),      ColumnOf(&Motor::meas),
                                        ColumnOf(&Motor::mesc_id), ColumnOf(&Motor::ts)};
    return columns;
}

QString EvaluationUpdate()
{
    return QStringLiteral("update ") + Motor::Fields().table + QStringLiteral(" set ")
        + EvaluatedColumns().join(QStringLiteral("=?,")) + QStringLiteral("=? where rowid=?");
}

// Whether column `c` of the stream's row holds field `f` as a store would write it: as
// it reads (RecordIO::Holds), and not empty (which reads as 0 or no time, and which a
// store fills).
bool HeldAsWritten(const Motor& m, const RecordIO::Field<Motor>& f, const RowStream& row, int c)
{
    return row.Type(c) != RowStream::Null && RecordIO::Holds(m, f, row, c);
}

// Whether the stream's row (the columns of Motor::Fields()) holds the columns an
// evaluation writes as the motor would write them, and, unless `evaluatedOnly`, every
// other written column as it reads.
bool RowHolds(const Motor& m, const RowStream& row, bool evaluatedOnly)
{
    int c = 0;
    for (const RecordIO::Field<Motor>& f : Motor::Fields().fields) {
        if (f.written) {
            const bool evaluated = EvaluatedColumns().contains(f.column);
            if (evaluated ? !HeldAsWritten(m, f, row, c) : !evaluatedOnly && !RecordIO::Holds(m, f, row, c))
                return false;
        }
        ++c;
    }
    return true;
}

QVariantList EvaluatedValues(const Motor& m, qint64 row)
{
    // As the motor's full write holds them (RecordIO::Write).
    return {m.Kv, m.Rm, m.K, m.MvK, m.kL, qint64(m.meas), qint64(m.mesc_id), RecordIO::TsValue(m.ts), row};
}

} // namespace

Motor::EvaluationWrites::EvaluationWrites(ClassDB& db) : motor_(db, EvaluationUpdate()), point_(db, PointUpdate()) {}

bool Motor::EvaluationWrites::Store(Motor& m, qint64 motorRow, MotorStream& read, const RowStream* asRead)
{
    // A motor whose rows are not all known is stored as a single evaluation is.
    if (motorRow == 0 || m.id < 1 || m.pointRows.motorId != m.id || m.a.motor_id != m.id)
        return m.StoreEvaluation();
    if ((!asRead || !RowHolds(m, *asRead, true)) && !motor_.Run(EvaluatedValues(m, motorRow)))
        return false;
    for (int k = 0; k < m.a.Points(); ++k) {
        const auto slot = static_cast<size_t>(k);
        if (m.pointRows.held[slot])
            continue;
        QVariantList values = m.PointValues(k);
        values << m.pointRows.row[slot];
        if (!point_.Run(values))
            return false;
    }
    // Rows of this motor only, in place, none of their keys.
    read.WrittenBehind();
    return true;
}

bool Motor::KenndatenDiff()
{
    if (kL == 0) {
        if (!Kenndaten())
            return false;
    } else if (meas > 1) {
        a.SubtractRLoss(RLoss);
        a.A_I_Diff(ConstantsOf(*this), RLoss);
    }

    UMin = 9999999.0;
    Umax = 0;
    max_motorOm = 0;
    double Pmin = 9999999.0, Pmax = 0;
    for (size_t k = 0; k < static_cast<size_t>(a.Points()); ++k) {
        if (!a.IsNoLoad[k]) {
            UMin = std::min(UMin, a.Un[k]);
            Umax = std::max(Umax, a.Un[k]);
            const double p = a.Un[k] * a.Im[k];
            Pmin = std::min(Pmin, p);
            Pmax = std::max(Pmax, p);
        }
        if (a.Om[k] > max_motorOm)
            max_motorOm = a.Om[k];
    }
    PSpread = Pmax / Pmin;
    USpread = Umax / UMin;
    return true;
}

double Motor::ComputePwr(int i) const
{
    if (i < 0 || i >= Auswertung::MaxPoints)
        return 0;
    const auto p = static_cast<size_t>(i);
    return (ke * a.Im[p] - (kL * a.Om[p] + MvK)) * g.eta * a.Om[p];
}

bool Motor::KenndatenWarning()
{
    if (!KenndatenDiff())
        return false;

    // The speed at which the load of each loaded point would take 100 W (cube law);
    // 0 for a point that delivers no power.
    Prop_n100W.clear();
    for (int k = 0; k < a.Points(); ++k) {
        if (a.IsNoLoad[static_cast<size_t>(k)])
            continue;
        const double P = ComputePwr(k);
        const double rpm = a.Om[static_cast<size_t>(k)] * 30 / std::numbers::pi;
        Prop_n100W.push_back(P > 0 ? Globals::ToInt(std::round(rpm * std::cbrt(100 / P))) : 0);
    }
    bool similar = false;
    for (size_t i = 0; i < Prop_n100W.size() && !similar; ++i)
        for (size_t j = i + 1; j < Prop_n100W.size() && !similar; ++j)
            if (Prop_n100W[i] != 0 && Prop_n100W[j] != 0)
                similar = std::fabs(double(Prop_n100W[i]) / double(Prop_n100W[j]) - 1) < 0.03;

    Report.clear();
    if (PSpread < 1.25)
        Report = QStringLiteral("The load range is very small.\r\rResults outside this range may not be accurate.");
    else if (USpread > 1.25)
        Report = QStringLiteral("The voltage range is too large.\r\rVoltages should not differ by more than 20%, "
                                "otherwise Computation accuracy may be reduced.");
    else if (similar)
        Report = QStringLiteral("Loads seem to be similar.\r\rPlease use strongly differing loads at preferably "
                                "constant supply voltage. ");
    return true;
}
