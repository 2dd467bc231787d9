// The motor editor's work on the database without its window: the checks of the
// measured points, the constants of a motor with fewer than two points, the save of a
// motor with its points and drive row in one transaction, and the delete through the
// record operations with the points and drives the motor owns.

#include "ModelFixture.h"
#include "model/Motor.h"
#include "model/MotorOps.h"
#include "model/RecordOps.h"
#include "Points.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Points pass through the checks of MotorOps, and whole motors through MotorOps::Store and
// RecordOps::Delete, against a temporary database. A save evaluates the motor where needed, then
// writes Motors, MData and DriveSets as one unit; a delete removes the rows of the same three
// tables as one unit. Triggers that raise an error make one table at a time refuse, and row counts
// before and after show that nothing was half done. A refusal text marks input that cannot be
// used, while a failed write leaves the text empty and reports through the dialogs.
constexpr double RadPerRpm = std::numbers::pi / 30;

// A point as the editor's table holds it: volts, rpm, amperes.
struct Line {
    double U, n, I;
};

// Fills the slots from the front, turns rpm into rad/s and marks the first line as the no-load
// point. Starting from an empty set matters because some tests reuse one Auswertung. The caller
// passes at most six lines, one for each slot.
void SetLines(Auswertung& a, std::initializer_list<Line> lines)
{
    SetPoints(a, {});
    size_t k = 0;
    for (const Line& l : lines) {
        a.Um[k] = l.U;
        a.Om[k] = l.n * RadPerRpm;
        a.Im[k] = l.I;
        ++k;
    }
    a.mpt = static_cast<int>(k);
    a.IsNoLoad[0] = true;
}

// The expected R follows 1.5 * Rm + 0.003, so 0.1 gives 0.153 and 0 gives 0.003. In the first case
// 10 V - 1 A * 0.153 leaves 9.847 V, Kv is 3000 / 9.847 = 304.661, and ke is 30 / (pi * Kv) =
// 0.031344.
TEST(MotorChecks, FewerThanTwoPointsTakeTheirConstantsFromRmKvAndTheFirstPoint)
{
    const struct {
        double U, n, I, Rm, Kv;
        bool refused;
        double R, KvOut, ke;
    } cases[] = {
        {10, 3000, 1, 0.1, 0, false, 0.153, 304.661, 0.0313440},
        {10, 0, 1, 0.1, 1000, false, 0.153, 1000, 0.0095493},   // no speed: the registered Kv stays
        {10, 0, 1, 0.1, 0, true, 0.153, 0, 0},                  // neither speed nor Kv
        {10, 0, 1, 0, 1000, false, 0.003, 1000, 0.0095493},     // Rm 0 still has the wiring
        {0.153, 3000, 1, 0.1, 0, true, 0.153, 0, 0},            // the voltage all lost in R: no finite Kv
        {0.1, 3000, 1, 0.1, 0, true, 0.153, 0, 0},              // less than the drop: Kv below 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.U << " V " << c.n << " rpm Kv " << c.Kv);
        Motor m(nullptr);
        SetLines(m.a, {{c.U, c.n, c.I}});
        m.Rm = c.Rm;
        m.Kv = c.Kv;
        // A value other than 0, so that the check below proves the call resets K.
        m.K = 1;
        const QString refusal = MotorOps::DeriveFromFirstPoint(m);
        EXPECT_EQ(refusal.isEmpty(), !c.refused) << refusal.toStdString();
        if (c.refused) {
            EXPECT_EQ(refusal, "You must register Kv and Rm, if no further measurement data are available");
            continue;
        }
        EXPECT_NEAR(m.R, c.R, 1e-12);
        EXPECT_EQ(m.K, 0);
        // The tolerances here and for ke are half a unit of the last digit written in the table of
        // cases.
        EXPECT_NEAR(m.Kv, c.KvOut, 5e-4);
        EXPECT_NEAR(m.ke, c.ke, 5e-8);
    }
}

