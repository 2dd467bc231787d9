// The chart's drawing operations: grid, axes, scale labels, titles, curves, markers, legends.

#include "diagrams/ClassDiagram.h"

#include "core/Globals.h"

#include <algorithm>
#include <cmath>

namespace {

// Titles and legend texts are measured as one line with this wrap width, scale labels with 999.
constexpr int kTitleWrap = 9999;
constexpr int kLabelWrap = 999;
// Mapped pixels are kept well inside the integer range so that the small offsets added
// to them (dots one column left, pen sizes) cannot overflow.
constexpr double kMaxPixel = 1e9;

int Round(double v) { return Globals::ToInt(std::round(v)); }

void SetTextStyle(Graphics& g, int size, bool bold, bool italic, bool underline, Graphics::Color color)
{
    g.SetTextSize(size);
    g.SetBold(bold);
    g.SetItalic(italic);
    g.SetUnderline(underline);
    g.SetForeColor(color);
}

// The value of scale division i; a sum that should be 0 but carries rounding noise is 0.
double ScaleValue(double bottom, double step, int i)
{
    const double v = bottom + i * step;
    // The tolerance is a billionth of a step: -0.3 + 3 * 0.1 leaves about 5.6e-17, far below
    // 1e-10, and is labelled 0.
    return std::fabs(v) < std::fabs(step) * 1e-9 ? 0.0 : v;
}

}

QString ClassDiagram::NumberText(double value)
{
    // NaN and infinity give an empty text.
    if (!std::isfinite(value))
        return {};
    return Globals::FormatSignificant(value, 10);
}

double ClassDiagram::AxisFactor(int axis) const
{
    switch (axis) {
    case 0: return factorY0;
    case 1: return factorY1;
    case 2: return factorY2;
    case 3: return factorY3;
    // Factor 0 makes MapY refuse an unknown axis before it uses AxisBase's default.
    default: return 0.0;
    }
}

int ClassDiagram::AxisBase(int axis) const
{
    switch (axis) {
    case 0: return baseY0;
    case 1: return baseY1;
    case 2: return baseY2;
    case 3: return baseY3;
    default: return 0;
    }
}

bool ClassDiagram::MapX(double value, int shift, int& column) const
{
    // With baseX 50, factorX 2 and a 4 pixel pen, the value 10 maps to 50 + 20 - 2 = 68. Unlike
    // MapY this does not test for a missing factor: with factorX 0 each finite value would land on
    // baseX, so callers check sizeX first.
    const double v = baseX + value * factorX - shift / 2.0;
    // Checked before rounding, because a double beyond the int range must not be converted.
    if (!std::isfinite(v) || std::fabs(v) > kMaxPixel)
        return false;
    column = Round(v);
    return true;
}

bool ClassDiagram::MapY(int axis, double value, int shift, int& row) const
{
    // An axis without a factor (never scaled, or its scaling failed) maps nothing.
    const double factor = AxisFactor(axis);
    if (factor == 0.0)
        return false;
    // Rows grow downwards, so the value is subtracted: base 300, factor 2 and value 10 give row
    // 280 with no shift.
    const double v = AxisBase(axis) - value * factor - shift / 2.0;
    if (!std::isfinite(v) || std::fabs(v) > kMaxPixel)
        return false;
    row = Round(v);
    return true;
}

bool ClassDiagram::InsidePlot(int column, int row) const
{
    // The edges count as inside. LBaseY is the bottom row, so the top row is LBaseY - sizeY.
    return column >= LBaseX && column <= LBaseX + sizeX && row >= LBaseY - sizeY && row <= LBaseY;
}

void ClassDiagram::Plot(Graphics& g, Color color, int penSize, int style, const std::vector<double>& xs,
                        const std::vector<double>& ys, int count, int axis)
{
    // Never read beyond what the caller holds.
    count = std::min({count, static_cast<int>(xs.size()), static_cast<int>(ys.size())});
    // Empty vectors give count 0, and the pointer version returns before it reads any data.
    Plot(g, color, penSize, style, xs.data(), ys.data(), count, axis);
}

