#pragma once
// The motor editor "Motor": one motor of table Motors with its up to six measured
// points (MData), its links to the speed controller it was measured with, its own
// gearbox and one propeller per loaded point, its constants derived or evaluated at
// the save, which also keeps its drive row, and the controls of the serial capture of
// points ("Data acquisition"), which MotorCapture wires to the capture. The points are
// checked line by line before the constants are derived (MotorOps.h).
//
// The fields are EditF 1 to 40 (MotorFields.h); CheckMotor 0 to 5 are the lines'
// no-load boxes, 6 "Bookmarked" and 7 "Custom made". A picker's "New ..." row opens
// that editor on a new record; the record it saves is linked to the motor that asked,
// and to no other.

#include "editors/ComponentEditor.h"
#include "model/DriveQueries.h"
#include "model/Motor.h"

class MotorCapture;
class QCheckBox;
class QComboBox;
class QRadioButton;
class RecordSet;

class MotDialog : public ComponentEditor {
    Q_OBJECT
public:
    // Opens on motor `id` (0: a new motor) and shows itself.
    MotDialog(std::shared_ptr<ClassDB> db, QWidget* main, int id);

    Motor m;   // the motor edited, with its points m.a

    QComboBox* PopupESC = nullptr;
    QComboBox* PopupGear = nullptr;
    std::vector<QComboBox*> PopupProps;     // one per line; line 0's is hidden
    std::vector<QCheckBox*> CheckMotor;     // 0-5 no load, 6 Bookmarked, 7 Custom made
    // The serial capture's controls, wired by `capture`.
    QComboBox* PopupAcq = nullptr;
    QComboBox* PopupSerial = nullptr;
    std::vector<QRadioButton*> RadioMot;
    QCheckBox* CheckWriteLog = nullptr;
    QPushButton* StartStopButton = nullptr;
    QLabel* recText = nullptr;
    QWidget* RecLight = nullptr;
    MotorCapture* capture = nullptr;

    // ---- Handlers ----
    void PopupESC_Change();
    void PopupGear_Change();
    void PopupProps_Change(int k);
    void CheckMotor_Action(int k);
    // The "Name" label selects the motor's drive in the main window; other labels do nothing.
    bool StaticT_MouseDown(int index);

    // ---- Change notices of the records the motor refers to ----
    // `id` the record saved, or after a delete (deletedId above 0) the one shown instead.
    void BCESC(int id, int deletedId = 0);
    void BCGear(int id, int deletedId = 0);
    void BCProp(int id, int deletedId = 0);
    void BCDBChanged();

protected:
    int& RecordId() override { return m.id; }
    QString& RecordName() override { return m.Name; }
    int& RecordTbs() override { return m.tbs; }
    QString& RecordTs() override { return m.ts; }
    int LoadRecord(int id) override;
    bool StoreRecord() override;
    void ShowFields() override;
    void ApplyField(int index, const QString& text) override;
    QString NumberFieldName(int index) const override;
    QString TextRefusal(int index, const QString& text) const override;
    std::optional<EditorFields::WholeRange> WholeField(int index) const override;
    bool SufficientData() override { return !m.Name.isEmpty(); }
    QString FieldsRefusal() override;
    // Only a new motor's name must be unique; a stored one may be renamed to any name.
    int OtherRecordWithName() override { return m.id == 0 ? ComponentEditor::OtherRecordWithName() : 0; }
    // The motor's fields, flags and links of a new, empty motor (New without Shift).
    void ClearRecord() override;
    // The constants of a motor with fewer than two points, from its Kv, Rm and first point.
    void BeforeStore() override;
    QString StoreRefusal() override { return storeRefusal_; }
    // A row received with an update keeps its time stamp; the user's own rows are stamped.
    bool TakesTimeStamp() override { return m.tbs == 0; }
    void Copied() override;
    // The points: each the user did not change takes the stored one (its no-load box and
    // propeller with it), each the user changed stays; a point changed on both sides since
    // it was shown is named for the save's question, its differing values line by line.
    QStringList TakeStoredOwned() override;
    std::vector<int> SettleOwned(bool keepMine) override;
    std::optional<bool> OwnedFieldChanged(int index) const override;
    bool OwnedRowsChanged() const override;
    // The log of a capture ends with the save; later readings are not logged.
    void Saved() override;
    // The editor closes: port, log and data logger window close with it.
    void closeEvent(QCloseEvent* event) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The steps of the constructor, in its order: the Build steps make the controls in
    // their tab order; `right` is where the widest row ends.
    void BuildFigures();
    void BuildPoints();
    void BuildPointHeadings();
    void BuildHeader(int right);
    void BuildFlagsAndGearbox(int right);
    void BuildCaptureControls(int right);
    void HandCaptureItsControls();
    void BuildButtons(int right);
    void SetUpClicks();
    void FillPickers();
    void FollowReferredRecords();
    // CheckMotor[k]: a point's no-load box (0 to 5) or a flag (6, 7).
    void AddCheckMotor(int k, const QRect& r, const QString& text);

    // Refills a picker from a select: " not registered" first when asked, a row per record
    // (its text, tag, and the text with the name as stored under PickerFill::TypedTextRole
    // where one is given), then a separator and `newRow`; a failed select leaves its rows.
    void FillPicker(QComboBox* popup, const QString& select, bool notRegistered, const QString& newRow,
                    const std::function<Pickers::RecordRow(const RecordSet&)>& row);
    void DB2PopupESC();
    void DB2PopupGear();
    void DB2PopupProps(int k);
    // Selects the row of `tag` without running the picker's handler (no edit).
    static void ShowTag(QComboBox* popup, int tag);
    // The counts of the points and the constants they give, after points were taken.
    void PointsTaken();
    // The row chosen in a picker: a record's row, NewRow for its last two rows (the
    // separator and "New ..."), NoRow while nothing counts (filling, no rows).
    static constexpr int NoRow = -1, NewRow = -2;
    int ChosenRow(const QComboBox* popup) const;
    // A "New ..." row: the picker back on `tag` (a choice of that row), and the main
    // window's editor of `table` opened on a new record (OpenNewFor), whose save links the
    // record to the motor shown now (to its point `point` for a propeller) and to no other.
    void AskForNew(QComboBox* popup, int tag, Schema::TableId table, int point);
    // The point whose picker gets record `id` of `table`, announced saved (deletedId 0):
    // the record opened by AskForNew, saved with its link. Any notice of the table ends
    // the wait for it.
    std::optional<int> TakeLink(Schema::TableId table, int id, int deletedId);
    // The record opened for the motor: its table, the point of a propeller, and its id
    // once its save has run the link (the change notice then selects it).
    struct Link {
        Schema::TableId table;
        int point = 0;
        int id = 0;
    };
    std::optional<Link> linked_;

    // The points as last read or stored (what the user's changes are changes of), the points
    // as stored when last read again, and those of them changed on both sides.
    Auswertung shownPoints_;
    Auswertung storedPoints_;
    std::vector<size_t> pointClashes_;
    QString storeRefusal_;      // why the last StoreRecord wrote nothing, when no write failed
    QString pointsDamage_;      // what was wrong with the points just read; shown with them
    int recordSerial_ = 0;      // counts the motors shown: a link asked for belongs to one
    bool opening_ = false;      // a "New ..." row is being handled
};
