// The motor scan: which stored motors suit the battery and propeller of the drive
// shown. Matches are marked in DriveSets.Imatch for the motor filter, their figures
// held in ScannedDrive and copied into the drive shown for the scan view, whose
// clicks and drags pick among them.

#include "mainwindow/MainWindow.h"

#include "core/ChangeNotices.h"
#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "model/DriveQueries.h"
#include "model/DriveSet.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "app/GlobalsGui.h"
#include "diagrams/MotorScan.h"
#include "app/ProgressDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>
#include <limits>

namespace {
const QString ScanNotStoredText =
    QStringLiteral("The scan could not store its results: the changes could not be saved, so no drive was marked.");
}

void MainWindow::ScanMotors()
{
    if (!db || !drv
        || RefusedWhileBusy(QStringLiteral("No drives were scanned; click Match Prop again when %1 has ended.")))
        return;
    // With "ScanInclude" every stored drive is scanned; otherwise those the motor filter
    // lets through, which may narrow the scan to the matches of the last one.
    const SqlFilter filter = Prefs::Bool(Prefs::Key::ScanInclude) ? SqlFilter() : motorfilter;
    // The motor picker's filter without the "Match prop" box: the scan tells which of
    // its matches that filter passes, unless it selects by the marks themselves.
    const SqlFilter unmatched = CurrentMotorFilter(false);
    const auto listed = unmatched.where.contains(QLatin1String("Imatch"), Qt::CaseInsensitive)
                            ? std::nullopt
                            : std::optional<SqlFilter>(unmatched);
    // Its progress from the click on.
    ProgressDialog progress(this, db.get());
    progress.Begin(0, DriveSet::ScanHeadline);
    if (!ScannedDrive)
        ScannedDrive = std::make_shared<DriveSet>(this, db.get());
    DriveSet& scan = *ScannedDrive;
    bool marked = false;  // the marks stored
    const int count = RunStoring(
        [&] {
            // The marks of one scan are one change: the reset and every mark, or none. A
            // Stop keeps the marks of the matches found before it: their commit follows the
            // press. The marks stay in memory until then: a busy disk holds up no step of
            // the scan (the commit hears Stop, and so does a read that waits for the disk),
            // and the threads' reading is never kept waiting for the file by a write on the way.
            db->ReadAhead();
            const ClassDB::LooksWithinReads reads(*db, progress, ClassDB::BusyWork::Scan);
            const ClassDB::WritesAtCommit atCommit(*db);
            const ClassDB::SyncsBehind syncs(*db);
            ClassDB::Batch marks(*db);
            Globals::IsOpen = false;
            scan.LoadDrv(this, drv->id);
            scan.LoadBat(drv->bat_id);
            scan.bat_U = drv->bat_U;
            scan.bat.U = drv->bat_U;
            scan.LoadProp(drv->prop_id);
            const int found = scan.ScanDrives(filter.where, filter.params, progress, GetRho(), listed);
            if (found < 0) {
                marks.Rollback();
                return found;
            }
            if (marks.CommitHearing(progress, ClassDB::BusyWork::Scan, std::numeric_limits<int>::max(), false)
                != ClassDB::Batch::Stored::Committed)
                return int(DriveSet::ScanNotStored);
            marked = true;
            return found;
        },
        [&](int result) {
            if (result < 0) {
                // Nothing of the scan lasts: the marks of the scan before are back.
                progress.close();
                Globals::IsOpen = true;
                scan.ScanCount = 0;
                scan.ScanID.clear();
            }
            return result == DriveSet::ScanNotStored;
        },
        ScanNotStoredText);
    if (count < 0)
        return;
    // A scan the user stopped says that it is partial.
    const bool stopped = scan.ScanStopped;
    StaticText1->setText(MotorScan::CountText(count, !filter.IsEmpty(), stopped));
    StaticText1->setVisible(true);
    StaticText2->setVisible(true);
    StaticText2->setText(scan.p.FullName());
    progress.close();
    // The windows that follow the drives read them again once the scan's window has gone.
    if (marked)
        emit ChangeNotices::Instance().TableChanged(db.get(), Schema::TableId::DriveSets);
    Globals::IsOpen = true;
    if (count <= 0)
        return;
    KeepScanList(unmatched);

    MinEta = 0;
    CheckHold[0]->setChecked(true);
    CheckHold[2]->setChecked(true);
    CheckMFilter[4]->setText(QStringLiteral("Match prop ") + scan.p.SizeName());
    scan.id = drv->id;
    scan.mot_id = drv->mot_id;
    scan.gear_id = drv->gear_id;
    scan.esc_id = drv->esc_id;
    RadioMain[2]->setEnabled(true);
    // The scan view ticks "Match prop", fills the picker with the matches and shows
    // them: nothing is filled or drawn before it.
    SelectView(2);
}

