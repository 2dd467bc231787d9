#include "editors/ComponentEditor.h"

#include "app/App.h"
#include "core/ChangeNotices.h"
#include "core/ShownText.h"
#include "core/ClassDB.h"
#include "app/ContextHelp.h"
#include "core/DatabaseRecord.h"
#include "core/DialogHost.h"
#include "core/Globals.h"
#include "app/GlobalsGui.h"
#include "app/LayoutFont.h"
#include "app/WindowMenuItem.h"
#include "editors/EditorFields.h"
#include "mainwindow/SubstituteDialog.h"
#include "model/DriveQueries.h"
#include "model/RecordOps.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>

namespace {

// Marks a chooser row that stands for no record.
constexpr int NoRecordRole = Qt::UserRole + 1;

// What a record of the table is called in a sentence.
QString KindOf(Schema::TableId table);

}

// The record object as the record operations see it: the editor's hooks.
class ComponentEditor::Bound final : public RecordOps::Record {
public:
    explicit Bound(ComponentEditor& e) : e_(e) {}
    Schema::TableId Table() const override { return e_.DBTab; }
    int& Id() override { return e_.RecordId(); }
    QString& Name() override { return e_.RecordName(); }
    QString& Ts() override { return e_.RecordTs(); }
    bool Store(ClassDB&) override { return e_.StoreRecord(); }
    QString Refusal() override
    {
        if (QString refusal = e_.NumbersRefusal(); !refusal.isEmpty())
            return refusal;
        return e_.FieldsRefusal();
    }
    QString StoreRefusal() override { return e_.StoreRefusal(); }
    bool TakesTimeStamp() override { return e_.TakesTimeStamp(); }
    int OtherWithName(ClassDB&) override { return e_.OtherRecordWithName(); }
    QString NameTakenMessage() override { return e_.NameTakenMessage(); }
    void BeforeStore() override { e_.BeforeStore(); }
    QString ModifyAbout() override { return e_.ReceivedText(); }
    QObject* AskedOver() override { return &e_; }
    RecordOps::StoredNow TakeStoredNow(ClassDB&) override { return e_.TakeStoredNow(); }
    // The defaults of the record operations, for the editors that keep them.
    int DefaultOtherWithName(ClassDB& db) { return Record::OtherWithName(db); }
    QString DefaultNameTakenMessage() { return Record::NameTakenMessage(); }

private:
    ComponentEditor& e_;
};

ComponentEditor::ComponentEditor(std::shared_ptr<ClassDB> database, QWidget* mainWindow, Schema::TableId table,
                                 const QString& title, int width, int height, const QString& context)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , db(std::move(database))
    , main(mainWindow)
    , DBTab(table)
    , helpContext(context)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // A write-protected document says so, as its main window does.
    setWindowTitle(title + (ReadOnly() ? QStringLiteral(" (read-only)") : QString()));
    setFixedSize(width, height);
    ApplyLayoutFont(this, {});
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(2);
    connect(Timer1, &QTimer::timeout, this, &ComponentEditor::Timer1_Action);
    if (App* app = App::Instance()) {
        app->AddMenuHandler(this, QStringLiteral("FileSaveConfiguration"),
                            [this] { return _FileSaveConfiguration_Action(); });
        app->AddMenuHandler(this, QStringLiteral("FileCloseWindow"), [this] { return _FileCloseWindow_Action(); });
        app->SetMenuEnabler(this, [this] {
            if (QAction* item = App::Instance()->FileSaveConfiguration())
                item->setEnabled(SaveEnabled() || UnsavableChanges());
        });
    }
    // Every editor follows what is stored of the record it shows, whatever changed it. The
    // design had only the main window and the motor editor listen: an editor left on what
    // it read wrote its old values back at its next save (what the user did not change,
    // over an update's values).
    ChangeNotices& notices = ChangeNotices::Instance();
    connect(&notices, &ChangeNotices::RecordSaved, this, [this](ClassDB* database, Schema::TableId t, int id) {
        if (database == db.get() && t == DBTab)
            DocumentChanged(id == RecordId());
    });
    connect(&notices, &ChangeNotices::RecordDeleted, this,
            [this](ClassDB* database, Schema::TableId t, int id, int shownId) {
                if (database != db.get() || t != DBTab || ownWrite_)
                    return;
                if (id == RecordId() && id == shownId_ && ComboIndex >= 0 && !readingAgain_)
                    ShownRecordGone(shownId);
                else
                    DocumentChanged(false);
            });
    connect(&notices, &ChangeNotices::TableChanged, this, [this](ClassDB* database, Schema::TableId t) {
        if (database == db.get() && t == DBTab)
            DocumentChanged(true);
    });
    connect(&notices, &ChangeNotices::BookmarksChanged, this, [this](Schema::TableId t) {
        if (t == DBTab)
            DocumentChanged(true);
    });
    connect(&notices, &ChangeNotices::DatabaseReplaced, this, [this](ClassDB* database) {
        if (database == db.get())
            DocumentChanged(true);
    });
}

ComponentEditor::~ComponentEditor() = default;

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

MyCombo* ComponentEditor::AddCombo(const QRect& r)
{
    Combo = new MyCombo(this);
    Combo->setObjectName(QStringLiteral("Combo"));
    Combo->setEditable(true);
    Combo->setCompleter(nullptr);
    Combo->setInsertPolicy(QComboBox::NoInsert);
    Combo->setGeometry(r);
    // Rows picked by the user; selections made by the editor itself are quiet and
    // run the handler directly. Picking the row already shown changes no index: the
    // activation then reloads the record.
    connect(Combo, &QComboBox::currentIndexChanged, this, [this] {
        ++userChanges_;
        Combo_Change();
    });
    connect(Combo, &QComboBox::activated, this, [this] {
        if (userChanges_ == changesAtActivation_)
            Combo_Change();
        changesAtActivation_ = userChanges_;
    });
    // Typed text (and cut and paste) renames the record; texts set by code do not.
    connect(Combo->lineEdit(), &QLineEdit::textEdited, this, [this] { Combo_TextChanged(); });
    // An editable combo box picks the row whose text was typed when its text is
    // finished (focus leaves, Return): here the typed text is the shown record's new
    // name, never a pick of the record of that name.
    QObject::disconnect(Combo->lineEdit(), SIGNAL(editingFinished()), Combo, nullptr);
    QObject::disconnect(Combo->lineEdit(), SIGNAL(returnPressed()), Combo, nullptr);
    return Combo;
}

