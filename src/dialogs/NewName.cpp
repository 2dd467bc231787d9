/*
 * Puts a name conflict between a stored record and an incoming one to the user and hands back one
 * of three answers: discard, replace or rename. Ask builds the dialog, runs it modally and reads
 * the answer once it has ended. The constructor lists both records side by side and offers the
 * incoming name for editing; each button ends in Finish, which keeps the answer and closes the
 * dialog. Only a rename changes the record data, and it does so before Finish, so the new name is
 * in place when the dialog ends.
 */
#include "dialogs/NewName.h"

#include "app/ElidedTips.h"
#include "app/App.h"
#include "core/DialogHost.h"
#include "core/ShownText.h"
#include "app/LayoutFont.h"
#include "app/WindowMenuItem.h"
#include "model/RecordOps.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using Exchange::ConflictAnswer;

// The window flags leave a title bar without a close button, so the three buttons are the regular
// way out.
NewName::NewName(ClassDB* db, Schema::TableId table, const DatabaseRecord& existing, DatabaseRecord& incoming,
                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      db_(db), table_(table), oldrec_(existing), rec_(incoming)
{
    setModal(true);
    setFixedSize(562, 540);
    setWindowTitle(QStringLiteral("Name conflict"));
    ApplyLayoutFont(this, {});

    EditNewName = new QLineEdit(this);
    EditNewName->setGeometry(20, 496, 250, 22);
    PushDiscard = new QPushButton(QStringLiteral("Discard the new data"), this);
    PushDiscard->setGeometry(348, 450, 160, 20);
    PushUpdate = new QPushButton(QStringLiteral("Replace the old record"), this);
    PushUpdate->setGeometry(43, 450, 160, 20);
    PushChange = new QPushButton(QStringLiteral("Change name and register new data"), this);
    PushChange->setGeometry(300, 496, 240, 20);
    // No button answers Return or Escape.
    for (QPushButton* b : {PushDiscard, PushUpdate, PushChange}) {
        // Inside a QDialog a push button is auto-default unless told otherwise, so Return in the
        // name field would press one of them and settle the conflict by accident.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    StaticText1 = new QLabel(QStringLiteral("The update file contains a record with an identical name, but with "
                                            "different contents. Please decide how to solve the name conflict:"),
                             this);
    StaticText1->setGeometry(20, 18, 520, 36);
    StaticText1->setWordWrap(true);
    ApplyLayoutFont(StaticText1, {.bold = true});

    ListBox1 = new QTreeWidget(this);
    ListBox1->setGeometry(20, 62, 520, 376);
    ListBox1->setRootIsDecorated(false);
    ListBox1->setColumnCount(3);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListBox1->header()->setSectionsMovable(false);
    ListBox1->header()->setSectionResizeMode(QHeaderView::Fixed);
    ListBox1->header()->setStretchLastSection(false);
    ShowElidedTextsAsTooltips(ListBox1);
    ListBox1_Open();
    // The field starts with the incoming name, which PushChange_Action refuses until it is edited
    // to differ from the existing one by more than case.
    EditNewName->setText(rec_.Text(QStringLiteral("Name")));

    connect(PushDiscard, &QPushButton::clicked, this, [this] { PushDiscard_Action(); });
    connect(PushUpdate, &QPushButton::clicked, this, [this] { PushUpdate_Action(); });
    connect(PushChange, &QPushButton::clicked, this, [this] { PushChange_Action(); });

    if (App* app = App::Instance())
        mItem = app->AddWindowItem(this);
}

void NewName::ListBox1_Open()
{
    ListBox1->setHeaderLabels({QStringLiteral("Field"), QStringLiteral("Existing record"), QStringLiteral("New record")});
    QTreeWidgetItem* selected = nullptr;
    QStringList fields;
    for (const Exchange::ConflictRow& row : Exchange::ConflictRows(table_, oldrec_, rec_)) {
        // The records' texts as windows show names: a turn of the writing direction stays in its cell.
        auto* item = new QTreeWidgetItem(ListBox1, {row.field, ShownText::Isolated(row.existing),
                                                    ShownText::Isolated(row.incoming)});
        // Each differing row replaces the one before, so the last of them ends up selected: with
        // rows 2 and 5 differing, row 5. With no difference nothing is selected.
        if (row.differs)
            selected = item;
        fields << row.field;
    }
    // The field names whole; both records share the rest of the list's width, a text cut
    // short shows whole as tooltip.
    const int field = ColumnWidthFor(ListBox1, fields, QStringLiteral("Field"), 60);
    // Whole-number halves: a room of 500 with a field column of 101 gives 199 to each record, and
    // the odd pixel stays empty because the last section does not stretch.
    const int record = (ColumnsRoom(ListBox1) - field) / 2;
    ListBox1->setColumnWidth(0, field);
    ListBox1->setColumnWidth(1, record);
    ListBox1->setColumnWidth(2, record);
    if (selected)
        selected->setSelected(true);
}

void NewName::PushDiscard_Action() { Finish(ConflictAnswer::Discard); }

void NewName::PushUpdate_Action() { Finish(ConflictAnswer::Replace); }

void NewName::PushChange_Action()
{
    const QString name = EditNewName->text();
    // Case is ignored, so "Rotor a" does not count as a new name beside "Rotor A". Each refusal
    // returns without Finish, which leaves the dialog open for another try.
    if (name.compare(oldrec_.Text(QStringLiteral("Name")), Qt::CaseInsensitive) == 0) {
        Dialogs().Message(QStringLiteral("Please modify the second name"));
        return;
    }
    // Two rows of one name would be the outcome.
    if (name.trimmed().isEmpty()) {
        Dialogs().Message(RecordOps::EmptyNameMessage());
        return;
    }
    // Without a database this check is skipped, and the name only has to pass the two above.
    if (db_ && Exchange::NameTaken(*db_, table_, name)) {
        Dialogs().Message(RecordOps::NameTakenMessage(name));
        return;
    }
    rec_.Column(QStringLiteral("Name"), name);
    Finish(ConflictAnswer::Rename);
}

void NewName::Finish(ConflictAnswer answer)
{
    // Stored apart from the dialog's result code, which is shifted by 10 to stay clear of
    // QDialog's own Rejected (0) and Accepted (1).
    answer_ = answer;
    done(static_cast<int>(answer) + 10);
}

void NewName::closeEvent(QCloseEvent* event)
{
    delete mItem.data();
    QDialog::closeEvent(event);
}

void NewName::keyPressEvent(QKeyEvent* event)
{
    // Escape does not answer the question.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would reject the dialog on Escape, ending it with no answer chosen; accepting
        // the key here also keeps it from travelling on to the parent.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

ConflictAnswer NameConflictDialogs::Ask(Schema::TableId table, const DatabaseRecord& existing, DatabaseRecord& incoming)
{
    NewName dialog(db_, table, existing, incoming, parent_);
    Dialogs().RunModal(&dialog);
    // Finish ends the dialog through done(), which need not send a close event in every Qt
    // version, so the menu item is removed here as well. If closeEvent already deleted it, the
    // pointer is null and this does nothing.
    delete dialog.mItem.data();
    return dialog.Answer();
}
