// The scan markers and the curves and legends of the comparison and reconfigurator
// views, drawn through the dispatch into the recorder (text width: size / 2 per character).

#include "ViewFixture.h"

#include "diagrams/QPainterGraphics.h"

namespace {

// The fixture drive with its figures scaled by k, named, at a voltage.
std::unique_ptr<DriveSet> Drive(const QString& name, double k, double volts)
{
    auto d = FixtureDrive();
    d->Name = name;
    d->p.Name = name;
    d->U = volts;
    for (int i = 0; i < 50; ++i) {
        d->I[i] *= k;
        d->n[i] *= k;
        d->Pout[i] *= k;
    }
    for (double* v : {&d->Prop_n, &d->Prop_I, &d->Prop_Pout, &d->Thrust, &d->Maxop_I, &d->n_Imax, &d->Pout_Imax,
                      &d->p.pa, &d->p.pc})
        *v *= k;
    return d;
}

class ComparisonViews : public RecordedViews {
protected:
    ComparisonViews()
    {
        a = Drive("Alpha", 1, 11.1);
        b = Drive("Bravo Long", 0.9, 11.1);
        c = Drive("Charlie Longest", 0.8, 7.4);
    }
    // Drives a, b and c compared (or their propellers), `shown` the drive shown.
    void Compared(const std::unique_ptr<DriveSet>& shown, int drives, int props = 0)
    {
        state.drv0 = a.get();
        state.drv1 = b.get();
        state.drv2 = c.get();
        state.drv = shown.get();
        state.ComparedDrives = drives;
        state.ComparedProps = props;
    }
    // Whether a pen-2 line joins curve points i-1 and i of `ys` over `xs` on an axis.
    bool Segment(const double* xs, const double* ys, int i, int axis, Graphics::Color color, double xScale = 1) const
    {
        int x1, y1, x2, y2;
        if (!dia.MapX(xs[i - 1] * xScale, 2, x1) || !dia.MapY(axis, ys[i - 1], 2, y1)
            || !dia.MapX(xs[i] * xScale, 2, x2) || !dia.MapY(axis, ys[i], 2, y2))
            return false;
        for (const Op& op : g.Of(Kind::Line, color))
            if (op.x == x1 && op.y == y1 && op.x2 == x2 && op.y2 == y2 && op.penWidth == 2)
                return true;
        return false;
    }
    // Whether a dot of the dotted style marks curve point i.
    bool Dot(const double* xs, const double* ys, int i, int axis, Graphics::Color color) const
    {
        int x, y;
        if (!dia.MapX(xs[i], 2, x) || !dia.MapY(axis, ys[i], 2, y))
            return false;
        for (const Op& op : g.Of(Kind::Line, color))
            if (op.x == x - 1 && op.y == y && op.x2 == x - 1 && op.y2 == y && op.penWidth == 3)
                return true;
        return false;
    }
    // The centre column of the filled circles of a colour and size.
    std::vector<int> Markers(Graphics::Color color, int size) const
    {
        std::vector<int> out;
        for (const Op& op : g.Of(Kind::Oval, color))
            if (op.width == size)
                out.push_back(op.x);
        return out;
    }
    int Column(double value, int shift) const
    {
        int x = 0;
        EXPECT_TRUE(dia.MapX(value, shift, x));
        return x;
    }
    // The legend texts, in drawing order.
    QStringList Legend() const
    {
        QStringList out;
        for (const Op& op : g.Of(Kind::Text))
            if (op.textSize == 11 && op.color == 0x000000 && op.y < dia.LBaseY && op.y > dia.LBaseY - dia.sizeY)
                out << op.text;
        return out;
    }
    // Whether a legend sample of the style starts at (x, y): 18 px solid, or dashes of 6 px.
    bool Sample(int x, int y, int style) const
    {
        for (const Op& op : g.Of(Kind::Line, kBlue))
            if (op.x == x && op.y == y && op.y2 == y && op.x2 == x + (style == 0 ? 18 : 6))
                return true;
        return false;
    }
    // The green legend dot (5 px, left of the samples at x).
    std::pair<int, int> LegendDot(int x) const
    {
        for (const Op& op : g.Of(Kind::Oval, kMark))
            if (op.width == 5 && op.x == x - 8)
                return {op.x, op.y};
        return {0, 0};
    }

