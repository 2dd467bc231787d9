#include "editors/ComponentEditor.h"

#include "app/App.h"
#include "app/ChangeNotices.h"
#include "app/ClassDB.h"
#include "app/ContextHelp.h"
#include "app/DatabaseRecord.h"
#include "app/DialogHost.h"
#include "app/Globals.h"
#include "app/GlobalsGui.h"
#include "app/LayoutFont.h"
#include "mainwindow/MainWindow.h"
#include "app/WindowMenuItem.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

ComponentEditor::ComponentEditor(std::shared_ptr<ClassDB> database, MainWindow* mainWindow, const QString& table,
                                 const QString& title, int width, int height, const QString& context)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , db(std::move(database))
    , main(mainWindow)
    , DBTab(table)
    , helpContext(context)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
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
                item->setEnabled(SaveEnabled());
        });
    }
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
    EditF[index] = field;
    return field;
}

void ComponentEditor::AddButtons(const QRect& del, const QRect& newButton, const QRect& save)
{
    const std::pair<const char*, QRect> buttons[] = {{"Delete", del}, {"New", newButton}, {"Save", save}};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(QString::fromLatin1(buttons[i].first), this);
        button->setObjectName(QString::fromLatin1(buttons[i].first));
        button->setGeometry(buttons[i].second);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] { PushB_Action(i); });
        PushB.push_back(button);
    }
    PushB[0]->setEnabled(false);
    PushB[1]->setToolTip(QStringLiteral("Shift-click to copy this data set"));
    PushB[1]->installEventFilter(this);
    PushB[2]->setEnabled(false);
}

void ComponentEditor::Open(int id)
{
    RecordId() = id;
    ComboIndex = -1;
    FillChooser();
    SelectRow(Globals::IndexFromComboTag(Combo, id));
    show();
}

// ---------------------------------------------------------------------------
// Chooser
// ---------------------------------------------------------------------------

