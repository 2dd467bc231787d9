/*
 * Reads and writes the bookmark flag of motors and propellers and puts two windows on top of it.
 * Writing follows one order: the database first, the announcement only after the write succeeded.
 * Both windows set flags through Bookmarks::Mark, and the edit window also clears whole tables
 * through ClearAll. The edit window fills its lists from Rows and refills them on notices about
 * the two tables, while filling_ keeps its own cell changes from being taken for clicks.
 */
#include "dialogs/Bookmarks.h"

#include "app/App.h"
#include "app/ElidedTips.h"
#include "app/LayoutFont.h"
#include "core/ChangeNotices.h"
#include "core/ShownText.h"
#include "core/ClassDB.h"
#include "core/RowStream.h"
#include "model/Propeller.h"
#include "app/WindowMenuItem.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableWidget>

namespace Bookmarks {

namespace {

using T = Schema::TableId;

QString TableName(T table) { return Schema::NameOf(table); }

// Any table but Motors counts as propellers, here and in Rows, so callers have to pass Motors or
// Props.
QString KindName(T table) { return table == T::Motors ? QStringLiteral("motor") : QStringLiteral("propeller"); }

}

// The rows are handed out only when the stream ended without a failure, so a caller does not take
// half a table for the whole. An empty table gives an empty vector, which is a valid result and
// not the same as nullopt.
std::optional<std::vector<Row>> Rows(ClassDB& db, T table)
{
    std::vector<Row> rows;
    if (table == T::Motors) {
        RowStream s(db, QStringLiteral("select myid, Name, match from Motors order by Name"));
        while (s.Next())
            rows.push_back({s.Int(0), ShownText::Isolated(s.Text(1)), s.Int(2) == 1});
        // Next ends the loop after the last row as well as on an error; only Failed tells the two
        // apart.
        if (s.Failed())
            return std::nullopt;
    } else {
        // The indexes below follow this column list: 0 myid, 1 Dia, 2 Pitch, 3 Name, 4 Folder, 5
        // Hub, 6 match. A column put in the middle shifts the ones after it.
        RowStream s(db, QStringLiteral("select myid, Dia, Pitch, Name, Folder, Hub, match from Props "
                                       "order by Dia, Pitch, Name, Hub"));
        while (s.Next())
            rows.push_back({s.Int(0),
                            Propeller::ShownName(ShownText::Isolated(s.Text(3)), s.Double(1), s.Double(2), true,
                                                 s.Int(4) > 0, s.Double(5)),
                            s.Int(6) == 1});
        if (s.Failed())
            return std::nullopt;
    }
    return rows;
}

bool Mark(ClassDB& db, T table, int id, bool on)
{
    // Lives until the function returns, so its texts are in place while the write below runs.
    ClassDB::NamedAction action(db,
                                (on ? QStringLiteral("The %1 could not be bookmarked")
                                    : QStringLiteral("The bookmark of the %1 could not be taken away"))
                                    .arg(KindName(table)),
                                QStringLiteral("Nothing was changed."));
    // Leaving here skips the signal, so windows that follow the bookmarks do not show a mark that
    // was not stored.
    if (!db.SetEntry(TableName(table), QStringLiteral("match"), id, on ? 1 : 0))
        return false;
    emit ChangeNotices::Instance().BookmarksChanged(table);
    return true;
}

bool ClearAll(ClassDB& db, T table)
{
    // The plural is the kind name with an s added: for Motors the text reads "The bookmarks of the
    // motors could not be cleared".
    ClassDB::NamedAction action(db, QStringLiteral("The bookmarks of the %1s could not be cleared").arg(KindName(table)),
                                QStringLiteral("Nothing was changed."));
    if (!db.Execute(QStringLiteral("update %1 set match=0").arg(TableName(table))))
        return false;
    emit ChangeNotices::Instance().BookmarksChanged(table);
    return true;
}

bool Any(ClassDB& db, T table)
{
    // Only whether a row exists matters, so limit 1 lets the search end at the first marked one.
    return db.Count(QStringLiteral("select myid from %1 where match=1 limit 1").arg(TableName(table))) > 0;
}

}

// ---------------------------------------------------------------------------
// Add Bookmark
// ---------------------------------------------------------------------------

