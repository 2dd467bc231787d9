// Operations of the main window that belong to views and windows still to be built:
// the pickers of the read-out, the scan, the comparisons, the
// reconfigurator view, printing and the search palettes. Each does nothing here;
// the code that builds it replaces its definition in this file.

#include "MainWindow.h"

// The picker fillings of the read-out.
void MainWindow::DB2PopupBat() {}
void MainWindow::DB2PopupESC() {}
void MainWindow::DB2PopupGear() {}
// The supply voltage dragged on the canvas, and the speed line of the read-out.
void MainWindow::ChangeBatDrag(int) {}
void MainWindow::Show_V() {}
// The scan view.
void MainWindow::DotClickedn(double) {}
void MainWindow::DotClickedThrust(double) {}
void MainWindow::DotClickedEta(double) {}
void MainWindow::DotSetMinEta(double) {}
void MainWindow::ScanMotors() {}
// The comparisons and the reconfigurator view.
void MainWindow::ChangeComparedDrives(int) {}
void MainWindow::ChangeComparedProps(int) {}
void MainWindow::LoadReconfig(int) {}
// The drive data sheet.
void MainWindow::Print() {}
// The search palettes.
QWidget* MainWindow::NewSearchPalette(const QString&, int, int) { return nullptr; }
