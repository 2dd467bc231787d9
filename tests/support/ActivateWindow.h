#pragma once
// Makes a window the active one, as a click on it would.

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

inline void Activate(QWidget* window)
{
    window->show();
    // A window shown or activated before may still be told active by the platform while
    // events run: the window is made active again until it stays so.
    QElapsedTimer clock;
    clock.start();
    do {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
    } while (QApplication::activeWindow() != window && clock.elapsed() < 2000);
}
