#include "editors/Winding.h"

#include "core/Globals.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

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

namespace {

// What the read-outs hold: a figure of seven characters, and ten layer counts of up to
// three digits each.
constexpr int kFigureLength = 7;
constexpr int kMostWiresInALayer = 999;

// A figure without a pattern of its own (the turns): as many decimals as its read-out
// holds, none shown when they are 0 (69, 34.5).
const QString kGeneral = QStringLiteral("0.#####");

const QString NotAvailable = QStringLiteral("n.a.");

// A figure as its read-out shows it: by `pattern`, with fewer decimals where the text
// would be longer than the read-out. None for a value no stator has: not finite, a whole
// number longer than the read-out (beyond 9,999,999), or above 0 but 0 as shown
// (absurdly large inputs make the current density vanish).
std::optional<QString> Figure(double value, const QString& pattern)
{
    static const QRegularExpression nonZero(QStringLiteral("[1-9]"));
    std::optional<QString> text = Globals::FormatWithin(value, pattern, kFigureLength);
    if (text && value > 0 && !text->contains(nonZero))
        return std::nullopt;
    return text;
}

// The figure as its read-out shows it, read back; none where it shows "n.a.".
std::optional<double> AsShown(double value, const QString& pattern)
{
    const std::optional<QString> text = Figure(value, pattern);
    return text ? std::optional(Globals::ValShown(*text)) : std::nullopt;
}

// Whether every layer holds a count its read-out shows.
bool LayersShown(const std::array<int, 11>& layers)
{
    return std::all_of(layers.begin(), layers.end(), [](int count) { return count <= kMostWiresInALayer; });
}

// The texts of figures that show together: the figures of one formula (the WYE and DELTA
// burst currents; the phase, WYE and delta resistances), each only beside the figures it
// is computed from (`fromShown`). Where one has no value its read-out shows, all show
// "n.a.", so that no figure stands beside a multiple of itself said to be unknown.
std::vector<QString> Together(bool fromShown, std::initializer_list<std::optional<QString>> figures)
{
    const bool shown =
        fromShown && std::all_of(figures.begin(), figures.end(), [](const std::optional<QString>& f) { return f.has_value(); });
    std::vector<QString> texts;
    for (const std::optional<QString>& f : figures)
        texts.push_back(shown ? *f : NotAvailable);
    return texts;
}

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
    // Each turn takes all the parallel wires, so the maximum may have a fraction. The
    // turns are figured as their read-outs show them, so that the figures stay when the
    // turns shown are read back; a maximum no stator has allows no turns chosen.
    r.maxTurns = wires / in.wireCount;
    const std::optional<double> maximum = LayersShown(r.WperLayer) ? AsShown(r.maxTurns, kGeneral) : std::nullopt;
    const TurnsField noTurns = in.turnsFollowMaximum ? TurnsField::Clear : TurnsField::Keep;
    if (!maximum) {
        r.turnsField = noTurns;
        return r;
    }
    r.maxTurns = *maximum;

    // Turns chosen: the new maximum, or the turns typed, up to 2.3 times the maximum.
    const double wanted = in.turnsFollowMaximum ? *maximum : in.turns;
    if (in.turnsFollowMaximum) {
        r.turnsField = TurnsField::Show;
        r.turns = wanted;
    }
    if (!(wanted > 0))
        return r;
    const std::optional<double> turns = AsShown(std::min(wanted, std::round(*maximum * 2.3)), kGeneral);
    if (!turns) {
        r.turnsField = noTurns;
        return r;
    }
    r.turns = *turns;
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

Texts Shown(const Result& r)
{
    const std::optional<QString> crossSec = Figure(r.CrossSec, QStringLiteral("##.###"));
    const std::optional<QString> curDens = Figure(r.CurDens, QStringLiteral("###.00"));
    const std::optional<QString> layers = LayersShown(r.WperLayer) ? std::optional(r.Layers()) : std::nullopt;
    const std::optional<QString> length = Figure(r.LengthpP, QStringLiteral("######"));
    const auto one = [](bool fromShown, const std::optional<QString>& figure) { return Together(fromShown, {figure})[0]; };
    Texts t;
    t.crossSec = one(true, crossSec);
    t.respDia = one(crossSec.has_value(), Figure(r.RespDia, QStringLiteral("##.###")));
    t.curDens = one(true, curDens);
    const std::vector<QString> currents = Together(crossSec && curDens, {Figure(r.MaxCurY, QStringLiteral("###.00")),
                                                                         Figure(r.MaxCurD, QStringLiteral("###.00"))});
    t.maxCurY = currents[0];
    t.maxCurD = currents[1];
    t.layers = one(true, layers);
    t.maxTurns = one(layers.has_value(), Figure(r.maxTurns, kGeneral));
    // The field shows the turns as a field a person may edit shows a number.
    t.turns = Figure(r.turns, kGeneral).value_or(QString());
    t.length = one(true, length);
    const std::vector<QString> resistances =
        Together(length && crossSec, {Figure(r.Resistance, QStringLiteral("#####.0")),
                                      Figure(r.WyeResistance(), QStringLiteral("#####.0")),
                                      Figure(r.DeltaResistance(), QStringLiteral("#####.0"))});
    t.resistance = resistances[0];
    t.wyeResistance = resistances[1];
    t.deltaResistance = resistances[2];
    t.copperCrossSection = one(crossSec.has_value(), Figure(r.CopperCrossSection(), QStringLiteral("###.##")));
    t.copperWeight = one(length && crossSec, Figure(r.CopperWeight(), QStringLiteral("###.##")));
    return t;
}

}
