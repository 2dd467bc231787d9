// The measured points of a motor as rows of table MData.

#include "ModelFixture.h"
#include "model/Motor.h"

#include <cmath>
#include <numbers>

namespace {

class MDataRows : public ModelTest {
protected:
    // One MData row: key, motor, voltage, rpm, current, no-load flag, propeller, altitude, temperature.
    void Row(int myid, int motor, double U, double n, double I, int noLoad = 0, int prop = 0, int alt = 0,
             double temp = 0)
    {
        Insert("MData", {"myid", "tbs", "motor_id", "U", "n", "I", "IsNoLoad", "prop_id", "Alt", "Temp"},
               {myid, 2, motor, U, n, I, noLoad, prop, alt, temp});
    }
    // The keys of a motor's rows in key order.
    QList<int> Keys(int motor)
    {
        QList<int> keys;
        auto rs = db.GetRecordSet("select myid from MData where motor_id=? order by myid", {motor});
        for (; rs && !rs->AtEnd(); rs->MoveNext())
            keys << rs->Int("myid");
        return keys;
    }
    QVariant Col(int myid, const char* column)
    {
        return Cell(QStringLiteral("select %1 from MData where myid=?").arg(column), {myid});
    }

    Motor motor{&db};
    Auswertung& a = motor.a;
};

TEST_F(MDataRows, LoadsAtMostSixRowsInKeyOrderAndStoreDropsTheRest)
{
    // Physically out of key order, with one row of another motor between them.
    for (int key : {18, 11, 16, 12, 15, 13, 17, 14})
        Row(key, 5, key, key == 11 ? 3000 : key * 100, 1, key == 12 ? 2 : (key == 11 ? 1 : 0), 7, key, 20.5);
    Row(30, 6, 99, 9900, 9);

    ASSERT_EQ(motor.DB2A(5), 6);
    EXPECT_EQ(a.mpt, 6);
    EXPECT_EQ(a.motor_id, 5);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(a.id[k], 11 + k);
        EXPECT_EQ(a.Um[k], 11 + k);
        EXPECT_EQ(a.tbs[k], 2);
        EXPECT_EQ(a.Alt[k], 11 + k);
    }
    EXPECT_DOUBLE_EQ(a.Om[0], 3000 * std::numbers::pi / 30);
    EXPECT_TRUE(a.IsNoLoad[0]);
    EXPECT_FALSE(a.IsNoLoad[1]);  // a flag of 2 is no no-load point
    EXPECT_EQ(a.mpt_rpm, 6);

