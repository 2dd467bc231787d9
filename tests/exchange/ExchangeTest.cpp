/*
 * Checks two text interfaces of a document: the export of records as semicolon-separated lines,
 * and the running of files with SQL statements. The export tests insert rows into a new document
 * and compare the lines that DB2CSV writes. The script tests build on the same fixture, add one
 * row that must survive, and run ExecScript. A recording progress object notes the steps and can
 * stop the work, and the recorded dialogs show what was reported.
 */
#include "core/ClassDB.h"
#include "core/Globals.h"
#include "core/Schema.h"
#include "exchange/RecordExport.h"
#include "RecordingProgress.h"
#include "exchange/ScriptRunner.h"
#include "NewDocumentTest.h"
#include "TestEnvironment.h"

#include <QTextStream>

#include <ctime>

namespace {

class RecordExport : public NewDocumentTest {
protected:
    QStringList Lines(const QString& table, const QString& select, int tbs,
                      Progress& progress = NoProgress::Shared())
    {
        QString text;
        QTextStream out(&text);
        Exchange::DB2CSV(db, table, select, tbs, out, progress);
        out.flush();
        // Dropping empty parts removes the piece after the last line break, so the size of the
        // list is the number of records written.
        return text.split('\n', Qt::SkipEmptyParts);
    }
};

TEST_F(RecordExport, MotorWithItsRelatedRowsInOrder)
{
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5));
    // The filler rows push the propeller to id 5, while the speed controller gets 3, the gearbox 2
    // and the motor 1. With distinct ids, a reference written into the wrong field shows up in the
    // expected lines.
    for (int i = 0; i < 4; ++i)
        Insert("Props", {{"Name", "filler"}});
    const int prop = Insert("Props", {{"Name", "APC 10x4.7"}, {"Dia", 10.0}, {"Pitch", 4.7}, {"a", 13.5},
                                      {"b", 2.1}, {"tbs", 1}, {"ts", t}});
    ASSERT_EQ(prop, 5);
    Insert("ESC", {{"Name", "unused"}});
    Insert("ESC", {{"Name", "unused"}});
    const int esc = Insert("ESC", {{"Name", "Controller 30 A"}, {"Imax", 30.0}, {"LiPomin", 2}, {"ts", t}});
    ASSERT_EQ(esc, 3);
    const int gear = Insert("Gear", {{"Name", "4.4:1"}, {"ratG", 4.4}, {"EtaG", 0.95}, {"Stages", 1}, {"ts", t}});
    ASSERT_EQ(gear, 2);
    const int motor = Insert("Motors", {{"Name", "Test motor"}, {"tbs", 1}, {"kV", 980.0}, {"Rm", 0.092},
                                        {"kL", 0.0123}, {"K", 1.5e-5}, {"MvK", 0.01}, {"mgear_id", gear},
                                        {"mesc_id", esc}, {"meas", 2}, {"ts", t}});
    Insert("MData", {{"motor_id", motor}, {"U", 10.0}, {"I", 0.6}, {"n", 0.0}, {"IsNoLoad", 1}, {"prop_id", 0}});
    Insert("MData", {{"motor_id", motor}, {"U", 11.1}, {"I", 9.5}, {"n", 8000.0}, {"IsNoLoad", 0},
                     {"prop_id", prop}, {"Alt", 300}, {"Temp", 18.5}});
    Insert("DriveSets", {{"Name", "Test motor"}, {"mot_id", motor}, {"prop_id", prop}, {"gear_id", 1},
                         {"bat_id", 1}, {"esc_id", esc}, {"last_U", 11.1}, {"ts", t}});

    const QStringList lines = Lines("Motors", "Select * from Motors", 8);
    // One motor, two points, propeller, speed controller, gearbox and drive. The propeller is
    // referred to by a point and by the drive, the speed controller by motor and drive, yet each
    // gets a single line. Gearbox 1 and battery 1 of the drive get none.
    ASSERT_EQ(lines.size(), 7);
    // The fourth field is the state: the motor takes the 8 passed to the export instead of its
    // stored 1, and the related rows below carry 6.
    EXPECT_EQ(lines[0], "v32;Motors;1;8;Test motor;;;2;;;;;;;;;2;3;980;0.092;1.5e-05;0.01;0.0;2026-01-02 03:04:05");
    EXPECT_EQ(lines[1], "v32;MData;1;6;1;10;0;0.6;1;0;;");
    EXPECT_EQ(lines[2], "v32;MData;2;6;1;11.1;8000;9.5;0;5;300;18.5");
    EXPECT_EQ(lines[3], "v32;Props;5;6;APC 10x4.7;10;4.7;13.5;2.1;;;;;;;;;;;;;;;;2026-01-02 03:04:05");
    EXPECT_EQ(lines[4], "v32;ESC;3;6;Controller 30 A;;30;;;;;;2;;2026-01-02 03:04:05");
    EXPECT_EQ(lines[5], "v32;Gear;2;6;4.4:1;;4.4;0.95;1;;2026-01-02 03:04:05");
    EXPECT_EQ(lines[6], "v32;DriveSets;1;6;Test motor;;3;1;1;1;5;11.1;;;;;2026-01-02 03:04:05");
    for (const QString& line : lines) {
        const QString table = line.section(';', 1, 1);
        // Version tag and table name come before the columns, so a line has two fields more than
        // the table has columns and one separator more. MData has 10 columns, hence 12 fields and
        // 11 semicolons, with empty values still holding their places.
        EXPECT_EQ(line.count(';'), Schema::Find(table)->columns.size() + 1) << line.toStdString();
    }
    // the database keeps its own states
    EXPECT_EQ(db.GetEntry("Motors", "tbs", motor).toInt(), 1);
}

