#pragma once
// What every component editor shares: a non-modal window that edits one record of
// one component table at a time.
//
//   - the record chooser `Combo` (a MyCombo): row 0 is empty and stands for a new
//     record, every other row carries a record id as its tag (rows without an id, a
//     separator say, cannot be chosen); the chooser's text is the record's name, and
//     typing in it renames the record shown (it never picks the row of that name);
//   - the fields `EditF`, whose edits are written at once into the record object
//     (the subclass says how); filling them from the record is no edit (`inhibit`);
//     other controls report their edits through MarkEdited;
//   - the buttons Delete, New (Shift-click copies the record with " copy" appended)
//     and Save, index 0, 1 and 2 of `PushB`, and any more a subclass adds; Save
//     enabled means "unsaved changes";
//   - "Save Changes?" before the record shown is left (another row, New, closing),
//     and where its changes cannot be saved yet (Save disabled: a value refused or
//     missing) a box that says why and offers to go back to them or give them up;
//     "Do you really want to modify this database entry?" before a row received
//     with an update (state above 3) is overwritten; each over the editor, naming the
//     record, the chooser showing that record until it is answered;
//   - saving and deleting are the record operations of the model (RecordOps): each
//     one transaction, which sends the change notices; a refused write is named in
//     one message and leaves the record as it was, Save still enabled;
//   - a save writes what the user changed (and what is computed from it), never a value
//     only read and shown: a column whose stored value the record holds as it was read
//     keeps what is stored (ClassDB::WritesOnlyChanges), and a field typed back to the
//     text it showed gives the record the values it held when shown (BindRecord);
//   - a new record has no id until it is inserted: the database gives it one then;
//   - a name may not be the name of another record of the table (the record itself
//     excluded): refused like any other save, what was typed stays; after a save the chooser finds the record again by its id, also
//     one whose name the chooser's list leaves out;
//   - the record shown follows the database while the editor is open, whatever changed
//     it (another window's save or delete, an update, an import, a script, Recalc All,
//     a bookmark): what the user did not change shows what is stored, what the user typed
//     stays. A save first takes the row as it is stored then and writes only the user's
//     changes onto it; a value the user changed that changed in the database too since
//     it was shown is asked about ("Keep Mine", "Take Stored"), naming the record and the
//     fields. After the last answer the row is read once more, in the transaction that
//     writes it (another program may have written it while a question waited). With
//     nothing of the user's left (Take Stored) a save writes nothing and asks nothing more.
//     A text a field refuses stays the user's, also where it reads as the stored value.
//     A record deleted meanwhile is said: with nothing of the user's the editor
//     shows another one, otherwise what was typed stays as a new record (TakeStoredRow);
//     a row that cannot be read (another program holds the file) is no row deleted;
//   - another program's lock on the file keeps a save or a delete from being done: said
//     once, in the program's words, and the record stays as it is, its id and the user's
//     changes with it; Save (or Delete) does it once that program has let go;
//   - on a read-only document the editor only shows: Save, New and Delete stay disabled;
//   - while work on the document lets the window's events run (an update file's merge, a
//     script: ClassDB::Busy) nothing can be read or written: a pick, New, Delete and Save
//     are refused with a message naming the work, and the editor stays on what it shows;
//   - the Window-menu item, the help context, "Save Configuration" (saves the record,
//     enabled exactly when Save is) and "Close Window".
//
// A subclass builds its fields and binds its record class: it implements the record
// hooks below and calls Open(id) at the end of its constructor.

#include "app/LayoutFont.h"
#include "core/Schema.h"
#include "diagrams/MyCombo.h"
#include "editors/EditorFields.h"
#include "model/RecordIO.h"
#include "model/RecordOps.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ClassDB;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class WindowMenuItem;

// Work on the document holds it while it lets the window's events run (ClassDB::Busy: an
// update file's merge, a script): what would read or write it now is refused with a
// message of the work and `outcome` (what stays and what to do; "%1" the work's name).
// True when refused. The windows of the editors and of their constants say so alike.
bool RefusedWhileBusy(const ClassDB* db, const QString& outcome);

