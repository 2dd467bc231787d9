#include "TestEnvironment.h"

#include "devices/MotorLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

class MotorLogTest : public QuarnelTest {};

TEST_F(MotorLogTest, NameFromTheMotorStaysInTheChosenFolder)
{
    EXPECT_EQ(MotorLog::FileName("AXI 2826/10"), "AXI 282610.txt");
    EXPECT_EQ(MotorLog::FileName("../../etc/passwd"), "etcpasswd.txt");
    EXPECT_EQ(MotorLog::FileName(QString::fromLatin1("A\0B\nC", 5)), "ABC.txt");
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
        ASSERT_TRUE(log.Close());
        EXPECT_FALSE(log.IsOpen());
    }
    EXPECT_EQ(Bytes(path), (MotorLog::DateLine(when) + "\n0000: 11.0V;8000rpm;10.0A\n").toUtf8());

    // A folder of that name: refused with a reason, nothing written.
    QDir(dir.path()).mkdir("Folder.txt");
    MotorLog log;
    QString error;
    EXPECT_FALSE(log.Start(TempPath("Folder.txt"), when, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(log.IsOpen());
}

TEST_F(MotorLogTest, LineTexts)
{
    EXPECT_EQ(MotorLog::ConditionsLine(true, "APC 10x7", "500", "20"), "No load");
    EXPECT_EQ(MotorLog::ConditionsLine(false, "APC 10x7", "500", "20"),
              "APC 10x7, Altitude 500 m, Temperature 20 degrees(C)");
    EXPECT_EQ(MotorLog::QuiescentLine(12.0, 0.5), "ESC quiescent current @ 12.0V: .5A ");
    EXPECT_EQ(MotorLog::QuiescentLine(11.456, 0.4567), "ESC quiescent current @ 11.46V: .457A ");
    EXPECT_EQ(MotorLog::ReadingLine(7, "11.2", "8100", "10.5"), "0007: 11.2V;8100rpm;10.5A");
    EXPECT_EQ(MotorLog::ResultLine("11.2", "8100.0", "10.0"), "Reg.: 11.2V;8100.0rpm;10.0A");
}
