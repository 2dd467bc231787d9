// The main window's menu commands, the opening of the component editors, deleting
// with a substitute, the recalculation of all motors, the reconfigurator's
// computation, the receivers of the change notices and the search results.

#include "mainwindow/MainWindow.h"

#include "app/App.h"
#include "app/ChangeNotices.h"
#include "app/ClassDB.h"
#include "app/DialogHost.h"
#include "model/DriveQueries.h"
#include "model/DriveSet.h"
#include "mainwindow/Filters.h"
#include "app/Globals.h"
#include "app/GlobalsGui.h"
#include "diagrams/PageSetup.h"
#include "app/Places.h"
#include "app/Prefs.h"
#include "dialogs/PrintSelect.h"
#include "app/ProgressDialog.h"
#include "mainwindow/RecalcAll.h"
#include "mainwindow/Reconfigurator.h"
#include "mainwindow/SubstituteDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>

#include <cmath>
#include <functional>
#include <map>

namespace {

// The editors by table, as their own code registers them.
std::map<QString, MainWindow::EditorKind>& Editors()
{
    static std::map<QString, MainWindow::EditorKind> editors;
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
        app->AddMenuHandler(this, QString::fromLatin1(name), std::move(handler));
    };
    add("EditRecalcall", [this] { return _EditRecalcall_Action(); });
    add("FilePrint", [this] { return _FilePrint_Action(); });
    add("FilePrinterSetup", [this] { return _FilePrinterSetup_Action(); });
    add("FilePrintSelection", [this] { return _FilePrintSelection_Action(); });
    add("FileDatenbankvorbereiten", [this] { return _FileDatenbankvorbereiten_Action(); });
    add("FileLauncherTest", [this] { return _FileLauncherTest_Action(); });
    // The user bar spells it "ToolsReconfigurator"; handlers match without letter case.
    add("ToolsReConfigurator", [this] { return _ToolsReConfigurator_Action(); });
    // The developer's test command runs a computation that shows and stores nothing.
    add("BearbeitenTest", [] { return true; });

    // The component editors, as far as they are built.
    const struct {
        const char* item;
        const char* table;
        int (*id)(const DriveSet&);
    } editors[] = {
        {"EditPropeller", "Props", [](const DriveSet& d) { return d.prop_id; }},
        {"EditBattery", "Batteries", [](const DriveSet& d) { return d.bat_id; }},
        {"EditESC", "ESC", [](const DriveSet& d) { return d.esc_id; }},
        {"EditGearbox", "Gear", [](const DriveSet& d) { return d.gear_id; }},
        {"EditStator", "Stators", [](const DriveSet&) { return 0; }},
        {"ToolsWireCalculator", "Stators", [](const DriveSet&) { return 0; }},
        {"EditMotor", "Motors", [](const DriveSet& d) { return d.mot_id; }},
    };
    for (const auto& e : editors) {
        if (!Editors().count(QString::fromLatin1(e.table).toLower()))
            continue;
        add(e.item, [this, table = QString::fromLatin1(e.table), id = e.id] {
            ItemEditWindow(table, id(*drv));
            return true;
        });
    }

    // Commands whose windows or views are built elsewhere join here with them (until then
    // their items stay hidden): EditAddBookmark,
    // FileDataSubmission, FilePreferences, EditEditBookmarks, FileOpenDropWindow,
    // FileImportDatabase, FileDatabaseUpdate, FileImportTolvaData, FileEditDatabase,
    // FileWebEval, EditFindName, EditFindKV and EditFindWeight.
}

void MainWindow::SaveShownDrive()
{
    // The reconfigurator's modified motor is a working copy, and a compared drive may carry
    // another propeller than its row: neither is ever stored.
    if (!MaySaveShownDrive())
        return;
    if (drv->id > 0)
        drv->Drv2DB();
}

bool MainWindow::_ToolsReConfigurator_Action()
{
    if (!drvm0)
        drvm0 = std::make_shared<DriveSet>(this, db.get());
    if (!drvm1)
        drvm1 = std::make_shared<DriveSet>(this, db.get());
    // From now on the save timer only marks changes of the drive shown.
    Globals::DoSave = false;
    LoadReconfig(drv->id);
    return true;
}

