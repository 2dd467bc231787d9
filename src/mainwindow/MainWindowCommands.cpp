// The main window's menu commands, the opening of the component editors, deleting
// with a substitute, the recalculation of all motors, the reconfigurator's
// computation, the receivers of the change notices and the search results.

#include "mainwindow/MainWindow.h"

#include "app/App.h"
#include "core/ChangeNotices.h"
#include "core/ShownText.h"
#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "model/DriveQueries.h"
#include "model/DriveSet.h"
#include "mainwindow/Filters.h"
#include "core/Globals.h"
#include "app/GlobalsGui.h"
#include "app/LittleArrows.h"
#include "diagrams/PageSetup.h"
#include "core/Places.h"
#include "core/Prefs.h"
#include "dialogs/ImportBase.h"
#include "dialogs/Bookmarks.h"
#include "dialogs/EditBase.h"
#include "dialogs/PrefsDia.h"
#include "dialogs/PrintSelect.h"
#include "dialogs/Submit.h"
#include "exchange/DatabaseImport.h"
#include "dialogs/PropEvalWindow.h"
#include "dialogs/TolvaWindow.h"
#include "dialogs/DropWindow.h"
#include "dialogs/UpdateWindow.h"
#include "app/ProgressDialog.h"
#include "model/RecalcAll.h"
#include "mainwindow/Reconfigurator.h"
#include "mainwindow/SubstituteDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <functional>
#include <utility>
#include <map>
#include <optional>
#include <vector>

namespace {

// The editors by table, as their own code registers them.
std::map<Schema::TableId, MainWindow::EditorKind>& Editors()
{
    static std::map<Schema::TableId, MainWindow::EditorKind> editors;
    return editors;
}

// Selects the row of a picker by tag so that its change handler runs, also when the
// row is selected already. A record the picker does not list (a filter hides it) is
// not picked: no other row stands in for it.
void SelectByTag(QComboBox* popup, int tag)
{
    const int row = Globals::IndexFromTag(popup, tag);
    if (row >= popup->count() - 2 || Globals::TagOf(popup, row) != tag)
        return;
    const int before = popup->currentIndex();
    Globals::SetToTag(popup, tag);
    if (popup->currentIndex() == before)
        emit popup->currentIndexChanged(before);
}

}

// ---------------------------------------------------------------------------
// Menu commands
// ---------------------------------------------------------------------------

