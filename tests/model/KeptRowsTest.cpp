// Rows of the shared component tables are served from memory between loads; every
// way the document can change must show in the next load.
#include "model/Battery.h"
#include "model/Motor.h"
#include "ModelFixture.h"

#include <SQLiteCpp/Database.h>

namespace {

class KeptRows : public ModelTest {
protected:
    KeptRows()
    {
        Insert("Batteries", {"myid", "Name", "Volt"}, {2, "Pack", 3.7});
        Insert("Gear", {"myid", "Name", "ratG"}, {2, "Box", 3.0});
    }
    QString Loaded(int id = 2)
    {
        Battery b(&db);
        return b.DB2Bat(id) == id ? b.Name : QStringLiteral("<missing>");
    }
};

TEST_F(KeptRows, EveryChangeShowsInTheNextLoad)
{
    const struct { const char* what; std::function<void(ClassDB&)> change; QString expected; } cases[] = {
        {"saved by another object", [](ClassDB& d) {
             Battery other(&d);
             other.DB2Bat(2);
             other.Name = "saved";
             other.Bat2DB();
         }, "saved"},
        {"a plain update", [](ClassDB& d) { d.Execute("update Batteries set Name=? where myid=2", {"updated"}); },
         "updated"},
        {"one column by id", [](ClassDB& d) { d.SetEntry("Batteries", "Name", 2, "entry"); }, "entry"},
        {"a statement on the connection itself",
         [](ClassDB& d) { d.base()->exec("update Batteries set Name='direct' where myid=2"); }, "direct"},
        {"a write to another table that a trigger carries over", [this](ClassDB& d) {
             d.Execute("create trigger carry after update on Gear begin "
                       "update Batteries set Name=new.Name where myid=2; end");
             EXPECT_EQ(Loaded(), "Pack");  // kept again after the trigger was made
             d.Execute("update Gear set Name='by trigger' where myid=2");
         }, "by trigger"},
        {"a statement of another kind", [](ClassDB& d) {
             d.Execute("replace into Batteries(rowid, myid, Name) select rowid, myid, 'replaced' from Batteries "
                       "where myid=2");
         }, "replaced"},
        {"deleted", [](ClassDB& d) { d.DeleteRecord("Batteries", 2); }, "<missing>"},
    };
    for (const auto& c : cases) {
        db.Execute("delete from Batteries where myid=2");
        Insert("Batteries", {"myid", "Name", "Volt"}, {2, "Pack", 3.7});
        ASSERT_EQ(Loaded(), "Pack") << c.what;
        c.change(db);
        EXPECT_EQ(Loaded(), c.expected) << c.what;
        db.Execute("drop trigger if exists carry");
    }
}

TEST_F(KeptRows, UndoneChangesAreUndoneInTheLoadsToo)
{
    ASSERT_EQ(Loaded(), "Pack");
    {
        ClassDB::Batch batch(db);
        db.SetEntry("Batteries", "Name", 2, "for a moment");
        EXPECT_EQ(Loaded(), "for a moment");
        batch.Rollback();
    }
    EXPECT_EQ(Loaded(), "Pack");
}

TEST_F(KeptRows, AnotherDocumentOpenedOnTheSameObjectIsReadAfresh)
{
    ASSERT_EQ(Loaded(), "Pack");
    const QString other = TempPath("other.qxd");
    {
        ClassDB maker;
        ASSERT_TRUE(maker.NewDB(other));
    }
    {
        SQLite::Database raw(other.toStdString(), SQLite::OPEN_READWRITE);
        raw.exec("insert into Batteries(myid, Name) values(2, 'Other pack')");
    }
    db.CloseDB();
    ASSERT_EQ(db.OpenDB(other), ClassDB::Opened);
    EXPECT_EQ(Loaded(), "Other pack");
}

// Another program writes the row just before the document's transaction takes the write lock
// (a save's last reading, after its questions): what is read inside that transaction is what
// the other program wrote, not the row as kept before.
TEST_F(KeptRows, AnotherProgramsWriteJustBeforeABatchShowsInsideIt)
{
    ASSERT_EQ(Loaded(), "Pack");
    SQLite::Database(db.File().toStdString(), SQLite::OPEN_READWRITE)
        .exec("update Batteries set Name='by another program' where myid=2");
    ClassDB::Batch batch(db);
    EXPECT_EQ(Loaded(), "by another program");
    // Inside the batch nothing else can write: what it reads again is kept.
    EXPECT_EQ(Loaded(), "by another program");
}

// The mapped fields of a record, each as text, with the id it answers to.
template <typename Record>
QStringList Fields(const Record& r)
{
    QStringList lines{QStringLiteral("id %1").arg(r.id)};
    for (const auto& f : Record::Fields().fields) {
        QString value;
        if (f.integer)
            value = QString::number(r.*f.integer);
        else if (f.number)
            value = QString::number(r.*f.number, 'g', 17);
        else if (f.flag)
            value = r.*f.flag ? "true" : "false";
        else if (f.text)
            value = r.*f.text;
        lines << f.column + ' ' + value;
    }
    return lines;
}

// The record as the select of its row by myid gives it: the first row of the id,
// decoded from the record set.
template <typename Record>
QStringList BySelect(ClassDB& db, int id, void (Record::*fromRecord)(const DatabaseRecord&))
{
    Record r(&db);
    DatabaseRecord row;
    if (db.GetRecord(Record::Fields().table, row, id) == id) {
        (r.*fromRecord)(row);
        r.id = id;
    } else {
        r.id = 0;
    }
    return Fields(r);
}

TEST_F(KeptRows, ARowIsFoundByItsIdExactlyAsTheSelectByIdFindsIt)
{
    // Rows whose myid is a duplicate (the first by table order is found, whatever the
    // row numbers say), a fraction, a whole number stored as one with a point, text,
    // beyond 32 bits, or negative; and values of awkward kinds in the other columns.
    for (const char* table : {"Batteries", "Motors"}) {
        const QString t = table;
        ASSERT_TRUE(db.Execute("delete from " + t));
        const struct { qint64 rowid; QVariant myid; QString name; QVariant number; } rows[] = {
            {20, 3, "three, later row number", 1.5},
            {10, 3, "three, earlier row number", 2.5},
            {30, 3, "three, last", 3.5},
            {40, 4.5, "four and a half", "12abc"},
            {41, 5.0, "five with a point", QVariant()},
            {42, "6", "six as text", ""},
            {43, "7x", "seven and a letter", 7},
            {44, 4294967298LL, "two beyond 32 bits", 1e300},
            {45, -2, "minus two", -0.25},
            {46, 8.000001, "nearly eight", QByteArray("9")},
            {47, QVariant(), "no id", 1},
        };
        for (const auto& r : rows)
            ASSERT_TRUE(db.Execute("insert into " + t + "(rowid, myid, Name, Rem, Imax, Weight, ts) "
                                   "values(?, ?, ?, ?, ?, ?, ?)",
                                   {r.rowid, r.myid, r.name, r.number, r.number, r.number, r.number}));
        for (int id : {3, 4, 5, 6, 7, 2, -2, 8, 0, 1, 9}) {
            SCOPED_TRACE(testing::Message() << table << " " << id);
            for (int again = 0; again < 2; ++again) {  // the second from the kept rows
                if (t == "Batteries") {
                    Battery b(&db);
                    b.DB2Bat(id);
                    EXPECT_EQ(Fields(b), BySelect<Battery>(db, id, &Battery::Rec2Bat));
                } else {
                    Motor m(&db);
                    m.DB2M(id);
                    EXPECT_EQ(Fields(m), BySelect<Motor>(db, id, &Motor::Rec2M));
                }
            }
        }
        // The ones the table of cases is about.
        Battery b(&db);
        if (t == "Batteries") {
            EXPECT_EQ(b.DB2Bat(3), 3);
            EXPECT_EQ(b.Name, "three, earlier row number");
            EXPECT_EQ(b.DB2Bat(4), 0);
            EXPECT_EQ(b.DB2Bat(2), 0);
            EXPECT_EQ(b.DB2Bat(5), 5);
            EXPECT_EQ(b.DB2Bat(6), 6);
        }
    }
    EXPECT_TRUE(dialogs.log.empty());
}

}