class ComponentEditor : public QWidget {
    Q_OBJECT
public:
    ~ComponentEditor() override;

    // Re-targets the open editor to record `id`: selects its chooser row (the middle
    // row when none carries it; row 0, a new record, for 0). Leaving a changed record
    // asks first.
    void SelectMsg(int id);
    // Another window asks for the record `id` (Edit > Battery and the other Edit items):
    // the record shown stays as it is, typed changes and all, when it is that record.
    void ShowAskedFor(int id);
    // Opened for another window: a new record (after "Save Changes?" for the record
    // shown; false when that was cancelled), filled by `seed` from the record object's
    // empty state. Its first save runs `link` with the new id inside the save's
    // transaction (the motor editor links its motor to a new speed controller so).
    bool OpenNewFor(const std::function<void()>& seed, std::function<bool(ClassDB& db, int id)> link);

    std::shared_ptr<ClassDB> db;
    QPointer<QWidget> main;      // the main window that opened the editor
    Schema::TableId DBTab;       // the table edited
    int ComboIndex = -1;         // the chooser row whose record is shown; -1 before the first
    bool inhibit = false;        // set while the editor fills its own controls
    QPointer<WindowMenuItem> mItem;

    MyCombo* Combo = nullptr;
    std::vector<QLabel*> StaticT;      // StaticT[0] shows the record's date
    std::vector<QLineEdit*> EditF;
    std::vector<QPushButton*> PushB;   // 0 Delete, 1 New, 2 Save, then the subclass's
    QTimer* Timer1 = nullptr;

    // ---- Handlers ----
    void Combo_Change();
    void Combo_TextChanged();
    void EditF_TextChange(int index);
    // A number field left (Return, or the focus gone elsewhere in the window) with a text
    // it refuses (no number, a fraction or a value out of range of a field of whole
    // numbers): the refusal is said at once, naming the field and how to write it, as the
    // main window says it; Save says it again (and alone, where the field is left for a
    // button of the editor: the click goes on).
    // A number it takes shows as read, in the desktop's form (Globals::ShowAsRead).
    void EditF_Finished(int index);
    void PushB_Action(int index);
    virtual void Timer1_Action();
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
    // True when the caller may leave the record shown (saved, or not to be saved). The
    // question stands over this window, brought to the front, and names the record; the
    // chooser shows that record until it is answered. Changes that cannot be saved yet
    // (Save disabled) are asked about too: the box says why, and offers to go back to
    // them or to give them up.
    bool CheckSaved();
    // What "Save Changes?" says is unsaved: the record (or a new one) and the window.
    QString UnsavedText();
    // What "Do you really want to modify this database entry?" says of the received record
    // shown and its window.
    QString ReceivedText();
    // The record as the lists name it (as windows show names): by default its name; a
    // propeller by its size and name, which several propellers may share.
    virtual QString ListedName();
    // Refills the chooser; no row is selected afterwards. Record `shown` (above 0) gets
    // a row of its own when the list leaves it out.
    void FillChooser(int shown);
    // An edit of the record object by any control: the record becomes the user's own
    // (state 0) and Save follows SufficientData. Ignored while the editor fills its
    // controls or moves to another row.
    void MarkEdited();

    bool SaveEnabled() const;
    // The document is read-only: nothing can be saved, made or deleted.
    bool ReadOnly() const;
    // The same for this editor's document (the function above).
    bool RefusedWhileBusy(const QString& outcome) const { return ::RefusedWhileBusy(db.get(), outcome); }

signals:
    // The window closed (after its record was saved or dropped).
    void Closed(Schema::TableId table);

protected:
    ComponentEditor(std::shared_ptr<ClassDB> db, QWidget* main, Schema::TableId table, const QString& title,
                    int width, int height, const QString& helpContext);

    // The subclass's constructor ends with this: the chooser is filled and put on
    // record `id` (0: a new record), and the window is shown.
    void Open(int id);