void MainWindow::AddCommandHandlers()
{
    App* app = App::Instance();
    if (!app)
        return;
    const auto add = [&](const char* name, std::function<bool()> handler) {
        app->AddMenuHandler(this, QString::fromLatin1(name), Command(std::move(handler)));
    };
    add("EditRecalcall", [this] { return _EditRecalcall_Action(); });
    add("FilePrint", [this] { return _FilePrint_Action(); });
    add("FilePrinterSetup", [this] { return _FilePrinterSetup_Action(); });
    add("FilePrintSelection", [this] { return _FilePrintSelection_Action(); });
    add("FileWebEval", [this] { return _FileWebEval_Action(); });
    add("FileImportTolvaData", [this] { return _FileImportTolvaData_Action(); });
    add("FileDatenbankvorbereiten", [this] { return _FileDatenbankvorbereiten_Action(); });
    add("FileLauncherTest", [this] { return _FileLauncherTest_Action(); });
    // The user bar spells it "ToolsReconfigurator"; handlers match without letter case.
    add("ToolsReConfigurator", [this] { return _ToolsReConfigurator_Action(); });
    add("FileImportDatabase", [this] { return _FileImportDatabase_Action(); });
    add("FileDataSubmission", [this] { return _FileDataSubmission_Action(); });
    // The developer's test command runs a computation that shows and stores nothing.
    add("BearbeitenTest", [] { return true; });

    // Match Prop and the arrows, which take no focus, as menu commands: each runs what its
    // button or arrow runs, and is enabled while that control can be used (the
    // reconfigurator's arrows only on its page).
    const struct {
        const char* item;
        QWidget* control;
        std::function<void()> run;
    } controls[] = {
        {"ToolsMatchProp", PushScan, [this] { PushScan_Action(); }},
        {"ToolsCompareNextMotor", MotorSelect[0], [this] { MotorSelect_Down(0, false); }},
        {"ToolsComparePreviousMotor", MotorSelect[0], [this] { MotorSelect_Up(0, false); }},
        {"ToolsCompareNextProp", PropSelect, [this] { PropSelect_Down(false); }},
        {"ToolsComparePreviousProp", PropSelect, [this] { PropSelect_Up(false); }},
        {"ToolsModifiedMotor", MotorSelect[1], [this] { MotorSelect_Down(1, false); }},
        {"ToolsRegisteredMotor", MotorSelect[1], [this] { MotorSelect_Up(1, false); }},
    };
    std::vector<std::pair<QString, QPointer<QWidget>>> usable;
    for (const auto& c : controls) {
        add(c.item, [run = c.run] {
            run();
            return true;
        });
        usable.emplace_back(QString::fromLatin1(c.item), c.control);
    }
    app->SetMenuEnabler(this, [this, app, usable] {
        for (const auto& [item, control] : usable)
            if (QAction* action = app->MenuItem(item))
                action->setEnabled(control && control->isVisibleTo(this) && control->isEnabled());
    });

    // The component editors, as far as they are built.
    using T = Schema::TableId;
    const struct {
        const char* item;
        T table;
        int (*id)(const DriveSet&);
    } editors[] = {
        {"EditPropeller", T::Props, [](const DriveSet& d) { return d.prop_id; }},
        {"EditBattery", T::Batteries, [](const DriveSet& d) { return d.bat_id; }},
        {"EditESC", T::ESC, [](const DriveSet& d) { return d.esc_id; }},
        {"EditGearbox", T::Gear, [](const DriveSet& d) { return d.gear_id; }},
        {"EditStator", T::Stators, [](const DriveSet&) { return 0; }},
        {"ToolsWireCalculator", T::Stators, [](const DriveSet&) { return 0; }},
        {"EditMotor", T::Motors, [](const DriveSet& d) { return d.mot_id; }},
    };
    for (const auto& e : editors) {
        if (!Editors().count(e.table))
            continue;
        add(e.item, [this, table = e.table, id = e.id] {
            ItemEditWindow(table, id(*drv));
            return true;
        });
    }

    add("FilePreferences", [this] { return _FilePreferences_Action(); });
    add("EditAddBookmark", [this] { return _EditAddBookmark_Action(); });
    add("EditEditBookmarks", [this] { return _EditEditBookmarks_Action(); });
    add("FileEditDatabase", [this] { return _FileEditDatabase_Action(); });
    add("EditFindName", [this] { return _EditFindName_Action(); });
    add("EditFindKV", [this] { return _EditFindKV_Action(); });
    add("EditFindWeight", [this] { return _EditFindWeight_Action(); });

    add("FileDatabaseUpdate", [this] { return _FileDatabaseUpdate_Action(); });
    add("FileOpenDropWindow", [this] { return _FileOpenDropWindow_Action(); });

}

void MainWindow::SaveShownDrive()
{
    // The reconfigurator's modified motor is a working copy, and a compared drive may carry
    // another propeller than its row: neither is ever stored.
    if (!MaySaveShownDrive())
        return;
    // The drive as it shows now is what is stored, whenever the database lets it.
    AskStore();
    // Not inside the transaction of work that lets events run: the save timer stores it
    // once that work has ended.
    if (db->WriteMustWait() && !db->ReadOnly()) {
        storeAfterRun_ = true;
        SaveTimer->start();
        return;
    }
    StoreShownDrive();
}

void MainWindow::AskStore()
{
    // A pack is stored with the voltage of its whole cells.
    if (drv->bat_id > 1)
        drv->bat_U = drv->bat.cells * drv->bat.Volt;
    storeOf_ = drv;
    storeAsked_ = std::make_shared<DriveSet>(*drv);
}

