#include "TestEnvironment.h"

#include "devices/MotorLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

class MotorLogTest : public QuarnelTest {};

TEST_F(MotorLogTest, NameFromTheMotorStaysInTheChosenFolder)
{
    EXPECT_EQ(MotorLog::FileName("AXI 2826/10"), "AXI 282610.txt");
    EXPECT_EQ(MotorLog::FileName("../../etc/passwd"), "etcpasswd.txt");
    EXPECT_EQ(MotorLog::FileName(QString::fromLatin1("A\0B\nC", 5)), "ABC.txt");
    // Invisible formatting characters are left out: no name turns its file's name around.
    EXPECT_EQ(MotorLog::FileName(QStringLiteral("Motor\u202eexe.\u2066\u00ad\u200b\u061c\u2060\U000E0041")),
              "Motorexe..txt");
    EXPECT_EQ(MotorLog::FileName(QStringLiteral("Motor \U0001F680")), QStringLiteral("Motor \U0001F680.txt"));
    EXPECT_EQ(MotorLog::FileName(".."), "Motor.txt");
    EXPECT_EQ(MotorLog::FileName("..\\x"), "x.txt");
    const QString longName = MotorLog::FileName(QString(300, QChar(0x00E9)));   // two bytes each in UTF-8
    EXPECT_LE(longName.toUtf8().size(), 204);
    EXPECT_TRUE(longName.endsWith(".txt"));

    // Whatever name the dialog returns, the log lands in the chosen folder.
    const QString folder = dir.path();
    for (const QString& name : {QString("../escape.txt"), QString("a/b.txt"), QString(300, 'x') + ".txt"}) {
        const QString target = MotorLog::TargetPath(folder + "/" + name);
        const QString parent = QFileInfo(folder + "/" + name).absolutePath();
        EXPECT_EQ(QFileInfo(target).absolutePath(), QDir(parent).absolutePath()) << name.left(20).toStdString();
        EXPECT_LE(QFileInfo(target).fileName().toUtf8().size(), 255);
    }
}

TEST_F(MotorLogTest, OldLogReplacedOnlyByAWholeNewOne)
{
    const QString path = WriteFile("Motor.txt", "old log\n");
    const QDateTime when(QDate(2026, 5, 1), QTime(14, 30));
    {
        MotorLog log;
        ASSERT_TRUE(log.Start(path, when));
        log.WriteLine("0000: 11.0V;8000rpm;10.0A");
        EXPECT_EQ(Bytes(path), "old log\n");   // still the old one while the new one is written
        // The lines so far stand beside it, under a name of their own.
        EXPECT_EQ(log.WrittenPath(), TempPath("Motor (recording).txt"));
        EXPECT_EQ(Bytes(log.WrittenPath()), (MotorLog::DateLine(when) + "\n0000: 11.0V;8000rpm;10.0A\n").toUtf8());
        ASSERT_TRUE(log.Close());
        EXPECT_FALSE(log.IsOpen());
    }
    EXPECT_EQ(Bytes(path), (MotorLog::DateLine(when) + "\n0000: 11.0V;8000rpm;10.0A\n").toUtf8());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"Motor.txt"}));

    // A recording left behind by a session that died keeps its name; the next takes another.
    WriteFile("Motor (recording).txt", "lines of a killed session\n");
    {
        MotorLog log;
        ASSERT_TRUE(log.Start(path, when));
        EXPECT_EQ(log.WrittenPath(), TempPath("Motor (recording 2).txt"));
    }
    EXPECT_EQ(Bytes(TempPath("Motor (recording).txt")), "lines of a killed session\n");
    EXPECT_EQ(Bytes(path), (MotorLog::DateLine(when) + "\n").toUtf8());

    // A folder of that name: refused with a reason, nothing written.
    QDir(dir.path()).mkdir("Folder.txt");
    MotorLog log;
    QString error;
    EXPECT_FALSE(log.Start(TempPath("Folder.txt"), when, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(log.IsOpen());
}

// A program killed in the middle of a recording: the lines recorded so far are on disk
// beside the log's name, the older log of that name is untouched.
TEST_F(MotorLogTest, LinesRecordedSurviveAKill)
{
    const QString chosen = WriteFile("Motor 1.txt", "old log\n");
    QProcess capture;
    capture.start(QStringLiteral(CAPTURE_UNTIL_KILLED), {chosen});
    ASSERT_TRUE(capture.waitForStarted(5000));
    QByteArray said;
    while (!said.contains("recorded") && capture.state() == QProcess::Running && capture.waitForReadyRead(10000))
        said += capture.readAllStandardOutput();
    ASSERT_TRUE(said.contains("recorded")) << capture.readAllStandardError().toStdString();
    capture.kill();   // SIGKILL: nothing of the program runs any more
    ASSERT_TRUE(capture.waitForFinished(5000));

    EXPECT_EQ(Bytes(chosen), "old log\n");
    const QString found = TempPath("Motor 1 (recording).txt");
    const QStringList lines = QString::fromUtf8(Bytes(found)).split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.mid(1), QStringList({"", "No load", "ESC quiescent current @ 12.0V: 0.5A ", "0000: 11V;8000rpm;10A",
                                         "0001: 11.2V;8100rpm;10.5A", "0002: 11.4V;8200rpm;11A", ""}));
}

TEST_F(MotorLogTest, LineTexts)
{
    EXPECT_EQ(MotorLog::ConditionsLine(true, "APC 10x7", "500", "20"), "No load");
    EXPECT_EQ(MotorLog::ConditionsLine(false, "APC 10x7", "500", "20"),
              "APC 10x7, Altitude 500 m, Temperature 20 degrees(C)");
    EXPECT_EQ(MotorLog::QuiescentLine(12.0, 0.5), "ESC quiescent current @ 12.0V: 0.5A ");
    EXPECT_EQ(MotorLog::QuiescentLine(11.456, 0.4567), "ESC quiescent current @ 11.46V: 0.457A ");
    EXPECT_EQ(MotorLog::ReadingLine(7, "11.2", "8100", "10.5"), "0007: 11.2V;8100rpm;10.5A");
    EXPECT_EQ(MotorLog::ResultLine("11.2", "8100.0", "10.0"), "Reg.: 11.2V;8100.0rpm;10.0A");
}