// Lines are counted from 1 in the messages, while the slots count from 0. A value outside its
// range gets the range text, and an exact 0 gets the text that it must be above 0. With several
// faults in one line the voltage is named first, as for the line of three zeros. A NaN compares
// false with every limit, so it is caught only by asking whether a value lies inside the range.
// Equal lines are found even when they are not neighbours.
TEST(MotorChecks, APointNoMeasurementCanHaveIsRefusedByItsLine)
{
    const double Huge = 1e308, Inf = std::numeric_limits<double>::infinity(),
                 NaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::initializer_list<Line> lines;
        const char* refusal;   // "" accepted
    } cases[] = {
        {{{10, 10000, 1}}, ""},
        {{{10, 0, 1}}, ""},   // one point: Kv is registered instead
        {{{10, 10000, 1}, {10, 9000, 10}, {9.8, 8000, 20}}, ""},
        {{{10, 0, 1}, {10, 9000, 10}}, "Line 1: the speed must be above 0."},
        {{{10, 10000, 1}, {10, 0, 10}}, "Line 2: the speed must be above 0."},
        {{{10, 10000, 1}, {10, 9000, 0}}, "Line 2: the current must be above 0."},
        {{{10, 10000, 1}, {0, 0, 0}, {10, 8000, 20}}, "Line 2: the voltage must be above 0."},
        {{{10, 10000, 1}, {-10, 9000, 10}}, "Line 2: the voltage must lie between 0 and 1000 V."},
        {{{10, 10000, 1}, {10, -9000, 10}}, "Line 2: the speed must lie between 0 and 1000000 rpm."},
        {{{10, 10000, 1}, {10, 9000, -10}}, "Line 2: the current must lie between 0 and 2000 A."},
        {{{10, 10000, 1}, {Huge, 9000, 10}}, "Line 2: the voltage must lie between 0 and 1000 V."},
        {{{10, 10000, 1}, {10, Huge, 10}}, "Line 2: the speed must lie between 0 and 1000000 rpm."},
        {{{10, 10000, 1}, {10, 9000, Huge}}, "Line 2: the current must lie between 0 and 2000 A."},
        {{{10, 10000, 1}, {10, 9000, Inf}}, "Line 2: the current must lie between 0 and 2000 A."},
        {{{10, 10000, 1}, {NaN, 9000, 10}}, "Line 2: the voltage must lie between 0 and 1000 V."},
        {{{10, 10000, 1}, {10, 9000, 10}, {10, 8000, 20}, {10, 9000, 10}}, "Lines 2 and 4 hold the same measurement."},
    };
    for (const auto& c : cases) {
        Auswertung a;
        SetLines(a, c.lines);
        // The count passed in decides how many slots are looked at, and whether a speed of 0 is
        // allowed: one point may have it, two or more may not.
        EXPECT_EQ(MotorOps::PointsRefusal(a, a.mpt), QString(c.refusal)) << c.refusal;
    }

    // Altitude and temperature are checked too; the check sees only the points in use.
    Auswertung a;
    SetLines(a, {{10, 10000, 1}, {10, 9000, 10}});
    a.Alt[1] = Huge;
    EXPECT_EQ(MotorOps::PointValueRefusal(a, 2), "Line 2: the altitude must lie between -1000 and 20000 m.");
    // Back to a valid altitude, otherwise its message would hide the one for the temperature.
    a.Alt[1] = 300;
    a.Temp[1] = -Inf;
    EXPECT_EQ(MotorOps::PointValueRefusal(a, 2), "Line 2: the temperature must lie between -100 and 200 \u00B0C.");
    EXPECT_EQ(MotorOps::PointValueRefusal(a, 1), "");

    // Zero or negative voltage and zero current are refused. A speed of 0 passes, as the last case
    // shows, because Kv can be registered instead.
    for (const Line first : {Line{0, 3000, 1}, Line{10, 3000, 0}, Line{-1, 3000, 1}}) {
        SetLines(a, {first});
        EXPECT_EQ(MotorOps::FirstSetRefusal(a), "You must at least register no load voltage and current in the first set.");
    }
    SetLines(a, {{10, 0, 1}});
    EXPECT_EQ(MotorOps::FirstSetRefusal(a), "");
}

// ---------------------------------------------------------------------------
// Save and delete
// ---------------------------------------------------------------------------

class MotorSave : public ModelTest {
protected:
    // The rows that a saved motor and its default drive refer to: gear 1, controller 2 and battery
    // 1. They are committed so that the rollback of a failed save leaves them in place.
    MotorSave()
    {
        Insert("Gear", {"myid", "Name", "ratG", "EtaG"}, {1, " Direct drive", 1.0, 1.0});
        Insert("ESC", {"myid", "Name", "Imax", "R"}, {2, "Hawk 40", 40.0, 8.0});
        Insert("Batteries", {"myid", "Name", "Volt"}, {1, " Constant voltage", 1.0});
        db.Commit();
        m.Name = "Test motor";
        m.mgear_id = 1;
        m.mesc_id = 2;
        m.ts = "2024-03-04 05:06:07";
        dialogs.Clear();
    }
    // The condition is appended directly to the table name, so it has to begin with a space.
    int Rows(const char* table, const QString& where = {}, const QVariantList& values = {})
    {
        return db.Count(QStringLiteral("select * from ") + table + where, values);
    }
    // A motor with six points of a known model.
    void SixPoints()
    {
        SetExactPoints(m.a, 0.005, 0.05, 0.00001);
        m.a.IsNoLoad[0] = true;
        // The motor and its point set each hold a count, and both must be set for the points to be
        // evaluated and stored.
        m.meas = m.a.mpt = 6;
    }

