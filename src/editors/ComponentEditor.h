#pragma once
// What every component editor shares: a non-modal window that edits one record of
// one component table at a time.
//
//   - the record chooser `Combo` (a MyCombo): row 0 is empty and stands for a new
//     record, every other row carries a record id as its tag; the chooser's text
//     is the record's name;
//   - the fields `EditF`, whose edits are written at once into the record object
//     (the subclass says how); filling them from the record is no edit (`inhibit`);
//   - the buttons Delete, New (Shift-click copies the record with " copy" appended)
//     and Save, index 0, 1 and 2 of `PushB`; Save enabled means "unsaved changes";
//   - "Save Changes?" before the record shown is left (another row, New, closing),
//     "Do you really want to modify this database entry?" before a row received
//     with an update (state above 3) is overwritten;
//   - a new record has no id until it is inserted: the database gives it one then;
//   - a name may not be the name of another record of the table (the record itself
//     excluded); after a save the chooser finds the record again by its id;
//   - after a save or a delete the change notices tell every window;
//   - the Window-menu item, the help context, "Save Configuration" (saves the record,
//     enabled exactly when Save is) and "Close Window".
//
// A subclass builds its fields and binds its record class: it implements the record
// hooks below and calls Open(id) at the end of its constructor.

#include "diagrams/MyCombo.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class ClassDB;
class MainWindow;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class WindowMenuItem;

class ComponentEditor : public QWidget {
    Q_OBJECT
public:
    ~ComponentEditor() override;

    // Re-targets the open editor to record `id`: selects its chooser row (the middle
    // row when none carries it; row 0, a new record, for 0). Leaving a changed record
    // asks first.
    void SelectMsg(int id);

    std::shared_ptr<ClassDB> db;
    QPointer<MainWindow> main;   // the main window that opened the editor
    QString DBTab;               // the table edited
    int ComboIndex = -1;         // the chooser row whose record is shown; -1 before the first
    bool inhibit = false;        // set while the editor fills its own controls
    QPointer<WindowMenuItem> mItem;

    MyCombo* Combo = nullptr;
    std::vector<QLabel*> StaticT;      // StaticT[0] shows the record's date
    std::vector<QLineEdit*> EditF;
    std::vector<QPushButton*> PushB;   // 0 Delete, 1 New, 2 Save
    QTimer* Timer1 = nullptr;

    // ---- Handlers ----
    void Combo_Change();
    void Combo_TextChanged();
    void EditF_TextChange(int index);
    void PushB_Action(int index);
    void Timer1_Action();
    bool _FileSaveConfiguration_Action();
    bool _FileCloseWindow_Action();

    // ---- Record operations ----
    // Shows the record object in the controls (no edit), Save disabled.
    void Record2Dialog();
    // A new empty record, or with Shift held and a name a copy of the record shown.
    void NewRecord();
    void DeleteRecord();
    // True when the record was written.
    bool SaveRecord();
    // True when the caller may leave the record shown (saved, or not to be saved).
    bool CheckSaved();
    // True when row `id` may be overwritten (asks for a row received with an update).
    bool CheckDB(int id);
    // Refills the chooser; no row is selected afterwards.
    void FillChooser();

    bool SaveEnabled() const;

protected:
    ComponentEditor(std::shared_ptr<ClassDB> db, MainWindow* main, const QString& table, const QString& title,
                    int width, int height, const QString& helpContext);

    // The subclass's constructor ends with this: the chooser is filled and put on
    // record `id` (0: a new record), and the window is shown.
    void Open(int id);

    // ---- Layout helpers (left, top, width, height as the layouts give them) ----
    MyCombo* AddCombo(const QRect& r);
    QLabel* AddLabel(int index, const QRect& r, const QString& text, Qt::Alignment align = Qt::AlignRight);
    QLineEdit* AddField(int index, const QRect& r, Qt::Alignment align = Qt::AlignRight);
    void AddButtons(const QRect& del, const QRect& newButton, const QRect& save);

    // ---- The record, bound by the subclass ----
    virtual int& RecordId() = 0;
    virtual QString& RecordName() = 0;
    virtual int& RecordTbs() = 0;
    virtual QString& RecordTs() = 0;
    // Reads row `id` into the record object; the id found, 0 when there is none (the
    // other values are then kept).
    virtual int LoadRecord(int id) = 0;
    // Writes the record object (inserting it when its id is 0); false when nothing was written.
    virtual bool StoreRecord() = 0;
    // Fills the fields from the record object.
    virtual void ShowFields() = 0;
    // Writes field `index`'s text into the record object.
    virtual void ApplyField(int index, const QString& text) = 0;
    // Whether the record may be saved (enables Save after an edit).
    virtual bool SufficientData() = 0;
    // The chooser's rows after row 0 as (text, id); false when the select failed.
    virtual bool ChooserRows(std::vector<std::pair<QString, int>>& rows) = 0;

    // ---- Where an editor differs ----
    // Checks of the save after the name's; false refuses (the message has been shown).
    virtual bool CheckFields() { return true; }
    // The id of another record whose name (and whatever else makes a record unique)
    // the record would take, 0 when none.
    virtual int OtherRecordWithName();
    // The refusal of a name that another record has.
    virtual QString NameTakenMessage();
    // Last changes of the record object before it is written.
    virtual void BeforeStore() {}
    // The name the substitute dialog shows for the record.
    virtual QString SubstituteName();
    // The record the windows are told to show after a delete with substitute result r.
    virtual int ShownAfterDelete(int r) { return r; }
    // Whether field edits wait while the chooser is moving to another row.
    virtual bool HoldsEditsWhileSwitching() const { return true; }
    // Save after a cancelled switch of records and after a typed name.
    virtual bool SaveAfterCancel() { return SufficientData(); }
    virtual bool SaveAfterRename() { return SufficientData(); }
    // Hooks after a copy was made and after a save succeeded.
    virtual void Copied() {}
    virtual void Saved() {}

    void SetSaveEnabled(bool on);

    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QString helpContext;

private:
    // Selects a chooser row from code and runs Combo_Change once.
    void SelectRow(int row);
    // Selects a row without running Combo_Change (the handler's own selections).
    void SetRowQuietly(int row);
    // Reads the record shown again from its row; a record never stored keeps its values.
    void ReloadRecord();
    bool ShiftHeld() const;

    bool opened_ = false;
    int userChanges_ = 0;          // row changes that came from the chooser itself
    int changesAtActivation_ = 0;
    Qt::KeyboardModifiers newClickModifiers_;   // of the last click on New
};
