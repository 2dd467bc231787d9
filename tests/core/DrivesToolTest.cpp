// quarnel-drives with the files a user may give it: its own database, one another
// program holds, one that is no database, a damaged or foreign one, a write-protected
// one, one whose table refuses some evaluations.

#include "core/ClassDB.h"
#include "OneDriveDocument.h"
#include "TestEnvironment.h"

#include <SQLiteCpp/Database.h>

#include <QFile>
#include <QProcess>

namespace {

class DrivesTool : public QuarnelTest {
protected:
    struct Run {
        int code = -1;
        QString out, err;
    };

    // A database with one drive whose motor still has to be evaluated from its points.
    QString Document(const QString& name)
    {
        const QString path = TempPath(name);
        EXPECT_TRUE(WriteOneDriveDocument(path, false));
        return path;
    }

    static Run Tool(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(QUARNEL_DRIVES_TOOL), args);
        Run r;
        // A guard against a run that never ends, not a measure of its time.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            r.err = "did not finish";
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    static double StoredKv(const QString& path, int motor = 1)
    {
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
        return raw.execAndGet("select kV from Motors where myid=" + std::to_string(motor)).getDouble();
    }

    // A second motor, as motor 1 but for its name, with its points and a drive 2 of it.
    static void AddSecondMotor(const QString& path)
    {
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
        raw.exec("insert into Motors(myid, Name, custom, meas, Imax, mgear_id, mesc_id, kV, Rm, K, MvK, kL, WireDia) "
                 "select 2, 'Outrunner B', custom, meas, Imax, mgear_id, mesc_id, kV, Rm, K, MvK, kL, WireDia "
                 "from Motors where myid=1;"
                 "insert into MData(myid, motor_id, prop_id, U, I, n, IsNoLoad) "
                 "select myid+10, 2, prop_id, U, I, n, IsNoLoad from MData where motor_id=1;"
                 "insert into DriveSets(myid, Name, mot_id, esc_id, bat_id, gear_id, prop_id, last_U, Imatch, match, "
                 "weight, last_I) select 2, 'Outrunner B', 2, esc_id, bat_id, gear_id, prop_id, last_U, Imatch, match, "
                 "weight, last_I from DriveSets where myid=1");
    }

    // Makes a program table anew from its definition with `extra` after the columns
    // (a table constraint) and `options` after the parenthesis, keeping its rows.
    static void Remake(const QString& path, const char* table, const QString& definition, const char* extra,
                       const char* options = "")
    {
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
        const std::string t = table;
        raw.exec("create table Remade(" + definition.toStdString() + extra + ")" + options + ";"
                 "insert into Remade select * from " + t + "; drop table " + t + ";"
                 "alter table Remade rename to " + t);
    }
};

TEST_F(DrivesTool, ComputesOnACopyOrStoresWithWrite)
{
    const QString path = Document("drives.qxd");
    const QByteArray before = Bytes(path);
    Run r = Tool({path});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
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
    SQLite::Database(huge.toStdString(), SQLite::OPEN_READWRITE).exec("update DriveSets set myid=1099511627776");
    const QString noise = WriteFile("noise.qxd", QByteArray(5000, '\x6b'));
    // Ids that are no whole numbers: drive 1 would be read as drive 2 (2.4) or not at all (2.6).
    const QString fraction = Document("fraction.qxd");
    SQLite::Database(fraction.toStdString(), SQLite::OPEN_READWRITE).exec("update DriveSets set myid=2.4");
    const QString rounded = Document("rounded.qxd");
    SQLite::Database(rounded.toStdString(), SQLite::OPEN_READWRITE).exec("update DriveSets set myid=2.6");
    const QString text = Document("text.qxd");
    SQLite::Database(text.toStdString(), SQLite::OPEN_READWRITE).exec("update DriveSets set mot_id='1a'");
    // Program tables without rowid, which the engine cannot serve the program's statements from.
    const QString withoutRowid = Document("without rowid.qxd");
    Remake(withoutRowid, "DriveSets", ClassDB::DefDriveSets, ", primary key(myid)", " without rowid");
    const QString motorsWithoutRowid = Document("motors without rowid.qxd");
    Remake(motorsWithoutRowid, "Motors", ClassDB::DefMotors, ", primary key(myid)", " without rowid");

    SQLite::Database holder(held.toStdString(), SQLite::OPEN_READWRITE);
    holder.exec("begin exclusive");
    const struct { QStringList args; const char* says; } cases[] = {
        {{held}, "in use by another program"},
        {{"--write", held}, "in use by another program"},
        {{noise}, "not a database"},
        {{huge}, "is damaged"},
        {{"--write", huge}, "is damaged"},
        {{fraction}, "is damaged"},
        {{"--write", rounded}, "is damaged"},
        {{text}, "is damaged"},
        {{withoutRowid}, "was not made by this program"},
        {{"--write", motorsWithoutRowid}, "was not made by this program"},
    };
    for (const auto& c : cases) {
        // Reading the held file here would end the holder's lock (a closed descriptor
        // drops the process's locks on the file).
        const bool isHeld = c.args.last() == held;
        const QByteArray before = isHeld ? QByteArray() : Bytes(c.args.last());
        const Run r = Tool(c.args);
        EXPECT_EQ(r.code, 1) << qPrintable(c.args.join(' ')) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(c.says)) << qPrintable(r.err);
        EXPECT_EQ(r.err.count("quarnel-drives: "), 1) << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains("not a Quarnel database")) << qPrintable(r.err);
        if (isHeld)
            continue;
        EXPECT_EQ(r.out, "") << qPrintable(c.args.join(' '));
        EXPECT_EQ(Bytes(c.args.last()), before) << qPrintable(c.args.join(' '));
    }
    holder.exec("rollback");

    // Write-protected, or written by a newer engine that only reads it: the drives are
    // computed as on a writable copy (the motor is evaluated once, in memory, and its
    // second drive takes that evaluation), nothing is stored, the run says so once, at
    // the opening, and fails by its status.
    const QString path = Document("protected.qxd");
    AddSecondMotor(path);
    SQLite::Database(path.toStdString(), SQLite::OPEN_READWRITE)
        .exec("update DriveSets set mot_id=1, Name='Outrunner A again' where myid=2");
    const Run writable = Tool({path});
    ASSERT_EQ(writable.code, 0) << qPrintable(writable.err);
    ASSERT_EQ(writable.out.count('\n'), 3) << qPrintable(writable.out);
    EXPECT_GT(writable.out.section('\n', 2, 2).section(',', 10).toDouble(), 0.2) << "reliability";

    const QString newer = TempPath("newer engine.qxd");
    QFile::copy(path, newer);
    {
        QFile f(newer);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(18);
        f.write("\x03");  // the file's write version
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    for (const QString& file : {path, newer}) {
        const QByteArray before = Bytes(file);
        const Run r = Tool({"--write", file});
        EXPECT_EQ(r.code, 1) << qPrintable(r.err);
        EXPECT_EQ(r.out, writable.out) << qPrintable(file);
        EXPECT_TRUE(r.err.contains("opens read-only: changes will not be saved")) << qPrintable(r.err);
        EXPECT_EQ(r.err.count("quarnel-drives: "), 1) << qPrintable(r.err);
        EXPECT_EQ(Bytes(file), before);
    }
    // Without --write the newer file is computed as it is, and nothing fails.
    const Run r = Tool({newer});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, writable.out);
    EXPECT_FALSE(r.err.contains("readonly database")) << qPrintable(r.err);
}

