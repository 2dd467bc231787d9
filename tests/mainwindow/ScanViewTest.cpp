// "Match Prop": the scan of the stored drives, its labels and marks, and the picks of
// the scan view by speed, efficiency and thrust with the thrust band.

#include "RedrawInterval.h"
#include "app/App.h"
#include "core/Globals.h"
#include "diagrams/ClassDiaCanvas.h"
#include "diagrams/MotorScan.h"
#include "app/ProgressDialog.h"
#include "diagrams/RecordingGraphics.h"
#include "WindowFixture.h"
#include "NoticeLog.h"
#include "core/Prefs.h"
#include "model/DriveQueries.h"

#include <QApplication>
#include <QFileInfo>
#include <SQLiteCpp/Database.h>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>

#include <optional>
#include <set>
#include <tuple>
#include <utility>

namespace {

class ScanView : public WindowFixture {
protected:
    // The fixture's three drives copied again and again, to fewer than `below`.
    bool CopyDrivesUntil(int below)
    {
        for (int drives = 3; drives < below; drives *= 2)
            if (!doc->Execute("insert into DriveSets(myid, Name, mot_id, esc_id, bat_id, prop_id, gear_id, last_U) "
                              "select myid+?, Name, mot_id, esc_id, bat_id, prop_id, gear_id, last_U from DriveSets",
                              {drives}))
                return false;
        return true;
    }
};

// Clicks "Match Prop" and presses Stop in its progress window once `rows` rows are done.
// Every step of the progress window is drawn and hears the click.
void ClickScanStoppingAfter(QPushButton* scan, int rows)
{
    const RedrawInterval everyStep(0);
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        for (QWidget* x : QApplication::topLevelWidgets())
            if (auto* p = dynamic_cast<ProgressDialog*>(x); p && p->isVisible() && p->Bar->value() >= rows)
                p->PushStop->click();
    });
    stopper.start(0);
    scan->click();
    stopper.stop();
}

TEST_F(ScanView, MarksTheMatchesAndOffersTheScanView)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ScanInclude, true));
    w->motorfilter = {" where Motors.myid<>?", {2}};  // ignored: every drive is scanned
    doc->Execute("update DriveSets set Imatch=7 where myid=3");
    NoticeLog notices(doc.get());
    w->ScanMotors();
    EXPECT_EQ(notices.heard, QStringList({"table DriveSets"})) << "the marks are announced";

    EXPECT_EQ(w->StaticText1->text(), "2 motors matching");
    EXPECT_EQ(w->StaticText2->text(), "10x6 Sport");
    ASSERT_TRUE(w->ScannedDrive);
    EXPECT_EQ(w->ScannedDrive->ScanID, (std::vector<int>{Outrunner, Twin}));
    EXPECT_GT(Imatch(Outrunner), 0);
    EXPECT_GT(Imatch(Twin), 0);
    EXPECT_EQ(Imatch(Hot), 0) << "marks of an earlier scan are reset";
    // Matches found: battery and propeller held, "Match prop" captioned and ticked, scan view on.
    EXPECT_TRUE(w->CheckHold[0]->isChecked());
    EXPECT_TRUE(w->CheckHold[2]->isChecked());
    EXPECT_EQ(w->CheckMFilter[4]->text(), "Match prop 10x6 Sport");
    EXPECT_TRUE(w->CheckMFilter[4]->isChecked());
    EXPECT_TRUE(w->RadioMain[2]->isEnabled());
    EXPECT_TRUE(w->RadioMain[2]->isChecked());
    EXPECT_EQ(w->MinEta, 0);
    EXPECT_EQ(w->ScannedDrive->id, Outrunner);
    EXPECT_TRUE(Globals::IsOpen);
    // The scan view shows the drive with its matches as dark markers.
    EXPECT_EQ(w->OnDisplay, 2);
    EXPECT_EQ(w->drv->ScanID, w->ScannedDrive->ScanID);
    // The two matches have the same figures: their markers share places, and each place
    // is drawn once.
    RecordingGraphics drawn;
    w->Plot_Dia(drawn);
    const DriveSet& d = *w->drv;
    const ClassDiagram& dia = *w->Canv->dia;
    const double xEta = (dia.Y3Pos - dia.Y1Pos) / dia.factorX;
    std::set<std::pair<int, int>> places;
    for (size_t i = 0; i < d.ScanID.size(); ++i)
        for (const auto& [x, y, axis] : {std::tuple(d.Scann[i], d.ScanThr[i], 1), std::tuple(d.Scann[i], d.ScanP[i], 2),
                                         std::tuple(xEta, d.ScanEta[i], 3)}) {
            int column = 0, row = 0;
            ASSERT_TRUE(dia.MapX(x, 5, column) && dia.MapY(axis, y, 5, row));
            places.insert({column, row});
        }
    std::vector<std::pair<int, int>> dark;
    for (const RecordingGraphics::Op& op : drawn.Of(RecordingGraphics::Kind::Oval, 0x454545))
        dark.push_back({op.x, op.y});
    EXPECT_EQ(places.size(), 3u) << "speed, power and efficiency of each";
    EXPECT_EQ(std::set(dark.begin(), dark.end()), places);
    EXPECT_EQ(dark.size(), places.size());
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    const auto widgets = QApplication::topLevelWidgets();
    EXPECT_EQ(std::count_if(widgets.begin(), widgets.end(),
                            [](QWidget* x) { return dynamic_cast<ProgressDialog*>(x) && x->isVisible(); }),
              0)
        << "the progress window is closed";
}