void MainWindow::DriveNowStored()
{
    // The drive the store was of: the one shown, or the registered motor's behind the
    // reconfigurator's modified one.
    const std::shared_ptr<DriveSet> of = storeOf_ ? storeOf_ : drv;
    storeOf_.reset();
    storeAsked_.reset();
    driveUnsaved_ = false;
    unsavedTold_ = false;
    SaveRetry->stop();
    // The box that says the drive is not saved goes: it is no longer true.
    if (DialogHost::Withdrawal* told = std::exchange(unsavedNotice_, nullptr))
        told->Withdraw();
    // Whether the drive differs from its row as the drive knows it now: a change made
    // while its store waited is not stored (SaveTimer_Action says so of the next).
    if (of)
        SaveLight->setVisible(of->Chosen().Any());
}

bool MainWindow::StoreShownDrive(bool retry, Telling telling)
{
    if (!storeAsked_)
        AskStore();
    // What is written is the copy asked for, not the drive as it shows by now.
    const std::shared_ptr<DriveSet> asked = storeAsked_;
    bool stored = false;
    QString cause;
    {
        // A drive that cannot be saved is named, with the engine's cause, in one message.
        ClassDB::ErrorCollector errors(*db);
        std::optional<ClassDB::NoWaitForLocks> noWait;
        if (retry)
            noWait.emplace(*db);
        stored = asked->Drv2DB();
        // Another program's lock named as such, not in the engine's words alone.
        cause = db->Cause(errors.Cause());
    }
    if (stored) {
        storeOf_->RowHolds(*asked);
        DriveNowStored();
        emit ChangeNotices::Instance().RecordSaved(db.get(), Schema::TableId::DriveSets, asked->id);
        return true;
    }
    if (db->ReadOnly()) {
        storeOf_.reset();
        storeAsked_.reset();
        return false;
    }
    // The change stays on the screen, the light saying whether it differs from the row,
    // and the store asked for is made once the database lets it; said once.
    driveUnsaved_ = true;
    unsavedCause_ = cause;
    SaveLight->setVisible(storeOf_->Chosen().Any());
    SaveRetry->start();
    if (telling == Telling::Once && !unsavedTold_) {
        unsavedTold_ = true;
        // Taken back (DriveNowStored) once the drive is stored while the box shows.
        DialogHost::Withdrawal told;
        unsavedNotice_ = &told;
        const QPointer<MainWindow> self(this);
        Dialogs().Notice(QStringLiteral("The drive \"%1\" could not be saved: %2. It is saved as soon as the database "
                                        "lets it; until then the red light beside the motor list shows that it is "
                                        "not saved.")
                             .arg(ShownText::Isolated(asked->Name), cause),
                         told);
        if (self && unsavedNotice_ == &told)
            unsavedNotice_ = nullptr;
    }
    return false;
}

bool MainWindow::_FileImportDatabase_Action()
{
    const QString file = Dialogs().OpenFile(QStringLiteral("Select the database file to be imported"),
                                            QStringLiteral("QXDatabase"), Places::AppDir());
    if (file.isEmpty())
        return true;
    const QFileInfo info(file);
    if (!info.exists() || info.isDir()) {
        Dialogs().Message(QStringLiteral("Database structure not compatible"));
        return true;
    }
    auto source = std::make_unique<ClassDB>();
    const QString program = App::Instance() ? App::Instance()->ShortVersion() : QString();
    const int opened = Exchange::OpenImportSource(*source, info.absoluteFilePath(), program);
    if (opened != ClassDB::Opened) {
        App::OpenRefused(opened);
        return true;
    }
    ImpWindow = new ImportBase(db, std::move(source), this);
    return true;
}

bool MainWindow::_FileDatabaseUpdate_Action()
{
    if (!db)
        return true;
    // Each use opens another window; the one opened last is kept.
    auto* window = new UpdateWindow(this, db);
    UpdWindow = window;
    return true;
}

bool MainWindow::_FileOpenDropWindow_Action()
{
    if (!db || !Globals::DevVersion)
        return true;
    new DropWindow(this, db);
    return true;
}

