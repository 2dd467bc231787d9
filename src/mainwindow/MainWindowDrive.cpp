// Operations on the drive shown that the frame calls: what the drive needs of its
// window, the save timer and the automatic update check. The drive composition,
// the read-out and the online update give them their work; until then they keep
// the window consistent and change nothing stored.

#include "MainWindow.h"

#include "ClassDB.h"
#include "Globals.h"
#include "GlobalsGui.h"

#include "DriveSet.h"
#include "Graphics.h"

#include <QCheckBox>
#include <QComboBox>

void MainWindow::SaveTimer_Action() {}

double MainWindow::GetRho()
{
    return RhoFromPrefs();
}

void MainWindow::Result2Display(DriveSet&)
{
    // The read-out of the drive comes first; every display ends in the diagram.
    ShowDiagram();
}

std::optional<int> MainWindow::HeldComponent(int index) const
{
    // Hold boxes 0, 1 and 2 stand beside the battery, gearbox and propeller pickers.
    QComboBox* const pickers[] = {PopupBat, PopupGear, PopupProps};
    if (index < 0 || index > 2 || !CheckHold[index]->isChecked())
        return std::nullopt;
    const int row = pickers[index]->currentIndex();
    if (row < 0)
        return std::nullopt;
    return Globals::TagOf(pickers[index], row);
}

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