TEST_F(ScanView, StoringTheDriveShownKeepsTheMarksOfTheLastScan)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ScanInclude, true));
    Globals::DoSave = true;
    QSignalSpy fired(w->SaveTimer, &QTimer::timeout);
    w->PushScan->click();
    ASSERT_TRUE(w->CheckMFilter[4]->isChecked());
    ASSERT_EQ(ShownTag(), Outrunner);
    const double mark = Imatch(Outrunner);
    ASSERT_GT(mark, 0);
    // The drive shown is stored after its display, with the scan's mark.
    if (w->SaveTimer->isActive()) {
        ASSERT_TRUE(fired.wait(2000));
    }
    EXPECT_EQ(Imatch(Outrunner), mark);
    // An automatic save of a drive its row holds as shown writes nothing and announces
    // nothing; each one that changes the drive is announced.
    NoticeLog notices(doc.get());
    w->SaveTimer_Action();   // as when the timer runs out
    EXPECT_TRUE(notices.heard.isEmpty()) << notices.heard.join(", ").toStdString();

    // Back in the motor view, a scan with a propeller no motor suits clears every mark;
    // storing the drive shown then must not bring its old mark back.
    w->RadioMain[0]->click();
    ASSERT_EQ(w->OnDisplay, 0);
    if (w->SaveTimer->isActive()) {
        ASSERT_TRUE(fired.wait(2000));
    }
    notices.heard.clear();
    QLineEdit* first = w->EditMain[0];
    const QString typed = first->text() == "3" ? "4" : "3";
    first->selectAll();
    QTest::keyClicks(first, typed);
    QTest::keyClick(first, Qt::Key_Return);
    ASSERT_TRUE(w->SaveTimer->isActive());
    ASSERT_TRUE(fired.wait(5000));
    EXPECT_EQ(notices.heard, QStringList({QString("saved DriveSets %1").arg(Outrunner)}));
    EXPECT_EQ(Imatch(Outrunner), mark);
    Globals::SetToTag(w->PopupProps, PropHuge);
    ASSERT_EQ(w->drv->p.id, PropHuge);
    w->PushScan->click();
    ASSERT_EQ(w->StaticText1->text(), "0 motors matching");
    ASSERT_EQ(Imatch(Outrunner), 0);
    // "Save Configuration" in front of the window.
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    QApplication::processEvents();
    EXPECT_TRUE(App::Instance()->Dispatch("FileSaveConfiguration"));
    EXPECT_EQ(Imatch(Outrunner), 0);
    if (w->SaveTimer->isActive()) {
        ASSERT_TRUE(fired.wait(2000));
    }
    EXPECT_EQ(Imatch(Outrunner), 0);
    EXPECT_EQ(doc->Count("select myid from DriveSets where Imatch<>0"), 0);
    EXPECT_EQ(doc->GetEntry("DriveSets", "prop_id", Outrunner).toInt(), PropHuge) << "the drive itself is stored";
}

TEST_F(ScanView, AScanFromTheScanViewShowsItsNewResults)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ScanInclude, true));
    w->ScanMotors();
    ASSERT_EQ(w->OnDisplay, 2);
    w->drv->ScanCount = 0;
    w->drv->ScanID.clear();
    w->ScanMotors();
    EXPECT_EQ(w->drv->ScanID, (std::vector<int>{Outrunner, Twin}));
    EXPECT_TRUE(w->CheckMFilter[4]->isChecked());
}