bool MainWindow::_EditRecalcall_Action()
{
    Recalc_All();
    return false;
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
    ProgressDialog progress(this);
    const int done = RunStoring([&] { return RecalcAllMotors(*db, progress); },
                                [&](int result) {
                                    progress.close();
                                    return result == RecalcNotStored;
                                },
                                QStringLiteral("The motors could not be recalculated: the changes could not be "
                                               "saved, so no motor was changed."));
    return done >= 0 && !progress.Cancelled();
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

void MainWindow::RegisterEditor(const QString& table, EditorKind kind)
{
    if (kind.create)
        Editors()[table.toLower()] = std::move(kind);
    else
        Editors().erase(table.toLower());
}

bool MainWindow::ItemEditWindow(const QString& table, int id)
{
    const std::pair<const char*, QPointer<QWidget>*> kinds[] = {
        {"Batteries", &BatDia}, {"ESC", &EscDia}, {"Gear", &GearDia},
        {"Motors", &MotDia},    {"Props", &propdia}, {"Stators", &StatDia},
    };
    for (const auto& [name, editor] : kinds) {
        if (table.compare(QLatin1String(name), Qt::CaseInsensitive) != 0)
            continue;
        const auto kind = Editors().find(QString::fromLatin1(name).toLower());
        if (kind == Editors().end())
            return false;   // this kind of editor is not built yet
        if (Globals::WindowExists(*editor)) {
            if (kind->second.SelectMsg)
                kind->second.SelectMsg(*editor, id);
        } else if (kind->second.create) {
            // The winding calculator starts on the stator it chooses itself.
            *editor = kind->second.create(*this, QLatin1String(name) == QLatin1String("Stators") ? 0 : id);
        }
        return *editor != nullptr;
    }
    return false;
}

void MainWindow::ForgetNewRecord(const QString& table)
{
    const std::pair<const char*, bool*> flags[] = {
        {"Batteries", &NewBat}, {"ESC", &NewESC}, {"Gear", &NewGear}, {"Motors", &NewMotor}, {"Props", &NewProp},
    };
    for (const auto& [name, flag] : flags)
        if (table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            *flag = false;
}

// ---------------------------------------------------------------------------
// Delete with substitute
// ---------------------------------------------------------------------------

int MainWindow::CheckSubstitute(const QString& DeleteTab, const QString& name, int DeleteID)
{
    if (!db)
        return -1;
    SubstituteID = ::CheckSubstitute(*db, this, DeleteTab, name, DeleteID, &SubstituteDia);
    return SubstituteID;
}

// ---------------------------------------------------------------------------
// Reconfigurator
// ---------------------------------------------------------------------------

void MainWindow::CalcReconfig()
{
    if (!drvm0 || !drvm1)
        return;
    const QString refused = RewindDrive(
        *drvm0, *drvm1,
        ReadReconfigFields(EditMain[5]->text(), EditMain[6]->text(), EditMain[7]->text(), EditMain[8]->text()));
    if (!refused.isEmpty()) {
        Dialogs().Message(refused);
        return;
    }
    if (Globals::IsOpen)
        Result2Display(*drv);
}

// ---------------------------------------------------------------------------
// Search results
// ---------------------------------------------------------------------------

namespace {

// The number a search palette hands over; 0 when the text is no number.
double SearchNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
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
    searchKV = SearchNumber(text);
    SetMotorFilter();
    Result2Display(*drv);
}

void MainWindow::SearchWghtResult(const QString& text)
{
    SearchWght = SearchNumber(text);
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
    const auto record = [this](ClassDB* database, const QString& table, int id) {
        if (!db || database != db.get())
            return;
        const auto is = [&table](const char* name) {
            return table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        };
        if (is("Motors"))
            BCMotor(database, id, true);
        else if (is("ESC"))
            BCESC(database, id, true);
        else if (is("Batteries"))
            BCBat(database, id, true);
        else if (is("Gear"))
            BCGear(database, id, true);
        else if (is("Props"))
            BCProp(database, id, true);
    };
    connect(&notices, &ChangeNotices::RecordSaved, this, record);
    connect(&notices, &ChangeNotices::RecordDeleted, this,
            [record](ClassDB* database, const QString& table, int, int shownId) { record(database, table, shownId); });
    connect(&notices, &ChangeNotices::DatabaseReplaced, this, [this](ClassDB* database) { BCDBChanged(database); });
    connect(&notices, &ChangeNotices::PreferencesChanged, this, [this] { BCPrefsChanged(); });
    connect(&notices, &ChangeNotices::BookmarksChanged, this, [this](const QString& table) {
        if (table.compare(QLatin1String("Motors"), Qt::CaseInsensitive) == 0)
            BCMotBookmarksChanged();
        else if (table.compare(QLatin1String("Props"), Qt::CaseInsensitive) == 0)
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
        w.drv->LoadDrv(&w, w.drv->id);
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
        *this, database, recalculate, PopupMotors, NewMotor,
        [this] {
            BoxesFromDatabase(CheckMFilter, 4, [this](int i) { return Pickers::AnyMotorForBox(*db, i); },
                              {Prefs::Key::series, Prefs::Key::custom});
            SetMotorFilter();
        },
        // The motor picker lists drives: the drive row of the motor.
        [this, id] { return DriveQueries::DriveOfMotor(*db, id); });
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

void MainWindow::BCPrefsChanged()
{
    drv->ApplySettings(Settings());
    drv->LoadDrv(this, drv->id);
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
