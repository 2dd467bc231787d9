#pragma once
// The diagram canvas: owns the chart `dia` and turns the pointer's presses, moves and
// releases into the events MouseClick, RightClick, DoubleClick and ValueDragged.
//
// - MouseClick(x, y): once per ordinary press, at the press position, before any
//   ValueDragged of that press.
// - RightClick(x, y): instead of MouseClick for a contextual press (secondary button, or
//   primary button with Control); no moves or release of that press are reported.
// - ValueDragged(dx, dy, x, y): for each move to a new position while the button is held;
//   dx, dy = previous position - current position, so dx > 0 when moving left.
// - DoubleClick(x, y): on a release at most one double-click interval after the previous
//   release and at most 5 pixels from it in each direction.
// - Paint(g): when the canvas paints, with Graphics drawing on it.

#include "diagrams/ClassDiagram.h"
#include "diagrams/ClickTiming.h"

#include <QWidget>

#include <memory>

class ClassDiaCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ClassDiaCanvas(QWidget* parent = nullptr);
    ~ClassDiaCanvas() override;

    // The chart of this canvas, created with it and released with it.
    const std::unique_ptr<ClassDiagram> dia;

    int MouseStartY = 0;   // row of the last press, or of the last position reported by ValueDragged
    int dragvalue = 0;     // unused, stays 0
    ClickTiming::ReleaseTracker clicks;  // lastClickTicks, lastClickX, lastClickY of the last release
    int MouseStartX = 0;

    // Erases the canvas: the next paint shows the background until Paint draws again.
    void Clear();

    // The pointer handling, as the Qt mouse events call it.
    // A press: true when the press is followed by moves and a release.
    bool Event_MouseDown(int x, int y, bool contextual);
    void Event_MouseUp(int x, int y);
    void Event_MouseDrag(int x, int y);

signals:
    void DoubleClick(int x, int y);
    void MouseClick(int x, int y);
    void RightClick(int x, int y);
    void ValueDragged(int dx, int dy, int x, int y);
    void Paint(Graphics& g);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool pressed_ = false;
};

// Whether a press is contextual: the secondary button, or the primary one with Control.
bool IsContextualPress(const QMouseEvent* event);
