#pragma once
// Sets the progress windows' least time between redraws for one scope (0: every step is
// drawn and lets events run, so that a click on Stop is heard at once); Stop clicked at a
// moment of a run.

#include "app/ProgressDialog.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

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

// Clicks Stop of a progress window shown, as a user clicks it, at the first moment the
// window's events run (a look of its run at Stop) at which `when` holds of it; once, while
// it lives. `headline`, `value` and `maximum` tell what the window showed then, and
// `drawnAfter` every bar value it drew after the click, each under its headline then
// ("headline:value"): the steps the run went on with before it heard the press.
class StopWhen : public QObject {
public:
    explicit StopWhen(std::function<bool(const ProgressDialog&)> when) : when_(std::move(when))
    {
        connect(&poll_, &QTimer::timeout, this, [this] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<ProgressDialog*>(top);
                    progress && progress->isVisible() && !progress->Cancelled() && when_(*progress)) {
                    poll_.stop();
                    clicked = true;
                    headline = progress->Headline->text();
                    value = progress->Bar->value();
                    maximum = progress->Bar->maximum();
                    connect(progress->Bar, &QProgressBar::valueChanged, this, [this, progress](int drawn) {
                        drawnAfter << progress->Headline->text() + QLatin1Char(':') + QString::number(drawn);
                    });
                    progress->PushStop->click();
                    return;
                }
        });
        poll_.start(0);
    }
    bool clicked = false;
    QString headline;
    int value = -1, maximum = -1;
    QStringList drawnAfter;

private:
    std::function<bool(const ProgressDialog&)> when_;
    QTimer poll_;
};
