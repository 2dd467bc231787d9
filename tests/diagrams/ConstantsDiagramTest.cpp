// The constants window's diagram: its division tables, grid, curves and markers,
// recorded through the Graphics seam.

#include "diagrams/ConstantsDiagram.h"
#include "diagrams/RecordingGraphics.h"

#include <gtest/gtest.h>

namespace {

using namespace ConstantsDiagram;
using Kind = RecordingGraphics::Kind;

TEST(ConstantsDiagramTest, DivisionsReachTheLargestSpeedAndValue)
{
    const struct {
        double value, speed;
        int partsX;
        double stepX;
        int pixelsX;
        double stepY;
    } cases[] = {
        {450, 12000, 4, 3000, 70, 75},  {451, 12001, 7, 2000, 40, 100}, {100, 8500, 5, 2000, 56, 20},
        {100, 80, 8, 10, 35, 20},       {0.5, 80.2, 5, 20, 56, 0.2},    {0, 0, 5, 0.2, 56, 0.1},
        {-3, -5, 5, 0.2, 56, 0.1},
    };
    for (const auto& c : cases) {
        const Scale s = ScaleFor(c.value, c.speed);
        EXPECT_EQ(s.partsX, c.partsX) << c.speed;
        EXPECT_NEAR(s.stepX, c.stepX, 1e-9 * c.stepX) << c.speed;
        EXPECT_EQ(s.pixelsX, c.pixelsX) << c.speed;
        EXPECT_NEAR(s.stepY, c.stepY, 1e-9 * c.stepY) << c.value;
    }
}

TEST(ConstantsDiagramTest, GridCurvesAndMarkersOnTheFixedPlotArea)
{
    ClassDiagram dia;
    Place(dia, ScaleFor(450, 12000));   // 4 x 3000 rpm, 6 x 75 g
    RecordingGraphics g;
    DrawGrid(g, dia);
    EXPECT_EQ(g.Of(Kind::Line, ValueColor).size(), 2u + 7u) << "value axis, right border, ticks";
    EXPECT_EQ(g.Of(Kind::Line, GridColor).size(), 3u + 5u) << "inner lines";
    const auto grid = g.Of(Kind::Line, GridColor);
    EXPECT_EQ(grid[0].x, BaseX + 70);
    EXPECT_EQ(grid[3].y, BaseY - PixelsY);

    g.Clear();
    // The fitted law reaches 450 g at 12000 rpm; the stored one leaves the plot at the top.
    DrawPlot(g, dia, 12000, {450.0 / 144, 2}, {450.0 / 36, 2},
             {{6000, 150, false}, {12000, 450, true}, {3000, 37.5, false}});
    const auto fitted = g.Of(Kind::Line, FittedColor);
    ASSERT_EQ(fitted.size(), 99u) << "the segment that ends on the right border is left out";
    EXPECT_EQ(fitted.front().x, BaseX);
    EXPECT_EQ(fitted.front().y, BaseY);
    EXPECT_EQ(fitted.back().x2, BaseX + 277);
    const auto stored = g.Of(Kind::Line, StoredColor);
    EXPECT_EQ(stored.size(), 49u) << "drawn while it stays below the top border";
    for (const auto& line : stored)
        EXPECT_GT(line.y2, BaseY - Height);

    const auto green = g.Of(Kind::Oval, FittedColor);
    ASSERT_EQ(green.size(), 2u);
    EXPECT_EQ(green[0].x, BaseX + 140 - 1);
    EXPECT_EQ(green[0].y, BaseY - 68 - 1);
    EXPECT_EQ(green[0].width, 3);
    const auto red = g.Of(Kind::Oval, SelectedColor);
    ASSERT_EQ(red.size(), 1u);
    EXPECT_EQ(red[0].x, BaseX + 280 - 2);
    EXPECT_EQ(red[0].y, BaseY - 204 - 2);
    EXPECT_EQ(red[0].width, 5);
    EXPECT_EQ(g.ops.back().kind, Kind::Oval) << "the selected pair is drawn last";

    // No constants of a kind: no curve of that kind.
    g.Clear();
    DrawPlot(g, dia, 12000, {0, 2}, {5, 0}, {});
    EXPECT_TRUE(g.ops.empty());
}

}
