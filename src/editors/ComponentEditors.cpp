#include "editors/ComponentEditors.h"

#include "editors/BatDialog.h"
#include "editors/ESCDialog.h"
#include "editors/GearDialog.h"
#include "editors/MotDialog.h"
#include "mainwindow/MainWindow.h"

namespace ComponentEditors {

namespace {

template <typename Editor>
void RegisterKind(const QString& table)
{
    MainWindow::RegisterEditor(table, {[](MainWindow& main, int id) -> QWidget* { return new Editor(main.db, &main, id); },
                                       [](QWidget* editor, int id) {
                                           if (auto* e = qobject_cast<ComponentEditor*>(editor))
                                               e->SelectMsg(id);
                                       }});
}

}

void Register()
{
    RegisterKind<ESCDialog>(QStringLiteral("ESC"));
    RegisterKind<GearDialog>(QStringLiteral("Gear"));
    RegisterKind<BatDialog>(QStringLiteral("Batteries"));
    RegisterKind<MotDialog>(QStringLiteral("Motors"));
}

}
