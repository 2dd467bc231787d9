// Computes every stored drive of a database as a newly opened main window computes
// the drive it shows, and prints one CSV line per drive, ordered by myid; a drive's
// line never depends on the drives before it:
//   quarnel-drives [--write] FILE.qxd
// The database is not changed: the drives are computed on a temporary copy (an
// evaluation of a motor stores its constants, as in the program), unless --write
// is given. stderr gets the drive count, the time of the computation and the
// time of a plain read of the same rows for comparison. A drive whose motor row is
// missing gets "n.a." for every value and a note on stderr. The exit status is 0 on
// success, 1 when the database cannot be read or, with --write, when what was
// computed could not all be stored, 2 for a wrong call.

#include "app/ClassDB.h"
#include "app/DialogHost.h"
#include "model/DriveSet.h"
#include "app/Globals.h"
#include "BenchSupport.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

namespace {

// Seconds of processor time used by this process (less disturbed by other load than
// the elapsed time).
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void Append(std::string& line, double value)
{
    char buffer[32];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, value);  // shortest text that reads back exactly
    line.push_back(',');
    line.append(buffer, res.ptr);
}

// The drives' myids in order, a page at a time, so that memory stays flat. Every page
// starts after the last id read: an id that does not move on (one beyond the 32 bits
// of an id) ends the walk instead of reading the same page again.
template <typename Each>
void ForEachDrive(ClassDB& db, Each&& each)
{
    qint64 last = std::numeric_limits<qint64>::min();
    for (;;) {
        auto rs = db.GetRecordSet(QStringLiteral("select myid from DriveSets where myid>? order by myid limit 1000"),
                                  {last});
        if (!rs || rs->AtEnd())
            return;
        for (; !rs->AtEnd(); rs->MoveNext()) {
            const qint64 id = rs->ColumnValue(1).toLongLong();
            if (id <= last || id > std::numeric_limits<int>::max() || id < std::numeric_limits<int>::min())
                return;
            last = id;
            each(static_cast<int>(id));
        }
    }
}

