// Printing the data sheet of the main window's current view.

#include "MainWindow.h"

#include "ClassDiaCanvas.h"
#include "DataSheet.h"
#include "DiagramViews.h"

void MainWindow::Print()
{
    PrintDataSheet(ViewState(), pict, kDiagramWidth, kDiagramHeight);
}

bool MainWindow::_FilePrint_Action()
{
    Print();
    return true;
}
