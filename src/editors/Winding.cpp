#include "editors/Winding.h"

#include "core/Globals.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace Winding {

namespace {

// A typed quantity the figures can be computed with.
bool Usable(double value)
{
    return std::isfinite(value) && value > 0;
}

// A layer of a slot deeper than this many wire positions is counted directly rather
// than walked position by position; no stator comes near it.
constexpr long long kWalkLimit = 100000;
// The most wires a layer is said to hold.
constexpr long long kMaxCount = std::numeric_limits<int>::max();

// The first k in [lo, hi) for which `holds` is false, `holds` being true on a prefix;
// hi when it holds throughout.
template <typename Holds>
long long FirstFailing(long long lo, long long hi, Holds holds)
{
    while (lo < hi) {
        const long long mid = lo + (hi - lo) / 2;
        if (holds(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The wires of one layer: the positions p = s, s + D, s + 2·D, ... inside the slot
// (p + D/2 < depth) at which a wire at the lateral offset x still fits under the slot's
// half width at that depth.
int CountLayer(double D, double x, double s, double slotL, double halfWi, double sinAngel)
{
    const auto inSlot = [&](double p) { return p + D / 2 < slotL; };
    const auto fits = [&](double p) { return x + D / 2 < halfWi + p * sinAngel; };
    const auto at = [&](long long k) { return s + static_cast<double>(k) * D; };
    const long long positions = FirstFailing(0, kMaxCount, [&](long long k) { return inSlot(at(k)); });
    if (positions <= kWalkLimit) {
        // Position by position, each the previous one plus D, as the figures were
        // always computed; a position where the wire does not fit is passed over.
        int count = 0;
        long long steps = 0;
        for (double p = s; inSlot(p) && steps <= kWalkLimit; p += D, ++steps)
            if (fits(p))
                ++count;
        return count;
    }
    // The half width is linear in the depth, so the positions where the wire fits are
    // one run: at the far end of a widening slot, at the start of a narrowing one.
    if (sinAngel > 0)
        return static_cast<int>(positions - FirstFailing(0, positions, [&](long long k) { return !fits(at(k)); }));
    if (sinAngel < 0)
        return static_cast<int>(FirstFailing(0, positions, [&](long long k) { return fits(at(k)); }));
    return fits(s) ? static_cast<int>(positions) : 0;
}

}

std::array<int, 11> PackSlot(double isoDia, double slotL, double slotWi, double slotWa)
{
    std::array<int, 11> layers{};
    const double D = isoDia;
    if (!Usable(D) || !Usable(slotL))
        return layers;
    const double sinAngel = (slotWa / 2 - slotWi / 2) / slotL;
    double x = D / 2;
    double s = D / 2;
    for (int i = 0; i < 10; ++i) {
        layers[i] = CountLayer(D, x, s, slotL, slotWi / 2, sinAngel);
        // An empty layer leaves the start where it is: every later layer is empty too.
        if (layers[i] == 0)
            break;
        x += 0.8 * D;
        s += D / 2;
        if (2 * D <= s)
            s -= D;
    }
    return layers;
}

QString Result::Layers() const
{
    QStringList counts;
    for (int count : WperLayer)
        if (count > 0)
            counts << QString::number(count);
    return counts.join(QLatin1Char('-'));
}

Result CalculateWire(const Input& in)
{
    Result r;
    constexpr double pi = std::numbers::pi;

    // Wire.
    const double single = (in.wireDia * in.wireDia * pi) / 4;
    const double crossSec = single * in.wireCount;
    if (!Usable(in.wireDia) || !Usable(in.wireCount) || !Usable(single) || !Usable(crossSec))
        return r;
    r.reached = Reached::Wire;
    r.CrossSec = crossSec;
    r.RespDia = std::sqrt((r.CrossSec / pi) * 4);
    r.showRespDia = in.wireCount > 1;
    // The permissible density falls with the section of one wire, whatever runs in parallel.
    r.CurDens = 19.621 * std::pow(single, -0.397);
    r.MaxCurY = (r.CurDens * r.CrossSec) * std::sqrt(3.0);
    r.MaxCurD = (r.CurDens * r.CrossSec) * 3;

    // Slot.
    r.IsoWDia = in.wireDia * 1.0522 + 0.0118;
    if (!Usable(in.slotL) || !Usable(in.slotWa) || !Usable(in.slotWi)) {
        r.turnsField = TurnsField::Clear;
        return r;
    }
    r.reached = Reached::Slot;
    r.SINAngel = (in.slotWa / 2 - in.slotWi / 2) / in.slotL;
    r.WperLayer = PackSlot(r.IsoWDia, in.slotL, in.slotWi, in.slotWa);
    double wires = 0;
    for (int count : r.WperLayer)
        wires += count;
    // Each turn takes all the parallel wires, so the maximum may have a fraction.
    r.maxTurns = wires / in.wireCount;
    const double maximum = std::isfinite(r.maxTurns) ? r.maxTurns : 0;

    // Turns chosen: the new maximum, or the turns typed, up to 2.3 times the maximum.
    const double wanted = in.turnsFollowMaximum ? maximum : in.turns;
    if (in.turnsFollowMaximum) {
        r.turnsField = TurnsField::Show;
        r.turns = wanted;
    }
    if (!(wanted > 0))
        return r;
    r.turns = std::min(wanted, std::round(maximum * 2.3));
    r.turnsField = TurnsField::Show;
    // A slot that takes less than a fifth of a turn allows none: there is no winding.
    const double wiresChosen = r.turns * in.wireCount;
    if (!(wiresChosen > 0))
        return r;

    // Tooth.
    if (!Usable(in.toothW) || !Usable(in.statorH) || in.teethpp < 1)
        return r;

    // Length: each wire placed adds one turn around the tooth in its layer; the wires
    // that find no place are taken as long as the placed ones on average.
    double length = 0;
    double rest = wiresChosen;
    for (int j = 0; j < static_cast<int>(r.WperLayer.size()); ++j) {
        length += std::min(static_cast<double>(r.WperLayer[j]), rest) * 2
                  * (in.toothW + in.statorH + in.wireDia + in.wireDia * (j + 1));
        rest = std::max(0.0, rest - r.WperLayer[j]);
    }
    const double placed = wiresChosen - rest;
    if (!(placed > 0))
        return r;
    length = (length * r.turns * in.wireCount) / placed;
    r.LengthpP = (length / in.wireCount + in.slotL + in.slotWi) * in.teethpp * 1.1;
    r.Resistance = (r.LengthpP * 0.0178) / r.CrossSec;
    r.reached = Reached::Length;
    return r;
}

namespace {

// The longest texts the read-outs hold: a figure, and the layer counts.
constexpr qsizetype kFigureLength = 7;
constexpr qsizetype kLayersLength = 20;

const QString NotAvailable = QStringLiteral("n.a.");

// A figure as its read-out shows it: "n.a." where no stator has it, that is when it is
// not finite, has more digits than the read-out holds, needs an exponent, or is above 0
// but would show as 0 (absurdly large inputs make the current density vanish).
QString Figure(double value, const QString& pattern)
{
    const QString text = pattern.isEmpty() ? Globals::FormatTyped(value) : Globals::Format(value, pattern);
    static const QRegularExpression nonZero(QStringLiteral("[1-9]"));
    // A figure that needs an exponent to be shown (4.1e-29 turns) is beyond sense too.
    if (!std::isfinite(value) || text.size() > kFigureLength || (value > 0 && !text.contains(nonZero))
        || text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return NotAvailable;
    return text;
}

}

Texts Shown(const Result& r)
{
    Texts t;
    t.crossSec = Figure(r.CrossSec, QStringLiteral("##.###"));
    t.respDia = Figure(r.RespDia, QStringLiteral("##.###"));
    t.curDens = Figure(r.CurDens, QStringLiteral("###.00"));
    t.maxCurY = Figure(r.MaxCurY, QStringLiteral("###.00"));
    t.maxCurD = Figure(r.MaxCurD, QStringLiteral("###.00"));
    t.layers = r.Layers();
    if (t.layers.size() > kLayersLength)
        t.layers = NotAvailable;
    t.maxTurns = Figure(r.maxTurns, {});
    t.turns = Globals::FormatTyped(r.turns);
    t.length = Figure(r.LengthpP, QStringLiteral("######"));
    t.resistance = Figure(r.Resistance, QStringLiteral("#####.0"));
    t.wyeResistance = Figure(r.WyeResistance(), QStringLiteral("#####.0"));
    t.deltaResistance = Figure(r.DeltaResistance(), QStringLiteral("#####.0"));
    t.copperCrossSection = Figure(r.CopperCrossSection(), QStringLiteral("###.##"));
    t.copperWeight = Figure(r.CopperWeight(), QStringLiteral("###.##"));
    return t;
}

}
