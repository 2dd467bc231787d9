/*
 * Ties a menu action to a window: triggering it restores and raises the window, whose destruction
 * schedules the action's deletion.
 */
#include "app/WindowMenuItem.h"

#include <QWidget>

WindowMenuItem::WindowMenuItem(QWidget* window, QObject* parent)
    : QAction(parent), win_(window)
{
    setText(Titled(window));
    connect(this, &QAction::triggered, this, [this] { Event_Action(); });
    if (window)
        connect(window, &QObject::destroyed, this, &QObject::deleteLater);
}

QString WindowMenuItem::Titled(const QWidget* window)
{
    QString title = window ? window->windowTitle() : QString();
    return title.replace(QLatin1Char('&'), QLatin1String("&&"));
}

bool WindowMenuItem::Event_Action()
{
    // The QPointer is null once the window is destroyed, while deleteLater keeps this item alive
    // until the event loop runs.
    if (!win_)
        return true;
    // show() alone would leave a minimized window minimized.
    if (win_->isMinimized())
        win_->showNormal();
    else
        win_->show();
    win_->raise();
    win_->activateWindow();
    return true;
}
