/*
 * Ties a motor to its row of table Motors and computes the values that are not stored there.
 * Loading runs Derive after the columns are read, since ke and R depend on Kv, Rm and meas.
 * SetMeasuringController prepares the current limit and loss resistance from the loaded values,
 * and Reconfig scales another motor's constants to a new winding.
 */
#include "model/Motor.h"

#include "model/RecordIO.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double RpmPerRadPerSecond = 9.549296585513721;  // 30/pi
constexpr double Sqrt3 = 1.7320508075688772;
}

Motor::Motor(ClassDB* database) : g(database), esc(database), db(database) {}

const RecordIO::Mapping<Motor>& Motor::Fields()
{
    using namespace RecordIO;
    static const Mapping<Motor> fields("Motors", {
        Integer("myid", &Motor::id),
        Integer("tbs", &Motor::tbs),
        Text("Name", &Motor::Name),
        Text("Rem", &Motor::Remarks),
        Flag("custom", &Motor::custom),
        Integer("meas", &Motor::meas),
        Flag("match", &Motor::bookmarked),
        Number("StatDia", &Motor::StatDia),
        Number("StatH", &Motor::StatH),
        Number("Turns", &Motor::Turns),
        Number("WireDia", &Motor::WireDia),
        Integer("Delta", &Motor::Delta),
        Number("Imax", &Motor::Imax),
        Number("Weight", &Motor::Weight),
        Integer("mgear_id", &Motor::mgear_id),
        Integer("mesc_id", &Motor::mesc_id),
        Number("kV", &Motor::Kv),
        Number("Rm", &Motor::Rm),
        Number("K", &Motor::K),
        Number("MvK", &Motor::MvK),
        Number("kL", &Motor::kL),
        Timestamp("ts", &Motor::ts),
    });
    return fields;
}

int Motor::DB2M(int newId)
{
    RecordIO::LoadRecord(*this, Fields(), newId, &Motor::Derive);
    return id;
}

bool Motor::M2DB() { return RecordIO::SaveRecord(*this, Fields(), &Motor::Mot2Rec); }

void Motor::Rec2M(const DatabaseRecord& r)
{
    RecordIO::Read(*this, Fields(), r);
    Derive();
}

void Motor::Derive()
{
    // A motor without a speed constant has no voltage constant either (not infinity).
    ke = Kv != 0.0 ? RpmPerRadPerSecond / Kv : 0.0;
    // Below two measured points R is estimated from the registered value: Rm 0.02 gives 0.033.
    // From two points on, Rm is used as it is.
    R = meas < 2 ? Rm * 1.5 + 0.003 : Rm;
}

DatabaseRecord& Motor::Mot2Rec(DatabaseRecord& r) const { return RecordIO::Write(*this, Fields(), r); }

void Motor::SetMeasuringController()
{
    // ExcImax must be set before this call; at its initial 0 the limit is 0.
    ILimit = Imax * ExcImax;
    if (mesc_id > 0) {
        mesc_id = esc.DB2ESC(mesc_id);
        SetRLoss(&esc);
    } else {
        SetRLoss(nullptr);
    }
}

// Takes the first source that gives a value: the controller's resistance, its Imax, 0.8 of its
// Ipeak, 1.5 times the motor's Imax, then a fixed 0.005. The wiring is added last, because a zero
// RLoss marks "nothing found yet" until then. A controller R of 2 gives 0.002, and with a motor
// Imax of 40 the result is 0.005.
void Motor::SetRLoss(const ESControl* controller)
{
    RLoss = 0;
    if (controller != nullptr && controller->id >= 1) {
        if (controller->R > 0)
            RLoss = controller->R / 1000;
        else if (controller->Imax > 0)
            RLoss = 0.224 * std::pow(controller->Imax, -1.0671);
        if (RLoss == 0 && controller->Ipeak > 0)
            RLoss = 0.224 * std::pow(0.8 * controller->Ipeak, -1.0671);
    }
    if (RLoss == 0 && Imax > 0)
        RLoss = 0.224 * std::pow(1.5 * Imax, -1.0671);
    if (RLoss == 0)
        RLoss = 0.005;
    if (Imax > 30) {
        RLoss = RLoss + 0.002;
        RLoss = RLoss + 0.001;
    } else {
        RLoss = RLoss + 0.0036;
        RLoss = RLoss + 0.004;
    }
}

bool Motor::Reconfig(const Motor& S, double h, double t, double d, int c)
{
    // Every ratio below needs these; without them the constants would not be numbers.
    if (!(S.StatH > 0 && S.Turns > 0 && S.WireDia > 0 && S.R > 0 && d > 0 && h > 0 && t > 0 && c > 0))
        return false;
    const double pi = std::numbers::pi;
    // Any Delta other than 2, including 0 for not given, counts as star.
    const double cs = S.Delta == 2 ? 3 : 1;
    const double As = S.WireDia * S.WireDia * pi / 4;
    const double An = d * d * pi / 4;
    // This part of the resistance does not scale with the winding: it is taken out first and added
    // back at the end. The cap of a third keeps the remainder positive.
    const double RW = std::min((0.0178 * 0.24) / As, S.R / 3);
    const double KW = S.K * RW / S.R;
    R = S.R - RW;
    K = S.K - KW;
    R = R * As / An;
    K = K * As / An;
    R = R * cs / c;
    K = K * cs / c;
    // From star to delta the factor is the root of 1/3, so Kv rises by 1.732.
    ke = S.ke * std::sqrt(cs / c);
    // The share of the resistance that follows the stator height: for 10 mm f is about 0.715, so
    // doubling the height multiplies R by 1.715, not 2.
    const double f = std::log(S.StatH) * 0.2089 + 0.2343;
    R = R * ((1 - f) + f * h / S.StatH);
    K = K * ((1 - f) + f * h / S.StatH);
    ke = ke * h / S.StatH;
    kL = S.kL * h / S.StatH;
    R = R * t / S.Turns;
    K = K * t / S.Turns;
    ke = ke * t / S.Turns;
    // Must follow the last scaling of ke, or Kv and ke would disagree.
    Kv = RpmPerRadPerSecond / ke;
    R = R + RW;
    K = K + KW;
    // Density falls as the wire grows: an area of 1 gives an Imax of about 34 in star and 58.9 in
    // delta.
    const double density = 19.621 * std::pow(An, -0.397);
    Imax = c == 3 ? density * An * 3 : density * An * Sqrt3;
    return true;
}
