/*
 * Turns measurements into propeller constants and answers queries on stored measurements. Fit
 * brings its pairs to one density with AtDensity before Propeller::CalcConstants sees them.
 * PowerOfMeasurements and SeedFromPoint both get their power from ShaftPower, which uses
 * ModelCurrent; before that call the motor needs its controller, gearbox and RLoss set, in this
 * order. HubFactor stands alone, and the Tolva queries share only the pusher filter.
 */
#include "model/PropellerFit.h"

#include "core/ClassDB.h"
#include "core/Globals.h"
#include "model/Motor.h"
#include "model/Propeller.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace PropellerFit {

double AtDensity(const Pair& p, double rho)
{
    // A pair measured in the reference air keeps its value exactly.
    return p.value * (rho / Globals::CalcRho(p.altitude, p.temperature));
}

bool Result::Usable() const
{
    // The count is taken before the fit, so a positive count alone does not show that the fit gave
    // numbers; the finite checks cover that.
    return used > 0 && std::isfinite(factor) && std::isfinite(exponent) && factor > 0 && exponent > 0;
}

Result Fit(const std::vector<Pair>& pairs, double rho, bool power)
{
    std::vector<double> speeds, values;
    Result r;
    for (const Pair& p : pairs) {
        speeds.push_back(p.speed);
        values.push_back(AtDensity(p, rho));
        // All pairs are passed on to the fit; this only counts those it can use. A scaled value
        // that is NaN fails the comparison and is not counted.
        if (p.speed > 0 && values.back() > 0)
            ++r.used;
    }
    // Must be set before the call, which takes r.exponent as its start value.
    r.exponent = power ? 3 : 2;
    Propeller::CalcConstants(speeds, values, r.factor, r.exponent);
    return r;
}

double ModelCurrent(const Motor& m, double u, double omega)
{
    // With u = 10, ke = 0.01, omega = 500 and a denominator of 0.1 this gives (10 - 5)/0.1 = 50 A.
    return (u - m.ke * omega) / (m.R + m.K * omega + m.RLoss);
}

double ShaftPower(const Motor& m, double u, double omega, double eta)
{
    // The loss torque kL*omega + MvK comes off before the power is formed: at 50 A, ke = 0.01,
    // losses of 0.05, omega = 500 and eta = 0.9 the result is (0.5 - 0.05)*500*0.9 = 202.5 W.
    return (m.ke * ModelCurrent(m, u, omega) - (m.kL * omega + m.MvK)) * omega * eta;
}

std::optional<std::vector<MeasuredPower>> PowerOfMeasurements(ClassDB& db, int propId)
{
    // The order by motor_id lets the loop below load each motor once for its whole run of points.
    auto rs = db.GetRecordSet(
        QStringLiteral("select motor_id,U,n,Alt,Temp from MData where prop_id=? and IsNoLoad=0 order by motor_id,myid"),
        {propId});
    if (!rs)
        return std::nullopt;
    std::vector<MeasuredPower> points;
    for (; !rs->AtEnd(); rs->MoveNext())
        points.push_back({rs->Int(QStringLiteral("motor_id")), rs->Double(QStringLiteral("U")),
                          rs->Double(QStringLiteral("n")), rs->Double(QStringLiteral("Alt")),
                          rs->Double(QStringLiteral("Temp")), std::nullopt});
    Motor m(&db);
    int loaded = -1;
    bool found = false;
    for (MeasuredPower& p : points) {
        if (p.motorId != loaded) {
            // Each motor with its own measuring speed controller and gearbox.
            loaded = p.motorId;
            found = p.motorId > 0 && m.DB2M(p.motorId) > 0;
            if (found) {
                // DB2M supplies both ids, so these loads follow it, and SetRLoss needs the
                // controller already loaded.
                m.mesc_id = m.esc.DB2ESC(m.mesc_id);
                m.mgear_id = m.g.DB2G(m.mgear_id);
                m.SetRLoss(&m.esc);
            }
        }
        // Points of a motor not found keep an empty power. The factor pi/30 turns rpm into rad/s:
        // 3000 rpm is about 314.
        if (found)
            p.power = ShaftPower(m, p.u, p.n * std::numbers::pi / 30, m.g.eta);
    }
    return points;
}

std::optional<PowerSeed> SeedFromPoint(Motor& m, int k)
{
    if (m.kL == 0 || k < 0 || k >= Auswertung::MaxPoints)
        return std::nullopt;
    m.mesc_id = m.esc.DB2ESC(m.mesc_id);
    m.mgear_id = m.g.DB2G(m.mgear_id);
    m.SetRLoss(&m.esc);
    const auto i = static_cast<size_t>(k);
    const double omega = m.a.Om[i];
    const double power = ShaftPower(m, m.a.Um[i], omega, m.g.eta);
    // The law holds in the air of the point itself.
    const Pair pair{omega * 30 / std::numbers::pi, power, m.a.Alt[i], m.a.Temp[i]};
    // Fitting at the pair's own density makes the scale 1. For example, 200 W at 5000 rpm gives a
    // factor of 200/5^3 = 1.6.
    PowerSeed seed{Fit({pair}, Globals::CalcRho(pair.altitude, pair.temperature), true), pair.altitude,
                   pair.temperature};
    if (!seed.fit.Usable())
        return std::nullopt;
    return seed;
}

double HubFactor(double dia, double dHub)
{
    const double L = dia * 25.4 - 15;
    // Written as a negation so that a NaN diameter is caught too.
    if (!(L > 0) || L + dHub == 0)
        return std::numeric_limits<double>::quiet_NaN();
    // Example: dia = 10 gives L = 239; a hub 10 mm larger gives about 0.849.
    return std::pow(L, 5) / std::pow(L + dHub, 5) * (dHub / L + 1);
}

}

namespace PropellerFit {

bool HasTolvaData(ClassDB& db)
{
    for (const QString& table : db.GetTabs().split(QLatin1Char(',')))
        if (table.trimmed().compare(QLatin1String("TolvaData"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {
QString PusherCondition(bool pushers)
{
    // Starts with "and", so it can only follow an existing where condition.
    return pushers ? QStringLiteral(" and Notes like '%pusher%'") : QString();
}
}

std::optional<QStringList> TolvaNames(ClassDB& db, bool pushers)
{
    auto rs = db.GetRecordSet(QStringLiteral("select Propname from TolvaData where Thrust>0") + PusherCondition(pushers)
                              + QStringLiteral(" order by Dia,Pitch,Propname"));
    if (!rs)
        return std::nullopt;
    QStringList names;
    for (; !rs->AtEnd(); rs->MoveNext()) {
        const QString name = rs->Text(QStringLiteral("Propname"));
        // Only the name kept last is compared, which relies on the sort order; the first spelling
        // met is the one kept.
        if (names.isEmpty() || names.last().compare(name, Qt::CaseInsensitive) != 0)
            names << name;
    }
    return names;
}

std::optional<std::vector<TolvaThrust>> TolvaMeasurements(ClassDB& db, const QString& name, bool pushers)
{
    auto rs = db.GetRecordSet(QStringLiteral("select rpm,Thrust from TolvaData where Propname=? and Thrust>0")
                                  + PusherCondition(pushers) + QStringLiteral(" order by Thrust"),
                              {name});
    if (!rs)
        return std::nullopt;
    std::vector<TolvaThrust> rows;
    for (; !rs->AtEnd(); rs->MoveNext())
        rows.push_back({Globals::ToInt(rs->Double(QStringLiteral("rpm"))), rs->Double(QStringLiteral("Thrust"))});
    return rows;
}

}
