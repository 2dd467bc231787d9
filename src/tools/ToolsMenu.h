#pragma once
// The Tools commands the application serves whichever window is in front:
// "Rotor Calculator" and "Unit Conversion". Every choice opens a new window.

class App;
class QWidget;

namespace ToolsMenu {

// Binds the commands ToolsRotorCalculator and ToolsUnitConversion to the application.
void AddMenuHandlers(App& app);

// The handlers: a new window, shown; false (the command goes on as unhandled).
bool _ToolsRotorCalculator_Action();
bool _ToolsUnitConversion_Action();

}