void ClassDiagram::Plot(Graphics& g, Color color, int penSize, int style, const double* xs, const double* ys,
                        int count, int axis)
{
    // Curves of fewer than 4 points are not drawn. Only X is checked here; a Y axis without a
    // factor is caught point by point in MapY.
    if (sizeX <= 0 || count < 4)
        return;
    g.SetPenSize(penSize, penSize);
    g.SetForeColor(color);
    style %= 5;  // the remainder keeps the sign: a negative style matches no pattern

    struct Pixel {
        int x = 0, y = 0;
        bool ok = false;
    };
    auto map = [&](int i) {
        Pixel p;
        p.ok = MapX(xs[i], penSize, p.x) && MapY(axis, ys[i], penSize, p.y);
        return p;
    };
    // A dot is a line of no length, one pixel wider than the curve's pen. The width is set back
    // afterwards because styles 3 and 4 mix dots with line steps.
    auto dot = [&](const Pixel& p) {
        g.SetPenWidth(penSize + 1);
        g.DrawLine(p.x - 1, p.y, p.x - 1, p.y);
        g.SetPenWidth(penSize);
    };

    Pixel p = map(0);
    for (int i = 1; i < count; ++i) {
        // Only the end of a step is tested against the plot area: a step coming in from outside is
        // drawn from its outside start, while one going out is left off.
        const Pixel q = map(i);
        // A step is drawn when its end lies in the plot area; a point that maps to no
        // pixel (not finite) breaks the curve instead.
        if (p.ok && q.ok && InsidePlot(q.x, q.y)) {
            // The patterns count points, not pixels, so dash lengths follow the spacing of the
            // data. In style 3, step 2 puts a dot on point 1, step 3 draws the line from point 2
            // to 3, step 4 draws nothing, and the cycle repeats.
            switch (style) {
            case 0:
                g.DrawLine(p.x, p.y, q.x, q.y);
                break;
            case 1:
                if (i % 2 == 1)
                    g.DrawLine(p.x, p.y, q.x, q.y);
                break;
            case 2:
                // The dot marks the start of the step, so the last point of the curve gets none.
                dot(p);
                break;
            case 3:
                if (i % 3 == 0)
                    g.DrawLine(p.x, p.y, q.x, q.y);
                if (i % 3 == 2)
                    dot(p);
                break;
            case 4:
                if (i % 4 == 0)
                    g.DrawLine(p.x, p.y, q.x, q.y);
                if (i % 4 == 2 || i % 4 == 3)
                    dot(p);
                break;
            default:
                break;
            }
        }
        // Taken over even when q has no pixel, so both steps touching such a point are left out.
        p = q;
    }
}

void ClassDiagram::DrawTitle(Graphics& g, int x, int y, Color color, int textSize, bool bold, bool italic,
                             bool underline, const QString& text)
{
    // A failed X scaling leaves partsX at 0, or at the negative count that was requested; the test
    // covers both.
    if (partsX <= 0)
        return;
    SetTextStyle(g, textSize, bold, italic, underline, color);
    const double w = g.StringWidth(text);
    const int h = g.StringHeight(text, kTitleWrap);
    // Centred on the plot area: left edge 50, width 400 and a text 100 wide give column 200.
    const int column = x != 0 ? x : Globals::ToInt(LBaseX + sizeX / 2.0 - w / 2.0);
    const int row = y != 0 ? y : (LBaseY - sizeY) - Round(h / 2.0);
    g.DrawString(text, column, row);
}

void ClassDiagram::DrawXTitle(Graphics& g, Color color, int textSize, int x, int y, bool bold, bool italic,
                              bool underline, const QString& text)
{
    if (partsX <= 0)
        return;
    SetTextStyle(g, textSize, bold, italic, underline, color);
    const double w = g.StringWidth(text);
    const int h = g.StringHeight(text, kTitleWrap);
    const int column = x != 0 ? x : Globals::ToInt(LBaseX + sizeX / 2.0 - w / 2.0);
    // With the bottom edge at 300 and a text 16 high the row is 300 + 24 + 4 = 328.
    const int row = y != 0 ? y : Globals::ToInt(LBaseY + 1.5 * h + 4);
    g.DrawString(text, column, row);
    XTitleLeft = column;
    XTitleWidth = Globals::ToInt(w);
    XTitleHeight = h;
    // The box takes the row as the text's lower edge: row 328 and height 16 put its top at 312.
    XTitleTop = row - h;
}

