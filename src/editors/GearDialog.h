#pragma once
// The gearbox editor "Gearbox": the records of table Gear. The built-in
// " Direct drive" (id 1) is never edited: the chooser leaves out names that begin
// with a blank, and an editor opened on id 1 starts a new record.

#include "editors/ComponentEditor.h"
#include "model/Gearbox.h"

class GearDialog : public ComponentEditor {
    Q_OBJECT
public:
    GearDialog(std::shared_ptr<ClassDB> db, QWidget* main, int id);

    Gearbox gear;   // the record edited

protected:
    int& RecordId() override { return gear.id; }
    QString& RecordName() override { return gear.Name; }
    int& RecordTbs() override { return gear.tbs; }
    QString& RecordTs() override { return gear.ts; }
    int LoadRecord(int id) override { return gear.DB2G(id); }
    bool StoreRecord() override { return gear.G2DB(); }
    void ShowFields() override;
    void ApplyField(int index, const QString& text) override;
    QString NumberFieldName(int index) const override;
    std::optional<EditorFields::WholeRange> WholeField(int index) const override;
    // A name and a ratio that is a number.
    bool SufficientData() override;

    // A ratio is needed, and above 0: the drive divides by it.
    QString FieldsRefusal() override;
    // A name is unique per ratio.
    int OtherRecordWithName() override;
    QString NameTakenMessage() override;
    // Empty efficiency and stages fields store 95 % and 1 stage.
    void BeforeStore() override;
    QString SubstituteName() override { return gear.Fullname(); }
    // Without a substitute the windows show the direct drive.
    int ShownAfterDelete(int r) override { return std::max(1, r); }
    bool HoldsEditsWhileSwitching() const override { return false; }
    bool SaveAfterCancel() override { return true; }
    bool SaveAfterRename() override { return true; }
};
