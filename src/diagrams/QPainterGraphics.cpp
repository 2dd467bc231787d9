/*
 * Carries out the Graphics drawing calls with a QPainter, using the colour, pen size and text
 * style held by the base class. Each call sets up the painter state it depends on just before
 * drawing, so the calls can come in any order. Shapes go through Prepare and are filled without an
 * outline; text takes its font from CurrentFont, which the measuring methods share, so measured
 * and drawn text agree. Two helpers create a white picture and count the pixels of one colour.
 */
#include "diagrams/QPainterGraphics.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Drawing far outside any picture gains nothing and can overflow the rasteriser's
// fixed-point coordinates, so lines are clipped to this box first.
constexpr double kLimit = 100000.0;

// The colour is packed as 0xRRGGBB: 0xB40000 gives red 180, green 0 and blue 0.
QColor ToQColor(Graphics::Color c)
{
    return QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF));
}

// Liang-Barsky clipping of the segment to [lo, hi] in both directions; false when nothing is left.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double lo, double hi)
{
    // t0 and t1 bound the part of the segment that is kept, as fractions of its length. Entering
    // an edge raises t0, leaving one lowers t1, and nothing is left once they cross.
    double t0 = 0.0, t1 = 1.0;
    const double dx = x2 - x1, dy = y2 - y1;
    const std::array<double, 4> p = {-dx, dx, -dy, dy};
    const std::array<double, 4> q = {x1 - lo, hi - x1, y1 - lo, hi - y1};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge: it is either outside for its whole length or not
        // limited by it. This also keeps the division below from dividing by zero.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // The start point is saved because x1 and y1 are overwritten before the second end is computed
    // from them.
    const double sx = x1, sy = y1;
    x1 = sx + t0 * dx;
    y1 = sy + t0 * dy;
    x2 = sx + t1 * dx;
    y2 = sy + t1 * dy;
    return true;
}

// Convex hull (Andrew's monotone chain) of a handful of points.
QPolygonF Hull(std::array<QPointF, 8> pts)
{
    // The chain needs its points sorted by x, then by y.
    std::sort(pts.begin(), pts.end(), [](const QPointF& a, const QPointF& b) {
        return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
    });
    auto cross = [](const QPointF& o, const QPointF& a, const QPointF& b) {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    };
    // Sixteen places are enough: the first pass adds at most 8 points and the way back at most 7.
    std::array<QPointF, 16> h;
    int k = 0;
    for (const QPointF& p : pts) {
        // Dropping points with a cross product of zero removes duplicates and points on a straight
        // edge too, so a line of zero length still gives a clean pen rectangle.
        while (k >= 2 && cross(h[k - 2], h[k - 1], p) <= 0)
            --k;
        h[k++] = p;
    }
    for (int i = static_cast<int>(pts.size()) - 2, t = k + 1; i >= 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i]) <= 0)
            --k;
        h[k++] = pts[i];
    }
    QPolygonF poly;
    // The last point repeats the first, so it is left out; drawPolygon closes the outline itself.
    for (int i = 0; i < k - 1; ++i)
        poly << h[i];
    return poly;
}

}

// painter_ is set from own_, so own_ has to stay declared before it in the class. The device must
// outlive this object.
QPainterGraphics::QPainterGraphics(QPaintDevice* device)
    : own_(std::make_unique<QPainter>(device)), painter_(own_.get())
{
}

QPainterGraphics::QPainterGraphics(QPainter* painter) : painter_(painter) {}

QPainterGraphics::~QPainterGraphics() = default;

QFont QPainterGraphics::CurrentFont() const
{
    QFont font = QGuiApplication::font();
    // A pixel size below 1 is not valid for QFont, hence the lower bound.
    font.setPixelSize(std::max(1, TextSize()));
    font.setBold(Bold());
    font.setItalic(Italic());
    font.setUnderline(Underline());
    return font;
}