bool MainWindow::_ToolsReConfigurator_Action()
{
    // The reconfigurator reads the drive from its row: a change of the drive shown that
    // cannot be stored asks first. A change the user keeps unstored (the light on, without
    // automatic saving) is the drive the reconfigurator shows.
    if (!MayLeaveDrive())
        return true;
    if (!drvm0)
        drvm0 = std::make_shared<DriveSet>(this, db.get());
    if (!drvm1)
        drvm1 = std::make_shared<DriveSet>(this, db.get());
    // From now on the save timer only marks changes of the drive shown, until the
    // preferences turn automatic saving on again: the Preferences window's box shows it off.
    const bool saving = std::exchange(Globals::DoSave, false);
    LoadReconfig(drv->id, drv.get());
    if (saving)
        Prefs::Announce({Prefs::Key::DoSave});
    return true;
}

bool MainWindow::_EditRecalcall_Action()
{
    // The command is handled whatever the run's outcome, which it tells itself; an open
    // editor follows what it stores and keeps what the user typed over it.
    Recalc_All();
    return true;
}

bool MainWindow::_FilePrinterSetup_Action()
{
    PageSetup::PrinterSetup(nullptr);
    return true;
}

bool MainWindow::_FilePrintSelection_Action()
{
    auto* window = new PrintSelect(this);
    connect(window, &PrintSelect::PrintRequested, this, [this] { Print(); });
    // Any closing print selection clears the reference, whichever window it holds.
    connect(window, &PrintSelect::Closed, this, [this] { PrintSelectWindow = nullptr; });
    PrintSelectWindow = window;
    return true;
}

bool MainWindow::_FileDataSubmission_Action()
{
    // A new window on every use; the reference names the latest.
    auto* window = new Submit(db.get(), this);
    connect(window, &Submit::OpenRecord, this, [this](Schema::TableId table, int id) { ItemEditWindow(table, id); });
    connect(window, &Submit::Closed, this, [this, window] {
        if (SubMitWindow == window)
            SubMitWindow = nullptr;
    });
    SubMitWindow = window;
    return true;
}

bool MainWindow::_FilePreferences_Action()
{
    auto* window = new PrefsDia(db.get(), this);
    connect(window, &PrefsDia::Closed, this, [this, window] {
        if (PrefsWindow == window)
            PrefsWindow = nullptr;
    });
    PrefsWindow = window;
    window->show();
    return true;
}

bool MainWindow::_EditAddBookmark_Action()
{
    auto* window = new BookmarkAdd(db.get(), drv->m.id, drv->p.id, RadioMain[0]->isChecked(), this);
    window->show();
    return true;
}

bool MainWindow::_EditEditBookmarks_Action()
{
    auto* window = new BookmarkEdit(db.get(), this);
    bmWindow = window;
    window->show();
    return true;
}

bool MainWindow::_FileEditDatabase_Action()
{
    const QString file = Dialogs().OpenFile(QStringLiteral("Select the database file"),
                                            QStringLiteral("QXDatabase"), {});
    EditBase::Open(file, db, this);
    return true;
}

bool MainWindow::_FileWebEval_Action()
{
    if (!db)
        return true;
    // Every use opens a further window; the one opened last is kept.
    auto* window = new PropEvalWindow(this, db, EditMain[1]->text(), EditMain[2]->text());
    if (!window->Built()) {
        window->deleteLater();
        return true;
    }
    // Any closing collection window clears the reference, whichever window it holds.
    connect(window, &PropEvalWindow::Closed, this, [this] { WebEvalWin = nullptr; });
    // "Evaluate" opens the propeller editor on the chosen propeller and hands it the listed
    // points for the fit of its thrust law.
    connect(window, &PropEvalWindow::EvaluateRequested, this,
            [this](int propId, const std::vector<ThrustData::Cells>& points) {
                if (!ItemEditWindow(Schema::TableId::Props, propId))
                    return;
                const auto kind = Editors().find(Schema::TableId::Props);
                QPointer<QWidget>* editor = EditorOf(Schema::TableId::Props);
                if (kind == Editors().end() || !kind->second.TakeThrustPairs || !editor || !*editor)
                    return;
                std::vector<QStringList> rows;
                rows.reserve(points.size());
                for (const ThrustData::Cells& cells : points)
                    rows.emplace_back(QStringList(cells.begin(), cells.end()));
                kind->second.TakeThrustPairs(editor->data(), propId, rows);
            });
    WebEvalWin = window;
    window->show();
    return true;
}

