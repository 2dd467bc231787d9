/*
 * Checks the import of records from one database file into another: finding what the target lacks,
 * copying a motor with the rows it refers to, refusing unsuitable source files, and undoing a
 * motor that cannot be stored. Each test starts with a fresh source file and an open target, and
 * opens the source itself. The import tests then build a Classimport over both databases and list
 * before they import, because the listing also pairs source ids with target ids. Expectations are
 * read back from the target's rows and from the recorded dialogs.
 */
#include "core/ClassDB.h"
#include "core/Schema.h"
#include "exchange/DatabaseImport.h"
#include "ImportSource.h"
#include "RecordingProgress.h"
#include "TestEnvironment.h"

#include <SQLiteCpp/Database.h>

#include <QFile>

namespace {

using T = Schema::TableId;
namespace Src = ImportSource;

// A test body starts with target open and source still closed. The tests that close source do so
// after the Classimport built on it has gone out of scope.
class DatabaseImport : public QuarnelTest {
protected:
    void SetUp() override
    {
        Src::Make(sourcePath);
        {
            // The inner scope ends maker before target opens the same file.
            ClassDB maker;
            ASSERT_TRUE(maker.NewDB(targetPath));
        }
        ASSERT_EQ(target.OpenDB(targetPath), ClassDB::Opened);
        Src::PrepareTarget(target);
        // Drops whatever the preparation reported, so that tests can demand an exact list of
        // messages or none.
        dialogs.Clear();
    }
    // The last argument is the version that the source's version row is compared with: a source
    // stamped 9.1 is refused for "3.0" and accepted for "9.1".
    int OpenSource() { return Exchange::OpenImportSource(source, sourcePath, QStringLiteral("3.0")); }
    int Rows(const QString& table) { return target.Count(QStringLiteral("select myid from ") + table); }
    // Flattens each entry to category:text:source id. The text may hold colons itself:
    // "Gearbox:Planet 3:1:2" is the gearbox "Planet 3:1" with source id 2.
    QStringList List(Exchange::Classimport& imp, Progress& progress = NoProgress::Shared())
    {
        QStringList listed;
        imp.ListMissing(progress, [&](const Exchange::ImportEntry& e) {
            listed << e.category + ":" + e.text + ":" + QString::number(e.sourceId);
        });
        return listed;
    }
    // References of the target that name no row.
    int Dangling()
    {
        // Sums over every referring column of the schema the rows whose value is missing from the
        // table referred to. A null reference is not counted, because comparing it with 0 gives
        // null and not true.
        int dangling = 0;
        for (const Schema::Table& table : Schema::Tables())
            for (const Schema::Column& column : table.columns) {
                // A table made on demand may be absent from the target, and selecting from it
                // would then fail.
                if (!column.refers || (table.onDemand && !target.HasTable(table.name)))
                    continue;
                // Zero means none for speed controllers and propellers.
                dangling += target.Count(QStringLiteral("select myid from %1 where %2<>0 and %2 not in "
                                                        "(select myid from %3)")
                                             .arg(table.name, column.name, column.refers));
            }
        return dangling;
    }
    QString TextOf(const char* sql, int id) { return target.GetEntry(sql, "Name", id).toString(); }