// Shapes are filled without an outline, because a pen would widen them beyond the requested area.
// DrawString leaves a pen set, so this has to run before each shape.
void QPainterGraphics::Prepare()
{
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setPen(Qt::NoPen);
    painter_->setBrush(ToQColor(ForeColor()));
}

void QPainterGraphics::ClearRect(int x, int y, int width, int height)
{
    painter_->fillRect(QRect(x, y, width, height), Qt::white);
}

void QPainterGraphics::DrawLine(int x1, int y1, int x2, int y2)
{
    // A pen is at least one pixel in each direction, so a pen size of 0 still draws.
    const double w = std::max(1, PenWidth()), h = std::max(1, PenHeight());
    double ax = x1, ay = y1, bx = x2, by = y2;
    if (!ClipSegment(ax, ay, bx, by, -kLimit, kLimit))
        return;
    Prepare();
    // The area the pen sweeps: the hull of the pen rectangle at both ends.
    const std::array<QPointF, 8> corners = {QPointF(ax, ay), QPointF(ax + w, ay), QPointF(ax, ay + h),
                                            QPointF(ax + w, ay + h), QPointF(bx, by), QPointF(bx + w, by),
                                            QPointF(bx, by + h), QPointF(bx + w, by + h)};
    // A pen 2 wide and 1 high drawn from (0,0) to (10,0) fills the rectangle from (0,0) to (12,1):
    // the pen hangs to the right of and below its coordinates.
    painter_->drawPolygon(Hull(corners));
}

void QPainterGraphics::FillRect(int x, int y, int width, int height)
{
    painter_->fillRect(QRect(x, y, width, height), ToQColor(ForeColor()));
}

void QPainterGraphics::FillOval(int x, int y, int width, int height)
{
    const QRectF rect(x, y, width, height);
    if (!rect.intersects(QRectF(-kLimit, -kLimit, 2 * kLimit, 2 * kLimit)))
        return;
    Prepare();
    painter_->drawEllipse(rect);
}

// Here y is the baseline of the text, not its top edge.
void QPainterGraphics::DrawString(const QString& text, int x, int y)
{
    painter_->setFont(CurrentFont());
    painter_->setPen(ToQColor(ForeColor()));
    painter_->setBrush(Qt::NoBrush);
    painter_->drawText(QPointF(x, y), text);
}

void QPainterGraphics::DrawPicture(const QImage& picture, int x, int y, int width, int height, int sourceX,
                                   int sourceY, int sourceWidth, int sourceHeight)
{
    painter_->drawImage(QRectF(x, y, width, height), picture, QRectF(sourceX, sourceY, sourceWidth, sourceHeight));
}

double QPainterGraphics::StringWidth(const QString& text)
{
    return QFontMetricsF(CurrentFont(), painter_->device()).horizontalAdvance(text);
}

int QPainterGraphics::StringHeight(const QString& text, int wrapWidth)
{
    // The painter's device is passed so that the metrics fit the resolution the text is drawn at.
    const QFontMetricsF metrics(CurrentFont(), painter_->device());
    if (wrapWidth <= 0 || metrics.horizontalAdvance(text) <= wrapWidth)
        return static_cast<int>(std::ceil(metrics.height()));
    // The box is made far taller than any expected text, so that only the width forces line
    // breaks.
    const QRectF box = metrics.boundingRect(QRectF(0, 0, wrapWidth, 1e6), Qt::TextWordWrap, text);
    return static_cast<int>(std::ceil(box.height()));
}

QImage NewPicture(int width, int height)
{
    // At least 1 x 1, since a QImage without width or height is null and cannot be painted on.
    QImage picture(std::max(1, width), std::max(1, height), QImage::Format_ARGB32);
    picture.fill(Qt::white);
    return picture;
}

int CountColour(const QImage& picture, Graphics::Color color)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += (picture.pixel(x, y) & 0xFFFFFFu) == color;
    return count;
}
