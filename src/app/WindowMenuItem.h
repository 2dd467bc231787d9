#pragma once
// An item of the Window menu, bound to one window: choosing it brings the window
// to the front. App::AddWindowItem makes one; the window deletes it when it closes.
// The item names the window by its title, also once the title changes: a main window is
// named by its document only after it was made, and two of them are told apart so. (A
// departure: the design's item kept the title the window had as the item was made.)

#include <QAction>
#include <QPointer>

class WindowMenuItem : public QAction {
    Q_OBJECT
public:
    // The text is the window's title at this moment (Titled).
    explicit WindowMenuItem(QWidget* window, QObject* parent = nullptr);
    // The text of a window's item: its title, every "&" doubled so that it shows as itself
    // (App::AddWindowItem then marks an access key in it).
    static QString Titled(const QWidget* window);

    QWidget* win() const { return win_; }
    // Shows the bound window and brings it to the front; true (handled).
    bool Event_Action();

private:
    QPointer<QWidget> win_;
};