// A time stamp is written as stored, whatever the desktop's time zone: one that its clock
// change skips (the night into summer time in Berlin) stays, and the forms the program
// reads are written in its one form.
TEST_F(RecordExport, TimeStampsAreWrittenAsStored)
{
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library takes up a changed TZ when tzset is called, so it is called here and again
    // after the old value is restored.
    tzset();
    for (const char* stamp : {"2024-03-31 02:30:00", "2024-03-31T02:30:00", "2024-03-31 02:30", "2024-03-31"})
        Insert("Gear", {{"Name", "G"}, {"ts", QString::fromLatin1(stamp)}});
    Insert("Gear", {{"Name", "G"}, {"ts", "not a time"}});
    QStringList stamps;
    // Row 1 is the built-in gearbox; the time stamp is the last field of a line.
    for (const QString& line : Lines("Gear", "Select * from Gear where myid>1", 4))
        stamps << line.section(';', -1);
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    // The "T" and the missing seconds are brought to the one form, a bare date becomes midnight,
    // and a text that is no time leaves the field empty.
    EXPECT_EQ(stamps, QStringList({"2024-03-31 02:30:00", "2024-03-31 02:30:00", "2024-03-31 02:30:00",
                                   "2024-03-31 00:00:00", ""}));
}

TEST_F(RecordExport, PlainMotorIsOneLineAndDirectDriveIsNeverRelated)
{
    // Gearbox 1 is the direct drive and speed controller 0 means none, so neither adds a line.
    Insert("Motors", {{"Name", "Lonely"}, {"mgear_id", 1}, {"mesc_id", 0}});
    EXPECT_EQ(Lines("Motors", "Select * from Motors", 4).size(), 1);
}

TEST_F(RecordExport, TextsNeverBreakTheLineStructure)
{
    Insert("Batteries", {{"Name", "Pack; with\nbreaks\r\nand;more"}, {"Rem", "a;b"}, {"Volt", 11.1}});
    const QStringList lines = Lines("Batteries", "Select * from Batteries where myid=2", 4);
    ASSERT_EQ(lines.size(), 1);
    // A definition with n commas names n + 1 columns, and a line has one separator more than
    // columns, which gives n + 2.
    EXPECT_EQ(lines[0].count(';'), ClassDB::DefBatteries.count(',') + 2);
    // Field 4 is the name, after version tag, table, id and state. Semicolons turn into commas,
    // and "\n" and "\r\n" each into a single space.
    EXPECT_EQ(lines[0].section(';', 4, 4), "Pack, with breaks and,more");
}

