#pragma once
// The chart component: one rectangular plot area in pixels, one X scale and four Y
// scales Y0..Y3 that share one division count, and the drawing of grid, axes, scale
// labels, titles, curves, point markers and legend entries through a Graphics.
//
// A value v maps to the column baseX + v * factorX and, on Y axis n, to the row
// baseYn - v * factorYn. A diagram is drawn by Placement, scaleX, scaleY, SetScaleY for
// each further Y axis, then the drawing operations. Between drawings the chart keeps the
// last scale and the last title boxes, which the canvas's mouse handlers read.
//
// A scale that cannot be made (an automatic division count on too short an axis, a
// range that is zero, negative or not finite) leaves its axis with length 0, and every
// drawing operation that needs that axis then draws nothing.

#include "diagrams/Graphics.h"

#include <QString>

#include <vector>

class ClassDiagram {
public:
    using Color = Graphics::Color;

    // ---- Model, in declaration order ------------------------------------------
    int reqwidth = 0;    // requested plot width (Placement)
    int reqheight = 0;   // requested plot height (Placement)
    int sizeX = 0;       // plot width after X scaling, a multiple of partsX; 0 when unscaled or failed
    int sizeY = 0;       // plot height after Y scaling, a multiple of partsY
    double maxXVal = 0;  // X value at the right edge
    double maxY0Val = 0;
    int partsX = 0;      // X divisions
    int partsY = 0;      // Y divisions, shared by all four Y axes
    double factorX = 0;  // pixels per X unit
    double factorY0 = 0;
    int baseX = 0;       // column of the X value 0
    int baseY0 = 0;
    int Y0Pos = 0;       // column of the left edge
    int Y3Pos = 0;       // column of the Y3 axis
    double factorY1 = 0;
    double factorY2 = 0;
    double factorY3 = 0;
    double maxY1Val = 0;
    double maxY2Val = 0;
    double maxY3Val = 0;
    int ZeroPointX = 0;   // signed X divisions from the left edge to the value 0
    int ZeroPointY1 = 0;  // signed Y divisions from the bottom edge up to the Y1 value 0
    double minXVal = 0;   // X value at the left edge
    double minY1Val = 0;
    double minY0Val = 0;
    double minY2Val = 0;
    double minY3Val = 0;
    int LBaseY = 0;       // row of the bottom edge of the plot area
    int LBaseX = 0;       // column of the left edge of the plot area
    int minDiaParts = 0;  // lower limit of an automatic division count; 0 means 3
    int maxDiaParts = 0;  // upper limit of an automatic division count; 0 means 15
    double partval = 0;   // value per division found by the last scale operation
    double valY0 = 0;     // value per Y division, per axis
    double valY1 = 0;
    double valY2 = 0;
    double valY3 = 0;
    double valX = 0;      // unused, stays 0
    int Y1Pos = 0;        // column of the Y1 axis; default column of the Y drawing operations
    int Y2Pos = 0;        // column of the Y2 axis: the right edge
    int ZeroPointY0 = 0;
    int ZeroPointY2 = 0;
    int ZeroPointY3 = 0;
    int baseY1 = 0;       // row of the Y1 value 0
    int baseY2 = 0;
    int baseY3 = 0;
    int XTitleLeft = 0;   // title boxes as last drawn
    int XTitleTop = 0;
    int XTitleWidth = 0;
    int XTitleHeight = 0;
    int Y1TitleLeft = 0;
    int Y1TitleTop = 0;
    int Y1TitleHeight = 0;
    int Y1TitleWidth = 0;
    int Y2TitleHeight = 0;
    int Y2TitleLeft = 0;
    int Y2TitleTop = 0;
    int Y3TitleWidth = 0;
    int Y3TitleHeight = 0;
    int Y2TitleWidth = 0;
    int Y3TitleTop = 0;
    int Y3TitleLeft = 0;

    // ---- Placement and scales ---------------------------------------------------
    // Left column, top row, width and height of the plot area; every scaling starts from them.
    void Placement(int left, int top, int width, int height);
    // Finds the divisions of round values that cover `range` on `size` pixels, with a
    // fixed count (parts >= 1) or an automatic one. Writes back the length used, the count
    // and the covered range; returns pixels per unit, or 0 (size 0) when it cannot.
    double Scaler(int& size, int& parts, double& range);
    // Scale X (and Y1) from min to max with a fixed (parts >= 1) or automatic count.
    void scaleX(double min, double max, int parts);
    void scaleY(double min, double max, int parts);
    // Scales Y axis 0, 2 or 3 onto the divisions and height that scaleY fixed.
    void SetScaleY(int axis, double min, double max);

    // ---- Drawing (positions of 0 mean the default place) ---------------------------
    void Plot(Graphics& g, Color color, int penSize, int style, const double* xs, const double* ys, int count,
              int axis);
    void Plot(Graphics& g, Color color, int penSize, int style, const std::vector<double>& xs,
              const std::vector<double>& ys, int count, int axis);
    void DrawTitle(Graphics& g, int x, int y, Color color, int textSize, bool bold, bool italic, bool underline,
                   const QString& text);
    // The X scale's labels centred under their divisions, 13 pixels below the axis (row `y`,
    // 0 the axis), thinned out to every second, third... one where they would run together.
    void DrawXScale(Graphics& g, int y, Color color, int textSize) const;
    void DrawXTitle(Graphics& g, Color color, int textSize, int x, int y, bool bold, bool italic, bool underline,
                    const QString& text);
    void DrawYScale(Graphics& g, int x, Color color, int textSize, int axis);
    void DrawYTitle(Graphics& g, int x, int y, Color color, int textSize, bool bold, bool italic, bool underline,
                    const QString& text, int axis);
    // Tick side: 1 left of the axis, 2 right, 0 and 3 both sides, other values no ticks.
    void DrawYAxis(Graphics& g, int x, Color color, int tickSide, int tickLength);
    // A line sample 18 pixels long in the colour and style, then the text in black.
    void DrawLegend(Graphics& g, Color color, int textSize, int x, int y, int style, const QString& text);
    void DrawXAxis(Graphics& g, int y, Color color, int tickLength);
    void DrawGrid(Graphics& g, Color color, int penSize);
    // A filled circle of `size` pixels centred on the value pair.
    void PlotPoint(Graphics& g, double x, double y, Color color, int size, int axis);

    // ---- Helpers ------------------------------------------------------------------
    // The text of a scale value: the general number-to-text form in the desktop's form
    // (Globals::FormatSignificant), at most 10 significant digits so that sums of steps
    // show no binary noise.
    static QString NumberText(double value);
    // Pixel column of an X value and row of a value on a Y axis, rounded, with the
    // shift by half a pen or marker size; false when the value does not map to a pixel.
    bool MapX(double value, int shift, int& column) const;
    bool MapY(int axis, double value, int shift, int& row) const;

private:
    // The scaling shared by X and Y1: divisions covering min..max on `request` pixels,
    // the range growing until they reach max. `edge` is the left or bottom pixel and
    // `direction` +1 (X) or -1 (Y) the way values grow; `base` gets the pixel of the value 0.
    // False when the axis is left without length.
    bool ScaleAxis(double min, double max, int parts, int request, int edge, int direction, int& size, int& count,
                   double& range, double& factor, int& zero, int& base);
    double AxisFactor(int axis) const;
    int AxisBase(int axis) const;
    bool InsidePlot(int column, int row) const;
};
