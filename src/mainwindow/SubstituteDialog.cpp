/*
 * Asks what should become of the records that refer to an entry about to be deleted.
 * CheckSubstitute counts those references and opens the dialog only when there are some. The combo
 * box offers an empty row tagged 0 and the other records of the same table, tagged with their ids.
 * The chosen tag goes back to the caller as the answer: a record's id names the substitute, 0
 * means that references are to be dropped or that there are none, and -1 keeps the entry. Nothing
 * here changes the database.
 */
#include "mainwindow/SubstituteDialog.h"

#include "core/ClassDB.h"
#include "core/ShownText.h"
#include "core/DialogHost.h"
#include "model/DriveQueries.h"
#include "core/Globals.h"
#include "app/GlobalsGui.h"
#include "app/LayoutFont.h"
#include "mainwindow/PickerFill.h"
#include "model/Substitution.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

const char* const kPleaseSelect =
    "Please select a substitute for the entry you are deleting. You may as well choose to delete all "
    "references by leaving the substitute field empty.";


}

SubstituteDialog::SubstituteDialog(ClassDB& database, Schema::TableId table, const QString& name, int deleteId,
                                   int referring, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      db(&database), DeleteTab(table), DeleteID(deleteId), count(referring)
{
    setModal(true);
    setFixedSize(360, 230);
    ApplyLayoutFont(this, {});

    // Both name the record being deleted: shown as plain text.
    Headline = new QLabel(this);
    Headline->setTextFormat(Qt::PlainText);
    Headline->setGeometry(20, 20, 320, 20);
    ApplyLayoutFont(Headline, {.points = 12, .bold = true});

    Description = new QLabel(this);
    Description->setTextFormat(Qt::PlainText);
    Description->setGeometry(20, 56, 320, 60);
    Description->setWordWrap(true);
    Description->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    StaticText1 = new QLabel(QStringLiteral("Substitute:"), this);
    StaticText1->setGeometry(20, 136, 90, 20);
    StaticText1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Combo = new QComboBox(this);
    Combo->setGeometry(114, 135, 210, 22);
    Combo->setEditable(true);
    // Typed text must not become a new row, since that row would carry no record's id.
    Combo->setInsertPolicy(QComboBox::NoInsert);
    Combo->setCompleter(nullptr);

    PushCancel = new QPushButton(QStringLiteral("Don't delete"), this);
    PushCancel->setGeometry(20, 188, 90, 20);
    // Neither button is a default, so pressing Enter in the combo box does not trigger one of
    // them.
    PushCancel->setAutoDefault(false);
    PushDelete = new QPushButton(QStringLiteral("Delete"), this);
    PushDelete->setGeometry(250, 188, 90, 20);
    PushDelete->setAutoDefault(false);
    PushDelete->setDefault(false);

    Description_Open();
    Combo_Open();
    // Connected after Combo_Open has filled the box, so the index changes of the filling do not
    // run Combo_Change; Combo_Open sets SubstituteID itself.
    connect(Combo, &QComboBox::currentIndexChanged, this, [this] { Combo_Change(); });
    connect(PushDelete, &QPushButton::clicked, this, [this] { PushDelete_Action(); });
    connect(PushCancel, &QPushButton::clicked, this, [this] { PushCancel_Action(); });

    setWindowTitle(QStringLiteral("Delete"));
    // A long name is cut short with an ellipsis; the tooltip holds the whole headline.
    const QString headline = QStringLiteral("Delete: ") + name;
    // Needs the label's final font and width, both set above, because the text is measured against
    // them.
    Headline->setText(Headline->fontMetrics().elidedText(headline, Qt::ElideRight, Headline->contentsRect().width()));
    Headline->setToolTip(headline);
}

void SubstituteDialog::Description_Open()
{
    if (count == 1)
        Description->setText(QStringLiteral("One data record refers to the entry you want to delete. ")
                             + QLatin1String(kPleaseSelect));
    else
        Description->setText(QString::number(count)
                             + QStringLiteral(" data records refer to the entry you want to delete. ")
                             + QLatin1String(kPleaseSelect));
}

void SubstituteDialog::Combo_Open()
{
    Combo->clear();
    // Row 0 stands for no substitute. It is the only row when the records cannot be read.
    Combo->addItem(QString(), 0);
    // The entry cannot replace itself.
    if (const auto rows = Pickers::RecordRows(*db, DeleteTab))
        for (const Pickers::RecordRow& row : *rows)
            if (row.id != DeleteID) {
                Combo->addItem(row.text, row.id);
                Combo->setItemData(Combo->count() - 1, row.typed, PickerFill::TypedTextRole);
            }
    Combo->setCurrentIndex(0);
    Combo->setEditText(QString());
    SubstituteID = 0;
}

void SubstituteDialog::Combo_Change()
{
    const int row = Combo->currentIndex();
    SubstituteID = row >= 0 ? Globals::TagOf(Combo, row) : 0;
}

void SubstituteDialog::PushDelete_Action()
{
    // A typed text counts only when it names a listed row: as the row shows it (a row
    // picked from the list), or as it is stored.
    const QString typed = Combo->currentText().trimmed();
    if (!typed.isEmpty()) {
        const int current = Combo->currentIndex();
        // The text decides, not the index: after a row is picked and another name typed over it,
        // the index can still point at the old row. Where the text does match the current row,
        // that row is preferred, because two records may show the same text and findText would
        // return the first. MatchFixedString ignores case.
        int row = current >= 0 && Combo->itemText(current).trimmed() == typed ? current
                                                                              : Combo->findText(typed, Qt::MatchFixedString);
        if (row < 0)
            row = Combo->findData(typed, PickerFill::TypedTextRole, Qt::MatchFixedString);
        if (row < 0) {
            Dialogs().Message(QStringLiteral("Please choose a substitute from the list, or leave the field empty "
                                             "to delete all references."));
            // The dialog stays open and no answer is given, so a mistyped name is not taken for an
            // empty field.
            return;
        }
        SubstituteID = Globals::TagOf(Combo, row);
    } else {
        SubstituteID = 0;
    }

    Answer = SubstituteID;
    done(QDialog::Accepted);
}

void SubstituteDialog::PushCancel_Action()
{
    Answer = -1;
    done(QDialog::Rejected);
}

// Escape arrives here, so it gives the same answer of -1 as the cancel button.
void SubstituteDialog::reject() { PushCancel_Action(); }

int CheckSubstitute(ClassDB& db, QWidget* parent, Schema::TableId table, const QString& name, int id,
                    QPointer<QWidget>* dialog)
{
    if (Substitution::ReferringColumns(table).empty())
        return 0;
    std::optional<int> count;
    QString cause;
    bool locked = false;
    {
        // Said once, with its cause: another program's lock in the program's words.
        ClassDB::ErrorCollector errors(db);
        count = Substitution::CountReferences(db, table, id);
        locked = errors.inUse;
        // Formed inside this block because the collector, which holds the cause, ends with it.
        cause = locked ? db.LockedText() : db.Cause(errors.Cause());
    }
    // A failed count must not pass for 0, which tells the caller that no references stand in the
    // way.
    if (!count) {
        Dialogs().Message(locked ? QStringLiteral("\"%1\" could not be deleted: %2. It stays as it was; delete it again "
                                                  "once that program has let go.")
                                       .arg(name, cause)
                                 : QStringLiteral("\"%1\" could not be deleted: the references to it could not be "
                                                  "counted (%2). It stays as it was.")
                                       .arg(name, cause));
        return -1;
    }
    if (*count < 1)
        return 0;

    SubstituteDialog dlg(db, table, name, id, *count, parent);
    // Lets the caller reach the dialog while it is open; the pointer is cleared again before the
    // local dialog is destroyed.
    if (dialog)
        *dialog = &dlg;
    Dialogs().RunModal(&dlg);
    if (dialog)
        *dialog = nullptr;
    return dlg.Answer;
}
