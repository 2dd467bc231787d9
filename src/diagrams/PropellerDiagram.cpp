// The propeller diagram: static thrust and shaft power over propeller speed, with the
// operating point and the propeller's permitted maximum speed.

#include "DiagramViews.h"

#include "DriveSet.h"

#include <array>
#include <cmath>

namespace {
constexpr Graphics::Color kGrid = 0xBDBDBD;
constexpr Graphics::Color kBlack = 0x000000;
constexpr Graphics::Color kThrust = 0x0000FF;
constexpr Graphics::Color kPower = 0xB40000;
constexpr Graphics::Color kEta = 0x008000;
constexpr Graphics::Color kOperatingPoint = 0x00EE00;
constexpr Graphics::Color kMaxSpeed = 0xFF0000;
constexpr Graphics::Color kFooterText = 0x454545;

// factor * (speed / 1000)^exponent at the density rho of a law measured at `measured`;
// a law without a measuring density gives nothing.
double Law(double factor, double exponent, double speed, double rho, double measured)
{
    if (!(measured > 0))
        return std::nan("");
    return factor * std::pow(speed / 1000.0, exponent) * rho / measured;
}
}

void DiagramViews::Plot_PropGrid(Graphics& g, double maxX, double maxY1, double maxY2, const QString& name)
{
    ClassDiagram& d = dia_;
    d.scaleX(0, maxX, 0);
    d.scaleY(0, maxY1, 6);
    d.SetScaleY(2, 0, maxY2);
    d.SetScaleY(3, 40, 100);
    PlaceEtaAxis();
    d.DrawGrid(g, kGrid, 1);
    d.DrawTitle(g, 0, 0, kBlack, 14, true, false, false, name);
    d.DrawXTitle(g, kBlack, 12, 0, 0, true, false, false, QStringLiteral("n [rpm]"));
    d.DrawXAxis(g, 0, kBlack, 2);
    d.DrawXScale(g, 0, kBlack, 11);
    d.DrawYTitle(g, 0, 0, kThrust, 12, true, false, false, QStringLiteral("Thrust [g]"), 1);
    d.DrawYAxis(g, 0, kThrust, 1, 2);
    d.DrawYScale(g, 0, kThrust, 11, 1);
    d.DrawYTitle(g, d.Y2Pos, 0, kPower, 12, true, false, false, QStringLiteral("P [W]"), 2);
    d.DrawYAxis(g, d.Y2Pos, kPower, 2, 2);
    d.DrawYScale(g, d.Y2Pos, kPower, 11, 2);
    d.DrawYAxis(g, d.Y3Pos, kEta, 3, 2);
    d.DrawYScale(g, d.Y3Pos, kEta, 11, 3);
    d.DrawYTitle(g, d.Y3Pos, 0, kEta, 12, true, false, false, QStringLiteral("  Eta [%]"), 3);
}

void DiagramViews::Plot_Prop(Graphics& g, const DriveSet& drive, double maxX)
{
    const double step = maxX * 1.05 / 50;
    const double rho = GetRho();
    const Propeller& p = drive.p;
    std::array<double, 50> speed{}, thrust{}, power{};
    for (int i = 0; i < 50; ++i) {
        speed[i] = i * step;
        thrust[i] = Law(p.pa, p.pb, speed[i], rho, p.RhoThr);
        power[i] = Law(p.pc, p.pd, speed[i], rho, p.RhoPwr);
    }
    if (thrust[49] > 0)
        dia_.Plot(g, kThrust, 2, 0, speed.data(), thrust.data(), 50, 1);
    if (power[49] > 0)
        dia_.Plot(g, kPower, 2, 0, speed.data(), power.data(), 50, 2);
}

void DiagramViews::Plot_PropMaxPoints(Graphics& g, const DriveSet& drive, double maxX)
{
    const double rho = GetRho();
    const Propeller& p = drive.p;
    const double maxRpm = p.MaxRPM;
    if (0 < maxRpm && maxRpm < maxX * 1.03) {
        dia_.PlotPoint(g, maxRpm, Law(p.pa, p.pb, maxRpm, rho, p.RhoThr), kMaxSpeed, 7, 1);
        dia_.PlotPoint(g, maxRpm, Law(p.pc, p.pd, maxRpm, rho, p.RhoPwr), kMaxSpeed, 7, 2);
    }
}

void DiagramViews::Plot_PropPoints(Graphics& g, const DriveSet& drive)
{
    ClassDiagram& d = dia_;
    if (drive.Thrust > 0)
        d.PlotPoint(g, drive.Prop_n, drive.Thrust, kOperatingPoint, 7, 1);
    if (drive.Prop_Pout > 0)
        d.PlotPoint(g, drive.Prop_n, drive.Prop_Pout, kOperatingPoint, 7, 2);
    if (drive.Thrust > 0)
        d.PlotPoint(g, 0, drive.Thrust, kOperatingPoint, 5, 1);
    if (drive.Prop_n > 0)
        d.PlotPoint(g, drive.Prop_n, 0, kOperatingPoint, 5, 1);
    if (drive.Prop_Pout > 0 && d.factorX != 0) {
        d.PlotPoint(g, (d.Y2Pos - d.Y1Pos) / d.factorX, drive.Prop_Pout, kOperatingPoint, 5, 2);
        if (drive.Prop_Eta > 39)
            d.PlotPoint(g, (d.Y3Pos - d.Y1Pos) / d.factorX, drive.Prop_Eta, kOperatingPoint, 5, 3);
    }
}

void DiagramViews::Plot_PropFooter(Graphics& g, const DriveSet& drive)
{
    const ClassDiagram& d = dia_;
    const int x = d.baseX + 70;
    const int y = d.baseY1 + 20;
    g.SetForeColor(kOperatingPoint);
    g.FillOval(x, y, 5, 5);
    g.SetTextSize(9);
    g.SetForeColor(kFooterText);
    g.SetBold(false);
    g.DrawString(QStringLiteral("Operating point with the selected motor"), x + 8, y + 6);
    if (static_cast<double>(drive.p.MaxRPM) < drive.Prop_n * 1.03) {
        const int x2 = x + (d.Y2Pos - d.Y1Pos) / 2;
        g.SetForeColor(kMaxSpeed);
        g.FillOval(x2, y, 5, 5);
        g.SetTextSize(9);
        g.SetForeColor(kFooterText);
        g.SetBold(false);
        g.DrawString(QStringLiteral("Prop max rpm"), x2 + 8, y + 6);
    }
}