BookmarkAdd::BookmarkAdd(ClassDB* db, int motorId, int propId, bool motorView, QWidget* main)
    : QWidget(main, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint),
      db_(db), motorId_(motorId), propId_(propId)
{
    // Closing by a button, Escape or the menu command makes Qt delete the dialog, so a plain
    // pointer kept elsewhere does not outlast the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Quarnel"));
    setFixedSize(324, 139);
    ApplyLayoutFont(this, {});
    const QString captions[] = {QStringLiteral("Add motor bookmark"), QStringLiteral("Add prop bookmark")};
    for (int i = 0; i < 2; ++i) {
        auto* box = new QCheckBox(captions[i], this);
        box->setObjectName(QStringLiteral("CheckBook"));
        box->setProperty("index", i);
        box->setGeometry(69, 26 + 29 * i, 210, 20);
        CheckBook.push_back(box);
    }
    // Only the starting choice: the boxes do not exclude each other, so the user may tick both or
    // neither.
    CheckBook[motorView ? 0 : 1]->setChecked(true);
    PushOk = new QPushButton(QStringLiteral("Add"), this);
    PushOk->setGeometry(179, 96, 100, 20);
    PushOk->setDefault(true);
    connect(PushOk, &QPushButton::clicked, this, [this] { PushOk_Action(); });
    PushCancel = new QPushButton(QStringLiteral("Cancel"), this);
    PushCancel->setGeometry(62, 96, 69, 20);
    PushCancel->setAutoDefault(false);
    connect(PushCancel, &QPushButton::clicked, this, [this] { close(); });
    if (App* app = App::Instance()) {
        app->AddMenuHandler(this, QStringLiteral("FileCloseWindow"), [this] {
            close();
            return true;
        });
        // Modal over the main window, whose bar and its shortcuts it blocks.
        app->AddWindowShortcuts(this);
    }
}

// The two marks are separate writes: when the first fails the second is still tried, and the
// dialog closes in either case. With neither box ticked it just closes.
void BookmarkAdd::PushOk_Action()
{
    using T = Schema::TableId;
    // A drive without a propeller (id 0) has nothing to bookmark there.
    if (db_ && CheckBook[0]->isChecked() && motorId_ > 0)
        Bookmarks::Mark(*db_, T::Motors, motorId_, true);
    if (db_ && CheckBook[1]->isChecked() && propId_ > 0)
        Bookmarks::Mark(*db_, T::Props, propId_, true);
    close();
}

// A plain QWidget has none of QDialog's handling of Enter and Escape, so both keys are led to the
// buttons here. Using click() keeps keyboard and mouse on one path.
void BookmarkAdd::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        PushCancel->click();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        PushOk->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// Edit Bookmarks
// ---------------------------------------------------------------------------

namespace {

// The index is the place of a list in ListBookmarks and of its button in BevelButton1; the three
// have to agree.
Schema::TableId TableOfList(int index) { return index == 0 ? Schema::TableId::Motors : Schema::TableId::Props; }

}

BookmarkEdit::BookmarkEdit(ClassDB* db, QWidget* main)
    : QWidget(main, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      db_(db)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Edit Bookmarks"));
    setFixedSize(560, 560);
    ApplyLayoutFont(this, {});
    for (int i = 0; i < 2; ++i) {
        auto* list = new QTableWidget(0, 2, this);
        list->setObjectName(QStringLiteral("ListBookmarks"));
        list->setProperty("index", i);
        list->setGeometry(20 + 270 * i, 20, 250, 480);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->verticalHeader()->hide();
        list->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        list->setColumnWidth(0, 50);
        list->setColumnWidth(1, 200);
        ShowElidedTextsAsTooltips(list);
        ListBookmarks.push_back(list);
        connect(list, &QTableWidget::itemChanged, this, [this, i](QTableWidgetItem* item) {
            // Qt sends itemChanged for changes made by code too. Without filling_, each refill
            // would write the marks it has just read back to the database. Column 1 holds the
            // label, which has nothing to store.
            if (!filling_ && item->column() == 0)
                ListBookmarks_CellAction(i, item->row());
        });
        auto* clear = new QPushButton(QStringLiteral("Clear all"), this);
        clear->setObjectName(QStringLiteral("BevelButton1"));
        clear->setProperty("index", i);
        clear->setGeometry(20 + 270 * i, 520, 80, 18);
        clear->setAutoDefault(false);
        BevelButton1.push_back(clear);
        connect(clear, &QPushButton::clicked, this, [this, i] { BevelButton1_Action(i); });
        // Has to come after the push_back above, since Fill finds the list through
        // ListBookmarks[index].
        Fill(i);
    }
    if (App* app = App::Instance()) {
        app->AddMenuHandler(this, QStringLiteral("FileCloseWindow"), [this] {
            close();
            return false;
        });
        mItem = app->AddWindowItem(this);
    }
    // The motors and propellers as stored now (another window renamed, deleted or marked
    // one): both lists read again; a mark set here is stored as it is set.
    ChangeNotices::Follow(this, db_, {Schema::TableId::Motors, Schema::TableId::Props}, [this] {
        Fill(0);
        Fill(1);
    });
}

