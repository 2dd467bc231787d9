// quarnel-drives: every drive's line is what a newly opened window computes for it,
// whatever drive the benchmark computed before.
#include "DriveFixture.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <map>

namespace {

class DrivesBench : public DriveTest {
protected:
    // Runs the benchmark on the test's database; its CSV lines by myid, without the myid.
    std::map<int, QStringList> Run()
    {
        db.Commit();
        return RunOn(db.File());
    }
    std::map<int, QStringList> RunOn(const QString& file, QStringList args = {})
    {
        QProcess bench;
        args << file;
        bench.start(QStringLiteral(QUARNEL_DRIVES_PROGRAM), args);
        EXPECT_TRUE(bench.waitForFinished(120000));
        EXPECT_EQ(bench.exitCode(), 0) << bench.readAllStandardError().toStdString();
        const QStringList lines = QString::fromUtf8(bench.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.value(0), "myid,U,Motor_n,Prop_n,Prop_I,Prop_Pout,Prop_Eta,Thrust,Vopt,Vpitch,Reliability");
        std::map<int, QStringList> byId;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QStringList fields = lines[i].split(',');
            const int id = fields.takeFirst().toInt();
            byId[id] = fields;
        }
        return byId;
    }
    static double Field(const QStringList& line, const char* column)
    {
        static const QStringList columns =
            QStringLiteral("U,Motor_n,Prop_n,Prop_I,Prop_Pout,Prop_Eta,Thrust,Vopt,Vpitch,Reliability").split(',');
        return line.value(columns.indexOf(QLatin1String(column))).toDouble();
    }
};

TEST_F(DrivesBench, ADrivesLineNeverDependsOnTheDriveBeforeIt)
{
    // Drive 1: the 1000 rpm/V motor with its 10x6 propeller, turning fast.
    // Drive 2: a 150 rpm/V motor whose propeller row is missing: a drive without
    // propeller, far slower at no load than drive 1 turns its propeller.
    AddMotor(5, "Slow", 150, 0.1, 20, 0);
    AddDrive(2, "Slow", 5, Esc, Pack, 1, 99, 11.1);
    // Drive 3: the first motor on the constant-voltage supply with the 2:1 gearbox.
    AddDrive(3, "Geared", 1, Esc, 1, Gear2, Prop10x6, 12.0);

    const auto first = Run();
    ASSERT_EQ(first.size(), 3u);
    ASSERT_GT(Field(first.at(1), "Prop_n"), 150 * 11.1);

    // The same drives, computed in the opposite order.
    db.Execute("update DriveSets set myid=myid+10");
    db.Execute("update DriveSets set myid=14-myid");   // 11 -> 3, 12 -> 2, 13 -> 1
    const auto reversed = Run();
    ASSERT_EQ(reversed.size(), 3u);
    for (const auto& [id, line] : first)
        EXPECT_EQ(reversed.at(4 - id), line) << "drive " << id;

    // The drive without propeller is computed as a new window shows it: stalled.
    const QStringList& slow = first.at(2);
    EXPECT_EQ(Field(slow, "Prop_n"), 0);
    EXPECT_GT(Field(slow, "Prop_I"), 0);
    EXPECT_EQ(Field(slow, "Prop_Eta"), 0);
    EXPECT_EQ(Field(slow, "Prop_Pout"), 0);
}

