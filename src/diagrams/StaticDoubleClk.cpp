/*
 * Turns mouse events on a plain-text label into DoubleClick and RightClick signals. A press goes
 * through Event_MouseDown, whose result decides whether the event is accepted; a release goes
 * through Event_MouseUp, where the shared click tracker decides whether it completes a double
 * click.
 */
#include "diagrams/StaticDoubleClk.h"

#include "diagrams/ClassDiaCanvas.h"

#include <QMouseEvent>

// Such labels show names and remarks from the database: as they are, never as markup.
StaticDoubleClk::StaticDoubleClk(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

StaticDoubleClk::StaticDoubleClk(const QString& text, QWidget* parent) : QLabel(parent)
{
    // Set before the text, which an automatic format could take for markup.
    setTextFormat(Qt::PlainText);
    setText(text);
}

bool StaticDoubleClk::Event_MouseDown(int, int, bool contextual)
{
    if (contextual)
        return emit RightClick();
    return true;
}

void StaticDoubleClk::Event_MouseUp(int x, int y)
{
    if (clicks.Release(x, y))
        emit DoubleClick(x, y);
}

void StaticDoubleClk::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (Event_MouseDown(p.x(), p.y(), IsContextualPress(event)))
        event->accept();
    else
        event->ignore();
}

void StaticDoubleClk::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    Event_MouseUp(p.x(), p.y());
    event->accept();
}