void ClassDiagram::DrawYTitle(Graphics& g, int x, int y, Color color, int textSize, bool bold, bool italic,
                              bool underline, const QString& text, int axis)
{
    if (sizeY <= 0)
        return;
    SetTextStyle(g, textSize, bold, italic, underline, color);
    const double w = g.StringWidth(text);
    const int h = g.StringHeight(text, kTitleWrap);
    // Here x is the centre of the text, not its left end as in DrawXTitle. The default is the Y1
    // column whatever the axis, so titles of the other axes need their column passed in.
    const int c = x != 0 ? x : Y1Pos;
    const int t = y != 0 ? y : LBaseY - sizeY;
    const int column = Globals::ToInt(c - w / 2.0);
    const int row = Globals::ToInt(t - h / 2.0 - 2);
    g.DrawString(text, column, row);

    int* left = nullptr;
    int* top = nullptr;
    int* width = nullptr;
    int* height = nullptr;
    switch (axis) {
    case 1: left = &Y1TitleLeft, top = &Y1TitleTop, width = &Y1TitleWidth, height = &Y1TitleHeight; break;
    case 2: left = &Y2TitleLeft, top = &Y2TitleTop, width = &Y2TitleWidth, height = &Y2TitleHeight; break;
    case 3: left = &Y3TitleLeft, top = &Y3TitleTop, width = &Y3TitleWidth, height = &Y3TitleHeight; break;
    // Axis 0 has no title box: its title is drawn, but no position is recorded.
    default: return;
    }
    *left = column;
    *width = Globals::ToInt(w);
    *height = h;
    *top = row - h;
}

void ClassDiagram::DrawXScale(Graphics& g, int y, Color color, int textSize) const
{
    if (partsX <= 0)
        return;
    // Derived from the range and not from partval, which scaleY and SetScaleY overwrite.
    const double valueStep = (maxXVal - minXVal) / partsX;
    // Divides without remainder, since sizeX is a multiple of partsX after scaling.
    const int pixelStep = sizeX / partsX;
    g.SetTextSize(textSize);
    g.SetBold(false);
    const int r = y != 0 ? y : LBaseY;

    QStringList labels;
    double widest = 0.0;
    // All labels are measured before the first is drawn, as the widest one decides the spacing of
    // the whole row.
    for (int i = 0; i <= partsX; ++i) {
        labels << NumberText(ScaleValue(minXVal, valueStep, i));
        widest = std::max(widest, g.StringWidth(labels.back()));
    }
    const int widestPixels = Globals::ToInt(widest);
    g.SetForeColor(color);
    // Labels that need 90 % of their room or more are thinned out, from the first on, to
    // every second, third... one: as many as stand apart, never run together.
    int every = 1;
    // With 40 pixels per division and a widest label of 70, one division offers 36 and two offer
    // 72, so every second label is drawn. The loop ends at partsX at the latest, which leaves the
    // labels at both ends.
    while (every < partsX && pixelStep * every * 0.9 <= widestPixels)
        ++every;
    for (int i = 0; i <= partsX; i += every) {
        const double w = g.StringWidth(labels[i]);
        g.DrawString(labels[i], Globals::ToInt(LBaseX + static_cast<double>(i) * pixelStep - w / 2.0), r + 13);
    }
}

void ClassDiagram::DrawYScale(Graphics& g, int x, Color color, int textSize, int axis)
{
    if (partsY <= 0)
        return;
    g.SetTextSize(textSize);
    g.SetBold(false);
    g.SetForeColor(color);
    // As in DrawYTitle, the default is the Y1 column for each axis.
    const int c = x != 0 ? x : Y1Pos;
    const int pixelStep = sizeY / partsY;
    double bottom = 0.0, step = 0.0;
    switch (axis) {
    case 0: bottom = minY0Val, step = valY0; break;
    case 1: bottom = minY1Val, step = valY1; break;
    case 2: bottom = minY2Val, step = valY2; break;
    case 3: bottom = minY3Val, step = valY3; break;
    default: return;
    }
    if (step == 0.0)
        return;  // the axis was never scaled, or its scaling failed
    for (int i = 0; i <= partsY; ++i) {
        const QString label = NumberText(ScaleValue(bottom, step, i));
        const int tick = LBaseY - i * pixelStep;
        const int h = g.StringHeight(label, kLabelWrap);
        // Sets the text about level with its tick: tick row 200 and height 16 give row 205.
        const int row = Globals::ToInt(tick + h / 2.0 - 3);
        // Axes 0 and 1 have their labels on the left, ending 3 pixels before the axis column; axes
        // 2 and 3 have them on the right, starting 4 pixels after it.
        if (axis <= 1)
            g.DrawString(label, Globals::ToInt(c - g.StringWidth(label) - 3), row);
        else
            g.DrawString(label, c + 4, row);
    }
}

void ClassDiagram::DrawXAxis(Graphics& g, int y, Color color, int tickLength)
{
    // The Y divisions are required too, because LBaseY and sizeY, used for the rows below, come
    // from scaleY.
    if (sizeX <= 0 || partsX <= 0 || partsY <= 0)
        return;
    g.SetPenSize(1, 1);
    g.SetForeColor(color);
    const int r = y != 0 ? y : LBaseY;
    const int step = sizeX / partsX;
    if (tickLength > 0)
        for (int i = 0; i <= partsX; ++i)
            g.DrawLine(LBaseX + i * step, r, LBaseX + i * step, r + tickLength);
    g.DrawLine(LBaseX, r, LBaseX + sizeX, r);
    // Closes the plot area along its top edge, whichever row y names for the axis itself.
    g.DrawLine(LBaseX, LBaseY - sizeY, LBaseX + sizeX, LBaseY - sizeY);
}

