// The chart's drawing operations, checked call by call with the recorder's fixed metrics
// (text width = size / 2 per character, height = size).

#include "diagrams/ClassDiagram.h"
#include "diagrams/RecordingGraphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace {

using Kind = RecordingGraphics::Kind;
using Op = RecordingGraphics::Op;

// Placed at 50, 30, 580 x 270 and scaled 0..35 in 7 divisions of 82 px (16.4 px per unit)
// and 0..60 in 6 divisions of 45 px (4.5 px per unit).
class Drawing : public ::testing::Test {
protected:
    Drawing()
    {
        dia.Placement(50, 30, 580, 270);
        dia.scaleX(0, 31.5, 0);
        dia.scaleY(0, 31.5, 6);
    }
    std::vector<std::tuple<int, int, int, int>> Lines() const
    {
        std::vector<std::tuple<int, int, int, int>> out;
        for (const Op& op : g.Of(Kind::Line))
            out.emplace_back(op.x, op.y, op.x2, op.y2);
        return out;
    }
    ClassDiagram dia;
    RecordingGraphics g;
};

TEST_F(Drawing, GridCoversThePlotAreaEdgesIncluded)
{
    dia.DrawGrid(g, 0xBDBDBD, 1);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 8u + 7u);
    EXPECT_EQ(lines.front(), std::make_tuple(50, 300, 50, 30));
    EXPECT_EQ(lines[7], std::make_tuple(624, 300, 624, 30));
    EXPECT_EQ(lines[8], std::make_tuple(50, 300, 624, 300));
    EXPECT_EQ(lines.back(), std::make_tuple(50, 30, 624, 30));
    EXPECT_EQ(g.Of(Kind::Line, 0xBDBDBD).size(), lines.size());
}

TEST_F(Drawing, XAxisHasTicksAxisLineAndTopEdge)
{
    dia.DrawXAxis(g, 0, 0x000000, 2);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 8u + 2u);
    EXPECT_EQ(lines[1], std::make_tuple(132, 300, 132, 302));
    EXPECT_EQ(lines[8], std::make_tuple(50, 300, 624, 300));
    EXPECT_EQ(lines[9], std::make_tuple(50, 30, 624, 30));
    EXPECT_EQ(g.ops.back().penWidth, 1);

    g.Clear();
    dia.DrawXAxis(g, 250, 0x000000, 0);  // no ticks; the top edge stays where it is
    EXPECT_EQ(Lines(), (std::vector<std::tuple<int, int, int, int>>{{50, 250, 624, 250}, {50, 30, 624, 30}}));
}

