#include "core/BuildInfo.h"
#include "core/CheckedFiles.h"
#include "core/ClassDB.h"
#include "core/Progress.h"
#include "core/RowStream.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "core/Schema.h"
#include "TestEnvironment.h"

#include <SQLiteCpp/Database.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <thread>

#include <optional>

namespace {

class Database : public QuarnelTest {
protected:
    // A new document, opened as the program opens documents.
    QString NewDocument(const QString& name = "doc.qxd")
    {
        const QString path = TempPath(name);
        ClassDB maker;
        EXPECT_TRUE(maker.NewDB(path));
        return path;
    }
    // Runs raw SQL on a closed document file.
    void Raw(const QString& path, const char* sql)
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        db.exec(sql);
    }
};

TEST_F(Database, NewDocumentHasTheNineTablesAndBuiltInRows)
{
    const QString path = NewDocument();
    ClassDB db;
    ASSERT_EQ(db.OpenDB(path), ClassDB::Opened);
    EXPECT_EQ(db.GetTabs(), "Batteries,ESC,Motors,MData,DriveSets,Gear,Props,Stators,Versioninfo");
    for (const QString& t : ClassDB::CheckedTables)
        EXPECT_EQ(db.GetFields(t).toLower(), Schema::Find(t)->Definition().toLower());
    EXPECT_EQ(db.GetFields("Gear"),
              "myid Integer,tbs SmallInt,Name VarChar,Rem VarChar,ratG Double,EtaG Double,Stages SmallInt,"
              "weight Double,ts TimeStamp");

    DatabaseRecord bat, gear;
    EXPECT_EQ(db.GetRecord("Batteries", bat, 1), 1);
    EXPECT_EQ(bat.Text("Name"), " Constant voltage");
    EXPECT_TRUE(Globals::ParseSqlDateTime(bat.Text("ts")).isValid());
    EXPECT_EQ(bat.Text("Imax"), "");
    EXPECT_EQ(db.GetRecord("Gear", gear, 1), 1);
    EXPECT_EQ(gear.Text("Name"), " Direct drive");
    EXPECT_EQ(gear.Double("ratG"), 1.0);
    EXPECT_EQ(gear.Double("EtaG"), 1.0);
    EXPECT_EQ(gear.Text("Stages"), "0");
    EXPECT_EQ(db.Count("select * from Batteries"), 1);
    EXPECT_EQ(db.Count("select * from Gear"), 1);
    EXPECT_TRUE(dialogs.log.empty());
}

// A batch's writes under WritesAtCommit reach the file only as it commits, however few pages
// the engine keeps: another program reads the file meanwhile, unhindered, as it was; without
// it the engine writes them on the way, locking the file until the commit.
TEST_F(Database, WritesKeptForTheCommitLeaveTheFileAsItWasUntilThen)
{
    const QString path = NewDocument();
    ClassDB db;
    ASSERT_EQ(db.OpenDB(path), ClassDB::Opened);
    ASSERT_TRUE(db.Execute("PRAGMA cache_size=8"));
    const auto readByAnother = [&path]() -> std::optional<int> {
        try {
            SQLite::Database other(path.toStdString(), SQLite::OPEN_READONLY);
            return other.execAndGet("select count(*) from Batteries where Name like 'Kept %'").getInt();
        } catch (const SQLite::Exception&) {
            return std::nullopt;  // held
        }
    };
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept);
        std::optional<ClassDB::WritesAtCommit> atCommit;
        if (kept)
            atCommit.emplace(db);
        ClassDB::Batch batch(db);
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE(db.Execute("insert into Batteries(Name) values(?)",
                                   {QStringLiteral("Kept %1 ").arg(i) + QString(400, QLatin1Char('x'))}));
        const std::optional<int> during = readByAnother();
        ASSERT_TRUE(batch.Commit());
        if (kept)
            EXPECT_EQ(during, std::optional<int>(0)) << "the file was written or locked before the commit";
        else
            EXPECT_EQ(during, std::nullopt) << "the engine kept every page without being asked";
        EXPECT_EQ(readByAnother(), std::optional<int>(kept ? 2000 : 4000));
    }
}

// A read of the document's file that must wait for the disk (its pages dropped from the
// system's memory) lets the progress look while it waits; the document refuses its use
// inside that look, another document is used as ever; the rows read are the file's. A page
// in memory is read without waiting or looking.
TEST_F(Database, AReadThatWaitsForTheDiskLooksWhileTheDocumentIsNotUsed)
{
    const QString path = NewDocument();
    const QString otherPath = NewDocument("other.qxd");
    {
        ClassDB maker;
        ASSERT_EQ(maker.OpenDB(path), ClassDB::Opened);
        ASSERT_TRUE(maker.Execute("insert into Batteries(myid, Name, Rem) with recursive n(i) as (select 100 union all "
                                  "select i+1 from n where i<3099) select i, 'Cold ' || i, hex(zeroblob(400)) from n"));
        ASSERT_TRUE(maker.Commit());
    }
    // A descriptor of the file's own, closed only after the documents (a close would end
    // their locks on the file).
    struct Descriptor {
        int fd;
        ~Descriptor() { ::close(fd); }
    } handle{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)};
    ASSERT_GE(handle.fd, 0);
    ClassDB db, other;
    ASSERT_EQ(db.OpenDB(path), ClassDB::Opened);
    ASSERT_EQ(other.OpenDB(otherPath), ClassDB::Opened);
    ASSERT_TRUE(db.AwaitChecks([] { return false; }).has_value());
    const int otherRows = other.Count("select myid from Batteries");
    // The file's pages leave the system's memory once they are on the disk.
    ASSERT_EQ(::fdatasync(handle.fd), 0);
    ASSERT_EQ(::posix_fadvise(handle.fd, 0, 0, POSIX_FADV_DONTNEED), 0);
    char probe[4096];
    iovec part{probe, sizeof probe};
    const ssize_t inMemory = ::preadv2(handle.fd, &part, 1, 65536, RWF_NOWAIT);
    if (inMemory == ssize_t(sizeof probe))
        GTEST_SKIP() << "this file system keeps the file's pages in memory";

    struct Looking final : Progress {
        ClassDB* db = nullptr;
        ClassDB* other = nullptr;
        int looks = 0;
        QStringList told;  // what the documents said to a use inside a look
        void Begin(int, const QString&) override {}
        void Step(int, const QString&) override {}
        bool Cancelled() const override { return false; }
        void Look() override
        {
            if (++looks > 1)
                return;
            for (ClassDB* d : {db, other})
                told << QStringLiteral("busy %1, %2 rows").arg(d->Busy()).arg(d->Count("select myid from Batteries"));
        }
    } progress;
    progress.db = &db;
    progress.other = &other;
    {
        // Looks as often as the read lets the thread (every 0 ms), to see them on any disk.
        const ClassDB::LooksWithinReads reads(db, progress, ClassDB::BusyWork::Scan, 0);
        EXPECT_EQ(db.Count("select myid from Batteries where Name like 'Cold %'"), 3000);
        EXPECT_GT(reads.Waited(), 0) << "no read waited for the disk";
    }
    EXPECT_GT(progress.looks, 0) << "the progress did not look while a read waited";
    EXPECT_EQ(progress.told, QStringList({"busy 1, 0 rows", QStringLiteral("busy 0, %1 rows").arg(otherRows)}));
    // Once the reads are in memory, nothing waits; the documents are used again.
    ClassDB again;
    ASSERT_EQ(again.OpenDB(path), ClassDB::Opened);
    const int looks = progress.looks;
    {
        const ClassDB::LooksWithinReads reads(again, progress, ClassDB::BusyWork::Scan, 0);
        EXPECT_EQ(again.Count("select myid from Batteries where Name like 'Cold %'"), 3000);
        EXPECT_EQ(reads.Waited(), 0);
    }
    EXPECT_EQ(progress.looks, looks);
    EXPECT_EQ(other.Count("select myid from Batteries"), otherRows);
}

// How the system takes the engine's writes of a document's journal in a case: as it
// does, slowly (a loaded disk), or not at all (a full one).
enum class JournalWrites { AsTheSystemDoes, Slowly, Refused };
std::atomic<JournalWrites> journalWrites{JournalWrites::AsTheSystemDoes};
sqlite3_syscall_ptr systemWrite = nullptr;

bool IsJournal(int fd)
{
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    return n > 8 && std::memcmp(target + n - 8, "-journal", 8) == 0;
}