    // Stored again: six rows rewritten in place, the two surplus rows gone,
    // the other motor untouched; a no-load point keeps no propeller.
    a.Um[2] = 42;
    a.Alt[3] = 12.6;
    ASSERT_TRUE(motor.A2DB(5));
    EXPECT_EQ(Keys(5), QList<int>({11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(Keys(6), QList<int>({30}));
    EXPECT_EQ(Col(13, "U").toDouble(), 42);
    EXPECT_EQ(Col(14, "Alt").toInt(), 13);
    EXPECT_NEAR(Col(11, "n").toDouble(), 3000, 1e-9);
    EXPECT_EQ(Col(11, "prop_id").toInt(), 0);
    EXPECT_EQ(Col(12, "prop_id").toInt(), 7);
    EXPECT_EQ(Col(12, "IsNoLoad").toInt(), 0);
    EXPECT_EQ(Col(11, "IsNoLoad").toInt(), 1);
    EXPECT_EQ(Col(15, "Temp").toDouble(), 20.5);
}

TEST_F(MDataRows, StoreRewritesDeletesAndInserts)
{
    struct Case {
        int rows, points;
        QList<int> keys;  // the motor's keys afterwards
    } cases[] = {
        {6, 4, {1, 2, 3, 4}},
        {2, 5, {1, 2, 51, 52, 53}},
        {3, 0, {}},
        {0, 9, {51, 52, 53, 54, 55, 56}},  // never more than the six slots
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        db.Execute("delete from MData");
        Row(50, 8, 1, 1, 1);  // the table's largest key, of another motor
        for (int k = 1; k <= c.rows; ++k)
            Row(k, 3, k, 1000, 1);
        Motor p(&db);
        p.DB2A(3);
        for (size_t k = 0; k < 6; ++k) {
            p.a.Um[k] = 10 + double(k);
            p.a.Om[k] = 100;
        }
        p.a.mpt = c.points;
        ASSERT_TRUE(p.A2DB(3));
        EXPECT_EQ(Keys(3), c.keys);
        for (int k = 0; k < std::min(c.points, 6); ++k) {
            EXPECT_EQ(p.a.id[k], c.keys[k]);
            EXPECT_EQ(Col(c.keys[k], "U").toDouble(), 10 + k);
            EXPECT_EQ(Col(c.keys[k], "motor_id").toInt(), 3);
        }
        EXPECT_EQ(Keys(8), QList<int>({50}));
    }
}

TEST_F(MDataRows, LoadingEmptiesEverySlotItDoesNotFill)
{
    Row(1, 1, 10, 5000, 2, 1, 0, 300, 25);
    Row(2, 1, 11, 4000, 20, 0, 4, 300, 25);
    Row(3, 1, 12, 3000, 30, 0, 5, 300, 25);
    Row(4, 2, 9, 0, 1);
    ASSERT_EQ(motor.DB2A(1), 3);
    a.SubtractRLoss(0.01);

    ASSERT_EQ(motor.DB2A(2), 1);
    EXPECT_EQ(a.mpt_rpm, 0);  // n = 0: no speed
    for (size_t k = 1; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(a.Um[k], 0);
        EXPECT_EQ(a.prop_id[k], 0);
        EXPECT_EQ(a.Alt[k], 0);
        EXPECT_EQ(a.Temp[k], 0);
        EXPECT_EQ(a.Un[k], 0);
        EXPECT_EQ(a.id[k], 0);
    }

    EXPECT_EQ(motor.DB2A(77), 0);
    EXPECT_EQ(a.mpt, 0);
    EXPECT_EQ(a.motor_id, 77);
    EXPECT_EQ(a.Um[0], 0);
}

TEST_F(MDataRows, AFailedWriteLeavesRowsAndKeysAsTheyWere)
{
    Row(1, 4, 10, 1000, 1);
    Row(2, 4, 11, 1000, 1);
    Row(3, 4, 12, 1000, 1);
    ASSERT_TRUE(db.Commit());
    ASSERT_EQ(motor.DB2A(4), 3);
    db.Execute("create trigger refuse before insert on MData begin select raise(abort, 'disk is full'); end");
    ASSERT_TRUE(db.Commit());
    dialogs.Clear();

    // Two rows rewritten, one deleted, then the insert fails: all of it is undone.
    a.mpt = 2;
    a.Um[0] = 99;
    ASSERT_TRUE(motor.A2DB(4));
    a.mpt = 4;
    a.Um[1] = 98;
    const auto idsBefore = a.id;
    EXPECT_FALSE(motor.A2DB(4));
    EXPECT_EQ(dialogs.Messages(), QStringList({"disk is full"}));
    EXPECT_EQ(a.id, idsBefore);
    EXPECT_EQ(Keys(4), QList<int>({1, 2}));
    EXPECT_EQ(Col(2, "U").toDouble(), 11);

    // Without the motor's rows nothing is stored (the points would be added beside them).
    db.Execute("drop trigger refuse");
    db.Execute("alter table MData rename to Lost");
    dialogs.Clear();
    EXPECT_FALSE(motor.A2DB(4));
    EXPECT_EQ(motor.DB2A(4), 0);
    EXPECT_EQ(a.mpt, 0);  // a failed load leaves no points behind
    EXPECT_EQ(dialogs.Messages().size(), 2);
}

TEST_F(MDataRows, AFailedReadNeverStoresTheMotorBeforesPointsUnderTheNext)
{
    Row(1, 1, 10, 5000, 2, 1);
    Row(2, 1, 11, 4000, 20);
    Row(3, 1, 12, 3000, 30);
    Row(4, 2, 9, 2000, 5, 1);
    Row(5, 2, 8, 1500, 6);
    Insert("Motors", {"myid", "Name", "meas", "kL"}, {1, "One", 3, 0.0});
    Insert("Motors", {"myid", "Name", "meas", "kL", "Rm"}, {2, "Two", 2, 0.0, 0.05});
    ASSERT_TRUE(db.Commit());

    Motor m(&db);
    ASSERT_EQ(m.DB2M(1), 1);
    ASSERT_EQ(m.DB2A(1), 3);
    ASSERT_EQ(m.DB2M(2), 2);
    // The points of motor 2 cannot be read (the table is away for a moment).
    db.Execute("alter table MData rename to Away");
    dialogs.Clear();
    m.meas = m.DB2A(2);
    EXPECT_EQ(m.meas, 0);
    EXPECT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(m.a.mpt, 0);
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(m.a.Um[k], 0) << k;
        EXPECT_EQ(m.a.id[k], 0) << k;
    }
    db.Execute("alter table Away rename to MData");

    // Evaluating and storing motor 2 now writes neither motor 1's points nor an empty
    // set over its own: its rows stay as they are.
    dialogs.Clear();
    EXPECT_FALSE(m.Kenndaten());
    EXPECT_FALSE(m.A2DB(2));
    EXPECT_EQ(Keys(2), QList<int>({4, 5}));
    EXPECT_EQ(Col(4, "U").toDouble(), 9);
    EXPECT_EQ(Col(5, "I").toDouble(), 6);
    EXPECT_EQ(Keys(1), QList<int>({1, 2, 3}));
    EXPECT_TRUE(dialogs.Messages().isEmpty());

    // Read again, the points are its own and are stored.
    ASSERT_EQ(m.DB2A(2), 2);
    m.a.Um[1] = 8.5;
    EXPECT_TRUE(m.A2DB(2));
    EXPECT_EQ(Col(5, "U").toDouble(), 8.5);
    // Points read for motor 2 are not stored as those of motor 1.
    EXPECT_FALSE(m.A2DB(1));
    EXPECT_EQ(Keys(1), QList<int>({1, 2, 3}));
}

} // namespace
