// The component pickers and Hold boxes: filling the battery, speed-controller and
// gearbox pickers from the database, the pickers' change handlers that apply a
// picked row to the drive shown, and putting a picker on a component by its id.

#include "mainwindow/MainWindow.h"

#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "mainwindow/ControlEvents.h"
#include "model/DriveQueries.h"
#include "model/DriveSet.h"
#include "core/Globals.h"
#include "core/ShownText.h"
#include "app/GlobalsGui.h"
#include "mainwindow/PickerFill.h"
#include "mainwindow/ReadoutText.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>

// ---------------------------------------------------------------------------
// Filling
// ---------------------------------------------------------------------------

void MainWindow::DB2PopupBat()
{
    if (!db)
        return;
    auto rs = Pickers::Batteries(*db);
    if (!rs)
        return;
    PickerFill::Refill(PopupBat, QStringLiteral("New Battery"), [&] {
        for (; !rs->AtEnd(); rs->MoveNext()) {
            const QString name = rs->Text(QStringLiteral("Name"));
            if (name.contains(QLatin1String("Constant voltage"), Qt::CaseInsensitive))
                PopupBat->addItem(QStringLiteral("  Constant voltage"), 1);
            else
                PopupBat->addItem(ShownText::Isolated(name), rs->Int(QStringLiteral("myid")));
        }
    });
}

void MainWindow::DB2PopupESC()
{
    if (!db)
        return;
    auto rs = Pickers::ESCs(*db);
    if (!rs)
        return;
    PickerFill::Refill(PopupESC, QStringLiteral("New ESC"), [&] {
        PopupESC->addItem(QStringLiteral(" not registered"), 0);
        for (; !rs->AtEnd(); rs->MoveNext()) {
            const QString name = rs->Text(QStringLiteral("Name"));
            if (!name.contains(QLatin1String("not registered"), Qt::CaseInsensitive))
                PopupESC->addItem(ShownText::Isolated(name), rs->Int(QStringLiteral("myid")));
        }
    });
}

void MainWindow::DB2PopupGear()
{
    if (!db)
        return;
    auto rs = Pickers::Gears(*db);
    if (!rs)
        return;
    PickerFill::Refill(PopupGear, QStringLiteral("New Gearbox"), [&] {
        for (; !rs->AtEnd(); rs->MoveNext()) {
            const double ratio = rs->Double(QStringLiteral("ratG"));
            // Every gearbox of ratio 1 stands for the built-in direct drive.
            if (ratio == 1.0)
                PopupGear->addItem(QStringLiteral(" Direct drive"), 1);
            else
                PopupGear->addItem(Readout::GearRowText(rs->Text(QStringLiteral("Name")), ratio),
                                   rs->Int(QStringLiteral("myid")));
        }
    });
}

// ---------------------------------------------------------------------------
// Putting a picker on a component
// ---------------------------------------------------------------------------

void MainWindow::ShowInPicker(QComboBox* popup, int tag, const QString& name)
{
    const int records = popup->count() - 2;
    const int row = Globals::IndexFromTag(popup, tag);
    if (row < records && Globals::TagOf(popup, row) == tag) {
        popup->setProperty(PickerFill::UnlistedTag, QVariant());
        popup->setCurrentIndex(row);
        return;
    }
    // Another row would replace the drive's component as soon as it is selected:
    // the picker selects none and shows the component's name instead.
    popup->setProperty(PickerFill::UnlistedTag, tag);
    popup->setPlaceholderText(name);
    popup->setCurrentIndex(-1);
}

void MainWindow::ShowComponentOf(const DriveSet& drive, QComboBox* popup)
{
    if (popup == PopupMotors)
        ShowInPicker(popup, drive.id, ShownText::Isolated(drive.Name));
    else if (popup == PopupBat)
        ShowInPicker(popup, drive.bat.id, ShownText::Isolated(drive.bat.Name));
    else if (popup == PopupESC)
        ShowInPicker(popup, drive.esc.id, ShownText::Isolated(drive.esc.Name));
    else if (popup == PopupGear)
        ShowInPicker(popup, drive.gear.id, drive.gear.Fullname());
    else if (popup == PopupProps)
        ShowInPicker(popup, drive.p.id, drive.p.id > 0 ? drive.p.FullName() : QStringLiteral(" Virtual Load"));
}