TEST_F(RecordExport, FailingSelectWritesNothing)
{
    EXPECT_TRUE(Lines("Motors", "Select * from Nowhere", 8).isEmpty());
    EXPECT_EQ(dialogs.Messages().size(), 1);
}

TEST_F(RecordExport, StopEndsTheExportAfterTheMotorInHandWithItsRelatedRows)
{
    for (const char* name : {"First", "Second"}) {
        const int motor = Insert("Motors", {{"Name", name}, {"mgear_id", 1}});
        Insert("MData", {{"motor_id", motor}, {"U", 10.0}, {"I", 0.6}});
    }
    RecordingProgress progress;
    // Without the stop there would be four lines, two for each motor. The stop comes during the
    // first motor, whose measured point must still follow it.
    progress.cancelAfterSteps = 1;
    const QStringList lines = Lines("Motors", "Select * from Motors order by myid", 8, progress);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("v32;Motors;1;8;First;"));
    EXPECT_TRUE(lines[1].startsWith("v32;MData;1;6;1;"));
    EXPECT_EQ(progress.begun, QStringList{"2:Motors"}) << "the related rows are no steps of their own";
    EXPECT_EQ(progress.steps, QStringList{"1:1"});
}

// A script runs on a document with one kept row, so that an undone script shows.
class Script : public RecordExport {
protected:
    void SetUp() override
    {
        // Must come first, since it provides the document that the row is inserted into.
        RecordExport::SetUp();
        Insert("Stators", {{"Name", "Kept"}});
        dialogs.Clear();
        progress.scriptLooks = true;
    }
    // Counts what has really reached the file: the document is closed, a second connection counts,
    // and the document is opened again for the rest of the test. Counting through the open
    // connection would also include changes not yet committed.
    int Stators()
    {
        db.CloseDB();
        ClassDB again;
        EXPECT_EQ(again.OpenDB(TempPath("x.qxd")), ClassDB::Opened);
        const int count = again.Count("select * from Stators");
        again.CloseDB();
        EXPECT_EQ(db.OpenDB(TempPath("x.qxd")), ClassDB::Opened);
        return count;
    }
    RecordingProgress progress;
};

TEST_F(Script, AGoodScriptKeepsAllItsStatements)
{
    // The script mixes the line ends "\r\n", "\n" and "\r", and has an empty line and a statement
    // with a closing semicolon. Exactly three statements must come out of it.
    QByteArray script = "insert into Stators(myid, Name) values(11, 'A');\r\n\r\n";
    script += "update Stators set Name='B' where myid=11\n";
    // The byte added next is not valid UTF-8 on its own, so the name comes out right only if the
    // file is decoded as MacRoman.
    script += "insert into Stators(myid, Name) values(12, 'Caf";
    script += char(0x8E);  // e acute in MacRoman
    script += "')\r";
    EXPECT_TRUE(Exchange::ExecScript(db, WriteFile("script.txt", script), progress));
    EXPECT_TRUE(dialogs.log.empty());
    // Shown as the process starts, with its Stop; then with its lines counted.
    EXPECT_EQ(progress.begun, QStringList({"0:script.txt", "3:script.txt"}));
    // Three statements, numbered from 0, and a final "Done" that carries the total.
    ASSERT_EQ(progress.steps.size(), 4);
    EXPECT_EQ(progress.steps[1], "1:update Stators set Name='B' where myid=11");
    EXPECT_EQ(progress.steps.last(), "3:Done");
    // The kept row and the two inserted ones, 11 and 12.
    EXPECT_EQ(Stators(), 3);
    EXPECT_EQ(db.GetEntry("Stators", "Name", 11).toString(), "B");
    EXPECT_EQ(db.GetEntry("Stators", "Name", 12).toString(), QString::fromUtf8("Café"));
}

