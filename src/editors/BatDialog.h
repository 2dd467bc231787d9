#pragma once
// The battery editor "Battery": the records of table Batteries. The built-in
// " Constant voltage" (id 1) is never edited: the chooser leaves out names that
// begin with a blank, and an editor opened on id 1 starts a new record.
// Parallel packs: a Shift copy of a pack enables the little arrows, whose steps
// turn "Pack copy" into "Pack 2p" ... "Pack 8p" and rescale the pack (EditorFields).

#include "model/Battery.h"
#include "editors/ComponentEditor.h"

class LittleArrows;

class BatDialog : public ComponentEditor {
    Q_OBJECT
public:
    BatDialog(std::shared_ptr<ClassDB> db, QWidget* main, int id);

    Battery bat;   // the record edited
    LittleArrows* LittleArrows1 = nullptr;

    void LittleArrows1_Up();
    void LittleArrows1_Down();

protected:
    int& RecordId() override { return bat.id; }
    QString& RecordName() override { return bat.Name; }
    int& RecordTbs() override { return bat.tbs; }
    QString& RecordTs() override { return bat.ts; }
    int LoadRecord(int id) override { return bat.DB2Bat(id); }
    bool StoreRecord() override { return bat.Bat2DB(); }
    void ShowFields() override;
    void ApplyField(int index, const QString& text) override;
    QString NumberFieldName(int index) const override;
    // A name and a cell voltage between 1 and 4 V (both excluded).
    bool SufficientData() override;
    QString FieldsRefusal() override;
    int ShownAfterDelete(int r) override { return std::max(1, r); }
    void Copied() override;
    void Saved() override;

private:
    void DoParallel(int to, int from);
};
