// Operations on the drive shown that the frame calls: what the drive needs of its
// window, the canvas's picture and the automatic update check. The drive composition,
// the read-out and the online update give them their work; until then they keep
// the window consistent and change nothing stored.

#include "mainwindow/MainWindow.h"

#include "app/ClassDB.h"
#include "app/Globals.h"
#include "app/GlobalsGui.h"

#include "model/DriveSet.h"
#include "diagrams/Graphics.h"

#include <QCheckBox>
#include <QComboBox>

double MainWindow::HeldBatteryVoltage() const
{
    return batU;
}

bool MainWindow::PropFilterTicked(int index) const
{
    return index >= 0 && index < static_cast<int>(CheckPFilter.size()) && CheckPFilter[index]->isChecked();
}

void MainWindow::Canv_Paint(Graphics& g)
{
    if (!pict.isNull())
        g.DrawPicture(pict, 0, 0);
}

void MainWindow::AutoUpdateCheck() {}

