// Operations on the drive shown that the frame calls: the motor and propeller
// filters, the recalculation of all motors, the save timer, the broadcast
// receivers and the automatic update check. The drive composition, the read-out
// and the online update give them their work; until then they keep the window
// consistent and change nothing stored.

#include "MainWindow.h"

#include "ClassDB.h"
#include "Globals.h"
#include "GlobalsGui.h"

#include <QComboBox>

bool MainWindow::SetMotorFilter()
{
    motorfilter.clear();
    return true;
}

bool MainWindow::SetPropFilter()
{
    propfilter.clear();
    return true;
}

bool MainWindow::Recalc_All()
{
    return false;
}

void MainWindow::SaveTimer_Action() {}

int MainWindow::ShownDriveId() const
{
    // The motor picker lists the stored drives by their DriveSets id and follows the drive shown.
    const int row = PopupMotors->currentIndex();
    if (row >= 0 && row < PopupMotors->count() - 2)
        return Globals::TagOf(PopupMotors, row);
    return Globals::ToInt(Globals::Val(Globals::FromPrefs(QStringLiteral("drv_id"))));
}

void MainWindow::AutoUpdateCheck() {}

void MainWindow::BCMotor(ClassDB*, int, bool) {}
void MainWindow::BCESC(ClassDB*, int, bool) {}
void MainWindow::BCBat(ClassDB*, int, bool) {}
void MainWindow::BCDBChanged(ClassDB*) {}
void MainWindow::BCProp(ClassDB*, int, bool) {}
void MainWindow::BCPrefsChanged() {}
void MainWindow::BCGear(ClassDB*, int, bool) {}
void MainWindow::BCPropBookmarksChanged() {}
void MainWindow::BCMotBookmarksChanged() {}