// Replaces the content of one list with the table as stored. With no database the list becomes
// empty, which differs from a failed read, where the old rows stay.
void BookmarkEdit::Fill(int index)
{
    QTableWidget* list = ListBookmarks[static_cast<size_t>(index)];
    // A table that cannot be read now (another program holds the file) leaves the list as it was.
    const auto read = db_ ? Bookmarks::Rows(*db_, TableOfList(index)) : std::vector<Bookmarks::Row>{};
    if (!read)
        return;
    // Held from the first change to the last, since each item set below sends itemChanged.
    filling_ = true;
    list->setRowCount(0);
    list->setHorizontalHeaderLabels(
        {QStringLiteral("Marked"), index == 0 ? QStringLiteral("Motors") : QStringLiteral("Propellers")});
    {
        const auto& rows = *read;
        list->setRowCount(static_cast<int>(rows.size()));
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const Bookmarks::Row& row = rows[static_cast<size_t>(r)];
            auto* mark = new QTableWidgetItem(QStringLiteral("    "));
            mark->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            mark->setCheckState(row.marked ? Qt::Checked : Qt::Unchecked);
            // The id travels with the tick cell, so a click finds its record without asking the
            // database which row stands at that position.
            mark->setData(Qt::UserRole, row.id);
            list->setItem(r, 0, mark);
            auto* label = new QTableWidgetItem(row.label);
            label->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            list->setItem(r, 1, label);
        }
    }
    filling_ = false;
}

// Runs after the cell has changed, so the check state read here is already the new one and is what
// gets stored.
void BookmarkEdit::ListBookmarks_CellAction(int index, int row)
{
    const QTableWidgetItem* mark = ListBookmarks[static_cast<size_t>(index)]->item(row, 0);
    if (!mark || !db_)
        return;
    // A mark the database refused is shown as stored, once the list has done with the
    // change of its cell: as it was before the click, which the refusal left as it was
    // (the list is not read again, which another program's lock would keep it from).
    const bool on = mark->checkState() == Qt::Checked;
    if (!Bookmarks::Mark(*db_, TableOfList(index), mark->data(Qt::UserRole).toInt(), on))
        QMetaObject::invokeMethod(
            this,
            [this, index, row, on] {
                // The call is queued, so the list may have been refilled with fewer rows by then;
                // a row that is gone gives no cell and nothing happens.
                if (QTableWidgetItem* cell = ListBookmarks[static_cast<size_t>(index)]->item(row, 0)) {
                    // Setting the tick back sends itemChanged again; unless held off, it would be
                    // written as another click.
                    const QScopedValueRollback filling(filling_, true);
                    cell->setCheckState(on ? Qt::Unchecked : Qt::Checked);
                }
            },
            Qt::QueuedConnection);
}

void BookmarkEdit::BevelButton1_Action(int index)
{
    if (!db_)
        return;
    // Refilled only after a successful clear; on failure the ticks shown stay as they are.
    if (Bookmarks::ClearAll(*db_, TableOfList(index)))
        Fill(index);
}

void BookmarkEdit::closeEvent(QCloseEvent* event)
{
    // mItem is null without an App, and turns null by itself when the item was deleted elsewhere;
    // deleting null does nothing, so closing twice does no harm.
    delete mItem.data();
    QWidget::closeEvent(event);
}
