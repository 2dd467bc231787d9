// Printing the data sheet of the main window's current view.

#include "mainwindow/MainWindow.h"

#include "diagrams/ClassDiaCanvas.h"
#include "diagrams/DataSheet.h"
#include "diagrams/DiagramViews.h"

void MainWindow::Print()
{
    PrintDataSheet(ViewState(), pict, kDiagramWidth, kDiagramHeight);
}

bool MainWindow::_FilePrint_Action()
{
    Print();
    return true;
}
