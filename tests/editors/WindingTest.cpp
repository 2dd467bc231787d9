// The winding calculator's figures without a window: the worked stator, the limit
// of the turns chosen, unusable inputs at each stage, and inputs no stator has.

#include "editors/Winding.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Winding;

namespace {

// Wire 0.5 mm, one wire, slot a 10 b 3 c 5, tooth 4, height 10, 3 teeth per phase.
Input Example()
{
    Input in;
    in.wireDia = 0.5;
    in.wireCount = 1;
    in.slotL = 10;
    in.slotWi = 3;
    in.slotWa = 5;
    in.toothW = 4;
    in.statorH = 10;
    in.teethpp = 3;
    return in;
}

// The packing as a walk over every wire position, for comparison.
std::vector<int> WalkedLayers(double D, double slotL, double slotWi, double slotWa)
{
    const double sinAngel = (slotWa / 2 - slotWi / 2) / slotL;
    double x = D / 2, s = D / 2;
    std::vector<int> layers;
    for (int i = 0; i < 10; ++i) {
        int count = 0;
        for (double p = s; p + D / 2 < slotL; p += D)
            if (x + D / 2 < slotWi / 2 + p * sinAngel)
                ++count;
        if (count > 0) {
            x += 0.8 * D;
            s += D / 2;
            if (2 * D <= s)
                s -= D;
        }
        layers.push_back(count);
    }
    return layers;
}

}

TEST(Winding, TheWorkedStatorGivesEveryFigure)
{
    const Result r = CalculateWire(Example());
    EXPECT_EQ(r.reached, Reached::Length);
    EXPECT_NEAR(r.CrossSec, 0.19635, 1e-5);
    EXPECT_NEAR(r.IsoWDia, 0.5379, 1e-9);
    EXPECT_NEAR(r.SINAngel, 0.1, 1e-12);
    EXPECT_NEAR(r.LengthpP, 7217.1, 1e-6);
    EXPECT_FALSE(r.showRespDia);
    EXPECT_EQ(r.turnsField, TurnsField::Show);
    const Texts t = Shown(r);
    EXPECT_EQ(t.curDens, "37.44");
    EXPECT_EQ(t.maxCurY, "12.73");
    EXPECT_EQ(t.maxCurD, "22.06");
    EXPECT_EQ(t.layers, "18-18-17-12-4");
    EXPECT_EQ(t.maxTurns, "69");
    EXPECT_EQ(t.turns, "69");
    EXPECT_EQ(t.length, "7217");
    EXPECT_EQ(t.resistance, "654.3");
    EXPECT_EQ(t.wyeResistance, "1308.5");
    EXPECT_EQ(t.deltaResistance, "436.2");
    EXPECT_EQ(t.copperCrossSection, "13.55");
    EXPECT_EQ(t.copperWeight, "38.09");
}

TEST(Winding, VariationsOfTheWorkedStator)
{
    const struct {
        const char* what;
        void (*change)(Input&);
        const char* layers;
        const char* maxTurns;
        const char* turns;
        const char* length;
    } cases[] = {
        {"two parallel wires: the maximum has a fraction",
         [](Input& in) { in.wireCount = 2; }, "18-18-17-12-4", "34.5", "34.5", "3630"},
        {"a slot narrowing outward",
         [](Input& in) { in.slotWi = 5; in.slotWa = 3; }, "18-18-17-12-3", "68", "68", "7112"},
        {"200 turns typed: limited to 69 x 2.3, the unplaced wires as long as the placed",
         [](Input& in) { in.turnsFollowMaximum = false; in.turns = 200; }, "18-18-17-12-4", "69", "159", "16575"},
        {"fewer turns typed are kept",
         [](Input& in) { in.turnsFollowMaximum = false; in.turns = 40; }, "18-18-17-12-4", "69", "40", nullptr},
        {"a limit of 34.5 rounds up",
         [](Input& in) { in.slotL = 4.5; in.slotWi = 2; in.slotWa = 2; in.turnsFollowMaximum = false; in.turns = 100; },
         "8-7", "15", "35", nullptr},
    };
    for (const auto& c : cases) {
        Input in = Example();
        c.change(in);
        const Result r = CalculateWire(in);
        const Texts t = Shown(r);
        EXPECT_EQ(r.reached, Reached::Length) << c.what;
        EXPECT_EQ(t.layers, c.layers) << c.what;
        EXPECT_EQ(t.maxTurns, c.maxTurns) << c.what;
        EXPECT_EQ(t.turns, c.turns) << c.what;
        if (c.length) {
            EXPECT_EQ(t.length, c.length) << c.what;
        }
    }
    Input two = Example();
    two.wireCount = 2;
    const Result r = CalculateWire(two);
    EXPECT_TRUE(r.showRespDia);
    EXPECT_NEAR(r.RespDia, 0.7071, 1e-4);
}

