// Recalc All: every motor's constants from its measured points, in one transaction.

#include "model/RecalcAll.h"
#include "RecordingProgress.h"

#include "DriveFixture.h"

#include "core/RowStream.h"
#include "model/Motor.h"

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
    EXPECT_EQ(progress.steps.mid(0, 2), QStringList({"0:Outrunner A", "1:Outrunner B"}))
        << "the bar shows the motors finished before the one named";
    // Then the looks of its commit, every motor done.
    ASSERT_GT(progress.steps.size(), 2);
    for (const QString& look : progress.steps.mid(2))
        EXPECT_EQ(look, "2:");
    EXPECT_EQ(db.Count("select myid from Motors where kL>0"), 2);
    EXPECT_EQ(Cell("select mesc_id from Motors where myid=2").toInt(), 0) << "the missing controller is dropped";
    EXPECT_EQ(Cell("select mesc_id from Motors where myid=1").toInt(), Esc);
    EXPECT_EQ(Cell("select meas from Motors where myid=2").toInt(), 6);
}

// Columns of every row of a table with the storage class of each value, in rowid order.
QStringList Rows(ClassDB& db, const QString& table, const QString& columns = "*")
{
    QStringList rows;
    RowStream row(db, "select rowid," + columns + " from " + table + " order by rowid");
    while (row.Next()) {
        QStringList values;
        for (int c = 0; c < row.Columns(); ++c)
            values << QString::number(row.Type(c)) + ":" + row.Value(c).toString();
        rows << values.join(',');
    }
    return rows;
}

TEST_F(RecalcTest, StoresWhatEachMotorsOwnEvaluationStoresAndLeavesTheRestOfItsRow)
{
    Globals::SetClock([] { return QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7)); });
    // Motor 3: seven rows of points, one more than the slots, a time stamp that is no
    // date, and its first points held as a store writes them. Motor 4: two rows of one
    // id. Motor 5: no points at all.
    Insert("Motors", {"myid", "Name", "meas", "Imax", "mgear_id", "mesc_id", "kV", "Rm", "kL", "ts", "StatDia"},
           {3, "Seven", 7, 40.0, Gear2, Esc, 900.0, 0.04, 0.0, "yesterday", "28"});
    const double U[] = {11.0, 8.0, 11.0, 11.0, 10.0, 10.5, 10.0}, I[] = {1.2, 0.9, 10, 15, 20, 25, 22},
                 n[] = {10300, 7480, 9600, 9200, 8000, 8200, 7900};
    for (int k = 0; k < 7; ++k)
        Insert("MData", {"myid", "tbs", "motor_id", "U", "I", "n", "IsNoLoad", "prop_id", "Alt", "Temp"},
               {100 + k, 0, 3, U[k], I[k], n[k], k < 2 ? 1 : 0, k < 2 ? 0 : Prop10x6, k < 3 ? 300 : 301.4, 20.5});
    Insert("Motors", {"myid", "Name", "meas", "Imax", "mgear_id", "mesc_id", "kV", "Rm", "kL"},
           {4, "Twin", 3, 30.0, 1, 3, 1200.0, 0.05, 0.0});
    Insert("Motors", {"myid", "Name", "meas", "Imax", "mgear_id", "mesc_id", "kV", "Rm", "kL"},
           {4, "Twin again", 3, 30.0, 1, 3, 1300.0, 0.06, 0.0});
    AddPoints(4, {{12.0, 1.0, 13000, true}, {12.0, 12, 12000, false}, {11.5, 18, 11200, false}});
    Insert("Motors", {"myid", "Name", "meas", "Imax", "kV", "Rm", "kL"}, {5, "Bare", 0, 20.0, 800.0, 0.1, 0.0});
    db.Commit();

    // The columns an evaluation changes, and the others.
    const QString evaluated = "myid,kV,Rm,K,MvK,kL,meas,mesc_id,ts";
    const QString others = "tbs,Name,Rem,custom,match,StatDia,StatH,Turns,WireDia,Delta,Imax,Weight,mgear_id";
    const QStringList before = Rows(db, "Motors", others);
    // What every motor's own evaluation, stored by itself, leaves in the tables.
    QStringList motors, points;
    {
        ClassDB::Batch each(db);
        for (int id : {1, 2, 3, 4, 5}) {
            Motor m(&db);
            ASSERT_EQ(m.DB2M(id), id);
            m.meas = m.DB2A(id);
            m.SetMeasuringController();
            if (m.EvaluatePoints()) {
                ASSERT_TRUE(m.StoreEvaluation());
            }
        }
        motors = Rows(db, "Motors", evaluated);
        points = Rows(db, "MData");
        each.Rollback();
    }
    ASSERT_NE(Rows(db, "Motors", evaluated), motors);

    EXPECT_EQ(RecalcAllMotors(db, NoProgress::Shared()), Recalculated(6));
    EXPECT_EQ(Rows(db, "Motors", evaluated), motors);
    EXPECT_EQ(Rows(db, "MData"), points);
    EXPECT_EQ(db.Count("select myid from MData where motor_id=3"), 6) << "the row beyond the slots goes, as before";
    // The motors read in one pass keep what the evaluation does not change as stored;
    // motor 3 (its points beyond the slots) and the rows of motor 4 are stored whole.
    const QStringList after = Rows(db, "Motors", others);
    ASSERT_EQ(after.size(), 6);
    for (int row : {0, 1, 5})
        EXPECT_EQ(after[row], before[row]) << "what the evaluation does not change stays as stored";
    Globals::SetClock({});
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

// Stop while the run is written to the file, at its commit's first look (every motor
// done, no motor named): until the motors are being written a Stop undoes the run.
TEST_F(RecalcTest, StopAsTheRunIsWrittenUndoesIt)
{
    struct AtTheCommit final : Progress {
        bool pressed = false;
        void Begin(int, const QString&) override {}
        void Step(int reached, const QString& item) override { pressed = pressed || (reached == 2 && item.isEmpty()); }
        bool Cancelled() const override { return pressed; }
    } progress;
    EXPECT_EQ(RecalcAllMotors(db, progress), Outcome(RecalcResult::Stopped));
    EXPECT_TRUE(progress.pressed) << "the commit did not look at Stop";
    EXPECT_EQ(db.Count("select myid from Motors where kL>0"), 0);

    EXPECT_EQ(RecalcAllMotors(db, NoProgress::Shared()), Recalculated(2));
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