std::optional<int> MainWindow::HeldComponent(int index) const
{
    // Hold boxes 0, 1 and 2 stand beside the battery, gearbox and propeller pickers.
    QComboBox* const pickers[] = {PopupBat, PopupGear, PopupProps};
    if (index < 0 || index > 2 || !CheckHold[index]->isChecked())
        return std::nullopt;
    QComboBox* popup = pickers[index];
    const int row = popup->currentIndex();
    if (row >= 0 && row < popup->count() - 2)
        return Globals::TagOf(popup, row);
    const QVariant unlisted = popup->property(PickerFill::UnlistedTag);
    if (row < 0 && unlisted.isValid())
        return unlisted.toInt();
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Open, change and mouse-down handlers
// ---------------------------------------------------------------------------

void MainWindow::PopupBat_Open()
{
    Globals::IsOpen = false;
    DB2PopupBat();
}

void MainWindow::PopupESC_Open()
{
    Globals::IsOpen = false;
    DB2PopupESC();
}

void MainWindow::PopupMotors_Open()
{
    Globals::IsOpen = false;
    DB2PopupMotors();
}

void MainWindow::PopupGear_Open()
{
    Globals::IsOpen = false;
    DB2PopupGear();
}

void MainWindow::PopupProps_Open()
{
    Globals::IsOpen = false;
    DB2PopupProps();
}

bool MainWindow::PickerChanged(QComboBox* popup, const std::function<void(int tag)>& apply, bool& newFlag,
                               Schema::TableId table)
{
    const int n = popup->count();
    const int i = popup->currentIndex();
    if (n == 0 || i < 0)
        return false;
    if (i < n - 2) {
        if (db && db->Busy()) {
            KeepShownWhileBusy(popup, i);
            return false;
        }
        popup->setProperty(PickerFill::UnlistedTag, QVariant());
        apply(Globals::TagOf(popup, i));
        return true;
    }
    if (i == n - 1) {
        // The New row: the picker goes back to the drive's component, and the editor
        // opens on a new record, which the editor's change notice then selects. Without
        // an editor nothing is awaited.
        ShowComponentOf(*drv, popup);
        newFlag = ItemEditWindow(table, 0);
    }
    return false;
}

void MainWindow::KeepShownWhileBusy(QComboBox* popup, int picked)
{
    // Work on the document holds its connection while it lets the window's events run
    // (a script that runs): the picked row cannot be read, and a drive read from
    // nothing would show zeros. The drive shown stays, and the picker goes back to it.
    const DriveSet& shown = popup == PopupMotors && OnDisplay == 3 && drvm0 ? *drvm0 : *drv;
    {
        const QSignalBlocker quiet(popup);
        ShowComponentOf(shown, popup);
    }
    if (popup->currentIndex() != picked)
        Dialogs().Message(BusyPickText());
}

namespace {

// The reason, then what stays and what to do then ("%1": the work that holds the document).
QString BusyText(const ClassDB* db, const QString& outcome)
{
    return db ? db->BusyText() + QStringLiteral(". ") + outcome.arg(db->BusyWorkName()) : QString();
}

}

QString MainWindow::BusyPickText() const
{
    return BusyText(db.get(), QStringLiteral("The drive shown stays; pick again when %1 has ended."));
}

QString MainWindow::BusyViewText() const
{
    return BusyText(db.get(), QStringLiteral("The view shown stays; choose it again when %1 has ended."));
}

bool MainWindow::RefusedWhileBusy(const QString& outcome)
{
    if (!db || !db->Busy())
        return false;
    Dialogs().Message(BusyText(db.get(), outcome));
    return true;
}

void MainWindow::PopupBat_Change()
{
    PickerChanged(PopupBat, [this](int tag) { ChangeBat(tag); }, NewBat, Schema::TableId::Batteries);
}

void MainWindow::PopupESC_Change()
{
    PickerChanged(
        PopupESC,
        [this](int tag) {
            if (!ChangeESC(tag))
                ShowInPicker(PopupESC, drv->m.mesc_id, ShownText::Isolated(drv->m.esc.Name));
        },
        NewESC, Schema::TableId::ESC);
}

void MainWindow::PopupMotors_Change()
{
    PickerChanged(
        PopupMotors,
        [this](int tag) {
            if (OnDisplay == 3)
                ChangeReconfig(tag);
            else
                Change(tag);
        },
        NewMotor, Schema::TableId::Motors);
}

void MainWindow::PopupGear_Change()
{
    PickerChanged(PopupGear, [this](int tag) { ChangeGear(tag); }, NewGear, Schema::TableId::Gear);
}

void MainWindow::PopupProps_Change()
{
    PickerChanged(PopupProps, [this](int tag) { ChangeProp(tag); }, NewProp, Schema::TableId::Props);
}

bool MainWindow::PopupBat_MouseDown(bool contextual)
{
    if (contextual)
        ShowHelp(QStringLiteral("power"));
    return contextual;
}

bool MainWindow::PopupESC_MouseDown(bool contextual)
{
    return PopupBat_MouseDown(contextual);
}

void MainWindow::CheckHold_Open(int) {}

bool MainWindow::CheckHold_MouseDown(int, bool contextual)
{
    if (contextual)
        ShowHelp(QStringLiteral("mainwindow"));
    return contextual;
}

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------

void MainWindow::BindPickers()
{
    const std::pair<QComboBox*, void (MainWindow::*)()> changes[] = {
        {PopupBat, &MainWindow::PopupBat_Change},     {PopupESC, &MainWindow::PopupESC_Change},
        {PopupMotors, &MainWindow::PopupMotors_Change}, {PopupGear, &MainWindow::PopupGear_Change},
        {PopupProps, &MainWindow::PopupProps_Change},
    };
    for (const auto& [popup, handler] : changes)
        connect(popup, &QComboBox::currentIndexChanged, this, handler);
    OnPress(PopupBat, [this](bool contextual) { return PopupBat_MouseDown(contextual); });
    OnPress(PopupESC, [this](bool contextual) { return PopupESC_MouseDown(contextual); });
    for (int i = 0; i < static_cast<int>(CheckHold.size()); ++i)
        OnPress(CheckHold[i], [this, i](bool contextual) { return CheckHold_MouseDown(i, contextual); });
}
