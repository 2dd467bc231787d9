#include "evaluation/Auswertung.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace {

// rad/s of a speed in rpm, as every speed of a point is converted.
double OmegaOfRpm(double rpm) { return rpm * std::numbers::pi / 30; }

// A divisor counts as zero when it is lost in the rounding of the terms it was
// computed from: the solution would then be rounding noise, or infinite.
bool Vanishes(double divisor, double scale)
{
    return !(std::fabs(divisor) > 1e-12 * scale);
}

// Sums of intercepts and slopes of pair lines r = R + K*w.
struct PairLines {
    double R = 0;
    double K = 0;
    int count = 0;

    // Adds the line through (wp, rp) and (wq, rq); a pair of equal speeds has no
    // line and is left out.
    void Add(double rp, double rq, double wp, double wq)
    {
        if (wp == wq)
            return;
        R += (rq * wp - rp * wq) / (wp - wq);
        K += (rp - rq) / (wp - wq);
        ++count;
    }
};

} // namespace

int Auswertung::A_count() const
{
    int slot = 5;
    while (slot > 0 && Um[static_cast<size_t>(slot)] == 0.0)
        --slot;
    return slot + 1;
}

void Auswertung::SubtractRLoss(double RLoss)
{
    for (size_t i = 0; i < MaxPoints; ++i)
        Un[i] = Um[i] - RLoss * Im[i];
}

int Auswertung::Points() const
{
    return std::clamp(mpt, 0, MaxPoints);
}

bool Auswertung::IsValid(int p) const
{
    if (p < 0 || p >= MaxPoints)
        return false;
    const auto s = static_cast<size_t>(p);
    return Un[s] > 0 && Om[s] > 0 && MQ[s] == 0;
}

void Auswertung::ClearPoints()
{
    for (size_t k = 0; k < MaxPoints; ++k) {
        Um[k] = Im[k] = Om[k] = 0;
        IsNoLoad[k] = false;
        MQ[k] = id[k] = tbs[k] = prop_id[k] = 0;
        Alt[k] = Temp[k] = Un[k] = ICal[k] = I_Diff[k] = rpm[k] = 0;
    }
    mpt = 0;
    mpt_rpm = 0;
}

void Auswertung::SetSpeedRpm(std::size_t p, double speedRpm)
{
    rpm[p] = speedRpm;
    Om[p] = OmegaOfRpm(speedRpm);
}

double Auswertung::SpeedRpm(std::size_t p) const
{
    return Om[p] == OmegaOfRpm(rpm[p]) ? rpm[p] : Om[p] * 30 / std::numbers::pi;
}

double Auswertung::TopSpeed() const
{
    double top = 0;
    for (size_t p = 0; p < static_cast<size_t>(Points()); ++p)
        top = std::max(top, Om[p]);
    return top;
}

bool Auswertung::Append(double ke, double R, double K)
{
    if (!std::isfinite(ke) || !std::isfinite(R) || !std::isfinite(K))
        return false;
    kecal.push_back(ke);
    Rcal.push_back(R);
    Kcal.push_back(K);
    return true;
}

// ---------------------------------------------------------------------------
// Pairs, triples and the resistance fit for a given ke
// ---------------------------------------------------------------------------

bool Auswertung::A_of_2(int i, int j)
{
    if (!IsValid(i) || !IsValid(j))
        return false;
    const auto a = static_cast<size_t>(i), b = static_cast<size_t>(j);
    const double Ui = Un[a], Uj = Un[b], Ii = Im[a], Ij = Im[b], wi = Om[a], wj = Om[b];

    // ke of U = ke*w + R*I through both points.
    const double divisor = Ij * wi - Ii * wj;
    if (Vanishes(divisor, std::fabs(Ij * wi) + std::fabs(Ii * wj)))
        return false;
    const double ke = (Ui * Ij - Uj * Ii) / divisor;
    const double ri = (Ui - ke * wi) / Ii;
    const double rj = (Uj - ke * wj) / Ij;

    double R = (ri + rj) / 2, K = 0;
    if (wi != wj) {
        K = (ri - rj) / (wi - wj);
        R = (rj * wi - ri * wj) / (wi - wj);
    }
    if (K < 0 || R < 0) {
        K = 0;
        R = (ri + rj) / 2;
    }
    if (R < 0)
        return false;
    return Append(ke, R, K);
}

