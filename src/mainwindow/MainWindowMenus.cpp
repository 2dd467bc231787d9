// The menu commands the main window serves. Each command of a window that is
// built registers here; the others join with their windows.

#include "mainwindow/MainWindow.h"

#include "app/App.h"
#include "core/DialogHost.h"
#include "model/DriveSet.h"
#include "core/Globals.h"
#include "tools/SimpleCalc.h"

#include <QTimer>

void MainWindow::AddMenuHandlers()
{
    App* app = App::Instance();
    if (!app)
        return;
    app->AddMenuHandler(this, QStringLiteral("FileCloseWindow"), [this] { return _FileCloseWindow_Action(); });
    app->AddMenuHandler(this, QStringLiteral("FileSaveConfiguration"),
                        Command([this] { return _FileSaveConfiguration_Action(); }));
    app->AddMenuHandler(this, QStringLiteral("ToolsSimplePropCalculator"),
                        Command([this] { return _ToolsSimplePropCalculator_Action(); }));
    AddCommandHandlers();
}

std::function<bool()> MainWindow::Command(std::function<bool()> run)
{
    // A value typed and not yet applied (the user chose the command with the field still
    // being typed in, by its keys or its menu) is applied first, as Tab would apply it: the
    // command acts on what the window shows. Refused, its message said, the command does
    // not run: the user corrects the value and chooses it again.
    return [this, run = std::move(run)] { return !ApplyTypedFields() || run(); };
}

bool MainWindow::_FileCloseWindow_Action()
{
    close();
    return true;
}

bool MainWindow::_FileSaveConfiguration_Action()
{
    SaveShownDrive();
    Globals::SaveThePrefsOrSay();
    SaveTimer->start();
    return true;
}

bool MainWindow::_ToolsSimplePropCalculator_Action()
{
    // A new calculator at every choice, preselecting the propeller of the drive shown.
    SimpleCalcWindow = new SimpleCalc(db, this, [this] { return drv ? drv->p.id : 0; });
    SimpleCalcWindow->show();
    return false;
}
