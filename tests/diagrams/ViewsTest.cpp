// The diagram views drawn into the recorder (fixed metrics: text width = size / 2 per
// character, height = size) and, for the colours, into real pictures.

#include "core/Globals.h"
#include "diagrams/QPainterGraphics.h"
#include "ViewFixture.h"

#include <QImage>

#include <cmath>

namespace {

class Views : public RecordedViews {
protected:
    Views()
    {
        drive = FixtureDrive();
        state.drv = drive.get();
    }
    std::vector<std::tuple<int, int, int>> Ovals(Graphics::Color color) const
    {
        std::vector<std::tuple<int, int, int>> out;
        for (const Op& op : g.Of(Kind::Oval, color))
            out.emplace_back(op.x, op.y, op.width);
        return out;
    }
    // Curve segments: lines of pen 2 in the colour that end inside the plot area
    // (legend samples lie below it).
    std::vector<Op> CurveLines(Graphics::Color color) const
    {
        std::vector<Op> out;
        for (const Op& op : g.Of(Kind::Line, color))
            if (op.penWidth == 2 && op.y2 <= dia.LBaseY)
                out.push_back(op);
        return out;
    }
    int Segments(Graphics::Color color) const { return static_cast<int>(CurveLines(color).size()); }
    const Op& Text(const QString& text) const
    {
        const Op* op = g.FindText(text);
        EXPECT_NE(op, nullptr) << text.toStdString();
        static const Op none;
        return op ? *op : none;
    }