// Whatever stops a script, nothing of it lasts and the document goes on working.
TEST_F(Script, AFailingStatementUndoesTheWholeScriptAndIsReportedOnce)
{
    struct Case {
        const char* third;
        const char* message;
    };
    // The first two fail in the database engine, whose message names the unknown table or column.
    // The last two are turned down for what they are: a commit that took effect would make the
    // statements before it permanent, and the script could no longer be undone.
    const Case cases[] = {
        {"insert into Nowhere values(1)", "Nowhere"},
        {"update Stators set Nowhere=1", "Nowhere"},
        {"commit", "may not begin or end a transaction"},
        {"begin", "may not begin or end a transaction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.third);
        dialogs.Clear();
        // A recorder of its own for each case, because the steps add up.
        RecordingProgress steps;
        steps.scriptLooks = true;
        // The second statement alters the kept row, so undoing must restore changed rows as well
        // as remove new ones.
        const QByteArray script = QByteArray("insert into Stators(myid, Name) values(11, 'A')\n")
            + "update Stators set Name='changed'\n" + c.third + "\n"
            + "insert into Stators(myid, Name) values(13, 'C')\n";
        EXPECT_FALSE(Exchange::ExecScript(db, WriteFile("bad.txt", script), steps));
        ASSERT_EQ(dialogs.Messages().size(), 1);
        EXPECT_TRUE(dialogs.Messages()[0].contains(c.message)) << dialogs.Messages()[0].toStdString();
        ASSERT_EQ(steps.steps.size(), 3) << "the fourth statement never runs";
        // Checked first through the connection that ran the script, then by Stators() in the file.
        EXPECT_EQ(db.Count("select * from Stators"), 1);
        EXPECT_EQ(db.GetEntry("Stators", "Name", 1).toString(), "Kept");
        EXPECT_EQ(Stators(), 1);
    }
    // the next action writes and lasts as usual
    dialogs.Clear();
    EXPECT_TRUE(Exchange::ExecScript(
        db, WriteFile("good.txt", "insert into Stators(myid, Name) values(11, 'A')\n"), progress));
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_EQ(Stators(), 2);
}

TEST_F(Script, AStoppedScriptRunsNoFurtherStatementAndKeepsNothing)
{
    const QString file = WriteFile("two.txt", "insert into Stators(myid, Name) values(11, 'A')\n"
                                              "insert into Stators(myid, Name) values(12, 'B')\n");
    // Stops after the first statement has been announced, so the second must not appear among the
    // steps, nor "Done".
    progress.cancelAfterSteps = 1;
    EXPECT_FALSE(Exchange::ExecScript(db, file, progress));
    EXPECT_EQ(progress.steps, QStringList{"0:insert into Stators(myid, Name) values(11, 'A')"});
    // Stopping is the user's own choice and is not reported as an error.
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_EQ(Stators(), 1);
}

TEST_F(Script, MissingScriptFileIsReported)
{
    EXPECT_FALSE(Exchange::ExecScript(db, TempPath("none.txt")));
    EXPECT_EQ(dialogs.Messages(), QStringList({"File not found"}));
    dialogs.Clear();
    EXPECT_FALSE(Exchange::ExecScript(db, ""));
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(Script, AScriptWithoutAnOpenDocumentIsReportedOnce)
{
    const QString file = WriteFile("one.txt", "insert into Stators(myid, Name) values(11, 'A')\n");
    db.CloseDB();
    EXPECT_FALSE(Exchange::ExecScript(db, file, progress));
    EXPECT_EQ(dialogs.Messages(), QStringList({"No database is open"}));
    EXPECT_TRUE(progress.steps.isEmpty());
    // Opened again only to show that the script left no trace in the file.
    ASSERT_EQ(db.OpenDB(TempPath("x.qxd")), ClassDB::Opened);
    EXPECT_EQ(db.Count("select * from Stators"), 1);
}

} // namespace