void ComponentEditor::SelectRow(int row)
{
    SetRowQuietly(row);
    Combo_Change();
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

void ComponentEditor::FillChooser()
{
    std::vector<std::pair<QString, int>> rows;
    if (!ChooserRows(rows))
        return;   // the engine's message has been shown; the chooser keeps its rows
    const QSignalBlocker quiet(Combo);
    Combo->clear();
    Combo->addItem(QString(), 0);
    for (const auto& [text, id] : rows)
        Combo->addItem(text, id);
    Combo->setCurrentIndex(-1);
}

void ComponentEditor::ReloadRecord()
{
    // A record never stored has no row to read: it keeps what it holds.
    if (RecordId() > 0)
        LoadRecord(RecordId());
}

void ComponentEditor::Combo_Change()
{
    if (Combo->count() == 0)
        return;
    if (Combo->currentIndex() != -1)
        Combo->LIndex = Combo->currentIndex();

    if (Combo->LIndex == ComboIndex) {
        // The row shown, chosen again: the record is read again, pending edits dropped.
        if (!PushB[0]->isEnabled()) {
            if (RecordId() == 0) {
                // A new record not stored yet has nothing to reload: it stays as typed.
                SetRowQuietly(ComboIndex);
                Combo->setEditText(RecordName());
                return;
            }
            // A new record just saved: its own row, found by its id.
            ReloadRecord();
            SetRowQuietly(Globals::IndexFromComboTag(Combo, RecordId()));
            Combo->LIndex = Combo->currentIndex();
            PushB[0]->setEnabled(true);
            PushB[1]->setEnabled(true);
        } else {
            SetRowQuietly(Combo->LIndex);
            ReloadRecord();
        }
        Record2Dialog();
        ComboIndex = Combo->LIndex;
        return;
    }

    // Another row: the record shown may have to be saved first. That save refills the
    // chooser, so the picked record is found again by its id afterwards.
    const int pickedTag = Globals::TagOf(Combo, Combo->LIndex);
    if (!CheckSaved()) {
        SetRowQuietly(ComboIndex);
        Combo->LIndex = ComboIndex;
        Record2Dialog();
        SetSaveEnabled(SaveAfterCancel());
        return;
    }
    const int row = Combo->LIndex == 0 ? 0 : Globals::IndexFromComboTag(Combo, pickedTag);
    Combo->LIndex = row;
    SetRowQuietly(row);
    ComboIndex = row;
    if (row > 0) {
        LoadRecord(Globals::TagOf(Combo, row));
        Record2Dialog();
        PushB[0]->setEnabled(true);
        PushB[1]->setEnabled(true);
    } else {
        NewRecord();
        PushB[0]->setEnabled(false);
        PushB[1]->setEnabled(false);
    }
}

void ComponentEditor::Combo_TextChanged()
{
    if (Combo->currentIndex() != ComboIndex)
        return;
    const QString text = Combo->currentText();
    if (text.compare(RecordName(), Qt::CaseInsensitive) == 0)
        return;
    RecordName() = text;
    RecordTbs() = 0;
    SetSaveEnabled(SaveAfterRename());
}

// ---------------------------------------------------------------------------
// Fields, buttons, timer
// ---------------------------------------------------------------------------

void ComponentEditor::EditF_TextChange(int index)
{
    if (inhibit)
        return;
    if (HoldsEditsWhileSwitching() && Combo->LIndex != ComboIndex)
        return;
    ApplyField(index, EditF[index]->text());
    RecordTbs() = 0;
    SetSaveEnabled(SufficientData());
}

void ComponentEditor::PushB_Action(int index)
{
    switch (index) {
    case 0:
        DeleteRecord();
        break;
    case 1:
        SelectRow(0);
        break;
    case 2:
        if (SaveRecord())
            SelectRow(Globals::IndexFromComboTag(Combo, RecordId()));
        break;
    default:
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
    if (SaveEnabled() && SaveRecord())
        SelectRow(Globals::IndexFromComboTag(Combo, RecordId()));
    return true;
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
    PushB[2]->setEnabled(on);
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
    if (!StaticT.empty() && StaticT[0])
        StaticT[0]->setText(RecordTs().section(QLatin1Char(' '), 0, 0));
    SetSaveEnabled(false);
    // Qt reports the text changes of the fields at once, so the flag has covered
    // every one of them; the timer then puts the bare name back into the chooser
    // once the events of the pick have run.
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
    }
    RecordTs() = Globals::SqlDateTime(now);
    if (!StaticT.empty() && StaticT[0])
        StaticT[0]->setText(RecordTs().section(QLatin1Char(' '), 0, 0));
    // The database gives the record its id when it is inserted.
    RecordId() = 0;
    SetSaveEnabled(false);
    inhibit = false;
}

int ComponentEditor::OtherRecordWithName()
{
    return db->GetID(QStringLiteral("Select myid from ") + DBTab + QStringLiteral(" where Name=? and myid<>?"),
                     {RecordName(), RecordId()});
}

QString ComponentEditor::NameTakenMessage()
{
    return RecordName() + QStringLiteral(" is already registered. Please choose a unique name");
}

QString ComponentEditor::SubstituteName()
{
    return Combo->currentText();
}

bool ComponentEditor::SaveRecord()
{
    const QDateTime now = Globals::Now();
    if (RecordName().isEmpty()) {
        Dialogs().Message(QStringLiteral("You cannot leave the name field empty"));
        return false;
    }
    if (!CheckFields())
        return false;
    if (OtherRecordWithName() > 0) {
        Dialogs().Message(NameTakenMessage());
        SetSaveEnabled(false);
        return false;
    }
    BeforeStore();
    if (!CheckDB(RecordId()))
        return false;
    RecordTs() = Globals::SqlDateTime(now);
    if (!StoreRecord())
        return false;   // the engine's message has been shown; the edits stay
    FillChooser();
    SetSaveEnabled(false);
    Saved();
    emit ChangeNotices::Instance().RecordSaved(db.get(), DBTab, RecordId());
    return true;
}

bool ComponentEditor::CheckSaved()
{
    if (isVisible()) {
        raise();
        activateWindow();
    }
    if (!SaveEnabled())
        return true;
    switch (Globals::AskSave()) {
    case 0:
        return SaveRecord();
    case 1:
        return false;
    default:
        return true;
    }
}

bool ComponentEditor::CheckDB(int id)
{
    if (id <= 0)
        return true;   // a new record
    if (DatabaseRecord::IntOf(db->GetEntry(DBTab, QStringLiteral("tbs"), id)) > 3)
        return Globals::AskModify();
    return true;
}

void ComponentEditor::DeleteRecord()
{
    if (!Globals::KillConfirm())
        return;
    const int shownRow = Combo->currentIndex();
    const int id = RecordId();
    if (!main)
        return;
    const int r = main->CheckSubstitute(DBTab, SubstituteName(), id);
    if (r < 0)
        return;
    SetSaveEnabled(false);
    db->DeleteRecord(DBTab, id);
    const bool deleted =
        db->Count(QStringLiteral("select myid from ") + DBTab + QStringLiteral(" where myid=?"), {id}) == 0;
    FillChooser();
    if (!deleted) {
        // The engine refused (its message has been shown): the record stays shown, and
        // the windows read again what the substitution may have moved.
        ComboIndex = -1;
        SelectRow(Globals::IndexFromComboTag(Combo, id));
        emit ChangeNotices::Instance().RecordSaved(db.get(), DBTab, id);
        return;
    }
    // The deleted record's row is gone: the row selected now is shown anew, even where
    // the substitute has come to stand at the deleted record's index.
    ComboIndex = -1;
    SelectRow(r >= 1 ? Globals::IndexFromComboTag(Combo, r) : std::max(0, shownRow - 1));
    emit ChangeNotices::Instance().RecordDeleted(db.get(), DBTab, id, ShownAfterDelete(r));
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
    // A main window that asked for a new record through its picker waits no longer.
    if (main)
        main->ForgetNewRecord(DBTab);
    QWidget::closeEvent(event);
}

bool ComponentEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (!PushB.empty() && watched == PushB[1]
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
        newClickModifiers_ = static_cast<QMouseEvent*>(event)->modifiers();
    return QWidget::eventFilter(watched, event);
}
