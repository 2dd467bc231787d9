#pragma once
// An item of the Window menu, bound to one window: choosing it brings the window
// to the front. App::AddWindowItem makes one; the window deletes it when it closes.

#include <QAction>
#include <QPointer>

class WindowMenuItem : public QAction {
    Q_OBJECT
public:
    // The text is the window's title at this moment, every "&" doubled so that it shows as
    // itself (App::AddWindowItem then marks an access key in it).
    explicit WindowMenuItem(QWidget* window, QObject* parent = nullptr);

    QWidget* win() const { return win_; }
    // Shows the bound window and brings it to the front; true (handled).
    bool Event_Action();

private:
    QPointer<QWidget> win_;
};