TEST(Winding, EachStageNeedsUsableInputs)
{
    const struct {
        const char* what;
        void (*change)(Input&);
        Reached reached;
        TurnsField turnsField;
        const char* turns;   // when shown
    } cases[] = {
        {"no wire diameter", [](Input& in) { in.wireDia = 0; }, Reached::Nothing, TurnsField::Keep, nullptr},
        {"a negative wire diameter", [](Input& in) { in.wireDia = -0.5; }, Reached::Nothing, TurnsField::Keep, nullptr},
        {"no parallel wires", [](Input& in) { in.wireCount = 0; }, Reached::Nothing, TurnsField::Keep, nullptr},
        {"no slot depth", [](Input& in) { in.slotL = 0; }, Reached::Wire, TurnsField::Clear, nullptr},
        {"a negative inner width", [](Input& in) { in.slotWi = -3; }, Reached::Wire, TurnsField::Clear, nullptr},
        {"no outer width", [](Input& in) { in.slotWa = 0; }, Reached::Wire, TurnsField::Clear, nullptr},
        {"a slot shallower than one wire", [](Input& in) { in.slotL = 0.5; }, Reached::Slot, TurnsField::Show, "0"},
        {"a wire wider than the slot", [](Input& in) { in.wireDia = 5; }, Reached::Slot, TurnsField::Show, "0"},
        {"typed turns 0 are left as typed",
         [](Input& in) { in.turnsFollowMaximum = false; in.turns = 0; }, Reached::Slot, TurnsField::Keep, nullptr},
        {"negative typed turns",
         [](Input& in) { in.turnsFollowMaximum = false; in.turns = -5; }, Reached::Slot, TurnsField::Keep, nullptr},
        {"no tooth width", [](Input& in) { in.toothW = 0; }, Reached::Slot, TurnsField::Show, "69"},
        {"no stator height", [](Input& in) { in.statorH = -1; }, Reached::Slot, TurnsField::Show, "69"},
        {"no teeth", [](Input& in) { in.teethpp = 0; }, Reached::Slot, TurnsField::Show, "69"},
        // One wire fits, five run in parallel: a fifth of a turn, and 2.3 times it rounds
        // to no turn at all. There is no winding to measure (rather than 0 / 0).
        {"a fifth of a turn allows none",
         [](Input& in) { in.slotL = 1; in.slotWi = 1.2; in.slotWa = 1.2; in.wireCount = 5;
                         in.turnsFollowMaximum = false; in.turns = 10; },
         Reached::Slot, TurnsField::Show, "0"},
        // A maximum of turns no stator has allows no turns: the typed ones stay as typed,
        // one that follows the maximum is emptied.
        {"turns and wires too small to multiply",
         [](Input& in) { in.wireCount = 1e-200; in.turnsFollowMaximum = false; in.turns = 1e-200; },
         Reached::Slot, TurnsField::Keep, nullptr},
        {"a maximum too large to show", [](Input& in) { in.slotL = 1e300; }, Reached::Slot, TurnsField::Clear,
         nullptr},
        {"typed turns that show as 0", [](Input& in) { in.turnsFollowMaximum = false; in.turns = 1e-9; },
         Reached::Slot, TurnsField::Keep, nullptr},
    };
    for (const auto& c : cases) {
        Input in = Example();
        c.change(in);
        const Result r = CalculateWire(in);
        EXPECT_EQ(r.reached, c.reached) << c.what;
        EXPECT_EQ(r.turnsField, c.turnsField) << c.what;
        if (c.turns) {
            EXPECT_EQ(Shown(r).turns, c.turns) << c.what;
        }
        // What the window shows of the stages reached is a number (or "n.a.").
        if (r.reached >= Reached::Wire) {
            EXPECT_FALSE(std::isnan(r.MaxCurD)) << c.what;
        }
        if (r.reached == Reached::Length) {
            EXPECT_FALSE(std::isnan(r.DeltaResistance())) << c.what;
        }
    }
}

