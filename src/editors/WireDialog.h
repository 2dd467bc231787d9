#pragma once
// The winding calculator "Wire & Stator Calculator": the records of table Stators
// (a stator's slot and tooth dimensions with a wire choice) and the winding figures
// computed from its fields (Winding.h): cross-section, current density and burst
// currents, wires per slot layer, maximum and chosen turns, length per phase,
// resistances and copper weight. Opened from Edit > Stator and Tools > Wire & Stator
// Calculator, always on the stator named by the preference "stator_id", which it
// writes when it closes.
//
// Fields (EditF): 0 wire diameter, 1 parallel wires, 2 slot depth a, 3 inner slot
// width b, 4 outer slot width c, 5 tooth width d, 6 stator height e, 7 stator
// diameter, 8 teeth per phase, 9 remarks, 10 turns chosen (never stored). Edits of
// the name and of the fields 0 to 9, the wire included, are unsaved changes; the turns
// field changes only the figures. The figures are computed when a field loses the
// focus, on Return and when a record is shown.
//
// Read-outs (StaticT): 3 cross-section, 5 respective diameter (label 4), 7 current
// density, 9 and 11 WYE and DELTA burst currents, 21 wires per layer, 19 maximum
// turns, 24 length per phase, 26 resistance, 28 WYE and 30 delta resistance, 32
// copper cross-section, 36 copper weight. While the maximum-turns read-out is hidden
// (any field but the turns field edited), the next calculation puts the new maximum
// into the turns field; while it shows, typed turns are kept, up to 2.3 times the
// maximum. StaticT 0 shows the record's date, as in every editor; the wire
// diameter's label takes index 33.

#include "editors/ComponentEditor.h"
#include "editors/Winding.h"
#include "model/Stator.h"

class QLabel;

class WireDialog : public ComponentEditor {
    Q_OBJECT
public:
    // The id is not used: the calculator opens on the stator of "stator_id".
    WireDialog(std::shared_ptr<ClassDB> db, QWidget* main, int id = 0);

    Stator stat;   // the record edited
    QLabel* StaticText1 = nullptr;   // the description
    QLabel* Canvas1 = nullptr;       // the stator drawing

    // Reads the fields and shows every figure they allow.
    void CalculateWire();
    // The figures of the last calculation (the converters of the read-outs use them).
    const Winding::Result& Figures() const { return figures_; }

protected:
    int& RecordId() override { return stat.id; }
    QString& RecordName() override { return stat.Name; }
    int& RecordTbs() override { return stat.tbs; }
    QString& RecordTs() override { return stat.ts; }
    int LoadRecord(int id) override { return stat.DB2S(id); }
    bool StoreRecord() override;
    void ShowFields() override;
    void ShownOverTyped() override { CalculateWire(); }
    void ApplyField(int index, const QString& text) override;
    QString NumberFieldName(int index) const override;
    bool NamesFieldsAsLeft() const override { return true; }
    std::optional<EditorFields::WholeRange> WholeField(int index) const override;
    // A name is all a stator needs.
    bool SufficientData() override { return !stat.Name.isEmpty(); }
    // The turns chosen are never stored: typing them is no edit.
    bool RecordField(int index) const override;
    // A new stator without a name is the calculator's figures: closing it asks nothing.
    bool UnnamedNewIsWorkOnly() const override { return true; }

    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    // After the text change of field `index`: see the header comment.
    void HideMaximumTurns(int index);
    QLabel* Readout(int index, const QRect& r);

    Winding::Result figures_;
};