TEST_F(DrivesBench, DrivesInAnotherOrderThanTheirMotorsGetTheLinesOfTheirMotorsDrives)
{
    // The same rows twice, the second time with the drives' ids shuffled: every drive
    // computes as the drive of the same motor does in the first. Enough drives for the
    // pass to share them out in several runs.
    const QString ordered = TempPath("ordered.qxd"), shuffled = TempPath("shuffled.qxd");
    for (const QStringList& args : {QStringList{ordered, "1300", "3"}, QStringList{shuffled, "1300", "3", "--shuffled"}}) {
        QProcess make;
        make.start(QStringLiteral(QUARNEL_MAKE_DB_PROGRAM), args);
        ASSERT_TRUE(make.waitForFinished(120000));
        ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    }
    std::map<int, int> motorOf;
    {
        SQLite::Database file(shuffled.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement drives(file, "select myid, mot_id from DriveSets");
        while (drives.executeStep())
            motorOf[drives.getColumn(0).getInt()] = drives.getColumn(1).getInt();
    }
    ASSERT_EQ(motorOf.size(), 1300u);
    EXPECT_GT(std::count_if(motorOf.begin(), motorOf.end(), [](const auto& d) { return d.first != d.second; }), 1200);

    const auto inOrder = RunOn(ordered);
    const auto mixed = RunOn(shuffled);
    ASSERT_EQ(inOrder.size(), 1300u);
    ASSERT_EQ(mixed.size(), 1300u);
    for (const auto& [id, line] : mixed)
        EXPECT_EQ(line, inOrder.at(motorOf.at(id))) << "drive " << id;
}

TEST_F(DrivesBench, AMotorIsEvaluatedByItsFirstDriveAndAFileRepeatingAnIdIsRefused)
{
    const std::vector<Point> points = {{11.0, 1.2, 10300, true}, {8.0, 0.9, 7480, true}, {11.0, 10, 9600, false},
                                       {11.0, 15, 9200, false}, {10.0, 20, 8000, false}, {10.5, 25, 8200, false}};
    // Motors 7 and 8 still have to be evaluated from their points.
    for (int motor : {7, 8}) {
        AddMotor(motor, QStringLiteral("Unevaluated %1").arg(motor), 1100, 0.06, 30);
        AddPoints(motor, points);
    }
    db.Execute("update Motors set kL=0 where myid in (7, 8)");
    // Motor 7's drives, stored in another order than their ids; motor 8 has none, so it
    // is never evaluated.
    AddDrive(30, "Third", 7, Esc, Pack, 1, Prop10x6, 11.1);
    AddDrive(10, "First", 7, Esc, Pack, 1, Prop10x6, 10.0);
    AddDrive(20, "Second", 7, 3, Pack, Gear2, Prop10x6, 11.1);
    db.Commit();
    const QString alone = TempPath("alone.qxd");
    ASSERT_TRUE(QFile::copy(db.File(), alone));
    {
        SQLite::Database file(alone.toStdString(), SQLite::OPEN_READWRITE);
        file.exec("delete from DriveSets where myid in (20, 30)");
    }
    // A second row of id 1, or a drive without a motor number: a file the program
    // cannot have written, which it does not open.
    for (const char* damage : {"insert into DriveSets(myid, Name, mot_id, esc_id, bat_id, gear_id, prop_id) "
                               "values(1, 'Repeated', 8, 2, 2, 1, 4)",
                               "update DriveSets set mot_id=null where myid=10"}) {
        SCOPED_TRACE(damage);
        const QString damaged = TempPath("damaged.qxd");
        QFile::remove(damaged);
        ASSERT_TRUE(QFile::copy(db.File(), damaged));
        SQLite::Database(damaged.toStdString(), SQLite::OPEN_READWRITE).exec(damage);
        QProcess bench;
        bench.start(QStringLiteral(QUARNEL_DRIVES_PROGRAM), {damaged});
        ASSERT_TRUE(bench.waitForFinished(120000));
        EXPECT_EQ(bench.exitCode(), 1);
        EXPECT_TRUE(bench.readAllStandardError().contains("is damaged: it holds record numbers"));
    }

    const auto stored = RunOn(db.File(), {"--write"});
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_NE(Cell("select kL from Motors where myid=7").toDouble(), 0);
    EXPECT_EQ(Cell("select kL from Motors where myid=8").toDouble(), 0);
    // The first drive computes with the evaluation it made, as when it is the motor's only
    // drive; the later ones with the evaluation stored, as a run on the stored file does.
    EXPECT_EQ(RunOn(alone).at(10), stored.at(10));
    const auto again = RunOn(db.File());
    for (int id : {20, 30})
        EXPECT_EQ(again.at(id), stored.at(id)) << "drive " << id;
}

}

