// The drives benchmark program on a document with a drive whose motor is gone.

#include "DriveFixture.h"

#include <QProcess>

namespace {

// Tests the program from outside, as a process of its own on the fixture's file. A test has to
// commit and close db before Run, so that its rows are in the file.
class DrivesProgram : public DriveTest {
protected:
    // Runs quarnel-drives on the fixture's file; stdout lines and stderr text.
    QStringList Run(const QStringList& options, QString& errors)
    {
        QProcess program;
        program.start(QStringLiteral(QUARNEL_DRIVES_PROGRAM), options + QStringList{TempPath("model.qxd")});
        EXPECT_TRUE(program.waitForFinished(120000));
        // A missing motor is reported on stderr and in the drive's line; the run still counts as a
        // success.
        EXPECT_EQ(program.exitCode(), 0);
        errors = QString::fromUtf8(program.readAllStandardError());
        return QString::fromUtf8(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    int Count(const char* sql)
    {
        // Opened anew for each query, so the count comes from the file as the program left it.
        ClassDB file;
        EXPECT_EQ(file.OpenDB(TempPath("model.qxd")), ClassDB::Opened);
        return file.Count(QString::fromLatin1(sql));
    }
};

TEST_F(DrivesProgram, ADriveWithoutItsMotorIsNotAvailableAndAddsNoMotor)
{
    AddDrive(7, "Gone", 999, Esc, Pack, 1, Prop10x6, 11.1);
    ASSERT_TRUE(db.Commit());
    db.CloseDB();
    // The second --write works on the file the first one left, so a row added on repetition would
    // show in the counts.
    for (const QStringList& options : {QStringList{}, QStringList{"--write"}, QStringList{"--write"}}) {
        SCOPED_TRACE(options.join(' ').toStdString());
        QString errors;
        const QStringList lines = Run(options, errors);
        // One leading line, then drives 1 and 7.
        ASSERT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines[1].startsWith("1,"));
        EXPECT_FALSE(lines[1].contains("n.a."));
        EXPECT_EQ(lines[2], "7,n.a.,n.a.,n.a.,n.a.,n.a.,n.a.,n.a.,n.a.,n.a.,n.a.");
        EXPECT_TRUE(errors.contains("drive 7: its motor is missing")) << errors.toStdString();
        EXPECT_EQ(Count("select * from Motors"), 1);
        EXPECT_EQ(Count("select * from DriveSets"), 2);
    }
}

} // namespace
