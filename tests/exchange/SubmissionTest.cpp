// The rows of a submission: the list of unsent rows, the marks, the record lines of
// the marked rows and the round trip of an exported update file through the merge.

#include "NewDocumentTest.h"
#include "core/Schema.h"
#include "exchange/ClassUpdate.h"
#include "exchange/Submission.h"

#include <QFile>
#include <QTextStream>

using Schema::TableId;

namespace {

// Drives the path of a user's own rows from the unsent list to an update file and back through the
// merge. The state lives in each row's tbs column: 0 is unmarked, 1 marked for sending, 2 sent.
// SetMarks raises rows to 1, WriteMarked turns marked rows into record lines and remembers which
// it wrote, and MarkSent moves those to 2. ExportUpdateFile runs the writing and the marking as
// one operation. The last test feeds the exported file to ClassUpdate on a second database, with a
// fixed answer for name conflicts.
class Keep final : public Exchange::NameConflicts {
public:
    Exchange::ConflictAnswer Ask(TableId, const DatabaseRecord&, DatabaseRecord&) override
    {
        return Exchange::ConflictAnswer::Discard;
    }
};

class Submission : public NewDocumentTest {
protected:
    // A value that does not convert to a number reads as 0, the same as an unmarked row, so the
    // expectations of 1 or 2 are the telling ones.
    int Tbs(const char* table, int id) { return db.GetEntry(table, "tbs", id).toInt(); }
    // A motor with two measured points on propeller `prop`, its speed controller,
    // gearbox and one drive.
    int MarkedMotor(const QString& name, const QString& rem, int prop, int esc, int gear, int tbs = 1)
    {
        // The motor goes in first because its id links the points and the drive below.
        const int motor = Insert("Motors", {{"tbs", tbs}, {"Name", name}, {"Rem", rem}, {"kV", 1000.0}, {"Rm", 0.05}, {"Weight", 57.5}, {"Imax", 22.0},
                                            {"custom", 1}, {"mesc_id", esc}, {"mgear_id", gear}});
        // The no-load point names no propeller (prop_id 0); the loaded point after it uses `prop`.
        // Both keep tbs 0 even when the motor is marked, since they travel with the motor and not
        // by a mark of their own.
        Insert("MData", {{"tbs", 0}, {"motor_id", motor}, {"U", 11.0}, {"I", 1.2}, {"n", 10300.0}, {"IsNoLoad", 1},
                         {"prop_id", 0}});
        Insert("MData", {{"tbs", 0}, {"motor_id", motor}, {"U", 11.0}, {"I", 12.0}, {"n", 9000.0}, {"IsNoLoad", 0},
                         {"prop_id", prop}});
        // The drive takes the motor's name, which lets the round trip look it up by Name, and the
        // motor's tbs. Its bat_id and gear_id are fixed at 1 and do not follow `gear`.
        Insert("DriveSets", {{"tbs", tbs}, {"Name", name}, {"mot_id", motor}, {"bat_id", 1}, {"prop_id", prop},
                             {"gear_id", 1}, {"last_U", 11.1}});
        return motor;
    }
};

// Inserts rows against the expected order, so a list in insertion order would fail.
TEST_F(Submission, TheListShowsOwnUnsentRowsInTableOrderWithTheirLabels)
{
    Insert("Batteries", {{"tbs", 0}, {"Name", "Zeta pack"}});
    Insert("Batteries", {{"tbs", 1}, {"Name", "Alpha pack"}});
    // Neither tbs 2 nor tbs 5 counts as unsent, so this row and the next must be absent from the
    // list.
    Insert("Batteries", {{"tbs", 2}, {"Name", "Sent pack"}});
    Insert("Batteries", {{"tbs", 5}, {"Name", "Received pack"}});
    Insert("Gear", {{"tbs", 0}, {"Name", ""}, {"ratG", 4.0}});
    // The ratio is cut, not rounded, in the label: 3.7 shows as "3:1".
    Insert("Gear", {{"tbs", 0}, {"Name", "Planet"}, {"ratG", 3.7}});
    Insert("Props", {{"tbs", 0}, {"Name", "Alpha"}, {"Dia", 12.0}, {"Pitch", 6.0}, {"Hub", 40.0}, {"Folder", 1}});
    // A diameter of 0 leaves the name alone as the label, without size or hub. The row still comes
    // first among the propellers, which are expected by rising diameter (0, 10.5, 12) and not by
    // name.
    Insert("Props", {{"tbs", 0}, {"Name", "Nameonly"}, {"Dia", 0.0}, {"Pitch", 6.0}, {"Hub", 40.0}, {"Folder", 1}});
    Insert("Props", {{"tbs", 0}, {"Name", "Fixed"}, {"Dia", 10.5}, {"Pitch", 7.0}, {"Folder", 0}});
    const std::vector<Exchange::UnsentRow> rows = Exchange::UnsentRows(db);
    QStringList shown;
    for (const auto& r : rows)
        shown << QStringLiteral("%1|%2|%3").arg(r.kind, r.label).arg(r.marked);
    EXPECT_EQ(shown, QStringList({"Battery|Alpha pack|1", "Battery|Zeta pack|0", "Gearbox|Planet 3:1|0",
                                  "Gearbox|Standard 4:1|0", "Propeller|Nameonly|0", "Propeller|10.5x7 Fixed|0",
                                  "Propeller|12x6 Alpha 40mm|0"}))
        << shown.join(", ").toStdString();
}

TEST_F(Submission, AMotorsMarkCarriesItsDrivesAndOnlyTheRowsWrittenAreMarkedSent)
{
    const int esc = Insert("ESC", {{"tbs", 1}, {"Name", "Marked ESC"}});
    const int motor = MarkedMotor("M1", "", 0, 0, 1, 0);
    const int other = MarkedMotor("M2", "", 0, 0, 1, 0);
    ASSERT_TRUE(Exchange::SetMarks(db, {{TableId::Motors, motor}}, true, true));
    EXPECT_EQ(Tbs("Motors", motor), 1);
    // The drive was inserted with tbs 0 and only its motor was named in SetMarks, so a 1 here was
    // carried over through mot_id. The other motor's drive shows that the carrying stops at the
    // marked motor.
    EXPECT_EQ(db.Count("select myid from DriveSets where tbs=1 and mot_id=?", {motor}), 1);
    EXPECT_EQ(db.Count("select myid from DriveSets where tbs=1 and mot_id=?", {other}), 0);

    QString text;
    QTextStream out(&text);
    Exchange::MarkedLines lines = Exchange::WriteMarked(db, out);
    out.flush();
    // The drive goes out with its motor but is not counted: the total of 2 is the ESC and the
    // motor.
    EXPECT_EQ(lines.total, 2);
    EXPECT_EQ(lines.body, "1 ESC\n1 Motor\n");
    // Marked after the lines were written: not sent, so not marked sent.
    ASSERT_TRUE(Exchange::SetMarks(db, {{TableId::Motors, other}}, true, true));
    ASSERT_TRUE(Exchange::MarkSent(db, lines.written));
    EXPECT_EQ(Tbs("ESC", esc), 2);
    EXPECT_EQ(Tbs("Motors", motor), 2);
    EXPECT_EQ(db.Count("select myid from DriveSets where tbs=2 and mot_id=?", {motor}), 1);
    EXPECT_EQ(Tbs("Motors", other), 1);
    EXPECT_EQ(db.Count("select myid from DriveSets where tbs=1 and mot_id=?", {other}), 1);
    // Without rows every marked row goes.
    ASSERT_TRUE(Exchange::MarkSent(db));
    EXPECT_EQ(Tbs("Motors", other), 2);
    EXPECT_EQ(db.Count("select myid from DriveSets where tbs=1"), 0);
}

// Stop pressed once the file is in its place, as the marks of its rows are committed: the
// export ends as it was (its file and the marks both there), and the press is left for
// the window to tell.
TEST_F(Submission, AStopAsTheMarksAreCommittedComesAsTheExportEnds)
{
    // The default tbs of 1 marks the motor and its drive at once, so no SetMarks call is needed
    // before the export.
    const int motor = MarkedMotor("M1", "", 0, 0, 1);
    const QString path = TempPath("up20001.csv");
    struct OnceTheFileIsThere final : Progress {
        QString path;
        bool pressed = false;
        void Begin(int, const QString&) override {}
        // Latches: steps before the file exists change nothing, the first one after it presses
        // Stop, and Stop then stays pressed.
        void Step(int, const QString&) override { pressed = pressed || QFile::exists(path); }
        bool Cancelled() const override { return pressed; }
    } progress;
    // Must be set before the export starts; with no path the file would never be found and Stop
    // never pressed.
    progress.path = path;
    const Exchange::ExportOutcome exported = Exchange::ExportUpdateFile(db, path, progress);
    // Guards the rest of the test: if no step followed the placing of the file, the checks below
    // would pass without any Stop having happened.
    EXPECT_TRUE(progress.pressed) << "the commit did not look at Stop";
    EXPECT_FALSE(exported.stopped);
    EXPECT_EQ(exported.error, QString());
    EXPECT_EQ(exported.notRecorded, QString());
    EXPECT_EQ(exported.lines.total, 1);
    EXPECT_EQ(Tbs("Motors", motor), 2);
    EXPECT_TRUE(Bytes(path).contains("M1"));
}

TEST_F(Submission, NamesOfAttachmentsAndUpdateFiles)
{
    // The results fit a name stripped of punctuation and cut to four characters, taken from both
    // sides of the "@" if the first side is short ("a@b" gives "ab"), followed by the number
    // padded to four digits.
    EXPECT_EQ(Exchange::AttachmentName("j.doe@example.org", 42), "jdoe0042.csv");
    EXPECT_EQ(Exchange::AttachmentName("a@b", 7), "ab0007.csv");
    EXPECT_EQ(Exchange::AttachmentName("", 9999), "9999.csv");
    // Nothing of the address can lead the file out of its folder.
    EXPECT_EQ(Exchange::AttachmentName("../../x@y", 1), "xy0001.csv");
    EXPECT_EQ(Exchange::AttachmentName("/\\:\r\n", 1), "0001.csv");
    EXPECT_EQ(Exchange::NextUpdateFileName("up20123.csv"), "up20124.csv");
    EXPECT_EQ(Exchange::NextUpdateFileName(""), "up20001.csv");
    // What follows "up2" must be a decimal number; otherwise the count starts again at 0001.
    EXPECT_EQ(Exchange::NextUpdateFileName("up2abcd.csv"), "up20001.csv");
    // Only the digits after "up2" are counted, and they may outgrow four places: 9999 becomes
    // 10000, while counting 29999 as a whole would give "up30000.csv".
    EXPECT_EQ(Exchange::NextUpdateFileName("up29999.csv"), "up210000.csv");
}

TEST_F(Submission, AnExportedFileMergesBackIntoAnEmptyDatabaseAndHostileTextsAreRefused)
{
    const QString longRemark = QString(10240, QChar(u'é'));
    // The propeller, speed controller and gearbox stay unmarked on purpose. They can reach the
    // target only because the marked motor refers to them.
    const int prop = Insert("Props", {{"tbs", 0}, {"Name", "Prop \"Zwölf\" ∅"}, {"Dia", 12.0}, {"Pitch", 6.0},
                                      {"a", 1.1}, {"b", 2.0}, {"c", 0.5}, {"d", 3.0}});
    const int esc = Insert("ESC", {{"tbs", 0}, {"Name", "Regler grün"}, {"Imax", 40.0}});
    const int gear = Insert("Gear", {{"tbs", 0}, {"Name", "Getriebe"}, {"ratG", 4.4}});
    Insert("Batteries", {{"tbs", 1}, {"Name", "Akku Ærø 3S"}, {"Rem", "100% 'quoted' \\ text"}, {"Capacity", 2200.0},
                         {"Volt", 3.7}, {"Ri", 0.004}});
    const int motor = MarkedMotor("Motör Ω 2208", longRemark, prop, esc, gear);
    Insert("Stators", {{"tbs", 1}, {"Name", "Stator 22 mm"}, {"StatorDia", 22.0}});

    // A ";" or a line end would shift or split a line: the export is refused and an
    // earlier file stays as it was.
    const QString path = TempPath("up20001.csv");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier\n");
    old.close();
    for (const char* hostile : {"Regler; grün", "Regler\ngrün", "Regler\r\n"}) {
        // The ESC is unmarked, yet its name must still block the export, because its data goes out
        // with the motor.
        db.Execute("update ESC set Name=? where myid=?", {QString::fromUtf8(hostile), esc});
        const QString why = Exchange::ExportUpdateFile(db, path).error;
        EXPECT_TRUE(why.contains(QLatin1String("cannot carry"))) << why.toStdString();
        EXPECT_TRUE(why.contains(QLatin1String("ESC \"Regler"))) << why.toStdString();
        EXPECT_EQ(Bytes(path), "earlier\n");
    }
    // Restores a name the file can carry; otherwise the export below would be refused as well.
    db.Execute("update ESC set Name=? where myid=?", {QStringLiteral("Regler grün"), esc});

    const Exchange::ExportOutcome exported = Exchange::ExportUpdateFile(db, path);
    ASSERT_EQ(exported.error, QString());
    // Battery, stator and motor are counted; the parts and the drive that go along with the motor
    // are not.
    EXPECT_EQ(exported.lines.total, 3);
    EXPECT_EQ(exported.lines.body, "1 Battery\n1 Stator\n1 Motor\n");
    // Once they are recorded as sent, the file is all there is of them: an export of
    // nothing marked leaves it as it is.
    EXPECT_EQ(db.Count("select myid from Motors where tbs=1"), 0);
    const QByteArray written = Bytes(path);
    const Exchange::ExportOutcome none = Exchange::ExportUpdateFile(db, path);
    EXPECT_TRUE(none.error.startsWith("No entries are marked"));
    EXPECT_EQ(none.lines.total, 0);
    EXPECT_EQ(Bytes(path), written);

    // One object creates the empty file and another opens it, so the merge works on a document
    // opened from disk.
    ClassDB maker;
    ASSERT_TRUE(maker.NewDB(TempPath("empty.qxd")));
    ClassDB target;
    ASSERT_EQ(target.OpenDB(TempPath("empty.qxd")), ClassDB::Opened);
    Keep keep;
    Exchange::ClassUpdate update(target, keep);
    ASSERT_TRUE(update.DoUpdate(path)) << update.messages.join('\n').toStdString();

    // Compares one column of the row with this name in both databases, as text. The column and
    // table are put into the SQL because identifiers cannot be bound, while the name is bound, so
    // its quotes need no escaping. A failed ASSERT leaves only this lambda, and the comparisons
    // after it still run.
    const auto same = [&](const char* table, const char* column, const QString& name) {
        const QString sql = QStringLiteral("select %1 from %2 where Name=?").arg(column, table);
        auto here = db.GetRecordSet(sql, {name});
        auto there = target.GetRecordSet(sql, {name});
        ASSERT_TRUE(here && there);
        ASSERT_FALSE(there->AtEnd()) << table << " " << name.toStdString() << " is missing";
        EXPECT_EQ(DatabaseRecord::TextOf(there->ColumnValue(1)), DatabaseRecord::TextOf(here->ColumnValue(1)))
            << table << "." << column;
    };
    for (const char* column : {"Rem", "Capacity", "Volt", "Ri"})
        same("Batteries", column, "Akku Ærø 3S");
    // kV and Rm come from the evaluation of the merged points.
    for (const char* column : {"Rem", "Weight", "Imax", "custom"})
        same("Motors", column, "Motör Ω 2208");
    same("ESC", "Imax", "Regler grün");
    same("Gear", "ratG", "Getriebe");
    for (const char* column : {"Dia", "Pitch", "a", "b", "c", "d"})
        same("Props", column, "Prop \"Zwölf\" ∅");
    same("Stators", "StatorDia", "Stator 22 mm");
    same("DriveSets", "last_U", "Motör Ω 2208");
    EXPECT_EQ(target.Count("select myid from MData"), 2);
    // Checks the length in characters: the long remark must arrive uncut.
    EXPECT_EQ(target.GetEntry("Motors", "Rem", target.GetID("select myid from Motors where Name=?",
                                                            {QStringLiteral("Motör Ω 2208")}))
                  .toString()
                  .size(),
              10240);
    EXPECT_GT(motor, 0);
}

}
