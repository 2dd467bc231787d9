// quarnel-drives: every drive's line is what a newly opened window computes for it,
// whatever drive the benchmark computed before.
#include "DriveFixture.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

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
    std::map<int, QStringList> RunOn(const QString& file)
    {
        QProcess bench;
        bench.start(QStringLiteral(QUARNEL_DRIVES_PROGRAM), {file});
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
    // computes as the drive of the same motor does in the first.
    const QString ordered = TempPath("ordered.qxd"), shuffled = TempPath("shuffled.qxd");
    for (const QStringList& args : {QStringList{ordered, "300", "3"}, QStringList{shuffled, "300", "3", "--shuffled"}}) {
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
    ASSERT_EQ(motorOf.size(), 300u);
    EXPECT_GT(std::count_if(motorOf.begin(), motorOf.end(), [](const auto& d) { return d.first != d.second; }), 250);

    const auto inOrder = RunOn(ordered);
    const auto mixed = RunOn(shuffled);
    ASSERT_EQ(inOrder.size(), 300u);
    ASSERT_EQ(mixed.size(), 300u);
    for (const auto& [id, line] : mixed)
        EXPECT_EQ(line, inOrder.at(motorOf.at(id))) << "drive " << id;
}

}
