#pragma once
// The speed-controller editor "ESC": the records of table ESC.

#include "editors/ComponentEditor.h"
#include "model/ESControl.h"

class ESCDialog : public ComponentEditor {
    Q_OBJECT
public:
    // Opens on record `id` (0: a new record) and shows itself.
    ESCDialog(std::shared_ptr<ClassDB> db, QWidget* main, int id);

    ESControl ESC;   // the record edited

protected:
    int& RecordId() override { return ESC.id; }
    QString& RecordName() override { return ESC.Name; }
    int& RecordTbs() override { return ESC.tbs; }
    QString& RecordTs() override { return ESC.ts; }
    int LoadRecord(int id) override { return ESC.DB2ESC(id); }
    bool StoreRecord() override { return ESC.ESC2DB(); }
    void ShowFields() override;
    void ApplyField(int index, const QString& text) override;
    QString NumberFieldName(int index) const override;
    std::optional<EditorFields::WholeRange> WholeField(int index) const override;
    bool SufficientData() override { return !ESC.Name.isEmpty(); }
};
