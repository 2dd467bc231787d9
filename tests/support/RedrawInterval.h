#pragma once
// Sets the progress windows' least time between redraws for one scope (0: every step is
// drawn and lets events run, so that a click on Stop is heard at once).

#include "app/ProgressDialog.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

struct RedrawInterval {
    explicit RedrawInterval(int ms) { ProgressDialog::RedrawIntervalMs = ms; }
    ~RedrawInterval() { ProgressDialog::RedrawIntervalMs = 50; }
    RedrawInterval(const RedrawInterval&) = delete;
    RedrawInterval& operator=(const RedrawInterval&) = delete;
};

// Counts the times a widget was drawn while it lives: that a window drew while work ran.
struct PaintCount : QObject {
    int count = 0;
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};
