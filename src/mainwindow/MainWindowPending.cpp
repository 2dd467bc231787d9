// Operations of the main window that belong to views and windows still to be built:
// the search palettes. Each does nothing here; the code that builds it replaces its definition in this file.

#include "mainwindow/MainWindow.h"

// The search palettes.
QWidget* MainWindow::NewSearchPalette(const QString&, int, int) { return nullptr; }
