/*
 * Checks the rotor calculator at two levels: the window, with inputs typed and read-outs compared
 * as shown, and the bare RotorDesign calculation with extreme numbers. The window cases start from
 * `kExample` and blank or change single inputs, since the calculation stops at the first stage
 * that lacks one. Steps within a case build on each other: a read-out that is not reached keeps
 * its earlier result, so their order matters.
 */
#include "tools/RotorCalc.h"
#include "TestEnvironment.h"
#include "ToolTestSupport.h"

#include <QLabel>
#include <QPointer>

#include <climits>
#include <cmath>

namespace {

using namespace ToolTest;

class RotorCalcTest : public QuarnelTest {
protected:
    RotorCalcTest() : calc(new RotorCalc) { EXPECT_TRUE(ShowActive(calc)); }
    ~RotorCalcTest() override
    {
        // Converters opened from the calculator's fields go before the calculator itself. `calc`
        // is a QPointer, so if the window has already been deleted this deletes null, which does
        // nothing.
        CloseConverters();
        delete calc;
    }

    // Types the inputs field by field, moving on with Tab, and ends with Return.
    void Enter(const QStringList& inputs)
    {
        calc->EditF[0]->setFocus();
        for (int i = 0; i < 8; ++i) {
            // value() gives an empty string past the end of a short list, so the remaining fields
            // are cleared.
            Type(calc->EditF[i], inputs.value(i));
            QTest::keyClick(calc->EditF[i], i < 7 ? Qt::Key_Tab : Qt::Key_Return);
        }
    }
    // Retypes one field and presses Return.
    void Change(int field, const QString& text)
    {
        Type(calc->EditF[field], text);
        QTest::keyClick(calc->EditF[field], Qt::Key_Return);
    }
    QString Shown(int readout) const { return ToolTest::Shown(calc->StaticT[readout]); }
    QStringList Readouts() const
    {
        QStringList shown;
        // In this order: inner and outer diameter, coverage, the two gaps between magnets, then
        // the weights of magnets, ring and both together.
        for (int i : {12, 13, 14, 15, 16, 18, 21, 23})
            shown << Shown(i);
        return shown;
    }

    QPointer<RotorCalc> calc;
};

const QStringList kExample = {"40", "8", "3", "14", "1", "0.5", "2.5", "20"};

TEST_F(RotorCalcTest, WorkedExample)
{
    EXPECT_EQ(Readouts(), QStringList(8, "(hidden)"));
    Enter(kExample);
    // The inner diameter reaches the magnets' outer corners: 2 * sqrt((20 + 0.5 + 3)^2 + 4^2) =
    // 47.68, and the ring adds 2 * 2.5. Coverage is by angle: 14 magnets of 2 * atan(4 / 20.5) =
    // 22.08 degrees fill 85.87% of the circle. The total is 50.40 + 60.48 = 110.88.
    EXPECT_EQ(Readouts(),
              QStringList({"47.68", "52.68", "85.87%", "1.32", "2.23", "50.40", "60.48", "110.88"}));
    EXPECT_EQ(calc->windowTitle(), "Rotor Calculator");

    // Wider magnets collide at their inner corners: shown, not refused.
    Change(1, "10");
    // At width 10 each magnet takes 2 * atan(5 / 20.5) = 27.41 degrees, and 14 of them need more
    // than 360. The inner gap turns negative while the outer one stays open.
    EXPECT_EQ(Shown(14), "106.61%");
    EXPECT_EQ(Shown(15), "-0.63");
    EXPECT_EQ(Shown(16), "0.59");
}

TEST_F(RotorCalcTest, MissingInputsStopTheCalculationWhereTheyAreNeeded)
{
    // No flux ring: no outer diameter and no flux ring weight.
    QStringList noRing = kExample;
    noRing[6] = "";
    Enter(noRing);
    EXPECT_EQ(Readouts(), QStringList({"47.68", "(hidden)", "85.87%", "1.32", "2.23", "50.40", "0.00", "50.40"}));

    // No poles: only the diameters follow, the rest keeps the earlier results.
    Change(3, "0");
    Change(0, "50");
    // 2 * sqrt((25 + 0.5 + 3)^2 + 4^2) = 57.56, so the first read-out is new; the others still
    // belong to a diameter of 40.
    EXPECT_EQ(Readouts(), QStringList({"57.56", "(hidden)", "85.87%", "1.32", "2.23", "50.40", "0.00", "50.40"}));

    // No magnet width: nothing changes at all.
    Change(1, "");
    Change(0, "60");
    // The magnet width enters the inner diameter itself, so without it even this first result
    // stays at the value for 50.
    EXPECT_EQ(Shown(12), "57.56");
}

TEST_F(RotorCalcTest, NewWindowWithoutPolesShowsOnlyTheDiameters)
{
    QStringList inputs = kExample;
    // Blanks the fifth input, not the pole count of 14. On a fresh window there are no earlier
    // results to keep, so what is not reached stays hidden.
    inputs[4] = "";
    Enter(inputs);
    EXPECT_EQ(Readouts(), QStringList({"47.68", "52.68", "(hidden)", "(hidden)", "(hidden)", "(hidden)",
                                       "(hidden)", "(hidden)"}));
}

TEST_F(RotorCalcTest, ContextualClicksOpenTheConverterOnLengthsAndWeights)
{
    Enter(kExample);
    EXPECT_TRUE(ContextClick(calc->StaticT[13]));
    ASSERT_EQ(OpenConverters().size(), 1);
    // The converter gets the unrounded diameter, not the 52.68 on display; likewise the total
    // weight below arrives as 110.883126 instead of 110.88.
    EXPECT_EQ(OpenConverters().front()->unitval, calc->rotor.InnerDia + 2 * 2.5);
    EXPECT_EQ(OpenConverters().front()->unitstring, "mm_in");
    CloseConverters();

    EXPECT_TRUE(ContextClick(calc->StaticT[23]));
    ASSERT_EQ(OpenConverters().size(), 1);
    EXPECT_NEAR(OpenConverters().front()->unitval, 110.883126, 1e-6);
    EXPECT_EQ(OpenConverters().front()->unitstring, "g_oz");
    CloseConverters();

    Type(calc->EditF[5], "");
    EXPECT_TRUE(ContextClick(calc->EditF[5]));
    ASSERT_EQ(OpenConverters().size(), 1);
    EXPECT_EQ(OpenConverters().front()->unitval, 0);
    CloseConverters();

    // The coverage, a label and the pole counts open nothing, and the click is consumed.
    for (QWidget* w : std::initializer_list<QWidget*>{calc->StaticT[14], calc->StaticT[0], calc->EditF[3]}) {
        EXPECT_TRUE(ContextClick(w));
        EXPECT_TRUE(OpenConverters().isEmpty());
    }
}

TEST(RotorDesign, AbsurdPoleCountsStayFinite)
{
    RotorDesign r;
    r.Statdia = 40;
    r.Magw = 8;
    r.MagT = 3;
    r.Airgap = 0.5;
    // The product of the two counts is about 4.6e18, far beyond a 32-bit int, so it must not be
    // formed in one. At 8 * 3 * 20 = 480 cubic millimetres and 3.6 g a magnet, the weight comes to
    // about 1.7e19, well over the bound checked.
    r.Poles = INT_MAX;
    r.Magpp = INT_MAX;
    r.RotorH = 20;
    EXPECT_EQ(r.Calculate(), RotorDesign::Reached::All);
    EXPECT_TRUE(std::isfinite(r.coverage));
    EXPECT_GT(r.MagWeight, 1e18);
}

}