QLabel* ComponentEditor::AddLabel(int index, const QRect& r, const QString& text, Qt::Alignment align)
{
    if (static_cast<int>(StaticT.size()) <= index)
        StaticT.resize(index + 1, nullptr);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("StaticT"));
    label->setProperty("index", index);
    label->setGeometry(r);
    label->setAlignment(align | Qt::AlignVCenter);
    StaticT[index] = label;
    return label;
}

QLineEdit* ComponentEditor::AddField(int index, const QRect& r, Qt::Alignment align)
{
    if (static_cast<int>(EditF.size()) <= index)
        EditF.resize(index + 1, nullptr);
    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("EditF"));
    field->setProperty("index", index);
    field->setGeometry(r);
    field->setAlignment(align | Qt::AlignVCenter);
    connect(field, &QLineEdit::textChanged, this, [this, index] { EditF_TextChange(index); });
    connect(field, &QLineEdit::editingFinished, this, [this, index] { EditF_Finished(index); });
    EditF[index] = field;
    return field;
}

QLineEdit* ComponentEditor::AddNumberField(int index, const QRect& r, const NumberRoom& room)
{
    QLineEdit* field = AddField(index, r);
    FitNumberField(field, room);
    return field;
}

int ComponentEditor::RightOf(std::initializer_list<const QWidget*> controls)
{
    int right = 0;
    for (const QWidget* control : controls)
        right = std::max(right, control->x() + control->width());
    return right;
}

void ComponentEditor::AddButtons(const QRect& del, const QRect& newButton, const QRect& save)
{
    const std::pair<const char*, QRect> buttons[] = {{"Delete", del}, {"New", newButton}, {"Save", save}};
    for (int i = 0; i < 3; ++i)
        AddButton(i, buttons[i].second, QString::fromLatin1(buttons[i].first))
            ->setObjectName(QString::fromLatin1(buttons[i].first));
    PushB[0]->setEnabled(false);
    PushB[1]->setToolTip(QStringLiteral("Shift-click to copy this data set"));
    PushB[1]->installEventFilter(this);
    PushB[2]->setEnabled(false);
}

QPushButton* ComponentEditor::AddButton(int index, const QRect& r, const QString& caption)
{
    if (static_cast<int>(PushB.size()) <= index)
        PushB.resize(index + 1, nullptr);
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QStringLiteral("PushB"));
    button->setProperty("index", index);
    button->setGeometry(r);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, index] { PushB_Action(index); });
    PushB[index] = button;
    return button;
}

void ComponentEditor::Open(int id)
{
    RecordId() = id;
    ComboIndex = -1;
    FillChooser(id);
    SelectRow(Globals::IndexFromComboTag(Combo, id));
    show();
}

bool ComponentEditor::OpenNewFor(const std::function<void()>& seed, std::function<bool(ClassDB&, int)> link)
{
    if (ReadOnly()
        || RefusedWhileBusy(QStringLiteral("No new record was started; ask for it again when %1 has ended."))
        || !CheckSaved())
        return false;
    SetSaveEnabled(false);   // saved, or not to be saved: no second question
    ComboIndex = -1;
    SelectRow(0);
    // Unseeded, the new record starts as a plain New does: its fields empty, the
    // defaults of its save still to come.
    if (seed) {
        seed();
        Record2Dialog();
    }
    link_ = std::move(link);
    SetSaveEnabled(SufficientData());
    return true;
}

// ---------------------------------------------------------------------------
// Chooser
// ---------------------------------------------------------------------------

void ComponentEditor::SelectRow(int row)
{
    SetRowQuietly(row);
    Combo_Change();
}

void ComponentEditor::BackToShownAsLeft()
{
    // Back to the record shown as the user left it, its changes kept: a text the record
    // cannot show again (one that is no number yet, an empty one) stays as typed.
    const std::vector<std::optional<QString>> typed = RefusedTexts();
    const bool changed = changed_;
    SetRowQuietly(ComboIndex);
    Combo->LIndex = ComboIndex;
    // The record shown again with the user's changes, which stay the user's: the values
    // as shown are still those it was read with (a save takes the stored row under them).
    inhibit = true;
    Combo->setEditText(RecordName());
    ShowFields();
    for (QLineEdit* field : EditF)
        if (field)
            field->setCursorPosition(0);
    if (!InhibitUntilTimer())
        inhibit = false;
    Timer1->start();
    KeepTyped(typed);
    changed_ = changed;
    SetSaveEnabled(SaveAfterCancel());
}

void ComponentEditor::SetRowQuietly(int row)
{
    const QSignalBlocker quiet(Combo);
    Combo->setCurrentIndex(row);
}

void ComponentEditor::SelectMsg(int id)
{
    SelectRow(Globals::IndexFromComboTag(Combo, id));
}

void ComponentEditor::ShowAskedFor(int id)
{
    // The record asked for is the one shown: it is shown as stored already (the editor
    // follows its record), and what the user typed into it stays.
    if (id > 0 && id == RecordId() && id == shownId_ && ComboIndex >= 0 && Combo->currentIndex() == ComboIndex)
        return;
    SelectMsg(id);
}

std::optional<std::vector<ComponentEditor::ChooserRow>> ComponentEditor::ChooserRows()
{
    const auto records = Pickers::RecordRows(*db, DBTab);
    if (!records)
        return std::nullopt;
    std::vector<ChooserRow> rows;
    rows.reserve(records->size());
    for (const Pickers::RecordRow& r : *records)
        rows.push_back({r.text, r.id});
    return rows;
}

