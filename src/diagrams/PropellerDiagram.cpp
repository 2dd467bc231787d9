// The propeller diagram: static thrust and shaft power over propeller speed, with the
// operating point and the propeller's permitted maximum speed.

#include "diagrams/DiagramViews.h"

#include "model/DriveLaws.h"
#include "model/DriveSet.h"

#include <array>
#include <cmath>

using namespace DiagramColors;

namespace {

// The propeller law at `speed` rpm and density rho for a law measured at `measured`;
// a law without a measuring density gives nothing.
double Law(double factor, double exponent, double speed, double rho, double measured)
{
    // Written as a negation so that a NaN density is caught as well as zero and negative ones.
    if (!(measured > 0))
        return std::nan("");
    return DriveLaws::PropellerLaw(factor, exponent, speed, rho, measured);
}
}

// Unlike the motor diagram, this grid has fixed axis colours that do not depend on the display
// state.
void DiagramViews::Plot_PropGrid(Graphics& g, double maxX, double maxY1, double maxY2, const QString& name)
{
    ThreeAxisGrid(g, maxX, maxY1, maxY2, name, QStringLiteral("n [rpm]"), QStringLiteral("Thrust [g]"), Speed, Power,
                  Efficiency);
}

void DiagramViews::Plot_Prop(Graphics& g, const DriveSet& drive, double maxX)
{
    PropCurves(g, drive, maxX, 0);
}

void DiagramViews::PropCurves(Graphics& g, const DriveSet& drive, double maxX, int style)
{
    // The 50 points run a little past maxX: for maxX = 10000 the step is 210 and the last point
    // lies at 49 * 210 = 10290 rpm.
    const double step = maxX * 1.05 / 50;
    const double rho = GetRho();
    const Propeller& p = drive.p;
    std::array<double, 50> speed{}, thrust{}, power{};
    for (int i = 0; i < 50; ++i) {
        speed[i] = i * step;
        thrust[i] = Law(p.pa, p.pb, speed[i], rho, p.RhoThr);
        power[i] = Law(p.pc, p.pd, speed[i], rho, p.RhoPwr);
    }
    // The last point decides for the whole curve. A law without a measuring density gives NaN
    // throughout, and NaN > 0 is false, so that curve is not drawn.
    if (thrust[49] > 0)
        dia_.Plot(g, Speed, 2, style, speed.data(), thrust.data(), 50, 1);
    if (power[49] > 0)
        dia_.Plot(g, Power, 2, style, speed.data(), power.data(), 50, 2);
}

void DiagramViews::Plot_PropMaxPoints(Graphics& g, const DriveSet& drive, double maxX)
{
    const double rho = GetRho();
    const Propeller& p = drive.p;
    const double maxRpm = p.MaxRPM;
    // A maximum of zero or below gets no mark, nor does one beyond the drawn range. For maxX =
    // 10000 the bound is 10300, just past the curves' last point at 10290.
    if (0 < maxRpm && maxRpm < maxX * 1.03) {
        dia_.PlotPoint(g, maxRpm, Law(p.pa, p.pb, maxRpm, rho, p.RhoThr), Limit, 7, 1);
        dia_.PlotPoint(g, maxRpm, Law(p.pc, p.pd, maxRpm, rho, p.RhoPwr), Limit, 7, 2);
    }
}

// Each value is tested on its own, so a drive with a missing thrust or power still shows the marks
// it has. The large marks sit on the curves, the small ones on the axes.
void DiagramViews::Plot_PropPoints(Graphics& g, const DriveSet& drive)
{
    ClassDiagram& d = dia_;
    if (drive.Thrust > 0)
        d.PlotPoint(g, drive.Prop_n, drive.Thrust, OperatingPoint, 7, 1);
    if (drive.Prop_Pout > 0)
        d.PlotPoint(g, drive.Prop_n, drive.Prop_Pout, OperatingPoint, 7, 2);
    if (drive.Thrust > 0)
        d.PlotPoint(g, 0, drive.Thrust, OperatingPoint, 5, 1);
    if (drive.Prop_n > 0)
        d.PlotPoint(g, drive.Prop_n, 0, OperatingPoint, 5, 1);
    if (drive.Prop_Pout > 0 && d.factorX != 0) {
        // The distance between the axes divided by factorX is the x value at which the second axis
        // stands; factorX was tested for zero above.
        d.PlotPoint(g, (d.Y2Pos - d.Y1Pos) / d.factorX, drive.Prop_Pout, OperatingPoint, 5, 2);
        // Efficiency has no curve in this diagram, so it is marked on its axis only, and only
        // above 39.
        if (drive.Prop_Eta > 39)
            d.PlotPoint(g, (d.Y3Pos - d.Y1Pos) / d.factorX, drive.Prop_Eta, OperatingPoint, 5, 3);
    }
}

void DiagramViews::Plot_PropFooter(Graphics& g, const DriveSet& drive)
{
    const int x = dia_.baseX + 70;
    const int y = dia_.baseY1 + 20;
    FooterEntry(g, x, y, OperatingPoint, QStringLiteral("Operating point with the selected motor"));
    // The entry appears once the operating speed comes within about 3 per cent of the permitted
    // maximum or exceeds it: at 10000 rpm a maximum of 10200 shows it, one of 10400 does not.
    if (static_cast<double>(drive.p.MaxRPM) < drive.Prop_n * 1.03)
        FooterEntry(g, x + (dia_.Y2Pos - dia_.Y1Pos) / 2, y, Limit, QStringLiteral("Prop max rpm"));
}
