// The motor diagram: speed, output power and efficiency over current (or input power),
// with the operating point and the current limit.

#include "diagrams/DiagramViews.h"

#include "model/DriveSet.h"

#include <array>

using namespace DiagramColors;

// The axis colours come from state_, where Y1Color, Y2Color and Y3Color also serve as the on/off
// switches of the three curves. The x title must follow PinOnDisplay, as the x values of curves
// and marks do.
void DiagramViews::Plot_MotorGrid(Graphics& g, double maxX, double maxY1, double maxY2, const QString& title)
{
    ThreeAxisGrid(g, maxX, maxY1, maxY2, title,
                  state_.PinOnDisplay ? QStringLiteral("Pin [W]") : QStringLiteral("I [A]"),
                  QStringLiteral("n [rpm]"), state_.Y1Color, state_.Y2Color, state_.Y3Color);
}

// Curves first, marks second, so that the marks lie on top of the lines.
void DiagramViews::Plot_Motor(Graphics& g, const DriveSet& drive)
{
    MotorCurves(g, drive, 0);
    MotorMarks(g, drive);
}

void DiagramViews::MotorCurves(Graphics& g, const DriveSet& drive, int style)
{
    // Input power is voltage times current: at U = 10 V a current of 20 A is drawn at x = 200 W.
    // MotorMarks has to use the same factor, or its points would leave the curves.
    const double scale = state_.PinOnDisplay ? drive.U : 1.0;
    std::array<double, DriveSet::CurvePlaces> xs{};
    for (int i = 0; i < DriveSet::CurvePlaces; ++i)
        xs[i] = drive.I[i] * scale;
    // The x array is filled for CurvePlaces entries, but Plot is given only the first CurvePoints
    // of them.
    const int points = DriveSet::CurvePoints;
    if (state_.Y1Color == DiagramState::kY1On)
        dia_.Plot(g, Speed, 2, style, xs.data(), drive.n.data(), points, 1);
    if (state_.Y2Color == DiagramState::kY2On)
        dia_.Plot(g, Power, 2, style, xs.data(), drive.Pout.data(), points, 2);
    if (state_.Y3Color == DiagramState::kY3On)
        dia_.Plot(g, Efficiency, 2, style, xs.data(), drive.Eta.data(), points, 3);
}

void DiagramViews::MotorMarks(Graphics& g, const DriveSet& drive)
{
    ClassDiagram& d = dia_;
    const double scale = state_.PinOnDisplay ? drive.U : 1.0;
    const double op = drive.Prop_I * scale;
    const double limit = drive.Maxop_I * scale;
    // A curve's marks are drawn only while the curve is shown.
    const bool speed = state_.Y1Color == DiagramState::kY1On;
    const bool power = state_.Y2Color == DiagramState::kY2On;
    const bool eta = state_.Y3Color == DiagramState::kY3On;

    if (speed)
        d.PlotPoint(g, op, drive.Prop_n, OperatingPoint, 7, 1);
    if (power)
        d.PlotPoint(g, op, drive.Prop_Pout, OperatingPoint, 7, 2);
    // An efficiency of 39 or less gets no operating mark, neither here nor on its axis below.
    if (eta && drive.Prop_Eta > 39)
        d.PlotPoint(g, op, drive.Prop_Eta, OperatingPoint, 7, 3);
    // The same point marked on the axes.
    if (speed)
        d.PlotPoint(g, 0, drive.Prop_n, OperatingPoint, 5, 1);
    // Drawn whichever curves are shown, since the x position belongs to all three.
    d.PlotPoint(g, op, 0, OperatingPoint, 5, 1);
    // PlotPoint takes x as a diagram value, so the distance between two axes is divided by
    // factorX: 400 apart at a factor of 8 gives x = 50, which is where the Y2 axis stands. A zero
    // factor would divide by zero, so these marks are then left out.
    if (d.factorX != 0) {
        if (power)
            d.PlotPoint(g, (d.Y2Pos - d.Y1Pos) / d.factorX, drive.Prop_Pout, OperatingPoint, 5, 2);
        if (eta && drive.Prop_Eta > 39)
            d.PlotPoint(g, (d.Y3Pos - d.Y1Pos) / d.factorX, drive.Prop_Eta, OperatingPoint, 5, 3);
    }

    if (speed)
        d.PlotPoint(g, limit, drive.n_Imax, Limit, 7, 1);
    if (power)
        d.PlotPoint(g, limit, drive.Pout_Imax, Limit, 7, 2);
    if (eta)
        d.PlotPoint(g, limit, drive.Eta_Imax, Limit, 7, 3);
}

// The second entry starts half the distance between the first two axes further right, so it moves
// with the diagram's width: axes at 60 and 460 shift it by 200.
void DiagramViews::Plot_MotorFooter(Graphics& g, const DriveSet& drive)
{
    const int x1 = dia_.baseX + 75;
    const int y = dia_.baseY1 + 20;
    FooterEntry(g, x1, y, OperatingPoint, QStringLiteral("Operating point with the selected prop"));
    FooterEntry(g, x1 + (dia_.Y2Pos - dia_.Y1Pos) / 2, y, Limit,
                drive.Imax_calculated ? QStringLiteral("Computed current limit")
                                      : QStringLiteral("Nominal current limit"));
}