TEST_F(ScanView, MatchesTheMotorFilterHidesAllSayNoResultOnceAndTheMatchBoxTurnsBack)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ScanInclude, true));
    // Only the motor the propeller overloads is bookmarked, and the bookmark box is ticked.
    doc->Execute("update Motors set match=1 where myid=3");
    w->CheckMFilter[2]->setEnabled(true);
    w->CheckMFilter[2]->click();
    ASSERT_TRUE(w->CheckMFilter[2]->isChecked());
    ASSERT_EQ(w->PopupMotors->count(), 3) << "the bookmarked drive and the picker's own rows";
    dialogs.Clear();
    w->PushScan->click();
    EXPECT_EQ(w->StaticText1->text(), "2 motors matching");
    EXPECT_EQ(dialogs.Messages(), QStringList{"No result. Motor filter disabled"});
    EXPECT_FALSE(w->CheckMFilter[4]->isChecked());
    EXPECT_TRUE(w->RadioMain[2]->isChecked());
    EXPECT_EQ(w->PopupMotors->count(), 3) << "the bookmarked drive and the picker's own rows";
}

TEST_F(ScanView, ThePickerCountsTheMatchesAnewAfterEveryChangeOfTheMarks)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ScanInclude, true));
    w->PushScan->click();
    ASSERT_TRUE(w->CheckMFilter[4]->isChecked());
    EXPECT_EQ(w->FilterCount[0]->text(), "2");
    EXPECT_EQ(w->PopupMotors->count(), 4) << "the two matches and the picker's own rows";
    // The scan view shown again (its filter set again) after a mark was written by id,
    // and after a statement of another kind: the picker lists what the file holds now.
    const auto showAgain = [this] {
        w->RadioMain[0]->click();
        w->RadioMain[2]->click();
        ASSERT_EQ(w->OnDisplay, 2);
        ASSERT_TRUE(w->CheckMFilter[4]->isChecked());
    };
    ASSERT_TRUE(doc->SetEntry("DriveSets", "Imatch", Hot, 5.0));
    showAgain();
    EXPECT_EQ(w->FilterCount[0]->text(), "3");
    EXPECT_TRUE(w->IsOnPopupMotors(Hot));
    ASSERT_TRUE(doc->Execute("update DriveSets set Imatch=0 where myid=?", {Twin}));
    showAgain();
    EXPECT_EQ(w->FilterCount[0]->text(), "2");
    EXPECT_FALSE(w->IsOnPopupMotors(Twin));
    // A new scan's marks replace them in the count too.
    w->PushScan->click();
    EXPECT_EQ(w->FilterCount[0]->text(), "2");
    EXPECT_EQ(w->PopupMotors->count(), 4);
}

TEST_F(ScanView, AfterTheScanThePickerListsWhatAFreshReadOfTheFileLists)
{
    // The motor picker with the "Match prop" box after the scan, against the list read
    // from the file with the same filter: its rows in order, its count and the drives
    // it says it holds. The file holds cases where the matches are not the list.
    const struct {
        const char* name;
        bool scanAll;         // "ScanInclude"
        const char* setup;    // a statement run before the scan
        int scans;            // clicks of "Match Prop"
    } cases[] = {
        {"the drives of the filter", false, nullptr, 1},
        {"again from the scan view", false, nullptr, 2},
        {"a second drive row with a matching drive's id",  false,
         "insert into DriveSets (myid, Name, mot_id, esc_id, bat_id, gear_id, prop_id, last_U, Imatch, match, weight, "
         "last_I, ts) select 2, 'Twin B', 3, esc_id, bat_id, gear_id, prop_id, last_U, 0, match, weight, last_I, ts "
         "from DriveSets where myid=3", 1},
        {"a second motor row with a matching drive's motor id", false,
         "insert into Motors (myid, Name, meas, Imax, mgear_id, mesc_id, kV, Rm, K, MvK, kL, WireDia, ts, custom) "
         "select 1, 'Hot B', meas, Imax, mgear_id, mesc_id, kV, Rm, K, MvK, kL, WireDia, ts, custom from Motors "
         "where myid=3", 1},
        {"every drive, a custom motor's not listed", true, "update Motors set custom=1 where myid=2", 1},
    };
    // Once read row by row, once over ranges of rows on connections of their own.
    const struct Restore {
        int rows = DriveSet::ScanChunkRows;
        ~Restore() { DriveSet::ScanChunkRows = rows; }
    } restore;
    for (const int chunk : {1024, 1})
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(chunk);
        DriveSet::ScanChunkRows = chunk;
        EXPECT_TRUE(Prefs::Set(Prefs::Key::ScanInclude, c.scanAll));
        if (c.setup) {
            ASSERT_TRUE(doc->Execute(QString::fromLatin1(c.setup)));
        }
        for (int i = 0; i < c.scans; ++i)
            w->PushScan->click();
        ASSERT_TRUE(w->CheckMFilter[4]->isChecked());
        ASSERT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join("|").toStdString();
        const auto count = Pickers::DriveCount(*doc, w->motorfilter);
        const auto rows = Pickers::DrivePage(*doc, w->motorfilter, 0, 100);
        const auto ids = Pickers::DriveIds(*doc, w->motorfilter);
        ASSERT_TRUE(count && rows && ids);
        ASSERT_GT(*count, 0);
        EXPECT_EQ(w->FilterCount[0]->text(), QString::number(*count));
        ASSERT_EQ(w->PopupMotors->count(), *count + 2);
        for (int row = 0; row < *count; ++row) {
            EXPECT_EQ(w->PopupMotors->itemText(row), (*rows)[size_t(row)].name) << row;
            EXPECT_EQ(Globals::TagOf(w->PopupMotors, row), (*rows)[size_t(row)].id) << row;
        }
        for (const int id : {Outrunner, Twin, Hot})
            EXPECT_EQ(w->IsOnPopupMotors(id), std::count(ids->begin(), ids->end(), id) > 0) << id;
        // The next case starts from the motor view.
        w->RadioMain[0]->click();
    }
}