void ComponentEditor::FillChooser(int shown)
{
    auto rows = ChooserRows();
    if (!rows)
        return;   // the engine's message has been shown; the chooser keeps its rows
    // A record the list leaves out (a name beginning with a blank) is listed while it
    // is shown, so that the chooser can show it.
    if (shown > 0
        && std::none_of(rows->begin(), rows->end(), [shown](const ChooserRow& r) { return r.id == shown; })) {
        const QVariant name = db->GetEntry(Schema::NameOf(DBTab), QStringLiteral("Name"), shown);
        if (db->HasRecord(Schema::NameOf(DBTab), shown))
            rows->push_back({ShownText::Isolated(name.toString()), shown});
    }
    const QSignalBlocker quiet(Combo);
    Combo->clear();
    Combo->addItem(QString(), 0);
    auto* model = qobject_cast<QStandardItemModel*>(Combo->model());
    for (const ChooserRow& row : *rows) {
        if (row.id) {
            Combo->addItem(row.text, *row.id);
            continue;
        }
        // A row that is no record cannot be chosen.
        Combo->addItem(row.text);
        const int index = Combo->count() - 1;
        Combo->setItemData(index, true, NoRecordRole);
        if (model)
            if (QStandardItem* item = model->item(index))
                item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    }
    Combo->setCurrentIndex(-1);
}

bool ComponentEditor::NoRecordRow(int row) const
{
    return row >= 0 && Combo->itemData(row, NoRecordRole).toBool();
}

bool ComponentEditor::ReloadRecord()
{
    // A record never stored has no row to read: it keeps what it holds.
    const int id = RecordId();
    return id <= 0 || LoadRecord(id) == id;
}

bool ComponentEditor::ReadPicked(const std::function<bool()>& read, int shownBefore)
{
    bool done = false;
    bool locked = false;
    {
        ClassDB::ErrorCollector errors(*db);
        done = read();
        locked = errors.inUse;
    }
    if (!done)
        RecordUnread(shownBefore, locked);
    return done;
}

void ComponentEditor::RecordUnread(int shownBefore, bool locked)
{
    // The record object kept the values of the record before under no id: shown, they
    // would pass for the record picked, with Delete enabled. The chooser lists what is
    // there now, and the record shown before (a new one when it is gone too) is shown.
    SetSaveEnabled(false);
    changed_ = false;
    ComboIndex = -1;
    if (locked) {
        // Nothing can be read until the other program lets go, not even the record shown
        // before (what the failed reading left of it is no record): a new one is shown.
        Dialogs().Message(QStringLiteral("The record picked could not be read: %1. The window shows a new %2; pick "
                                         "the record again once that program has let go.")
                              .arg(db->LockedText(), KindOf(DBTab)));
        SelectRow(0);
        return;
    }
    Dialogs().Message(QStringLiteral("The record picked could not be read: it is no longer in the database, or the "
                                     "database could not be read. The list of records is read again."));
    FillChooser(shownBefore);
    SelectRow(std::max(0, static_cast<int>(Combo->findData(shownBefore))));
}

void ComponentEditor::Combo_Change()
{
    if (Combo->count() == 0)
        return;
    if (db && db->Busy()) {
        // Nothing can be read now: a record read from nothing would show empty. The
        // record shown stays, on its row, with whatever it holds unsaved.
        SetRowQuietly(ComboIndex);
        Combo->LIndex = ComboIndex;
        Combo->setEditText(RecordName());
        RefusedWhileBusy(QStringLiteral("The record shown stays; pick it again when %1 has ended."));
        return;
    }
    if (NoRecordRow(Combo->currentIndex())) {
        // Not a record: the record shown stays.
        SetRowQuietly(ComboIndex);
        Combo->setEditText(RecordName());
        return;
    }
    if (Combo->currentIndex() != -1)
        Combo->LIndex = Combo->currentIndex();

    if (Combo->LIndex == ComboIndex) {
        // The row shown, chosen again: the record is read again. A departure: the design
        // reloaded it without asking, dropping what was typed, since a re-pick was the way to
        // see what another window had stored. Here the editor follows its record by itself
        // (DocumentChanged), and asking is kept: typed values are not thrown away without the
        // user's word, as when another row is chosen.
        if (RecordId() > 0 && !CheckSaved()) {
            BackToShownAsLeft();
            return;
        }
        if (!PushB[0]->isEnabled()) {
            if (RecordId() == 0) {
                // A new record not stored yet has nothing to reload: it stays as typed.
                SetRowQuietly(ComboIndex);
                Combo->setEditText(RecordName());
                return;
            }
            // A new record just saved: its own row, found by its id.
            if (!ReadPicked([this] { return ReloadRecord(); }, 0))
                return;
            SetRowQuietly(Globals::IndexFromComboTag(Combo, RecordId()));
            Combo->LIndex = Combo->currentIndex();
            SetRecordButtons(true);
        } else {
            SetRowQuietly(Combo->LIndex);
            if (!ReadPicked([this] { return ReloadRecord(); }, 0))
                return;
        }
        Record2Dialog();
        ComboIndex = Combo->LIndex;
        return;
    }

    // Another row: the record shown may have to be saved first. That save refills the
    // chooser, so the picked record is found again by its id afterwards.
    const int pickedTag = Globals::TagOf(Combo, Combo->LIndex);
    if (!CheckSaved()) {
        BackToShownAsLeft();
        return;
    }
    link_ = {};   // a record opened for another window is left
    const int shownBefore = RecordId();
    const int row = Combo->LIndex == 0 ? 0 : Globals::IndexFromComboTag(Combo, pickedTag);
    Combo->LIndex = row;
    SetRowQuietly(row);
    ComboIndex = row;
    if (row > 0) {
        // A row without a record of its own (the propeller editor's type names) reads nothing.
        const int picked = Globals::TagOf(Combo, row);
        if (!ReadPicked([this, picked] { return LoadRecord(picked) == picked || picked <= 0; }, shownBefore))
            return;
        Record2Dialog();
        SetRecordButtons(true);
        RowShown();
    } else {
        NewRecord();
        SetRecordButtons(false);
    }
}

void ComponentEditor::Combo_TextChanged()
{
    if (Combo->currentIndex() != ComboIndex)
        return;
    // A name changed only in letter case is a new name too.
    const QString text = Combo->currentText();
    if (text == RecordName())
        return;
    RecordName() = text;
    RecordTbs() = 0;
    SetSaveEnabled(SaveAfterRename());
    changed_ = true;
}

