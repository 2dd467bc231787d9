// The motor and propeller filter banks: the boxes below the two pickers, the SQL
// filters they make, and the refills of the two filtered pickers.

#include "mainwindow/MainWindow.h"

#include "app/App.h"
#include "core/ClassDB.h"
#include "mainwindow/ControlEvents.h"
#include "core/DialogHost.h"
#include "model/DriveQueries.h"
#include "model/DriveSet.h"
#include "mainwindow/Filters.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "app/GlobalsGui.h"
#include "mainwindow/PickerFill.h"
#include "mainwindow/MotorPickerModel.h"
#include "mainwindow/ReadoutText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <functional>

namespace {

// A filter box opens ticked when its preference says so; a box without one does not.
bool TickedInPrefs(std::optional<Prefs::Key> key) { return key && Prefs::Bool(*key); }

// Runs `rebuild`; when it lets nothing pass, shows `message` and turns the box back.
// The box turns back once and quietly: when its other state lets nothing through
// either, the list stays empty instead of the box turning back and forth.
void ReCheck(QCheckBox* box, const std::function<bool()>& rebuild, const QString& message, bool tell)
{
    if (rebuild())
        return;
    if (tell)
        Dialogs().Message(message);
    const bool wasOpen = Globals::IsOpen;
    Globals::IsOpen = false;
    box->setChecked(!box->isChecked());
    Globals::IsOpen = wasOpen;
    rebuild();
}

// Sets a box so that its action runs once: by the change, or at once when it has the value already.
void SetBox(QCheckBox* box, bool on, const std::function<void()>& action)
{
    if (box->isChecked() == on)
        action();
    else
        box->setChecked(on);
}

// Boxes 0 and 1 of a bank are the two kinds (products and custom, fixed and folding):
// unticking one while the other is off ticks the other, so one kind stays listed.
int OtherKindToTick(const std::vector<QCheckBox*>& boxes, int index)
{
    return (index == 0 || index == 1) && !boxes[0]->isChecked() && !boxes[1]->isChecked() ? 1 - index : -1;
}

}

// ---------------------------------------------------------------------------
// Filters and pickers
// ---------------------------------------------------------------------------

SqlFilter MainWindow::CurrentMotorFilter(std::optional<bool> matchBox) const
{
    MotorFilterInputs in;
    for (size_t i = 0; i < in.box.size(); ++i)
        in.box[i] = CheckMFilter[i]->isChecked();
    in.weightLimit = Prefs::NumberOrNone(Prefs::Key::WeightLimit);
    in.currentLimit = Prefs::NumberOrNone(Prefs::Key::CurrentLimit);
    in.includeUnweighed = Prefs::Bool(Prefs::Key::Include);
    in.view = OnDisplay;
    in.searchstring = searchstring;
    in.searchKV = searchKV;
    in.SearchWght = SearchWght;
    in.ShowScantagged = ShowScantagged;
    if (matchBox)
        in.box[4] = *matchBox;
    return BuildMotorFilter(in);
}

bool MainWindow::SetMotorFilter()
{
    motorfilter = CurrentMotorFilter();

    DB2PopupMotors();
    if (motorRows_->Drives() < 1)
        return false;
    FilterCount[0]->setText(QString::number(motorRows_->Drives()));
    return true;
}

bool MainWindow::SetPropFilter()
{
    PropFilterInputs in;
    for (size_t i = 0; i < in.box.size(); ++i)
        in.box[i] = CheckPFilter[i]->isChecked();
    if (in.box[3])
        in.speedRange = drv->n100WRange();
    propfilter = BuildPropFilter(in);

    DB2PopupProps();
    if (PopupProps->count() < 4)
        return false;
    FilterCount[1]->setText(QString::number(PopupProps->count() - 3));
    return true;
}

void MainWindow::DB2PopupMotors()
{
    if (!db)
        return;
    // The model counts the drives and reads their rows as the picker shows them.
    const QSignalBlocker quiet(PopupMotors);
    if (!motorRows_->Fill(db, motorfilter))
        return;
    PickerFill::Cleared(PopupMotors);
}

