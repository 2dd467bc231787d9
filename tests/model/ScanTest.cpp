// Propeller suggestions, thrust estimates and the scan of the stored drives.
#include "DriveFixture.h"
#include "RecordingProgress.h"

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
