// The chart's placement and scales.

#include "diagrams/ClassDiagram.h"
#include "diagrams/RecordingGraphics.h"
#include "TestEnvironment.h"

#include <cmath>
#include <limits>

namespace {

class Scales : public QuarnelTest {
protected:
    ClassDiagram dia;
    void Place(int width = 580, int height = 270) { dia.Placement(50, 30, width, height); }
};

TEST_F(Scales, NewChartIsUnscaledAndDrawsNothing)
{
    EXPECT_EQ(dia.sizeX, 0);
    EXPECT_EQ(dia.partsX, 0);
    EXPECT_EQ(dia.sizeY, 0);
    EXPECT_EQ(dia.partsY, 0);
    RecordingGraphics g;
    const std::vector<double> v = {1, 2, 3, 4, 5};
    dia.Plot(g, 0xFF, 2, 0, v, v, 5, 1);
    dia.PlotPoint(g, 1, 1, 0xFF, 7, 1);
    dia.DrawTitle(g, 0, 0, 0, 14, true, false, false, "T");
    dia.DrawXTitle(g, 0, 12, 0, 0, true, false, false, "X");
    dia.DrawXScale(g, 0, 0, 11);
    dia.DrawYScale(g, 0, 0, 11, 1);
    dia.DrawYTitle(g, 0, 0, 0, 12, true, false, false, "Y", 1);
    dia.DrawYAxis(g, 0, 0, 1, 2);
    dia.DrawXAxis(g, 0, 0, 2);
    dia.DrawGrid(g, 0xBDBDBD, 1);
    dia.DrawLegend(g, 0xFF, 9, 10, 10, 0, "L");
    EXPECT_TRUE(g.ops.empty());
}

TEST_F(Scales, PlacementStoresLeftEdgeAndBottomRow)
{
    dia.Placement(50, 30, 580, 270);
    EXPECT_EQ(dia.baseX, 50);
    EXPECT_EQ(dia.baseY1, 300);
    EXPECT_EQ(dia.reqwidth, 580);
    EXPECT_EQ(dia.reqheight, 270);
}

struct XCase {
    double min, max;
    int parts, sizeX;
    double factorX, minXVal, maxXVal;
    int zero, baseX, Y2Pos;
};

TEST_F(Scales, ScaleXChoosesRoundDivisionsThatFitThePixels)
{
    const XCase cases[] = {
        // 7 divisions of 5: the first candidate already fits (580 mod 7 = 6 < 7.25).
        {0, 31.5, 7, 574, 16.4, 0, 35, 0, 50, 624},
        // candidates 11..14 divisions of 1; 11 leaves 8 pixels, 12 only 4.
        {0, 10.5, 12, 576, 48, 0, 12, 0, 50, 626},
        // a range above 50 * 15 is scaled down a decade: 14 divisions of 500.
        {0, 6300, 14, 574, 574.0 / 7000, 0, 7000, 0, 50, 624},
        // an axis starting above 0 puts the value 0 left of the plot area.
        {10, 100, 9, 576, 6.4, 10, 100, -1, -14, 626},
        // the first pass ends at 30 < 33, so the range grows once: -10 to 35.
        {-7, 33, 9, 576, 12.8, -10, 35, 2, 178, 626},
    };
    for (const XCase& c : cases) {
        SCOPED_TRACE(c.max);
        Place();
        dia.scaleX(c.min, c.max, 0);
        EXPECT_EQ(dia.partsX, c.parts);
        EXPECT_EQ(dia.sizeX, c.sizeX);
        EXPECT_NEAR(dia.factorX, c.factorX, 1e-9);
        EXPECT_NEAR(dia.minXVal, c.minXVal, 1e-9);
        EXPECT_NEAR(dia.maxXVal, c.maxXVal, 1e-9);
        EXPECT_EQ(dia.ZeroPointX, c.zero);
        EXPECT_EQ(dia.baseX, c.baseX);
        EXPECT_EQ(dia.LBaseX, 50);
        EXPECT_EQ(dia.Y0Pos, 50);
        EXPECT_EQ(dia.Y1Pos, c.baseX);
        EXPECT_EQ(dia.Y2Pos, c.Y2Pos);
        EXPECT_EQ(dia.Y3Pos, c.Y2Pos + 44);
    }
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(Scales, ScaleYWithFixedDivisionsAndFurtherAxes)
{
    Place();
    dia.scaleY(0, 31.5, 6);
    EXPECT_EQ(dia.partsY, 6);
    EXPECT_EQ(dia.sizeY, 270);
    EXPECT_DOUBLE_EQ(dia.factorY1, 4.5);
    EXPECT_DOUBLE_EQ(dia.maxY1Val, 60);
    EXPECT_DOUBLE_EQ(dia.valY1, 10);
    EXPECT_EQ(dia.LBaseY, 300);
    EXPECT_EQ(dia.baseY1, 300);

    dia.SetScaleY(3, 40, 100);
    EXPECT_EQ(dia.ZeroPointY3, -4);
    EXPECT_DOUBLE_EQ(dia.minY3Val, 40);
    EXPECT_DOUBLE_EQ(dia.maxY3Val, 100);
    EXPECT_DOUBLE_EQ(dia.valY3, 10);
    EXPECT_DOUBLE_EQ(dia.factorY3, 4.5);
    EXPECT_EQ(dia.baseY3, 480);

    dia.SetScaleY(2, 0, 523);  // top 530 on 6 divisions: step 100
    EXPECT_DOUBLE_EQ(dia.valY2, 100);
    EXPECT_DOUBLE_EQ(dia.maxY2Val, 600);
    EXPECT_DOUBLE_EQ(dia.factorY2, 0.45);
    EXPECT_EQ(dia.baseY2, 300);

    Place();
    dia.scaleY(0, 31.5, 10);  // mult 10, top 315: 10 divisions of 4
    EXPECT_DOUBLE_EQ(dia.maxY1Val, 40);
    EXPECT_DOUBLE_EQ(dia.factorY1, 6.75);

    Place();
    dia.scaleY(-7, 33, 6);  // Y1 starting below 0 moves its base row up
    EXPECT_GT(dia.ZeroPointY1, 0);
    EXPECT_LE(dia.minY1Val, -7);
    EXPECT_GE(dia.maxY1Val, 33);
    EXPECT_EQ(dia.baseY1, 300 - 45 * dia.ZeroPointY1);
}

TEST_F(Scales, AutomaticAxisBelowSixtyPixelsIsTooSmall)
{
    Place(59, 270);
    dia.scaleX(0, 10, 0);
    EXPECT_EQ(dialogs.Messages(), QStringList({"Diagram too small"}));
    EXPECT_EQ(dia.sizeX, 0);
    EXPECT_EQ(dia.factorX, 0);
    EXPECT_LE(dia.partsX, 0);

    dialogs.Clear();
    Place(60, 270);
    dia.scaleX(0, 10, 0);
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_EQ(dia.partsX, 3);
    EXPECT_EQ(dia.sizeX, 60);
    EXPECT_DOUBLE_EQ(dia.maxXVal, 12);

    dialogs.Clear();
    Place(580, 40);
    dia.scaleY(0, 10, 0);
    EXPECT_EQ(dialogs.Messages(), QStringList({"Diagram too small"}));
    EXPECT_EQ(dia.sizeY, 0);
}

// Ranges the views never make must still end, leave the axis without length, and
// never reach an integer conversion with a value that does not fit.
TEST_F(Scales, DegenerateRangesEndWithoutAScale)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double min, max;
    } ranges[] = {{5, 5}, {5, 1}, {nan, 1}, {0, nan}, {0, inf}, {-inf, 0}, {-1e308, 1e308}, {0, 4.9e-324}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(testing::Message() << r.min << " " << r.max);
        for (int parts : {0, 6}) {
            Place();
            dia.scaleX(r.min, r.max, parts);
            EXPECT_EQ(dia.sizeX, 0);
            EXPECT_LE(dia.partsX, 0);
            dia.scaleY(r.min, r.max, parts);
            EXPECT_EQ(dia.sizeY, 0);
            dia.SetScaleY(2, r.min, r.max);
            EXPECT_EQ(dia.factorY2, 0);
        }
    }
    // A narrow range far from 0 puts the value 0 far outside, yet maps its own values.
    Place();
    dia.scaleX(1000, 1001, 0);
    ASSERT_GT(dia.sizeX, 0);
    EXPECT_LE(dia.minXVal, 1000);
    EXPECT_GE(dia.maxXVal, 1001);
    int column = 0;
    ASSERT_TRUE(dia.MapX(dia.minXVal, 0, column));
    EXPECT_EQ(column, 50);
    // ... but not when the value 0 would lie beyond any pixel position.
    dia.Placement(50, 30, 580, 270);
    dia.scaleX(1e12, 1e12 + 1, 0);
    EXPECT_EQ(dia.sizeX, 0);
    // A very wide finite range scales normally.
    dia.scaleY(0, 1e300, 6);
    EXPECT_EQ(dia.sizeY, 270);
    // One fixed division can never cover a range that starts below 0: the growth stops.
    Place();
    dia.scaleY(-1, 1, 1);
    EXPECT_EQ(dia.sizeY, 0);
    // Further axes need the divisions of a Y1 scale.
    ClassDiagram fresh;
    fresh.SetScaleY(3, 40, 100);
    EXPECT_EQ(fresh.factorY3, 0);
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(Scales, ScalerHonoursDivisionLimits)
{
    dia.minDiaParts = 4;
    dia.maxDiaParts = 4;
    int size = 400, parts = 0;
    double range = 31.5;
    const double factor = dia.Scaler(size, parts, range);
    EXPECT_EQ(parts, 4);
    EXPECT_DOUBLE_EQ(range, 40);
    EXPECT_DOUBLE_EQ(dia.partval, 10);
    EXPECT_EQ(size, 400);
    EXPECT_DOUBLE_EQ(factor, 10);
}

TEST(NumberText, ScaleLabelsShowNoBinaryNoise)
{
    EXPECT_EQ(ClassDiagram::NumberText(35), "35");
    EXPECT_EQ(ClassDiagram::NumberText(0.1 + 0.2), "0.3");
    EXPECT_EQ(ClassDiagram::NumberText(-0.0), "0");
    EXPECT_EQ(ClassDiagram::NumberText(7000), "7000");
    EXPECT_EQ(ClassDiagram::NumberText(2.5), "2.5");
    EXPECT_EQ(ClassDiagram::NumberText(std::nan("")), "");
}

}
