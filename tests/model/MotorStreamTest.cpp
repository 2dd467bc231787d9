// A pass over many drives reads their motors and points from one streamed select of
// each table. Whatever order the drives ask for motors in, and whatever the pass
// writes meanwhile, each motor must come out as a load by its id gives it.
#include "ModelFixture.h"
#include "model/Motor.h"
#include "model/MotorStream.h"

#include <cmath>

namespace {

class MotorPass : public ModelTest {
protected:
    MotorPass()
    {
        // Physically out of id order; a duplicate id, a fractional and a text id.
        AddMotor(9, "Nine", 900, 0.09, 1);
        AddMotor(2, "Two", 200, 0.02, 6);
        AddMotor(5, "Five", 500, 0.05, 4);
        AddMotor(4.5, "Four and a half", 450, 0.045, 3);
        AddMotor("m6", "Text id", 600, 0.06, 2);
        AddMotor(7, "Seven", 700, 0.07, 2);
        AddMotor(1, "One", 1000, 0.01, 1);
        AddMotor(3, "Three", 300, 0.03, 6);
        AddMotor(7, "Seven again", 777, 0.077, 5);
        AddMotor(8, "Eight without points", 800, 0.08, 0);

        // Points out of order, more than a motor holds (3), ids stored as numbers
        // of another kind (5), and rows that belong to no motor asked for.
        int key = 100;
        for (int k : {7, 2, 5, 1, 8, 3, 6, 4})
            Point(key - k, 3, 10 + k, 1000 * k, k, k == 1);
        Point(key + 1, 5.0, 11, 5000, 3, true);
        Point(key + 3, "5", 12, 5100, 4);
        Point(key + 2, 5, 12.5, 0, 4.5);
        Point(key + 2, 5, 13, 5200, 5);  // the same key twice: table order
        Point(key + 4, 1, 8, 7000, 1, true);
        Point(key + 5, 7, 9, 7100, 2);
        Point(key + 6, 7, 9.5, 7200, 3);
        Point(key + 7, 9, 10, 9000, 4);
        Point(key + 8, 5.5, 1, 1, 1);
        Point(key + 9, 4.5, 1, 1, 1);
        Point(key + 10, QVariant(), 1, 1, 1);
        Point(key + 11, "x", 1, 1, 1);
        Point(key + 12, 100, 1, 1, 1);
        Point(key + 13, 2.5, 1, 1, 1);
    }

    void AddMotor(const QVariant& id, const QString& name, double kv, double rm, int meas)
    {
        Insert("Motors", {"myid", "Name", "Rem", "kV", "Rm", "meas", "custom", "match", "Imax", "mgear_id",
                          "mesc_id", "K", "MvK", "kL", "Delta", "ts"},
               {id, name, "notes " + name, kv, rm, meas, meas % 2, 1, 10.0 * meas, 1, meas % 3, 1e-5 * meas,
                0.01, 1e-6, meas % 2, "2024-01-02 03:04:05"});
    }
    void Point(const QVariant& key, const QVariant& motor, double U, double n, double I, bool noLoad = false)
    {
        Insert("MData", {"myid", "tbs", "motor_id", "U", "n", "I", "IsNoLoad", "prop_id", "Alt", "Temp"},
               {key, 1, motor, U, n, I, noLoad ? 1 : 0, noLoad ? 0 : 4, 100, 21.5});
    }

