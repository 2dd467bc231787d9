/*
 * Builds a table of propeller names, fills it either from the rows of the collection window or
 * from the stored synonyms, and writes edited rows back through ThrustData::AddSynonym. Two flags
 * carry the state: loading_ mutes the change handler while the table is filled, and typed_
 * remembers edits of the user. Closing, All Entries and Reload go through MayLeaveTyped, which may
 * save first or call the step off. The collection window also supplies the database, so loading
 * and saving check that it still exists.
 */
#include "dialogs/PropSynWindow.h"

#include "app/App.h"
#include "core/ClassDB.h"
#include "app/ElidedTips.h"
#include "core/DialogHost.h"
#include "core/Globals.h"
#include "app/GlobalsGui.h"
#include "app/WindowMenuItem.h"
#include "dialogs/PropEvalWindow.h"
#include "dialogs/TextRowsModel.h"
#include "model/ThrustData.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableWidget>

namespace {

// The enumerators double as column indexes, so their order must match the headings, the widths and
// the cells array in AddRow.
enum SynColumn { Type, OldName, Dia, Pitch, Hub };

// A missing cell and a text that ValTyped turns down both read as 0, which the result cannot tell
// from a typed 0. PushSave_Action therefore runs HubRefusal before it reads any hub.
double Number(const QTableWidget* list, int row, int column)
{
    const QTableWidgetItem* item = list->item(row, column);
    return item ? Globals::ValTyped(item->text()).value_or(0.0) : 0.0;
}

QString Text(const QTableWidget* list, int row, int column)
{
    const QTableWidgetItem* item = list->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

PropSynWindow::PropSynWindow(PropEvalWindow* evalWindow)
    : QWidget(evalWindow, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                              | Qt::MSWindowsFixedSizeDialogHint),
      eval(evalWindow)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Synonyms"));
    setFixedSize(390, 400);
    ListBox1 = new QTableWidget(0, 5, this);
    ListBox1->setGeometry(10, 10, 370, 340);
    ShowElidedTextsAsTooltips(ListBox1);
    ListBox1->verticalHeader()->hide();
    ListBox1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    const char* headings[] = {"Type", "Old Name", "Dia", "Pitch", "Hub"};
    const int widths[] = {100, 100, 50, 50, 50};
    for (int c = 0; c < 5; ++c) {
        ListBox1->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(headings[c])));
        ListBox1->setColumnWidth(c, widths[c]);
    }
    const auto button = [this](const QString& caption, QRect at, auto handler) {
        auto* b = new QPushButton(caption, this);
        b->setGeometry(at);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    BevelTransfer = button(QStringLiteral("..."), {10, 362, 30, 22}, [this] { BevelTransfer_Action(); });
    BevelDelete = button(QStringLiteral("Delete"), {48, 362, 60, 22}, [this] { BevelDelete_Action(); });
    BevelAll = button(QStringLiteral("All Entries"), {116, 362, 80, 22}, [this] {
        if (MayLeaveTyped())
            ListBoxLoad(true);
    });
    BevelReload = button(QStringLiteral("Reload"), {204, 362, 70, 22}, [this] {
        if (MayLeaveTyped())
            ListBoxLoad(false);
    });
    PushSave = button(QStringLiteral("Save"), {300, 362, 80, 22}, [this] { PushSave_Action(); });
    PushSave->setDefault(true);
    // itemChanged also fires when code sets a cell, so loading_ has to mask the filling. The texts
    // BevelTransfer_Action copies are not masked and count as typed.
    connect(ListBox1, &QTableWidget::itemChanged, this, [this] {
        if (!loading_)
            typed_ = true;
    });
    ListBoxLoad(false);
    show();
    if (App* app = App::Instance()) {
        mItem = app->AddWindowItem(this);
        app->AddMenuHandler(this, QStringLiteral("FileCloseWindow"), [this] {
            close();
            return true;
        });
    }
}

void PropSynWindow::closeEvent(QCloseEvent* event)
{
    if (!MayLeaveTyped()) {
        event->ignore();
        return;
    }
    delete mItem.data();
    // The pointer is cleared only if it still names this window, so another synonym window
    // registered there stays known.
    if (eval && eval->synwin == this)
        eval->synwin = nullptr;
    QWidget::closeEvent(event);
}

void PropSynWindow::AddRow(const QString& type, const QString& name, double dia, double pitch, double hub)
{
    const int r = ListBox1->rowCount();
    ListBox1->insertRow(r);
    const QString cells[] = {type, name, ThrustData::NumberText(dia), ThrustData::NumberText(pitch),
                             ThrustData::NumberText(hub)};
    for (int c = 0; c < 5; ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        // "Type" and "Hub" are edited in place.
        if (c != Type && c != Hub)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        ListBox1->setItem(r, c, item);
    }
}

