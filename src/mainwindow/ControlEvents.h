#pragma once
// Mouse presses on the main window's controls as the window's handlers want them:
// whether the press is a contextual click, and whether the handler consumed it.

#include <QString>

#include <functional>

class QWidget;

// Calls `handler(contextual)` for every mouse press on `control` (and double clicks,
// which Qt reports as presses of their own); a true answer consumes the press, so
// the control does not act on it.
void OnPress(QWidget* control, std::function<bool(bool contextual)> handler);

// Opens the help section of a context, as a contextual click on a labelled control asks.
void ShowHelp(const QString& context);