TEST(Winding, AbsurdNumbersEndInBoundedTimeWithoutNotANumber)
{
    const double absurd[] = {1e308, 1e-308, 1e-320, 1e150, 1e9};
    int finished = 0;
    for (double v : absurd) {
        for (int field = 0; field < 8; ++field) {
            Input in = Example();
            double* fields[] = {&in.wireDia, &in.wireCount, &in.slotL, &in.slotWi,
                                &in.slotWa, &in.toothW,    &in.statorH, &in.turns};
            *fields[field] = v;
            in.turnsFollowMaximum = field != 7;
            const Result r = CalculateWire(in);
            const Texts t = Shown(r);
            for (const QString& text : {t.crossSec, t.curDens, t.maxCurY, t.maxCurD, t.maxTurns, t.turns, t.length,
                                        t.resistance, t.wyeResistance, t.deltaResistance, t.copperCrossSection,
                                        t.copperWeight})
                EXPECT_FALSE(text.contains("nan", Qt::CaseInsensitive)) << v << " in field " << field;
            for (int count : r.WperLayer)
                EXPECT_GE(count, 0);
            ++finished;
        }
    }
    // A slot 1e308 mm deep and wide, and a wire a hundredth of a millimetre thin: every
    // layer holds as many wires as a count can say, more turns than any read-out holds.
    Input deep = Example();
    deep.wireDia = 0.01;
    deep.slotL = deep.slotWi = deep.slotWa = 1e308;
    const Result r = CalculateWire(deep);
    EXPECT_EQ(r.reached, Reached::Slot);
    EXPECT_EQ(r.turnsField, TurnsField::Clear);
    EXPECT_EQ(Shown(r).maxTurns, "n.a.");
    EXPECT_EQ(r.WperLayer[0], std::numeric_limits<int>::max());
    EXPECT_EQ(finished, 40);
}

TEST(Winding, ADeepSlotIsCountedAsTheWalkWouldCountIt)
{
    // Deeper than a walk position by position is worth: counted directly.
    const double D = 0.01 * 1.0522 + 0.0118;
    const struct { double slotL, slotWi, slotWa; } deep[] = {
        {5000, 3, 5}, {5000, 5, 3}, {5000, 4, 4}, {7000, 3.3, 9.1}, {6000, 9.1, 0.2},
    };
    for (const auto& s : deep) {
        const std::array<int, 11> packed = PackSlot(D, s.slotL, s.slotWi, s.slotWa);
        const std::vector<int> walked = WalkedLayers(D, s.slotL, s.slotWi, s.slotWa);
        EXPECT_EQ(std::vector<int>(packed.begin(), packed.begin() + 10), walked) << s.slotL << " " << s.slotWi;
        EXPECT_EQ(packed[10], 0);
    }
}

TEST(Winding, AFigureLongerThanItsReadOutLosesDecimalsAndOnlyOneBeyondSenseShowsNotAvailable)
{
    const struct {
        double value;
        const char* turns;        // the maximum and the turns: as many decimals as fit
        const char* resistance;   // "#####.0"
        const char* crossSec;     // "##.###"
    } cases[] = {
        {69, "69", "69.0", "69"},
        {34.5, "34.5", "34.5", "34.5"},
        {9.857142857142858, "9.85714", "9.9", "9.857"},
        {7.666666666666667, "7.66667", "7.7", "7.667"},
        {123456.78, "123457", "123457", "123457"},
        {1234567.4, "1234567", "1234567", "1234567"},
        {9999999.6, "n.a.", "n.a.", "n.a."},      // 10000000 is longer than the read-out
        {64424509410, "n.a.", "n.a.", "n.a."},
        {0.000001, "n.a.", "n.a.", "n.a."},       // above 0, shown as 0
        {0, "0", "0.0", "0"},
        {std::numeric_limits<double>::infinity(), "n.a.", "n.a.", "n.a."},
    };
    for (const auto& c : cases) {
        Result r;
        r.maxTurns = r.turns = r.Resistance = r.CrossSec = c.value;
        const Texts t = Shown(r);
        EXPECT_EQ(t.maxTurns, c.turns) << c.value;
        EXPECT_EQ(t.turns, QString(c.turns) == "n.a." ? QString() : QString(c.turns)) << c.value;
        EXPECT_EQ(t.resistance, c.resistance) << c.value;
        EXPECT_EQ(t.crossSec, c.crossSec) << c.value;
    }
}

