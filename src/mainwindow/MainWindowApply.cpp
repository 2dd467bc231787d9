// Changes to the drive shown: a picked drive or component, a dragged or typed
// supply, the input fields, and the save timer that writes the drive back to its
// row (or marks it as changed) 100 ms after the last display.

#include "mainwindow/MainWindow.h"


#include "mainwindow/CanvasEvents.h"
#include "core/ClassDB.h"
#include "core/ShownText.h"
#include "mainwindow/ControlEvents.h"
#include "mainwindow/MainFields.h"
#include "tools/Converter.h"
#include "tools/UnitConversion.h"
#include "core/DialogHost.h"
#include "model/DriveSet.h"
#include "core/Globals.h"
#include "app/GlobalsGui.h"
#include "core/Prefs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>
#include <utility>

namespace {

// The input fields' focus and key events, handed to the window's handlers.
class EditMainEvents final : public QObject {
public:
    EditMainEvents(MainWindow* window, int index, QLineEdit* field)
        : QObject(field), window_(window), index_(index) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            return window_->EditMain_KeyDown(index_, static_cast<QKeyEvent*>(event)->key());
        if (event->type() == QEvent::FocusOut) {
            // Leaving the field applies it. The focus taken for a while by a menu or the
            // menu bar (Alt and a letter) does not, unless a command of the menu runs, nor
            // a message about this very entry; another window taking it does
            // (EditMain_LeftForAWhile). Applied as the menu opens, a message about the
            // entry would open inside the menu bar's own handling of the key.
            // A box or progress window of the program's own taking the keyboard is no leaving:
            // what was typed stays typed, the field still being typed in once it has gone,
            // unless the keyboard then goes to another window.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
                && reason != Qt::MenuBarFocusReason)
                window_->EditMain_LostFocus(index_);
            else
                window_->EditMain_LeftForAWhile(index_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    MainWindow* window_;
    int index_;
};


// Set while a field left for a while waits to be applied once a menu's command has run.
constexpr auto kLeftForCommand = "quarnelLeftForCommand";

using MainFields::MaxCells, MainFields::MaxVolts;

// The number of a typed propeller speed, also in the read-out's own form with its unit.
QString SpeedNumber(const QString& text)
{
    QString number = text.trimmed();
    if (number.endsWith(QLatin1String("rpm"), Qt::CaseInsensitive))
        number.chop(3);
    return number;
}

}

// ---------------------------------------------------------------------------
// Applying a picked component
// ---------------------------------------------------------------------------

void MainWindow::Recalculate()
{
    if (Globals::IsOpen)
        drv->CalculateAndDisplay();
}

void MainWindow::Change(int id)
{
    if (id == drv->id || !MayLeaveForPicked(id, *drv))
        return;
    drv->LoadDrv(this, id);
    Recalculate();
}

bool MainWindow::MayLeaveForPicked(int id, const DriveSet& shown)
{
    // Nothing waits to be stored: nothing is asked, and the picker already shows the drive
    // picked. It is left alone, as each look for a row goes through the whole list, which
    // is long in a large document (the drive first shown at the opening comes this way).
    if (!SaveTimer->isActive() && !driveUnsaved_)
        return true;
    // A change of the drive shown that cannot be stored asks first, the picker showing
    // that drive, which the question is about; staying, it goes on showing it, and going
    // on, it shows the drive picked again.
    {
        const QSignalBlocker quiet(PopupMotors);
        ShowComponentOf(shown, PopupMotors);
    }
    if (!MayLeaveDrive())
        return false;
    const QSignalBlocker quiet(PopupMotors);
    Globals::SetToTag(PopupMotors, id);
    return true;
}

void MainWindow::ChangeGear(int id)
{
    if (id == drv->gear.id)
        return;
    drv->LoadGear(id);
    Recalculate();
}

void MainWindow::ChangeProp(int id)
{
    if (id == drv->p.id)
        return;
    drv->LoadProp(id);
    Recalculate();
}

void MainWindow::ChangeBat(int id)
{
    if (id == drv->bat.id && drv->bat_U == drv->bat.U)
        return;
    // A new supply of the battery held (cells typed, a voltage dragged) needs nothing of
    // the file, which another program may hold; another battery is read from its row.
    if (id == drv->bat.id)
        drv->TakeSupply();
    else
        drv->LoadBat(id);
    Recalculate();
}

void MainWindow::ChangeBatDrag(int d)
{
    drv->bat_U = DraggedVoltage(drv->bat_U, d);
    ChangeBat(drv->bat.id);
}

bool MainWindow::ChangeBatEdit(double v)
{
    // A pack is computed with 1 to MaxCells whole cells (the load rounds the count), a
    // constant supply with up to MaxVolts; anything else is refused with the reason and
    // the field shows the supply in use again.
    // A text that was no number (v not a number) has been refused by its reader.
    QString refusal;
    if (std::isnan(v)) {
        // refused already
    } else if (drv->bat.id > 1 && (v != std::trunc(v) || v > MaxCells))
        refusal = Globals::NotAWholeNumber(QStringLiteral("\"Cells\""), EditMain[0]->text(), 1, MaxCells);
    else if (drv->bat.id > 1 && v < 1)
        refusal = QStringLiteral("A battery pack needs at least one cell. Please type a number of cells from 1 to %1.")
                      .arg(MaxCells);
    else if (drv->bat.id <= 1 && !(v <= MaxVolts))
        refusal = QStringLiteral("Please type a supply voltage up to %1 V.").arg(MaxVolts);
    if (std::isnan(v) || !refusal.isEmpty()) {
        if (!refusal.isEmpty())
            Dialogs().Message(refusal);
        EditMain[0]->setText(drv->bat.id > 1 ? Globals::FormatGiven(drv->bat.cells, QStringLiteral("###"))
                                             : Globals::Format(drv->bat.U, QStringLiteral("###.0#")));
        return false;
    }
    // Nothing usable typed for a constant supply (an empty field, or not above 0) loads
    // its default voltage.
    if (!(v > 0))
        v = 0;
    if (drv->bat.id <= 1) {
        drv->bat_U = v;
    } else {
        drv->bat.cells = Globals::ToInt(v);
        drv->bat_U = drv->bat.Volt * v;
    }
    ChangeBat(drv->bat.id);
    return true;
}

bool MainWindow::ChangeESC(int id)
{
    if (id == drv->esc.id)
        return true;
    bool result = true;
    const Motor& m = drv->m;
    if (id != m.mesc_id && m.mesc_id != 0 && m.meas >= 2) {
        DialogHost::ButtonDialog ask;
        ask.icon = DialogHost::Icon::Question;
        ask.message = QStringLiteral("It is advisable not to change the ESC setting.");
        ask.explanation = QStringLiteral("Selecting an ESC different from the ") + ShownText::Isolated(m.esc.Name)
            + QStringLiteral(" used for the measurement will degrade the computation accuracy.");
        ask.defaultButton = QStringLiteral("Reset");
        ask.cancelButton = QStringLiteral("Change anyway");
        if (Dialogs().Ask(ask) == DialogHost::Answer::Default) {
            id = m.mesc_id;
            result = false;
        }
    }
    drv->LoadESC(id);
    Recalculate();
    return result;
}

// ---------------------------------------------------------------------------
// Save timer
// ---------------------------------------------------------------------------

void MainWindow::SaveTimer_Action()
{
    SaveOrCompare(Telling::Once);
}

bool MainWindow::StoreDue() const
{
    return (Globals::DoSave || storeAfterRun_) && db && !db->ReadOnly() && MaySaveShownDrive();
}

bool MainWindow::ChangeWaits() const
{
    return driveUnsaved_ || (SaveTimer->isActive() && StoreDue());
}

void MainWindow::SaveOrCompare(Telling telling)
{
    // A document closed meanwhile (its checks refused it, and its window goes) holds
    // nothing to store or compare with.
    if (!db || !db->IsOpen()) {
        SaveTimer->stop();
        return;
    }
    // Nothing stores the drive behind a question about its change, which the user answers
    // for the drive as it is then (closing without saving leaves the row as it was): the
    // store waits for the answer.
    if (changeAsked_) {
        storeAfterQuestion_ = true;
        return;
    }
    // Neither the reconfigurator's modified motor nor a drive made for a comparison
    // (another propeller on the stored drive, say) is ever stored or compared.
    if (!MaySaveShownDrive())
        return;
    // A pack is stored with the voltage of its whole cells.
    if (drv->bat_id > 1)
        drv->bat_U = drv->bat.cells * drv->bat.Volt;
    // Automatic saving stores the drive as it shows at each change: its word for each.
    // A read-only document stores nothing; the light shows the drive differs.
    const bool automatic = Globals::DoSave && !db->ReadOnly();
    const bool store = automatic || storeAfterRun_;
    // Work that lets events run holds the document: a script or a merge its connection
    // (nothing can be read), other work its transaction (an import, a merge, a Store...):
    // stored in it, the drive would be undone with it. The change waits for that work's
    // end without a word, the light on unless the row is seen to hold it, and is stored
    // then; a refusal then is told after whatever the work has to tell.
    if (db->Busy() || ((store || driveUnsaved_) && db->WriteMustWait())) {
        if (store || driveUnsaved_)
            SaveLight->setVisible(db->Busy()
                                  || (driveUnsaved_ ? drv->Chosen().Any() : !RowHoldsDrive(*drv).value_or(false)));
        SaveTimer->start();
        return;
    }
    storeAfterRun_ = false;
    // A drive without a row (nothing stored yet, or its row was not found) is not the
    // user's stored drive: storing it would add a row nobody asked for.
    if (automatic && drv->id > 0)
        AskStore();
    if (storeAsked_) {
        // A drive its row holds as asked is not written again: nothing would change, and a
        // write another program's lock refused would claim a change where there is none.
        // A row another program keeps from being read now is stored over (which that
        // program refuses too, said once in the program's words, and tried again until it
        // lets go). While a store waits, the file is held: the drive knows its row, which
        // holds what was asked for last once the user has changed the drive back to it.
        // Once told, SaveRetry tries the store again in the background: the window never
        // waits on the lock for it a second time.
        const bool holds = driveUnsaved_ ? !storeOf_->ChoicesDiffer(*storeAsked_) && !storeOf_->Chosen().Any()
                                         : RowHoldsDrive(*storeAsked_).value_or(false);
        if (holds) {
            storeOf_->RowHolds(*storeAsked_);
            DriveNowStored();
        } else if (!driveUnsaved_ || telling != Telling::Once || !unsavedTold_) {
            StoreShownDrive(telling == Telling::Later, telling);
        }
    }
    SaveLight->setVisible(ShownDriveDiffers());
    SaveTimer->stop();
}

bool MainWindow::ShownDriveDiffers()
{
    // While a store of the drive waits the file is held: the drive knows its row.
    if (driveUnsaved_)
        return drv->Chosen().Any();
    // Compared without the engine's word and without waiting: while another program keeps
    // the row from being read, whether the user changed the drive since it was read or stored.
    ClassDB::ErrorCollector quiet(*db);
    DriveSet stored(this, db.get());
    {
        const ClassDB::NoWaitForLocks noWait(*db);
        stored.DB2Drv(drv->id);
    }
    return quiet.messages.isEmpty() ? drv->ChoicesDiffer(stored) : drv->Chosen().Any();
}

QString MainWindow::WhyNotSaved()
{
    if (Globals::DoSave)
        return QStringLiteral("The drive shown is not saved yet.");
    if (Prefs::Bool(Prefs::Key::DoSave))
        return QStringLiteral("Automatic saving is off: the Reconfigurator turned it off. To turn it on again, tick "
                              "\"Save configurations automatically\" in File > Preferences and Save.");
    return QStringLiteral("Automatic saving is off: the drive shown differs from its stored row. File > Save "
                          "Configuration stores it.");
}

bool MainWindow::MayCloseWithUnstoredChange()
{
    // In the reconfigurator the drive the user changed is the registered motor's.
    const std::shared_ptr<DriveSet> shown = drv;
    if (OnDisplay == 3 && drvm0)
        drv = drvm0;
    const auto back = qScopeGuard([&] { drv = shown; });
    // Nothing to ask when the store that waits holds the drive as it shows (its refusal is
    // asked about next).
    if (StoreDue() || !MaySaveShownDrive() || !(storeAsked_ ? drv->ChoicesDiffer(*storeAsked_) : ShownDriveDiffers()))
        return true;
    DialogHost::ButtonDialog ask;
    ask.icon = DialogHost::Icon::Caution;
    ask.over = this;
    ask.message = QStringLiteral("The change of the drive \"%1\" is not saved.").arg(ShownText::Isolated(drv->Name));
    ask.explanation = (Prefs::Bool(Prefs::Key::DoSave)
                           ? QStringLiteral("The Reconfigurator turned automatic saving off (tick \"Save "
                                            "configurations automatically\" in File > Preferences and Save to turn "
                                            "it on again). ")
                           : QStringLiteral("Automatic saving is off. "))
        + QStringLiteral("Save the change, or close without saving it.");
    ask.defaultButton = QStringLiteral("Save");
    ask.alternateButton = QStringLiteral("Close Without Saving");
    ask.cancelButton = QStringLiteral("Cancel");
    switch (Dialogs().Ask(ask)) {
    case DialogHost::Answer::Default:
        // A store the database refuses waits, and the question of such a change follows.
        AskStore();
        StoreShownDrive(false, Telling::Asked);
        return true;
    case DialogHost::Answer::Alternate:
        return true;
    default:
        return false;
    }
}

std::optional<bool> MainWindow::RowHoldsDrive(const DriveSet& drive) const
{
    // Read as every read is, waiting a moment for another program's lock: a commit of
    // theirs does not make a stored drive look unstored.
    ClassDB::ErrorCollector quiet(*db);
    const bool same = drive.StoredAsShown();
    if (!quiet.messages.isEmpty())
        return std::nullopt;
    return same;
}

void MainWindow::ReloadShownDrive()
{
    // In the reconfigurator the drive read again is the registered motor's, which holds a
    // change waiting to be stored; the modified one follows it (FollowRegisteredMotor).
    const bool reconfigurator = OnDisplay == 3 && drvm0 && drvm1;
    {
        const std::shared_ptr<DriveSet> shown = drv;
        if (reconfigurator)
            drv = drvm0;
        const auto back = qScopeGuard([&] { drv = shown; });
        // Stored first where the database lets it now: without waiting for another program,
        // which would hold the window, and without a word, which would come before what the
        // work that changed the database has to say.
        if (SaveTimer->isActive() || driveUnsaved_)
            SaveOrCompare(Telling::Later);
        // What the user changed of the drive and is not stored (waiting to be stored, or
        // only marked by the light without automatic saving) stays what the window shows,
        // each part over the components read again; what the user did not change is as
        // stored now.
        const DriveSet::Choices changed = drv->Chosen();
        drv->LoadDrv(this, drv->id);
        drv->Choose(changed);
        SaveLight->setVisible(drv->Chosen().Any());
        // A refusal not told yet is told by the save timer, once this event is handled.
        if (changed.Any() && driveUnsaved_ && !unsavedTold_)
            SaveTimer->start();
    }
    if (reconfigurator)
        FollowRegisteredMotor();
}

void MainWindow::GiveUpWaitingChange()
{
    drv->ForgetChanges();
    DriveNowStored();
    SaveTimer->stop();
    storeAfterRun_ = false;
    SaveLight->setVisible(false);
}

bool MainWindow::MayLeaveUnsavedDrive(Leaving leaving)
{
    if (!db || !db->IsOpen() || db->ReadOnly())
        return true;
    // Without automatic saving a change the user made stays unstored, the light on: lost
    // at the closing unless asked about. A store of it refused waits, as asked about below.
    if (leaving == Leaving::Close && !MayCloseWithUnstoredChange())
        return false;
    // In the reconfigurator a change waiting to be stored is that of the registered
    // motor's drive, whichever of the two is shown. The store and the look at what waits
    // take that drive for the drive shown; the question runs the window's events (a
    // notice, the save timer, a paint), which see the drive the window shows.
    const bool registered = OnDisplay == 3 && drvm0 && drv != drvm0 && driveUnsaved_;
    const auto onRegistered = [this, registered](const auto& work) {
        const std::shared_ptr<DriveSet> shown = drv;
        if (registered && drvm0)
            drv = drvm0;
        const auto back = qScopeGuard([&] { drv = shown; });
        return work();
    };
    const QString waitingName = ShownText::Isolated((registered ? drvm0 : drv)->Name);
    // Stored now if the database lets it, waiting for another program as a save does;
    // without a word, as the question below says why not.
    if (SaveTimer->isActive() || driveUnsaved_)
        onRegistered([this] { SaveOrCompare(Telling::Asked); });
    const QString goOn = leaving == Leaving::Close ? QStringLiteral("close") : QStringLiteral("show another drive");
    while (onRegistered([this] { return ChangeWaits(); })) {
        DialogHost::ButtonDialog ask;
        ask.icon = DialogHost::Icon::Caution;
        ask.alternateButton = leaving == Leaving::Close ? QStringLiteral("Close Without Saving")
                                                        : QStringLiteral("Show Without Saving");
        ask.cancelButton = QStringLiteral("Cancel");
        if (driveUnsaved_) {
            ask.message = QStringLiteral("The drive \"%1\" could not be saved: %2.").arg(waitingName, unsavedCause_);
            ask.explanation = QStringLiteral("Another program may be using the database. Try again, or %1 without "
                                             "saving the change of the drive.")
                                  .arg(goOn);
            ask.defaultButton = QStringLiteral("Try Again");
        } else {
            // The program's own work holds the document: trying again cannot store it before
            // that work has ended, which it cannot while the question waits.
            const QString work = db->Busy() ? db->BusyWorkName()
                                            : QStringLiteral("the task that is writing to the database (an import, a "
                                                             "merge, a Store)");
            ask.message = QStringLiteral("The change of the drive \"%1\" is saved once %2 has ended.").arg(waitingName, work);
            ask.explanation = QStringLiteral("Stay on the drive until then, or %1 without saving the change of the "
                                             "drive.")
                                  .arg(goOn);
        }
        if (driveUnsaved_)
            unsavedTold_ = true;
        DialogHost::Answer answer = DialogHost::Answer::Cancel;
        {
            const QScopedValueRollback asking(changeAsked_, true);
            answer = Dialogs().Ask(ask);
        }
        // A store that came due while the question stood is the answer's to make or give up.
        const bool due = std::exchange(storeAfterQuestion_, false);
        switch (answer) {
        case DialogHost::Answer::Default:
            if (driveUnsaved_)
                onRegistered([this] { SaveOrCompare(Telling::Asked); });
            break;
        case DialogHost::Answer::Alternate:
            onRegistered([this] { GiveUpWaitingChange(); });
            return true;
        default:
            if (due)
                SaveTimer->start();
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Input fields
// ---------------------------------------------------------------------------

namespace {

// A preference's number as its field shows it: in the desktop's form; none shows empty.
QString PrefShown(Prefs::Key key)
{
    const std::optional<double> stored = Prefs::NumberOrNone(key);
    return stored ? Globals::FormatTyped(*stored) : QString();
}

}

void MainWindow::EditMain_Open(int index)
{
    Globals::IsOpen = false;
    // Fields 1 to 4 show the altitude, temperature, weight limit and current limit.
    static const Prefs::Key keys[] = {Prefs::Key::Altitude, Prefs::Key::Temp, Prefs::Key::WeightLimit,
                                      Prefs::Key::CurrentLimit};
    if (index >= 1 && index <= 4)
        EditMain[index]->setText(PrefShown(keys[index - 1]));
    textchanged = false;
}

void MainWindow::ShowPrefsInUse(const Prefs::Keys& changed)
{
    // What the user is typing into a field stays.
    const bool typed = textchanged;
    for (const auto& [index, key] : {std::pair{1, Prefs::Key::Altitude}, std::pair{2, Prefs::Key::Temp},
                                     std::pair{3, Prefs::Key::WeightLimit}, std::pair{4, Prefs::Key::CurrentLimit}})
        if (changed.Has(key) && !EditMain[index]->isModified())
            EditMain[index]->setText(PrefShown(key));
    textchanged = typed;
}

void MainWindow::EditMain_TextChange(int)
{
    textchanged = true;
}

void MainWindow::EditMain_LostFocus(int index)
{
    // A field the user has not changed since it was filled or last applied is passed
    // through: nothing is applied again and nothing is said about it (Tab through the
    // reconfigurator's fields of a motor without winding data asked for one three times).
    // Return still applies it, as a request of its own.
    QLineEdit* field = EditMain[index];
    if (!field->isModified()) {
        // The speed field, shown for typing over the speed, gives way to the read-out again,
        // unless it holds a refused text kept there for its correction.
        if (index == 9 && field->isVisible() && Globals::ValTyped(SpeedNumber(field->text()))) {
            field->hide();
            Label(ReadoutLabel::PropSpeed)->show();
        }
        return;
    }
    EditF_Input(index, field->text());
}

// A value typed in a field and left without Tab is applied, or refused, as the field's
// window loses the focus (another window clicked, or opened by a menu as Edit > Battery
// does): the read-outs never stay those of a value the field shows while the user works
// elsewhere. A command of this window chosen meanwhile applies it before it runs (Command,
// ApplyTypedFields), as Tab would, and does not run when it is refused; one of the
// program's own (Help, Unit Conversion) runs first and the field is applied once it has
// done its work. Chosen over marking the field as not yet applied because the user then
// has nothing to notice and nothing more to do, and the values agree in every window
// opened meanwhile (the battery editor's). A menu closed without a command (Escape) gives
// the field back as it was, still being typed in: applied at the Tab after. The
// application waits for the event loop, out of the menu bar's handling of its key, and for
// a box to close.
void MainWindow::EditMain_LeftForAWhile(int index)
{
    if (index >= 0 && index < static_cast<int>(EditMain.size()) && EditMain[index]->isModified()) {
        leftField_ = index;
        leftText_ = EditMain[index]->text();
        setProperty(kLeftForCommand, false);
    }
    if (leftField_ >= 0)
        QTimer::singleShot(0, this, [this] { ApplyLeftField(); });
}

void MainWindow::ApplyLeftField()
{
    if (leftField_ < 0)
        return;
    // A menu open: once a command of it has run.
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        connect(
            menu, &QMenu::triggered, this,
            [this] {
                setProperty(kLeftForCommand, true);
                QTimer::singleShot(0, this, [this] { ApplyLeftField(); });
            },
            Qt::SingleShotConnection);
        return;
    }
    // A box (a command's, or one about this entry): once the focus has moved after it.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) {
        connect(
            qApp, &QApplication::focusChanged, this,
            [this] { EditMain_LeftForAWhile(-1); }, Qt::SingleShotConnection);
        return;
    }
    // Only what the field held as it was left: keys typed into it since (the user came back
    // to it) are being typed, as after a Return.
    const int index = std::exchange(leftField_, -1);
    if ((property(kLeftForCommand).toBool() || !isActiveWindow()) && EditMain[index]->isModified()
        && EditMain[index]->text() == leftText_)
        EditF_Input(index, EditMain[index]->text());
}

bool MainWindow::EditMain_KeyDown(int index, int key)
{
    // Return applies the entry; the Enter key of the numeric keypad does not.
    if (key == Qt::Key_Return || key == '\n' || key == '\r')
        EditF_Input(index, EditMain[index]->text());
    return false;
}

bool MainWindow::EditMain_MouseDown(int index, bool contextual)
{
    if (!contextual)
        return false;
    static const char* const kinds[] = {nullptr, "m_ft", "C_F", "g_oz", nullptr, "mm_in", nullptr, "mm_AWG"};
    if (index >= 0 && index < 8 && kinds[index])
        Converter::Open(EditMain[index], UnitConversion::FieldValue(EditMain[index]->text()),
                        QString::fromLatin1(kinds[index]));
    return true;
}

bool MainWindow::EditF_Input(int index, const QString& text)
{
    // Numbers are read as people type them, by the desktop's convention; a text that is no
    // number is refused with the field named. A preference keeps them with ".", as every
    // file does.
    bool applied = true;
    // Applied (or refused): leaving the field unchanged from here on applies (and says)
    // nothing more, also while what it changes runs (a view left as the air changes).
    if (index >= 0 && index < static_cast<int>(EditMain.size()))
        EditMain[index]->setModified(false);
    switch (index) {
    case 0: {
        const bool pack = drv->bat.id > 1;
        const auto supply = Globals::TypedNumber(
            EditMain[0], pack ? QStringLiteral("Cells") : QStringLiteral("Supply voltage [V]"), 0.0,
            Globals::ReadFor::Leaving, pack ? std::optional(Globals::WholeRange{1, MaxCells}) : std::nullopt);
        // No number: the field shows the supply in use again.
        applied = ChangeBatEdit(supply.value_or(std::nan("")));
        break;
    }
    case 1:
    case 2:
    case 3:
    case 4: {
        static const Prefs::Key keys[] = {Prefs::Key::Altitude, Prefs::Key::Temp, Prefs::Key::WeightLimit,
                                          Prefs::Key::CurrentLimit};
        const Prefs::Key key = keys[index - 1];
        // A field left as it stands shows the value in use (set in whichever window): a
        // Return into it changes nothing.
        if (text == PrefShown(key))
            break;
        QLineEdit* field = EditMain[index];
        static const char* const captions[] = {"Altitude [m]", "Temperature [°C]", "Weight limit", "Current limit"};
        const QString caption = QString::fromUtf8(captions[index - 1]);
        // Read once, as every typed number is, by the desktop's convention: a text it does
        // not read ("2.500" on a German desktop) is refused with how to write it, never
        // read by the preferences' own "."; the number then goes to the preference, whose
        // rule refuses what the air or the filter cannot use (a fraction of a metre, air
        // without density, a limit beyond 9999). A typo never becomes a value of 0, and a
        // value refused is never stored: the field shows the value in use again. An empty
        // field leaves the preference empty: read as 0, no limit.
        const Prefs::Range range = Prefs::Info(key).range.value_or(Prefs::Range{});
        const std::optional<double> value = Globals::TypedNumber(
            field, caption, std::nullopt, Globals::ReadFor::Leaving,
            range.whole ? std::optional(Globals::WholeRange{range.min, range.max}) : std::nullopt);
        if (!text.trimmed().isEmpty() && !value) {
            field->setText(PrefShown(key));
            applied = false;
            break;
        }
        if (value == Prefs::NumberOrNone(key))
            break;
        // Told to every window at once, this one's too: BCPrefsChanged shows and computes
        // it, and lists the motors by a limit.
        if (const Prefs::Taken taken = Prefs::Set(key, value); !taken) {
            Dialogs().Message(taken.Said(QLatin1Char('"') + caption + QLatin1Char('"'), text));
            field->setText(PrefShown(key));
            applied = false;
        }
        break;
    }
    case 5:
    case 6:
    case 7:
    case 8:
        if (OnDisplay == 3)
            applied = CalcReconfig();
        break;
    case 9: {
        // The speed, also in the read-out's own form with its unit; one that is no number
        // stays in the field for its correction.
        const std::optional<double> speed = Globals::ValTyped(SpeedNumber(EditMain[9]->text()));
        if (!speed) {
            Dialogs().Message(Globals::NotANumber(QStringLiteral("\"Propeller speed [rpm]\""), EditMain[9]->text()));
            applied = false;
            break;
        }
        Globals::ShowAsRead(EditMain[9]);
        Label(ReadoutLabel::PropSpeed)->setText(EditMain[9]->text());
        EditMain[9]->hide();
        Label(ReadoutLabel::PropSpeed)->show();
        drv->Prop_n = *speed;
        Recalculate();
        break;
    }
    default:
        break;
    }
    // A number taken shows as it was read, in the desktop's form ("2.500" typed on a French
    // desktop shows "2,5"); the termination is a letter.
    if (applied && index >= 0 && index < 8)
        Globals::ShowAsRead(EditMain[index]);
    textchanged = false;
    return applied;
}

bool MainWindow::ApplyTypedFields(bool keptOnly)
{
    // One field at most is being typed in; a field left for a while is among them.
    leftField_ = -1;
    const int all = static_cast<int>(EditMain.size());
    const int fields = keptOnly ? std::min(MainFields::KeptFields, all) : all;
    for (int i = 0; i < fields; ++i)
        if (EditMain[i] && EditMain[i]->isModified() && !EditF_Input(i, EditMain[i]->text()))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------

void MainWindow::BindInputFields()
{
    for (int i = 0; i < static_cast<int>(EditMain.size()); ++i) {
        QLineEdit* field = EditMain[i];
        connect(field, &QLineEdit::textChanged, this, [this, i] { EditMain_TextChange(i); });
        fieldFilters_.push_back(new EditMainEvents(this, i, field));
        field->installEventFilter(fieldFilters_.back());
        OnPress(field, [this, i](bool contextual) { return EditMain_MouseDown(i, contextual); });
    }
}

void MainWindow::OpenCompositionControl(QWidget* control)
{
    const QString set = control->objectName();
    const int index = control->property("index").toInt();
    if (set == QLatin1String("EditMain"))
        EditMain_Open(index);
    else if (set == QLatin1String("CheckHold"))
        CheckHold_Open(index);
    else if (control == PopupBat)
        PopupBat_Open();
    else if (control == PopupGear)
        PopupGear_Open();
    else if (control == PopupProps)
        PopupProps_Open();
    else if (control == PopupMotors)
        PopupMotors_Open();
    else if (control == PopupESC)
        PopupESC_Open();
}
