// Operations of the main window that belong to views and windows still to be built:
// the pickers of the read-out and the search palettes. Each does nothing here;
// the code that builds it replaces its definition in this file.

#include "MainWindow.h"

// The picker fillings of the read-out.
void MainWindow::DB2PopupBat() {}
void MainWindow::DB2PopupESC() {}
void MainWindow::DB2PopupGear() {}
// The supply voltage dragged on the canvas, and the speed line of the read-out.
void MainWindow::ChangeBatDrag(int) {}
void MainWindow::Show_V() {}
// The search palettes.
QWidget* MainWindow::NewSearchPalette(const QString&, int, int) { return nullptr; }