    // Binds the record object by its class's column mapping (R::Fields()), before Open: a
    // field whose text is typed back to what the editor showed gives the record the
    // values it held when shown (the stored ones), not those read from the text, which
    // may be rounded or cut. The members a field writes are learnt from its edits.
    // `derive` computes the class's derived values, as its load does (Motor::Derive), after
    // the stored values were taken over the user's (TakeStoredRow). `computed` names the
    // columns the program computes from the user's values (the motor's loss constants): an
    // edit that resets one is no value of the user's, and one changed in the database too
    // is not asked about (the save computes it again from what the user changed).
    template <typename R>
    void BindRecord(R& record, void (R::*derive)() = nullptr, const QStringList& computed = {})
    {
        bound_ = std::make_unique<BoundValues<R>>(record, R::Fields(), derive, computed);
    }
    // Whether field `index` shows the text the editor put there when it last showed the
    // stored record it shows now (the user's edits, if any, came back to it).
    bool FieldAsShown(int index) const;

    // ---- Layout helpers (left, top, width, height as the layouts give them) ----
    MyCombo* AddCombo(const QRect& r);
    QLabel* AddLabel(int index, const QRect& r, const QString& text, Qt::Alignment align = Qt::AlignRight);
    QLineEdit* AddField(int index, const QRect& r, Qt::Alignment align = Qt::AlignRight);
    // A field of numbers as wide as the numbers of `room` need in the window's font (at
    // least as wide as `r`), its left edge at `r`'s.
    QLineEdit* AddNumberField(int index, const QRect& r, const NumberRoom& room);
    // The x just right of the widest reaching of the controls: where a column after them may begin.
    static int RightOf(std::initializer_list<const QWidget*> controls);
    void AddButtons(const QRect& del, const QRect& newButton, const QRect& save);
    // Button `PushB[index]`: 0 to 2 are made by AddButtons; a click on a further one
    // (index 3 on) runs ExtraButton(index).
    QPushButton* AddButton(int index, const QRect& r, const QString& caption);

    // ---- The record, bound by the subclass ----
    virtual int& RecordId() = 0;
    virtual QString& RecordName() = 0;
    virtual int& RecordTbs() = 0;
    virtual QString& RecordTs() = 0;
    // Reads row `id` into the record object; the id found, 0 when there is none (the
    // other values are then kept).
    virtual int LoadRecord(int id) = 0;
    // Writes the record object (inserting it when its id is 0); false when nothing was
    // written. Runs inside the save's transaction: rows the record owns go here too.
    virtual bool StoreRecord() = 0;
    // Why StoreRecord returned false when no write failed; empty when a write failed.
    virtual QString StoreRefusal() { return {}; }
    // Whether a save stamps the record with the time; by default always.
    virtual bool TakesTimeStamp() { return true; }
    // Fills the fields from the record object.
    virtual void ShowFields() = 0;
    // After ShowFields, when what the user typed was put back over what is stored
    // (TakeStoredRow): a window that computes from its fields computes again.
    virtual void ShownOverTyped() {}
    // Whether ShowFields runs under what the user typed (TakeStoredRow): the fields the
    // user typed get their typed texts back right after it (FieldAsShown false for them).
    bool ShowingOverTyped() const { return showingOverTyped_; }
    // Rows the editor stores beside its record (the motor's points), read again as stored
    // with the record under the user's changes (TakeStoredRow, before ShowFields): what the
    // user did not change takes the stored values, what the user changed stays. Returns a
    // line for each value changed on both sides since it was shown ("caption: yours x,
    // stored y"), which the save's question names with the record's own.
    virtual QStringList TakeStoredOwned() { return {}; }
    // Those values changed on both sides: the user's kept or the stored ones taken; returns
    // the fields whose typed text gives way to the stored value.
    virtual std::vector<int> SettleOwned(bool /*keepMine*/) { return {}; }
    // For a field of those rows: whether the user's changes of its row stay (its typed text
    // with them); nothing for the record's own fields.
    virtual std::optional<bool> OwnedFieldChanged(int /*index*/) const { return std::nullopt; }
    // Whether the user changed any of those rows (since they were read last).
    virtual bool OwnedRowsChanged() const { return false; }
    // Writes field `index`'s text into the record object.
    virtual void ApplyField(int index, const QString& text) = 0;
    // Whether the record may be saved (enables Save after an edit).
    virtual bool SufficientData() = 0;

