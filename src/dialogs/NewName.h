#pragma once
// The name-conflict question of an update merge: a row of the update file carries the
// name of a stored row of the user's own with other contents. Both rows are listed side
// by side, field by field, the last differing field selected; the user discards the new
// data, replaces the stored row, or registers the new data under another name typed in
// the field below the list. A new name must differ from the stored row's and be free in
// the table, as in the editors. The dialog changes nothing stored: it answers, and for
// a new name writes it into the incoming record's "Name" column.
//
// NameConflictDialogs answers the merge's questions with this dialog, run through the
// DialogHost.

#include "core/DatabaseRecord.h"
#include "core/Schema.h"
#include "exchange/NameConflicts.h"

#include <QDialog>
#include <QPointer>

class ClassDB;
class QLineEdit;
class QPushButton;
class QLabel;
class QTreeWidget;
class WindowMenuItem;

class NewName : public QDialog {
    Q_OBJECT
public:
    // `existing` is the stored row, `incoming` the file's row; both stay the caller's.
    // A new name is looked up in `db`'s table.
    NewName(ClassDB* db, Schema::TableId table, const DatabaseRecord& existing, DatabaseRecord& incoming,
            QWidget* parent = nullptr);

    // The answer given by a button; Discard until one was pressed.
    Exchange::ConflictAnswer Answer() const { return answer_; }

    QLineEdit* EditNewName = nullptr;
    QPushButton* PushDiscard = nullptr;
    QPushButton* PushUpdate = nullptr;
    QPushButton* PushChange = nullptr;
    QLabel* StaticText1 = nullptr;
    QTreeWidget* ListBox1 = nullptr;
    QPointer<WindowMenuItem> mItem;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ListBox1_Open();
    void PushDiscard_Action();
    void PushUpdate_Action();
    void PushChange_Action();
    void Finish(Exchange::ConflictAnswer answer);

    ClassDB* db_;
    Schema::TableId table_;
    const DatabaseRecord& oldrec_;
    DatabaseRecord& rec_;
    Exchange::ConflictAnswer answer_ = Exchange::ConflictAnswer::Discard;
};

// The merge's questions, each put to the user in a NewName dialog.
class NameConflictDialogs final : public Exchange::NameConflicts {
public:
    NameConflictDialogs(QWidget* parent, ClassDB* db) : parent_(parent), db_(db) {}
    Exchange::ConflictAnswer Ask(Schema::TableId table, const DatabaseRecord& existing,
                                 DatabaseRecord& incoming) override;
private:
    QPointer<QWidget> parent_;
    ClassDB* db_;
};