// ---------------------------------------------------------------------------
// Fields, buttons, timer
// ---------------------------------------------------------------------------

void ComponentEditor::EditF_TextChange(int index)
{
    refusalTold_.clear();
    if (inhibit || !RecordField(index))
        return;
    if (HoldsEditsWhileSwitching() && Combo->LIndex != ComboIndex)
        return;
    if (bound_)
        bound_->BeforeEdit();
    ApplyField(index, EditF[index]->text());
    // Typed back to what was shown: what the field's text reads as may be rounded or cut,
    // the record takes the values it held.
    if (bound_)
        bound_->AfterEdit(index, FieldAsShown(index));
    MarkEdited();
}

bool ComponentEditor::FieldAsShown(int index) const
{
    const int id = const_cast<ComponentEditor*>(this)->RecordId();
    return id > 0 && id == shownId_ && index >= 0 && index < static_cast<int>(EditF.size())
        && index < static_cast<int>(shownTexts_.size()) && EditF[index] && EditF[index]->text() == shownTexts_[index];
}

void ComponentEditor::MarkEdited()
{
    if (inhibit)
        return;
    if (HoldsEditsWhileSwitching() && Combo->LIndex != ComboIndex)
        return;
    RecordTbs() = 0;
    SetSaveEnabled(SufficientData());
    changed_ = true;
}

void ComponentEditor::PushB_Action(int index)
{
    switch (index) {
    case 0:
        DeleteRecord();
        break;
    case 1:
        if (!RefusedWhileBusy(QStringLiteral("No new record was started; press New again when %1 has ended.")))
            SelectRow(0);
        break;
    case 2:
        if (SaveRecord())
            SelectRow(Globals::IndexFromComboTag(Combo, RecordId()));
        break;
    default:
        ExtraButton(index);
        break;
    }
    newClickModifiers_ = {};
}

void ComponentEditor::Timer1_Action()
{
    // The chooser's text is the bare name, whatever text the pick of a row left in it.
    Combo->setEditText(RecordName());
    inhibit = false;
}

bool ComponentEditor::_FileSaveConfiguration_Action()
{
    if (SaveEnabled()) {
        if (SaveRecord())
            SelectRow(Globals::IndexFromComboTag(Combo, RecordId()));
    } else if (UnsavableChanges()) {
        // Save is disabled by a value refused or missing: said, as leaving the record says it.
        Dialogs().Message(QStringLiteral("These changes cannot be saved yet. ") + UnsavableBecause());
    }
    return true;
}

bool ComponentEditor::UnsavableChanges() const
{
    return changed_ && !SaveEnabled() && !ReadOnly();
}

bool ComponentEditor::_FileCloseWindow_Action()
{
    close();
    return false;
}

bool ComponentEditor::SaveEnabled() const
{
    return PushB.size() > 2 && PushB[2]->isEnabled();
}

void ComponentEditor::SetSaveEnabled(bool on)
{
    PushB[2]->setEnabled(on && !ReadOnly());
    // Save enabled means changes; Save disabled may mean changes that cannot be saved yet.
    if (on && !ReadOnly())
        changed_ = true;
}

std::vector<std::optional<QString>> ComponentEditor::RefusedTexts() const
{
    std::vector<std::optional<QString>> texts;
    // An empty field stays empty too: shown again, a new record's would show its zeros.
    for (int i = 0; i < static_cast<int>(EditF.size()); ++i)
        texts.push_back(EditF[i] && (EditF[i]->text().isEmpty() || !FieldRefusal(i).isEmpty())
                            ? std::optional<QString>(EditF[i]->text())
                            : std::nullopt);
    return texts;
}

void ComponentEditor::KeepTyped(const std::vector<std::optional<QString>>& typed)
{
    // The record object holds what these texts gave it: putting them back is no edit.
    const QScopedValueRollback filling(inhibit, true);
    for (size_t i = 0; i < typed.size() && i < EditF.size(); ++i)
        if (EditF[i] && typed[i] && EditF[i]->text() != *typed[i]) {
            EditF[i]->setText(*typed[i]);
            EditF[i]->setCursorPosition(0);
        }
}

void ComponentEditor::SetRecordButtons(bool stored)
{
    PushB[0]->setEnabled(stored && !ReadOnly());
    PushB[1]->setEnabled(stored && !ReadOnly());
}

bool ComponentEditor::ReadOnly() const
{
    return db && db->ReadOnly();
}

bool RefusedWhileBusy(const ClassDB* db, const QString& outcome)
{
    if (!db || !db->Busy())
        return false;
    Dialogs().Message(db->BusyRefusal(outcome));
    return true;
}

QString ComponentEditor::FieldRefusal(int index) const
{
    if (index < 0 || index >= static_cast<int>(EditF.size()) || !EditF[index])
        return {};
    // What the stored record holds, shown as it is, is not the user's to answer for: a
    // fraction in a column of whole numbers, say. A save keeps it as stored.
    if (FieldAsShown(index))
        return {};
    return RefusalOf(index, EditF[index]->text());
}

QString ComponentEditor::RefusalOf(int index, const QString& text) const
{
    const QString caption = NumberFieldName(index);
    if (caption.isEmpty())
        return TextRefusal(index, text);
    const auto range = WholeField(index);
    if (QString refusal = EditorFields::NumberRefusal(caption, text, range); !refusal.isEmpty())
        return refusal;
    if (range)
        return EditorFields::WholeRefusal(caption, text, *range);
    return {};
}

QString ComponentEditor::NumbersRefusal() const
{
    for (int i = 0; i < static_cast<int>(EditF.size()); ++i)
        if (QString refusal = FieldRefusal(i); !refusal.isEmpty())
            return refusal;
    return {};
}

