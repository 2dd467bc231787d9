/*
 * Connects two menu commands to handlers that each create a window; RotorCalc needs no owner here
 * because a ToolWindow deletes itself when closed.
 */
#include "tools/ToolsMenu.h"

#include "app/App.h"
#include "tools/RotorCalc.h"
#include "tools/Units.h"

namespace ToolsMenu {

void AddMenuHandlers(App& app)
{
    app.AddMenuHandler(nullptr, QStringLiteral("ToolsRotorCalculator"), _ToolsRotorCalculator_Action);
    app.AddMenuHandler(nullptr, QStringLiteral("ToolsUnitConversion"), _ToolsUnitConversion_Action);
}

bool _ToolsRotorCalculator_Action()
{
    (new RotorCalc)->show();
    return false;
}

bool _ToolsUnitConversion_Action()
{
    (new Units)->show();
    return false;
}

}