TEST_F(ScanView, FilteredScanSaysSoAndAScanWithoutMatchesChangesNothingElse)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ScanInclude, false));
    w->motorfilter = {" where Motors.myid=?", {3}};
    w->ScanMotors();
    EXPECT_EQ(w->StaticText1->text(), "0(f) motors matching");
    EXPECT_EQ(Imatch(Outrunner), 0);
    EXPECT_FALSE(w->CheckHold[0]->isChecked());
    EXPECT_FALSE(w->CheckMFilter[4]->isChecked());
    EXPECT_FALSE(w->RadioMain[2]->isEnabled());

    w->motorfilter = {" where Motors.myid<>?", {3}};
    w->ScanMotors();
    EXPECT_EQ(w->StaticText1->text(), "2(f) motors matching");
}

TEST_F(ScanView, AScanStartedWhileAnotherProgramHoldsTheFileSaysSoOnceAndTheNextScanWorks)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ScanInclude, true));
    doc->Execute("update DriveSets set Imatch=7 where myid=3");
    {
        SQLite::Database other(doc->File().toStdString(), SQLite::OPEN_READWRITE);
        other.exec("begin immediate");
        w->PushScan->click();
        EXPECT_EQ(dialogs.Messages(),
                  QStringList({QString("The database \"%1\" is in use by another program, so nothing was changed. "
                                       "Please close it there and try again.")
                                   .arg(QFileInfo(doc->File()).fileName())}));
        EXPECT_TRUE(Globals::IsOpen);
    }
    EXPECT_EQ(Imatch(Hot), 7) << "the marks of the scan before stay";
    dialogs.Clear();
    w->PushScan->click();
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join("|").toStdString();
    EXPECT_EQ(w->StaticText1->text(), "2 motors matching");
}

TEST_F(ScanView, AMarkThatCannotBeStoredUndoesTheScanAndTheNextScanWorks)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ScanInclude, true));
    doc->Execute("update DriveSets set Imatch=7 where myid=3");
    doc->Execute("create trigger refuse before update of Imatch on DriveSets when new.Imatch > 0 and new.myid <> 3 "
                 "begin select raise(abort, 'marks locked'); end");
    w->PushScan->click();
    ASSERT_EQ(dialogs.Messages().size(), 2);
    EXPECT_TRUE(dialogs.Messages()[0].contains("marks locked"));
    EXPECT_EQ(dialogs.Messages()[1], "The scan could not store its results: the changes could not be saved, "
                                     "so no drive was marked.");
    EXPECT_EQ(Imatch(Hot), 7) << "the marks of the scan before are back";
    EXPECT_EQ(Imatch(Outrunner), 0);
    EXPECT_FALSE(w->RadioMain[2]->isChecked());
    EXPECT_TRUE(Globals::IsOpen);

    doc->Execute("drop trigger refuse");
    dialogs.Clear();
    w->PushScan->click();
    EXPECT_EQ(w->StaticText1->text(), "2 motors matching");
    EXPECT_GT(Imatch(Outrunner), 0);
    EXPECT_EQ(Imatch(Hot), 0);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(ScanView, StopEndsTheScanWithThePartialResultSaidSo)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ScanInclude, true));
    // "Match Prop" is clicked; Stop is pressed once the first row is done.
    ClickScanStoppingAfter(w->PushScan, 1);
    ASSERT_TRUE(w->ScannedDrive);
    EXPECT_EQ(w->ScannedDrive->ScanID, std::vector<int>{Outrunner});
    EXPECT_EQ(w->StaticText1->text(), "1 motors matching (stopped)");
    EXPECT_EQ(Imatch(Twin), 0);
    EXPECT_TRUE(w->RadioMain[2]->isChecked()) << "the matches found are offered as after a whole scan";
}