void ComponentEditor::EditF_Finished(int index)
{
    if (inhibit || ReadOnly() || index < 0 || index >= static_cast<int>(EditF.size()) || !EditF[index])
        return;
    const QString refusal = FieldRefusal(index);
    if (refusal.isEmpty() && !NumberFieldName(index).isEmpty())
        Globals::ShowAsRead(EditF[index]);
    // Only while the user works in this window: a field left because the window closes or
    // another window comes to the front says nothing; nor one left for a button of the
    // editor, clicked, whose click goes on rather than under a box: Save says it, and so does
    // every way of leaving the record (New).
    const bool forButton = std::find(PushB.begin(), PushB.end(), QApplication::focusWidget()) != PushB.end();
    if (NamesFieldsAsLeft() || !isVisible() || !isActiveWindow() || forButton)
        return;
    if (refusal.isEmpty() || refusal == refusalTold_)
        return;
    refusalTold_ = refusal;
    Dialogs().Message(refusal);
}

bool ComponentEditor::ShiftHeld() const
{
    return (newClickModifiers_ | QGuiApplication::keyboardModifiers()).testFlag(Qt::ShiftModifier);
}

// ---------------------------------------------------------------------------
// Record operations
// ---------------------------------------------------------------------------

void ComponentEditor::Record2Dialog()
{
    inhibit = true;
    Combo->setEditText(RecordName());
    ShowFields();
    // A text longer than its field shows its start.
    shownTexts_.clear();
    for (QLineEdit* field : EditF) {
        shownTexts_.push_back(field ? field->text() : QString());
        if (field)
            field->setCursorPosition(0);
    }
    shownId_ = RecordId();
    changed_ = false;
    if (bound_)
        bound_->Shown();
    if (!StaticT.empty() && StaticT[0])
        StaticT[0]->setText(RecordTs().section(QLatin1Char(' '), 0, 0));
    SetSaveEnabled(false);
    // Qt reports the text changes of the fields at once, so the flag has covered
    // every one of them; the timer then puts the bare name back into the chooser
    // once the events of the pick have run.
    if (!InhibitUntilTimer())
        inhibit = false;
    Timer1->start();
}

void ComponentEditor::NewRecord()
{
    const QDateTime now = Globals::Now();
    if (ShiftHeld() && !RecordName().isEmpty()) {
        RecordName() += QStringLiteral(" copy");
        Combo->setEditText(RecordName());
        Copied();
    } else {
        Combo->setEditText(QString());
        RecordName().clear();
        // Each emptied field is written like an edit: numbers 0, texts empty, state 0.
        for (int i = 0; i < static_cast<int>(EditF.size()); ++i) {
            if (!EditF[i])
                continue;
            if (EditF[i]->text().isEmpty())
                EditF_TextChange(i);
            else
                EditF[i]->clear();
        }
        ClearRecord();
    }
    RecordTs() = Globals::SqlDateTime(now);
    if (!StaticT.empty() && StaticT[0])
        StaticT[0]->setText(RecordTs().section(QLatin1Char(' '), 0, 0));
    // The database gives the record its id when it is inserted.
    RecordId() = 0;
    SetSaveEnabled(false);
    changed_ = false;   // emptied or copied, nothing typed yet
    inhibit = false;
}

int ComponentEditor::OtherRecordWithName()
{
    return Bound(*this).DefaultOtherWithName(*db);
}

QString ComponentEditor::NameTakenMessage()
{
    return Bound(*this).DefaultNameTakenMessage();
}

QString ComponentEditor::SubstituteName()
{
    return ShownText::Isolated(Combo->currentText());
}

bool ComponentEditor::SaveRecord()
{
    // Refused like any other save: the edits stay, and so does Save.
    if (ReadOnly() || RefusedWhileBusy(QStringLiteral("Nothing was saved; save again when %1 has ended.")))
        return false;
    // What the save fails to read is said once, in its words, never the engine's alone: the
    // record keeps its id and the user's changes, and Save stays enabled.
    SaveEnd end = SaveEnd::Told;
    QStringList unread;
    bool locked = false;
    {
        ClassDB::ErrorCollector errors(*db);
        end = SaveShown();
        unread = errors.messages;
        locked = errors.inUse;
    }
    if (end == SaveEnd::Unread && !unread.isEmpty())
        Dialogs().Message(locked ? NotSavedLocked() : NotSavedText(db->Cause(unread.last()),
                                                                   QStringLiteral("Save tries again.")));
    return end == SaveEnd::Saved;
}

QString ComponentEditor::NotSavedText(const QString& cause, const QString& next)
{
    return QStringLiteral("The %1 \"%2\" could not be saved: %3. Your changes stay in the \"%4\" window as they are; %5")
        .arg(KindOf(DBTab), ListedName(), cause, windowTitle(), next);
}

QString ComponentEditor::NotSavedLocked()
{
    return NotSavedText(db->LockedText(), QStringLiteral("Save stores them once that program has let go."));
}

ComponentEditor::SaveEnd ComponentEditor::SaveShown()
{
    // One record through every try of the save: "Do you really want to modify..." answered
    // once is not asked again after the question of a value changed on both sides.
    Bound record(*this);
    for (;;) {
        // The user's changes go onto the row as it is stored now, whatever changed it since it
        // was read (another program too, which sends no notice).
        if (bound_ && RecordId() > 0 && RecordId() == shownId_) {
            const QScopedValueRollback reading(readingAgain_, true);
            switch (TakeStoredRow(true)) {
            case RowRead::Shown:
                break;
            case RowRead::Gone:
                ShownRecordGone(0);
                return SaveEnd::Told;
            case RowRead::Unread:
                return SaveEnd::Unread;
            default:
                return SaveEnd::Told;
            }
            // Nothing of the user's left after the answers (the stored values taken): nothing
            // is written (no state, no time stamp, no notice) and nothing more is asked.
            if (!UsersChangesLeft())
                return NothingToSave() ? SaveEnd::Saved : SaveEnd::Unread;
        }
        const QScopedValueRollback own(ownWrite_, true);
        const RecordOps::Outcome saved = RecordOps::Save(*db, record, link_);
        switch (saved.status) {
        case RecordOps::Outcome::Done:
            break;
        case RecordOps::Outcome::Declined:
            return SaveEnd::Told;
        case RecordOps::Outcome::Changed:
            // Another program wrote the row while a question waited: it is read again under
            // the user's changes, and what changed on both sides is asked about again.
            continue;
        case RecordOps::Outcome::Unchanged:
            return NothingToSave() ? SaveEnd::Saved : SaveEnd::Unread;
        case RecordOps::Outcome::Locked:
            // Nothing was written, nothing is taken for gone: the record, its id and the
            // user's changes stay as they are.
            Dialogs().Message(NotSavedLocked());
            return SaveEnd::Told;
        default:
            // Refused (a name another record has included) or not written: the edits stay,
            // and so does Save, so that leaving the record still asks.
            Dialogs().Message(saved.message);
            return SaveEnd::Told;
        }
        link_ = {};
        FillChooser(RecordId());
        // The chooser names the record saved while what the save has to say is shown.
        {
            const QSignalBlocker quiet(Combo);
            Combo->setEditText(RecordName());
        }
        SetSaveEnabled(false);
        changed_ = false;
        Saved();
        return SaveEnd::Saved;
    }
}