// Replaces the whole table and forgets typed_, so callers holding edits must ask MayLeaveTyped
// first. The rollback restores loading_ on each return, the early ones included. Without a
// collection window the table stays empty.
void PropSynWindow::ListBoxLoad(bool all)
{
    const QScopedValueRollback loading(loading_, true);
    typed_ = false;
    ListBox1->setRowCount(0);
    if (!eval)
        return;
    ClassDB& db = eval->Db();
    if (all) {
        for (const ThrustData::Synonym& s : ThrustData::AllSynonyms(db))
            AddRow(s.type, s.name, s.dia, s.pitch, s.hub);
        return;
    }
    for (int r = 0, rows = eval->ListModel->rowCount(); r < rows; ++r) {
        const ThrustData::Cells row = eval->Row(r);
        const ThrustData::RowValues v = ThrustData::ValuesOf(row);
        // A row is listed for either of two reasons: no synonym exists, or the synonym's name
        // finds no propeller of this size (id 0). In the second case "Type" starts with the mapped
        // name instead of blank. Points are not merged, so a name collected three times can fill
        // three rows.
        const QString mapped = ThrustData::SynonymType(db, row[ThrustData::Type], v.dia, v.pitch, v.hub);
        // Only the mapped name counts: a point without a synonym is listed.
        if (mapped.isEmpty() || ThrustData::PropellerId(db, mapped, v.dia, v.pitch, v.hub) == 0)
            AddRow(mapped, row[ThrustData::Type], v.dia, v.pitch, v.hub);
    }
}

// Reports the first offending row, counted from 1: index 2 is named "Row 3". Rows without a "Type"
// are passed over because the save skips them too, and a blank hub is accepted.
QString PropSynWindow::HubRefusal() const
{
    for (int r = 0; r < ListBox1->rowCount(); ++r) {
        const QString hub = Text(ListBox1, r, Hub);
        if (!Text(ListBox1, r, Type).isEmpty() && !hub.trimmed().isEmpty() && !Globals::ValTyped(hub))
            return Globals::NotANumber(QStringLiteral("Row %1, \"Hub\"").arg(r + 1), hub);
    }
    return {};
}

bool PropSynWindow::PushSave_Action()
{
    if (!eval)
        return false;
    // A hub typed that is no number stops the save, naming it.
    if (const QString refusal = HubRefusal(); !refusal.isEmpty()) {
        Dialogs().Message(refusal + QStringLiteral(" Nothing was saved."));
        return false;
    }
    // All hubs were checked before this loop, so a refusal never leaves part of the table saved.
    for (int r = 0; r < ListBox1->rowCount(); ++r) {
        const QString type = Text(ListBox1, r, Type);
        if (type.isEmpty())
            continue;
        ThrustData::AddSynonym(eval->Db(), {type, Text(ListBox1, r, OldName), Number(ListBox1, r, Dia),
                                            Number(ListBox1, r, Pitch), Number(ListBox1, r, Hub)});
    }
    typed_ = false;
    return true;
}

// Choosing to keep returns the result of the save, so a refused save also holds the window or list
// in place. With the collection window gone there is no database to save to, and leaving is
// allowed without a question.
bool PropSynWindow::MayLeaveTyped()
{
    if (!typed_ || !eval)
        return true;
    const QString about = QStringLiteral("The names typed in the \"%1\" window are not saved yet.").arg(windowTitle());
    switch (Globals::AskLeaving(about, HubRefusal(), this)) {
    case Globals::Leaving::Keep: return PushSave_Action();
    case Globals::Leaving::Stay: return false;
    case Globals::Leaving::GiveUp: break;
    }
    // Given-up edits no longer count, so a later close does not ask about them again.
    typed_ = false;
    return true;
}

// Copies "Type" and "Hub" of the selected row to the rows below it with the same old name,
// ignoring case. Diameter and pitch are not compared, so other sizes of that name receive the same
// values.
void PropSynWindow::BevelTransfer_Action()
{
    int selected = -1;
    for (int r = 0; r < ListBox1->rowCount() && selected < 0; ++r)
        if (ListBox1->selectionModel()->isRowSelected(r, {}))
            selected = r;
    if (selected < 0)
        return;
    const QString type = Text(ListBox1, selected, Type);
    const QString name = Text(ListBox1, selected, OldName);
    const QString hub = Text(ListBox1, selected, Hub);
    // With old names A, B, a, A and index 0 selected, rows 2 and 3 are filled; with index 2
    // selected only row 3 is, as rows above are never visited.
    for (int r = selected; r < ListBox1->rowCount(); ++r)
        if (Text(ListBox1, r, OldName).compare(name, Qt::CaseInsensitive) == 0) {
            ListBox1->item(r, Type)->setText(type);
            ListBox1->item(r, Hub)->setText(hub);
        }
}

void PropSynWindow::BevelDelete_Action()
{
    Globals::RemoveSelectedRows(ListBox1);
}