// Stop in a scan of many drives, whose rows threads read over ranges of their own, at
// several moments: the window says how many drives matched before Stop, and the document
// marks exactly those.
TEST_F(ScanView, StopInALargeScanSaysWhatTheMarksHold)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ScanInclude, true));
    ASSERT_TRUE(CopyDrivesUntil(384));
    const int chunk = std::exchange(DriveSet::ScanChunkRows, 16);
    const RedrawInterval everyStep(0);
    for (const double part : {1.0 / 3, 2.0 / 3}) {
        SCOPED_TRACE(part);
        const StopWhen stop([part](const ProgressDialog& p) {
            return p.Headline->text() == "Scanning motor database ..." && p.Bar->maximum() > 0
                   && p.Bar->value() >= part * p.Bar->maximum();
        });
        w->PushScan->click();
        ASSERT_TRUE(stop.clicked);
        const int marked = doc->Count("select myid from DriveSets where Imatch>0");
        EXPECT_GT(marked, 0);
        EXPECT_LT(marked, 256) << "two of every three drives match when the scan is whole";
        EXPECT_EQ(w->StaticText1->text(), MotorScan::CountText(marked, false, true));
        EXPECT_EQ(int(w->ScannedDrive->ScanID.size()), marked);
    }
    DriveSet::ScanChunkRows = chunk;
}

// Stop while the drives are counted, the bar without an end: the scan has matched nothing,
// and says so; the marks of the scan before are gone with it, and the next scan is whole.
TEST_F(ScanView, StopWhileTheDrivesAreCountedMatchesNothing)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ScanInclude, true));
    w->PushScan->click();
    ASSERT_EQ(w->StaticText1->text(), "2 motors matching");
    ASSERT_TRUE(CopyDrivesUntil(3072));
    const RedrawInterval everyStep(0);
    {
        const StopWhen stop([](const ProgressDialog& p) {
            return p.Headline->text() == "Scanning motor database ..." && p.Bar->maximum() == 0;
        });
        w->PushScan->click();
        ASSERT_TRUE(stop.clicked);
    }
    EXPECT_EQ(w->StaticText1->text(), MotorScan::CountText(0, false, true));
    EXPECT_EQ(doc->Count("select myid from DriveSets where Imatch>0"), 0);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join("|").toStdString();
    w->PushScan->click();
    EXPECT_EQ(w->StaticText1->text(), MotorScan::CountText(2048, false, false));
}

// The marks of a scan reach the file only as it commits, however few pages the engine keeps
// in memory: no write on the way waits for a busy disk, or locks out another program that
// reads the file meanwhile (nor the scan's own threads). Read late in the scan, the file
// holds no mark yet; afterwards, every match is marked.
TEST_F(ScanView, ItsMarksReachTheFileOnlyAsItCommits)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ScanInclude, true));
    ASSERT_TRUE(CopyDrivesUntil(3072));
    // Every match marks another page: far more pages than the engine keeps.
    ASSERT_TRUE(doc->Execute("update DriveSets set Name=Name||printf('%0400d', myid)"));
    ASSERT_TRUE(doc->Execute("PRAGMA cache_size=8"));
    const int chunk = std::exchange(DriveSet::ScanChunkRows, 16);
    const RedrawInterval everyStep(0);
    std::optional<int> seen;  // the marks another reader found late in the scan
    QString refused;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ProgressDialog*>(top); p && p->isVisible() && !seen && refused.isEmpty()
                && p->Headline->text() == "Scanning motor database ..." && p->Bar->maximum() > 0
                && p->Bar->value() >= p->Bar->maximum() * 3 / 4 && p->Bar->value() < p->Bar->maximum()) {
                try {
                    SQLite::Database other(TempPath("model.qxd").toStdString(), SQLite::OPEN_READONLY);
                    SQLite::Statement count(other, "select count(*) from DriveSets where Imatch>0");
                    count.executeStep();
                    seen = count.getColumn(0).getInt();
                } catch (const std::exception& e) {
                    refused = QString::fromUtf8(e.what());
                }
            }
    });
    reader.start(0);
    w->PushScan->click();
    reader.stop();
    DriveSet::ScanChunkRows = chunk;
    EXPECT_EQ(refused, QString()) << "a write of the scan on the way locked the file";
    ASSERT_TRUE(seen) << "the scan was not read while it ran";
    EXPECT_EQ(*seen, 0) << "marks reached the file before the scan committed";
    EXPECT_EQ(w->StaticText1->text(), MotorScan::CountText(2048, false, false));
    EXPECT_EQ(doc->Count("select myid from DriveSets where Imatch>0"), 2048);
}