bool MainWindow::_FileImportTolvaData_Action()
{
    if (!db)
        return true;
    // Every use opens a further window; the one opened last is kept.
    auto* window = new TolvaWindow(this, db);
    connect(window, &TolvaWindow::Closed, this, [this, window] {
        if (tolvaw == window)
            tolvaw = nullptr;
    });
    tolvaw = window;
    return true;
}

bool MainWindow::_FileDatenbankvorbereiten_Action()
{
    if (!db)
        return true;
    // One preparation: all of it or, after the engine's message, nothing.
    DriveQueries::PrepareDatabase(*db);
    return true;
}

bool MainWindow::_FileLauncherTest_Action()
{
    const QString archive = Places::InAppDir(QStringLiteral("QX_en_Mac.zip"));
    if (!QFileInfo::exists(archive))
        Dialogs().Message(QStringLiteral("Updater not found"));
    else
        Dialogs().OpenDocument(archive);
    return true;
}

// ---------------------------------------------------------------------------
// Recalculate all motors
// ---------------------------------------------------------------------------

bool MainWindow::Recalc_All()
{
    if (!db)
        return false;
    ProgressDialog progress(this, db.get());
    RecalcResult result;
    bool stoppedLate = false;  // Stop was pressed while the motors were being stored
    RunStoring(
        [&] {
            result = RecalcAllMotors(*db, progress);
            return static_cast<int>(result.outcome);
        },
        [&](int) {
            stoppedLate = result.outcome == RecalcResult::Recalculated && StoppedByTheEnd(progress);
            progress.close();
            return result.outcome == RecalcResult::NotStored;
        },
        QStringLiteral("The motors could not be recalculated: the changes could not be "
                       "saved, so no motor was changed."));
    const bool complete = result.outcome == RecalcResult::Recalculated;
    if (stoppedLate)
        Dialogs().Message(QStringLiteral("Stop came after the last motor: every motor was recalculated and stored."));
    // A run that stored its motors tells every window of the document.
    if (complete && result.motors > 0)
        emit ChangeNotices::Instance().TableChanged(db.get(), Schema::TableId::Motors);
    return complete;
}

int MainWindow::RunStoring(const std::function<int()>& action, const std::function<bool(int)>& notStored,
                           const QString& failure)
{
    QStringList messages;
    bool inUse = false;
    int result = 0;
    {
        ClassDB::ErrorCollector engine(*db);
        result = action();
        messages = engine.messages;
        inUse = engine.inUse;
    }
    if (!notStored(result)) {
        for (const QString& message : messages)
            Dialogs().Message(message);
        return result;
    }
    // Another program's lock says all there is to say; the engine's own words would only
    // repeat it less clearly.
    if (inUse) {
        Dialogs().Message(QStringLiteral("The database \"%1\" is in use by another program, so nothing was "
                                         "changed. Please close it there and try again.")
                              .arg(QFileInfo(db->File()).fileName()));
        return result;
    }
    for (const QString& message : messages)
        Dialogs().Message(message);
    Dialogs().Message(failure);
    return result;
}

// ---------------------------------------------------------------------------
// Component editors
// ---------------------------------------------------------------------------

void MainWindow::RegisterEditor(Schema::TableId table, EditorKind kind)
{
    if (kind.create)
        Editors()[table] = std::move(kind);
    else
        Editors().erase(table);
}

