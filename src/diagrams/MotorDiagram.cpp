// The motor diagram: speed, output power and efficiency over current (or input power),
// with the operating point and the current limit.

#include "DiagramViews.h"

#include "DriveSet.h"
#include "Globals.h"

#include <array>

namespace {
constexpr Graphics::Color kGrid = 0xBDBDBD;
constexpr Graphics::Color kBlack = 0x000000;
constexpr Graphics::Color kOperatingPoint = 0x00EE00;
constexpr Graphics::Color kLimit = 0xFF0000;
constexpr Graphics::Color kFooterText = 0x454545;
constexpr int kCurvePoints = 50;
}

void DiagramViews::Plot_MotorGrid(Graphics& g, double maxX, double maxY1, double maxY2, const QString& title)
{
    ClassDiagram& d = dia_;
    d.scaleX(0, maxX, 0);
    d.scaleY(0, maxY1, 6);
    d.SetScaleY(2, 0, maxY2);
    d.SetScaleY(3, 40, 100);
    PlaceEtaAxis();
    d.DrawGrid(g, kGrid, 1);
    d.DrawTitle(g, 0, 0, kBlack, 14, true, false, false, title);
    d.DrawXTitle(g, kBlack, 12, 0, 0, true, false, false,
                 state_.PinOnDisplay ? QStringLiteral("Pin [W]") : QStringLiteral("I [A]"));
    d.DrawXAxis(g, 0, kBlack, 2);
    d.DrawXScale(g, 0, kBlack, 11);
    d.DrawYTitle(g, 0, 0, state_.Y1Color, 12, true, false, false, QStringLiteral("n [rpm]"), 1);
    d.DrawYAxis(g, 0, DiagramState::kY1On, 1, 2);
    d.DrawYScale(g, 0, state_.Y1Color, 11, 1);
    d.DrawYTitle(g, d.Y2Pos, 0, state_.Y2Color, 12, true, false, false, QStringLiteral("P [W]"), 2);
    d.DrawYAxis(g, d.Y2Pos, DiagramState::kY2On, 2, 2);
    d.DrawYScale(g, d.Y2Pos, state_.Y2Color, 11, 2);
    d.DrawYAxis(g, d.Y3Pos, DiagramState::kY3On, 3, 2);
    d.DrawYScale(g, d.Y3Pos, state_.Y3Color, 11, 3);
    d.DrawYTitle(g, d.Y3Pos, 0, state_.Y3Color, 12, true, false, false, QStringLiteral("  Eta [%]"), 3);
}

void DiagramViews::Plot_Motor(Graphics& g, const DriveSet& drive)
{
    ClassDiagram& d = dia_;
    const double scale = state_.PinOnDisplay ? drive.U : 1.0;
    std::array<double, 51> xs{};
    for (int i = 0; i < 51; ++i)
        xs[i] = drive.I[i] * scale;
    const double op = drive.Prop_I * scale;
    const double limit = drive.Maxop_I * scale;
    const bool speed = state_.Y1Color == DiagramState::kY1On;
    const bool power = state_.Y2Color == DiagramState::kY2On;
    const bool eta = state_.Y3Color == DiagramState::kY3On;

    if (speed)
        d.Plot(g, DiagramState::kY1On, 2, 0, xs.data(), drive.n.data(), kCurvePoints, 1);
    if (power)
        d.Plot(g, DiagramState::kY2On, 2, 0, xs.data(), drive.Pout.data(), kCurvePoints, 2);
    if (eta)
        d.Plot(g, DiagramState::kY3On, 2, 0, xs.data(), drive.Eta.data(), kCurvePoints, 3);

    if (speed)
        d.PlotPoint(g, op, drive.Prop_n, kOperatingPoint, 7, 1);
    if (power)
        d.PlotPoint(g, op, drive.Prop_Pout, kOperatingPoint, 7, 2);
    if (eta && drive.Prop_Eta > 39)
        d.PlotPoint(g, op, drive.Prop_Eta, kOperatingPoint, 7, 3);
    // The same point marked on the axes.
    if (speed)
        d.PlotPoint(g, 0, drive.Prop_n, kOperatingPoint, 5, 1);
    d.PlotPoint(g, op, 0, kOperatingPoint, 5, 1);
    if (d.factorX != 0) {
        if (power)
            d.PlotPoint(g, (d.Y2Pos - d.Y1Pos) / d.factorX, drive.Prop_Pout, kOperatingPoint, 5, 2);
        if (eta && drive.Prop_Eta > 39)
            d.PlotPoint(g, (d.Y3Pos - d.Y1Pos) / d.factorX, drive.Prop_Eta, kOperatingPoint, 5, 3);
    }

    if (speed)
        d.PlotPoint(g, limit, drive.n_Imax, kLimit, 7, 1);
    if (power)
        d.PlotPoint(g, limit, drive.Pout_Imax, kLimit, 7, 2);
    if (eta)
        d.PlotPoint(g, limit, drive.Eta_Imax, kLimit, 7, 3);
}

void DiagramViews::Plot_MotorFooter(Graphics& g, const DriveSet& drive)
{
    const ClassDiagram& d = dia_;
    const int x1 = d.baseX + 75;
    const int y = d.baseY1 + 20;
    g.SetForeColor(kOperatingPoint);
    g.FillOval(x1, y, 5, 5);
    g.SetTextSize(9);
    g.SetForeColor(kFooterText);
    g.SetBold(false);
    g.DrawString(QStringLiteral("Operating point with the selected prop"), x1 + 8, y + 6);

    const int x2 = x1 + (d.Y2Pos - d.Y1Pos) / 2;
    g.SetForeColor(kLimit);
    g.FillOval(x2, y, 5, 5);
    g.SetTextSize(9);
    g.SetForeColor(kFooterText);
    g.SetBold(false);
    g.DrawString(drive.Imax_calculated ? QStringLiteral("Computed current limit")
                                       : QStringLiteral("Nominal current limit"),
                 x2 + 8, y + 6);
}
