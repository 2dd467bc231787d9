// The evaluation of a motor's measured points: the choice among the candidate
// constant sets, the model currents at the points and the loss constants. Works on
// the points and the constants handed in; the motor record applies the result.

#include "evaluation/Auswertung.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace {

constexpr double NoLoadSpeedShare = 0.988;  // no-load speed as a share of the ideal speed U/ke

template <typename T>
void Permute(std::vector<T>& values, const std::vector<size_t>& order)
{
    std::vector<T> sorted;
    sorted.reserve(order.size());
    for (size_t i : order)
        sorted.push_back(values[i]);
    values = std::move(sorted);
}

} // namespace

// ---------------------------------------------------------------------------
// Choice of the candidate
// ---------------------------------------------------------------------------

int Auswertung::LowestDiff(double maxOm)
{
    const size_t n = std::min({kecal.size(), Rcal.size(), Kcal.size(), CompIDiff.size(), CompIPeakDiff.size()});
    for (auto* list : {&kecal, &Rcal, &Kcal, &CompIDiff, &CompIPeakDiff})
        list->resize(n);

    // Ascending by score; a score that is not a number goes last.
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [this](size_t x, size_t y) {
        const double a = CompIDiff[x], b = CompIDiff[y];
        if (std::isnan(a) || std::isnan(b))
            return !std::isnan(a) && std::isnan(b);
        return a < b;
    });
    for (auto* list : {&kecal, &Rcal, &Kcal, &CompIDiff, &CompIPeakDiff})
        Permute(*list, order);

    // Among the candidates that meet every point within the limit and have a
    // speed term, the one whose K*w at top speed comes closest to R.
    int best = 0;
    double least = 999999;
    for (size_t c = 0; c < n; ++c) {
        if (!(CompIPeakDiff[c] < PeakLimit && Kcal[c] > 0))
            continue;
        const double v = std::fabs(Kcal[c] * maxOm / Rcal[c] - 1);
        if (v < least) {
            best = static_cast<int>(c);
            least = v;
        }
    }
    return best;
}

void Auswertung::A_I_Diff(const Constants& m, double RLoss)
{
    mpt_rpm = 0;
    for (size_t p = 0; p < static_cast<size_t>(Points()); ++p) {
        ICal[p] = 0;
        I_Diff[p] = 0;
        if (!(Om[p] > 0))
            continue;
        const double ical = (Um[p] - m.ke * Om[p]) / (m.R + m.K * Om[p] + RLoss);
        if (std::isfinite(ical)) {
            ICal[p] = ical;
            const double diff = ical / Im[p] - 1;
            if (std::isfinite(diff))
                I_Diff[p] = diff;
        }
        ++mpt_rpm;
    }
}

bool Auswertung::Eval_All(double maxOm, double RLoss, Constants& m)
{
    if (Points() <= 0)
        return false;
    for (size_t p = 0; p < MaxPoints; ++p)
        MQ[p] = 0;

    for (auto* list : {&kecal, &Rcal, &Kcal, &CompIDiff, &CompIPeakDiff})
        list->clear();

    // The chosen candidate becomes the motor's constants; a ke that is not above
    // 0 describes no motor and is not taken.
    auto take = [&](int best) {
        const auto c = static_cast<size_t>(best);
        if (c >= kecal.size() || !(kecal[c] > 0))
            return false;
        m.ke = kecal[c];
        m.R = Rcal[c];
        m.K = Kcal[c];
        A_I_Diff(m, RLoss);
        return true;
    };

    Compute_All();
    if (kecal.empty())
        return false;
    const size_t best = static_cast<size_t>(LowestDiff(maxOm));
    if (!take(static_cast<int>(best)))
        return false;

    // When the choice still misses a point, try again without either no-load
    // point and choose over the candidates of all runs. Should those runs give
    // nothing usable, the first choice stands.
    if (mpt_rpm >= 3 && IsNoLoad[1] && Om[0] > 0 && Om[1] > 0 && CompIPeakDiff[best] >= PeakLimit) {
        const size_t before = kecal.size();
        for (size_t left : {size_t{0}, size_t{1}}) {
            if (IsNoLoad[left] && Om[left] > 0) {
                MQ[left] = 1;
                Compute_All();
                MQ[left] = 0;
            }
        }
        if (kecal.size() > before)
            take(LowestDiff(maxOm));
    }
    return true;
}

// ---------------------------------------------------------------------------
// No-load points
// ---------------------------------------------------------------------------

void Auswertung::A_Loss(Constants& m) const
{
    const double U0 = Un[0], U1 = Un[1], I0 = Im[0], I1 = Im[1], w0 = Om[0], w1 = Om[1];
    const double ke = m.ke;
    auto usable = [](double v) { return std::isfinite(v) && v >= 0; };

    // Two no-load points: ke*I = MvK + kL*w through both.
    if (IsNoLoad[1]) {
        double kL = -1, MvK = -1;
        if (w0 > 0 && w1 > 0) {
            if (w0 != w1) {
                kL = (ke * I0 - ke * I1) / (w0 - w1);
                MvK = (ke * I1 * w0 - ke * I0 * w1) / (w0 - w1);
            }
        } else {
            // Speeds from the model, with one winding resistance at the mean speed.
            const double wMean = ((U0 + U1) / 2 * NoLoadSpeedShare) / ke;
            const double Rw = m.R + m.K * wMean;
            const double D = (U0 - U1) + Rw * (I1 - I0);
            kL = ke * ke * (I0 - I1) / D;
            MvK = ke * (U0 * I1 - U1 * I0) / D;
        }
        if (usable(kL) && usable(MvK)) {
            m.kL = kL;
            m.MvK = MvK;
            return;
        }
    }

    // The whole no-load loss of point 0 in the speed term.
    const double w = w0 > 0 ? w0 : (U0 * NoLoadSpeedShare) / ke;
    const double kL = I0 * ke / w;
    m.kL = std::isfinite(kL) ? kL : 0;
    m.MvK = 0;
}

bool Auswertung::CheckNoLoad() const
{
    const double U0 = Un[0], U1 = Un[1], I0 = Im[0], I1 = Im[1], w0 = Om[0], w1 = Om[1];
    if (Um[1] > 0 && w1 == 0)
        return true;
    // Reference speed per volt.
    const double c = IsNoLoad[1] && w1 > 0 ? (w0 / U0 + w1 / U1) / 2 : w0 / U0;
    if (w1 > w0 && w1 > c * U1)
        return true;
    if (std::fabs(w1 / (c * U1) - 1) < 0.03)
        return true;
    // Input powers in the ratio of the squared speeds.
    return std::fabs(std::sqrt((U0 * I0 / U1) / I1) / (w0 / w1) - 1) < 0.02;
}