    // ---- Where an editor differs ----
    // A row of the chooser after row 0: a record's name (as windows show names,
    // ShownText::Isolated) and id, or a row that is no record (no id).
    struct ChooserRow {
        QString text;
        std::optional<int> id;
    };
    // The chooser's rows after row 0; nothing when the select failed (the engine's
    // message has been shown). By default the table's record list (Pickers::RecordRows).
    virtual std::optional<std::vector<ChooserRow>> ChooserRows();
    // Checks of the save after the name's: the refusal to show, empty when the record
    // may be saved. Texts of number fields that are not numbers are refused before it.
    virtual QString FieldsRefusal() { return {}; }
    // The caption that names field `index` in a refusal when the field holds a number;
    // empty for a field of text.
    virtual QString NumberFieldName(int /*index*/) const { return {}; }
    // The refusal of `text` in field `index` of text, for a field that takes only some texts
    // (the motor's termination); empty for a text it takes.
    virtual QString TextRefusal(int /*index*/, const QString& /*text*/) const { return {}; }
    // The range of a number field whose record column holds whole numbers (or that
    // counts); none for a field that keeps fractions. Save refuses a fraction or a value
    // outside the range, naming the field.
    virtual std::optional<EditorFields::WholeRange> WholeField(int /*index*/) const { return std::nullopt; }
    // Whether a new record without a name is only figures typed to compute with (the
    // winding calculator's): left, it is not asked about while it cannot be saved.
    virtual bool UnnamedNewIsWorkOnly() const { return false; }
    // Why the record cannot be saved yet where a field check does not say it (Save
    // disabled): asked without changing anything. By default the field checks' refusal.
    virtual QString MissingForSave() { return FieldsRefusal(); }
    // Whether the window names a number field's refusal itself as soon as the field is left
    // (it computes from what is typed), so that the editor does not say it twice.
    virtual bool NamesFieldsAsLeft() const { return false; }
    // The id of another record whose name (and whatever else makes a record unique)
    // the record would take, 0 when none.
    virtual int OtherRecordWithName();
    // The refusal of a name that another record has.
    virtual QString NameTakenMessage();
    // Last changes of the record object before it is written.
    virtual void BeforeStore() {}
    // Rows the record owns that go with it, deleted inside the deletion's transaction
    // (beyond those the table description names); false when a delete failed.
    virtual bool DeleteOwned(ClassDB& /*db*/, int /*id*/) { return true; }
    // The name the substitute dialog shows for the record (as windows show names).
    virtual QString SubstituteName();
    // The record the windows are told to show after a delete with substitute result r.
    virtual int ShownAfterDelete(int r) { return r; }
    // Whether field `index` holds a value of the record: its edits are written into the
    // record and mark it edited. A field that does not (a figure typed only for a
    // computation) edits nothing.
    virtual bool RecordField(int /*index*/) const { return true; }
    // Whether field edits wait while the chooser is moving to another row.
    virtual bool HoldsEditsWhileSwitching() const { return true; }
    // Whether `inhibit` stays set until Timer1 fires after the record is shown (for
    // controls that report their changes late); otherwise it ends with the showing.
    virtual bool InhibitUntilTimer() const { return false; }
    // Save after a cancelled switch of records and after a typed name.
    virtual bool SaveAfterCancel() { return SufficientData(); }
    virtual bool SaveAfterRename() { return SufficientData(); }
    // Empties what the fields do not hold when a plain New starts a record.
    virtual void ClearRecord() {}
    // A click on a button the subclass added.
    virtual void ExtraButton(int /*index*/) {}
    // After the record of a chooser row picked (not row 0) was shown, its buttons set.
    virtual void RowShown() {}
    // Hooks after a copy was made and after a save succeeded.
    virtual void Copied() {}
    virtual void Saved() {}

