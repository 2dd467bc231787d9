/*
 * Fills the main window's editor table, one entry for each component table, so that it can open an
 * editor by table id without knowing the dialog classes. An entry holds three callbacks: one
 * builds the editor, one points an open editor at another record, and one, set for propellers
 * alone, hands over thrust pairs.
 */
#include "editors/ComponentEditors.h"

#include "editors/BatDialog.h"
#include "editors/ConstantsWindow.h"
#include "editors/ESCDialog.h"
#include "editors/GearDialog.h"
#include "editors/MotDialog.h"
#include "editors/PropDialog.h"
#include "editors/WireDialog.h"
#include "mainwindow/MainWindow.h"

namespace ComponentEditors {

namespace {

// When takeThrustPairs is left out, the entry holds an empty std::function, which throws if
// called, so test it first.
template <typename Editor>
void RegisterKind(Schema::TableId table,
                  std::function<void(QWidget*, int, const std::vector<QStringList>&)> takeThrustPairs = {})
{
    MainWindow::RegisterEditor(table, {[](MainWindow& main, int id) -> QWidget* {
                                           auto* editor = new Editor(main.db, &main, id);
                                           // A record asked for through the picker's New row is
                                           // no longer awaited once its editor has closed.
                                           QObject::connect(editor, &ComponentEditor::Closed, &main,
                                                            [&main](Schema::TableId closed) {
                                                                // Capturing main by reference holds up because main
                                                                // is also the connection's context object: Qt drops
                                                                // the connection when main is destroyed.
                                                                main.ForgetNewRecord(closed);
                                                            });
                                           return editor;
                                       },
                                       [](QWidget* editor, int id) {
                                           // A widget of another class gives null here and the
                                           // request is ignored.
                                           if (auto* e = qobject_cast<Editor*>(editor))
                                               e->ShowAskedFor(id);
                                       },
                                       std::move(takeThrustPairs)});
}

}

void Register()
{
    RegisterKind<ESCDialog>(Schema::TableId::ESC);
    RegisterKind<GearDialog>(Schema::TableId::Gear);
    RegisterKind<BatDialog>(Schema::TableId::Batteries);
    // Thrust pairs collected elsewhere go into a thrust constants window of the propeller,
    // once the editor shows it (not when "Save Changes?" kept another one).
    RegisterKind<PropDialog>(Schema::TableId::Props, [](QWidget* editor, int id, const std::vector<QStringList>& rows) {
        auto* e = qobject_cast<PropDialog*>(editor);
        // If record 7 was asked for but the editor stayed on 5, the rows are dropped rather than
        // given to propeller 5.
        if (!e || e->Prop.id != id)
            return;
        e->GenerateThr_Action();
        if (e->ThrConstantsDW)
            e->ThrConstantsDW->GetThrData(rows);
    });
    RegisterKind<WireDialog>(Schema::TableId::Stators);
    RegisterKind<MotDialog>(Schema::TableId::Motors);
}

}