bool Auswertung::A_of_3(int a, int b, int c)
{
    if (!IsValid(a) || !IsValid(b) || !IsValid(c))
        return false;
    const auto pa = static_cast<size_t>(a), pb = static_cast<size_t>(b), pc = static_cast<size_t>(c);
    const double Ua = Un[pa], Ub = Un[pb], Uc = Un[pc];
    const double Ia = Im[pa], Ib = Im[pb], Ic = Im[pc];
    const double wa = Om[pa], wb = Om[pb], wc = Om[pc];

    // U = ke*w + R*I + K*I*w through the three points, by Cramer's rule.
    const double d1 = Ib * Ic * wa * (wc - wb), d2 = Ia * Ic * wb * (wa - wc), d3 = Ia * Ib * wc * (wb - wa);
    const double D = d1 + d2 + d3;
    if (Vanishes(D, std::fabs(d1) + std::fabs(d2) + std::fabs(d3)))
        return false;
    const double ke = (Ib * Ic * Ua * (wc - wb) + Ia * Ic * Ub * (wa - wc) + Ia * Ib * Uc * (wb - wa)) / D;
    double R = (Ua * wb * wc * (Ib - Ic) + Ub * wa * wc * (Ic - Ia) + Uc * wa * wb * (Ia - Ib)) / D;
    double K = (Ua * (Ic * wb - Ib * wc) + Ub * (Ia * wc - Ic * wa) + Uc * (Ib * wa - Ia * wb)) / D;
    if (K >= 0 && R >= 0)
        return Append(ke, R, K);

    // Repair with this ke: the mean line of the three pairs, or without a speed
    // term when that line falls with speed.
    const double ra = (Ua - ke * wa) / Ia, rb = (Ub - ke * wb) / Ib, rc = (Uc - ke * wc) / Ic;
    PairLines lines;
    lines.Add(ra, rb, wa, wb);
    lines.Add(ra, rc, wa, wc);
    lines.Add(rb, rc, wb, wc);
    if (lines.count == 0)
        return false;
    R = lines.R / lines.count;
    K = lines.K / lines.count;
    if (K < 0) {
        K = 0;
        R = (ra + rb + rc) / 3;
    }
    if (R < 0)
        return false;
    return Append(ke, R, K);
}

bool Auswertung::AppendResistanceFit(double ke)
{
    // Apparent resistance R + K*w of every valid point; a point without current
    // implies no resistance and is left out.
    std::array<double, MaxPoints> r{};
    double T = 0;
    int n = 0;
    for (size_t p = 0; p < MaxPoints; ++p) {
        if (!IsValid(static_cast<int>(p)) || Im[p] == 0)
            continue;
        const double rp = (Un[p] - ke * Om[p]) / Im[p];
        if (!std::isfinite(rp))
            continue;
        r[p] = rp;
        T += rp;
        ++n;
    }
    PairLines lines;
    for (size_t p = 0; p + 1 < MaxPoints; ++p)
        for (size_t q = p + 1; q < MaxPoints; ++q)
            if (r[p] > 0 && r[q] > 0)
                lines.Add(r[p], r[q], Om[p], Om[q]);

    double R = 0, K = 0;
    if (lines.count >= 1 && !(lines.K < 0)) {
        R = lines.R / lines.count;
        K = lines.K / lines.count;
    } else {
        if (n == 0)
            return false;
        R = T / n;
    }
    if (R < 0)
        return false;
    return Append(ke, R, K);
}

bool Auswertung::A_medium(double ke)
{
    if (!(ke > 0))
        return false;
    return AppendResistanceFit(ke);
}

double Auswertung::Mittelwert(const std::vector<double>& values, int from, int to) const
{
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(values.size()));
    if (to <= from)
        return 0;
    double sum = 0;
    for (int i = from; i < to; ++i)
        sum += values[static_cast<size_t>(i)];
    return sum / (to - from);
}

// ---------------------------------------------------------------------------
// Least squares
// ---------------------------------------------------------------------------

