// The loss diagram: the motor's iron and copper losses in per cent of its power over the
// motor speed of the characteristic, with their sum and the drive's efficiency.

#include "diagrams/DiagramViews.h"
#include "core/ShownText.h"

#include "model/DriveSet.h"

#include <array>
#include <cmath>
#include <numbers>

using namespace DiagramColors;

namespace {
// The loss curves have colours of their own.
constexpr Graphics::Color kIron = 0x0000FF;
constexpr Graphics::Color kCopper = 0xFF0000;
constexpr Graphics::Color kTotal = 0xB40000;

// a / b; a zero divisor gives no value (the point is left out of the curve).
double Ratio(double a, double b) { return b != 0 ? a / b : std::nan(""); }
}

void DiagramViews::Plot_LossGrid(Graphics& g, const DriveSet& drive)
{
    ClassDiagram& d = dia_;
    // The motor's speed range: a little below the characteristic's lowest speed up to no load.
    const double rpmPerRadS = 30 / std::numbers::pi;
    d.scaleX(0.99 * drive.Om_min * rpmPerRadS, drive.Om0 * rpmPerRadS, 0);
    d.scaleY(0, 100, 10);
    d.Y1Pos = d.LBaseX;
    d.SetScaleY(2, 0, 100);
    d.DrawGrid(g, Grid, 1);
    d.DrawTitle(g, 0, 0, Black, 14, true, false, false, ShownText::Isolated(drive.Name));
    d.DrawXTitle(g, Black, 12, 0, 0, true, false, false, QStringLiteral("n [rpm]"));
    d.DrawXAxis(g, 0, Black, 2);
    d.DrawXScale(g, 0, Black, 11);
    d.DrawYTitle(g, 0, 0, kTotal, 12, true, false, false, QStringLiteral("Loss [%]"), 1);
    d.DrawYAxis(g, 0, kTotal, 1, 2);
    d.DrawYScale(g, 0, kTotal, 11, 1);
    d.DrawYAxis(g, d.Y2Pos, Efficiency, 3, 2);
    d.DrawYScale(g, d.Y2Pos, Efficiency, 11, 2);
    d.DrawYTitle(g, d.Y2Pos, 0, Efficiency, 12, true, false, false, QStringLiteral("  Eta [%]"), 2);
}

void DiagramViews::Plot_Loss(Graphics& g, const DriveSet& drive)
{
    const Motor& m = drive.m;
    std::array<double, 50> speed{}, iron{}, copper{}, total{}, eta{};
    for (int i = 0; i < 50; ++i) {
        const double I = drive.I[i];
        const double omega = drive.n[i] * std::numbers::pi / 30 * drive.gear_ratio;
        speed[i] = drive.n[i] * drive.gear_ratio;
        iron[i] = Ratio((m.kL * omega + m.MvK) * 100, I * m.ke);
        copper[i] = Ratio(I * I * (m.R + m.K * omega) * 100, (drive.U - I * m.RLoss) * I);
        total[i] = iron[i] + copper[i];
        eta[i] = drive.Eta[i];
    }
    const std::array<std::pair<const std::array<double, 50>*, Graphics::Color>, 4> curves = {
        {{&iron, kIron}, {&copper, kCopper}, {&total, kTotal}, {&eta, Efficiency}}};
    for (const auto& [values, color] : curves)
        if ((*values)[49] > 0)
            dia_.Plot(g, color, 2, 0, speed.data(), values->data(), 50, 1);
}

void DiagramViews::Plot_LossFooter(Graphics& g)
{
    const ClassDiagram& d = dia_;
    const int y = d.baseY1 + 20;
    int x = d.LBaseX + 20;
    dia_.DrawLegend(g, kIron, 9, x, y, 0, QStringLiteral("\"Iron loss\""));
    x += 100;
    dia_.DrawLegend(g, kCopper, 9, x, y, 0, QStringLiteral("\"Copper Loss\""));
    const int h = (d.Y2Pos - d.Y1Pos) / 2;
    x = 2 * h - x;
    dia_.DrawLegend(g, kTotal, 9, x, y, 0, QStringLiteral("Total loss"));
    x += 100;
    dia_.DrawLegend(g, Efficiency, 9, x, y, 0, QStringLiteral("Efficiency"));
}