TEST_F(ScanView, WithdrawnWhenTheAirDensityChanges)
{
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ScanInclude, true));
    w->ScanMotors();
    ASSERT_TRUE(w->RadioMain[2]->isChecked());
    w->ShowScantagged = true;
    w->ClearScanResults();
    EXPECT_FALSE(w->StaticText1->isVisible());
    EXPECT_FALSE(w->RadioMain[2]->isEnabled());
    EXPECT_TRUE(w->RadioMain[0]->isChecked());
    EXPECT_FALSE(w->ShowScantagged);
    EXPECT_GT(Imatch(Outrunner), 0) << "the marks stay until the next scan";
}

// ---- A scan over a mixed set of drives ----

// Beside the fixture's three drives: a motor without constants, a drive whose motor
// row is missing, another motor without constants, a second drive of motor 1, a motor
// whose operating point cannot be found (a seized one), and after it a drive whose
// motor has no constants either. The scan is run with small chunks so that its
// computing threads take part.
class MixedScan : public WindowFixture {
protected:
    static constexpr int Fresh = 4, Orphan = 5, FreshTwin = 6, FreshAgain = 10, SecondA = 7, Seized = 8, After = 9;
    static constexpr int FreshMotor = 5, FreshTwinMotor = 6, SeizedMotor = 8, AfterMotor = 9;

    MixedScan()
    {
        CopyMotor(1, FreshMotor, "Fresh", 0.0, 0.01);
        CopyMotor(2, FreshTwinMotor, "Fresh Twin", 0.0, 0.01);
        CopyMotor(1, SeizedMotor, "Seized", 1e-6, 1000.0);
        CopyMotor(1, AfterMotor, "After", 0.0, 0.01);
        for (const auto& [drive, name, motor] : {std::tuple{Fresh, "Fresh", FreshMotor}, {Orphan, "Orphan", 99},
                                                 {FreshTwin, "Fresh Twin", FreshTwinMotor},
                                                 {FreshAgain, "Fresh Again", FreshMotor}, {SecondA, "Second A", 1},
                                                 {Seized, "Seized", SeizedMotor}, {After, "After", AfterMotor}})
            EXPECT_TRUE(doc->Execute("insert into DriveSets (myid, Name, mot_id, esc_id, bat_id, gear_id, prop_id, "
                                     "last_U, Imatch, match, weight, last_I, ts) select ?, ?, ?, esc_id, bat_id, "
                                     "gear_id, prop_id, last_U, 0, match, weight, last_I, ts from DriveSets where myid=1",
                                     {drive, QString::fromLatin1(name), motor}));
        EXPECT_TRUE(Prefs::Set(Prefs::Key::ScanInclude, true));
    }
    ~MixedScan() override { DriveSet::ScanChunkRows = chunkRows; }

    // A copy of motor `from` with its points, with loss constants kL and MvK.
    void CopyMotor(int from, int id, const QString& name, double kL, double MvK)
    {
        EXPECT_TRUE(doc->Execute("insert into Motors (myid, Name, meas, Imax, mgear_id, mesc_id, kV, Rm, K, MvK, kL, "
                                 "WireDia, ts, custom) select ?, ?, meas, Imax, mgear_id, mesc_id, kV, Rm, K, ?, ?, "
                                 "WireDia, ts, custom from Motors where myid=?",
                                 {id, name, MvK, kL, from}));
        EXPECT_TRUE(doc->Execute("insert into MData (myid, motor_id, prop_id, U, I, n, IsNoLoad) select myid+100*?, ?, "
                                 "prop_id, U, I, n, IsNoLoad from MData where motor_id=?",
                                 {id, id, from}));
    }
    double KL(int motor) const { return doc->GetEntry("Motors", "kL", motor).toDouble(); }

    const int chunkRows = DriveSet::ScanChunkRows;
};

