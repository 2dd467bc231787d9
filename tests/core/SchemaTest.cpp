/*
 * Holds the schema described in Schema and ClassDB against literal copies kept here, so that a
 * change to the stored format shows up as a failing test. One group of tests compares the
 * descriptions with these copies directly. Another makes or opens a document through ClassDB in an
 * inner scope, lets that object go, and then reads the file's sqlite_master or rows over a plain
 * SQLite connection. The last group checks the description against itself: names and ids, the
 * tables that id columns refer to, and the related rows of the export.
 */
#include "core/ClassDB.h"
#include "core/Schema.h"
#include "TestEnvironment.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QFile>

#include <algorithm>
#include <iterator>

#include <sys/stat.h>

namespace {

// The tables as documents hold them: definition texts byte for byte, in creation order.
struct Stored {
    const char* table;
    // A pointer, because taking the address of a constant defined in another source file is fine
    // during static initialisation, while copying its text could happen before that constant is
    // constructed. It is read only inside a running test.
    const QString* constant;  // the ClassDB constant of the same text
    // The column list without its parentheses. Capitals and the lack of spaces after commas count,
    // since the text is compared as it stands: Stators really has "Double" and "TimeStamp" beside
    // "double".
    const char* definition;
};

// The order matters as well as the texts: the n-th entry is compared with the n-th table created
// in a new document.
const Stored StoredTables[] = {
    {"Batteries", &ClassDB::DefBatteries,
     "myid integer,tbs smallInt,Name VarChar,Rem VarChar,Imax double,Ipeak double,Capacity double,"
     "Weight double,Ri double,Volt double,ts Timestamp"},
    {"ESC", &ClassDB::DefESC,
     "myid integer,tbs smallInt,Name VarChar,Rem VarChar,Imax double,Ipeak double,R double,Weight double,"
     "NiMHmin smallInt,NiMHmax smallInt,LiPomin smallInt,LiPomax smallInt,ts Timestamp"},
    {"Motors", &ClassDB::DefMotors,
     "myid integer,tbs smallInt,Name VarChar,Rem VarChar,custom smallInt,meas smallInt,match smallInt,"
     "StatDia double,StatH double,Turns double,WireDia double,Delta smallInt,Imax double,Weight double,"
     "mgear_id integer,mesc_id integer,kV double,Rm double,K double,MvK double,kL double,ts Timestamp"},
    {"MData", &ClassDB::DefMData,
     "myid integer,tbs smallInt,motor_id integer,U double,n double,I double,IsNoLoad smallInt,"
     "prop_id integer,Alt integer,Temp double"},
    {"DriveSets", &ClassDB::DefDriveSets,
     "myid integer,tbs smallInt,Name VarChar,Rem VarChar,esc_id integer,bat_id integer,mot_id integer,"
     "gear_id integer,prop_id integer,last_U double,last_I double,weight double,Imatch double,"
     "match smallInt,ts Timestamp"},
    {"Gear", &ClassDB::DefGear,
     "myid integer,tbs smallInt,Name VarChar,Rem VarChar,ratG double,EtaG double,Stages smallInt,"
     "weight double,ts timestamp"},
    {"Props", &ClassDB::DefProps,
     "myid integer,tbs smallInt,Name VarChar,Dia double,Pitch double,a double,b double,AltThr integer,"
     "TmpThr double,srcThr VarChar,c double,d double,AltPwr integer,TmpPwr double,srcPwr VarChar,"
     "n10N double,n100W double,Folder smallInt,Hub double,MaxRPM integer,match smallInt,Rely integer,"
     "ts Timestamp"},
    {"Stators", &ClassDB::DefStators,
     "myid integer,tbs smallInt,Name VarChar,Rem VarChar,StatorDia double,StatorH double,SlotL Double,"
     "SlotWa double,SlotWi double,ToothW double,Teethpp smallInt,turns double,WireDia double,"
     "Wirecount smallInt,ts TimeStamp"},
    {"Versioninfo", &ClassDB::DefVersioninfo, "version VarChar,myid integer"},
};

// The tables made when first used: collected thrust data and the Tolva collection.
const std::pair<const char*, const char*> OnDemandTables[] = {
    {"PData", "myid integer,prop_id integer,src_id integer,n integer,thr integer,Alt integer,Temp double"},
    {"PropSources", "myid integer,name string"},
    {"Synonyms", "myid integer,type string,name string,Dia double,Pitch double,Hub double"},
    {"TolvaData", "myid integer,Motorname VarChar,Propname VarChar,Dia double,Pitch double,Volts double,"
                  "Amps double,rpm double,thrust double,Notes VarChar,ts Timestamp"},
};

using SchemaTest = QuarnelTest;

TEST_F(SchemaTest, DefinitionTextsAreTheStoredOnesByteForByte)
{
    // 9 stored and 4 on-demand tables make 13. A table added to the schema without a copy of its
    // text here fails at this sum, which the loops below would not notice.
    ASSERT_EQ(Schema::Tables().size(), std::size(StoredTables) + std::size(OnDemandTables));
    for (const auto& [table, definition] : OnDemandTables) {
        EXPECT_EQ(Schema::Definition(table), QString::fromLatin1(definition)) << table;
        EXPECT_TRUE(Schema::Find(table)->onDemand) << table;
    }
    for (const Stored& s : StoredTables) {
        SCOPED_TRACE(s.table);
        EXPECT_EQ(Schema::Definition(s.table), QString::fromLatin1(s.definition));
        EXPECT_EQ(*s.constant, QString::fromLatin1(s.definition));
        // Lookup ignores case, so "MDATA" finds MData and gives the same text.
        EXPECT_EQ(Schema::Definition(QString::fromLatin1(s.table).toUpper()), QString::fromLatin1(s.definition));
    }
    EXPECT_EQ(Schema::Definition("Nowhere"), "");
}

TEST_F(SchemaTest, NewDocumentStoresExactlyTheseTablesInThisOrder)
{
    const QString path = TempPath("new.qxd");
    {
        // The inner scope ends the maker before the plain connection below opens the file.
        ClassDB maker;
        ASSERT_TRUE(maker.NewDB(path));
    }
    // Read without OpenDB, because opening a document changes it: afterwards Versioninfo has other
    // columns, as the next test shows. Only this way is the result of NewDB alone visible.
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
    // SQLite adds a row to sqlite_master for each object it creates, so the rowid order is the
    // order of creation.
    SQLite::Statement st(raw, "select name, sql from sqlite_master where type='table' order by rowid");
    size_t i = 0;
    for (; st.executeStep(); ++i) {
        // Stops at an unexpected extra table before the array is read past its end. The count
        // after the loop catches the opposite case, a table too few.
        ASSERT_LT(i, std::size(StoredTables));
        const Stored& s = StoredTables[i];
        EXPECT_EQ(st.getColumn(0).getString(), s.table);
        // SQLite keeps the text of the create statement, so the quotes round the name and the
        // missing space before the parenthesis are checked too. The last table must read CREATE
        // TABLE "Versioninfo"(version VarChar,myid integer).
        EXPECT_EQ(st.getColumn(1).getString(), std::string("CREATE TABLE \"") + s.table + "\"(" + s.definition + ")");
    }
    EXPECT_EQ(i, std::size(StoredTables));
}

TEST_F(SchemaTest, AnOpenedNewDocumentHoldsTheseIndexesAndVersionTable)
{
    const QString path = TempPath("opened.qxd");
    {
        ClassDB maker;
        ASSERT_TRUE(maker.NewDB(path));
    }
    {
        ClassDB opened;
        ASSERT_EQ(opened.OpenDB(path), ClassDB::Opened);
    }
    // As the program has always stored them.
    const char* const indexes[] = {
        "CREATE INDEX quarnel_motors_myid on Motors(myid)",
        "CREATE INDEX quarnel_props_myid on Props(myid)",
        "CREATE INDEX quarnel_props_n100w on Props(n100W)",
        "CREATE INDEX quarnel_batteries_myid on Batteries(myid)",
        "CREATE INDEX quarnel_gear_myid on Gear(myid)",
        "CREATE INDEX quarnel_mdata_myid on MData(myid)",
        "CREATE INDEX quarnel_mdata_motor on MData(motor_id, myid)",
        "CREATE INDEX quarnel_esc_myid on ESC(myid)",
        "CREATE INDEX quarnel_stators_myid on Stators(myid)",
        "CREATE INDEX quarnel_drivesets_myid on DriveSets(myid)",
        "CREATE INDEX quarnel_drivesets_motor on DriveSets(mot_id)",
        "CREATE INDEX quarnel_drivesets_name on DriveSets(Name)",
    };
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
    // An index that SQLite makes by itself, as for a unique column, has no sql text and would fail
    // the comparison, so the list stands for all indexes in the document.
    SQLite::Statement st(raw, "select sql from sqlite_master where type='index' order by rowid");
    size_t i = 0;
    for (; st.executeStep(); ++i) {
        ASSERT_LT(i, std::size(indexes));
        EXPECT_EQ(st.getColumn(0).getString(), indexes[i]);
    }
    EXPECT_EQ(i, std::size(indexes));
    // Besides them, the indexes of the tables made on demand, which a new document lacks.
    const auto onDemand = std::count_if(Schema::Indexes().begin(), Schema::Indexes().end(),
                                        [](const Schema::Index& x) { return Schema::Find(x.table)->onDemand; });
    // An index described in Schema must either be among the 12 above or belong to an on-demand
    // table; any other one breaks this sum.
    EXPECT_EQ(Schema::Indexes().size(), std::size(indexes) + size_t(onDemand));
    // NewDB wrote this table as "version VarChar,myid integer"; the opening has put this form in
    // its place.
    EXPECT_EQ(raw.execAndGet("select sql from sqlite_master where name='Versioninfo'").getString(),
              "CREATE TABLE \"Versioninfo\"(myid integer, dbversion, updversion, scrversion, msgversion)");
}

TEST_F(SchemaTest, TheCollectedPointsIndexComesWithItsTableAndAtAWritableOpening)
{
    const QString path = TempPath("points.qxd");
    {
        ClassDB maker;
        ASSERT_TRUE(maker.NewDB(path));
    }
    // Opens its own connection at each call and drops it on return, so it sees the file as it is
    // now and holds nothing open between the steps. The result is 0 or 1.
    const auto indexed = [&path] {
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
        return raw.execAndGet("select count(*) from sqlite_master where name='quarnel_pdata_point'").getInt();
    };
    {
        // Without the table the opening has no index to make.
        ClassDB first;
        ASSERT_EQ(first.OpenDB(path), ClassDB::Opened);
        EXPECT_EQ(indexed(), 0);
        // No opening follows before the next count, so the index found there can only have come
        // from CreateTable itself.
        ASSERT_TRUE(first.CreateTable("PData", Schema::Definition("PData")));
    }
    EXPECT_EQ(indexed(), 1);
    // An older document with the table but not the index: opened read-only it stays as it
    // is; opened for writing it gets the index.
    {
        // Goes round ClassDB, whose writable opening would put the index straight back.
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
        raw.exec("drop index quarnel_pdata_point");
    }
    ::chmod(QFile::encodeName(path).constData(), 0444);
    {
        ClassDB readOnly;
        // A read-only document also gives Opened; a caller learns of the difference from
        // ReadOnly().
        EXPECT_EQ(readOnly.OpenDB(path), ClassDB::Opened);
        EXPECT_TRUE(readOnly.ReadOnly());
        // Shows that the table is there, so the index still missing below is due to the read-only
        // opening and not to a missing table, as it was at the first opening.
        EXPECT_TRUE(readOnly.HasTable("PData"));
    }
    ::chmod(QFile::encodeName(path).constData(), 0644);
    EXPECT_EQ(indexed(), 0);
    {
        ClassDB writable;
        EXPECT_EQ(writable.OpenDB(path), ClassDB::Opened);
    }
    EXPECT_EQ(indexed(), 1);
    // The read-only opening's note is the one message.
    EXPECT_EQ(dialogs.Messages().size(), 1) << dialogs.Messages().join('\n').toStdString();
}

TEST_F(SchemaTest, BuiltInRowsAreStoredAsTheirColumnsDeclare)
{
    const QString path = TempPath("builtin.qxd");
    {
        ClassDB maker;
        ASSERT_TRUE(maker.NewDB(path));
    }
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
    // In SQL, joining a null to a text makes the whole result null, so columns expected to be null
    // go in through typeof, which always gives a text. The space before "Constant voltage" belongs
    // to the stored name.
    EXPECT_EQ(raw.execAndGet("select myid||'|'||Name||'|'||typeof(Imax)||'|'||typeof(ts) from Batteries").getString(),
              "1| Constant voltage|null|text");
    // The declared types decide the storage: a double column holds 1 as real 1.0, a smallInt
    // column holds 0 as an integer. Joined, these read "real1.0" and "integer0".
    EXPECT_EQ(raw.execAndGet("select myid||'|'||Name||'|'||typeof(ratG)||ratG||'|'||typeof(EtaG)||EtaG||'|'"
                             "||typeof(Stages)||Stages||'|'||typeof(weight) from Gear")
                  .getString(),
              "1| Direct drive|real1.0|real1.0|integer0|null");
    // The queries above look at a few columns only. This makes sure that each value of the
    // built-in rows names a column its table describes.
    for (const Schema::BuiltInRow& row : Schema::BuiltInRows())
        for (const Schema::Value& v : row.values)
            EXPECT_NE(Schema::Find(row.table)->Find(v.column), nullptr) << row.table << "." << v.column;
}

TEST_F(SchemaTest, RowStatesByName)
{
    using namespace Schema::Tbs;
    // The numbers themselves are pinned, not just their order. 3 has no name in this list but is
    // tested below as the last state that does not count as received.
    EXPECT_EQ(std::vector<int>({Own, Marked, Submitted, Received, ReceivedLatest}), std::vector<int>({0, 1, 2, 4, 5}));
    // Editing a row asks first when its state is above 3.
    for (int tbs : {Own, Marked, Submitted, 3})
        EXPECT_FALSE(IsReceived(tbs)) << tbs;
    for (int tbs : {Received, ReceivedLatest, RelatedLine, 7, SentLine})
        EXPECT_TRUE(IsReceived(tbs)) << tbs;
}

TEST_F(SchemaTest, TableLists)
{
    // QStringList compares in order, so these lists fix the sequence too. The checked tables have
    // an order of their own and leave out Versioninfo.
    EXPECT_EQ(ClassDB::CheckedTables,
              QStringList({"Motors", "Props", "Batteries", "Gear", "MData", "ESC", "Stators", "DriveSets"}));
    EXPECT_EQ(ClassDB::AllTables, QStringList({"Batteries", "ESC", "Motors", "MData", "DriveSets", "Gear", "Props",
                                               "Stators", "Versioninfo"}));
    // The on-demand tables come after the stored ones, in the order of OnDemandTables.
    EXPECT_EQ(Schema::AllTables(), ClassDB::AllTables + QStringList({"PData", "PropSources", "Synonyms", "TolvaData"}));
}

TEST_F(SchemaTest, TypedIdsNameEveryTableBothWays)
{
    for (const Schema::Table& t : Schema::Tables()) {
        const auto id = Schema::IdOf(QString::fromLatin1(t.name).toUpper());
        ASSERT_TRUE(id) << t.name;
        // Compares addresses: Of must give the very entry of Tables(), not an equal copy.
        EXPECT_EQ(&Schema::Of(*id), &t);
        // Looked up as "BATTERIES", the name comes back in its stored spelling, "Batteries".
        EXPECT_EQ(Schema::NameOf(*id), QString::fromLatin1(t.name));
    }
    // The loop only proves that ids and names lead back to each other; this ties one enumerator to
    // its own table.
    EXPECT_EQ(Schema::NameOf(Schema::TableId::Batteries), "Batteries");
    EXPECT_FALSE(Schema::IdOf("Battery"));
    EXPECT_FALSE(Schema::IdOf(""));
}

TEST_F(SchemaTest, EveryIdColumnNamesTheTableItRefersTo)
{
    using R = Schema::Reference;
    struct Ref {
        const char* table;
        const char* column;
        const char* refers;
        R reference;
    };
    const Ref refs[] = {
        {"Motors", "mgear_id", "Gear", R::Component},   {"Motors", "mesc_id", "ESC", R::Component},
        {"MData", "motor_id", "Motors", R::Owner},      {"MData", "prop_id", "Props", R::Component},
        {"DriveSets", "esc_id", "ESC", R::Component},   {"DriveSets", "bat_id", "Batteries", R::Component},
        {"DriveSets", "mot_id", "Motors", R::Owner},    {"DriveSets", "gear_id", "Gear", R::Component},
        {"DriveSets", "prop_id", "Props", R::Component},
        // A collected point stays with its propeller and source: never substituted.
        {"PData", "prop_id", "Props", R::None},         {"PData", "src_id", "PropSources", R::None},
    };
    for (const Ref& r : refs) {
        const Schema::Column* c = Schema::Find(r.table)->Find(r.column);
        ASSERT_NE(c, nullptr) << r.table << "." << r.column;
        EXPECT_STREQ(c->refers, r.refers) << r.table << "." << r.column;
        EXPECT_EQ(c->reference, r.reference) << r.table << "." << r.column;
        EXPECT_STREQ(c->type, "integer");
    }
    // Every column that holds an id is among them; no other column refers anywhere.
    for (const Schema::Table& t : Schema::Tables())
        for (const Schema::Column& c : t.columns) {
            // Turning one side into a QString makes == compare the characters; between two char
            // pointers it would compare addresses.
            const bool listed = std::any_of(std::begin(refs), std::end(refs), [&](const Ref& r) {
                return QString(r.table) == t.name && QString(r.column) == c.name;
            });
            // Works both ways: a new column ending in "_id" must be added to refs, and a listed
            // one must end so. A row's own "myid" has no underscore and is rightly not counted as
            // a reference.
            EXPECT_EQ(listed, QString(c.name).endsWith("_id")) << t.name << "." << c.name;
            EXPECT_EQ(listed, c.refers != nullptr) << t.name << "." << c.name;
        }
}

TEST_F(SchemaTest, ReferencesByTableAndMeaning)
{
    using Columns = std::vector<std::pair<QString, QString>>;
    using R = Schema::Reference;
    // The pairs come in table order, Motors before DriveSets.
    EXPECT_EQ(Schema::Referring("ESC", R::Component), Columns({{"Motors", "mesc_id"}, {"DriveSets", "esc_id"}}));
    EXPECT_EQ(Schema::Referring("gear", R::Component), Columns({{"Motors", "mgear_id"}, {"DriveSets", "gear_id"}}));
    EXPECT_EQ(Schema::Referring("Batteries", R::Component), Columns({{"DriveSets", "bat_id"}}));
    // PData also has a prop_id for Props, but its reference is None, so it appears in neither this
    // list nor one of owners.
    EXPECT_EQ(Schema::Referring("Props", R::Component), Columns({{"MData", "prop_id"}, {"DriveSets", "prop_id"}}));
    // A motor's points and drives belong to it: deleting it takes them along, nothing is substituted.
    EXPECT_EQ(Schema::Referring("Motors", R::Component), Columns());
    EXPECT_EQ(Schema::Referring("Motors", R::Owner), Columns({{"MData", "motor_id"}, {"DriveSets", "mot_id"}}));
    // A table that nothing refers to and a name that does not exist both give an empty list.
    for (const char* table : {"MData", "DriveSets", "Stators", "Versioninfo", "Nowhere"})
        EXPECT_EQ(Schema::Referring(table, R::Component), Columns()) << table;
}

TEST_F(SchemaTest, RelatedRowsOfTheExportNameDescribedColumns)
{
    // Each group of related rows selects by a column the description holds, so that a
    // renamed column cannot silently drop a group from the export.
    int groups = 0;
    for (const Schema::Table& t : Schema::Tables())
        for (const Schema::Related& r : t.related) {
            ++groups;
            const Schema::Table* other = Schema::Find(r.table);
            ASSERT_NE(other, nullptr) << r.table;
            // The column sits on the side that holds the id. For a motor's points that is MData,
            // whose motor_id must refer to Motors; for its controller it is Motors itself, whose
            // mesc_id must refer to ESC.
            const Schema::Table& holder = r.way == Schema::Related::Referring ? *other : t;
            const Schema::Column* column = holder.Find(r.column);
            ASSERT_NE(column, nullptr) << holder.name << "." << r.column;
            const char* named = r.way == Schema::Related::Referring ? t.name : r.table;
            EXPECT_STREQ(column->refers, named) << holder.name << "." << r.column;
        }
    // Without this count, empty lists of related rows would pass the loop unchecked. Four groups
    // of a motor and one of a point make 5.
    EXPECT_EQ(groups, 5);  // a motor's points, controller, gearbox and drives; a point's propeller
}

}
