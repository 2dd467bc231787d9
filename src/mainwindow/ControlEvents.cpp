/*
 * Puts an event filter on a control so that a handler sees each mouse press first and its answer
 * decides whether the control gets it; help requests go on to the application object, if one
 * exists.
 */
#include "mainwindow/ControlEvents.h"

#include "app/App.h"
#include "app/ContextHelp.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {

class PressFilter : public QObject {
public:
    PressFilter(QWidget* control, std::function<bool(bool)> handler)
        : QObject(control), handler_(std::move(handler)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            return handler_(Help::IsContextualClick(static_cast<QMouseEvent*>(event)));
        // A contextual click consumed at its press must not open a context menu either.
        if (event->type() == QEvent::ContextMenu)
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(bool)> handler_;
};

}

void OnPress(QWidget* control, std::function<bool(bool contextual)> handler)
{
    // The control is the filter's QObject parent, so the filter and whatever the handler captured
    // are deleted with it. A second call adds a second filter, which Qt runs before the first.
    control->installEventFilter(new PressFilter(control, std::move(handler)));
}

void ShowHelp(const QString& context)
{
    if (App* app = App::Instance())
        app->ContextHelp(context);
}