// Reads, for every drive in myid order, the rows its computation reads: the drive, its
// motor with its measured points, measuring controller and gearbox, and its battery,
// controller, gearbox and propeller. Returns the number of drives.
int PlainRead(const QString& file, double& checksum)
{
    SQLite::Database base(file.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement drives(base, "select * from DriveSets order by myid");
    SQLite::Statement motor(base, "select * from Motors where myid=?");
    SQLite::Statement points(base, "select * from MData where motor_id=?");
    SQLite::Statement battery(base, "select * from Batteries where myid=?");
    SQLite::Statement esc(base, "select * from ESC where myid=?");
    SQLite::Statement gear(base, "select * from Gear where myid=?");
    SQLite::Statement prop(base, "select * from Props where myid=?");
    const auto touch = [&checksum](SQLite::Statement& st) {
        while (st.executeStep())
            for (int c = 0; c < st.getColumnCount(); ++c)
                checksum += st.getColumn(c).getDouble();
        st.reset();
    };
    const auto row = [&touch](SQLite::Statement& st, int id) {
        st.bind(1, id);
        touch(st);
    };
    int count = 0;
    while (drives.executeStep()) {
        ++count;
        const int motId = drives.getColumn("mot_id").getInt();
        motor.bind(1, motId);
        int mesc = 0, mgear = 1;
        while (motor.executeStep()) {
            for (int c = 0; c < motor.getColumnCount(); ++c)
                checksum += motor.getColumn(c).getDouble();
            mesc = motor.getColumn("mesc_id").getInt();
            mgear = motor.getColumn("mgear_id").getInt();
        }
        motor.reset();
        row(points, motId);
        row(esc, mesc);
        row(gear, mgear);
        row(battery, drives.getColumn("bat_id").getInt());
        row(esc, drives.getColumn("esc_id").getInt());
        row(gear, drives.getColumn("gear_id").getInt());
        row(prop, drives.getColumn("prop_id").getInt());
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    const bool write = args.removeAll(QStringLiteral("--write")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: quarnel-drives [--write] FILE.qxd\n");
        return 2;
    }
    const QString file = args[0];
    const QFileInfo info(file);
    if (!info.exists()) {
        std::fprintf(stderr, "quarnel-drives: %s: no such file\n", qPrintable(file));
        return 2;
    }
    if (!info.isFile()) {
        std::fprintf(stderr, "quarnel-drives: %s: not a database file\n", qPrintable(file));
        return 2;
    }
    ConsoleDialogs console("quarnel-drives");
    SetDialogHost(&console);
    Globals::SetDefaultPrefs();  // the program's defaults, not this user's preferences

    // The copy is disposable: kept in memory-backed storage where there is one, so that
    // the commits of motor evaluations do not wait for a disk. It bears the database's
    // name, so that messages about it name the file the user gave.
    QTemporaryDir temp(QDir(QStringLiteral("/dev/shm")).exists()
                           ? QStringLiteral("/dev/shm/quarnel-drives-XXXXXX")
                           : QDir::tempPath() + QStringLiteral("/quarnel-drives-XXXXXX"));
    QString working = file;
    if (!write) {
        if (!temp.isValid()) {
            std::fprintf(stderr, "quarnel-drives: no temporary folder for the copy\n");
            return 1;
        }
        working = temp.filePath(info.fileName());
        const std::string failure = CopyDatabase(file, working);
        if (!failure.empty()) {
            std::fprintf(stderr, "quarnel-drives: %s: %s\n", qPrintable(file), failure.c_str());
            return 1;
        }
    }

    ClassDB db;
    db.SetErrorSink([&console](const QString& message) { console.Message(message); });
    const int opened = db.OpenDB(working);
    if (opened != ClassDB::Opened) {
        // Other refusals have said why already.
        if (opened == ClassDB::Mismatch)
            std::fprintf(stderr, "quarnel-drives: %s: not a Quarnel database\n", qPrintable(file));
        return 1;
    }
    // With --write every message says that something computed was not stored; a
    // read-only database stores nothing (OpenDB has said so).
    const bool storable = !db.ReadOnly();
    const int messagesAtOpen = console.messages;

    std::fputs("myid,U,Motor_n,Prop_n,Prop_I,Prop_Pout,Prop_Eta,Thrust,Vopt,Vpitch,Reliability\n", stdout);
    PrefsDriveHost host([&console](const QString& message) { console.Message(message); });
    std::string line;
    int count = 0;
    QElapsedTimer timer;
    timer.start();
    double cpu = CpuSeconds();
    // The whole run is one action: with --write its evaluations are stored together
    // at the end, or not at all.
    auto run = std::make_unique<ClassDB::Batch>(db);
    ForEachDrive(db, [&](int id) {
        // A drive of its own for every row, as a newly opened window has: nothing of the
        // drive computed before (the propeller speed of a drive without propeller, a
        // component whose row is missing) carries over into this one.
        DriveSet drive(&host, &db);
        drive.LoadDrv(&host, id);
        line = std::to_string(id);
        if (drive.mot_id < 1) {
            // Its motor row is missing: no results rather than those of the drive before.
            std::fprintf(stderr, "quarnel-drives: drive %d: its motor is missing\n", id);
            for (int i = 0; i < 10; ++i)
                line += ",n.a.";
        } else {
            drive.CalculateOp();
            for (double v : {drive.U, drive.Motor_n, drive.Prop_n, drive.Prop_I, drive.Prop_Pout, drive.Prop_Eta,
                             drive.Thrust, drive.Vopt, drive.Vpitch, drive.Reliability()})
                Append(line, v);
        }
        line.push_back('\n');
        std::fputs(line.c_str(), stdout);
        ++count;
    });
    std::fflush(stdout);
    if (!run->Commit() && db.LastErrorCode() != 0 && console.messages == messagesAtOpen)
        console.Message(db.LastError());
    run.reset();
    const double total = timer.nsecsElapsed() / 1e9;
    const double totalCpu = CpuSeconds() - cpu;
    db.CloseDB();
    const bool stored = storable && console.messages == messagesAtOpen;

    double checksum = 0;
    timer.restart();
    cpu = CpuSeconds();
    int readCount = 0;
    try {
        readCount = PlainRead(working, checksum);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarnel-drives: plain read: %s\n", e.what());
    }
    const double plain = timer.nsecsElapsed() / 1e9;
    const double plainCpu = CpuSeconds() - cpu;

    std::fprintf(stderr, "drives: %d\n", count);
    std::fprintf(stderr, "total time: %.3f s (%.1f us per drive), processor time %.3f s\n", total,
                 count ? total * 1e6 / count : 0.0, totalCpu);
    std::fprintf(stderr, "plain read of the same rows: %.3f s, processor time %.3f s (%d drives)\n", plain,
                 plainCpu, readCount);
    if (plain > 0 && plainCpu > 0)
        std::fprintf(stderr, "ratio to the plain read: %.2f (processor time %.2f)\n", total / plain,
                     totalCpu / plainCpu);
    if (write && !stored) {
        std::fprintf(stderr, "quarnel-drives: %s: what was computed could not all be stored\n", qPrintable(file));
        return 1;
    }
    return 0;
}