ssize_t CaseWrite(int fd, const void* data, size_t size, off64_t at)
{
    const JournalWrites how = journalWrites;
    if (how != JournalWrites::AsTheSystemDoes && IsJournal(fd)) {
        if (how == JournalWrites::Refused) {
            errno = ENOSPC;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return reinterpret_cast<ssize_t (*)(int, const void*, size_t, off64_t)>(systemWrite)(fd, data, size, at);
}

// The engine's writes go through CaseWrite while one lives.
struct CaseWrites {
    sqlite3_vfs* unixLayer = sqlite3_vfs_find("unix");
    CaseWrites()
    {
        systemWrite = unixLayer->xGetSystemCall(unixLayer, "pwrite64");
        unixLayer->xSetSystemCall(unixLayer, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(CaseWrite));
    }
    ~CaseWrites()
    {
        journalWrites = JournalWrites::AsTheSystemDoes;
        unixLayer->xSetSystemCall(unixLayer, "pwrite64", systemWrite);
    }
};

// The journal's writes handed to a thread of their own are the journal's before anything
// else uses it: a part of a batch undone on a slow disk (its pages read back from the
// journal) leaves the batch as it was before that part, and a batch whose changed pages
// outgrow the engine's memory is undone whole. A write the disk refuses fails the commit,
// the document as it was; the same batch commits once the disk takes it.
TEST_F(Database, TheJournalsWritesBehindAreThereBeforeTheJournalIsUsed)
{
    const QString path = NewDocument();
    ClassDB db;
    ASSERT_EQ(db.OpenDB(path), ClassDB::Opened);
    ASSERT_TRUE(db.Execute("insert into Batteries(myid, Name, Rem) with recursive n(i) as (select 100 union all select "
                           "i+1 from n where i<2099) select i, 'Behind ' || i, hex(zeroblob(400)) from n"));
    ASSERT_TRUE(db.Commit());
    const auto change = [&db] {
        return db.Execute("update Batteries set Name = Name || ' again'")
               && db.Execute("delete from Batteries where myid between 100 and 1000");
    };
    const auto rows = [&db] { return db.Count("select myid from Batteries where Name like 'Behind %'"); };
    const auto again = [&db] { return db.Count("select myid from Batteries where Name like 'Behind % again'"); };
    const auto whole = [&db] {
        RowStream check(db, "PRAGMA integrity_check");
        return check.Next() && check.Text(0) == "ok";
    };
    const CaseWrites writes;
    NoProgress quiet;
    {
        // The part's pages stay in memory: it reads them back from the journal alone.
        ASSERT_TRUE(db.Execute("PRAGMA cache_size=-65536"));
        const ClassDB::LooksWithinReads looks(db, quiet, ClassDB::BusyWork::Import);
        journalWrites = JournalWrites::Slowly;
        ClassDB::Batch batch(db);
        ASSERT_TRUE(db.Execute("update Batteries set Rem='first' where myid=2099"));
        {
            ClassDB::Batch part(db);
            ASSERT_TRUE(change());
            part.Rollback();
        }
        EXPECT_EQ(rows(), 2000);
        EXPECT_EQ(again(), 0);
        EXPECT_TRUE(batch.Commit());
        EXPECT_GT(looks.WrittenBehind(), 0) << "no write of the journal went to its thread";
    }
    EXPECT_EQ(db.GetEntry("Batteries", "Rem", 2099).toString(), "first");
    EXPECT_TRUE(whole());
    ASSERT_TRUE(db.Execute("PRAGMA cache_size=8"));
    {
        const ClassDB::LooksWithinReads looks(db, quiet, ClassDB::BusyWork::Import);
        ClassDB::Batch batch(db);
        ASSERT_TRUE(change());
        batch.Rollback();
    }
    journalWrites = JournalWrites::AsTheSystemDoes;
    EXPECT_EQ(rows(), 2000);
    EXPECT_EQ(again(), 0);
    EXPECT_TRUE(whole());

    bool committed = true;
    {
        const ClassDB::LooksWithinReads looks(db, quiet, ClassDB::BusyWork::Import);
        journalWrites = JournalWrites::Refused;
        ClassDB::Batch batch(db);
        change();
        committed = batch.Commit();
        journalWrites = JournalWrites::AsTheSystemDoes;
    }
    EXPECT_FALSE(committed) << "a journal the disk refused was taken for written";
    EXPECT_EQ(rows(), 2000);
    EXPECT_EQ(again(), 0);
    EXPECT_TRUE(whole());

    {
        const ClassDB::LooksWithinReads looks(db, quiet, ClassDB::BusyWork::Import);
        ClassDB::Batch batch(db);
        ASSERT_TRUE(change());
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_EQ(again(), 1099);
    EXPECT_TRUE(whole());
    db.CloseDB();
    ClassDB reopened;
    EXPECT_EQ(reopened.OpenDB(path), ClassDB::Opened);
    EXPECT_EQ(reopened.Count("select myid from Batteries where Name like 'Behind % again'"), 1099);
}

TEST_F(Database, FirstOpenConvertsTheOldVersionTable)
{
    Prefs::Load("scr=scr0007;msg=msg0003;");
    const QString path = NewDocument();
    {
        SQLite::Database raw(path.toStdString());
        EXPECT_EQ(raw.execAndGet("select count(*) from Versioninfo").getInt(), 0);
    }
    ClassDB db;
    ASSERT_EQ(db.OpenDB(path), ClassDB::Opened);
    EXPECT_EQ(db.dbversion, "");
    EXPECT_EQ(db.updversion, "");
    EXPECT_EQ(db.scrversion, "scr0007");
    EXPECT_EQ(db.msgversion, "msg0003");
    DatabaseRecord v;
    ASSERT_EQ(db.GetRecord("Versioninfo", v, 1), 1);
    EXPECT_EQ(v.Text("dbversion"), BuildInfo::ShortVersion);
    EXPECT_FALSE(v.Has("version"));
    db.CloseDB();

    ClassDB again;
    ASSERT_EQ(again.OpenDB(path), ClassDB::Opened);
    EXPECT_EQ(again.dbversion, BuildInfo::ShortVersion);
    EXPECT_EQ(again.scrversion, "scr0007");
}

TEST_F(Database, OldVersionRowBecomesTheUpdateMark)
{
    const QString path = NewDocument();
    Raw(path, "insert into Versioninfo(version, myid) values('up20042.csv', 1)");
    ClassDB db;
    ASSERT_EQ(db.OpenDB(path), ClassDB::Opened);
    EXPECT_EQ(db.GetUpdVersion(), "up20042.csv");
    EXPECT_EQ(db.dbversion, "");
}

TEST_F(Database, SetVersionReplacesOnlyTheGivenMarks)
{
    const QString path = NewDocument();
    Raw(path, "drop table Versioninfo");
    Raw(path, "create table Versioninfo(myid integer, dbversion, updversion, scrversion, msgversion)");
    Raw(path, "insert into Versioninfo values(1, '0.9', 'up20001.csv', 'scr1', 'msg1')");
    ClassDB db;
    ASSERT_EQ(db.OpenDB(path), ClassDB::Opened);
    EXPECT_EQ(db.dbversion, "0.9");
    db.SetVersion("up20002.csv", "", "");
    EXPECT_EQ(db.dbversion, "0.9");
    EXPECT_EQ(db.GetUpdVersion(), "up20002.csv");
    DatabaseRecord v;
    db.GetRecord("Versioninfo", v, 1);
    EXPECT_EQ(v.Text("dbversion"), BuildInfo::ShortVersion);
    EXPECT_EQ(v.Text("updversion"), "up20002.csv");
    EXPECT_EQ(v.Text("scrversion"), "scr1");
    EXPECT_EQ(v.Text("msgversion"), "msg1");
}

TEST_F(Database, MissingVersionTableStillOpensWithOneMessage)
{
    const QString path = NewDocument();
    Raw(path, "drop table Versioninfo");
    {
        // Write-protected: read as it is.
        ::chmod(QFile::encodeName(path).constData(), 0444);
        ClassDB db;
        EXPECT_EQ(db.OpenDB(path), ClassDB::Opened);
        ASSERT_EQ(dialogs.Messages().size(), 2);
        EXPECT_EQ(dialogs.Messages()[0], "The database \"doc.qxd\" has no version table: the version of its data "
                                         "is not known.");
        db.SetVersion("upd1", {}, {});
        EXPECT_EQ(dialogs.Messages().size(), 2);
        ::chmod(QFile::encodeName(path).constData(), 0644);
    }
    dialogs.Clear();
    ClassDB db;
    EXPECT_EQ(db.OpenDB(path), ClassDB::Opened);
    EXPECT_EQ(dialogs.Messages(), QStringList({"The database \"doc.qxd\" had no version table. It has been added."}));
    EXPECT_EQ(db.dbversion, "");
    // The version row is written as for any document, and the next opening is quiet.
    db.SetVersion("upd1", {}, {});
    db.CloseDB();
    dialogs.Clear();
    EXPECT_EQ(db.OpenDB(path), ClassDB::Opened);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join("|").toStdString();
    EXPECT_EQ(db.updversion, "upd1");
}

struct Mutation {
    const char* name;
    const char* sql;
};

class SchemaMutations : public Database, public ::testing::WithParamInterface<Mutation> {};

TEST_P(SchemaMutations, OpenAnswersMismatch)
{
    const QString path = NewDocument();
    Raw(path, GetParam().sql);
    ClassDB db;
    EXPECT_EQ(db.OpenDB(path), ClassDB::Mismatch);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    EXPECT_FALSE(db.IsOpen());
}

const Mutation mutations[] = {
    {"ExtraColumn", "alter table Props add extra double"},
    {"SwappedColumns",
     "drop table ESC; create table ESC(myid integer,tbs smallInt,Name VarChar,Rem VarChar,Ipeak double,"
     "Imax double,R double,Weight double,NiMHmin smallInt,NiMHmax smallInt,LiPomin smallInt,LiPomax smallInt,"
     "ts Timestamp)"},
    {"MissingTable", "drop table Stators"},
    {"OtherType", "drop table MData; create table MData(myid integer,tbs smallInt,motor_id integer,U text,"
                  "n double,I double,IsNoLoad smallInt,prop_id integer,Alt integer,Temp double)"},
};

INSTANTIATE_TEST_SUITE_P(Schema, SchemaMutations, ::testing::ValuesIn(mutations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Database, UpperCaseTypesStillMatch)
{
    const QString path = NewDocument();
    Raw(path, "drop table Gear; create table Gear(myid INTEGER,tbs SMALLINT,Name VARCHAR,Rem VARCHAR,"
              "ratG DOUBLE,EtaG DOUBLE,Stages SMALLINT,weight DOUBLE,ts TIMESTAMP)");
    ClassDB db;
    EXPECT_EQ(db.OpenDB(path), ClassDB::Opened);
}

TEST_F(Database, FilesThatAreNoDocument)
{
    ClassDB db;
    EXPECT_EQ(db.OpenDB(""), ClassDB::Mismatch);
    EXPECT_TRUE(dialogs.Messages().isEmpty());

    EXPECT_EQ(db.OpenDB(TempPath("missing.qxd")), ClassDB::CannotConnect);
    EXPECT_EQ(dialogs.Messages().value(0), "Cannot open the database");
    EXPECT_FALSE(QFile::exists(TempPath("missing.qxd")));

    // Files the engine cannot read as a database: one message that says so, and the
    // file as it was. A pipe is recognised without being read (reading would wait for ever).
    QByteArray noise(3000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    ASSERT_EQ(::mkfifo(QFile::encodeName(TempPath("pipe.qxd")).constData(), 0600), 0);
    const std::pair<QString, QString> files[] = {
        {WriteFile("notes.qxd", QByteArray("These are not the bytes of a database. ").repeated(40)), "notes.qxd"},
        {WriteFile("noise.qxd", noise), "noise.qxd"},
        {WriteFile("blank.qxd", ""), "blank.qxd"},
        {WriteFile("short.qxd", "SQLite format"), "short.qxd"},
        {TempPath("pipe.qxd"), "pipe.qxd"},
    };
    for (const auto& [path, name] : files) {
        dialogs.Clear();
        const QByteArray before = QFileInfo(path).isFile() ? Bytes(path) : QByteArray();
        EXPECT_EQ(db.OpenDB(path), ClassDB::NotADatabase) << qPrintable(name);
        EXPECT_EQ(dialogs.Messages(), QStringList({QString("The file \"%1\" is not a database.").arg(name)}));
        EXPECT_FALSE(db.IsOpen());
        if (QFileInfo(path).isFile()) {
            EXPECT_EQ(Bytes(path), before) << qPrintable(name);
        }
    }
}

class Records : public Database {
protected:
    void SetUp() override
    {
        path = NewDocument();
        ASSERT_EQ(db.OpenDB(path), ClassDB::Opened);
        dialogs.Clear();
    }
    QString path;
    ClassDB db;
};

TEST_F(Records, EveryColumnTypeRoundTrips)
{
    DatabaseRecord rec;
    rec.Column("Name", QString::fromUtf8("Müller's \"Quäl\" 50%"));
    rec.Column("Rem", QString());
    rec.IntegerColumn("tbs", 5);
    rec.DoubleColumn("Imax", 0.1 + 0.2);
    rec.DoubleColumn("Ipeak", 1.0 / 3.0);
    rec.Column("Capacity", "");          // an empty text in a numeric column
    rec.DoubleColumn("Weight", -2.5e-12);
    rec.DateColumn("ts", QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7)));
    const int id = db.SetRecord("Batteries", rec, 0);
    ASSERT_EQ(id, 2);

    DatabaseRecord back;
    ASSERT_EQ(db.GetRecord("Batteries", back, id), id);
    EXPECT_EQ(back.Text("Name"), QString::fromUtf8("Müller's \"Quäl\" 50%"));
    EXPECT_EQ(back.Int("tbs"), 5);
    EXPECT_EQ(back.Double("Imax"), 0.1 + 0.2);
    EXPECT_EQ(back.Double("Ipeak"), 1.0 / 3.0);
    EXPECT_EQ(Globals::Val(back.Text("Ipeak")), 1.0 / 3.0);  // exact through its text too
    EXPECT_EQ(back.Double("Capacity"), 0.0);
    EXPECT_EQ(back.Double("Weight"), -2.5e-12);
    EXPECT_EQ(back.Text("ts"), "2026-12-14 09:05:07");
    EXPECT_EQ(back.Double("Ri"), 0.0);      // not given at insert
    EXPECT_EQ(back.Text("Ri"), "");

    // A record that lacks columns empties them in the stored row.
    DatabaseRecord partial;
    partial.Column("Name", "Renamed");
    EXPECT_EQ(db.SetRecord("Batteries", partial, id), id);
    DatabaseRecord after;
    db.GetRecord("Batteries", after, id);
    EXPECT_EQ(after.Text("Name"), "Renamed");
    EXPECT_EQ(after.Text("Imax"), "");
    EXPECT_EQ(after.Int("myid"), id);
    EXPECT_EQ(db.Count("select * from Batteries where Imax>0"), 0);
}

TEST_F(Records, IdsAreAssignedByTheProgram)
{
    DatabaseRecord r;
    r.Column("Name", "a");
    EXPECT_EQ(db.SetRecord("Motors", r, 0), 1);
    EXPECT_EQ(db.SetRecord("Motors", r, 0), 2);
    db.Execute("update Motors set myid=7 where myid=2");
    EXPECT_EQ(db.SetRecord("Motors", r, 0), 8);
    EXPECT_EQ(db.SetRecord("Motors", r, 5), 5);   // no row 5: inserted under its own id, never another
    EXPECT_EQ(db.GetLastRow("Motors"), 8);
    EXPECT_EQ(db.GetFirstRow("Motors"), 1);
    EXPECT_EQ(db.GetLastRow("Stators"), 0);
    EXPECT_EQ(db.GetID("select myid from Motors where myid>7"), 8);
    EXPECT_EQ(db.GetID("select myid from Motors where myid>100"), 0);
    EXPECT_EQ(db.GetID("select myid from Motors where Name=?", {"a"}), 1);
    EXPECT_EQ(db.Count("select myid from Motors"), 4);
}

TEST_F(Records, NewIdsNeverRepeatAnotherRowsIdOrWrap)
{
    const int largest = std::numeric_limits<int>::max();
    struct Case {
        const char* what;
        QList<QVariant> ids;  // the rows already in the table
        int expected;         // the id of the next new row; 0: refused
    } cases[] = {
        {"empty table", {}, 1},
        {"an empty id is no number", {3, QString(""), QString("x")}, 4},
        {"only negative ids", {-5, -1}, 1},
        {"the last 32-bit id is taken", {2, largest}, 0},
        {"an id beyond 32 bits", {qint64(largest) + 10}, 0},
        {"one below the last", {largest - 1}, largest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.Execute("delete from Stators");
        for (const QVariant& id : c.ids)
            ASSERT_TRUE(db.Execute("insert into Stators(myid, Name) values(?, 'old')", {id}));
        dialogs.Clear();
        DatabaseRecord r;
        r.Column("Name", "new");
        EXPECT_EQ(db.SetRecord("Stators", r, 0), c.expected);
        EXPECT_EQ(db.Count("select * from Stators"), c.ids.size() + (c.expected ? 1 : 0));
        if (c.expected) {
            EXPECT_TRUE(dialogs.Messages().isEmpty());
            EXPECT_EQ(db.Count("select * from Stators where myid=?", {c.expected}), 1);
        } else {
            // Refused with a message, and the next insert is refused the same way.
            ASSERT_EQ(dialogs.Messages().size(), 1);
            EXPECT_TRUE(dialogs.Messages()[0].contains("Stators")) << dialogs.Messages()[0].toStdString();
            EXPECT_EQ(db.InsertRec("Stators", r), 0);
            EXPECT_EQ(dialogs.Messages().size(), 2);
            EXPECT_EQ(db.Count("select * from Stators"), c.ids.size());
        }
    }
    // A record that names its row is still written under that id when the others are used up.
    DatabaseRecord r;
    r.Column("Name", "own");
    EXPECT_EQ(db.SetRecord("Stators", r, 7), 7);
    EXPECT_EQ(db.GetEntry("Stators", "Name", 7).toString(), "own");
}

TEST_F(Database, VersionTableWithoutItsRowGainsRowOneOnlyOnce)
{
    const QString path = NewDocument();
    {
        ClassDB first;  // converts the new document's version table and stamps it
        ASSERT_EQ(first.OpenDB(path), ClassDB::Opened);
        first.CloseDB();
    }
    Raw(path, "update Versioninfo set myid=5, dbversion='0.1'");
    for (int open = 0; open < 2; ++open) {
        ClassDB db;
        ASSERT_EQ(db.OpenDB(path), ClassDB::Opened);
        EXPECT_EQ(db.dbversion, open == 0 ? "" : BuildInfo::ShortVersion) << open;
        db.SetVersion("", "", "");
        db.SetVersion("up1.csv", "", "");
        EXPECT_EQ(db.Count("select * from Versioninfo"), 2);
        EXPECT_EQ(db.Count("select * from Versioninfo where myid=1"), 1);
        EXPECT_EQ(db.GetEntry("Versioninfo", "dbversion", 5).toString(), "0.1");
        db.CloseDB();
    }
}

TEST_F(Records, DeleteAnswersTheRowToShowNext)
{
    DatabaseRecord r;
    for (int i = 0; i < 3; ++i)
        db.SetRecord("ESC", r, 0);
    EXPECT_EQ(db.DeleteRecord("ESC", 1), 2);
    db.SetRecord("ESC", r, 0);  // ids 2, 3, 4
    EXPECT_EQ(db.DeleteRecord("ESC", 4), 3);
    db.Execute("update ESC set myid=5 where myid=3");  // ids 2, 5
    db.SetRecord("ESC", r, 0);                          // ids 2, 5, 6
    EXPECT_EQ(db.DeleteRecord("ESC", 5), 4);
    EXPECT_EQ(db.DeleteRecord("ESC", 2), 6);
    EXPECT_EQ(db.DeleteRecord("ESC", 6), 0);
}

TEST_F(Records, EntriesAndMissingRows)
{
    DatabaseRecord r;
    r.Column("Name", "Prop");
    const int id = db.SetRecord("Props", r, 0);
    EXPECT_TRUE(db.SetEntry("Props", "Name", id, "O'Neil; drop table Props"));
    EXPECT_EQ(db.GetEntry("Props", "Name", id).toString(), "O'Neil; drop table Props");
    EXPECT_TRUE(db.SetEntry("Props", "match", id, 1));
    EXPECT_EQ(db.GetEntry("Props", "match", id).toInt(), 1);
    const QVariant missing = db.GetEntry("Props", "Name", 99);
    EXPECT_TRUE(missing.isValid());
    EXPECT_EQ(missing.toInt(), 0);

    DatabaseRecord untouched;
    untouched.Column("Name", "keep");
    EXPECT_EQ(db.GetRecord("Props", untouched, 99), 0);
    EXPECT_EQ(untouched.Text("Name"), "keep");
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(Records, FailuresReportTheEngineMessageOnceAndChangeNothing)
{
    DatabaseRecord r;
    r.Column("Name", "x");
    EXPECT_EQ(db.GetRecord("NoSuchTable", r, 1), 0);
    EXPECT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].contains("NoSuchTable"));

    // A trigger makes every write to Gear fail: the write reports failure and
    // leaves the table as it was.
    db.Execute("create trigger noupdate before update on Gear begin select raise(abort, 'gear is locked'); end");
    db.Execute("create trigger noinsert before insert on Gear begin select raise(abort, 'gear is locked'); end");
    dialogs.Clear();
    DatabaseRecord g;
    g.Column("Name", "Changed");
    EXPECT_EQ(db.SetRecord("Gear", g, 1), 0);
    EXPECT_EQ(db.SetRecord("Gear", g, 0), 0);
    EXPECT_EQ(db.InsertRec("Gear", g), 0);
    EXPECT_EQ(dialogs.Messages(), QStringList({"gear is locked", "gear is locked", "gear is locked"}));
    EXPECT_EQ(db.GetEntry("Gear", "Name", 1).toString(), " Direct drive");
    EXPECT_EQ(db.Count("select * from Gear"), 1);
    EXPECT_FALSE(db.SetEntry("Gear", "Name", 1, "y"));

    // The document goes on working afterwards.
    DatabaseRecord m;
    m.Column("Name", "after");
    EXPECT_EQ(db.SetRecord("Motors", m, 0), 1);
}

TEST_F(Records, ACollectorReceivesTheEngineMessagesInsteadOfAMessageBox)
{
    db.Execute("create trigger noinsert before insert on Gear begin select raise(abort, 'gear is locked'); end");
    dialogs.Clear();
    DatabaseRecord g;
    g.Column("Name", "Planetary");
    {
        ClassDB::ErrorCollector collected(db);
        EXPECT_EQ(db.SetRecord("Gear", g, 0), 0);
        EXPECT_FALSE(db.Execute("insert into Nowhere values(1)"));
        ASSERT_EQ(collected.messages.size(), 2);
        EXPECT_EQ(collected.messages[0], "gear is locked");
        EXPECT_TRUE(collected.messages[1].contains("Nowhere"));
        EXPECT_EQ(db.LastError(), collected.messages[1]);
        EXPECT_TRUE(dialogs.log.empty());
    }
    EXPECT_EQ(db.Count("select * from Gear"), 1);
    // Once the collector is gone the messages are shown again.
    EXPECT_EQ(db.SetRecord("Gear", g, 0), 0);
    EXPECT_EQ(dialogs.Messages(), QStringList{"gear is locked"});
}

// A write the user asked for says what could not be done, why and what became of it:
// another program's lock in words of its own, the engine's other words as the cause,
// never alone. A collector inside the action takes its own work's messages, and once the
// action has ended the messages go on as they are.
TEST_F(Records, ANamedActionSaysWhatCouldNotBeDoneWithTheCause)
{
    const auto attempt = [this] {
        dialogs.Clear();
        ClassDB::NamedAction action(db, "The gear could not be stored", "Nothing was changed.");
        EXPECT_FALSE(db.Execute("update Gear set Name='Spur'"));
        EXPECT_TRUE(action.Told());
        return dialogs.Messages();
    };
    {
        SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
        other.exec("begin exclusive");
        ClassDB::NoWaitForLocks noWait(db);
        EXPECT_EQ(attempt(), QStringList{"The gear could not be stored: the database \"" + QFileInfo(path).fileName()
                                         + "\" is locked by another program. Nothing was changed."});
    }
    db.Execute("create trigger noupdate before update on Gear begin select raise(abort, 'Gear is frozen.'); end");
    EXPECT_EQ(attempt(), QStringList{"The gear could not be stored: gear is frozen. Nothing was changed."});
    {
        dialogs.Clear();
        ClassDB::NamedAction action(db, "The gear could not be stored", "Nothing was changed.");
        ClassDB::ErrorCollector collected(db);
        EXPECT_FALSE(db.Execute("update Gear set Name='Spur'"));
        EXPECT_EQ(collected.messages, QStringList{"Gear is frozen."});
        EXPECT_FALSE(action.Told());
    }
    EXPECT_FALSE(db.Execute("update Gear set Name='Spur'"));
    EXPECT_EQ(dialogs.Messages(), QStringList{"Gear is frozen."});
}

// Work that lets events run while its batch is open (an import's progress, a message
// box): a write of an event handled meanwhile is refused, said once for the event, and
// harms neither that batch nor its commit; the work's own writes go on, and once it has
// ended the same write is taken. A collector of the work hears nothing of the event.
TEST_F(Records, AWriteOfAnEventHandledInsideAnotherBatchIsRefused)
{
    DatabaseRecord drive;
    drive.Column("Name", "Typed");
    const auto event = [&](const std::function<void()>& handler) {
        const ClassDB::HandlingEvent handling;
        handler();
    };
    {
        ClassDB::ErrorCollector work(db);
        ClassDB::Batch run(db);
        ASSERT_TRUE(db.Execute("insert into Gear(myid, Name) values(2, 'Imported')"));
        EXPECT_FALSE(db.WriteMustWait());
        event([&] {
            EXPECT_TRUE(db.WriteMustWait());
            EXPECT_EQ(db.SetRecord("DriveSets", drive, 0), 0);
            EXPECT_FALSE(db.SetEntry("Gear", "Name", 1, "x"));
            {
                ClassDB::Batch own(db);
                EXPECT_FALSE(db.Execute("delete from Gear"));
                EXPECT_FALSE(own.Commit());
            }
            EXPECT_FALSE(db.Commit());
            EXPECT_EQ(db.LastError(), ClassDB::WriteMustWaitText());
            db.Report(db.LastError());   // as a caller reports why it failed
            EXPECT_EQ(db.Count("select * from Gear"), 2) << "reads go on";
        });
        EXPECT_EQ(dialogs.Messages(), QStringList{ClassDB::WriteMustWaitText()}) << "once for the event";
        EXPECT_TRUE(work.messages.isEmpty());
        // Another event: said again.
        event([&] { EXPECT_FALSE(db.Execute("delete from Gear")); });
        EXPECT_EQ(dialogs.Messages().size(), 2);
        EXPECT_TRUE(db.Execute("insert into Gear(myid, Name) values(3, 'Also imported')"));
        EXPECT_TRUE(run.Commit());
    }
    EXPECT_EQ(db.Count("select * from Gear"), 3);
    EXPECT_EQ(db.Count("select * from DriveSets"), 0);
    event([&] { EXPECT_EQ(db.SetRecord("DriveSets", drive, 0), 1) << "the batch has ended"; });
    EXPECT_EQ(dialogs.Messages().size(), 2);
}

TEST_F(Database, RefusalsAtOpeningGoToTheDocumentsSink)
{
    const QString path = WriteFile("notes.qxd", "just some text, long enough to be no database header");
    ClassDB db;
    QStringList told;
    db.SetErrorSink([&](const QString& message) { told << message; });
    EXPECT_EQ(db.OpenDB(path), ClassDB::NotADatabase);
    EXPECT_EQ(told, QStringList{"The file \"notes.qxd\" is not a database."});
    EXPECT_TRUE(dialogs.log.empty());
    // Without a sink the message is only kept.
    db.SetErrorSink({});
    EXPECT_EQ(db.OpenDB(TempPath("missing.qxd")), ClassDB::CannotConnect);
    EXPECT_EQ(db.LastError(), "Cannot open the database");
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(Records, BatchKeepsAllOrNothing)
{
    DatabaseRecord r;
    {
        ClassDB::Batch batch(db);
        EXPECT_GT(db.SetRecord("Motors", r, 0), 0);
        EXPECT_GT(db.SetRecord("MData", r, 0), 0);
        // no Commit: both writes are undone although SetRecord commits on its own
    }
    EXPECT_EQ(db.Count("select * from Motors"), 0);
    EXPECT_EQ(db.Count("select * from MData"), 0);
    {
        ClassDB::Batch batch(db);
        db.SetRecord("Motors", r, 0);
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_EQ(db.Count("select * from Motors"), 1);
}

TEST_F(Records, ChangesLastAfterClose)
{
    DatabaseRecord r;
    r.Column("Name", "kept");
    const int id = db.SetRecord("Stators", r, 0);
    db.SetEntry("Stators", "Rem", id, "uncommitted but closed");
    db.Execute("delete from Gear where myid=1");
    db.CloseDB();

    ClassDB again;
    ASSERT_EQ(again.OpenDB(path), ClassDB::Opened);
    EXPECT_EQ(again.GetEntry("Stators", "Rem", id).toString(), "uncommitted but closed");
    EXPECT_EQ(again.Count("select * from Gear"), 0);
}

TEST_F(Records, DefinitionHelpers)
{
    EXPECT_EQ(ClassDB::NameFromDef(ClassDB::DefGear, 2), "tbs");
    EXPECT_EQ(ClassDB::TypeFromDef(ClassDB::DefGear, 2), "smallInt");
    EXPECT_EQ(ClassDB::NameFromDef(ClassDB::DefGear, 10), "");
    EXPECT_EQ(ClassDB::TypeFromDef(ClassDB::DefGear, 10), "");
    EXPECT_EQ(ClassDB::TypeFromFieldname(db.GetFields("Gear"), "RATG"), "Double");
    EXPECT_EQ(ClassDB::TypeFromFieldname(db.GetFields("Gear"), "nothing"), "");
}

// A journal that a writer ended before it wrote the file left beside a document (its
// header begun and never finished: the engine passes it over) is taken away as the
// document opens, which changes nothing else; a journal another program keeps between its
// writes (zeroed whole, or emptied) stays.
TEST_F(Database, AJournalAWriterEndedOnItsWayLeftIsTakenAwayAtTheOpening)
{
    const QString path = NewDocument();
    const QString journal = path + "-journal";
    Raw(path, "insert into Motors(myid, Name, mgear_id, mesc_id) values(1, 'Kept', 1, 0)");
    {
        ClassDB first;   // the first opening's own writes (the indexes) are behind it
        ASSERT_EQ(first.OpenDB(path), ClassDB::Opened);
    }
    // The journal of a change begun as the engine wrote it, left as a killed writer leaves it.
    {
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
        raw.exec("begin; update Motors set Name='Half done'");
        ASSERT_TRUE(QFile::copy(journal, journal + ".kept"));
        raw.exec("rollback");
    }
    ASSERT_TRUE(QFile::rename(journal + ".kept", journal));
    const QByteArray before = Bytes(path);
    {
        ClassDB db;
        ASSERT_EQ(db.OpenDB(path), ClassDB::Opened);
        EXPECT_FALSE(QFileInfo::exists(journal));
        EXPECT_EQ(db.GetEntry("Motors", "Name", 1).toString(), "Kept");
    }
    EXPECT_EQ(Bytes(path), before);
    // Another program, open between two of its writes.
    for (const char* mode : {"persist", "truncate"}) {
        SCOPED_TRACE(mode);
        SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
        other.exec(std::string("pragma journal_mode=") + mode + "; update Motors set Rem='" + mode + "'");
        ASSERT_TRUE(QFileInfo::exists(journal));
        const QByteArray kept = Bytes(journal);
        EXPECT_EQ(kept.isEmpty(), std::string(mode) == "truncate");
        ClassDB db;
        ASSERT_EQ(db.OpenDB(path), ClassDB::Opened);
        EXPECT_EQ(Bytes(journal), kept) << "another program's journal stays";
    }
}

TEST_F(Database, NewDBWithoutFileOrOverAnExistingDocumentFails)
{
    ClassDB db;
    EXPECT_FALSE(db.NewDB(""));
    const QString path = NewDocument();
    ClassDB again;
    EXPECT_FALSE(again.NewDB(path));  // the tables exist: nothing is created twice
    ClassDB check;
    ASSERT_EQ(check.OpenDB(path), ClassDB::Opened);
    EXPECT_EQ(check.Count("select * from Batteries"), 1);
}

} // namespace

// ---------------------------------------------------------------------------
// Damaged, foreign, locked and write-protected files; other programs on the file
// ---------------------------------------------------------------------------

namespace {

class Files : public Database {
protected:
    // A document with one motor, a drive of it and a point of it.
    QString Document(const QString& name)
    {
        const QString path = NewDocument(name);
        Raw(path, "insert into Motors(myid, Name, mgear_id, mesc_id) values(1, 'Kept', 1, 0);"
                  "insert into DriveSets(myid, Name, mot_id, esc_id, bat_id, gear_id, prop_id) "
                  "values(1, 'Drive', 1, 0, 1, 1, 0);"
                  "insert into MData(myid, motor_id, prop_id) values(1, 1, 0)");
        return path;
    }
    // Ways a file can be damaged: record numbers the program cannot have stored, and pages
    // of the file overwritten.
    struct Damage {
        const char* name;
        std::function<void(const QString&)> damage;
    };
    std::vector<Damage> Damages()
    {
        return {
            {"an id beyond 32 bits", [this](const QString& p) { Raw(p, "update DriveSets set myid=1099511627776"); }},
            {"a negative reference beyond 32 bits",
             [this](const QString& p) { Raw(p, "update Motors set mesc_id=-1099511627776"); }},
            {"an id as text beyond 32 bits", [this](const QString& p) { Raw(p, "update MData set motor_id='9e12'"); }},
            {"a fractional id", [this](const QString& p) { Raw(p, "update DriveSets set myid=2.4"); }},
            {"a fractional reference", [this](const QString& p) { Raw(p, "update DriveSets set mot_id=0.5"); }},
            {"an id as text", [this](const QString& p) { Raw(p, "update Motors set myid='1a'"); }},
            {"an empty text as reference", [this](const QString& p) { Raw(p, "update MData set motor_id=''"); }},
            // Bytes read as the number they spell where the row is read, but found by no number.
            {"an id as bytes", [this](const QString& p) { Raw(p, "update Motors set myid=x'31'"); }},
            {"a reference as bytes", [this](const QString& p) { Raw(p, "update DriveSets set mot_id=x'31'"); }},
            {"an empty id", [this](const QString& p) { Raw(p, "update DriveSets set myid=null"); }},
            {"an empty reference", [this](const QString& p) { Raw(p, "update MData set motor_id=null"); }},
            {"an id of 0", [this](const QString& p) { Raw(p, "update MData set myid=0"); }},
            {"a negative id", [this](const QString& p) { Raw(p, "update Motors set myid=-3"); }},
            {"an id two rows have",
             [this](const QString& p) {
                 Raw(p, "insert into DriveSets(myid, Name, mot_id, esc_id, bat_id, gear_id, prop_id) "
                        "values(1, 'Again', 1, 0, 1, 1, 0)");
             }},
            {"pages overwritten", [](const QString& p) { OverwriteMotorPages(p); }},
        };
    }
    // The motors as a second program reads them.
    static int Motors(const QString& path)
    {
        SQLite::Database other(path.toStdString(), SQLite::OPEN_READONLY);
        return other.execAndGet("select count(*) from Motors").getInt();
    }
};

TEST_F(Files, DamagedFilesAreRefusedAndLeftAsTheyWere)
{
    const std::vector<Damage> cases = Damages();
    for (const Damage& c : cases) {
        const QString path = Document(QString("damaged %1.qxd").arg(&c - cases.data()));
        c.damage(path);
        const QByteArray before = Bytes(path);
        dialogs.Clear();
        ClassDB db;
        EXPECT_EQ(db.OpenDB(path), ClassDB::Damaged) << c.name;
        ASSERT_EQ(dialogs.Messages().size(), 1) << c.name;
        EXPECT_TRUE(dialogs.Messages()[0].startsWith(
            QString("The database \"%1\" is damaged").arg(QFileInfo(path).fileName())))
            << c.name;
        EXPECT_FALSE(db.IsOpen());
        EXPECT_EQ(Bytes(path), before) << c.name;
    }
    // Ids at the ends of the 32-bit range (a row's own from 1), whole reals and the
    // reference to no row (0) are the program's own.
    const QString edge = Document("edge.qxd");
    Raw(edge, "update Motors set myid=2147483647, mgear_id=-2147483648; update MData set motor_id=0, myid=1.0;"
              "update DriveSets set myid=2.0, mot_id=2147483647");
    ClassDB db;
    EXPECT_EQ(db.OpenDB(edge), ClassDB::Opened);
}

// A record number two rows share is found in the rows themselves: far apart and out of
// order, in a file without the program's indexes and in one with them, also when the
// index of the numbers lacks one of the rows (a damage the engine's quick check does
// not look for); numbers out of order that no two rows share are sound. Each file is
// opened with the checks awaited and with them running behind the opening.
TEST_F(Files, ANumberTwoRowsShareIsFoundInTheRowsWhateverTheirOrderOrIndex)
{
    const auto openedOnce = [](const QString& path) {
        ClassDB db;  // makes the indexes and converts the version table
        ASSERT_EQ(db.OpenDB(path), ClassDB::Opened);
    };
    const struct {
        const char* name;
        bool indexed;
        std::function<void(const QString&)> rows;
        bool sound;
    } cases[] = {
        {"twice, far apart, out of order", false,
         [this](const QString& p) {
             Raw(p, "insert into MData(myid, motor_id, prop_id) values(7, 1, 0), (3, 1, 0), (9, 1, 0), (5, 1, 0), (3, 1, 0)");
         },
         false},
        {"twice, far apart, out of order, indexed", true,
         [this](const QString& p) {
             Raw(p, "insert into MData(myid, motor_id, prop_id) values(7, 1, 0), (3, 1, 0), (9, 1, 0), (5, 1, 0), (3, 1, 0)");
         },
         false},
        {"out of order, none twice", false,
         [this](const QString& p) {
             Raw(p, "insert into MData(myid, motor_id, prop_id) values(7, 1, 0), (3, 1, 0), (9, 1, 0), (5, 1, 0)");
         },
         true},
        {"out of order, none twice, indexed", true,
         [this](const QString& p) {
             Raw(p, "insert into DriveSets(myid, Name, mot_id, esc_id, bat_id, gear_id, prop_id) "
                    "values(4, 'D4', 1, 0, 1, 1, 0), (2, 'D2', 1, 0, 1, 1, 0), (3, 'D3', 1, 0, 1, 1, 0)");
         },
         true},
        // The index of the propellers' numbers is swapped for one made of the rows before
        // the second row numbered 2 came: the rows read through it show no number twice.
        {"twice, the index lacking a row", true,
         [this](const QString& p) {
             Raw(p, "create table Twin(myid integer); insert into Twin values(1), (2);"
                    "create index twin_myid on Twin(myid);"
                    "insert into Props(myid, Name) values(2, 'Third')");
             Raw(p, "pragma writable_schema=on;"
                    "create temp table roots as select name, rootpage from sqlite_master "
                    "where name in ('quarnel_props_myid', 'twin_myid');"
                    "update sqlite_master set rootpage=(select rootpage from roots where roots.name<>sqlite_master.name) "
                    "where name in ('quarnel_props_myid', 'twin_myid')");
             Raw(p, "drop table Twin");
             SQLite::Database check(p.toStdString(), SQLite::OPEN_READONLY);
             ASSERT_EQ(check.execAndGet("pragma quick_check").getString(), "ok");
             ASSERT_EQ(check.execAndGet("select count(*) from Props indexed by quarnel_props_myid where myid=2").getInt(), 1);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString made = Document(QString("%1.qxd").arg(c.name));
        Raw(made, "insert into Props(myid, Name) values(1, 'First'), (2, 'Second')");
        if (c.indexed)
            openedOnce(made);
        c.rows(made);
        for (const ClassDB::Checks checks : {ClassDB::Checks::Awaited, ClassDB::Checks::Deferred}) {
            const QString path = TempPath(QString("%1 %2.qxd").arg(c.name).arg(int(checks)));
            ASSERT_TRUE(QFile::copy(made, path));
            const QByteArray before = Bytes(path);
            dialogs.Clear();
            ClassDB db;
            const int opened = db.OpenDB(path, ClassDB::Access::AsFileAllows, checks);
            if (c.sound) {
                EXPECT_EQ(opened, ClassDB::Opened);
                EXPECT_TRUE(db.AwaitChecks());
                EXPECT_TRUE(dialogs.Messages().isEmpty());
                continue;
            }
            if (opened == ClassDB::Opened) {
                EXPECT_EQ(checks, ClassDB::Checks::Deferred);
                EXPECT_FALSE(db.AwaitChecks());
                EXPECT_EQ(db.Refusal(), ClassDB::Damaged);
            } else {
                EXPECT_EQ(opened, ClassDB::Damaged);
            }
            EXPECT_EQ(dialogs.Messages(),
                      QStringList({QString("The database \"%1\" is damaged: it holds record numbers that this program "
                                           "cannot have stored. It is not opened.")
                                       .arg(QFileInfo(path).fileName())}));
            db.CloseDB();
            EXPECT_EQ(Bytes(path), before);
        }
    }
}

TEST_F(Files, AFileKnownSoundIsReadWholeAgainOnlyOnceItHasChanged)
{
    const auto known = [](const QString& path) {
        const auto stamp = CheckedFiles::StampOf(path);
        return stamp && CheckedFiles::Known(*stamp);
    };
    const auto openAndClose = [](const QString& path, const std::function<void(ClassDB&)>& work = {}) {
        ClassDB db;
        EXPECT_EQ(db.OpenDB(path), ClassDB::Opened) << qPrintable(path);
        db.DeleteOrphans();
        if (work)
            work(db);
    };
    const QString path = Document("known.qxd");
    EXPECT_FALSE(known(path));
    openAndClose(path);
    EXPECT_TRUE(known(path)) << "sound when closed";
    const QByteArray bytes = Bytes(path);
    openAndClose(path);
    EXPECT_EQ(Bytes(path), bytes) << "an opening that skips the whole-file checks writes nothing";
    EXPECT_TRUE(known(path));

    // Every damage after the file was known sound is found, and refused as before.
    const std::vector<Damage> damages = Damages();
    for (const Damage& c : damages) {
        const QString damaged = Document(QString("known damaged %1.qxd").arg(&c - damages.data()));
        openAndClose(damaged);
        ASSERT_TRUE(known(damaged)) << c.name;
        c.damage(damaged);
        EXPECT_FALSE(known(damaged)) << c.name;
        const QByteArray before = Bytes(damaged);
        dialogs.Clear();
        ClassDB db;
        EXPECT_EQ(db.OpenDB(damaged), ClassDB::Damaged) << c.name;
        EXPECT_EQ(dialogs.Messages().size(), 1) << c.name;
        EXPECT_EQ(Bytes(damaged), before) << c.name;
    }

    // A record number stored by a statement run as typed, or another program's write
    // while the document was open: the file is not remembered as sound.
    const QString typed = Document("typed.qxd");
    openAndClose(typed, [](ClassDB& db) { EXPECT_TRUE(db.Execute("update DriveSets set myid=2.4")); });
    EXPECT_FALSE(known(typed));
    dialogs.Clear();
    ClassDB db;
    EXPECT_EQ(db.OpenDB(typed), ClassDB::Damaged);
    const QString shared = Document("shared.qxd");
    openAndClose(shared, [this, &shared](ClassDB&) { Raw(shared, "update Motors set Name='Theirs'"); });
    EXPECT_FALSE(known(shared));
    // Rows of a deleted motor left by a statement run as typed are tidied at the next opening.
    const QString orphans = Document("orphans.qxd");
    openAndClose(orphans, [](ClassDB& db) { EXPECT_TRUE(db.Execute("delete from Motors")); });
    EXPECT_FALSE(known(orphans));
    openAndClose(orphans);
    EXPECT_EQ(Motors(orphans), 0);
    SQLite::Database raw(orphans.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(raw.execAndGet("select count(*) from DriveSets").getInt(), 0);
    EXPECT_TRUE(known(orphans));
    // Points of a deleted motor alone, in a file never opened before, are found and tidied too.
    const QString points = Document("orphan points.qxd");
    Raw(points, "insert into MData(myid, motor_id, prop_id) values(2, 9, 0)");
    openAndClose(points);
    SQLite::Database rawPoints(points.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(rawPoints.execAndGet("select group_concat(myid) from MData").getString(), "1");
    EXPECT_TRUE(known(points));
}

TEST_F(Files, TriggersAndViewsMarkAFileNotMadeByTheProgram)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a trigger that empties Motors",
         "create trigger wipe after delete on DriveSets begin delete from Motors; end"},
        {"a trigger that never ends",
         "create trigger again after update on Motors begin update Motors set tbs=tbs+1 where myid=new.myid; end"},
        {"a trigger on a table of its own",
         "create table Notes(x); create trigger note after insert on Notes begin delete from Motors; end"},
        {"a view in place of a program table",
         "alter table Stators rename to Stators2; create view Stators as select * from Stators2"},
    };
    for (const auto& [what, sql] : cases) {
        const QString path = Document(QString("foreign %1.qxd").arg(&what - &cases[0].first));
        // Orphans that the opening would tidy: the wiping trigger would fire on them.
        Raw(path, "insert into DriveSets(myid, Name, mot_id, esc_id, bat_id, gear_id, prop_id) "
                  "values(2, 'Orphan', 9, 0, 1, 1, 0)");
        Raw(path, sql);
        const QByteArray before = Bytes(path);
        dialogs.Clear();
        ClassDB db;
        EXPECT_EQ(db.OpenDB(path), ClassDB::Foreign) << what;
        EXPECT_EQ(dialogs.Messages(),
                  QStringList({QString("The database \"%1\" was not made by this program and is not opened.")
                                   .arg(QFileInfo(path).fileName())}))
            << what;
        EXPECT_EQ(Bytes(path), before) << what;
        EXPECT_EQ(Motors(path), 1) << what;
    }
}

TEST_F(Files, AFileAnotherProgramHoldsIsNamedInOneMessage)
{
    // Another program writing (its lock keeps others from writing) or finishing a
    // write (its lock keeps others from reading).
    for (const char* begin : {"begin immediate", "begin exclusive"}) {
        const QString path = Document(QString("held %1.qxd").arg(begin[6]));
        SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
        other.exec(begin);
        other.exec("insert into Gear(myid, Name) values(5, 'Theirs')");
        dialogs.Clear();
        ClassDB db;
        EXPECT_EQ(db.OpenDB(path), ClassDB::InUse) << begin;
        EXPECT_EQ(dialogs.Messages(),
                  QStringList({QString("The database \"%1\" is in use by another program. Please close it there "
                                       "and open it again.")
                                   .arg(QFileInfo(path).fileName())}))
            << begin;
        EXPECT_FALSE(db.IsOpen());
        other.exec("commit");
        // Once the other program is done the file opens, with the other program's row.
        dialogs.Clear();
        ASSERT_EQ(db.OpenDB(path), ClassDB::Opened);
        EXPECT_EQ(db.Count("select * from Gear where Name='Theirs'"), 1);
        EXPECT_TRUE(dialogs.log.empty());
    }
}

TEST_F(Files, ASaveWaitsForAnotherProgramsShortWriteAndSucceeds)
{
    const QString path = Document("busy.qxd");
    ClassDB db;
    ASSERT_EQ(db.OpenDB(path), ClassDB::Opened);
    // Another program writes a gearbox and holds its write lock for a moment.
    std::promise<void> locked;
    std::thread other([&path, &locked] {
        SQLite::Database theirs(path.toStdString(), SQLite::OPEN_READWRITE);
        // Short whatever the disk does: their commit does not wait for it.
        theirs.exec("PRAGMA synchronous=OFF");
        theirs.exec("begin immediate");
        theirs.exec("insert into Gear(myid, Name) values(5, 'Theirs')");
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        theirs.exec("commit");
    });
    locked.get_future().wait();
    DatabaseRecord mine;
    mine.Column("Name", QStringLiteral("Mine"));
    const int stored = db.SetRecord("Gear", mine, 0);
    other.join();
    // The save waited for the lock (BusyTimeoutMs), then took the id after theirs.
    EXPECT_EQ(stored, 6);
    EXPECT_TRUE(dialogs.log.empty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(db.Count("select * from Gear where Name in ('Theirs', 'Mine')"), 2);
    // And the next save goes through at once.
    DatabaseRecord again;
    again.Column("Name", QStringLiteral("Again"));
    EXPECT_EQ(db.SetRecord("Gear", again, 0), 7);
}

TEST_F(Files, EveryFinishedActionIsInTheFileWhileTheDocumentStaysOpen)
{
    const QString path = Document("shared.qxd");
    ClassDB db;
    ASSERT_EQ(db.OpenDB(path), ClassDB::Opened);
    SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
    other.setBusyTimeout(ClassDB::BusyTimeoutMs);
    const auto seen = [&other](const char* sql) { return other.execAndGet(sql).getInt(); };

    DatabaseRecord r;
    r.Column("Name", "Saved");
    const int saved = db.SetRecord("Motors", r, 0);
    ASSERT_EQ(saved, 2);
    EXPECT_EQ(seen("select count(*) from Motors where Name='Saved'"), 1);
    DatabaseRecord p;
    p.Column("Name", "Inserted");
    const int inserted = db.InsertRec("Props", p);
    EXPECT_EQ(seen("select count(*) from Props where Name='Inserted'"), 1);
    EXPECT_TRUE(db.SetEntry("Props", "match", inserted, 1));
    EXPECT_EQ(seen("select match from Props where Name='Inserted'"), 1);
    db.DeleteRecord("MData", 1);
    EXPECT_EQ(seen("select count(*) from MData"), 0);
    {
        ClassDB::Batch batch(db);
        db.SetRecord("Batteries", r, 0);
        db.SetEntry("Gear", "Name", 1, "Direct");
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_EQ(seen("select count(*) from Batteries where Name='Saved'"), 1);
    EXPECT_EQ(seen("select count(*) from Gear where Name='Direct'"), 1);

    // The other program writes while the document is open, and the document reads it,
    // also where it keeps what it made of rows it has read.
    db.Kept().Keep("gear list", {"Gear"}, std::make_shared<int>(1));
    ASSERT_NE(db.Kept().Find("gear list"), nullptr);
    other.exec("insert into ESC(myid, Name) values(1, 'Theirs')");
    other.exec("update Gear set Name='Their gear' where myid=1");
    EXPECT_EQ(db.Count("select * from ESC where Name='Theirs'"), 1);
    EXPECT_EQ(db.Kept().Find("gear list"), nullptr) << "what was made of the rows before is forgotten";
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(Files, ASaveThatCannotCommitIsUndoneReportedAndTheNextOneWorks)
{
    const QString path = Document("reader.qxd");
    ClassDB db;
    ASSERT_EQ(db.OpenDB(path), ClassDB::Opened);
    // Another program in the middle of reading: no commit can finish meanwhile.
    auto other = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE);
    other->exec("begin");
    EXPECT_EQ(other->execAndGet("select count(*) from Motors").getInt(), 1);

    DatabaseRecord r;
    r.Column("Name", "First try");
    EXPECT_EQ(db.SetRecord("Motors", r, 0), 0);
    EXPECT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(db.LastErrorCode(), SQLITE_BUSY);
    other->exec("commit");
    other.reset();
    // Nothing of the failed save turns up later, not even when the document closes.
    EXPECT_EQ(db.Count("select * from Motors where Name='First try'"), 0);

    dialogs.Clear();
    r.Column("Name", "Second try");
    EXPECT_EQ(db.SetRecord("Motors", r, 0), 2);
    db.CloseDB();
    EXPECT_EQ(Motors(path), 2);
    SQLite::Database check(path.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(check.execAndGet("select count(*) from Motors where Name='First try'").getInt(), 0);
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(Files, AWriteProtectedFileWithAnUnfinishedChangeIsRefusedWithOneMessageThatSaysWhy)
{
    const QString path = Document("stopped.qxd");
    LeaveUnfinishedChange(path);
    ::chmod(QFile::encodeName(path).constData(), 0444);
    const QByteArray before = Bytes(path);
    ClassDB db;
    EXPECT_EQ(db.OpenDB(path), ClassDB::EngineError);
    EXPECT_EQ(dialogs.Messages(), QStringList({ClassDB::UnfinishedChangeText("stopped.qxd")}));
    EXPECT_EQ(Bytes(path), before);
    EXPECT_TRUE(QFile::exists(path + "-journal"));
    // Writable again, the engine undoes the change at opening.
    ::chmod(QFile::encodeName(path).constData(), 0644);
    dialogs.Clear();
    EXPECT_EQ(db.OpenDB(path), ClassDB::Opened);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join("|").toStdString();
}

TEST_F(Files, AWriteProtectedFileOpensReadOnlyAndStaysAsItWas)
{
    // The file itself, or the folder it is in (where the engine would put its journal).
    for (const bool folder : {false, true}) {
        const QString sub = TempPath(folder ? "protected folder" : "protected file");
        QDir().mkpath(sub);
        const QString path = sub + "/doc.qxd";
        {
            ClassDB maker;
            ASSERT_TRUE(maker.NewDB(path));
        }
        Raw(path, "insert into Motors(myid, Name, mgear_id, mesc_id) values(1, 'Kept', 1, 0);"
                  "insert into DriveSets(myid, Name, mot_id, esc_id, bat_id, gear_id, prop_id) "
                  "values(1, 'Orphan', 7, 0, 1, 1, 0);"
                  "insert into Versioninfo(version, myid) values('up20042.csv', 1)");
        const QString target = folder ? sub : path;
        const auto permissions = QFile::permissions(target);
        QFile::setPermissions(target, permissions & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup
                                                      | QFile::WriteOther));
        const QByteArray before = Bytes(path);
        dialogs.Clear();
        {
            ClassDB db;
            ASSERT_EQ(db.OpenDB(path), ClassDB::Opened) << folder;
            EXPECT_TRUE(db.ReadOnly());
            EXPECT_EQ(dialogs.Messages(),
                      QStringList({"The database \"doc.qxd\" is write-protected. It opens read-only: changes will "
                                   "not be saved."}));
            EXPECT_EQ(db.GetUpdVersion(), "up20042.csv");
            // Every kind of write fails, quietly, and reports it by its result.
            dialogs.Clear();
            DatabaseRecord r;
            r.Column("Name", "New");
            EXPECT_EQ(db.SetRecord("Motors", r, 0), 0);
            EXPECT_EQ(db.SetRecord("Motors", r, 1), 0);
            EXPECT_EQ(db.InsertRec("Motors", r), 0);
            EXPECT_FALSE(db.SetEntry("Motors", "Name", 1, "Changed"));
            EXPECT_EQ(db.DeleteRecord("Motors", 1), 0);
            EXPECT_FALSE(db.Execute("delete from DriveSets"));
            db.SetVersion("up20043.csv", "", "");
            {
                ClassDB::Batch batch(db);
                EXPECT_FALSE(db.Execute("update Motors set tbs=1"));
                batch.Commit();
            }
            EXPECT_EQ(db.GetUpdVersion(), "up20043.csv");
            EXPECT_TRUE(dialogs.log.empty());
            // Reading goes on.
            EXPECT_EQ(db.GetEntry("Motors", "Name", 1).toString(), "Kept");
            EXPECT_EQ(db.Count("select * from DriveSets"), 1);
            db.CloseDB();
        }
        EXPECT_EQ(Bytes(path), before) << folder;
        QFile::setPermissions(target, permissions);
    }
}

TEST_F(Files, AWriteProtectedFileIsReadFromMemoryWithTheIndexesAndKeepsThereWhatIsComputed)
{
    // A file another tool wrote, without the program's indexes: read where it is, every
    // lookup by id would read a whole table.
    const QString path = Document("bare.qxd");
    for (const Schema::Index& index : Schema::Indexes())
        Raw(path, ("drop index if exists " + std::string(index.name)).c_str());
    const auto known = [](const QString& file) {
        const auto stamp = CheckedFiles::StampOf(file);
        return stamp && CheckedFiles::Known(*stamp);
    };
    const auto usesIndex = [](ClassDB& db, const QString& select) {
        RowStream plan(db, "explain query plan " + select, {1});
        QString steps;
        while (plan.Next())
            steps += plan.Text(3) + "|";
        return steps.contains("USING INDEX") || steps.contains("USING COVERING INDEX");
    };
    ::chmod(QFile::encodeName(path).constData(), 0444);
    const QByteArray before = Bytes(path);
    {
        ClassDB db;
        ASSERT_EQ(db.OpenDB(path), ClassDB::Opened);
        EXPECT_TRUE(db.ReadOnly());
        EXPECT_TRUE(db.InMemory());
        EXPECT_EQ(dialogs.Messages().size(), 1) << "the read-only note alone";
        EXPECT_TRUE(usesIndex(db, "select Name from Motors where myid=?"));
        EXPECT_TRUE(usesIndex(db, "select U from MData where motor_id=? order by myid"));
        EXPECT_TRUE(usesIndex(db, "select Name from DriveSets where myid=?"));

        // A write of its own is refused as before; what is computed on the way is kept,
        // for the document and for its readers, and never reaches the file.
        EXPECT_FALSE(db.SetEntry("Motors", "Name", 1, "Typed"));
        {
            ClassDB::ComputedWrites computed(db);
            ClassDB::Batch batch(db);
            EXPECT_TRUE(db.SetEntry("Motors", "kL", 1, 0.25));
            EXPECT_TRUE(batch.Commit());
        }
        EXPECT_FALSE(db.SetEntry("Motors", "kL", 1, 0.5)) << "only while computing";
        EXPECT_EQ(db.GetEntry("Motors", "kL", 1).toDouble(), 0.25);
        ClassDB reader;
        ASSERT_TRUE(reader.OpenReader(db, 256));
        EXPECT_EQ(reader.GetEntry("Motors", "kL", 1).toDouble(), 0.25);
        EXPECT_EQ(reader.GetEntry("Motors", "Name", 1).toString(), "Kept");
        EXPECT_EQ(dialogs.Messages().size(), 1);
    }
    EXPECT_EQ(Bytes(path), before);
    EXPECT_TRUE(known(path)) << "the file read whole at the opening is unchanged";

    // Another program's write while the copy in memory is read: the file is not
    // remembered as the one the checks read.
    const QString shared = Document("shared bare.qxd");
    ::chmod(QFile::encodeName(shared).constData(), 0444);
    {
        ClassDB db;
        ASSERT_EQ(db.OpenDB(shared), ClassDB::Opened);
        ASSERT_TRUE(db.InMemory());
        ::chmod(QFile::encodeName(shared).constData(), 0644);
        Raw(shared, "update Motors set Name='Theirs'");
        ::chmod(QFile::encodeName(shared).constData(), 0444);
    }
    EXPECT_FALSE(known(shared));

    // A table made on demand gets its indexes in the copy when the file has it, and a
    // file without it is read from memory all the same.
    const QString thrust = Document("thrust bare.qxd");
    {
        ClassDB db;
        ASSERT_EQ(db.OpenDB(thrust), ClassDB::Opened);
        ASSERT_TRUE(db.CreateTable("PData", Schema::Of(Schema::TableId::PData).Definition()));
    }
    for (const Schema::Index& index : Schema::Indexes())
        Raw(thrust, ("drop index if exists " + std::string(index.name)).c_str());
    ::chmod(QFile::encodeName(thrust).constData(), 0444);
    {
        ClassDB db;
        ASSERT_EQ(db.OpenDB(thrust), ClassDB::Opened);
        EXPECT_TRUE(db.InMemory());
        EXPECT_TRUE(usesIndex(db, "select myid from PData where prop_id=? and n=? and thr=?"));
        EXPECT_TRUE(usesIndex(db, "select Name from Motors where myid=?"));
    }
}

TEST(Versions, CompareByTheirNumbers)
{
    const struct { const char* a; const char* b; int order; } cases[] = {
        {"1.9", "1.10", -1},   {"1.10", "1.9", 1},   {"1.10", "1.10", 0}, {"2", "10", -1},
        {"1.0", "1.0.0", 0},   {"1.0.1", "1.0", 1},  {"", "1.0.0", -1},   {"0.9", "", 1},
        {"1.2b", "1.2c", -1},  {"1.2", "1.2b", -1},  {"01.02", "1.2", 0}, {"99999999999999999999", "1", 1},
        {" 3.1 ", "3.1", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassDB::CompareVersions(c.a, c.b), c.order) << c.a << " / " << c.b;
        EXPECT_EQ(ClassDB::CompareVersions(c.b, c.a), -c.order) << c.b << " / " << c.a;
    }
}

} // namespace