    QString sourcePath = TempPath("source.qxd");
    QString targetPath = TempPath("target.qxd");
    ClassDB target;
    ClassDB source;
};

TEST_F(DatabaseImport, ListsWhatTheTargetLacksAndImportsAMotorWithEverythingItRefersTo)
{
    ASSERT_EQ(OpenSource(), ClassDB::Opened);
    Exchange::Classimport imp(target, source);
    RecordingProgress progress;
    // The built-in rows and the hidden speed controller are not listed; "3S" is not
    // "3S 2200"; motor "Shared" is there already.
    EXPECT_EQ(List(imp, progress), (QStringList{"Battery:3S:2", "ESC:E40:3", "Gearbox:Planet 3:1:2",
                                                "Propeller:9x5 Beta:2", "Propeller:10x6 Alpha:3", "Motor:M1:5"}));
    // Each table's bar has no end while the target's rows are read, then one step a row.
    EXPECT_EQ(progress.begun.mid(0, 2),
              (QStringList{"0:Scanning the battery table...", "2:Scanning the battery table..."}));
    // Rows that both files have are paired by the listing alone; nothing has been imported yet.
    EXPECT_EQ(imp.TargetIdOf(T::Motors, Src::Shared), 1);
    EXPECT_EQ(imp.TargetIdOf(T::Batteries, 1), 1);

    const auto outcome = imp.Import(T::Motors, Src::M1);
    EXPECT_TRUE(outcome.imported);
    EXPECT_EQ(outcome.text, "M1");
    // The motor is 5 in the source and becomes 2 here, after "Shared" with id 1. All queries below
    // must therefore use the new id.
    const int motor = imp.TargetIdOf(T::Motors, Src::M1);
    ASSERT_EQ(motor, 2);
    EXPECT_EQ(Rows("Motors"), 2);
    EXPECT_EQ(target.Count("select myid from MData where motor_id=?", {motor}), 3);
    ASSERT_EQ(target.Count("select myid from DriveSets where mot_id=?", {motor}), 1);
    // The motor is fitted again from its points and keeps its time stamp and state.
    EXPECT_EQ(target.GetEntry("Motors", "meas", motor).toInt(), 3);
    // Only a kL other than zero and a kV other than 1000 are demanded, so the exact results of the
    // fit are not pinned here.
    EXPECT_NE(target.GetEntry("Motors", "kL", motor).toDouble(), 0.0);
    EXPECT_NE(target.GetEntry("Motors", "kV", motor).toDouble(), 1000.0);
    EXPECT_EQ(target.GetEntry("Motors", "tbs", motor).toInt(), 4);
    EXPECT_EQ(target.GetEntry("Motors", "ts", motor).toString(), "2023-03-04 05:06:07");
    // Its components are copied once, under new ids, and the references follow them.
    const int esc = target.GetEntry("Motors", "mesc_id", motor).toInt();
    EXPECT_EQ(TextOf("ESC", esc), "E40");
    EXPECT_EQ(TextOf("Gear", target.GetEntry("Motors", "mgear_id", motor).toInt()), "Planet");
    const int drive = target.GetID("select myid from DriveSets where mot_id=?", {motor});
    EXPECT_EQ(target.GetEntry("DriveSets", "Name", drive).toString(), "M1 first");
    // Motor and drive refer to the same speed controller, so both must end up at the one copied
    // row.
    EXPECT_EQ(target.GetEntry("DriveSets", "esc_id", drive).toInt(), esc);
    EXPECT_EQ(TextOf("Batteries", target.GetEntry("DriveSets", "bat_id", drive).toInt()), "3S");
    EXPECT_EQ(TextOf("Props", target.GetEntry("DriveSets", "prop_id", drive).toInt()), "Alpha");
    EXPECT_EQ(target.GetEntry("DriveSets", "Imatch", drive).toDouble(), 0.0);
    // The drive comes as the motor's: no remark or bookmark of its own, the motor's state.
    EXPECT_EQ(target.GetEntry("DriveSets", "Rem", drive).toString(), "");
    EXPECT_EQ(target.GetEntry("DriveSets", "match", drive).toInt(), 0);
    EXPECT_EQ(target.GetEntry("DriveSets", "tbs", drive).toInt(), 4);
    EXPECT_EQ(target.GetEntry("DriveSets", "ts", drive).toString(), "2023-03-04 05:06:07");
    // Two of the three measured points name the propeller, and they must carry its new id, the
    // same one the drive has.
    EXPECT_EQ(target.Count("select myid from MData where motor_id=? and prop_id=?",
                           {motor, target.GetEntry("DriveSets", "prop_id", drive)}),
              2);
    // The target began with two batteries, one speed controller and no propeller. One of each was
    // added, although several rows refer to them.
    EXPECT_EQ(Rows("Batteries"), 3);
    EXPECT_EQ(Rows("ESC"), 2);
    EXPECT_EQ(Rows("Props"), 1);
    EXPECT_EQ(Dangling(), 0);

    // Again, and the propeller the motor brought: nothing is added.
    EXPECT_FALSE(imp.Import(T::Motors, Src::M1).imported);
    EXPECT_FALSE(imp.Import(T::Props, Src::Alpha).imported);
    EXPECT_EQ(Rows("Motors"), 2);
    EXPECT_EQ(Rows("Props"), 1);
    // A component listed on its own.
    EXPECT_TRUE(imp.Import(T::Props, 2).imported);
    EXPECT_EQ(Rows("Props"), 2);

    // A new listing finds what was imported.
    Exchange::Classimport again(target, source);
    // This Classimport knows nothing of the first one's id pairs, so an empty list shows that the
    // imported rows are recognised from the target's contents.
    EXPECT_EQ(List(again), QStringList{});
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
}

TEST_F(DatabaseImport, TheSourceIsReadOnlyAndStaysByteForByte)
{
    // Taken before the source is first opened, so that a change made by opening, listing,
    // importing or closing would show in the comparison at the end.
    const QByteArray before = Bytes(sourcePath);
    ASSERT_EQ(OpenSource(), ClassDB::Opened);
    EXPECT_TRUE(source.ReadOnly());
    {
        // The scope ends the import object before the source it works on is closed.
        Exchange::Classimport imp(target, source);
        List(imp);
        EXPECT_TRUE(imp.Import(T::Motors, Src::M1).imported);
    }
    source.CloseDB();
    EXPECT_EQ(Bytes(sourcePath), before);
    // No write-protection note: the file itself may be written.
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
}

TEST_F(DatabaseImport, ADamagedForeignLockedOrNewerSourceIsRefused)
{
    // An SQLite file starts with a fixed header, which 4096 times 'x' does not contain.
    const QString garbage = WriteFile("garbage.qxd", QByteArray(4096, 'x'));
    EXPECT_EQ(Exchange::OpenImportSource(source, garbage, "3.0"), ClassDB::NotADatabase);

    const QString foreign = TempPath("foreign.qxd");
    Src::Make(foreign);
    {
        SQLite::Database raw(foreign.toStdString(), SQLite::OPEN_READWRITE);
        // The file is otherwise the same as the usual source, so the added trigger alone makes it
        // foreign. Left in place, it would empty Motors at the first insert.
        raw.exec("create trigger t after insert on Motors begin delete from Motors; end");
    }
    EXPECT_EQ(Exchange::OpenImportSource(source, foreign, "3.0"), ClassDB::Foreign);

    {
        ClassDB writer;
        ASSERT_EQ(writer.OpenDB(sourcePath), ClassDB::Opened);  // converts and stamps the version row
        ASSERT_TRUE(writer.Execute("update Versioninfo set dbversion='9.1' where myid=1"));
    }
    EXPECT_EQ(Exchange::OpenImportSource(source, sourcePath, "3.0"), ClassDB::Newer);
    EXPECT_FALSE(source.IsOpen());
    // The same file opens once the version passed in is no longer older than its stamp, which
    // shows that the version was the only obstacle.
    EXPECT_EQ(Exchange::OpenImportSource(source, sourcePath, "9.1"), ClassDB::Opened);
    source.CloseDB();

    {
        SQLite::Database holder(sourcePath.toStdString(), SQLite::OPEN_READWRITE);
        // Outside WAL mode an exclusive transaction keeps other connections from even reading, so
        // opening must answer InUse. The handle stays open in this scope while the attempt is
        // made.
        holder.exec("begin exclusive");
        holder.exec("update Motors set Name='held' where myid=5");
        EXPECT_EQ(Exchange::OpenImportSource(source, sourcePath, "9.1"), ClassDB::InUse);
        holder.exec("rollback");
    }
    const QStringList messages = dialogs.Messages();
    // Four refusals give four messages in the order of the attempts; the successful openings add
    // none. The assertion also guards the indexing below.
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[0], "The file \"garbage.qxd\" is not a database.");
    EXPECT_EQ(messages[1], "The database \"foreign.qxd\" was not made by this program and is not opened.");
    EXPECT_TRUE(messages[2].startsWith("The database \"source.qxd\" was written by a newer version")) << messages[2].toStdString();
    EXPECT_TRUE(messages[3].startsWith("The database \"source.qxd\" is in use by another program")) << messages[3].toStdString();
}