bool ComponentEditor::NothingToSave()
{
    switch (ShowStoredRow()) {
    case RowRead::Shown:
        return true;
    case RowRead::Gone:
        ShownRecordGone(0);
        return false;
    default:
        return false;   // the engine's message has gone to the sink
    }
}

bool ComponentEditor::UsersChangesLeft() const
{
    if ((bound_ && bound_->OwnChanges()) || OwnedRowsChanged())
        return true;
    // A text that is not the one shown of the stored value is the user's, also where it reads
    // as that value or as nothing (the save refuses it then).
    for (size_t i = 0; i < EditF.size(); ++i)
        if (EditF[i] && RecordField(static_cast<int>(i)) && i < shownTexts_.size() && EditF[i]->text() != shownTexts_[i])
            return true;
    return false;
}

RecordOps::StoredNow ComponentEditor::TakeStoredNow()
{
    using RecordOps::StoredNow;
    const int id = RecordId();
    if (!bound_ || id <= 0 || id != shownId_)
        return StoredNow::Write;   // a new record: no row to take
    // Gone meanwhile: read again, which says so.
    if (!bound_->ReadStored(id))
        return StoredNow::AskAgain;
    const bool clashes = !bound_->TakeStored().empty();
    const bool ownedClashes = !TakeStoredOwned().isEmpty();
    if (clashes || ownedClashes)
        return StoredNow::AskAgain;
    // The texts were checked before: what is left to write are values.
    return bound_->OwnChanges() || OwnedRowsChanged() ? StoredNow::Write : StoredNow::NothingToWrite;
}

namespace {

// What a record of the table is called in a sentence.
QString KindOf(Schema::TableId table)
{
    switch (table) {
    case Schema::TableId::Batteries: return QStringLiteral("battery");
    case Schema::TableId::ESC: return QStringLiteral("speed controller");
    case Schema::TableId::Motors: return QStringLiteral("motor");
    case Schema::TableId::Gear: return QStringLiteral("gearbox");
    case Schema::TableId::Props: return QStringLiteral("propeller");
    case Schema::TableId::Stators: return QStringLiteral("stator");
    default: return QStringLiteral("record");
    }
}

}

QString ComponentEditor::UnsavedText()
{
    const QString kind = KindOf(DBTab);
    const QString window = QStringLiteral("the \"%1\" window").arg(windowTitle());
    const bool named = !RecordName().trimmed().isEmpty();
    const QString name = named ? QStringLiteral(" \"%1\"").arg(ShownText::Isolated(RecordName())) : QString();
    if (RecordId() > 0)
        return named ? QStringLiteral("Your changes to the %1%2 in %3 are not saved yet.").arg(kind, name, window)
                     : QStringLiteral("Your changes to the %1 in %2 (its name now empty) are not saved yet.").arg(kind, window);
    return named ? QStringLiteral("The new %1%2 in %3 is not saved yet.").arg(kind, name, window)
                 : QStringLiteral("The new %1 in %2 (still without a name) is not saved yet.").arg(kind, window);
}

QString ComponentEditor::ListedName()
{
    return ShownText::Isolated(RecordName());
}

QString ComponentEditor::ReceivedText()
{
    const QString name = RecordName().trimmed().isEmpty()
        ? QStringLiteral(" (its name now empty)")
        : QStringLiteral(" \"%1\"").arg(ListedName());
    return QStringLiteral("The %1%2 in the \"%3\" window came with a database update: Yes writes your changes over "
                          "it.")
        .arg(KindOf(DBTab), name, windowTitle());
}

QString ComponentEditor::UnsavableBecause()
{
    if (RecordName().isEmpty())
        return RecordOps::EmptyNameMessage() + QLatin1Char('.');
    if (QString refusal = NumbersRefusal(); !refusal.isEmpty())
        return refusal;
    if (QString refusal = MissingForSave(); !refusal.isEmpty())
        return refusal;
    return QStringLiteral("Some of its values are missing or out of range.");
}

bool ComponentEditor::CheckSaved()
{
    if (isVisible()) {
        raise();
        activateWindow();
    }
    // Departs from the original design: there leaving asked only while Save was enabled, and
    // changes that could not be saved yet (a value refused or missing) were dropped without
    // a word. Here they are asked about too: the box says why they cannot be saved, and the
    // user goes back to them or gives them up.
    const bool savable = SaveEnabled();
    if (!savable
        && (!changed_ || ReadOnly()
            || (UnnamedNewIsWorkOnly() && RecordId() <= 0 && RecordName().trimmed().isEmpty())))
        return true;
    // While the question waits the chooser shows the record asked about, not a row picked.
    if (ComboIndex >= 0 && Combo->currentIndex() != ComboIndex) {
        SetRowQuietly(ComboIndex);
        Combo->setEditText(RecordName());
    }
    // The box stands over this window, which comes to the front, and names the record.
    switch (Globals::AskLeaving(UnsavedText(), savable ? QString() : UnsavableBecause(), this)) {
    case Globals::Leaving::Keep:
        return SaveRecord();
    case Globals::Leaving::Stay:
        return false;
    case Globals::Leaving::GiveUp:
        break;
    }
    changed_ = false;
    return true;
}

