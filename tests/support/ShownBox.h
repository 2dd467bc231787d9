#pragma once
// What stands over the program now: the box it runs (a message, a question, a file chooser,
// the name dialog: Keyboard::RunBox), else a window modal to Qt; and the progress window of
// the task under way.

#include "app/KeysHeld.h"
#include "app/ProgressDialog.h"

#include <QApplication>
#include <QWidget>

// The box on the screen now, else a window modal to Qt; none when neither stands.
inline QWidget* ShownBox()
{
    if (QWidget* box = Keyboard::BoxShown())
        return box;
    return QApplication::activeModalWidget();
}

// The progress window on the screen now, else none.
inline ProgressDialog* ShownProgress()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<ProgressDialog*>(window); progress && progress->isVisible())
            return progress;
    return nullptr;
}
