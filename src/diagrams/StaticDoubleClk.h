#pragma once
// A static text label that reports double clicks and contextual clicks.
// - DoubleClick(x, y): on a release completing a double click (the same rule as the
//   diagram canvas: one double-click interval, 5 pixels in each direction); its result is not used.
// - RightClick(): on a contextual press; its result tells whether the label handled the
//   press (false, and the press goes on to the parent, when no handler is connected).

#include "diagrams/ClickTiming.h"

#include <QLabel>

class StaticDoubleClk : public QLabel {
    Q_OBJECT
public:
    explicit StaticDoubleClk(QWidget* parent = nullptr);
    explicit StaticDoubleClk(const QString& text, QWidget* parent = nullptr);

    ClickTiming::ReleaseTracker clicks;  // lastClickX, lastClickTicks, lastClickY

    void Event_MouseUp(int x, int y);
    // True when the press is handled by the label.
    bool Event_MouseDown(int x, int y, bool contextual);

signals:
    bool DoubleClick(int x, int y);
    bool RightClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
