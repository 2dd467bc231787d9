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

// The speed scale's labels stand apart under their ticks on every axis a user meets (up to
// 100000 rpm, where a field's largest speed takes it), measured with the fixed metrics and
// as the desktop's font draws them: thinned out from the origin's, which always stands,
// and short of the axis title. Eight labels of five digits (0 to 16000) ran together.
TEST(ConstantsDiagramTest, SpeedLabelsStandApartOnEveryAxis)
{
    for (const bool asDrawn : {false, true}) {
        SCOPED_TRACE(asDrawn ? "as drawn" : "fixed metrics");
        for (double m = 0.1; m <= 10000; m *= 10)
            for (const int top : {10, 12, 14, 15, 16, 20, 21, 24, 25, 28, 30, 32, 35, 40, 50, 60, 70, 80}) {
                const double speed = top * m;
                if (speed > 100000)
                    continue;
                ClassDiagram dia;
                Place(dia, ScaleFor(100, speed));
                RecordingGraphics g;
                g.MeasureAsDrawn(asDrawn);
                DrawGrid(g, dia);
                const auto labels = g.Of(Kind::Text, SpeedColor);
                ASSERT_FALSE(labels.empty()) << speed;
                EXPECT_EQ(labels.front().text, "0") << speed;
                double right = 0;
                for (size_t i = 0; i < labels.size(); ++i) {
                    g.SetTextSize(labels[i].textSize);
                    const double left = labels[i].x;
                    if (i > 0) {
                        EXPECT_GE(left - right, 3) << speed << ": " << labels[i].text.toStdString() << " after "
                                                   << labels[i - 1].text.toStdString();
                    }
                    right = left + g.StringWidth(labels[i].text);
                    EXPECT_EQ(labels[i].y, BaseY + 13) << speed;
                }
                EXPECT_LE(right, SpeedTitleLeft - 3) << speed << ": the last label reaches the title";
            }
    }
    // The labels of 0 to 16000 rpm in eight divisions, with the fixed metrics: every second.
    ClassDiagram dia;
    Place(dia, ScaleFor(100, 16000));
    RecordingGraphics g;
    DrawGrid(g, dia);
    EXPECT_EQ(g.Texts(), QStringList({"0", "4000", "8000", "12000", "16000"}));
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
