// The drive comparison (two or three neighbouring drives of the motor picker), the
// propeller comparison (the drive shown with the next propellers of the propeller
// picker) and loading the reconfigurator. Each compared drive is a drive object of its
// own; drv refers to one of them while its view is shown.

#include "mainwindow/MainWindow.h"

#include "mainwindow/Reconfigurator.h"

#include "model/DriveSet.h"
#include "app/ElidedTips.h"
#include "core/Globals.h"
#include "app/GlobalsGui.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

// The tag of the entry row after the current one, when there is one: the last two rows
// of a picker (separator and "New ...") are not entries.
std::optional<int> NextEntryTag(const QComboBox* picker)
{
    const int next = picker->currentIndex() + 1;
    if (picker->currentIndex() < 0 || next > picker->count() - 3)
        return std::nullopt;
    return Globals::TagOf(picker, next);
}

}

bool MainWindow::MaySaveShownDrive() const
{
    // Only a drive loaded from its row is written back: one whose row or motor was not
    // found (a new document has neither) would be stored as a row nobody asked for.
    if (!drv || drv->id < 1 || drv->mot_id < 1)
        return false;
    const bool compared = (ComparedDrives > 0 || ComparedProps > 0) && (drv == drv0 || drv == drv1 || drv == drv2);
    const bool modified = OnDisplay == 3 && drv != drvm0;
    return !compared && !modified;
}

namespace {

// Moves the drive shown to the neighbouring compared drive: forward drv0 -> drv1 -> drv2,
// back the other way. False when it stands at that end already.
bool Walk(MainWindow& w, int step)
{
    std::shared_ptr<DriveSet>& d = w.drv;
    const std::shared_ptr<DriveSet>& from1 = step > 0 ? w.drv0 : w.drv2;
    const std::shared_ptr<DriveSet>& to1 = w.drv1;
    const std::shared_ptr<DriveSet>& to2 = step > 0 ? w.drv2 : w.drv0;
    if (d == w.drv1)
        d = to2;
    else if (d == from1)
        d = to1;
    else
        return false;
    return true;
}

// The end of a step: the motor picker follows the drive shown and the comparison's view
// shows it; a comparison stepped back below two drives ends in `endView`.
void FinishStep(MainWindow& w, int& compared, int step, int view, int endView)
{
    w.ShowComponentOf(*w.drv, w.PopupMotors);
    Globals::IsOpen = true;
    if (compared >= 2) {
        w.SelectView(view);
    } else if (step < 0) {
        compared = 0;
        w.SelectView(endView);
    }
}

// What an arrow refused while a script holds the document says after the reason.
QString ComparisonStays()
{
    return QStringLiteral("The comparison stays as it is; click the arrow again when %1 has ended.");
}

}

// ---------------------------------------------------------------------------
// Drive comparison
// ---------------------------------------------------------------------------

void MainWindow::ChangeComparedDrives(int step)
{
    // Stepping back needs a comparison to step through.
    if (!drv || (step != 1 && step != -1) || (step == -1 && ComparedDrives == 0) || RefusedWhileBusy(ComparisonStays()))
        return;
    auto make = [this](std::shared_ptr<DriveSet>& slot) {
        if (!slot)
            slot = std::make_shared<DriveSet>(this, db.get());
    };
    // A new compared drive is the drive of the next picker row; the list's end stops the step.
    const auto next = NextEntryTag(PopupMotors);
    // A comparison shows other drives, the first as stored: a change of the drive shown
    // that cannot be stored asks first.
    if (step == 1 && ComparedDrives == 0 && next && !MayLeaveDrive())
        return;
    Globals::IsOpen = false;
    if (step == 1) {
        if (ComparedDrives == 0) {
            if (next) {
                make(drv0);
                drv0->LoadDrv(this, drv->id);
                make(drv1);
                drv1->LoadDrv(this, drv0->id);
                drv0->CalculateOp();
                drv = drv1;
                drv1->LoadDrv(this, *next);
                drv1->CalculateOp();
                ComparedDrives = 2;
            }
        } else if (ComparedDrives == 2 && drv == drv1) {
            if (next) {
                make(drv2);
                drv2->LoadDrv(this, drv1->id);
                drv = drv2;
                drv2->LoadDrv(this, *next);
                drv2->CalculateOp();
                ComparedDrives = 3;
            }
        } else {
            Walk(*this, 1);
        }
    } else if (!Walk(*this, -1)) {
        // The first compared drive is shown: the last drive is dropped.
        ComparedDrives = std::max(1, ComparedDrives - 1);
        drv2.reset();
    }
    const bool ends = step < 0 && ComparedDrives < 2;
    FinishStep(*this, ComparedDrives, step, 4, 0);
    if (ends) {
        drv1.reset();
        drv0.reset();
    }
}

// ---------------------------------------------------------------------------
// Propeller comparison
// ---------------------------------------------------------------------------

