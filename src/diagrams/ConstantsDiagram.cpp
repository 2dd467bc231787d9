/*
 * Chooses round axis steps for the propeller constants plot, stores them as a scale in a
 * ClassDiagram, and draws the grid, two curves and the markers from it. ScaleFor comes first, then
 * Place, since DrawGrid and DrawPlot read the divisions and factors that Place writes. The pixel
 * constants of the header fix the plot area, so only the values per division vary.
 */
#include "diagrams/ConstantsDiagram.h"

#include "model/DriveLaws.h"

#include <cmath>

namespace ConstantsDiagram {

namespace {

// In both tables top equals divisions times step, and the tops ascend so that the first match is
// the tightest axis.
struct Row {
    int top, divisions, step;
};
// The divisions 4, 5, 7 and 8 divide the 280 pixels evenly, into 70, 56, 40 or 35. Another count
// must do so too, or the last tick misses the right border.
constexpr Row SpeedRows[] = {{10, 5, 2},  {12, 4, 3},  {14, 7, 2},  {15, 5, 3},  {16, 8, 2},  {20, 5, 4},
                             {21, 7, 3},  {24, 8, 3},  {25, 5, 5},  {28, 7, 4},  {30, 5, 6},  {32, 8, 4},
                             {35, 7, 5},  {40, 8, 5},  {50, 5, 10}, {60, 5, 12}, {70, 7, 10}, {80, 8, 10}};
constexpr Row ValueRows[] = {{60, 6, 10},  {72, 6, 12},  {90, 6, 15},  {120, 6, 20}, {150, 6, 25},
                             {180, 6, 30}, {240, 6, 40}, {300, 6, 50}, {450, 6, 75}};

// The first row whose top, times a multiplier growing tenfold from `m`, reaches the
// largest value.
template <size_t N>
Row Find(const Row (&rows)[N], double largest, double& m)
{
    // NaN would fail every comparison below and loop forever, so a value that is not finite counts
    // as 0. Rounding up comes before the search: 0.3 on the value axis becomes 1 and takes the top
    // 120 * 0.01 = 1.2.
    const double v = std::isfinite(largest) ? std::ceil(largest) : 0;
    for (;; m *= 10)
        for (const Row& r : rows)
            if (r.top * m >= v)
                return r;
}

}

// A speed of 6500 passes the multipliers 0.1, 1 and 10, then stops at 70 * 100 = 7000: 7 divisions
// of 1000 rpm, 40 pixels each.
Scale ScaleFor(double largestValue, double largestSpeed)
{
    Scale s;
    double m = 0.1;
    const Row x = Find(SpeedRows, largestSpeed, m);
    s.partsX = x.divisions;
    s.stepX = x.step * m;
    s.pixelsX = Width / s.partsX;
    // Find leaves its final multiplier in m, so the value axis needs a fresh start.
    m = 0.01;
    s.stepY = Find(ValueRows, largestValue, m).step * m;
    return s;
}

void Place(ClassDiagram& dia, const Scale& s)
{
    dia.Placement(BaseX, BaseY - Height, Width, Height);
    dia.LBaseX = BaseX;
    dia.LBaseY = BaseY;
    dia.sizeX = Width;
    dia.sizeY = Height;
    dia.partsX = s.partsX;
    dia.partsY = PartsY;
    dia.minXVal = 0;
    dia.maxXVal = s.partsX * s.stepX;
    dia.factorX = s.pixelsX / s.stepX;
    dia.baseY0 = dia.baseY1 = BaseY;
    dia.minY0Val = dia.minY1Val = 0;
    dia.maxY0Val = dia.maxY1Val = PartsY * s.stepY;
    dia.factorY0 = dia.factorY1 = PixelsY / s.stepY;
    dia.valY0 = dia.valY1 = s.stepY;
    dia.partval = s.stepX;
}

void DrawGrid(Graphics& g, const ClassDiagram& dia)
{
    const int stepX = dia.partsX > 0 ? Width / dia.partsX : 0;
    g.SetPenSize(1, 1);
    g.SetForeColor(ValueColor);
    g.DrawLine(BaseX, BaseY, BaseX, BaseY - Height);
    g.DrawLine(BaseX + Width, BaseY, BaseX + Width, BaseY - Height);
    for (int i = 0; i <= PartsY; ++i)
        g.DrawLine(BaseX - 2, BaseY - i * PixelsY, BaseX, BaseY - i * PixelsY);
    g.SetForeColor(SpeedColor);
    for (int i = 0; i <= dia.partsX; ++i)
        g.DrawLine(BaseX + i * stepX, BaseY, BaseX + i * stepX, BaseY + 2);
    g.DrawLine(BaseX, BaseY, BaseX + Width, BaseY);
    g.DrawLine(BaseX, BaseY - Height, BaseX + Width, BaseY - Height);
    g.SetForeColor(GridColor);
    for (int i = 1; i < dia.partsX; ++i)
        g.DrawLine(BaseX + i * stepX, BaseY, BaseX + i * stepX, BaseY - Height);
    for (int i = 1; i < PartsY; ++i)
        g.DrawLine(BaseX, BaseY - i * PixelsY, BaseX + Width, BaseY - i * PixelsY);
    // Drawn, not labels of their own, so that they are thinned by the widths the canvas
    // draws them with: five digits at every one of eight divisions ran together.
    dia.DrawXScale(g, 0, SpeedColor, SpeedLabelSize);
}

namespace {

void DrawLaw(Graphics& g, const ClassDiagram& dia, double largestSpeed, Law law, Graphics::Color color)
{
    // Written as a negation so that NaN constants are turned away as well.
    if (!(law.factor > 0 && law.exponent > 0))
        return;
    g.SetForeColor(color);
    const double dn = largestSpeed / 100;
    const auto point = [&](int k, int& x, int& y) {
        const double n = k * dn;
        return dia.MapX(n, 0, x) && dia.MapY(1, DriveLaws::PropellerLaw(law.factor, law.exponent, n), 0, y);
    };
    int x0 = 0, y0 = 0;
    bool from = point(0, x0, y0);
    for (int k = 1; k <= 100; ++k) {
        int x = 0, y = 0;
        const bool to = point(k, x, y);
        // Both ends must have mapped, and the new end must lie left of x 328 and below y 28;
        // otherwise only this segment is dropped and the curve may resume later.
        if (from && to && x < BaseX + Width && y > BaseY - Height)
            g.DrawLine(x0, y0, x, y);
        from = to;
        x0 = x;
        y0 = y;
    }
}

void DrawMarker(Graphics& g, const ClassDiagram& dia, const Marker& m, int size)
{
    int x = 0, y = 0;
    if (dia.MapX(m.speed, size - 1, x) && dia.MapY(1, m.value, size - 1, y))
        g.FillOval(x, y, size, size);
}

}

void DrawPlot(Graphics& g, const ClassDiagram& dia, double largestSpeed, Law fitted, Law stored,
              const std::vector<Marker>& markers)
{
    if (dia.sizeX <= 0)
        return;
    DrawLaw(g, dia, largestSpeed, fitted, FittedColor);
    DrawLaw(g, dia, largestSpeed, stored, StoredColor);
    // Two passes keep a selected marker from being covered by a neighbour, without reordering the
    // caller's list.
    g.SetForeColor(FittedColor);
    for (const Marker& m : markers)
        if (!m.selected)
            DrawMarker(g, dia, m, 3);
    g.SetForeColor(SelectedColor);
    for (const Marker& m : markers)
        if (m.selected)
            DrawMarker(g, dia, m, 5);
}

}