QPointer<QWidget>* MainWindow::EditorOf(Schema::TableId table)
{
    using T = Schema::TableId;
    switch (table) {
    case T::Batteries: return &BatDia;
    case T::ESC: return &EscDia;
    case T::Gear: return &GearDia;
    case T::Motors: return &MotDia;
    case T::Props: return &propdia;
    case T::Stators: return &StatDia;
    default: return nullptr;
    }
}

bool MainWindow::ItemEditWindow(Schema::TableId table, int id)
{
    QPointer<QWidget>* editor = EditorOf(table);
    const auto kind = Editors().find(table);
    if (!editor || kind == Editors().end())
        return false;   // this kind of editor is not built yet
    // An editor reads its record and its chooser's rows from the document.
    if (RefusedWhileBusy(QStringLiteral("The editor cannot read it now; open the editor again when %1 has ended.")))
        return false;
    if (Globals::WindowExists(*editor)) {
        // The editor asked for comes to the front, also from behind another window or
        // minimized, before it shows the record (and asks about changes of the one before).
        // Departs from the original design: there an editor already open only showed the
        // record asked for (Edit > Battery and the other Edit items) and stayed where it was.
        QWidget* open = *editor;
        open->setWindowState(open->windowState() & ~Qt::WindowMinimized);
        open->raise();
        open->activateWindow();
        if (kind->second.SelectMsg)
            kind->second.SelectMsg(*editor, id);
    } else if (kind->second.create) {
        // The winding calculator starts on the stator it chooses itself.
        *editor = kind->second.create(*this, table == Schema::TableId::Stators ? 0 : id);
    }
    return *editor != nullptr;
}

void MainWindow::ForgetNewRecord(Schema::TableId table)
{
    using T = Schema::TableId;
    const std::pair<T, bool*> flags[] = {
        {T::Batteries, &NewBat}, {T::ESC, &NewESC}, {T::Gear, &NewGear}, {T::Motors, &NewMotor}, {T::Props, &NewProp},
    };
    for (const auto& [name, flag] : flags)
        if (table == name)
            *flag = false;
}

// ---------------------------------------------------------------------------
// Delete with substitute
// ---------------------------------------------------------------------------

int MainWindow::CheckSubstitute(Schema::TableId DeleteTab, const QString& name, int DeleteID)
{
    if (!db)
        return -1;
    SubstituteID = ::CheckSubstitute(*db, this, DeleteTab, name, DeleteID, &SubstituteDia);
    return SubstituteID;
}

// ---------------------------------------------------------------------------
// Reconfigurator
// ---------------------------------------------------------------------------

bool MainWindow::CalcReconfig()
{
    if (!drvm0 || !drvm1)
        return true;
    // A field that holds no number is named first.
    const std::pair<int, const char*> typed[] = {{5, "Stator Height"}, {6, "Turns"}, {7, "Wire diameter [mm]"}};
    for (const auto& [index, caption] : typed)
        if (!Globals::TypedNumber(EditMain[index], QString::fromLatin1(caption)))
            return false;
    const QString refused = RewindDrive(
        *drvm0, *drvm1,
        ReadReconfigFields(EditMain[5]->text(), EditMain[6]->text(), EditMain[7]->text(), EditMain[8]->text()));
    if (!refused.isEmpty()) {
        Dialogs().Message(refused);
        return false;
    }
    if (Globals::IsOpen)
        Result2Display(*drv);
    return true;
}

// ---------------------------------------------------------------------------
// Search results
// ---------------------------------------------------------------------------

namespace {

// The number a search palette hands over (0 for an empty text); a text that is no
// number is refused with a message naming the palette's field, and gives none.
std::optional<double> SearchNumber(const QString& text, const QString& caption)
{
    if (text.trimmed().isEmpty())
        return 0.0;
    const std::optional<double> value = Globals::ValTyped(text);
    if (!value)
        Dialogs().Message(Globals::NotANumber(QLatin1Char('"') + caption + QLatin1Char('"'), text));
    return value;
}

}

void MainWindow::SearchResult(const QString& text)
{
    searchstring = text;
    SetMotorFilter();
    Result2Display(*drv);
}

