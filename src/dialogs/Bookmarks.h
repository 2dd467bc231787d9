#pragma once
// Bookmarks: a motor or propeller is bookmarked when its column `match` is 1 (tables
// Motors and Props). BookmarkAdd bookmarks the motor and the propeller of the drive a
// main window shows; BookmarkEdit lists every motor and propeller with its flag, writes
// a tick at once and clears a whole table with "Clear all". Every change is announced
// (ChangeNotices::BookmarksChanged), so each main window's "Bookmarked" box follows.

#include "core/Schema.h"
#include "core/ShownText.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class ClassDB;
class QCheckBox;
class QPushButton;
class QTableWidget;
class WindowMenuItem;

namespace Bookmarks {

struct Row {
    int id = 0;
    QString label;
    bool marked = false;
};
// The rows of a list: motors by name; propellers by diameter, pitch, name and hub,
// each labelled "10x6 Name" (" 42mm" after a folding one; Propeller::ShownName), the
// names as windows show them (ShownText::Isolated).
// Nothing, after the engine's message, when the table cannot be read.
std::optional<std::vector<Row>> Rows(ClassDB& db, Schema::TableId table);
// Sets or clears one row's flag and announces it; false (the cause told once, nothing
// changed or announced) on failure.
bool Mark(ClassDB& db, Schema::TableId table, int id, bool on);
// Clears every flag of the table (only that one) and announces it; false as Mark.
bool ClearAll(ClassDB& db, Schema::TableId table);
// Whether any row of the table is bookmarked.
bool Any(ClassDB& db, Schema::TableId table);

}

// The small dialog of the Add Bookmark command.
class BookmarkAdd : public QWidget {
    Q_OBJECT
public:
    // `motorId` and `propId` are the drive's (0: none); `motorView` pre-ticks the motor
    // box, else the propeller box. The dialog is built hidden.
    BookmarkAdd(ClassDB* db, int motorId, int propId, bool motorView, QWidget* main);

    std::vector<QCheckBox*> CheckBook;   // 0 the motor, 1 the propeller
    QPushButton* PushOk = nullptr;
    QPushButton* PushCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PushOk_Action();
    ClassDB* db_;
    int motorId_;
    int propId_;
};

// The "Edit Bookmarks" window.
class BookmarkEdit : public QWidget {
    Q_OBJECT
public:
    BookmarkEdit(ClassDB* db, QWidget* main);

    std::vector<QTableWidget*> ListBookmarks;   // 0 the motors, 1 the propellers
    std::vector<QPushButton*> BevelButton1;      // "Clear all" under each list
    QPointer<WindowMenuItem> mItem;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Fill(int index);
    void ListBookmarks_CellAction(int index, int row);
    void BevelButton1_Action(int index);
    ClassDB* db_;
    bool filling_ = false;
};
