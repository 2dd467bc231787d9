#pragma once
// The modal question before a referenced speed controller, gearbox, battery or
// propeller is deleted: how many records refer to it, and which other entry of the
// same table takes over those references (the empty row clears them).
// "Delete" rewrites every reference in one transaction and answers the substitute's
// id (0 for the empty row); "Don't delete", Escape, or a failed rewrite answer -1.

#include "app/DatabaseRecord.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class ClassDB;
class QComboBox;
class QLabel;
class QPushButton;

class SubstituteDialog : public QDialog {
    Q_OBJECT

public:
    SubstituteDialog(ClassDB& db, const QString& DeleteTab, const QString& name, int DeleteID, int count,
                     QWidget* parent = nullptr);

    ClassDB* db;
    QString DeleteTab;
    int DeleteID;
    int count;
    int SubstituteID = 0;   // the tag of the row chosen last; 0 the empty row
    int Answer = -1;        // what the dialog answered; -1 until "Delete" succeeds

    QLabel* Headline;
    QLabel* Description;
    QLabel* StaticText1;
    QComboBox* Combo;
    QPushButton* PushCancel;
    QPushButton* PushDelete;

    void Description_Open();
    void Combo_Open();
    void Combo_Change();
    void PushDelete_Action();
    void PushCancel_Action();

    // One list filler per table: an empty row (tag 0), then the table's entries.
    void ESC2Combo();
    void Gear2Combo();
    void Bat2Combo();
    void DB2PropCombo();

protected:
    // Escape and any other way of closing means "Don't delete".
    void reject() override;

private:
    void Fill(std::optional<RecordSet> rs, const std::function<std::optional<QString>(const RecordSet&)>& rowText);
};

// Asks before record `id` of `table` is deleted: 0 when nothing refers to it or the
// references were cleared, the substitute's id when they now refer to it, and -1 when
// the record must stay (the user declined, or counting or rewriting failed, which is
// reported). `dialog`, when given, holds the dialog while it is open.
int CheckSubstitute(ClassDB& db, QWidget* parent, const QString& table, const QString& name, int id,
                    QPointer<QWidget>* dialog = nullptr);