    Motor m{&db};
};

TEST_F(MotorSave, AMotorWithOnePointIsStoredWithItsConstantsPointAndDefaultDrive)
{
    SetLines(m.a, {{10, 3000, 1}});
    m.meas = 1;
    m.Rm = 0.1;
    // Has to come before the save: evaluating a single point keeps ke, R and Kv as they are and
    // derives only the losses from them.
    ASSERT_EQ(MotorOps::DeriveFromFirstPoint(m), "");
    const MotorOps::Result r = MotorOps::Store(db, m);
    ASSERT_TRUE(r.ok) << r.refusal.toStdString();
    ASSERT_EQ(m.id, 1);
    EXPECT_NEAR(Cell("select kV from Motors where myid=1").toDouble(), 304.661, 5e-4);
    EXPECT_EQ(Cell("select Rm from Motors where myid=1").toDouble(), 0.1);
    EXPECT_EQ(Cell("select K from Motors where myid=1").toDouble(), 0);
    EXPECT_NE(m.kL, 0) << "the loss constants are evaluated";
    EXPECT_EQ(Rows("MData", " where motor_id=1"), 1);
    // The speed went in as 3000 rpm, was held in rad/s and is stored in rpm again.
    EXPECT_NEAR(Cell("select n from MData where motor_id=1").toDouble(), 3000, 1e-9);
    // One point without load: the load range is too small to judge.
    EXPECT_TRUE(m.Report.startsWith("The load range is very small."));

    // One row in all, so the look-up by mot_id below cannot pick another drive.
    ASSERT_EQ(Rows("DriveSets"), 1);
    const int drive = Cell("select myid from DriveSets where mot_id=1").toInt();
    EXPECT_EQ(Cell("select Name from DriveSets where myid=?", {drive}).toString(), "Test motor");
    EXPECT_EQ(Cell("select esc_id from DriveSets where myid=?", {drive}).toInt(), 2);
    EXPECT_EQ(Cell("select bat_id from DriveSets where myid=?", {drive}).toInt(), 1);
    EXPECT_EQ(Cell("select gear_id from DriveSets where myid=?", {drive}).toInt(), 1);
    // The drive starts with the voltage of the motor's first point.
    EXPECT_EQ(Cell("select last_U from DriveSets where myid=?", {drive}).toDouble(), 10.0);
    EXPECT_EQ(Cell("select prop_id from DriveSets where myid=?", {drive}).toInt(), 0);

    // The next save renames the drive row and gives it the speed controller; no second row.
    m.Name = "Renamed";
    m.mesc_id = 0;
    // The id from the first save makes this an update. The drive is looked up again by its number,
    // which shows that the same row was changed.
    ASSERT_TRUE(MotorOps::Store(db, m).ok);
    EXPECT_EQ(Rows("DriveSets"), 1);
    EXPECT_EQ(Cell("select Name from DriveSets where myid=?", {drive}).toString(), "Renamed");
    EXPECT_EQ(Cell("select esc_id from DriveSets where myid=?", {drive}).toInt(), 0);
    EXPECT_EQ(Rows("Motors"), 1);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(MotorSave, SixPointsAreEvaluatedAndAGoneControllerIsUnlinked)
{
    SixPoints();
    m.mesc_id = 9;   // no such row
    ASSERT_TRUE(MotorOps::Store(db, m).ok);
    // The tolerance is 2 percent of ke, far wider than for a fit to the bare model, because the
    // voltages are reduced before the fit.
    EXPECT_NEAR(m.ke, 0.005, 1e-4) << "near the model's: the controller's resistance is taken off first";
    EXPECT_EQ(Cell("select Rm from Motors where myid=?", {m.id}).toDouble(), m.Rm);
    EXPECT_NE(m.kL, 0);
    // The link to controller 9 is stored as 0 and the save goes on, so a controller that no longer
    // exists does not block the motor.
    EXPECT_EQ(Cell("select mesc_id from Motors where myid=?", {m.id}).toInt(), 0);
    EXPECT_EQ(Rows("MData", " where motor_id=?", {m.id}), 6);
    EXPECT_EQ(Rows("DriveSets", " where mot_id=?", {m.id}), 1);
}

TEST_F(MotorSave, AFailureAtAnyTableLeavesNothingWrittenAndTheMotorAsItWas)
{
    SixPoints();
    // Copied before anything is saved, so m stays a new motor with id 0 while the copy gets its
    // rows. The loop needs one of each kind.
    Motor stored = m;
    ASSERT_TRUE(MotorOps::Store(db, stored).ok);
    for (const char* table : {"Motors", "MData", "DriveSets"}) {
        for (const bool isNew : {true, false}) {
            SCOPED_TRACE(testing::Message() << table << (isNew ? " new" : " stored"));
            Motor& target = isNew ? m : stored;
            // Without this the stored motor would count as evaluated. It also gives the later
            // check a value that a completed evaluation would have changed.
            target.kL = 0;   // edited: evaluated again
            const int before[] = {Rows("Motors"), Rows("MData"), Rows("DriveSets")};
            const QVariant storedTs = Cell("select ts from Motors where myid=?", {stored.id});
            // A new time stamp makes the update of Motors visible. The old one still in the table
            // afterwards proves that the row was not changed or was put back.
            target.ts = "2025-01-01 00:00:00";
            // A new motor is refused at its insert and a stored one at its update, since saving
            // again rewrites the existing rows in place. With three tables that makes six
            // failures.
            db.Execute(QStringLiteral("create trigger refuse before %1 on %2 begin select raise(abort, 'disk is full'); end")
                           .arg(isNew ? "insert" : "update", table));
            dialogs.Clear();
            // The state to compare with, taken after the edits and before the save.
            const Motor shown = target;
            const MotorOps::Result r = MotorOps::Store(db, target);
            // Dropped before the first assertion, so the refusal cannot reach the next round,
            // which creates a trigger of the same name.
            db.Execute("drop trigger refuse");
            ASSERT_FALSE(r.ok);
            EXPECT_TRUE(r.refusal.isEmpty()) << "a failed write, no refusal";
            EXPECT_TRUE(dialogs.Messages().contains("disk is full"));
            EXPECT_EQ(Rows("Motors"), before[0]);
            EXPECT_EQ(Rows("MData"), before[1]);
            EXPECT_EQ(Rows("DriveSets"), before[2]);
            EXPECT_EQ(Cell("select ts from Motors where myid=?", {stored.id}), storedTs);
            EXPECT_EQ(target.id, shown.id);
            EXPECT_EQ(target.kL, 0) << "the motor in memory is as it was";
            // Row numbers given to new points during the save must be taken back too. If they
            // stayed, the next save would treat rows that do not exist as its own.
            EXPECT_EQ(target.a.id, shown.a.id);
            EXPECT_EQ(target.a.motor_id, shown.a.motor_id);
        }
    }
    // Then both go through.
    ASSERT_TRUE(MotorOps::Store(db, m).ok);
    ASSERT_TRUE(MotorOps::Store(db, stored).ok);
    EXPECT_EQ(Rows("Motors"), 2);
    // Two motors with six points each, and none left over from the failed attempts.
    EXPECT_EQ(Rows("MData"), 12);
    EXPECT_EQ(Rows("DriveSets"), 2);
}

TEST_F(MotorSave, AFailedEvaluationStoresNothing)
{
    // Voltage falling with speed: no motor model fits.
    SetPoints(m.a, {{1000, 10, 5}, {2000, 10, 4}, {3000, 10, 3}});
    m.meas = 3;
    const MotorOps::Result r = MotorOps::Store(db, m);
    EXPECT_FALSE(r.ok);
    // Unlike a failed write, this outcome carries a text, because the user can mend it by entering
    // better points.
    EXPECT_EQ(r.refusal, "Insufficient data. Quarnel cannot compute motor characteristics.");
    EXPECT_EQ(m.id, 0);
    EXPECT_EQ(Rows("Motors"), 0);
    EXPECT_EQ(Rows("MData"), 0);
    EXPECT_EQ(Rows("DriveSets"), 0);
}

// In the proportional set each line is a multiple of the first: 2 V, 1 A and 200 rad/s, then 4 V,
// 2 A and 400 rad/s. A pair of such lines gives one equation for two unknowns, so solving it
// divides by zero. In the straight set each 5 A more costs 20 rad/s at a steady 10 V.
TEST_F(MotorSave, PointsOnOneStraightLineStoreOnlyNumbers)
{
    // Six points at one voltage whose speed falls in a straight line with the current,
    // and six proportional points: whatever the fit makes of them, nothing stored is
    // infinite or not a number.
    for (const bool proportional : {false, true}) {
        Motor line(&db);
        line.Name = proportional ? "Proportional" : "Straight";
        line.mgear_id = 1;
        for (size_t k = 0; k < 6; ++k) {
            line.a.Um[k] = proportional ? 2.0 * (k + 1) : 10;
            line.a.Im[k] = proportional ? 1.0 * (k + 1) : 1 + 5.0 * k;
            line.a.Om[k] = proportional ? 200.0 * (k + 1) : 1000 - 20.0 * k;
        }
        line.a.IsNoLoad[0] = true;
        line.meas = line.a.mpt = 6;
        // The entry checks accept both sets, so the evaluation itself has to cope with them.
        ASSERT_EQ(MotorOps::PointsRefusal(line.a, 6), "");
        const MotorOps::Result r = MotorOps::Store(db, line);
        // Refusing the set is a valid result as well. Only a motor that was stored has numbers to
        // look at.
        if (!r.ok) {
            EXPECT_EQ(r.refusal, "Insufficient data. Quarnel cannot compute motor characteristics.");
            continue;
        }
        auto rs = db.GetRecordSet("select kV,Rm,K,MvK,kL from Motors where myid=?", {line.id});
        ASSERT_TRUE(rs && !rs->AtEnd());
        // ColumnValue counts the selected columns from 1.
        for (int c = 1; c <= 5; ++c)
            EXPECT_TRUE(std::isfinite(rs->ColumnValue(c).toDouble())) << line.Name.toStdString() << " column " << c;
    }
}

TEST_F(MotorSave, DeleteTakesThePointsAndDrivesOrLeavesAllOfThem)
{
    SixPoints();
    ASSERT_TRUE(MotorOps::Store(db, m).ok);
    const int id = m.id;
    // With the drive made by the save, the motor now owns two drives. The rows of motor 5 are
    // there to show that the delete keeps to its own motor.
    Insert("DriveSets", {"myid", "Name", "mot_id"}, {7, "Second drive", id});
    Insert("Motors", {"myid", "Name"}, {5, "Other"});
    Insert("MData", {"myid", "motor_id", "U"}, {50, 5, 10.0});
    Insert("DriveSets", {"myid", "Name", "mot_id"}, {8, "Other's drive", 5});

    // Each table refuses once, so whichever is emptied first, the rows already deleted from the
    // others must come back.
    for (const char* table : {"MData", "DriveSets", "Motors"}) {
        db.Execute(QStringLiteral("create trigger refuse before delete on %1 begin select raise(abort, 'locked'); end")
                       .arg(table));
        dialogs.Clear();
        const RecordOps::Outcome r = RecordOps::Delete(db, {Schema::TableId::Motors, id});
        db.Execute("drop trigger refuse");
        EXPECT_EQ(r.status, RecordOps::Outcome::Failed) << table;
        // The database's own message is placed inside the outcome, and no dialog is shown. The
        // caller decides how to present it.
        EXPECT_EQ(r.message, "The entry could not be deleted.\r\rlocked\r\rIt stays as it was.") << table;
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << table;
        EXPECT_EQ(Rows("Motors", " where myid=?", {id}), 1) << table;
        EXPECT_EQ(Rows("MData", " where motor_id=?", {id}), 6) << table;
        EXPECT_EQ(Rows("DriveSets", " where mot_id=?", {id}), 2) << table;
    }

    // With the triggers gone the same call succeeds, so the failed attempts left nothing behind
    // that blocks it.
    ASSERT_TRUE(RecordOps::Delete(db, {Schema::TableId::Motors, id}));
    EXPECT_EQ(Rows("Motors", " where myid=?", {id}), 0);
    EXPECT_EQ(Rows("MData", " where motor_id=?", {id}), 0);
    EXPECT_EQ(Rows("DriveSets", " where mot_id=?", {id}), 0);
    EXPECT_EQ(Rows("Motors"), 1) << "the other motor stays with its rows";
    EXPECT_EQ(Rows("MData"), 1);
    EXPECT_EQ(Rows("DriveSets"), 1);
}

}
