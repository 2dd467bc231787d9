#pragma once
// What stands over the program now: the box it runs (a message, a question, a file chooser,
// the name dialog), a window modal to Qt; and the progress window of the task under way.

#include "app/ProgressDialog.h"

#include <QApplication>
#include <QWidget>

// The box on the screen now (the modal window in front), else none.
inline QWidget* ShownBox()
{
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
