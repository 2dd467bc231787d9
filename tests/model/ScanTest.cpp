// Propeller suggestions, thrust estimates and the scan of the stored drives.
#include "DriveFixture.h"
#include "RecordingProgress.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

using Suggestions = DriveTest;

TEST_F(Suggestions, SpeedWindowOfFittingPropellers)
{
    DriveSet d(&host, &db);
    d.HasKennwerte = true;
    d.n_Imax = 9000;
    d.Pout_Imax = 300;
    d.IndexAtEtamax = 3;
    d.n[3] = 12000;
    d.Pout[3] = 80;
    EXPECT_EQ(d.n100WRange(), (SpeedRange{6240, 12927}));
    d.Pout[3] = 4000;  // the window closes
    EXPECT_EQ(d.n100WRange(), std::nullopt);
    d.Pout_Imax = 0;  // no power at the limit: no number, no condition
    EXPECT_EQ(d.n100WRange(), std::nullopt);

    d.Pout[3] = 80;
    d.p.maxn = 20000;
    const struct { double n; bool within; } speeds[] = {
        {9300, true}, {12000, true}, {9299.9, false}, {12000.1, false}};
    for (const auto& s : speeds) {
        d.Prop_n = s.n;
        EXPECT_EQ(d.WithinRange(), s.within) << s.n;
    }
    d.p.maxn = 12000;
    d.Prop_n = 12000;
    EXPECT_FALSE(d.WithinRange());
}

