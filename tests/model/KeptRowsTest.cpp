// Rows of the shared component tables are served from memory between loads; every
// way the document can change must show in the next load.
#include "model/Battery.h"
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

}