void ComponentEditor::DeleteRecord()
{
    if (ReadOnly() || RefusedWhileBusy(QStringLiteral("Nothing was deleted; delete again when %1 has ended."))
        || !Globals::KillConfirm())
        return;
    const int shownRow = Combo->currentIndex();
    const int id = RecordId();
    const int r = CheckSubstitute(*db, this, DBTab, SubstituteName(), id);
    if (r < 0)
        return;
    RecordOps::Deletion deletion{DBTab, id, r, ShownAfterDelete(r),
                                 [this](ClassDB& database, int owner) { return DeleteOwned(database, owner); }};
    const RecordOps::Outcome deleted = [&] {
        const QScopedValueRollback own(ownWrite_, true);
        return RecordOps::Delete(*db, deletion);
    }();
    if (!deleted) {
        // Nothing was changed: the record stays shown as it is.
        Dialogs().Message(deleted.status == RecordOps::Outcome::Locked
                              ? QStringLiteral("The %1 \"%2\" could not be deleted: %3. It stays as it was; delete it "
                                               "again once that program has let go.")
                                    .arg(KindOf(DBTab), ListedName(), deleted.message)
                              : deleted.message);
        return;
    }
    SetSaveEnabled(false);
    changed_ = false;
    FillChooser(0);
    // The deleted record's row is gone: the row selected now is shown anew, even where
    // the substitute has come to stand at the deleted record's index.
    ComboIndex = -1;
    SelectRow(r >= 1 ? Globals::IndexFromComboTag(Combo, r) : std::max(0, shownRow - 1));
}

// ---------------------------------------------------------------------------
// The record under changes of the document
// ---------------------------------------------------------------------------

ComponentEditor::RowRead ComponentEditor::TakeStoredRow(bool atSave)
{
    const int id = RecordId();
    // The user's own: the fields whose text is no longer the one shown, the members changed
    // (by a field, the chooser's name, a picker, a check box), and whatever keeps Save on.
    std::vector<std::optional<QString>> typed(EditF.size());
    bool own = SaveEnabled() || bound_->OwnChanges();
    for (size_t i = 0; i < EditF.size(); ++i)
        if (EditF[i] && i < shownTexts_.size() && EditF[i]->text() != shownTexts_[i]) {
            typed[i] = EditF[i]->text();
            own = true;
        }
    if (!own)
        return ShowStoredRow();   // nothing of the user's
    if (!bound_->ReadStored(id))
        return StoredRowThere(id) ? RowRead::Unread : RowRead::Gone;
    const std::vector<size_t> clashes = bound_->TakeStored();
    const QStringList ownedClashes = TakeStoredOwned();
    // A field whose members the user changed keeps its text. One whose members hold what is
    // stored shows the stored value (typed to what is stored now, back to what was shown, or
    // to that value in another form), but for a text the field refuses: one that reads as
    // nothing ("15000x" over a stored 0) is still the user's, and the save refuses it.
    std::vector<bool> unlessStored(typed.size(), false);
    for (size_t i = 0; i < typed.size(); ++i)
        unlessStored[i] = typed[i]
            && !OwnedFieldChanged(static_cast<int>(i)).value_or(bound_->FieldChanged(static_cast<int>(i)));
    ShowOverTyped(typed, unlessStored);
    if (!atSave || (clashes.empty() && ownedClashes.isEmpty()))
        return RowRead::Shown;

    // Changed on both sides since it was shown: the user says which value the save writes.
    QStringList named;
    for (size_t j : clashes) {
        const int field = bound_->FieldOf(j);
        QString caption = field >= 0 ? NumberFieldName(field) : QString();
        if (caption.isEmpty())
            caption = bound_->Column(j);
        const auto shown = [](const QVariant& v) {
            if (v.typeId() == QMetaType::Double)
                return Globals::FormatTyped(v.toDouble());
            if (v.typeId() == QMetaType::Bool)
                return v.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
            return ShownText::Isolated(v.toString());
        };
        const QString mine = field >= 0 && typed[static_cast<size_t>(field)] ? *typed[static_cast<size_t>(field)]
                                                                              : shown(bound_->Value(j, false));
        named << QStringLiteral("%1: yours %2, stored %3").arg(caption, mine, shown(bound_->Value(j, true)));
    }
    named << ownedClashes;
    const std::optional<bool> keepMine = AskKeepMine(named);
    if (!keepMine)
        return RowRead::Cancelled;
    for (size_t j : clashes) {
        bound_->Settle(j, *keepMine);
        if (const int field = bound_->FieldOf(j); !*keepMine && field >= 0)
            typed[static_cast<size_t>(field)].reset();
    }
    for (int field : SettleOwned(*keepMine))
        if (field >= 0 && static_cast<size_t>(field) < typed.size())
            typed[static_cast<size_t>(field)].reset();
    if (!*keepMine)
        ShowOverTyped(typed, unlessStored);
    return RowRead::Shown;
}

bool ComponentEditor::StoredRowThere(int id)
{
    // A row that cannot be read (another program holds the file) is not a row gone; a read
    // that met the other program's lock just now is not tried again.
    return db->LockedByAnotherProgram(db->LastError()) || db->RecordThere(Schema::NameOf(DBTab), id).value_or(true);
}

ComponentEditor::RowRead ComponentEditor::ShowStoredRow()
{
    const int id = RecordId();
    if (LoadRecord(id) != id) {
        RecordId() = id;
        return StoredRowThere(id) ? RowRead::Unread : RowRead::Gone;
    }
    Record2Dialog();
    return RowRead::Shown;
}

void ComponentEditor::ShowOverTyped(const std::vector<std::optional<QString>>& typed,
                                    const std::vector<bool>& unlessStored)
{
    inhibit = true;
    Combo->setEditText(RecordName());
    {
        const QScopedValueRollback over(showingOverTyped_, true);
        ShowFields();
    }
    for (size_t i = 0; i < EditF.size(); ++i) {
        if (!EditF[i])
            continue;
        const bool storedValue = i < unlessStored.size() && unlessStored[i];
        bool keep = i < typed.size() && typed[i];
        if (storedValue) {
            // The field's values are the stored ones: it shows their text now, and keeps the
            // typed one only where that is refused (it reads as nothing, as a fraction...).
            keep = keep && EditF[i]->text() != *typed[i] && !RefusalOf(static_cast<int>(i), *typed[i]).isEmpty();
            if (i < shownTexts_.size())
                shownTexts_[i] = EditF[i]->text();
        }
        if (keep) {
            // As typed; for a value the user changed the text it was typed over stays the one shown.
            EditF[i]->setText(*typed[i]);
            continue;
        }
        if (i < shownTexts_.size())
            shownTexts_[i] = EditF[i]->text();
        EditF[i]->setCursorPosition(0);
    }
    if (!StaticT.empty() && StaticT[0])
        StaticT[0]->setText(RecordTs().section(QLatin1Char(' '), 0, 0));
    if (!InhibitUntilTimer())
        inhibit = false;
    Timer1->start();
    ShownOverTyped();
}

