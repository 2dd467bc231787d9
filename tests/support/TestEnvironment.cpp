/*
 * Gives each test a clean start and supplies ways to bring about rare states: odd preferences, a
 * dead process, a half-written or damaged database. The fixture's members are built before its
 * constructor body, so the temporary folder and the scripted host are ready when the paths,
 * preferences and process-wide flags are reset. The database helpers work on the file by its path,
 * open connections of their own and close them before they touch raw bytes, so the caller must
 * have closed the database first.
 */
#include "TestEnvironment.h"

#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "core/Globals.h"
#include "core/Places.h"
#include "core/Prefs.h"

#include <SQLiteCpp/Database.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

void ReadPrefsWith(const QByteArray& entries)
{
    // Nothing is put between the two parts, so `entries` must bring its own closing ";".
    Prefs::Load(entries + Prefs::Content());
}

QuarnelTest::QuarnelTest()
{
    Places::SetAppDir(dir.path());
    qputenv("XDG_CONFIG_HOME", QDir(dir.path()).filePath(QStringLiteral("config")).toLocal8Bit());
    QDir().mkpath(QDir(dir.path()).filePath(QStringLiteral("config")));
    // Documents show their messages through the dialog host, as in the program.
    ClassDB::SetDefaultErrorSink([](const QString& message) { Dialogs().Message(message); });
    Prefs::Load({});
    Globals::IsOpen = false;
    Globals::context.clear();
    Globals::DoSave = false;
    Globals::HasLookedForUpdate = false;
    Globals::NewNameResult = 0;
    Globals::DevVersion = false;
    Globals::spezVersion = false;
    Globals::SetClock({});
}

QuarnelTest::~QuarnelTest()
{
    // The members go after this body, so the program lets go of the folder while it still exists.
    Places::SetAppDir({});
    Globals::SetClock({});
    ClassDB::SetDefaultErrorSink({});
}

QString QuarnelTest::TempPath(const QString& name) const { return QDir(dir.path()).filePath(name); }

QString QuarnelTest::WriteFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = TempPath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

qint64 QuarnelTest::EndedProcessId()
{
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    if (!ended.waitForStarted())
        return 0;
    // Read while the process is still known to QProcess, which reports 0 once it has finished. The
    // wait that follows makes sure that the id returned belongs to an ended process.
    const qint64 pid = ended.processId();
    ended.waitForFinished();
    return pid;
}

QByteArray QuarnelTest::Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void QuarnelTest::LeaveUnfinishedChange(const QString& path)
{
    const QString journal = path + QStringLiteral("-journal");
    {
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
        raw.exec("begin; update Motors set Name='Half done'");
        // Copied while the change is open, because the rollback removes the journal. The copy gets
        // its name back only after the block has closed the connection; QFile::rename does not
        // replace an existing file, so that name must be free by then.
        QFile::copy(journal, journal + QStringLiteral(".kept"));
        raw.exec("rollback");
    }
    QFile::rename(journal + QStringLiteral(".kept"), journal);
    // Its header as the engine completes it before the database itself is written.
    QFile f(journal);
    // ReadWrite does not truncate: only the first eight bytes are replaced and the rest of the
    // journal stays.
    if (f.open(QIODevice::ReadWrite))
        f.write(QByteArray::fromHex("d9d505f920a163d7"));
}

void QuarnelTest::OverwritePage(const QString& path, const std::string& pageSelect)
{
    int page = 0, pageSize = 0;
    {
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
        page = raw.execAndGet(pageSelect).getInt();
        pageSize = raw.execAndGet("pragma page_size").getInt();
    }
    QFile f(path);
    // A failed check leaves this function only; the calling test goes on.
    ASSERT_TRUE(page > 0 && f.open(QIODevice::ReadWrite));
    // SQLite numbers its pages from 1: with pages of 4096 bytes, page 3 starts at byte 8192.
    f.seek(qint64(page - 1) * pageSize);
    f.write(QByteArray(pageSize, '\x5a'));
}

void QuarnelTest::OverwriteMotorPages(const QString& path)
{
    // Adds 1999 rows, ids 2 to 2000, each with 80 hex digits in Rem. That is about 160,000 bytes,
    // more than SQLite's largest page of 65,536, so the table must span several. The connection is
    // a temporary that closes at the end of this statement, before the page is overwritten.
    SQLite::Database(path.toStdString(), SQLite::OPEN_READWRITE)
        .exec("with recursive n(i) as (select 2 union all select i+1 from n where i<2000) "
              "insert into Motors(myid, Name, Rem, mgear_id, mesc_id) select i, 'Motor ' || i, hex(randomblob(40)), "
              "1, 0 from n");
    OverwritePage(path, "select rootpage from sqlite_master where name='Motors'");
}

bool WaitFor(const std::function<bool()>& done, int ms, bool deleteLater)
{
    // The answer is the look that ended the wait: a state that held is not asked again,
    // since a state that comes and goes (a window's focus on a busy desktop) may be gone
    // a moment later.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Asked before the clock is read, so `done` gets one look even with `ms` 0, and one more
        // after the last events have run.
        if (done())
            return true;
        if (clock.elapsed() >= ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        if (deleteLater)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
