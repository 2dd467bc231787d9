#include "app/StatorDrawing.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

// A point at radius r and angle a (degrees from straight up) around the stator's centre.
QPointF Polar(const QPointF& centre, double r, double a)
{
    const double rad = a * std::numbers::pi / 180;
    return {centre.x() + r * std::sin(rad), centre.y() - r * std::cos(rad)};
}

// A dimension line with an arrow head at both ends and its letter beside it.
void Dimension(QPainter& p, QPointF from, QPointF to, const QString& letter, QPointF label)
{
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    if (len > 0) {
        const QPointF u = d / len;
        const QPointF n(-u.y(), u.x());
        for (const auto& [tip, dir] : {std::pair{from, u}, std::pair{to, -u}}) {
            QPainterPath head;
            head.moveTo(tip);
            head.lineTo(tip + dir * 5 + n * 2.2);
            head.lineTo(tip + dir * 5 - n * 2.2);
            head.closeSubpath();
            p.fillPath(head, p.pen().color());
        }
    }
    p.drawText(QRectF(label.x() - 6, label.y() - 7, 12, 14), Qt::AlignCenter, letter);
}

}

QImage DrawStator()
{
    QImage image(200, 112, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);

    // Front view: yoke from radius 120 to 128, teeth of width 14 up to 168, shoes to 174.
    const QPointF c(68, 190);
    const double yoke = 128, tip = 168, shoe = 174, half = 7;
    const QColor steel(200, 200, 210), edge(60, 60, 70), dim(0, 0, 200);
    QPainterPath body;
    body.moveTo(Polar(c, 120, -36));
    body.arcTo(QRectF(c.x() - 120, c.y() - 120, 240, 240), 90 + 36, -72);
    body.lineTo(Polar(c, yoke, 36));
    for (double a : {26.0, 0.0, -26.0}) {
        // One tooth: its half width turned into an angle at the radius where it stands.
        const double wYoke = std::asin(half / yoke) * 180 / std::numbers::pi;
        const double wTip = std::asin(half / tip) * 180 / std::numbers::pi;
        const double wShoe = std::asin((half + 5) / shoe) * 180 / std::numbers::pi;
        body.lineTo(Polar(c, yoke, a + wYoke));
        body.lineTo(Polar(c, tip, a + wTip));
        body.lineTo(Polar(c, tip, a + wShoe));
        body.lineTo(Polar(c, shoe, a + wShoe));
        body.lineTo(Polar(c, shoe, a - wShoe));
        body.lineTo(Polar(c, tip, a - wShoe));
        body.lineTo(Polar(c, tip, a - wTip));
        body.lineTo(Polar(c, yoke, a - wYoke));
    }
    body.lineTo(Polar(c, yoke, -36));
    body.closeSubpath();
    p.setPen(QPen(edge, 1));
    p.setBrush(steel);
    p.drawPath(body);

    p.setPen(QPen(dim, 1));
    // a: slot depth, along the middle of the right-hand slot.
    Dimension(p, Polar(c, yoke + 1, -13), Polar(c, tip - 1, -13), QStringLiteral("a"), Polar(c, 148, -18.5));
    // b and c: slot width at the yoke and under the shoes, across the left-hand slot.
    const double wYoke = std::asin(half / yoke) * 180 / std::numbers::pi;
    const double wTip = std::asin(half / tip) * 180 / std::numbers::pi;
    Dimension(p, Polar(c, yoke + 4, 26 - wYoke), Polar(c, yoke + 4, wYoke), QStringLiteral("b"),
              Polar(c, yoke + 12, 13));
    Dimension(p, Polar(c, tip - 4, 26 - wTip), Polar(c, tip - 4, wTip), QStringLiteral("c"), Polar(c, tip - 12, 13));
    // d: tooth width, across the middle tooth above the slots.
    Dimension(p, Polar(c, 150, -wTip + 0.2), Polar(c, 150, wTip - 0.2), QStringLiteral("d"), Polar(c, 181, 0));

    // Side view: the stack with its height e.
    const QRectF side(162, 26, 18, 70);
    p.setPen(QPen(edge, 1));
    p.setBrush(steel);
    p.drawRect(side);
    for (double y = side.top() + 5; y < side.bottom(); y += 5)
        p.drawLine(QPointF(side.left(), y), QPointF(side.right(), y));
    p.setPen(QPen(dim, 1));
    Dimension(p, QPointF(186, side.top()), QPointF(186, side.bottom()), QStringLiteral("e"),
              QPointF(193, side.center().y()));
    p.end();
    return image;
}