    void SetSaveEnabled(bool on);
    // Delete and New: enabled for a stored record, unless the document is read-only.
    void SetRecordButtons(bool stored);

    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QString helpContext;

private:
    class Bound;
    // The record object's mapped members, as BindRecord binds them.
    class Values {
    public:
        virtual ~Values() = default;
        // The record as it is shown now.
        virtual void Shown() = 0;
        // Around an edit of field `index`: the members it changed are its own from then
        // on; typed back (`asShown`), they take their values as shown.
        virtual void BeforeEdit() = 0;
        virtual void AfterEdit(int index, bool asShown) = 0;
        // ---- The stored row read again under the user's changes (TakeStoredRow) ----
        // Reads row `id` as stored now, beside the record; false when there is none.
        virtual bool ReadStored(int id) = 0;
        // Every member the user did not change takes the stored value, which becomes the one
        // shown; those the user changed keep the user's value (the one shown stays the one
        // they were changed from, but where the database now holds the user's value). The
        // members changed on both sides since they were shown are returned.
        virtual std::vector<size_t> TakeStored() = 0;
        // A member changed on both sides: the user's value is kept, or the stored one taken.
        virtual void Settle(size_t member, bool keepMine) = 0;
        // Whether the user changed a member (other than the id, state and time stamp).
        virtual bool OwnChanges() const = 0;
        // Whether the user changed a member field `index` writes; true for a field whose
        // edits write no member of the mapping (nothing tells otherwise).
        virtual bool FieldChanged(int index) const = 0;
        // The field whose edits wrote `member`, -1 when none did.
        virtual int FieldOf(size_t member) const = 0;
        virtual QString Column(size_t member) const = 0;
        // The member's value in the record (or as stored): a number, a text, a flag.
        virtual QVariant Value(size_t member, bool stored) const = 0;
    };
    template <typename R>
    class BoundValues final : public Values {
    public:
        BoundValues(R& record, const RecordIO::Mapping<R>& mapping, void (R::*derive)(), const QStringList& computed)
            : r_(record), mapping_(mapping), derive_(derive), computed_(computed), shown_(record), before_(record),
              stored_(record)
        {
        }
        void Shown() override
        {
            shown_ = r_;
            owned_.clear();
        }
        void BeforeEdit() override { before_ = r_; }
        void AfterEdit(int index, bool asShown) override
        {
            auto& owned = owned_[index];
            for (size_t j = 0; j < mapping_.fields.size(); ++j)
                if (!Same(mapping_.fields[j], r_, before_) && !Computed(mapping_.fields[j]))
                    owned.push_back(j);
            if (!asShown)
                return;
            for (size_t j : owned)
                Take(mapping_.fields[j], r_, shown_);
        }
        bool ReadStored(int id) override
        {
            stored_ = r_;
            return id > 0 && RecordIO::LoadRecord(stored_, mapping_, id) == id;
        }
        std::vector<size_t> TakeStored() override
        {
            std::vector<size_t> clashes;
            const bool own = OwnChanges();
            for (size_t j = 0; j < mapping_.fields.size(); ++j) {
                const auto& f = mapping_.fields[j];
                if (f.column == QLatin1String("myid"))
                    continue;
                // The record's state is the user's own (0) while the user has changes.
                if (f.column == QLatin1String("tbs") && own) {
                    Take(f, shown_, stored_);
                    continue;
                }
                // What the program computes follows the database unless the user's changes
                // reset it, to be computed again from them at the save; never asked about.
                if (Computed(f)) {
                    if (Same(f, r_, shown_))
                        Take(f, r_, stored_);
                    Take(f, shown_, stored_);
                    continue;
                }
                if (Same(f, r_, shown_) || Bookkeeping(f))
                    Take(f, r_, stored_);
                else if (!Same(f, r_, stored_) && !Same(f, stored_, shown_))
                    clashes.push_back(j);
                if (Same(f, r_, stored_))
                    Take(f, shown_, stored_);
            }
            if (derive_)
                (r_.*derive_)();
            return clashes;
        }
        void Settle(size_t member, bool keepMine) override
        {
            const auto& f = mapping_.fields[member];
            if (!keepMine) {
                Take(f, r_, stored_);
                if (derive_)
                    (r_.*derive_)();
            }
            Take(f, shown_, stored_);
        }
        bool OwnChanges() const override
        {
            for (const auto& f : mapping_.fields)
                if (!Bookkeeping(f) && !Computed(f) && !Same(f, r_, shown_))
                    return true;
            return false;
        }
        bool FieldChanged(int index) const override
        {
            const auto owned = owned_.find(index);
            if (owned == owned_.end() || owned->second.empty())
                return true;
            for (size_t j : owned->second)
                if (!Bookkeeping(mapping_.fields[j]) && !Same(mapping_.fields[j], r_, shown_))
                    return true;
            return false;
        }
        int FieldOf(size_t member) const override
        {
            for (const auto& [index, owned] : owned_)
                if (std::find(owned.begin(), owned.end(), member) != owned.end())
                    return index;
            return -1;
        }
        QString Column(size_t member) const override { return mapping_.fields[member].column; }
        QVariant Value(size_t member, bool stored) const override
        {
            const auto& f = mapping_.fields[member];
            const R& from = stored ? stored_ : r_;
            if (f.integer)
                return from.*f.integer;
            if (f.number)
                return from.*f.number;
            if (f.flag)
                return from.*f.flag;
            return f.text ? QVariant(from.*f.text) : QVariant();
        }

