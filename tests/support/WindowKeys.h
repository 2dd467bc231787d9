#pragma once
// Keys as the window system hands them on: to a window, which gives them to its focus control,
// through Qt's own way for input. A window that a modal window (a box, a progress window, a
// run's window) blocks takes none of them, as on a desktop.

#include "ActivateWindow.h"

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>
#include <QWindow>

inline void KeyToWindow(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (window && window->window()->windowHandle())
        QTest::keyClick(window->window()->windowHandle(), key, modifiers);
}

inline void KeysToWindow(QWidget* window, const QString& text)
{
    if (!window || !window->window()->windowHandle())
        return;
    for (const QChar c : text)
        QTest::keyClick(window->window()->windowHandle(), c.toLatin1());
}

// The control takes the focus in its window (as a click would), then the keys: Ctrl+A, the
// text, and Return when asked.
inline void TypedInto(QWidget* control, const QString& text, bool andReturn = false)
{
    // A click into a window no modal one blocks makes it the active one first, as the desktop
    // does: the keys do not race its coming to the front.
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == control->window())
        Activate(control->window());
    control->setFocus(Qt::MouseFocusReason);
    KeyToWindow(control, Qt::Key_A, Qt::ControlModifier);
    KeysToWindow(control, text);
    if (andReturn)
        KeyToWindow(control, Qt::Key_Return);
}