// A thin wire fills ten layers of an ordinary slot: every count shows, however long the
// text of ten counts; only a count no slot holds (more than 999 wires in a layer) shows
// "n.a.", with the maximum of turns counted from it.
TEST(Winding, TheLayersOfAnOrdinaryStatorShowWhateverTheirNumber)
{
    Input in = Example();
    in.wireDia = 0.25;
    in.slotL = 8;
    const Result r = CalculateWire(in);
    EXPECT_EQ(r.reached, Reached::Length);
    EXPECT_EQ(Shown(r).layers, "29-28-28-28-28-28-26-19-13-7");
    EXPECT_EQ(Shown(r).maxTurns, "234");

    in = Example();
    in.wireDia = 0.05;
    const Texts thin = Shown(CalculateWire(in));
    EXPECT_EQ(thin.layers, "155-154-154-154-154-154-154-154-154-154");
    EXPECT_EQ(thin.maxTurns, "1541");

    // A slot 100 m deep: counts of hundreds of thousands.
    in = Example();
    in.slotL = 100000;
    const Result deep = CalculateWire(in);
    EXPECT_EQ(deep.WperLayer[0], 185908);
    EXPECT_EQ(Shown(deep).layers, "n.a.");
    EXPECT_EQ(Shown(deep).maxTurns, "n.a.");
    EXPECT_EQ(deep.turnsField, TurnsField::Clear) << "no turns follow a maximum no stator has";
    EXPECT_EQ(deep.reached, Reached::Slot);
}

// "n.a." is the value's: a figure computed from one that shows "n.a." shows it too, and
// the figures of one formula show together, never a resistance beside its WYE multiple
// said to be unknown.
TEST(Winding, FiguresComputedFromOneAnotherShowNotAvailableTogether)
{
    const auto shown = [](const Texts& t) {
        return QStringList{t.length, t.resistance, t.wyeResistance, t.deltaResistance, t.copperCrossSection,
                           t.copperWeight};
    };
    const struct {
        const char* what;
        void (*change)(Input&);
        QStringList figures;   // length, the three resistances, copper cross-section and weight
    } cases[] = {
        {"ten teeth of a thin wire: every figure", [](Input& in) { in.wireDia = 0.05; in.teethpp = 10; },
         {"485784", "4403860", "8807720", "2935907", "3.03", "25.64"}},
        {"fifteen teeth: the WYE resistance is beyond its read-out, and the others with it",
         [](Input& in) { in.wireDia = 0.05; in.teethpp = 15; },
         {"728676", "n.a.", "n.a.", "n.a.", "3.03", "38.46"}},
        {"a winding of kilometres: nothing figured from its length",
         [](Input& in) { in.teethpp = 999999999; }, {"n.a.", "n.a.", "n.a.", "n.a.", "13.55", "n.a."}},
    };
    for (const auto& c : cases) {
        Input in = Example();
        c.change(in);
        const Result r = CalculateWire(in);
        EXPECT_EQ(r.reached, Reached::Length) << c.what;
        EXPECT_EQ(shown(Shown(r)), c.figures) << c.what;
    }

    // The burst currents with the cross-section they are figured from.
    Result wire;
    wire.CrossSec = 1e-6;   // shown as 0
    wire.CurDens = 30;
    wire.MaxCurY = wire.MaxCurD = 0.5;
    const Texts t = Shown(wire);
    EXPECT_EQ(QStringList({t.crossSec, t.respDia, t.curDens, t.maxCurY, t.maxCurD}),
              QStringList({"n.a.", "n.a.", "30.00", "n.a.", "n.a."}));
}

// A figure that rounds to a whole number shows without a lone separator.
TEST(Winding, WholeFiguresShowNoSeparator)
{
    Input four = Example();
    four.wireCount = 4;
    EXPECT_EQ(Shown(CalculateWire(four)).respDia, "1");
    Input sixteen = Example();
    sixteen.wireCount = 16;
    EXPECT_EQ(Shown(CalculateWire(sixteen)).respDia, "2");
    Result r;
    r.CrossSec = 1;
    r.LengthpP = 39000 / (8.96 * 3);
    EXPECT_EQ(Shown(r).copperWeight, "39");
    EXPECT_EQ(Shown(r).crossSec, "1");
}