    std::unique_ptr<DriveSet> a, b, c;
};

TEST_F(ComparisonViews, ComparedDrivesByLineStyleWithTheMarksOfTheDriveShown)
{
    Compared(b, 2);
    Draw(4);
    // Solid for the first, dashed for the second (every other step), for all three quantities.
    for (int axis = 1; axis <= 3; ++axis) {
        const auto& ys = [&](const DriveSet& d) { return axis == 1 ? d.n.data() : axis == 2 ? d.Pout.data() : d.Eta.data(); };
        const Graphics::Color color = axis == 1 ? kBlue : axis == 2 ? kPower : 0x008000;
        EXPECT_TRUE(Segment(a->I.data(), ys(*a), 1, axis, color)) << axis;
        EXPECT_TRUE(Segment(a->I.data(), ys(*a), 2, axis, color)) << axis;
        EXPECT_TRUE(Segment(b->I.data(), ys(*b), 1, axis, color)) << axis;
        EXPECT_FALSE(Segment(b->I.data(), ys(*b), 2, axis, color)) << axis;
        EXPECT_FALSE(Dot(c->I.data(), ys(*c), 1, axis, color)) << "a third drive left from before is not drawn";
    }
    // The operating-point marks are those of the drive shown.
    const int op = Column(b->Prop_I, 7);
    EXPECT_EQ(Markers(kMark, 7), (std::vector<int>{op, op, op}));
    EXPECT_EQ(Markers(kRed, 7).size(), 3u);
    EXPECT_EQ(Markers(kRed, 7)[0], Column(b->Maxop_I, 7));

    state.ComparedDrives = 3;
    Draw(4);
    EXPECT_TRUE(Dot(c->I.data(), c->n.data(), 1, 1, kBlue));
    EXPECT_FALSE(Segment(c->I.data(), c->n.data(), 1, 1, kBlue));
}

TEST_F(ComparisonViews, InputPowerAxisUsesEachDrivesOwnVoltage)
{
    state.drv0 = a.get();
    state.drv1 = c.get();  // 7.4 V
    state.drv = a.get();
    state.ComparedDrives = 2;
    state.PinOnDisplay = true;
    Draw(4);
    EXPECT_TRUE(Segment(a->I.data(), a->n.data(), 1, 1, kBlue, 11.1));
    EXPECT_TRUE(Segment(c->I.data(), c->n.data(), 1, 1, kBlue, 7.4));
    EXPECT_EQ(Markers(kMark, 7)[0], Column(a->Prop_I * 11.1, 7));
}

TEST_F(ComparisonViews, ComparisonLegendCentredOnTheLongerName)
{
    Compared(a, 2);
    Draw(4);
    const double middle = dia.Y1Pos + (dia.Y2Pos - dia.Y1Pos) / 2.0;
    // "Bravo Long": 10 characters of 5.5 px, 55 px.
    int x = static_cast<int>(middle - 55 / 2.0 - 36);
    EXPECT_EQ(Legend(), QStringList({"Bravo Long @ 11.10V", "Alpha @ 11.10V"}));
    EXPECT_TRUE(Sample(x, dia.LBaseY - 8, 1));
    EXPECT_TRUE(Sample(x, dia.LBaseY - 22, 0));
    EXPECT_EQ(g.FindText("Alpha @ 11.10V")->x, x + 24);
    // The dot before the row of the drive shown.
    EXPECT_EQ(LegendDot(x), std::make_pair(x - 8, dia.LBaseY - 24));

    state.ComparedDrives = 3;
    state.drv = c.get();
    Draw(4);
    // "Charlie Longest" (15 characters) moves the rows left.
    x = static_cast<int>(middle - 82 / 2.0 - 36);  // widths come in whole pixels
    EXPECT_EQ(Legend(), QStringList({"Charlie Longest @ 7.40V", "Bravo Long @ 11.10V", "Alpha @ 11.10V"}));
    EXPECT_TRUE(Sample(x, dia.LBaseY - 22, 1));
    EXPECT_TRUE(Sample(x, dia.LBaseY - 36, 0));
    EXPECT_EQ(g.FindText("Alpha @ 11.10V")->x, x + 24);
    EXPECT_EQ(LegendDot(x), std::make_pair(x - 8, dia.LBaseY - 10));
}

TEST_F(ComparisonViews, ReconfiguratorRegisteredSolidModifiedDashed)
{
    auto modified = Drive("Alpha", 1.1, 11.1);
    state.drvm0 = a.get();
    state.drvm1 = modified.get();
    state.drv = modified.get();
    Draw(3);
    EXPECT_TRUE(Segment(a->I.data(), a->n.data(), 2, 1, kBlue));
    EXPECT_TRUE(Segment(modified->I.data(), modified->n.data(), 1, 1, kBlue));
    EXPECT_FALSE(Segment(modified->I.data(), modified->n.data(), 2, 1, kBlue));
    EXPECT_EQ(Legend(), QStringList({"Alpha", "Alpha mod."}));
    const double middle = dia.Y1Pos + (dia.Y2Pos - dia.Y1Pos) / 2.0;
    const int x = static_cast<int>(middle - 55 / 2.0 - 10);
    EXPECT_TRUE(Sample(x, dia.LBaseY - 22, 0));
    EXPECT_TRUE(Sample(x, dia.LBaseY - 8, 1));
    EXPECT_EQ(LegendDot(x), std::make_pair(x - 8, dia.LBaseY - 10));
    EXPECT_EQ(Markers(kMark, 7)[0], Column(modified->Prop_I, 7));
}

TEST_F(ComparisonViews, PropellerComparisonCurvesMaxPointsAndLegend)
{
    Compared(b, 0, 2);
    Draw(5);
    // Speed samples shared by all curves: i * maxX * 1.05 / 50, maxX the largest operating speed.
    double speed[50], thrustA[50], thrustB[50], powerB[50];
    for (int i = 0; i < 50; ++i) {
        speed[i] = i * a->Prop_n * 1.05 / 50;
        thrustA[i] = a->p.pa * std::pow(speed[i] / 1000, 2);
        thrustB[i] = b->p.pa * std::pow(speed[i] / 1000, 2);
        powerB[i] = b->p.pc * std::pow(speed[i] / 1000, 3);
    }
    EXPECT_TRUE(Segment(speed, thrustA, 42, 1, kBlue));
    EXPECT_TRUE(Segment(speed, thrustB, 41, 1, kBlue));
    EXPECT_FALSE(Segment(speed, thrustB, 42, 1, kBlue));
    EXPECT_TRUE(Segment(speed, powerB, 41, 2, kPower));
    // Maximum-speed marks of both propellers (8000 rpm lies within the scale), thrust and power.
    EXPECT_EQ(Markers(kRed, 7).size(), 4u);
    // The green marks belong to the drive shown.
    EXPECT_EQ(Markers(kMark, 7), (std::vector<int>{Column(b->Prop_n, 7), Column(b->Prop_n, 7)}));

    const int x = dia.Y1Pos + 14;
    const int y0 = dia.LBaseY - dia.sizeY + 20;
    EXPECT_EQ(Legend(), QStringList({"10x6 Alpha", "10x6 Bravo Long"}));
    EXPECT_TRUE(Sample(x, y0, 0));
    EXPECT_TRUE(Sample(x, y0 + 14, 1));
    EXPECT_EQ(g.FindText("10x6 Alpha")->x, x + 24);
    EXPECT_EQ(LegendDot(x), std::make_pair(x - 8, y0 + 12));

    state.ComparedProps = 3;
    Draw(5);
    EXPECT_EQ(Legend().size(), 3u);
    EXPECT_EQ(Markers(kRed, 7).size(), 6u);
}

TEST_F(ComparisonViews, ScanMarkersOfListedMatchesGreyBelowTheThreshold)
{
    DriveSet& d = *a;
    d.ScanCount = 3;
    d.ScanID = {11, 12, 13};
    d.Scantag = {0, 0, 0};
    d.Scann = {7000, 8000, 9000};
    d.ScanP = {150, 200, 260};
    d.ScanThr = {1100, 1400, 1800};
    d.ScanEta = {72, 64, 78};
    state.drv = &d;
    state.MinEta = 70;
    views.IsOnPopupMotors = [](int id) { return id != 13; };
    Draw(2);
    const double xEta = (dia.Y3Pos - dia.Y1Pos) / dia.factorX;
    // Match 11 in full, match 12 only grey on the efficiency axis, match 13 not listed.
    EXPECT_EQ(Markers(kFooter, 5), (std::vector<int>{Column(7000, 5), Column(7000, 5), Column(xEta, 5)}));
    EXPECT_EQ(Markers(kLight, 5), (std::vector<int>{Column(xEta, 5)}));

    // A propeller without thrust constants: power and efficiency markers only.
    d.ScanThr = {0, 0, 0};
    views.IsOnPopupMotors = {};
    state.MinEta = 0;
    Draw(2);
    EXPECT_EQ(Markers(kFooter, 5).size(), 6u);
    EXPECT_TRUE(Markers(kLight, 5).empty());
    // Drawing never reads past the results it holds.
    d.ScanCount = 9;
    Draw(2);
    EXPECT_EQ(Markers(kFooter, 5).size(), 6u);
}

TEST_F(ComparisonViews, ScanMarkersOnOnePixelLeaveThePictureOfEveryMarkerDrawnInTurn)
{
    // Matches whose markers share pixels: dark and grey in turn on the efficiency axis
    // (the threshold between them), dark ones on one speed, and one far off the chart.
    DriveSet& d = *a;
    d.ScanEta = {70.001, 69.999, 70.002, 69.998, 69.997, 75, 80, 70.003, 75.001, 90};
    const size_t n = d.ScanEta.size();
    d.ScanCount = static_cast<int>(n);
    d.ScanID.assign(n, 1);
    d.Scantag.assign(n, 0);
    d.Scann = {8000, 8000.01, 8000.02, 8000, 7000, 8000, 8000.03, 7000, 7000.01, -1e6};
    d.ScanThr = {1500, 1500.01, 1500, 1500.02, 1100, 1500, 1500.01, 1100, 1100, 1500};
    d.ScanP = {200, 200, 200.01, 200, 150, 200.02, 200, 150, 150.01, 200};
    state.drv = &d;
    state.MinEta = 70;
    Draw(2);
    ASSERT_GT(dia.factorX, 0);

    QImage shown = NewPicture(state.width, state.height);
    {
        QPainterGraphics painter(&shown);
        views.Plot_Scanpoints(painter, d);
    }
    // Every marker of every match, in the order of the matches.
    QImage expected = NewPicture(state.width, state.height);
    {
        QPainterGraphics painter(&expected);
        const double xEta = (dia.Y3Pos - dia.Y1Pos) / dia.factorX;
        for (size_t i = 0; i < n; ++i) {
            if (d.ScanEta[i] < state.MinEta) {
                dia.PlotPoint(painter, xEta, d.ScanEta[i], kLight, 5, 3);
                continue;
            }
            dia.PlotPoint(painter, d.Scann[i], d.ScanThr[i], kFooter, 5, 1);
            dia.PlotPoint(painter, d.Scann[i], d.ScanP[i], kFooter, 5, 2);
            dia.PlotPoint(painter, xEta, d.ScanEta[i], kFooter, 5, 3);
        }
    }
    EXPECT_TRUE(shown == expected) << "the picture differs from that of every marker";
    // The last marker on the threshold's pixel is a dark one.
    int x = 0, y = 0;
    ASSERT_TRUE(dia.MapX((dia.Y3Pos - dia.Y1Pos) / dia.factorX, 5, x) && dia.MapY(3, 70.003, 5, y));
    EXPECT_EQ(shown.pixel(x + 2, y + 2) & 0xFFFFFF, kFooter);
}

}