void MainWindow::KeepScanList(const SqlFilter& unmatched)
{
    // Every drive but the scan's matches has the mark 0: the list with the "Match prop"
    // box is the matches the rest of the filter passes, as the scan found them.
    const DriveSet& scan = *ScannedDrive;
    if (scan.ScanMarked && CurrentMotorFilter(false) == unmatched)
        Pickers::KeepListed(*db, CurrentMotorFilter(true), *scan.ScanMarked);
}

void MainWindow::ClearScanResults()
{
    StaticText1->setVisible(false);
    StaticText2->setVisible(false);
    RadioMain[2]->setEnabled(false);
    if (RadioMain[2]->isChecked())
        RadioMain[0]->setChecked(true);
    ShowScantagged = false;
}

// ---------------------------------------------------------------------------
// Picking in the scan view
// ---------------------------------------------------------------------------

namespace {

// Selects the motor picker's row of a stored drive; a drive the picker does not list
// is not picked (no other drive stands in for it).
void PickDrive(MainWindow& w, int id)
{
    if (w.IsOnPopupMotors(id))
        Globals::SetToTag(w.PopupMotors, id);
}

}

void MainWindow::DotClickedn(double rpm)
{
    if (!drv || MotorScan::ResultCount(*drv) == 0)
        return;
    const DriveSet& d = *drv;
    const int b = MotorScan::Nearest(d, d.Scann, rpm, [&](int i) {
                      return IsOnPopupMotors(d.ScanID[i]) && d.ScanEta[i] >= MinEta;
                  }).value_or(0);
    PickDrive(*this, d.ScanID[b]);
}

void MainWindow::DotClickedEta(double eta)
{
    if (!drv || MotorScan::ResultCount(*drv) == 0)
        return;
    const DriveSet& d = *drv;
    const int b = MotorScan::Nearest(d, d.ScanEta, eta, [&](int i) { return IsOnPopupMotors(d.ScanID[i]); })
                      .value_or(0);
    // A click on a grey marker lowers the threshold to it; a click never raises it.
    MinEta = std::min(MinEta, d.ScanEta[b]);
    PickDrive(*this, d.ScanID[b]);
}

void MainWindow::DotSetMinEta(double eta)
{
    if (!drv)
        return;
    const DriveSet& d = *drv;
    const auto b = MotorScan::Nearest(d, d.ScanEta, eta, [&](int i) { return IsOnPopupMotors(d.ScanID[i]); });
    if (!b)
        return;
    MinEta = d.ScanEta[*b];
    PickDrive(*this, d.ScanID[*b]);
}

void MainWindow::DotClickedThrust(double thrust)
{
    if (!drv || !db || MotorScan::ResultCount(*drv) == 0 || !(drv->ScanThr[0] > 0))
        return;
    const DriveSet& d = *drv;
    const int b = MotorScan::Nearest(d, d.ScanThr, thrust, [&](int i) { return d.ScanEta[i] >= MinEta; })
                      .value_or(0);
    const int id = d.ScanID[b];
    {
        ClassDB::NamedAction action(*db, QStringLiteral("The drives near the thrust clicked could not be marked"),
                                    QStringLiteral("Nothing was changed; the motor list is as it was."));
        if (!MotorScan::SetThrustBand(*db, d, d.ScanThr[b]))
            return;
    }
    emit ChangeNotices::Instance().TableChanged(db.get(), Schema::TableId::DriveSets);
    ShowScantagged = true;
    if (!SetMotorFilter()) {
        Dialogs().Message(QStringLiteral("No result. Motor filter disabled"));
        ShowScantagged = false;
        SetMotorFilter();
    }
    PickDrive(*this, id);
}
