/*
 * Turns Qt mouse events into the canvas's own signals in two steps: the Qt handlers round the
 * position and keep pressed_, and the Event_ methods work on plain pixels and emit. Drawing is
 * left to the slots connected to Paint.
 */
#include "diagrams/ClassDiaCanvas.h"

#include "diagrams/QPainterGraphics.h"

#include <QMouseEvent>
#include <QPainter>

bool IsContextualPress(const QMouseEvent* event)
{
    return event->button() == Qt::RightButton ||
           (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier));
}

ClassDiaCanvas::ClassDiaCanvas(QWidget* parent) : QWidget(parent), dia(std::make_unique<ClassDiagram>())
{
    // Qt fills the widget with the white Window colour before paintEvent, so Clear only has to
    // request a repaint.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

ClassDiaCanvas::~ClassDiaCanvas() = default;

void ClassDiaCanvas::Clear() { update(); }

bool ClassDiaCanvas::Event_MouseDown(int x, int y, bool contextual)
{
    if (contextual) {
        emit RightClick(x, y);
        // False keeps pressed_ off, which mutes the moves and the release that follow.
        return false;
    }
    MouseStartX = x;
    MouseStartY = y;
    emit MouseClick(x, y);
    return true;
}

void ClassDiaCanvas::Event_MouseDrag(int x, int y)
{
    if (x == MouseStartX && y == MouseStartY)
        return;
    const int dx = MouseStartX - x;
    const int dy = MouseStartY - y;
    emit ValueDragged(dx, dy, x, y);
    // The start follows the pointer: a press at x = 100 and moves to 103 and 108 report dx -3,
    // then -5.
    MouseStartX = x;
    MouseStartY = y;
}

void ClassDiaCanvas::Event_MouseUp(int x, int y)
{
    if (clicks.Release(x, y))
        emit DoubleClick(x, y);
}

void ClassDiaCanvas::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    pressed_ = Event_MouseDown(p.x(), p.y(), IsContextualPress(event));
    event->accept();
}

void ClassDiaCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    const QPoint p = event->position().toPoint();
    Event_MouseDrag(p.x(), p.y());
}

void ClassDiaCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    pressed_ = false;
    const QPoint p = event->position().toPoint();
    Event_MouseUp(p.x(), p.y());
}

void ClassDiaCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // g lives only during this call, so slots must draw before they return.
    QPainterGraphics g(&painter);
    emit Paint(g);
}