void MainWindow::ChangeComparedProps(int step)
{
    if (!drv || (step != 1 && step != -1) || (step == -1 && ComparedProps == 0) || RefusedWhileBusy(ComparisonStays()))
        return;
    // A comparison from the propeller picker's row shows the drive as stored with other
    // propellers: a change of the drive shown that cannot be stored asks first.
    const int current = PopupProps->currentIndex();
    if (step == 1 && ComparedProps == 0 && current >= 0 && current + 1 < PopupProps->count() && !MayLeaveDrive())
        return;
    Globals::IsOpen = false;
    if (step == 1) {
        for (auto* slot : {&drv0, &drv1, &drv2})
            if (!*slot)
                *slot = std::make_shared<DriveSet>(this, db.get());
        // The stored drive of the drive shown with the propeller of a picker row.
        auto load = [this](DriveSet& d, int propId) {
            d.LoadDrv(this, drv->id);
            d.LoadProp(propId);
            d.CalculateOp();
        };
        // The third propeller follows the second's row, which the display normally selects.
        const bool third = ComparedProps == 2 && drv == drv1;
        const int listed = third ? Globals::IndexFromTag(PopupProps, drv1->prop_id) : -1;
        const int row = third && Globals::TagOf(PopupProps, listed) == drv1->prop_id ? listed
                                                                                      : PopupProps->currentIndex();
        const bool hasNext = row >= 0 && row + 1 < PopupProps->count();
        if (ComparedProps == 0) {
            if (hasNext) {
                load(*drv0, Globals::TagOf(PopupProps, row));
                load(*drv1, Globals::TagOf(PopupProps, row + 1));
                drv = drv1;
                ComparedProps = 2;
            }
        } else if (third) {
            if (hasNext) {
                load(*drv2, Globals::TagOf(PopupProps, row + 1));
                drv = drv2;
                ComparedProps = 3;
            }
        } else {
            Walk(*this, 1);
        }
    } else if (!Walk(*this, -1)) {
        // The first compared propeller is shown: the last one is dropped.
        ComparedProps = std::max(1, ComparedProps - 1);
    }
    FinishStep(*this, ComparedProps, step, 5, 1);
}

// ---------------------------------------------------------------------------
// Reconfigurator
// ---------------------------------------------------------------------------

namespace {

// A motor's winding as the reconfigurator shows it: stator height, turns, wire diameter
// and termination.
std::array<QString, 4> Winding(const Motor& m)
{
    return {Globals::FormatTyped(m.StatH, QStringLiteral("###.0#")), Globals::FormatTyped(m.Turns),
            Globals::FormatTyped(m.WireDia, QStringLiteral("###.0##")),
            m.Delta == 1 ? QStringLiteral("Y") : QStringLiteral("D")};
}

}

void MainWindow::LoadReconfig(int id, const DriveSet* changedOf)
{
    const DriveSet::Choices changed = changedOf ? changedOf->Chosen() : DriveSet::Choices();
    for (auto* slot : {&drvm0, &drvm1})
        if (!*slot)
            *slot = std::make_shared<DriveSet>(this, db.get());
    Globals::IsOpen = false;
    for (DriveSet* d : {drvm0.get(), drvm1.get()}) {
        d->LoadDrv(this, id);
        d->Choose(changed);
    }
    drv = drvm1;
    // The registered winding beside the fields of the modified one.
    const auto registered = Winding(drvm0->m);
    const auto modified = Winding(drvm1->m);
    for (size_t i = 0; i < 4; ++i) {
        ShowElided(StaticM[6 + i], registered[i]);
        EditMain[5 + i]->setText(modified[i]);
    }
    reconfigShown_ = modified;
    drvm0->CalculateOp();
    drvm1->CalculateOp();
    Globals::IsOpen = true;
    SelectView(3);
}

void MainWindow::FollowRegisteredMotor()
{
    // The registered winding as stored now, and in each field the user has not changed.
    const auto registered = Winding(drvm0->m);
    for (size_t i = 0; i < 4; ++i) {
        ShowElided(StaticM[6 + i], registered[i]);
        if (EditMain[5 + i]->text() == reconfigShown_[i])
            EditMain[5 + i]->setText(registered[i]);
    }
    reconfigShown_ = registered;
    // The modified motor's drive: read again with what the user chose on it, and rewound
    // from the registered motor by the fields. Fields it cannot be rewound by (a registered
    // motor without winding data) leave it as the registered one, as its loading does.
    const DriveSet::Choices chosen = drvm1->Chosen();
    drvm1->LoadDrv(this, drvm0->id);
    drvm1->Choose(chosen);
    const bool wasOpen = std::exchange(Globals::IsOpen, false);
    RewindDrive(*drvm0, *drvm1,
                ReadReconfigFields(EditMain[5]->text(), EditMain[6]->text(), EditMain[7]->text(), EditMain[8]->text()));
    drvm0->CalculateOp();
    Globals::IsOpen = wasOpen;
}

void MainWindow::ChangeReconfig(int id)
{
    // Picking the drive already loaded keeps the user's edits. Another one is loaded once
    // a change waiting to be stored has been asked about; staying, the picker shows the
    // registered motor's drive again.
    if ((drvm0 && id == drvm0->id) || !MayLeaveForPicked(id, drvm0 ? *drvm0 : *drv))
        return;
    LoadReconfig(id);
}