std::optional<bool> ComponentEditor::AskKeepMine(const QStringList& clashes)
{
    DialogHost::ButtonDialog d;
    d.icon = DialogHost::Icon::Caution;
    d.message = QStringLiteral("The %1 \"%2\" was changed in the database while you edited it.")
                    .arg(KindOf(DBTab), ListedName());
    d.explanation = QStringLiteral("In the \"%1\" window you changed what was changed there too:\n%2\n\n"
                                   "Keep Mine saves your values; Take Stored keeps the stored ones and saves the rest "
                                   "of your changes; Cancel saves nothing.")
                        .arg(windowTitle(), clashes.join(QLatin1Char('\n')));
    d.defaultButton = QStringLiteral("Keep Mine");
    d.alternateButton = QStringLiteral("Take Stored");
    d.cancelButton = QStringLiteral("Cancel");
    d.over = this;
    switch (Dialogs().Ask(d)) {
    case DialogHost::Answer::Cancel: return std::nullopt;
    case DialogHost::Answer::Alternate: return false;
    default: return true;
    }
}

void ComponentEditor::DocumentChanged(bool record)
{
    // Not while the editor itself writes or reads, moves to another row, or before it has
    // shown a record; nor on a new record (the propeller editor's chooser may list type
    // names then). A document held by work cannot be read: the save reads it again.
    const int id = RecordId();
    if (ownWrite_ || readingAgain_ || ComboIndex < 0 || Combo->LIndex != ComboIndex || id <= 0 || id != shownId_
        || !bound_ || (db && db->Busy()))
        return;
    const QScopedValueRollback reading(readingAgain_, true);
    if (record) {
        QStringList unread;
        bool locked = false;
        RowRead read = RowRead::Shown;
        {
            ClassDB::ErrorCollector errors(*db);
            read = TakeStoredRow(false);
            unread = errors.messages;
            locked = errors.inUse;
        }
        switch (read) {
        case RowRead::Gone:
            ShownRecordGone(0);
            return;
        case RowRead::Unread:
            // The editor stays as it was, the user's changes with it; the save reads the row
            // again. Another program's lock is no news here: the save says it, if it still holds.
            if (!locked && !unread.isEmpty())
                Dialogs().Message(unread.last());
            return;
        default:
            break;
        }
    }
    // The chooser lists what is stored now, on the record shown.
    FillChooser(id);
    const int row = Globals::IndexFromComboTag(Combo, id);
    SetRowQuietly(row);
    Combo->LIndex = ComboIndex = row;
    Combo->setEditText(RecordName());
}

void ComponentEditor::ShownRecordGone(int shownAfter)
{
    QString text = QStringLiteral("The %1 \"%2\" shown in the \"%3\" window was deleted from the database.")
                       .arg(KindOf(DBTab), ShownText::Isolated(RecordName()), windowTitle());
    bool own = SaveEnabled() || (bound_ && bound_->OwnChanges());
    for (size_t i = 0; i < EditF.size() && !own; ++i)
        own = EditF[i] && i < shownTexts_.size() && EditF[i]->text() != shownTexts_[i];
    if (own) {
        // Never written back unasked: what the user changed stays, as a new record not
        // stored yet, which Save stores and leaving asks about.
        RecordId() = 0;
        shownId_ = 0;
        link_ = {};
        Copied();
        FillChooser(0);
        SetRowQuietly(0);
        Combo->LIndex = ComboIndex = 0;
        Combo->setEditText(RecordName());
        SetRecordButtons(false);
        RecordTbs() = 0;
        SetSaveEnabled(SufficientData());
        Dialogs().Message(text
                          + QStringLiteral(" Your changes stay in the window as a new %1: Save stores it, "
                                           "New or another record gives it up.")
                                .arg(KindOf(DBTab)));
        return;
    }
    SetSaveEnabled(false);
    FillChooser(0);
    ComboIndex = -1;
    const int row = shownAfter > 0 ? static_cast<int>(Combo->findData(shownAfter)) : -1;
    SelectRow(std::max(0, row));
    Dialogs().Message(text
                      + (RecordId() > 0 ? QStringLiteral(" The window shows \"%1\" now.")
                                              .arg(ShownText::Isolated(RecordName()))
                                        : QStringLiteral(" The window shows a new %1 now.").arg(KindOf(DBTab))));
}

// ---------------------------------------------------------------------------
// Window events
// ---------------------------------------------------------------------------

void ComponentEditor::showEvent(QShowEvent* event)
{
    if (!opened_) {
        opened_ = true;
        if (App* app = App::Instance())
            mItem = app->AddWindowItem(this);
    }
    QWidget::showEvent(event);
}

void ComponentEditor::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Globals::context = helpContext;
    QWidget::changeEvent(event);
}

void ComponentEditor::contextMenuEvent(QContextMenuEvent* event)
{
    // Only a click that no control took reaches the window itself.
    if (App* app = App::Instance())
        app->ContextHelp(helpContext);
    event->accept();
}

void ComponentEditor::closeEvent(QCloseEvent* event)
{
    if (!CheckSaved()) {
        event->ignore();
        return;
    }
    delete mItem.data();
    emit Closed(DBTab);
    QWidget::closeEvent(event);
}

bool ComponentEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (!PushB.empty() && watched == PushB[1]
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
        newClickModifiers_ = static_cast<QMouseEvent*>(event)->modifiers();
    return QWidget::eventFilter(watched, event);
}