    std::unique_ptr<DriveSet> drive;
};

TEST_F(Views, MotorViewDrawsFrameCurvesMarksAndFooter)
{
    Draw(0);
    // Maxima from the drive, enlarged by 5 %: 0..35 A in 7 divisions, 0..12000 rpm, 0..600 W.
    EXPECT_DOUBLE_EQ(state.maxX, 30);
    EXPECT_DOUBLE_EQ(state.maxY1, 9940);
    EXPECT_DOUBLE_EQ(state.maxY2, 400);
    EXPECT_EQ(dia.partsX, 7);
    EXPECT_DOUBLE_EQ(dia.maxY1Val, 12000);
    EXPECT_DOUBLE_EQ(dia.maxY2Val, 600);
    EXPECT_EQ(dia.Y2Pos, 624);
    EXPECT_EQ(dia.Y3Pos, 664);  // "600" is narrow: 40 px right of the power axis

    ASSERT_FALSE(g.ops.empty());
    EXPECT_EQ(g.ops.front().kind, Kind::Clear);
    EXPECT_EQ(std::make_tuple(g.ops.front().width, g.ops.front().height), std::make_tuple(704, 332));
    EXPECT_EQ(g.Of(Kind::Line, 0xBDBDBD).size(), 8u + 7u);

    EXPECT_EQ(std::make_tuple(Text("Fixture 2830").x, Text("Fixture 2830").y), std::make_tuple(295, 23));
    EXPECT_EQ(std::make_tuple(Text("I [A]").x, Text("I [A]").y), std::make_tuple(322, 322));
    EXPECT_EQ(std::make_tuple(Text("n [rpm]").x, Text("n [rpm]").color), std::make_tuple(29, kBlue));
    EXPECT_EQ(std::make_tuple(Text("P [W]").x, Text("P [W]").color), std::make_tuple(609, kPower));
    EXPECT_EQ(std::make_tuple(Text("  Eta [%]").x, Text("  Eta [%]").color), std::make_tuple(637, kGreen));
    EXPECT_EQ(Text("12000").x, 19);  // 50 - 27.5 - 3
    EXPECT_EQ(Text("600").x, 628);
    EXPECT_EQ(Text("90").x, 668);

    // Three curves of 50 points, all inside the plot area.
    EXPECT_EQ(Segments(kBlue), 49);
    EXPECT_EQ(Segments(kPower), 49);
    EXPECT_EQ(Segments(kGreen), 49);
    EXPECT_EQ(std::make_tuple(CurveLines(kBlue)[0].x, CurveLines(kBlue)[0].y),
              std::make_tuple(541, 186));  // 50 + 30 * 16.4 - 1, 300 - 5040 * 0.0225 - 1

    // Operating point on the three curves and on the four axes; current limit in red.
    EXPECT_EQ(Ovals(kMark), (std::vector<std::tuple<int, int, int>>{
                                {296, 116, 7}, {296, 202, 7}, {296, 139, 7},  // on the curves
                                {48, 117, 5}, {297, 298, 5}, {622, 203, 5}, {662, 140, 5},  // on the axes
                                {125, 320, 5}}));                                             // footer
    EXPECT_EQ(Ovals(kRed),
              (std::vector<std::tuple<int, int, int>>{{506, 179, 7}, {506, 125, 7}, {506, 202, 7}, {412, 320, 5}}));

    const Op& footer = Text("Operating point with the selected prop");
    EXPECT_EQ(std::make_tuple(footer.x, footer.y, footer.color, footer.textSize), std::make_tuple(133, 326, kFooter, 9));
    EXPECT_EQ(std::make_tuple(Text("Computed current limit").x, Text("Computed current limit").y),
              std::make_tuple(420, 326));

    const Op& signature = g.ops.back();
    EXPECT_EQ(signature.text, "www.quarnel.example");
    EXPECT_EQ(std::make_tuple(signature.x, signature.y, signature.color, signature.textSize),
              std::make_tuple(520, 294, kGrey, 10));
    EXPECT_TRUE(signature.bold && signature.underline);
    EXPECT_FALSE(g.Underline());
}

TEST_F(Views, HiddenCurvesKeepGreyTitlesAndScalesButLoseCurvesAndMarks)
{
    for (int curve : {1, 2, 3})
        DiagramState::ToggleCurve(curve, state.Y1Color, state.Y2Color, state.Y3Color);
    drive->Imax_calculated = false;
    Draw(0);
    EXPECT_EQ(Text("n [rpm]").color, kGrey);
    EXPECT_EQ(Text("P [W]").color, kGrey);
    EXPECT_EQ(Text("12000").color, kGrey);
    EXPECT_EQ(Segments(kBlue) + Segments(kPower) + Segments(kGreen), 0);
    EXPECT_EQ(g.Of(Kind::Line, kBlue).size(), 1u + 7u);  // the axis line and its ticks stay blue
    // Only the operating point on the X axis and the footer dots are left.
    EXPECT_EQ(Ovals(kMark), (std::vector<std::tuple<int, int, int>>{{297, 298, 5}, {125, 320, 5}}));
    EXPECT_EQ(Ovals(kRed).size(), 1u);
    EXPECT_NE(g.FindText("Nominal current limit"), nullptr);

    DiagramState::ToggleCurve(2, state.Y1Color, state.Y2Color, state.Y3Color);
    EXPECT_EQ(state.Y2Color, 0xB40000u);
    DiagramState::ToggleCurve(4, state.Y1Color, state.Y2Color, state.Y3Color);
    EXPECT_EQ(std::make_tuple(state.Y1Color, state.Y2Color, state.Y3Color), std::make_tuple(kGrey, kPower, kGrey));
}

TEST_F(Views, InputPowerOnTheXAxis)
{
    state.PinOnDisplay = true;
    Draw(0);
    EXPECT_DOUBLE_EQ(state.maxX, 30 * 11.1);
    EXPECT_NE(g.FindText("Pin [W]"), nullptr);
    EXPECT_EQ(g.FindText("I [A]"), nullptr);
    // Every X value is current times the drive's voltage.
    int column = 0;
    ASSERT_TRUE(dia.MapX(15.2 * 11.1, 7, column));
    EXPECT_EQ(std::get<0>(Ovals(kMark).front()), column);
    ASSERT_TRUE(dia.MapX(28 * 11.1, 7, column));
    EXPECT_EQ(std::get<0>(Ovals(kRed).front()), column);
}

TEST_F(Views, OperatingPointMessagesInTheirCases)
{
    const QString longText = "Select smaller propeller or larger battery (current too high)";
    const struct {
        int view;
        double propN, propI, ipeak;
        QString message;
    } cases[] = {
        {0, 0, 35, 0, "Select smaller prop"},  // no peak current given
        {0, 0, 35, 30, longText},
        {0, 0, 30, 30, "Select smaller prop"},  // exactly at the peak
        {1, 0, 35, 30, "Select smaller prop"},  // the propeller view never names the battery
        {3, 0, 35, 30, longText},
        {4, 0, 35, 30, longText},
        {5, 0, 35, 30, longText},
        {0, -1, 0, 0, "Select larger prop"},
        {1, -1, 0, 0, "Select larger prop"},
        {3, -1, 0, 0, "Select larger prop"},
        {4, -1, 0, 0, "Select larger prop"},
        {5, -1, 0, 0, "Select larger prop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view << " " << c.message.toStdString());
        drive->Prop_n = c.propN;
        drive->Prop_I = c.propI;
        drive->bat.Ipeak = c.ipeak;
        Draw(c.view);
        const Op* msg = g.FindText(c.message);
        ASSERT_NE(msg, nullptr);
        const int w = static_cast<int>(RecordingGraphics::WidthOf(c.message, 12));
        EXPECT_EQ(std::make_tuple(msg->x, msg->y, msg->color, msg->textSize, msg->bold),
                  std::make_tuple(static_cast<int>(340 - w / 2.0), 188, kRed, 12, true));
        // The grid is drawn; no curves, marks or footer.
        EXPECT_FALSE(g.Of(Kind::Line, 0xBDBDBD).empty());
        EXPECT_TRUE(g.Of(Kind::Oval).empty());
        EXPECT_EQ(Segments(kBlue) + Segments(kPower), 0);
        EXPECT_EQ(g.ops.back().text, "www.quarnel.example");
    }
}

TEST_F(Views, MaximaSurviveDrivesWithoutOperatingPoint)
{
    Draw(1);  // the propeller view sets rpm, g and W maxima
    EXPECT_DOUBLE_EQ(state.maxX, 8040);
    drive->Prop_n = 0;
    Draw(0);  // the motor view then scales with them and shows its message
    EXPECT_DOUBLE_EQ(state.maxX, 8040);
    EXPECT_DOUBLE_EQ(state.maxY1, 1500);
    EXPECT_DOUBLE_EQ(dia.maxXVal, 9000);

    // In the drive comparison only qualifying drives count, each maximum on its own.
    auto a = FixtureDrive(), b = FixtureDrive();
    a->Prop_n = 0;
    b->I[0] = 50;
    b->n[49] = 100;
    state.drv0 = a.get();
    state.drv1 = b.get();
    state.maxX = 20;
    state.maxY1 = 10000;
    drive->Prop_n = 8040;
    state.ComparedDrives = 0;
    Draw(4);
    EXPECT_DOUBLE_EQ(state.maxX, 50);
    EXPECT_DOUBLE_EQ(state.maxY1, 10000);
    EXPECT_NE(g.FindText("Drive Comparison"), nullptr);
    EXPECT_NE(g.FindText("Computed current limit"), nullptr);  // grid, legend and footer only
    EXPECT_EQ(Segments(kBlue), 3);  // the legend's samples: one solid line, one of two dashes
}

TEST_F(Views, PropellerViewCurvesMarksAndFooter)
{
    Draw(1);
    EXPECT_DOUBLE_EQ(state.maxY1, 1500);
    EXPECT_DOUBLE_EQ(state.maxY2, 210);
    EXPECT_NE(g.FindText("10x6 E"), nullptr);
    EXPECT_EQ(Text("Thrust [g]").color, kBlue);
    EXPECT_EQ(Segments(kBlue), 49);
    EXPECT_EQ(Segments(kPower), 49);
    // The maximum speed 8200 rpm lies below 1.03 x 8040: marked on both curves and in the footer.
    const auto red = Ovals(kRed);
    ASSERT_EQ(red.size(), 3u);
    int column = 0;
    ASSERT_TRUE(dia.MapX(8200, 7, column));
    EXPECT_EQ(std::get<0>(red[0]), column);
    EXPECT_EQ(Ovals(kMark).size(), 6u + 1u);
    const Op& footer = Text("Operating point with the selected motor");
    EXPECT_EQ(std::make_tuple(footer.x, footer.y), std::make_tuple(dia.baseX + 78, dia.baseY1 + 26));
    EXPECT_EQ(Text("Prop max rpm").x, dia.baseX + 70 + (dia.Y2Pos - dia.Y1Pos) / 2 + 8);

    // No stored maximum: no marks, yet the footer entry (0 is below any speed).
    drive->p.MaxRPM = 0;
    Draw(1);
    EXPECT_EQ(Ovals(kRed).size(), 1u);
    EXPECT_NE(g.FindText("Prop max rpm"), nullptr);
    // Far above the operating point: neither.
    drive->p.MaxRPM = 9000;
    Draw(1);
    EXPECT_TRUE(Ovals(kRed).empty());
    EXPECT_EQ(g.FindText("Prop max rpm"), nullptr);

    // Without thrust constants only the power curve; the maximum thrust stays as it was.
    drive->p.pa = 0;
    drive->Thrust = 0;
    state.maxY1 = 777;
    Draw(1);
    EXPECT_EQ(Segments(kBlue), 0);
    EXPECT_EQ(Segments(kPower), 49);
    EXPECT_DOUBLE_EQ(state.maxY1, 777);
    // A propeller without measuring densities draws no curves instead of dividing by zero.
    drive->p.RhoPwr = 0;
    Draw(1);
    EXPECT_EQ(Segments(kPower), 0);
}

TEST_F(Views, ScanViewScalesToTheScanResults)
{
    Draw(2);  // no results: the grid alone, no message
    EXPECT_TRUE(g.Of(Kind::Oval).empty());
    EXPECT_EQ(g.Texts().filter("Select").size(), 0);
    EXPECT_FALSE(g.Of(Kind::Line, 0xBDBDBD).empty());

    drive->ScanCount = 2;
    drive->Scann = {7000, 9000};
    drive->ScanThr = {1200, 1900};
    drive->ScanP = {0, 300};
    drive->ScanEta = {70, 72};
    const double oldY2 = state.maxY2;
    Draw(2);
    EXPECT_DOUBLE_EQ(state.maxX, 9000);
    EXPECT_DOUBLE_EQ(state.maxY1, 1900);
    EXPECT_DOUBLE_EQ(state.maxY2, oldY2);  // the first power is 0
    EXPECT_EQ(Segments(kBlue), 49);
}

TEST_F(Views, LossViewOnTheMotorSpeedRange)
{
    Draw(6);
    // X from 0.99 x 10080 rpm to 20000 rpm: the motor speeds, twice the propeller's.
    EXPECT_LE(dia.minXVal, 0.99 * 10080);
    EXPECT_GE(dia.maxXVal, 20000);
    EXPECT_EQ(dia.partsY, 10);
    EXPECT_EQ(dia.Y1Pos, dia.LBaseX);
    EXPECT_EQ(Text("Loss [%]").color, kPower);
    EXPECT_NE(g.FindText("Fixture 2830"), nullptr);
    // Iron, copper and total loss and the efficiency, every point inside the plot area.
    EXPECT_EQ(Segments(kBlue), 49);
    EXPECT_EQ(Segments(kRed), 49);
    EXPECT_EQ(Segments(kPower), 49);
    EXPECT_EQ(Segments(kGreen), 49);
    // The first iron-loss point: (kL w + MvK) 100 / (I ke) at 10080 rpm and 30 A.
    const double w = 10080 * std::numbers::pi / 30;
    int row = 0;
    ASSERT_TRUE(dia.MapY(1, (1e-5 * w + 0.01) * 100 / (30 * 0.0095), 2, row));
    EXPECT_EQ(CurveLines(kBlue)[0].y, row);

    // The legend: two quoted names, then the third entry at the plot width minus the second's x.
    const Op& iron = Text("\"Iron loss\"");
    EXPECT_EQ(std::make_tuple(iron.x, iron.color), std::make_tuple(dia.LBaseX + 44, 0u));
    EXPECT_EQ(Text("\"Copper Loss\"").x, dia.LBaseX + 144);
    const int third = 2 * ((dia.Y2Pos - dia.Y1Pos) / 2) - (dia.LBaseX + 120);
    EXPECT_EQ(Text("Total loss").x, third + 24);
    EXPECT_EQ(Text("Efficiency").x, third + 124);

    // A motor without loss torque has no iron curve; a drive without operating point still gets its diagram.
    drive->m.MvK = 0;
    drive->m.kL = 0;
    drive->Prop_n = 0;
    Draw(6);
    EXPECT_EQ(Segments(kBlue), 0);
    EXPECT_EQ(Segments(kPower), 49);
    EXPECT_EQ(g.Texts().filter("Select").size(), 0);

    // No current (an unloaded drive): no division by zero reaches a pixel.
    drive = FixtureDrive();
    state.drv = drive.get();
    for (int i = 0; i < 50; ++i)
        drive->I[i] = 0;
    Draw(6);
    EXPECT_EQ(Segments(kBlue) + Segments(kRed) + Segments(kPower), 0);
}

TEST_F(Views, OtherViewNumbersDrawOnlyTheSignature)
{
    Draw(9);
    ASSERT_EQ(g.ops.size(), 2u);
    EXPECT_EQ(g.ops[0].kind, Kind::Clear);
    EXPECT_EQ(g.ops[1].text, "www.quarnel.example");
}

// Real pictures: each view of the fixture drive rendered to a PNG shows its curve colours.
TEST_F(Views, RenderedPicturesShowTheCurveColours)
{
    DiagramViews real(dia, state);  // measuring texts as the pictures draw them
    real.GetRho = [] { return 1.2; };
    const struct {
        int view;
        std::vector<QRgb> colours;
    } cases[] = {
        {0, {kBlue, kPower, kGreen, kMark, kRed, 0xBDBDBD}},
        {1, {kBlue, kPower, kGreen, kMark, kRed, 0xBDBDBD}},
        {6, {kBlue, kRed, kPower, kGreen, 0xBDBDBD}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        QImage picture = NewPicture(state.width, state.height);
        {
            QPainterGraphics pg(&picture);
            state.OnDisplay = c.view;
            real.Plot_Dia(pg);
        }
        const QString path = TempPath(QStringLiteral("view%1.png").arg(c.view));
        ASSERT_TRUE(picture.save(path, "PNG"));
        const QImage png(path);
        ASSERT_EQ(png.size(), QSize(704, 332));
        for (QRgb colour : c.colours)
            EXPECT_GT(CountColour(png, colour), 20) << std::hex << colour;
    }
}

}