TEST_F(MixedScan, FindsWhatEachDriveComputedAloneFindsAndEndsAtTheFailingOne)
{
    const auto near = [](const std::vector<double>& scanned, const std::vector<double>& alone) {
        ASSERT_EQ(scanned.size(), alone.size());
        for (size_t i = 0; i < alone.size(); ++i)
            EXPECT_NEAR(scanned[i], alone[i], 1e-9 * std::fabs(alone[i])) << i;
    };
    // The first scan computes every row on the scan's own thread; the others with the
    // computing threads, which must give the very same numbers.
    std::vector<std::vector<double>> first;
    for (const int chunk : {1024, 2, 1}) {
        SCOPED_TRACE(chunk);
        DriveSet::ScanChunkRows = chunk;
        ASSERT_TRUE(doc->Execute("update Motors set kL=0 where myid in (?,?,?)", {FreshMotor, FreshTwinMotor, AfterMotor}));
        dialogs.Clear();
        w->PushScan->click();
        EXPECT_EQ(dialogs.Messages(), QStringList{"Seized: Computation error"});
        EXPECT_GT(KL(FreshMotor), 0) << "evaluated and stored on the way";
        EXPECT_GT(KL(FreshTwinMotor), 0);
        EXPECT_EQ(KL(AfterMotor), 0) << "the scan ended before its row";
        ASSERT_TRUE(w->ScannedDrive);
        const DriveSet& scan = *w->ScannedDrive;
        EXPECT_FALSE(scan.ScanStopped);

        // Each drive before the seized one computed alone, with the scan's battery and
        // propeller and its motor's own controller.
        std::vector<int> ids;
        std::vector<double> n, power, thrust, eta;
        for (const int id : {Outrunner, Twin, Hot, Fresh, FreshTwin, FreshAgain, SecondA}) {
            DriveSet alone(nullptr, doc.get());
            alone.LoadDrv(nullptr, id);
            alone.LoadESC(alone.m.mesc_id);
            alone.CalculateOp();
            const bool match = alone.Prop_n > 1 && alone.WithinRange();
            EXPECT_NEAR(Imatch(id), match ? alone.Prop_I : 0.0, 1e-9) << id;
            if (!match)
                continue;
            ids.push_back(id);
            n.push_back(alone.Prop_n);
            power.push_back(alone.Prop_Pout);
            thrust.push_back(alone.Thrust);
            eta.push_back(alone.Prop_Eta);
        }
        ASSERT_GE(ids.size(), 3u);
        EXPECT_EQ(scan.ScanID, ids);
        near(scan.Scann, n);
        near(scan.ScanP, power);
        near(scan.ScanThr, thrust);
        near(scan.ScanEta, eta);
        std::vector<double> marks;
        for (const int id : ids)
            marks.push_back(Imatch(id));
        const std::vector<std::vector<double>> found{scan.Scann, scan.ScanP, scan.ScanThr, scan.ScanEta, marks};
        if (first.empty())
            first = found;
        EXPECT_EQ(found, first);
        EXPECT_EQ(w->StaticText1->text(), QString::number(ids.size()) + " motors matching");
    }
}

TEST_F(MixedScan, StopLeavesTheMotorsAfterItUnevaluated)
{
    // Stop is pressed once three rows are done; the fourth drive's motor has no constants.
    for (const int chunk : {1024, 1}) {
        SCOPED_TRACE(chunk);
        DriveSet::ScanChunkRows = chunk;
        ASSERT_TRUE(doc->Execute("update Motors set kL=0 where myid=?", {FreshMotor}));
        ClickScanStoppingAfter(w->PushScan, 3);
        ASSERT_TRUE(w->ScannedDrive);
        EXPECT_EQ(w->ScannedDrive->ScanID, (std::vector<int>{Outrunner, Twin}));
        EXPECT_TRUE(w->ScannedDrive->ScanStopped);
        EXPECT_EQ(w->StaticText1->text(), "2 motors matching (stopped)");
        EXPECT_EQ(KL(FreshMotor), 0);
        EXPECT_GT(Imatch(Twin), 0);
        EXPECT_EQ(Imatch(SecondA), 0);
        EXPECT_TRUE(dialogs.Messages().isEmpty());
    }
}

// ---- Picking in the scan view ----

class ScanPicks : public WindowFixture {
protected:
    // Results of a scan of all three drives, as the scan view holds them.
    void Results(std::vector<double> n, std::vector<double> thrust, std::vector<double> eta)
    {
        DriveSet& d = *w->drv;
        d.ScanID = {Outrunner, Twin, Hot};
        d.Scantag = {0, 0, 0};
        d.Scann = std::move(n);
        d.ScanP = {100, 150, 200};
        d.ScanThr = std::move(thrust);
        d.ScanEta = std::move(eta);
        d.ScanCount = 3;
        for (int id : {Outrunner, Twin, Hot})
            doc->SetEntry("DriveSets", "Imatch", id, 10.0 + id);
    }
    // The drive loses its match mark, and the "Match prop" box lists the marked drives only.
    void Unlist(int id)
    {
        doc->SetEntry("DriveSets", "Imatch", id, 0.0);
        w->CheckMFilter[4]->setEnabled(true);
        w->CheckMFilter[4]->setChecked(true);
        ASSERT_EQ(w->PopupMotors->findData(id), -1);
    }
};

