// Recalc All: every motor's constants from its measured points, in one transaction.

#include "model/RecalcAll.h"
#include "RecordingProgress.h"

#include "DriveFixture.h"

#include <ostream>

bool operator==(const RecalcResult& a, const RecalcResult& b) { return a.outcome == b.outcome && a.motors == b.motors; }
void PrintTo(const RecalcResult& r, std::ostream* os) { *os << "outcome " << r.outcome << ", " << r.motors << " motors"; }

namespace {

RecalcResult Recalculated(int motors) { return {RecalcResult::Recalculated, motors}; }
RecalcResult Outcome(RecalcResult::Outcome outcome) { return {outcome, 0}; }

class RecalcTest : public DriveTest {
protected:
    RecalcTest()
    {
        // Motor 2: measured on a controller that no longer exists; both wait for evaluation.
        Insert("Motors", {"myid", "Name", "meas", "Imax", "mgear_id", "mesc_id", "kV", "Rm", "kL"},
               {2, "Outrunner B", 6, 30.0, 1, 99, 1000.0, 0.05, 0.0});
        AddPoints(2, {{11.0, 1.2, 10300, true}, {8.0, 0.9, 7480, true}, {11.0, 10, 9600, false},
                      {11.0, 15, 9200, false}, {10.0, 20, 8000, false}, {10.5, 25, 8200, false}});
        db.Execute("update Motors set kL=0");
        db.Commit();
    }
};

TEST_F(RecalcTest, EveryMotorIsEvaluatedAndStored)
{
    RecordingProgress progress;
    EXPECT_EQ(RecalcAllMotors(db, progress), Recalculated(2));
    EXPECT_EQ(progress.begun, QStringList{"2:Re-calculating all motors..."});
    EXPECT_EQ(progress.steps, QStringList({"0:Outrunner A", "1:Outrunner B"}))
        << "the bar shows the motors finished before the one named";
    EXPECT_EQ(db.Count("select myid from Motors where kL>0"), 2);
    EXPECT_EQ(Cell("select mesc_id from Motors where myid=2").toInt(), 0) << "the missing controller is dropped";
    EXPECT_EQ(Cell("select mesc_id from Motors where myid=1").toInt(), Esc);
    EXPECT_EQ(Cell("select meas from Motors where myid=2").toInt(), 6);
}

TEST_F(RecalcTest, StopEndsAfterTheMotorInHandAndStoresNothing)
{
    RecordingProgress progress;
    progress.cancelAfterSteps = 1;
    EXPECT_EQ(RecalcAllMotors(db, progress), Outcome(RecalcResult::Stopped));
    EXPECT_EQ(progress.steps, QStringList{"0:Outrunner A"});
    EXPECT_EQ(db.Count("select myid from Motors where kL>0"), 0) << "the motor evaluated before the stop is undone";

    // The next run is not stopped and stores both.
    RecordingProgress again;
    EXPECT_EQ(RecalcAllMotors(db, again), Recalculated(2));
    EXPECT_EQ(db.Count("select myid from Motors where kL>0"), 2);
}

TEST_F(RecalcTest, AFailedWriteUndoesTheWholeRun)
{
    // Motor 2 has its measured points refused: motor 1 was stored before it in the run.
    db.Execute("create trigger refuse before insert on MData when new.motor_id=2 "
               "begin select raise(abort, 'points locked'); end");
    db.Execute("create trigger refuse2 before update on MData when new.motor_id=2 "
               "begin select raise(abort, 'points locked'); end");
    db.Commit();
    RecordingProgress progress;
    EXPECT_EQ(RecalcAllMotors(db, progress), Outcome(RecalcResult::NotStored));
    EXPECT_EQ(db.Count("select myid from Motors where kL>0"), 0);

    db.Execute("drop trigger refuse");
    db.Execute("drop trigger refuse2");
    db.Commit();
    EXPECT_EQ(RecalcAllMotors(db, NoProgress::Shared()), Recalculated(2));
    EXPECT_EQ(db.Count("select myid from Motors where kL>0"), 2);
}

TEST_F(RecalcTest, RunsWithoutAnyWindowOnTheQuietProgress)
{
    EXPECT_EQ(RecalcAllMotors(db, NoProgress::Shared()), Recalculated(2));
    EXPECT_EQ(db.Count("select myid from Motors where kL>0"), 2);
}

TEST_F(RecalcTest, EmptyTableAndFailedSelection)
{
    RecordingProgress progress;
    db.Execute("delete from Motors");
    EXPECT_EQ(RecalcAllMotors(db, progress), Recalculated(0));
    EXPECT_EQ(progress.begun, QStringList{"0:Re-calculating all motors..."});
    db.Execute("drop table Motors");
    progress.begun.clear();
    EXPECT_EQ(RecalcAllMotors(db, progress), Outcome(RecalcResult::NotRead));
    EXPECT_TRUE(progress.begun.isEmpty()) << "nothing is begun when the motors cannot be selected";
}

}