void MainWindow::DB2PopupProps()
{
    if (!db)
        return;
    auto rs = Pickers::Props(*db, propfilter);
    if (!rs)
        return;
    PickerFill::Refill(PopupProps, QStringLiteral("New Propeller"), [&] {
        PopupProps->addItem(QStringLiteral(" Virtual Load"), 0);
        for (; !rs->AtEnd(); rs->MoveNext()) {
            const QString name = rs->Text(QStringLiteral("Name"));
            if (name.contains(QLatin1String("not registered"), Qt::CaseInsensitive)) {
                PopupProps->addItem(QStringLiteral(" not registered"), 0);
                continue;
            }
            PopupProps->addItem(Pickers::PropRowText(*rs), rs->Int(QStringLiteral("myid")));
        }
    });
}

// ---------------------------------------------------------------------------
// Motor filter boxes
// ---------------------------------------------------------------------------

void MainWindow::CheckMFilter_Open(int index)
{
    const bool wasOpen = Globals::IsOpen;
    Globals::IsOpen = false;
    QCheckBox* box = CheckMFilter[index];
    if (index <= 3) {
        const bool any = motorKinds_ ? (*motorKinds_)[size_t(index)] : db && Pickers::AnyMotorForBox(*db, index);
        box->setEnabled(any);
        box->setChecked(any && TickedInPrefs(FilterBoxes::MotorPrefKey(index)));
    } else if (index == 4) {
        box->setEnabled(false);
        box->setChecked(false);
    } else {
        box->setChecked(TickedInPrefs(FilterBoxes::MotorPrefKey(index)));
    }
    Globals::IsOpen = wasOpen;
}

void MainWindow::CheckMFilter_Action(int index)
{
    if (!Globals::IsOpen)
        return;
    bool told = false;
    if (const int other = OtherKindToTick(CheckMFilter, index); other >= 0) {
        SetMotorBox(other, true);
        // The other kind let nothing through: its own action said so and turned it back.
        told = !CheckMFilter[other]->isChecked();
    }
    ReCheckMotorFilter(index, !told);
    if (const auto key = FilterBoxes::MotorPrefKey(index))
        Prefs::SetOrSay(*key, CheckMFilter[index]->isChecked());
    ShowComponentOf(*drv, PopupMotors);
    Result2Display(*drv);
}

bool MainWindow::CheckMFilter_MouseDown(int index, bool contextual)
{
    if (!contextual)
        return false;
    ShowHelp(FilterBoxes::MotorHelp(index));
    return true;
}

void MainWindow::ReCheckMotorFilter(int index, bool tell)
{
    ReCheck(CheckMFilter[index], [this] { return SetMotorFilter(); },
            QStringLiteral("No result. Motor filter disabled"), tell);
}

void MainWindow::SetMotorBox(int index, bool on)
{
    SetBox(CheckMFilter[index], on, [this, index] { CheckMFilter_Action(index); });
}

bool MainWindow::FilterCount_MouseDown(int, bool contextual)
{
    if (!contextual)
        return false;
    ShowHelp(QStringLiteral("filters"));
    return true;
}

// ---------------------------------------------------------------------------
// Propeller filter boxes
// ---------------------------------------------------------------------------

void MainWindow::CheckPFilter_Open(int index)
{
    const bool wasOpen = Globals::IsOpen;
    Globals::IsOpen = false;
    const bool any = db && Pickers::AnyPropForBox(*db, index);
    CheckPFilter[index]->setEnabled(any);
    CheckPFilter[index]->setChecked(any && TickedInPrefs(FilterBoxes::PropPrefKey(index)));
    Globals::IsOpen = wasOpen;
}

void MainWindow::CheckPFilter_Action(int index)
{
    if (!Globals::IsOpen)
        return;
    bool told = false;
    if (const int other = OtherKindToTick(CheckPFilter, index); other >= 0) {
        SetPropBox(other, true);
        // The other kind let nothing through: its own action said so and turned it back.
        told = !CheckPFilter[other]->isChecked();
    }
    ReCheckPropfilter(index, !told);
    if (const auto key = FilterBoxes::PropPrefKey(index))
        Prefs::SetOrSay(*key, CheckPFilter[index]->isChecked());
    ShowComponentOf(*drv, PopupProps);
}

bool MainWindow::CheckPFilter_MouseDown(int, bool contextual)
{
    if (!contextual)
        return false;
    ShowHelp(QStringLiteral("filters"));
    return true;
}

void MainWindow::ReCheckPropfilter(int index, bool tell)
{
    ReCheck(CheckPFilter[index], [this] { return SetPropFilter(); }, QStringLiteral("No result. Prop filter disabled"),
            tell);
}

void MainWindow::SetPropBox(int index, bool on)
{
    SetBox(CheckPFilter[index], on, [this, index] { CheckPFilter_Action(index); });
}