TEST_F(DrivesTool, AChangeAStoppedProgramLeftUnfinishedIsNamedAndUndoneOnlyWithWrite)
{
    const QString path = Document("stopped.qxd");
    const QString journal = path + "-journal";
    LeaveUnfinishedChange(path);
    ASSERT_TRUE(QFile::exists(journal));
    const QByteArray before = Bytes(path);
    Run r = Tool({path});
    EXPECT_EQ(r.code, 1) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("unfinished change of a program that stopped")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("readonly database")) << qPrintable(r.err);
    EXPECT_EQ(Bytes(path), before);
    EXPECT_TRUE(QFile::exists(journal));

    r = Tool({"--write", path});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out.count('\n'), 2) << qPrintable(r.out);
    EXPECT_NE(StoredKv(path), 1234);
}

TEST_F(DrivesTool, APassThatCannotStoreEverythingStoresNothingAndAFailedComputationIsNoFailedStore)
{
    // The table refuses the evaluation of motor 2, which is computed after motor 1.
    const QString refusing = Document("refusing.qxd");
    AddSecondMotor(refusing);
    Remake(refusing, "Motors", ClassDB::DefMotors, ", check(kL = 0 or myid <> 2)");
    Run r = Tool({"--write", refusing});
    EXPECT_EQ(r.code, 1) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("CHECK constraint failed")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("could not all be stored; nothing was stored")) << qPrintable(r.err);
    EXPECT_EQ(StoredKv(refusing, 1), 1234) << "motor 1's evaluation is not kept";
    EXPECT_EQ(StoredKv(refusing, 2), 1234);

    // A drive whose computation fails beside one that is computed: everything computed
    // is stored, the failure is named, and the run succeeds.
    const QString failing = Document("failing.qxd");
    AddSecondMotor(failing);
    SQLite::Database(failing.toStdString(), SQLite::OPEN_READWRITE).exec("update DriveSets set last_U=1e6 where myid=2");
    r = Tool({"--write", failing});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("drive 2: Outrunner B: Computation error")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("computations failed")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("could not all be stored")) << qPrintable(r.err);
    EXPECT_NE(StoredKv(failing, 1), 1234);
    EXPECT_NE(StoredKv(failing, 2), 1234);
}

} // namespace