TEST_F(DatabaseImport, AMotorThatCannotBeStoredLeavesNothingBehind)
{
    ASSERT_EQ(OpenSource(), ClassDB::Opened);
    Exchange::Classimport imp(target, source);
    List(imp);
    // The drive cannot be stored: every row copied for the motor goes again.
    ASSERT_TRUE(target.Execute("create trigger refuse before insert on DriveSets begin "
                               "select raise(abort, 'refused'); end"));
    dialogs.Clear();
    const auto refused = imp.Import(T::Motors, Src::M1);
    EXPECT_FALSE(refused.imported);
    EXPECT_EQ(refused.text, "M1");
    // The engine's message is the reason, told by the caller, not shown on its own.
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    // The reason joins a fixed beginning with the text raised by the trigger, which is where
    // "refused" comes from.
    EXPECT_TRUE(refused.reason.startsWith("it could not be stored: ") && refused.reason.contains("refused"))
        << refused.reason.toStdString();
    // The row counts before the import. Battery, speed controller, gearbox and propeller must be
    // gone again too, not just the motor and its points.
    const std::pair<const char*, int> before[] = {{"Motors", 1}, {"MData", 0}, {"DriveSets", 1}, {"Batteries", 2},
                                                  {"ESC", 1}, {"Gear", 1}, {"Props", 0}};
    for (const auto& [table, rows] : before)
        EXPECT_EQ(Rows(table), rows) << table;
    // The id pairs must be undone along with the rows. If E40 kept its pair, the next attempt
    // would refer to a row that no longer exists.
    EXPECT_EQ(imp.TargetIdOf(T::Motors, Src::M1), 0);
    EXPECT_EQ(imp.TargetIdOf(T::ESC, Src::E40), 0);

    // Once it can be stored, the motor comes with its components, which were forgotten.
    ASSERT_TRUE(target.Execute("drop trigger refuse"));
    // Uses the same import object on purpose: it must copy the components afresh after the
    // failure.
    EXPECT_TRUE(imp.Import(T::Motors, Src::M1).imported);
    EXPECT_EQ(Rows("ESC"), 2);
    EXPECT_EQ(Rows("Props"), 1);
    EXPECT_EQ(Dangling(), 0);
}