void ClassDiagram::DrawYAxis(Graphics& g, int x, Color color, int tickSide, int tickLength)
{
    if (sizeY <= 0 || partsY <= 0 || partsX <= 0)
        return;
    g.SetPenSize(1, 1);
    g.SetForeColor(color);
    const int c = x != 0 ? x : Y1Pos;
    g.DrawLine(c, LBaseY, c, LBaseY - sizeY);
    // The axis line is already drawn; only the ticks are left out.
    if (tickLength <= 0)
        return;
    // For column 50 and length 4, side 1 runs from 46 to 50, side 2 from 50 to 54, and sides 0 and
    // 3 from 46 to 54.
    int from = 0, to = 0;
    switch (tickSide) {
    case 0:
    case 3: from = c - tickLength, to = c + tickLength; break;
    case 1: from = c - tickLength, to = c; break;
    case 2: from = c, to = c + tickLength; break;
    default: return;
    }
    const int step = sizeY / partsY;
    for (int i = 0; i <= partsY; ++i)
        g.DrawLine(from, LBaseY - i * step, to, LBaseY - i * step);
}

void ClassDiagram::DrawGrid(Graphics& g, Color color, int penSize)
{
    if (sizeX <= 0 || partsX <= 0 || partsY <= 0)
        return;
    g.SetPenSize(penSize, penSize);
    g.SetForeColor(color);
    const int stepX = sizeX / partsX;
    // Both ends are included, so 8 divisions take 9 lines, the last exactly on the right edge.
    for (int i = 0; i <= partsX; ++i)
        g.DrawLine(LBaseX + i * stepX, LBaseY, LBaseX + i * stepX, LBaseY - sizeY);
    const int stepY = partsY > 0 ? sizeY / partsY : 0;
    for (int i = 0; i <= partsY; ++i)
        g.DrawLine(LBaseX, LBaseY - i * stepY, LBaseX + sizeX, LBaseY - i * stepY);
}

void ClassDiagram::DrawLegend(Graphics& g, Color color, int textSize, int x, int y, int style, const QString& text)
{
    if (partsX <= 0)
        return;
    g.SetForeColor(color);
    g.SetPenSize(2, 2);
    g.SetTextSize(textSize);
    g.SetBold(false);
    g.SetItalic(false);
    g.SetUnderline(false);
    auto dot = [&](int column) { g.DrawLine(column, y, column, y); };
    switch (style % 5) {
    case 0:
        g.DrawLine(x, y, x + 18, y);
        break;
    case 1:
        g.DrawLine(x, y, x + 6, y);
        g.DrawLine(x + 12, y, x + 18, y);
        break;
    case 2:
        g.SetPenWidth(3);
        // Starts one column to the left, as the dots in Plot do, and repeats every 6 pixels.
        for (int column : {x - 1, x + 5, x + 11, x + 17})
            dot(column);
        g.SetPenWidth(2);
        break;
    case 3:
        g.DrawLine(x, y, x + 4, y);
        g.SetPenWidth(3);
        dot(x + 9);
        g.SetPenWidth(2);
        g.DrawLine(x + 15, y, x + 18, y);
        break;
    case 4:
        g.DrawLine(x, y, x + 6, y);
        g.SetPenWidth(3);
        dot(x + 11);
        dot(x + 17);
        g.SetPenWidth(2);
        break;
    default:
        return;  // a negative style draws no entry at all
    }
    g.SetForeColor(0x000000);
    const int h = g.StringHeight(text, kTitleWrap);
    // The text starts 6 pixels after the sample; y = 100 and height 16 give row 106.
    g.DrawString(text, x + 24, Globals::ToInt(y + h / 2.0 - 2));
}

void ClassDiagram::PlotPoint(Graphics& g, double x, double y, Color color, int size, int axis)
{
    if (sizeX <= 0)
        return;
    g.SetForeColor(color);
    int column = 0, row = 0;
    // The shift by half the size turns the centre into the oval's upper left corner: centre column
    // 100 and size 6 give 97. There is no InsidePlot test, so a marker outside the plot area is
    // drawn as well.
    if (MapX(x, size, column) && MapY(axis, y, size, row))
        g.FillOval(column, row, size, size);
}