void MainWindow::SearchKVResult(const QString& text)
{
    const std::optional<double> kv = SearchNumber(text, QStringLiteral("Kv [rpm/V]"));
    if (!kv)
        return;
    searchKV = *kv;
    SetMotorFilter();
    Result2Display(*drv);
}

void MainWindow::SearchWghtResult(const QString& text)
{
    const std::optional<double> weight = SearchNumber(text, QStringLiteral("Weight [g]"));
    if (!weight)
        return;
    SearchWght = *weight;
    SetMotorFilter();
    Result2Display(*drv);
}

// ---------------------------------------------------------------------------
// Change notices
// ---------------------------------------------------------------------------

void MainWindow::ConnectChangeNotices()
{
    ChangeNotices& notices = ChangeNotices::Instance();
    // A saved record, or the record its editor shows after a deletion, is selected or
    // reloaded in the picker of its kind; the drive is computed again.
    using T = Schema::TableId;
    const auto record = [this](ClassDB* database, T table, int id) {
        if (!db || database != db.get())
            return;
        switch (table) {
        case T::Motors: BCMotor(database, id, true); break;
        case T::ESC: BCESC(database, id, true); break;
        case T::Batteries: BCBat(database, id, true); break;
        case T::Gear: BCGear(database, id, true); break;
        case T::Props: BCProp(database, id, true); break;
        default: break;   // the drive rows are the window's own
        }
    };
    connect(&notices, &ChangeNotices::RecordSaved, this, record);
    connect(&notices, &ChangeNotices::RecordDeleted, this,
            [record](ClassDB* database, T table, int, int shownId) { record(database, table, shownId); });
    // Every motor changed: the lists and the drive shown are read again, while a
    // motor asked for through the picker's New row is still awaited.
    connect(&notices, &ChangeNotices::TableChanged, this, [this](ClassDB* database, T table) {
        if (table == T::Motors)
            BCMotorTable(database);
    });
    connect(&notices, &ChangeNotices::DatabaseReplaced, this, [this](ClassDB* database) { BCDBChanged(database); });
    connect(&notices, &ChangeNotices::PreferencesChanged, this, &MainWindow::BCPrefsChanged);
    connect(&notices, &ChangeNotices::BookmarksChanged, this, [this](T table) {
        if (table == T::Motors)
            BCMotBookmarksChanged();
        else if (table == T::Props)
            BCPropBookmarksChanged();
    });
}

namespace {

// The record receivers: for the window's own database only, `refresh` refills the picker
// with the change events quiet; then the drive shown is read again, or, after the picker's
// New row, the record named is selected and applied like a pick.
void RecordChanged(MainWindow& w, ClassDB* database, bool recalculate, QComboBox* popup, bool& flag,
                   const std::function<void()>& refresh, const std::function<int()>& tagToSelect)
{
    if (!w.db || database != w.db.get())
        return;
    Globals::IsOpen = false;
    refresh();
    Globals::IsOpen = true;
    if (!flag) {
        w.ReloadShownDrive();
        if (recalculate)
            w.drv->CalculateAndDisplay();
    } else {
        flag = false;
        SelectByTag(popup, tagToSelect());
    }
}

// Enables each of the first `count` boxes by whether the database holds a row of its
// kind; boxes 0 and 1 (the two kinds) are ticked from their preferences where enabled.
void BoxesFromDatabase(const std::vector<QCheckBox*>& boxes, int count, const std::function<bool(int)>& anyRow,
                       const std::vector<Prefs::Key>& kindKeys)
{
    for (int i = 0; i < count; ++i) {
        const bool any = anyRow(i);
        boxes[i]->setEnabled(any);
        if (static_cast<size_t>(i) < kindKeys.size())
            boxes[i]->setChecked(any && Prefs::Bool(kindKeys[static_cast<size_t>(i)]));
    }
}

}

void MainWindow::BCMotor(ClassDB* database, int id, bool recalculate)
{
    RecordChanged(
        *this, database, recalculate, PopupMotors, NewMotor, [this] { RefreshMotorLists(); },
        // The motor picker lists drives: the drive row of the motor.
        [this, id] { return DriveQueries::DriveOfMotor(*db, id); });
}

