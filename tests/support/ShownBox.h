#pragma once
// The box standing over the program now: the one it runs as a box (a message, a question, a
// file chooser, the name dialog: Keyboard::RunBox), else a window modal to Qt; none when
// neither stands.

#include "app/KeysHeld.h"

#include <QApplication>
#include <QWidget>

inline QWidget* ShownBox()
{
    if (QWidget* box = Keyboard::BoxShown())
        return box;
    return QApplication::activeModalWidget();
}