TEST_F(ScanPicks, NearestListedMatchAboveTheThreshold)
{
    Results({7000, 8000, 8000}, {1000, 1500, 2000}, {70, 60, 80});
    // Equal distances: the match met first.
    w->DotClickedn(7500);
    EXPECT_EQ(ShownTag(), Outrunner);
    w->DotClickedn(8100);
    EXPECT_EQ(ShownTag(), Twin);
    // Below the threshold a match is passed over by speed clicks.
    w->MinEta = 65;
    w->DotClickedn(8000);
    EXPECT_EQ(ShownTag(), Hot) << "Twin (60 %) is passed over although met first";
    w->DotClickedn(7400);
    EXPECT_EQ(ShownTag(), Outrunner);
    // A drive the picker does not list is never picked, nor any other in its place.
    Unlist(Outrunner);
    Globals::SetToTag(w->PopupMotors, Twin);
    w->MinEta = 90;
    w->DotClickedn(7000);
    EXPECT_EQ(ShownTag(), Twin);
}

TEST_F(ScanPicks, EfficiencyClickLowersTheThresholdAndDragSetsIt)
{
    Results({7000, 8000, 9000}, {1000, 1500, 2000}, {70, 60, 80});
    w->MinEta = 75;
    w->DotClickedEta(61);  // a grey marker
    EXPECT_EQ(w->MinEta, 60);
    EXPECT_EQ(ShownTag(), Twin);
    w->DotClickedEta(79);  // never raises it
    EXPECT_EQ(w->MinEta, 60);
    EXPECT_EQ(ShownTag(), Hot);
    w->DotSetMinEta(71);
    EXPECT_EQ(w->MinEta, 70);
    EXPECT_EQ(ShownTag(), Outrunner) << "a drag may choose the first match";
    w->DotSetMinEta(59);
    EXPECT_EQ(w->MinEta, 60);

    // Without results nothing changes.
    w->drv->ScanCount = 0;
    w->DotSetMinEta(80);
    w->DotClickedEta(80);
    w->DotClickedn(9000);
    EXPECT_EQ(w->MinEta, 60);
    EXPECT_EQ(ShownTag(), Twin);
}

TEST_F(ScanPicks, ThrustBandMarksTheMatchesOutsideFivePercent)
{
    // T = 1000 g: 1050 (exactly 1.05 T) lies outside the band, 960 inside.
    Results({7000, 8000, 9000}, {1000, 1050, 960}, {70, 70, 70});
    w->DotClickedThrust(990);
    EXPECT_EQ(Imatch(Outrunner), 11);
    EXPECT_EQ(Imatch(Twin), 10012);
    EXPECT_EQ(Imatch(Hot), 13);
    EXPECT_TRUE(w->ShowScantagged);
    EXPECT_EQ(ShownTag(), Outrunner);
    // A second click: its band alone is in force.
    w->DotClickedThrust(1040);
    EXPECT_EQ(Imatch(Outrunner), 11);
    EXPECT_EQ(Imatch(Twin), 12);
    EXPECT_EQ(Imatch(Hot), 10013);
    EXPECT_EQ(ShownTag(), Twin);
    // Entering the scan view again takes the marks off.
    w->ScanRestore();
    EXPECT_EQ(Imatch(Hot), 13);
    EXPECT_EQ(Imatch(Twin), 12);
}

TEST_F(ScanPicks, ThrustClickWithoutThrustConstantsDoesNothing)
{
    Results({7000, 8000, 9000}, {0, 0, 0}, {70, 70, 70});
    Globals::SetToTag(w->PopupMotors, Hot);
    w->DotClickedThrust(0);
    EXPECT_EQ(Imatch(Outrunner), 11);
    EXPECT_FALSE(w->ShowScantagged);
    EXPECT_EQ(ShownTag(), Hot);
}

TEST(ScanLabels, CountAndSelect)
{
    EXPECT_EQ(MotorScan::CountText(7, true, false), "7(f) motors matching");
    EXPECT_EQ(MotorScan::CountText(0, false, false), "0 motors matching");
    EXPECT_EQ(MotorScan::CountText(3, false, true), "3 motors matching (stopped)");
    EXPECT_TRUE(MotorScan::Select(" where Motors.meas>1")
                    .endsWith("FROM DriveSets INNER JOIN Motors ON (DriveSets.mot_id = Motors.myid)  where Motors.meas>1"));
}

}