bool Auswertung::A_Ausgleich3()
{
    // Normal equations of U = ke*w + R*I + K*w*I, augmented by the right-hand side.
    double m[3][4] = {};
    int points = 0;
    for (size_t i = 0; i < MaxPoints; ++i) {
        if (!IsValid(static_cast<int>(i)))
            continue;
        const double x[3] = {Om[i], Im[i], Om[i] * Im[i]};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += x[r] * x[c];
            m[r][3] += x[r] * Un[i];
        }
        ++points;
    }
    if (points < 4)
        return false;

    // Gaussian elimination with partial pivoting.
    for (int i = 0; i < 3; ++i) {
        int p = i;
        for (int j = i + 1; j < 3; ++j)
            if (std::fabs(m[p][i]) < std::fabs(m[j][i]))
                p = j;
        if (p != i)
            for (int k = i; k < 4; ++k)
                std::swap(m[i][k], m[p][k]);
        if (!(std::fabs(m[i][i]) >= 0.00001))
            return false;
        for (int j = i + 1; j < 3; ++j)
            for (int k = 3; k >= i; --k)
                m[j][k] -= m[i][k] * m[j][i] / m[i][i];
    }
    double x[3] = {};
    for (int j = 2; j >= 0; --j) {
        double t = 0;
        for (int k = j + 1; k < 3; ++k)
            t += m[j][k] * x[k];
        x[j] = (m[j][3] - t) / m[j][j];
    }
    if (x[0] < 0 || x[1] < 0 || x[2] < 0)
        return false;
    return Append(x[0], x[1], x[2]);
}

bool Auswertung::A_Ausgleich()
{
    double Siu = 0, Swi = 0, Swu = 0, Sii = 0, Sww = 0;
    int points = 0;
    for (size_t i = 0; i < MaxPoints; ++i) {
        if (!IsValid(static_cast<int>(i)))
            continue;
        Siu += Im[i] * Un[i];
        Swi += Om[i] * Im[i];
        Swu += Om[i] * Un[i];
        Sii += Im[i] * Im[i];
        Sww += Om[i] * Om[i];
        ++points;
    }
    if (points == 0)
        return false;
    // A single point, or currents proportional to the speeds, leave the system singular.
    const double det = Swi * Swi - Sww * Sii;
    if (Vanishes(det, Swi * Swi + Sww * Sii))
        return false;
    const double ke = (Siu * Swi - Swu * Sii) / det;
    const double R = (Siu * Sww - Swu * Swi) / -det;
    if (R < 0)
        return false;
    if (!Append(ke, R, 0))
        return false;
    return AppendResistanceFit(ke);
}

// ---------------------------------------------------------------------------
// One evaluation run
// ---------------------------------------------------------------------------

bool Auswertung::Compute_All()
{
    const size_t first = kecal.size();
    const int n = Points();
    bool any = A_Ausgleich3();

    // Adds the mean-ke candidate of the candidates appended since `before` when
    // at least one stood in the lists before them.
    auto meanCandidate = [this](size_t before) {
        if (before == 0 || kecal.size() == before)
            return false;
        return A_medium(Mittelwert(kecal, static_cast<int>(before), static_cast<int>(kecal.size())));
    };

    size_t before = kecal.size();
    for (int a = 0; a <= n - 3; ++a)
        for (int b = a + 1; b <= n - 2; ++b)
            for (int c = b + 1; c <= n - 1; ++c)
                any = A_of_3(a, b, c) || any;
    any = meanCandidate(before) || any;

    any = A_Ausgleich() || any;

    before = kecal.size();
    for (int a = 0; a <= n - 2; ++a)
        for (int b = a + 1; b <= n - 1; ++b)
            any = A_of_2(a, b) || any;
    any = meanCandidate(before) || any;

    Score(first);
    return any;
}

void Auswertung::Score(size_t first)
{
    constexpr double Unfit = std::numeric_limits<double>::infinity();
    for (size_t c = first; c < kecal.size(); ++c) {
        double score = 0, peak = 0;
        for (size_t p = 0; p < MaxPoints; ++p) {
            if (!IsValid(static_cast<int>(p)))
                continue;
            const double ical = (Un[p] - kecal[c] * Om[p]) / (Rcal[c] + Kcal[c] * Om[p]);
            const double d = Im[p] / ical - 1;
            if (!std::isfinite(d)) {
                // The model gives this point no usable current: the candidate cannot fit it.
                score = Unfit;
                peak = Unfit;
                break;
            }
            const double e = (Im[p] - ical) * d;
            score += e * e;
            peak = std::max(peak, std::fabs(d));
        }
        CompIDiff.push_back(score);
        CompIPeakDiff.push_back(peak);
    }
}
