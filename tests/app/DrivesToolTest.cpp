// quarnel-drives with the files a user may give it: its own database, one another
// program holds, one that is no database, a damaged one, a write-protected one.

#include "app/ClassDB.h"
#include "TestEnvironment.h"

#include <SQLiteCpp/Database.h>

#include <QFile>
#include <QProcess>

namespace {

// Runs the command line tool as a separate process on database files made in the test's temporary
// folder, and judges it by exit status, output and what the file holds afterwards.
class DrivesTool : public QuarnelTest {
protected:
    // A code of -1 means there was no normal exit, so a crash or a timeout cannot pass for the
    // tool's own failure status 1.
    struct Run {
        int code = -1;
        QString out, err;
    };

    // A database with one drive whose motor still has to be evaluated from its points.
    QString Document(const QString& name)
    {
        const QString path = TempPath(name);
        {
            // The block destroys maker before the file is opened a second time below, so the two
            // do not compete for it.
            ClassDB maker;
            EXPECT_TRUE(maker.NewDB(path));
        }
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
        // The kV of 1234 is deliberately far from the points: the no-load row of 10300 at 11.0 V
        // gives about 936 per volt, so a stored evaluation is bound to differ. The meas value 6
        // matches the six MData rows, and the drive refers to the parts by the ids inserted here,
        // except for gear 1.
        raw.exec("insert into ESC(myid, Name, Imax, Ipeak, R) values(2, 'Hawk 40', 40, 55, 8);"
                 "insert into Batteries(myid, Name, Capacity, Imax, Ipeak, Ri, Volt, Weight) "
                 "values(2, 'LiPo 2200', 2200, 40, 60, 5, 3.7, 45);"
                 "insert into Props(myid, Name, Dia, Pitch, a, b, c, d, n100W, AltThr, TmpThr, AltPwr, TmpPwr, "
                 "Folder, Hub, MaxRPM) values(2, 'Sport', 10, 6, 12.6, 2.0, 0.129, 3.2, 8000, 0, 15, 0, 15, 0, 0, 0);"
                 "insert into Motors(myid, Name, custom, meas, Imax, mgear_id, mesc_id, kV, Rm, K, MvK, kL, WireDia) "
                 "values(1, 'Outrunner A', 0, 6, 30, 1, 2, 1234, 0.05, 1e-6, 0.01, 0, 0);"
                 "insert into MData(myid, motor_id, U, I, n, IsNoLoad) values"
                 "(1, 1, 11.0, 1.2, 10300, 1), (2, 1, 8.0, 0.9, 7480, 1), (3, 1, 11.0, 10, 9600, 0),"
                 "(4, 1, 11.0, 15, 9200, 0), (5, 1, 10.0, 20, 8000, 0), (6, 1, 10.5, 25, 8200, 0);"
                 "insert into DriveSets(myid, Name, mot_id, esc_id, bat_id, gear_id, prop_id, last_U, Imatch, "
                 "match, weight, last_I) values(1, 'Outrunner A', 1, 2, 2, 1, 2, 11.1, 0, 0, 310, 12.5)");
        return path;
    }

    static Run Tool(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(QUARNEL_DRIVES_TOOL), args);
        Run r;
        // A guard against a run that never ends, not a measure of its time.
        if (!p.waitForFinished(120000)) {
            // Also reached when the program could not be started. After the kill, the second wait
            // lets the process end before p is destroyed; code keeps its -1.
            p.kill();
            p.waitForFinished();
            r.err = "did not finish";
            return r;
        }
        // exitCode means something only after a normal exit.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Opened read-only, so that looking at the value cannot change the file under test.
    static double StoredKv(const QString& path)
    {
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
        return raw.execAndGet("select kV from Motors where myid=1").getDouble();
    }
};

TEST_F(DrivesTool, ComputesOnACopyOrStoresWithWrite)
{
    const QString path = Document("drives.qxd");
    const QByteArray before = Bytes(path);
    Run r = Tool({path});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    // Two line ends are a heading and the line of the one drive; section 1, counted from 0, is
    // that second line.
    EXPECT_EQ(r.out.count('\n'), 2) << qPrintable(r.out);
    EXPECT_TRUE(r.out.section('\n', 1, 1).startsWith("1,")) << qPrintable(r.out);
    EXPECT_EQ(Bytes(path), before);

    r = Tool({"--write", path});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_NE(StoredKv(path), 1234);  // the motor's evaluation is stored
}

TEST_F(DrivesTool, SaysWhyAFileCannotBeUsedAndFailsWhenWriteCannotStore)
{
    const QString held = Document("held.qxd");
    const QString huge = Document("huge.qxd");
    // The id is 2^40, more than 32 bits hold, but SQLite integers have up to 64 bits, so the
    // update itself succeeds. The unnamed connection is closed at the end of the statement, before
    // the tool runs.
    SQLite::Database(huge.toStdString(), SQLite::OPEN_READWRITE).exec("update DriveSets set myid=1099511627776");
    const QString noise = WriteFile("noise.qxd", QByteArray(5000, '\x6b'));

    SQLite::Database holder(held.toStdString(), SQLite::OPEN_READWRITE);
    // The lock belongs to this process and lasts until the rollback after the loop, so the tool
    // meets it as another program would.
    holder.exec("begin exclusive");
    const struct { QStringList args; const char* says; } cases[] = {
        {{held}, "in use by another program"},
        {{"--write", held}, "in use by another program"},
        {{noise}, "not a database"},
        {{huge}, "is damaged"},
        {{"--write", huge}, "is damaged"},
    };
    for (const auto& c : cases) {
        const Run r = Tool(c.args);
        EXPECT_EQ(r.code, 1) << qPrintable(c.args.join(' ')) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(c.says)) << qPrintable(r.err);
        // A file that is busy or damaged must not be reported as a foreign one, which would
        // mislead the user about the cause.
        EXPECT_FALSE(r.err.contains("not a Quarnel database")) << qPrintable(r.err);
    }
    holder.exec("rollback");

    // Write-protected: the drives are computed and shown, nothing is stored, and the
    // run says so by its status.
    const QString path = Document("protected.qxd");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = Bytes(path);
    const Run r = Tool({"--write", path});
    EXPECT_EQ(r.code, 1) << qPrintable(r.err);
    EXPECT_EQ(r.out.count('\n'), 2) << qPrintable(r.out);
    EXPECT_TRUE(r.err.contains("could not all be stored")) << qPrintable(r.err);
    EXPECT_EQ(Bytes(path), before);
}

} // namespace