    // Everything a load gives a motor: the fields of its row, the derived values and
    // every slot of its points.
    static QStringList Describe(const Motor& m)
    {
        QStringList lines;
        const auto number = [](double v) { return QString::number(v, 'g', 17); };
        lines << QStringLiteral("id %1 ke %2 R %3").arg(m.id).arg(number(m.ke), number(m.R));
        for (const auto& f : Motor::Fields().fields) {
            QString value;
            if (f.integer)
                value = QString::number(m.*f.integer);
            else if (f.number)
                value = number(m.*f.number);
            else if (f.flag)
                value = m.*f.flag ? "true" : "false";
            else if (f.text)
                value = m.*f.text;
            lines << f.column + ' ' + value;
        }
        const Auswertung& a = m.a;
        lines << QStringLiteral("points %1 with speed %2 of motor %3").arg(a.mpt).arg(a.mpt_rpm).arg(a.motor_id);
        for (size_t k = 0; k < Auswertung::Slots; ++k)
            lines << QStringLiteral("slot %1: key %2 tbs %3 U %4 n %5 I %6 noload %7 prop %8 alt %9 temp %10")
                         .arg(k)
                         .arg(a.id[k])
                         .arg(a.tbs[k])
                         .arg(number(a.Um[k]), number(a.Om[k]), number(a.Im[k]))
                         .arg(a.IsNoLoad[k])
                         .arg(a.prop_id[k])
                         .arg(number(a.Alt[k]), number(a.Temp[k]));
        return lines;
    }
};

TEST_F(MotorPass, EveryMotorComesOutAsItsLoadByIdGivesIt)
{
    // A pass as a drive pass asks: the drives' order is not the motors', a motor is
    // used by several drives, and some drives name motors that do not exist.
    // `write` changes the database after the load, as an evaluation of the motor does.
    enum Write { None, Evaluated, AheadChanged, AheadInserted };
    const struct { int id; Write write; } pass[] = {
        {3, None}, {1, None}, {5, Evaluated}, {2, None}, {5, None}, {4, None}, {6, AheadChanged}, {7, None},
        {7, None}, {8, None}, {9, None}, {50, AheadInserted}, {60, None}, {100, None}, {1, None}, {0, None},
        {-5, None},
    };
    const int key = 200;
    MotorStream stream(db);
    Motor streamed(&db), byId(&db);
    for (const auto& step : pass) {
        SCOPED_TRACE(testing::Message() << "motor " << step.id);
        const int found = stream.LoadMotor(streamed, step.id);
        EXPECT_EQ(found, byId.DB2M(step.id));
        const int points = stream.LoadPoints(streamed, step.id);
        EXPECT_EQ(points, byId.DB2A(step.id));
        EXPECT_EQ(Describe(streamed), Describe(byId));

        // A fresh motor loaded by id sees the same, also where nothing was found.
        Motor fresh(&db);
        fresh.DB2M(step.id);
        fresh.DB2A(step.id);
        if (found != 0)
            EXPECT_EQ(Describe(streamed), Describe(fresh));
        else
            EXPECT_EQ(Describe(streamed).mid(Motor::Fields().fields.size() + 1),
                      Describe(fresh).mid(Motor::Fields().fields.size() + 1));  // its points

        if (step.write == Evaluated) {
            // The motor evaluated and stored with one point more; its row and points change.
            ASSERT_EQ(streamed.a.mpt, 4);
            streamed.Name = "Five, evaluated";
            streamed.Kv = 555;
            streamed.a.Um[0] = 11.5;
            streamed.a.Um[4] = 14;
            streamed.a.Im[4] = 6;
            streamed.a.Om[4] = 600;
            streamed.a.mpt = 5;
            ASSERT_TRUE(streamed.M2DB());
            ASSERT_TRUE(streamed.A2DB(5));
        } else if (step.write == AheadChanged) {
            // A motor the pass has not reached yet is stored meanwhile.
            Motor other(&db);
            ASSERT_EQ(other.DB2M(7), 7);
            ASSERT_EQ(other.DB2A(7), 2);
            other.Name = "Seven, changed";
            other.a.Um[0] = 20;
            other.a.mpt = 1;
            ASSERT_TRUE(other.M2DB());
            ASSERT_TRUE(other.A2DB(7));
            // And one further on.
            ASSERT_TRUE(db.SetEntry("Motors", "Name", 9, "Nine, renamed"));
            ASSERT_TRUE(db.Execute("update MData set U=U+1 where motor_id=9"));
        } else if (step.write == AheadInserted) {
            // A new motor the pass asks for next.
            AddMotor(60, "Sixty, new", 600, 0.06, 1);
            Point(key + 20, 60, 7, 6000, 1);
        }
    }
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(MotorPass, APassInTheMotorsOwnOrderReadsEachFromTheStreams)
{
    // Every motor once, in id order, each stored again right after its load: the
    // writes lie behind the streams and every load still matches.
    MotorStream stream(db);
    for (int id = 1; id <= 10; ++id) {
        SCOPED_TRACE(testing::Message() << "motor " << id);
        Motor streamed(&db), byId(&db);
        EXPECT_EQ(stream.LoadMotor(streamed, id), byId.DB2M(id));
        EXPECT_EQ(stream.LoadPoints(streamed, id), byId.DB2A(id));
        EXPECT_EQ(Describe(streamed), Describe(byId));
        if (streamed.id != 0 && streamed.a.mpt > 0) {
            streamed.Rm *= 2;
            streamed.a.Um[0] += 1;
            ASSERT_TRUE(streamed.M2DB());
            ASSERT_TRUE(streamed.A2DB(id));
        }
    }
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(MotorPass, WritesUndoneMidPassAreUndoneInTheLoadsToo)
{
    MotorStream stream(db);
    Motor streamed(&db), byId(&db);
    {
        // The streams move onto motor 7 while an action has changed it, and the action
        // is then undone.
        ClassDB::Batch batch(db);
        ASSERT_TRUE(db.SetEntry("Motors", "Name", 7, "for a moment"));
        ASSERT_TRUE(db.Execute("update MData set U=99 where motor_id=7"));
        EXPECT_EQ(stream.LoadMotor(streamed, 6), 0);
        EXPECT_EQ(stream.LoadPoints(streamed, 6), 0);
        batch.Rollback();
    }
    EXPECT_EQ(stream.LoadMotor(streamed, 7), byId.DB2M(7));
    EXPECT_EQ(stream.LoadPoints(streamed, 7), byId.DB2A(7));
    EXPECT_EQ(streamed.Name, "Seven");
    EXPECT_EQ(streamed.a.Um[0], 9);
    EXPECT_EQ(Describe(streamed), Describe(byId));
    EXPECT_TRUE(dialogs.log.empty());
}

}