void MainWindow::BCMotorTable(ClassDB* database)
{
    bool noneAwaited = false;
    RecordChanged(*this, database, true, PopupMotors, noneAwaited, [this] { RefreshMotorLists(); }, [] { return 0; });
}

void MainWindow::RefreshMotorLists()
{
    BoxesFromDatabase(CheckMFilter, 4, [this](int i) { return Pickers::AnyMotorForBox(*db, i); },
                      {Prefs::Key::series, Prefs::Key::custom});
    SetMotorFilter();
}

void MainWindow::BCProp(ClassDB* database, int id, bool recalculate)
{
    RecordChanged(
        *this, database, recalculate, PopupProps, NewProp,
        [this] {
            BoxesFromDatabase(CheckPFilter, 3, [this](int i) { return Pickers::AnyPropForBox(*db, i); },
                              {Prefs::Key::fixed, Prefs::Key::Folder});
            SetPropFilter();
        },
        [id] { return id; });
}

void MainWindow::BCBat(ClassDB* database, int id, bool recalculate)
{
    RecordChanged(*this, database, recalculate, PopupBat, NewBat, [this] { DB2PopupBat(); }, [id] { return id; });
}

void MainWindow::BCGear(ClassDB* database, int id, bool recalculate)
{
    RecordChanged(*this, database, recalculate, PopupGear, NewGear, [this] { DB2PopupGear(); }, [id] { return id; });
}

void MainWindow::BCESC(ClassDB* database, int id, bool recalculate)
{
    RecordChanged(*this, database, recalculate, PopupESC, NewESC, [this] { DB2PopupESC(); }, [id] { return id; });
}

void MainWindow::BCDBChanged(ClassDB* database)
{
    if (!db || database != db.get())
        return;
    BCBat(database, drv->bat_id, false);
    BCESC(database, drv->esc_id, false);
    BCGear(database, drv->gear_id, false);
    BCMotor(database, drv->mot_id, false);
    BCProp(database, drv->prop_id, true);
}

void MainWindow::BCPrefsChanged(const Prefs::Keys& changed)
{
    using K = Prefs::Key;
    const bool air = changed.Any({K::Altitude, K::Temp});
    // New limit excesses (the preferences window's, a preference update's) judge the
    // drive shown at once; "Include" decides what the weight limit lets through.
    const bool limits = changed.Any({K::ExcMotImax, K::ExcBatIpeak, K::ExcPropRPM, K::U, K::Include});
    if (air || limits)
        settings_ = SettingsFromPrefs(RhoFromPrefs());
    // Each field of a preference shows the value in use, set in whichever window.
    ShowPrefsInUse(changed);
    if (air)
        ClearScanResults();
    if (limits) {
        drv->ApplySettings(Settings());
        ReloadShownDrive();
    }
    // The motors listed by a weight or current limit, by the limit in use.
    if ((limits || changed.Has(K::WeightLimit)) && CheckMFilter[5]->isChecked())
        SetMotorBox(5, true);
    if (changed.Has(K::CurrentLimit) && CheckMFilter[6]->isChecked())
        SetMotorBox(6, true);
    if (air || limits)
        Recalculate();
    // Automatic saving turned on or off: the light says whether the drive shown is stored,
    // and a change of the user's waiting is stored once it is on.
    if (changed.Has(K::DoSave)) {
        SaveLight->setToolTip(WhyNotSaved());
        if (db && drv->id > 0)
            SaveTimer->start();
    }
}

void MainWindow::BCMotBookmarksChanged()
{
    CheckMFilter[2]->setEnabled(db && Pickers::AnyMotorForBox(*db, 2));
    if (CheckMFilter[2]->isChecked())
        SetMotorBox(2, true);
}

void MainWindow::BCPropBookmarksChanged()
{
    CheckPFilter[2]->setEnabled(db && Pickers::AnyPropForBox(*db, 2));
    if (CheckPFilter[2]->isChecked())
        SetPropBox(2, true);
}
