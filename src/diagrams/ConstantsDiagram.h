#pragma once
// The diagram of the propeller constants window: measured pairs, the curve fitted to
// them and the curve of the propeller's constants, on a fixed plot area of 280 x 204
// pixels whose origin lies at (48, 232) of the window's canvas. The speed axis has 4,
// 5, 7 or 8 divisions and the value axis always 6 of 34 pixels, of round steps from
// the diagram's own tables. The scale is kept in a ClassDiagram (plot area, divisions,
// factors), which maps values to pixels; the drawing goes through Graphics.

#include "diagrams/ClassDiagram.h"

#include <vector>

namespace ConstantsDiagram {

constexpr int BaseX = 48, BaseY = 232;   // canvas pixel of speed 0, value 0
constexpr int Width = 280, Height = 204;
constexpr int PartsY = 6, PixelsY = 34;

constexpr Graphics::Color ValueColor = 0x0000FF, SpeedColor = 0x000000, GridColor = 0xBDBDBD,
                          FittedColor = 0x009933, StoredColor = 0x000000, SelectedColor = 0xFF0000;

struct Scale {
    int partsX = 5;       // speed divisions
    double stepX = 0.2;   // rpm per speed division
    int pixelsX = 56;     // pixels per speed division: 280/partsX
    double stepY = 0.1;   // value per value division
};

// The divisions that reach the largest value and speed (a largest value or speed not
// above 0, or not finite, takes the shortest axis: 1 rpm and 0.6).
Scale ScaleFor(double largestValue, double largestSpeed);
// The chart scaled as the diagram: plot area, divisions and factors of X and Y1.
void Place(ClassDiagram& dia, const Scale& s);

// The size of the speed scale's labels, in pixels; where its title begins.
constexpr int SpeedLabelSize = 13;
constexpr int SpeedTitleLeft = BaseX + Width + 30;

// Axes, ticks, borders and inner grid lines, pen 1 x 1, and the speed scale's labels under
// their ticks, thinned out to those that stand apart (ClassDiagram::DrawXScale).
void DrawGrid(Graphics& g, const ClassDiagram& dia);

struct Law {
    double factor = 0, exponent = 0;   // drawn only when both are above 0
};
struct Marker {
    double speed = 0, value = 0;   // value at the diagram's reference density
    bool selected = false;         // drawn red and larger
};
// The fitted and the stored curve from speed 0 to `largestSpeed` in 100 segments (a
// segment whose end leaves the plot area through the top or reaches the right border is
// left out), then the markers: green 3 x 3, the selected one last, red 5 x 5.
void DrawPlot(Graphics& g, const ClassDiagram& dia, double largestSpeed, Law fitted, Law stored,
              const std::vector<Marker>& markers);

}