TEST_F(Drawing, YAxisTicksBySide)
{
    const struct {
        int side, from, to;
        bool ticks;
    } cases[] = {{0, -2, 2, true}, {1, -2, 0, true}, {2, 0, 2, true}, {3, -2, 2, true}, {4, 0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        g.Clear();
        dia.DrawYAxis(g, 0, 0x0000FF, c.side, 2);
        const auto lines = Lines();
        EXPECT_EQ(lines.front(), std::make_tuple(50, 300, 50, 30));
        ASSERT_EQ(lines.size(), c.ticks ? 8u : 1u);
        if (c.ticks) {
            EXPECT_EQ(lines[2], std::make_tuple(50 + c.from, 255, 50 + c.to, 255));
        }
    }
}

// One curve of six points inside the plot area; each pair (a, b) is a line from point a
// to point b, and (a, a) a dot drawn one column left of point a with a pen one wider.
TEST_F(Drawing, CurveStylesCountDataPoints)
{
    const std::vector<double> xs = {1, 2, 3, 4, 5, 6}, ys = {1, 2, 3, 4, 5, 6};
    auto col = [](int i) { return static_cast<int>(std::round(50 + (i + 1) * 16.4 - 1)); };
    auto row = [](int i) { return static_cast<int>(std::round(300 - (i + 1) * 4.5 - 1)); };
    using Pairs = std::vector<std::pair<int, int>>;
    const struct {
        int style;
        Pairs expected;
    } cases[] = {
        {0, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},
        {1, {{0, 1}, {2, 3}, {4, 5}}},
        {2, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {3, {{1, 1}, {2, 3}, {4, 4}}},
        {4, {{1, 1}, {2, 2}, {3, 4}}},
        {5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},
        {6, {{0, 1}, {2, 3}, {4, 5}}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        g.Clear();
        dia.Plot(g, 0xB40000, 2, c.style, xs, ys, 6, 1);
        std::vector<std::tuple<int, int, int, int>> expected;
        for (auto [a, b] : c.expected) {
            if (a == b)
                expected.emplace_back(col(a) - 1, row(a), col(a) - 1, row(a));
            else
                expected.emplace_back(col(a), row(a), col(b), row(b));
        }
        EXPECT_EQ(Lines(), expected);
        for (const Op& op : g.ops)
            EXPECT_EQ(op.penWidth, op.x == op.x2 && op.y == op.y2 ? 3 : 2);
        EXPECT_EQ(g.ForeColor(), 0xB40000u);  // set even when nothing is drawn
        EXPECT_EQ(g.PenWidth(), 2);
    }
    g.Clear();
    dia.Plot(g, 0xB40000, 2, 0, xs, ys, 3, 1);
    EXPECT_TRUE(g.ops.empty());
    dia.Plot(g, 0xB40000, 2, 0, xs, ys, 4, 1);
    EXPECT_EQ(Lines().size(), 3u);
}

TEST_F(Drawing, CurveStepsEndingOutsideAreLeftOut)
{
    // Point 2 lies above the top edge: the step to it is left out, the step back is drawn whole.
    std::vector<double> xs = {1, 2, 3, 4, 5}, ys = {1, 2, 100, 4, 5};
    dia.Plot(g, 0xFF, 0, 0, xs, ys, 5, 1);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(std::get<1>(lines[1]), 300 - 450);

    // Dotted: a point gets its dot only when the next one is visible, the last never.
    g.Clear();
    dia.Plot(g, 0xFF, 0, 2, xs, ys, 5, 1);
    ASSERT_EQ(Lines().size(), 3u);  // points 0, 2 and 3; not 1 (2 is outside), never 4
    EXPECT_EQ(std::get<1>(Lines()[1]), -150);

    // A point exactly on the right edge is inside; a little beyond it is not.
    g.Clear();
    xs = {33, 34, 35, 35.1};
    ys = {1, 2, 3, 4};
    dia.Plot(g, 0xFF, 0, 0, xs, ys, 4, 1);
    EXPECT_EQ(Lines().size(), 2u);
    EXPECT_EQ(std::get<2>(Lines()[1]), 624);

    // A value that is not a number breaks the curve instead of reaching a pixel.
    g.Clear();
    xs = {1, 2, 3, 4, 5};
    ys = {1, 2, std::nan(""), 4, 5};
    dia.Plot(g, 0xFF, 0, 0, xs, ys, 5, 1);
    EXPECT_EQ(Lines().size(), 2u);
    // Never more points than the arrays hold.
    g.Clear();
    dia.Plot(g, 0xFF, 0, 0, xs, ys, 50, 1);
    EXPECT_EQ(Lines().size(), 2u);
}

TEST_F(Drawing, PointMarkersAreCentredAndNotClipped)
{
    dia.PlotPoint(g, 1, 1, 0x00EE00, 7, 1);
    dia.PlotPoint(g, 1, 101, 0xFF0000, 7, 1);  // far above the plot area
    dia.PlotPoint(g, 1, std::nan(""), 0x0000FF, 7, 1);
    dia.PlotPoint(g, 1, 1e300, 0x0000FF, 7, 1);
    const auto ovals = g.Of(Kind::Oval);
    ASSERT_EQ(ovals.size(), 2u);
    EXPECT_EQ(std::make_tuple(ovals[0].x, ovals[0].y, ovals[0].width, ovals[0].height), std::make_tuple(63, 292, 7, 7));
    EXPECT_EQ(ovals[0].color, 0x00EE00u);
    EXPECT_EQ(ovals[1].y, -158);
    EXPECT_EQ(g.ForeColor(), 0x0000FFu);
}

TEST_F(Drawing, XScaleLabelsCentredAndThinnedWhenCrowded)
{
    dia.DrawXScale(g, 0, 0x000000, 11);
    EXPECT_EQ(g.Texts(), QStringList({"0", "5", "10", "15", "20", "25", "30", "35"}));
    EXPECT_EQ(g.FindText("0")->x, 47);
    EXPECT_EQ(g.FindText("10")->x, 208);
    EXPECT_EQ(g.FindText("10")->y, 313);
    EXPECT_FALSE(g.Bold());

    // Labels of 1000 .. 3500 need 22 px of a 20 px division: only every second one.
    dia.partsX = 5;
    dia.sizeX = 100;
    dia.minXVal = 1000;
    dia.maxXVal = 3500;
    g.Clear();
    dia.DrawXScale(g, 400, 0x000000, 11);
    EXPECT_EQ(g.Texts(), QStringList({"1000", "2000", "3000"}));
    EXPECT_EQ(g.FindText("2000")->y, 413);
    g.Clear();
    dia.DrawXScale(g, 0, 0x000000, 7);  // 14 px wide: all six fit
    EXPECT_EQ(g.Texts().size(), 6);
}

TEST_F(Drawing, YScaleLabelsLeftOfAxesOneAndZeroRightOfTwoAndThree)
{
    dia.DrawYScale(g, 0, 0x0000FF, 11, 1);
    EXPECT_EQ(g.Texts(), QStringList({"0", "10", "20", "30", "40", "50", "60"}));
    EXPECT_EQ(g.FindText("0")->x, 41);   // 50 - 5.5 - 3
    EXPECT_EQ(g.FindText("0")->y, 302);  // 300 + 5.5 - 3
    EXPECT_EQ(g.FindText("60")->x, 36);
    EXPECT_EQ(g.FindText("60")->y, 32);

    dia.SetScaleY(3, 40, 100);
    g.Clear();
    dia.DrawYScale(g, 668, 0x008000, 11, 3);
    EXPECT_EQ(g.Texts(), QStringList({"40", "50", "60", "70", "80", "90", "100"}));
    EXPECT_EQ(g.FindText("100")->x, 672);
    EXPECT_EQ(g.FindText("100")->color, 0x008000u);

    g.Clear();
    dia.DrawYScale(g, 0, 0x0000FF, 11, 2);  // Y2 was never scaled
    dia.DrawYScale(g, 0, 0x0000FF, 11, 7);
    EXPECT_TRUE(g.ops.empty());
}

TEST_F(Drawing, TitlesAtDefaultPlacesRecordTheirBoxes)
{
    dia.DrawTitle(g, 0, 0, 0x000000, 14, true, false, false, "Motor");
    EXPECT_EQ(g.FindText("Motor")->x, 319);  // 50 + 287 - 17.5
    EXPECT_EQ(g.FindText("Motor")->y, 23);   // 30 - 7
    EXPECT_TRUE(g.FindText("Motor")->bold);

    dia.DrawXTitle(g, 0x000000, 12, 0, 0, true, false, false, "I [A]");
    EXPECT_EQ(std::make_tuple(dia.XTitleLeft, dia.XTitleTop, dia.XTitleWidth, dia.XTitleHeight),
              std::make_tuple(322, 310, 30, 12));
    EXPECT_EQ(g.FindText("I [A]")->y, 322);  // 300 + 1.5 * 12 + 4

    dia.DrawYTitle(g, 0, 0, 0x0000FF, 12, true, false, false, "n [rpm]", 1);
    EXPECT_EQ(std::make_tuple(dia.Y1TitleLeft, dia.Y1TitleTop, dia.Y1TitleWidth, dia.Y1TitleHeight),
              std::make_tuple(29, 10, 42, 12));
    // Another size: the box still ends on its own baseline.
    dia.DrawYTitle(g, 624, 0, 0xB40000, 10, true, false, false, "P [W]", 2);
    EXPECT_EQ(std::make_tuple(dia.Y2TitleLeft, dia.Y2TitleTop, dia.Y2TitleWidth, dia.Y2TitleHeight),
              std::make_tuple(611, 13, 25, 10));
    EXPECT_EQ(dia.Y2TitleTop + dia.Y2TitleHeight, g.FindText("P [W]")->y);
    dia.DrawYTitle(g, 668, 0, 0x008000, 12, true, false, false, "  Eta [%]", 3);
    EXPECT_EQ(dia.Y3TitleLeft, 668 - 27);

    // Axis 0 draws its title and touches no box.
    const ClassDiagram before = dia;
    dia.DrawYTitle(g, 100, 100, 0, 20, false, false, false, "Y0", 0);
    EXPECT_NE(g.FindText("Y0"), nullptr);
    EXPECT_EQ(dia.Y1TitleTop, before.Y1TitleTop);
    EXPECT_EQ(dia.Y2TitleHeight, before.Y2TitleHeight);
    EXPECT_EQ(dia.Y3TitleLeft, before.Y3TitleLeft);
}

TEST_F(Drawing, LegendSampleByStyleThenBlackText)
{
    using Seg = std::tuple<int, int, int>;  // from column, to column, pen width
    const struct {
        int style;
        std::vector<Seg> samples;
    } cases[] = {
        {0, {{100, 118, 2}}},
        {1, {{100, 106, 2}, {112, 118, 2}}},
        {2, {{99, 99, 3}, {105, 105, 3}, {111, 111, 3}, {117, 117, 3}}},
        {3, {{100, 104, 2}, {109, 109, 3}, {115, 118, 2}}},
        {4, {{100, 106, 2}, {111, 111, 3}, {117, 117, 3}}},
        {6, {{100, 106, 2}, {112, 118, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        g.Clear();
        dia.DrawLegend(g, 0xB40000, 9, 100, 200, c.style, "Total loss");
        std::vector<Seg> samples;
        for (const Op& op : g.Of(Kind::Line, 0xB40000)) {
            EXPECT_EQ(op.y, 200);
            samples.emplace_back(op.x, op.x2, op.penWidth);
        }
        EXPECT_EQ(samples, c.samples);
        const Op* text = g.FindText("Total loss");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::make_tuple(text->x, text->y, text->color), std::make_tuple(124, 202, 0u));
    }
    g.Clear();
    dia.DrawLegend(g, 0xB40000, 9, 100, 200, -1, "hidden");
    EXPECT_TRUE(g.ops.empty());
}

}
