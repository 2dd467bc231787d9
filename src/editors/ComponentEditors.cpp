#include "editors/ComponentEditors.h"

#include "editors/BatDialog.h"
#include "editors/ESCDialog.h"
#include "editors/GearDialog.h"
#include "editors/MotDialog.h"
#include "editors/PropDialog.h"
#include "editors/WireDialog.h"
#include "mainwindow/MainWindow.h"

namespace ComponentEditors {

namespace {

template <typename Editor>
void RegisterKind(Schema::TableId table)
{
    MainWindow::RegisterEditor(table, {[](MainWindow& main, int id) -> QWidget* {
                                           auto* editor = new Editor(main.db, &main, id);
                                           // A record asked for through the picker's New row is
                                           // no longer awaited once its editor has closed.
                                           QObject::connect(editor, &ComponentEditor::Closed, &main,
                                                            [&main](Schema::TableId closed) {
                                                                main.ForgetNewRecord(closed);
                                                            });
                                           return editor;
                                       },
                                       [](QWidget* editor, int id) {
                                           if (auto* e = qobject_cast<Editor*>(editor))
                                               e->SelectMsg(id);
                                       }});
}

}

void Register()
{
    RegisterKind<ESCDialog>(Schema::TableId::ESC);
    RegisterKind<GearDialog>(Schema::TableId::Gear);
    RegisterKind<BatDialog>(Schema::TableId::Batteries);
    RegisterKind<PropDialog>(Schema::TableId::Props);
    RegisterKind<WireDialog>(Schema::TableId::Stators);
    RegisterKind<MotDialog>(Schema::TableId::Motors);
}

}
