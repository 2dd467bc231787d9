#pragma once
// The propeller editor "Propeller": the records of table Props with their thrust and
// power laws. Each law is a group of three fields (factor, exponent and the speed at
// 10 N or 100 W) kept consistent by PropFields: a confirmed entry (Return, or leaving
// a field that was typed into) rewrites its partners, and a save makes both groups
// consistent first. A plain New offers the stored type names in the chooser (rows
// with negative tags, which LoadRecord takes as a type name for the new propeller),
// takes the air of the measurements from the preferences and shows Cancel, which
// returns to the record shown before; a copy shows Cancel too.

#include "editors/ComponentEditor.h"
#include "editors/PropFields.h"
#include "model/Propeller.h"

#include <array>

class ConstantsWindow;
class Motor;
class QCheckBox;
class QRadioButton;
class QToolButton;

class PropDialog : public ComponentEditor {
    Q_OBJECT
public:
    PropDialog(std::shared_ptr<ClassDB> db, QWidget* main, int id);

    Propeller Prop;   // the record edited
    int old_id = 0;   // the stored record shown before a new one was begun
    int Editfocus = 0;   // the field that had the focus last

    std::vector<QRadioButton*> RadioProp;   // 0 Fixed, 1 Folding
    QCheckBox* CheckBook = nullptr;
    QPushButton* PushCancel = nullptr;   // PushB[3]
    QLineEdit* RelyField = nullptr;   // developer builds only
    QLabel* RelyText = nullptr;
    QToolButton* GenerateThr = nullptr;   // open a constants window for the thrust law
    QToolButton* GeneratePwr = nullptr;   // and for the power law
    QPushButton* HubVarsButton = nullptr; // developer builds only
    // The constants windows of each kind opened last; those two close with the editor.
    QPointer<ConstantsWindow> ThrConstantsDW, PwrConstantsDW;

    void RadioProp_Action(int index);
    void CheckBook_Action();
    void PushCancel_Action();
    void StaticT_MouseDown(int index);
    // Takes over the entry of field `index` when it was typed into since it was last
    // taken over: the partners in its constant group are derived from it.
    void EditF_Input(int index);
    // Makes both constant groups consistent (before a save); a group of the stored
    // propeller that shows what is stored is consistent as it is.
    void CalcProp();

    void GenerateThr_Action();
    void GeneratePwr_Action();
    // Takes a fit of a constants window into the fields of kind "thrust" or "power" (letter
    // case ignored) as if typed, with the source "QX generated"; power constants also set
    // the reliability to the smaller of 100 and `count`. Nothing is saved.
    void ReplaceConstants(const QString& kind, double factor, double exponent, int count);
    // Derives the power constants of `p` from a stored sibling of the same name, diameter
    // and pitch with another hub; nothing changes when there is none.
    void EstimatedPwr(Propeller& p);
    void HubVarsButton_Action();
    // The seed of a new propeller asked for by the motor editor (OpenNewFor): the power
    // group from the motor model at measured point k of `motor`, source "QX generated".
    // False, and nothing changed, when the point gives no power law.
    bool SeedPower(Motor& motor, int k);
    // Changes whenever the editor begins to show another record (a stored one, or a new one).
    int RecordSerial() const { return serial_; }

signals:
    // The propeller shown changed: another record, its row read again (what the user did
    // not change taking what is stored), or a value typed or set into a field.
    void PropellerChanged();

protected:
    int& RecordId() override { return Prop.id; }
    QString& RecordName() override { return Prop.Name; }
    int& RecordTbs() override { return Prop.tbs; }
    QString& RecordTs() override { return Prop.ts; }
    int LoadRecord(int id) override;
    bool StoreRecord() override { return Prop.P2DB(); }
    void ShowFields() override;
    void ShownOverTyped() override;
    void ApplyField(int index, const QString& text) override;
    QString NumberFieldName(int index) const override;
    std::optional<EditorFields::WholeRange> WholeField(int index) const override;
    bool SufficientData() override;
    // Takes over the focused entry, makes the groups consistent, then checks the entries.
    QString FieldsRefusal() override;
    // Only a new propeller is checked: name, diameter, pitch and hub make it unique.
    int OtherRecordWithName() override;
    QString NameTakenMessage() override;
    void BeforeStore() override;
    // What the entries lack, without making the constant groups consistent first.
    QString MissingForSave() override { return PropFields::SaveRefusal(Entries()); }
    QString SubstituteName() override { return Prop.FullName(); }
    QString ListedName() override;
    void ClearRecord() override { BeginNew(false); }
    void Copied() override { BeginNew(true); }
    void RowShown() override;
    void ExtraButton(int index) override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // Its constants windows are asked about first: the constants one hands over come into
    // the editor's own question.
    void closeEvent(QCloseEvent* event) override;

private:
    PropFields::Entries Entries() const;
    PropFields::Group GroupTexts(PropFields::Law law) const;
    void SetGroup(PropFields::Law law, const PropFields::Group& g);
    // Writes a field from code: carried into the record, but not counted as typed.
    void SetFieldText(int index, const QString& text);

    // A new record begun (a copy keeps the values copied): Cancel leads back to the
    // record shown before.
    void BeginNew(bool copy);
    void FillTypeList();

    std::array<bool, 16> typed_{};   // fields typed into since their entry was taken over
    bool deriving_ = false;          // field texts are being written by the editor
    bool typePicked_ = false;        // a type name was picked in the chooser
    int shownId_ = 0;                // the stored record loaded last
    int serial_ = 0;                 // RecordSerial
};