    private:
        // The id, the state and the time stamp: no value of the user's.
        static bool Bookkeeping(const RecordIO::Field<R>& f)
        {
            return f.column == QLatin1String("myid") || f.column == QLatin1String("tbs")
                || f.column == QLatin1String("ts");
        }
        bool Computed(const RecordIO::Field<R>& f) const { return computed_.contains(f.column); }
        static bool Same(const RecordIO::Field<R>& f, const R& a, const R& b)
        {
            if (f.integer)
                return a.*f.integer == b.*f.integer;
            if (f.number)
                return a.*f.number == b.*f.number || (a.*f.number != a.*f.number && b.*f.number != b.*f.number);
            if (f.flag)
                return a.*f.flag == b.*f.flag;
            return !f.text || a.*f.text == b.*f.text;
        }
        static void Take(const RecordIO::Field<R>& f, R& to, const R& from)
        {
            if (f.integer)
                to.*f.integer = from.*f.integer;
            else if (f.number)
                to.*f.number = from.*f.number;
            else if (f.flag)
                to.*f.flag = from.*f.flag;
            else if (f.text)
                to.*f.text = from.*f.text;
        }
        R& r_;
        const RecordIO::Mapping<R>& mapping_;
        void (R::*derive_)();
        QStringList computed_;
        R shown_;
        R before_;
        R stored_;   // the row as stored, read last by ReadStored
        std::map<int, std::vector<size_t>> owned_;
    };
    // What became of the record shown when its row was read again.
    enum class RowRead { Shown, Gone, Unread, Cancelled };
    // Whether row `id` of the table is there, or may be: one that cannot be read now is.
    bool StoredRowThere(int id);
    // How a save ended: stored; not stored, said (a refusal, a question answered, another
    // program's lock); not stored for a read that failed, its cause still to say.
    enum class SaveEnd { Saved, Told, Unread };
    // SaveRecord's work, its reads' messages collected by SaveRecord.
    SaveEnd SaveShown();
    // "The <kind> "<name>" could not be saved: <cause>. Your changes stay in the "<window>"
    // window as they are; <next>", and its form for another program's lock on the file.
    QString NotSavedText(const QString& cause, const QString& next);
    QString NotSavedLocked();
    // Reads the stored record shown again under the user's changes: what the user did
    // not change shows what is stored, what the user typed or changed stays. `atSave`:
    // a value the user changed that changed in the database too since it was shown is
    // asked about (Cancelled: nothing is to be saved). Gone: its row is no longer there.
    RowRead TakeStoredRow(bool atSave);
    // The record shown as stored, read as a pick reads it, nothing of the user's kept.
    RowRead ShowStoredRow();
    // The fields shown from the record object, those in `typed` keeping the text typed; one
    // marked in `unlessStored` (its values the stored ones) only where the field refuses it.
    void ShowOverTyped(const std::vector<std::optional<QString>>& typed, const std::vector<bool>& unlessStored);
    // Whether anything of the user's is left to save: a value (or an owned row's) changed,
    // or a field of the record whose text is not the one shown of the stored value (a text
    // the field refuses).
    bool UsersChangesLeft() const;
    // Inside the save's transaction, after the last answer: the row as stored now taken under
    // the user's changes (RecordOps::Record::TakeStoredNow).
    RecordOps::StoredNow TakeStoredNow();
    // Nothing of the user's is left to save: nothing is written, the record shows as stored.
    // True when it does (the caller may go on).
    bool NothingToSave();
    // "Keep Mine" (true), "Take Stored" (false) or Cancel (nothing) of a save whose
    // `clashes` changed in the database too: the question names the record and the fields.
    std::optional<bool> AskKeepMine(const QStringList& clashes);
    // A change notice of the document: the record shown and the chooser read again
    // (`record`), or the chooser only.
    void DocumentChanged(bool record);
    // The record shown was deleted from the database (by another window, a run...):
    // said; what the user changed stays as a new record, otherwise the window shows
    // `shownAfter` (a new record when it is not listed).
    void ShownRecordGone(int shownAfter);
    // Selects a chooser row from code and runs Combo_Change once.
    void SelectRow(int row);
    void BackToShownAsLeft();
    // Selects a row without running Combo_Change (the handler's own selections).
    void SetRowQuietly(int row);
    // Reads the record shown again from its row; a record never stored keeps its values.
    // False when its row could not be read.
    bool ReloadRecord();
    // Reads the row of a record picked (or shown again), the engine's messages collected:
    // true when read; otherwise RecordUnread has said why.
    bool ReadPicked(const std::function<bool()>& read, int shownBefore);
    // The row of a record picked (or shown again) could not be read: said once, and the
    // record shown before is shown again (a new record when there is none, or when another
    // program holds the file: `locked`, said in the program's words).
    void RecordUnread(int shownBefore, bool locked);
    bool ShiftHeld() const;
    // The refusal of the first number field whose text is not a number; empty when none.
    QString NumbersRefusal() const;
    // Whether a chooser row stands for no record.
    bool NoRecordRow(int row) const;
    // The refusal of one field's text (a number field's, one that takes only some texts);
    // empty for a number or an empty text, and for the text shown of the stored value.
    QString FieldRefusal(int index) const;
    // The same of `text` in field `index`, whatever it shows.
    QString RefusalOf(int index, const QString& text) const;
    // Why the changes shown cannot be saved yet, for the question on leaving them.
    QString UnsavableBecause();
    // Changes the user made that Save cannot store yet (Save disabled by a value refused
    // or missing): Ctrl+S says why, as leaving the record does.
    bool UnsavableChanges() const;
    // The texts of the fields that are empty or that a save refuses (none for the others);
    // put back as they were, no edit, where the record shown again shows something else.
    std::vector<std::optional<QString>> RefusedTexts() const;
    void KeepTyped(const std::vector<std::optional<QString>>& typed);

    bool opened_ = false;
    bool ownWrite_ = false;           // the editor's own save or delete sends its notices
    bool readingAgain_ = false;       // TakeStoredRow runs
    bool showingOverTyped_ = false;   // ShowOverTyped runs
    std::unique_ptr<Values> bound_;   // BindRecord
    std::vector<QString> shownTexts_; // of the fields, as the record was last shown
    int shownId_ = 0;                 // of the record then shown
    bool changed_ = false;            // the user changed the record since it was shown or saved
    int userChanges_ = 0;          // row changes that came from the chooser itself
    int changesAtActivation_ = 0;
    QString refusalTold_;          // the field refusal said last, not said again for the same text
    Qt::KeyboardModifiers newClickModifiers_;   // of the last click on New
    std::function<bool(ClassDB&, int)> link_;   // of a record opened for another window
};