TEST_F(DatabaseImport, AMotorWithoutADriveOrAFitIsNotImportedAndSaysWhy)
{
    const struct {
        const char* change;
        const char* told;
    } cases[] = {
        {"delete from DriveSets where mot_id=5", "Motor \"M1\" was not imported: it has no drive."},
        {"update MData set n=0 where motor_id=5", "Motor \"M1\" was not imported: its measured points give no fit."},
    };
    // Each round makes the source anew, so that the change of one case does not carry over into
    // the next.
    for (const auto& c : cases) {
        QFile::remove(sourcePath);
        Src::Make(sourcePath);
        {
            SQLite::Database raw(sourcePath.toStdString(), SQLite::OPEN_READWRITE);
            // The first change removes the motor's only way to get a drive; the second sets the
            // speed of all its points to zero, which leaves nothing to fit.
            raw.exec(c.change);
        }
        ASSERT_EQ(OpenSource(), ClassDB::Opened);
        {
            Exchange::Classimport imp(target, source);
            List(imp);
            const auto outcome = imp.Import(T::Motors, Src::M1);
            // An outcome can also be "present", when the target has the row already. Here the
            // motor is neither imported nor present, and the text must give the real cause.
            EXPECT_FALSE(outcome.imported || outcome.present);
            EXPECT_EQ(Exchange::Classimport::NotImportedText(T::Motors, outcome), c.told);
        }
        source.CloseDB();
        // The refusal must leave the target as it was: only "Shared", the one speed controller it
        // had, and no measured points.
        EXPECT_EQ(Rows("Motors"), 1);
        EXPECT_EQ(Rows("ESC"), 1);
        EXPECT_EQ(Rows("MData"), 0);
    }
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
}

TEST_F(DatabaseImport, AStoppedListingKeepsWhatItListed)
{
    ASSERT_EQ(OpenSource(), ClassDB::Opened);
    Exchange::Classimport imp(target, source);
    RecordingProgress progress;
    progress.cancelAfterSteps = 3;  // the two batteries and the first speed controller
    // The third step falls on a speed controller that is not listed, so "3S" from the battery
    // table is the only entry.
    EXPECT_EQ(List(imp, progress), QStringList{"Battery:3S:2"});
    EXPECT_EQ(progress.begun.size(), 4);  // of the batteries and of the speed controllers, each twice
    // "Shared" exists in both files, but the listing stopped before the motors, so its ids were
    // never paired.
    EXPECT_EQ(imp.TargetIdOf(T::Motors, Src::Shared), 0);
}

}
