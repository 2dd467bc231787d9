#pragma once
// The modal question before a referenced speed controller, gearbox, battery or
// propeller is deleted: how many records refer to it, and which other entry of the
// same table takes over those references (the empty row clears them).
// "Delete" answers the substitute's id (0 for the empty row); "Don't delete" and
// Escape answer -1. The dialog writes nothing: the deletion (RecordOps::Delete) moves
// the references and removes the entry in one transaction.

#include "core/Schema.h"

#include <QDialog>
#include <QPointer>


class ClassDB;
class QComboBox;
class QLabel;
class QPushButton;

class SubstituteDialog : public QDialog {
    Q_OBJECT

public:
    SubstituteDialog(ClassDB& db, Schema::TableId DeleteTab, const QString& name, int DeleteID, int count,
                     QWidget* parent = nullptr);

    ClassDB* db;
    Schema::TableId DeleteTab;
    int DeleteID;
    int count;
    int SubstituteID = 0;   // the tag of the row chosen last; 0 the empty row
    int Answer = -1;        // what the dialog answered; -1 until "Delete" is pressed

    QLabel* Headline;
    QLabel* Description;
    QLabel* StaticText1;
    QComboBox* Combo;
    QPushButton* PushCancel;
    QPushButton* PushDelete;

    void Description_Open();
    // An empty row (tag 0), then the table's other entries.
    void Combo_Open();
    void Combo_Change();
    void PushDelete_Action();
    void PushCancel_Action();

protected:
    // Escape and any other way of closing means "Don't delete".
    void reject() override;
};

// Asks before record `id` of `table` is deleted: 0 when nothing refers to it or the
// references are to be cleared, the substitute's id when they are to refer to it, and
// -1 when the record must stay (the user declined, or counting failed, which is
// reported once, with its cause). `name` is the record's name as windows show it (ShownText::Isolated).
// `dialog`, when given, holds the dialog while it is open.
int CheckSubstitute(ClassDB& db, QWidget* parent, Schema::TableId table, const QString& name, int id,
                    QPointer<QWidget>* dialog = nullptr);