TEST_F(Suggestions, EstimatedThrustFromMomentumOrAFoldingSibling)
{
    DriveSet d(&host, &db);
    d.p.Name = "Sport's";
    d.p.Dia = 10;
    d.p.Pitch = 6;
    d.Prop_Pout = 100;
    EXPECT_NEAR(d.EstimatedThrust(1.225), 764.02, 0.005);
    d.p.Pitch = 4;
    EXPECT_NEAR(d.EstimatedThrust(1.225), 882.22, 0.005);

    Insert("Props", {"myid", "Name", "Dia", "Pitch", "a", "b", "Folder", "Hub"},
           {30, "Sport's", 10.0, 6.0, 8.0, 2.0, 1, 40.0});
    d.p.Pitch = 6;
    d.p.Hub = 42;
    d.Prop_n = 9000;
    EXPECT_NEAR(d.EstimatedThrust(1.225), 658.24, 0.005);
    EXPECT_DOUBLE_EQ(d.EstimatedThrust(1.225), 8 * 81 * (256.0 / 254) * (256.0 / 254));
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(Suggestions, AverageVoltageOfTheLoadedPoints)
{
    DriveSet d(&host, &db);
    Auswertung& a = d.m.a;
    a.Um = {9, 9, 10, 12, 0, 0, 0};
    a.IsNoLoad = {true, true, false, false, false, false, false};
    d.m.meas = 4;
    EXPECT_DOUBLE_EQ(d.AverageU(), 11);
    d.m.meas = 1;
    EXPECT_DOUBLE_EQ(d.AverageU(), 9);
    d.m.meas = 2;  // no loaded point from 1 on: no voltage
    EXPECT_EQ(d.AverageU(), 0);
    d.m.meas = 0;
    EXPECT_EQ(d.AverageU(), 0);
}

class Scan : public DriveTest {
protected:
    Scan()
    {
        // A twin of motor 1 stored with another controller, and a fast motor the
        // 10x6 overloads.
        AddMotor(2, "Twin", 1000, 0.05, 30);
        AddPoints(2, {{11.0, 1.2, 10300, true}, {11.0, 10, 9600, false}, {10.0, 20, 8000, false}});
        AddDrive(2, "Twin", 2, 3, Pack, 1, Prop10x6, 11.1);
        AddMotor(3, "Hot", 2500, 0.02, 30);
        AddDrive(3, "Hot", 3, Esc, Pack, 1, Prop10x6, 11.1);
        db.Execute("update DriveSets set Imatch=0");
        scanner.LoadDrv(&host, 1);
    }

    // Every stored drive, in id order.
    int ScanAll(Progress& with) { return scanner.ScanDrives(" ORDER BY DriveSets.myid", {}, with, 1.225); }

    DriveSet scanner{&host, &db};
    RecordingProgress progress;
};

TEST_F(Scan, MarksExactlyTheMatchingDrivesAndLeavesTheirComponents)
{
    EXPECT_EQ(ScanAll(progress), 2);
    EXPECT_EQ(scanner.ScanID, (std::vector<int>{1, 2}));
    EXPECT_EQ(scanner.Scantag, (std::vector<int>{0, 0}));
    ASSERT_EQ(scanner.Scann.size(), 2u);
    EXPECT_EQ(scanner.ScanP.size(), 2u);
    EXPECT_EQ(scanner.ScanThr.size(), 2u);
    EXPECT_EQ(scanner.ScanEta.size(), 2u);
    EXPECT_FALSE(scanner.ScanStopped);

    // The same drive computed alone gives the scan's figures.
    DriveSet alone(&host, &db);
    alone.LoadDrv(&host, 1);
    alone.CalculateOp();
    EXPECT_NEAR(scanner.Scann[0], alone.Prop_n, 1e-9 * alone.Prop_n);
    EXPECT_GT(Cell("select Imatch from DriveSets where myid=1").toDouble(), 0);
    EXPECT_NEAR(Cell("select Imatch from DriveSets where myid=1").toDouble(), alone.Prop_I, 1e-9);
    EXPECT_GT(Cell("select Imatch from DriveSets where myid=2").toDouble(), 0);
    EXPECT_EQ(Cell("select Imatch from DriveSets where myid=3").toDouble(), 0);
    // The twin was computed with the controller it was measured with, but its stored
    // drive keeps its own.
    EXPECT_EQ(Cell("select esc_id from DriveSets where myid=2").toInt(), 3);

    // The rows are counted first (a bar without an end), then every row is one step; the
    // item in hand is the last match.
    EXPECT_EQ(progress.begun, QStringList({"0:Scanning motor database ...", "3:Scanning motor database ..."}));
    EXPECT_EQ(progress.steps, (QStringList{"1:Matching: Outrunner A", "2:Matching: Twin", "3:Matching: Twin"}));
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(Scan, CancelledOrWithoutPropellerFindsNothing)
{
    scanner.ScanID = {7};
    progress.cancelAfterSteps = 0;
    EXPECT_EQ(ScanAll(progress), 0);
    EXPECT_TRUE(scanner.ScanID.empty());
    EXPECT_TRUE(progress.steps.empty());
    EXPECT_TRUE(scanner.ScanStopped);

    scanner.LoadProp(0);
    scanner.Prop_n = 0;
    NoProgress quiet;
    EXPECT_EQ(ScanAll(quiet), 0);
    EXPECT_EQ(db.Count("select * from DriveSets where Imatch<>0"), 0);
}

TEST_F(Scan, CancellingEndsAfterTheRowInHandWithItsMatchKept)
{
    progress.cancelAfterSteps = 1;
    EXPECT_EQ(ScanAll(progress), 1);
    EXPECT_EQ(scanner.ScanID, std::vector<int>{1});
    EXPECT_TRUE(scanner.ScanStopped) << "the rows after the stop are left";
    EXPECT_GT(Cell("select Imatch from DriveSets where myid=1").toDouble(), 0);
    EXPECT_EQ(Cell("select Imatch from DriveSets where myid=2").toDouble(), 0);
}

// ---- Stop heard at every step of a scan ----

// A progress that presses Stop at the first step `when` holds of, told what the scan
// showed until then: its Begins and steps as RecordingProgress records them, the total
// of its last Begin. The press also lets go of the reading threads a test holds back.
class PressingProgress final : public Progress {
public:
    std::function<bool(const PressingProgress&, const QString& step)> when;
    QStringList begun, steps;
    int total = -1;

    void Begin(int t, const QString& headline) override
    {
        total = t;
        begun << QString::number(t) + ":" + headline;
    }
    void Step(int reached, const QString& item) override
    {
        const QString step = QString::number(reached) + ":" + item;
        if (!Cancelled() && when && when(*this, step)) {
            const std::lock_guard lock(mutex_);
            pressed_ = true;
            stepsBeforePress = steps;
            pressedNow_.notify_all();
        }
        steps << step;
    }
    bool Cancelled() const override
    {
        const std::lock_guard lock(mutex_);
        return pressed_;
    }
    // Holds a reading thread back until Stop is pressed, or at the latest `limit` (so that
    // a scan deaf while it waits ends, and is found out); whether the press let it go.
    bool HoldUntilPressed(std::chrono::seconds limit)
    {
        std::unique_lock lock(mutex_);
        return pressedNow_.wait_for(lock, limit, [this] { return pressed_; });
    }
    QStringList stepsBeforePress;

private:
    mutable std::mutex mutex_;
    std::condition_variable pressedNow_;
    bool pressed_ = false;
};

class ScanStop : public Scan {
protected:
    // The fixture's three drives copied until there are 3 * 2^doublings (two of every three
    // match).
    void Drives(int doublings)
    {
        for (int drives = 3, i = 0; i < doublings; drives *= 2, ++i)
            ASSERT_TRUE(db.Execute("insert into DriveSets(myid, Name, mot_id, esc_id, bat_id, prop_id, gear_id, "
                                   "last_U, Imatch) select myid+?, Name, mot_id, esc_id, bat_id, prop_id, gear_id, "
                                   "last_U, 0 from DriveSets",
                                   {drives}));
    }
    int Marked() { return db.Count("select * from DriveSets where Imatch<>0"); }
    // As Match Prop scans: the marks of the scan one change, committed once (a thousand
    // commits of their own would each wait for the disk).
    int ScanAll(Progress& with)
    {
        ClassDB::Batch marks(db);
        const int found = Scan::ScanAll(with);
        if (found >= 0)
            EXPECT_TRUE(marks.Commit());
        return found;
    }

    PressingProgress pressing;
    const int chunkRows = DriveSet::ScanChunkRows;
    ~ScanStop() override
    {
        DriveSet::ScanChunkRows = chunkRows;
        DriveSet::BeforeRangeRead = nullptr;
    }
};

// While the rows are counted (a bar without an end): Stop pressed then ends the count; the
// scan has matched nothing and marked nothing, and never began on its rows.
TEST_F(ScanStop, WhileTheRowsAreCounted)
{
    Drives(10);
    pressing.when = [](const PressingProgress&, const QString&) { return true; };
    EXPECT_EQ(ScanAll(pressing), 0);
    EXPECT_TRUE(scanner.ScanStopped);
    EXPECT_EQ(pressing.begun, QStringList{"0:Scanning motor database ..."});
    EXPECT_TRUE(scanner.ScanID.empty());
    EXPECT_EQ(Marked(), 0);
    EXPECT_TRUE(dialogs.log.empty());
}

// While the scan waits for the first range its threads read (held back here until the
// press): it keeps looking at Stop, and the press ends it before any row is taken.
TEST_F(ScanStop, WhileItWaitsForItsThreadsRange)
{
    Drives(5);
    DriveSet::ScanChunkRows = 16;  // 96 rows are read over ranges
    bool letGoByThePress = true;
    std::mutex noted;
    DriveSet::BeforeRangeRead = [&] {
        const bool byPress = pressing.HoldUntilPressed(std::chrono::seconds(20));
        const std::lock_guard lock(noted);
        letGoByThePress = letGoByThePress && byPress;
    };
    // The fifth look once the rows are counted: the marks' clearing over 96 rows looks
    // once at most, the rest are the waiting's.
    int looks = 0;
    pressing.when = [&looks](const PressingProgress& p, const QString&) { return p.total > 0 && ++looks == 5; };
    {
        // As the window scans: in the transaction of its marks, nothing written before.
        ClassDB::Batch marks(db);
        EXPECT_EQ(scanner.ScanDrives(QString(), {}, pressing, 1.225), 0);
        EXPECT_TRUE(marks.Commit());
    }
    EXPECT_TRUE(pressing.Cancelled());
    {
        const std::lock_guard lock(noted);
        EXPECT_TRUE(letGoByThePress) << "the scan did not hear Stop while it waited";
    }
    EXPECT_EQ(pressing.begun.last(), "96:Scanning motor database ...");
    for (const QString& step : pressing.stepsBeforePress)
        EXPECT_EQ(step, "0:") << "no row was taken before the press";
    EXPECT_TRUE(scanner.ScanStopped);
    EXPECT_TRUE(scanner.ScanID.empty());
    EXPECT_EQ(Marked(), 0);
}

// While the marks are stored, every row taken: the scan looks at Stop between their parts,
// and the press came as it ended. The scan is whole, every match is marked.
TEST_F(ScanStop, WhileItStoresItsMarks)
{
    Drives(9);
    // A look: the step of the last row told again once every row is taken.
    pressing.when = [](const PressingProgress& p, const QString& step) {
        return p.total > 0 && !p.steps.isEmpty() && p.steps.last() == step
               && step.startsWith(QString::number(p.total) + ":");
    };
    EXPECT_EQ(ScanAll(pressing), 1024);
    EXPECT_TRUE(pressing.Cancelled()) << "the scan did not look at Stop while it stored its marks";
    EXPECT_FALSE(scanner.ScanStopped);
    EXPECT_EQ(Marked(), 1024);
    EXPECT_EQ(int(scanner.ScanID.size()), 1024);
}

// This test program has no window system at all: the scan needs none.
TEST_F(Scan, RunsWithoutAnyWindowOnTheQuietProgress)
{
    EXPECT_EQ(scanner.ScanDrives(" ORDER BY DriveSets.myid", {}, NoProgress::Shared(), 1.225), 2);
    EXPECT_FALSE(scanner.ScanStopped);
    EXPECT_EQ(db.Count("select * from DriveSets where Imatch<>0"), 2);
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(Scan, AComputationErrorEndsTheScan)
{
    db.Execute("update Motors set Name='Broken' where myid=1");
    scanner.p.pc = -5;
    EXPECT_EQ(ScanAll(progress), 0);
    EXPECT_EQ(host.errors, QStringList{"Broken: Computation error"});
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_TRUE(progress.steps.empty());
}

}
