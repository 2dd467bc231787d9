// Computes every stored drive of a database as a newly opened main window computes
// the drive it shows, and prints one CSV line per drive, ordered by myid; a drive's
// line never depends on the drives before it:
//   quarnel-drives [--write] FILE.qxd
// The database is not changed: the drives are computed on a temporary copy (an
// evaluation of a motor stores its constants, as in the program), unless --write
// is given. stderr gets the drive count, the time of the computation and, for
// comparison, the time of a one-pass read of the same tables: each table read whole,
// once, by one prepared statement. A drive whose motor row is
// missing gets "n.a." for every value and a note on stderr. The exit status is 0 on
// success, 1 when the database cannot be read, when the lines of drives computed out of
// myid order could not be kept until their turn, or, with --write, when what was
// computed could not all be stored (then nothing of the run is stored), 2 for a
// wrong call. A drive whose computation fails is named on stderr; it does not change
// the exit status.

#include "app/ClassDB.h"
#include "app/DialogHost.h"
#include "model/DriveSet.h"
#include "app/Globals.h"
#include "app/RowStream.h"
#include "model/MotorStream.h"
#include "model/RecordIO.h"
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

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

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

// The drives a pass computes: the first row of each myid, in myid order, with the
// motor its load asks for. Opening refuses a file with an id that is no whole 32-bit
// number; a row without id is never found.
struct StoredDrive {
    int id;
    int motor;
    qint64 row;
};

std::vector<StoredDrive> StoredDrives(ClassDB& db)
{
    std::vector<StoredDrive> drives;
    qint64 last = std::numeric_limits<qint64>::min();
    RowStream row(db, QStringLiteral("select myid, mot_id, rowid from DriveSets order by myid, rowid"));
    while (row.Next()) {
        const auto whole = RecordIO::RowId(row, 0);
        if (!whole || *whole <= last)
            continue;  // no id, or a second row of the same myid
        last = *whole;
        // As a drive's load reads and asks for its motor.
        drives.push_back({*whole, std::max(1, row.Int(1)), row.Value(2).toLongLong()});
    }
    return drives;
}

// Results computed out of id order, handed back in id order without holding them all
// in memory: each is appended to the temporary file of its range of positions, and the
// ranges are read back one at a time. Where no temporary file can be made they are kept
// in memory.
template <typename R>
class ResultsInIdOrder {
    static_assert(std::is_trivially_copyable_v<R>, "results are copied to a file byte for byte");

public:
    explicit ResultsInIdOrder(size_t count) : count_(count), span_(std::max<size_t>(256, (count + Files - 1) / Files))
    {
        files_.resize((count + span_ - 1) / span_);
        for (FILE*& file : files_) {
            file = std::tmpfile();
            if (file == nullptr) {
                Close();
                memory_.resize(count);
                break;
            }
        }
    }
    ~ResultsInIdOrder() { Close(); }
    ResultsInIdOrder(const ResultsInIdOrder&) = delete;
    ResultsInIdOrder& operator=(const ResultsInIdOrder&) = delete;

    void Put(size_t position, const R& result)
    {
        if (files_.empty()) {
            memory_[position] = result;
            return;
        }
        const Entry entry{position, result};
        if (std::fwrite(&entry, sizeof entry, 1, files_[position / span_]) != 1)
            failed_ = true;
    }

    // Hands every position to `take` in order, with its result (a default one where none
    // was put). False when what was put could not all be read back; nothing is handed then
    // from the range that failed on.
    template <typename Take>
    bool Each(Take&& take)
    {
        if (files_.empty()) {
            for (size_t i = 0; i < count_; ++i)
                take(i, memory_[i]);
            return true;
        }
        if (failed_)
            return false;
        std::vector<R> range;
        std::vector<Entry> chunk(1024);
        for (size_t k = 0; k < files_.size(); ++k) {
            const size_t first = k * span_, size = std::min(span_, count_ - first);
            range.assign(size, R{});
            std::FILE* file = files_[k];
            if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0)
                return false;
            size_t read = 0;
            while ((read = std::fread(chunk.data(), sizeof(Entry), chunk.size(), file)) > 0)
                for (size_t e = 0; e < read; ++e)
                    range[chunk[e].position - first] = chunk[e].result;
            if (std::ferror(file))
                return false;
            for (size_t i = 0; i < size; ++i)
                take(first + i, range[i]);
        }
        return true;
    }

private:
    static constexpr size_t Files = 64;  // at most
    struct Entry {
        size_t position;
        R result;
    };
    void Close()
    {
        for (FILE* file : files_)
            if (file != nullptr)
                std::fclose(file);
        files_.clear();
    }
    size_t count_;
    size_t span_;  // positions a file holds
    std::vector<std::FILE*> files_;
    std::vector<R> memory_;
    bool failed_ = false;
};

// Loads every stored drive into a drive of its own and hands it to `compute`, then
// hands what it gave to `write` in myid order. Memory stays flat: the rows come from
// streamed selects, and the motors from the streams of a MotorStream, which read the
// Motors and MData tables front to back when the drives come in the order of their
// motors. When they do not, the drives are computed in the order of their motors (those
// of one motor in myid order, so that the first of them evaluates and stores the motor
// as in myid order) and their results kept in temporary files until they are written.
// False when those results could not be kept (nothing or not all has been written).
template <typename Compute, typename Write>
bool ForEachDrive(ClassDB& db, DriveHost& host, Compute&& compute, Write&& write)
{
    const std::vector<StoredDrive> drives = StoredDrives(db);
    MotorStream motors(db);
    const bool motorOrder = std::is_sorted(drives.begin(), drives.end(),
                                           [](const StoredDrive& a, const StoredDrive& b) { return a.motor < b.motor; });
    if (motorOrder) {
        qint64 last = std::numeric_limits<qint64>::min();
        RowStream row(db, DriveSet::Fields().select + QStringLiteral(" order by myid, rowid"));
        while (row.Next()) {
            const auto whole = RecordIO::RowId(row, 0);
            if (!whole || *whole <= last)
                continue;
            last = *whole;
            DriveSet drive(&host, &db);
            drive.LoadDrv(&host, row, &motors);
            write(*whole, compute(*whole, drive));
        }
        return true;
    }
    std::vector<size_t> order(drives.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&drives](size_t a, size_t b) { return drives[a].motor < drives[b].motor; });
    ResultsInIdOrder<decltype(compute(0, std::declval<DriveSet&>()))> results(drives.size());
    RowStream row(db, DriveSet::Fields().select + QStringLiteral(" where rowid=?"), {qint64(0)});
    for (size_t i : order) {
        row.Rerun({drives[i].row});
        if (!row.Next())
            continue;  // the engine's message has been shown
        DriveSet drive(&host, &db);
        drive.LoadDrv(&host, row, &motors);
        results.Put(i, compute(drives[i].id, drive));
    }
    return results.Each([&](size_t i, const auto& result) { write(drives[i].id, result); });
}

// Reads every row of every table a drive's computation reads from (drives, motors,
// measured points, batteries, controllers, gearboxes, propellers), each table once by
// one prepared select, touching every column. Returns the number of drives.
int OnePassRead(const QString& file, double& checksum)
{
    SQLite::Database base(file.toStdString(), SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX);  // as a document opens
    int drives = 0;
    for (const char* table : {"DriveSets", "Motors", "MData", "Batteries", "ESC", "Gear", "Props"}) {
        SQLite::Statement st(base, std::string("select * from ") + table);
        const int columns = st.getColumnCount();
        int rows = 0;
        while (st.executeStep()) {
            ++rows;
            for (int c = 0; c < columns; ++c)
                checksum += st.getColumn(c).getDouble();
        }
        if (drives == 0)
            drives = rows;
    }
    return drives;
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

    // The document's messages (a refusal, a failed read or write) and the messages of
    // the drive computation are counted apart: only the first say that something
    // computed was not stored.
    int documentMessages = 0;
    ClassDB db;
    db.SetErrorSink([&](const QString& message) {
        ++documentMessages;
        console.Message(message);
    });
    const int opened = db.OpenDB(working);
    if (opened != ClassDB::Opened) {
        // Other refusals have said why already.
        if (opened == ClassDB::Mismatch)
            std::fprintf(stderr, "quarnel-drives: %s: not a Quarnel database\n", qPrintable(file));
        return 1;
    }
    // A read-only database stores nothing (OpenDB has said so).
    const bool storable = !db.ReadOnly();
    const int messagesAtOpen = documentMessages;

    std::fputs("myid,U,Motor_n,Prop_n,Prop_I,Prop_Pout,Prop_Eta,Thrust,Vopt,Vpitch,Reliability\n", stdout);
    int current = 0;  // the drive being computed
    int notComputed = 0;
    PrefsDriveHost host([&](const QString& message) {
        ++notComputed;
        console.Message(QStringLiteral("drive %1: ").arg(current) + message);
    });
    std::string line;
    int count = 0;
    QElapsedTimer timer;
    timer.start();
    double cpu = CpuSeconds();
    // The whole run is one action: with --write its evaluations are stored together
    // at the end, or not at all.
    auto run = std::make_unique<ClassDB::Batch>(db);
    // A drive of its own for every row, as a newly opened window has: nothing of the
    // drive computed before (the propeller speed of a drive without propeller, a
    // component whose row is missing) carries over into this one.
    // What a drive's line shows: its ten results, none when its motor row is missing.
    struct Results {
        bool computed = false;
        double values[10] = {};
    };
    const bool allWritten = ForEachDrive(
        db, host,
        [&](int id, DriveSet& drive) {
            current = id;
            Results r;
            if (drive.mot_id < 1) {
                // Its motor row is missing: no results rather than those of the drive before.
                std::fprintf(stderr, "quarnel-drives: drive %d: its motor is missing\n", id);
                return r;
            }
            drive.CalculateOp();
            r.computed = true;
            const double values[10] = {drive.U,        drive.Motor_n,  drive.Prop_n, drive.Prop_I,
                                       drive.Prop_Pout, drive.Prop_Eta, drive.Thrust, drive.Vopt,
                                       drive.Vpitch,   drive.Reliability()};
            std::copy(std::begin(values), std::end(values), r.values);
            return r;
        },
        [&](int id, const Results& r) {
            line = std::to_string(id);
            if (!r.computed) {
                for (int i = 0; i < 10; ++i)
                    line += ",n.a.";
            } else {
                for (double v : r.values)
                    Append(line, v);
            }
            line.push_back('\n');
            std::fputs(line.c_str(), stdout);
            ++count;
        });
    std::fflush(stdout);
    // A pass that could not store everything stores nothing.
    if (documentMessages != messagesAtOpen)
        run->Rollback();
    else if (!run->Commit() && documentMessages == messagesAtOpen)
        db.Report(db.LastError().isEmpty() ? QStringLiteral("the evaluations could not be stored") : db.LastError());
    run.reset();
    const double total = timer.nsecsElapsed() / 1e9;
    const double totalCpu = CpuSeconds() - cpu;
    db.CloseDB();
    const bool stored = storable && documentMessages == messagesAtOpen;

    double checksum = 0;
    timer.restart();
    cpu = CpuSeconds();
    int readCount = 0;
    try {
        readCount = OnePassRead(working, checksum);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarnel-drives: one-pass read: %s\n", e.what());
    }
    const double onePass = timer.nsecsElapsed() / 1e9;
    const double onePassCpu = CpuSeconds() - cpu;

    std::fprintf(stderr, "drives: %d\n", count);
    std::fprintf(stderr, "total time: %.3f s (%.1f us per drive), processor time %.3f s\n", total,
                 count ? total * 1e6 / count : 0.0, totalCpu);
    std::fprintf(stderr, "one-pass read of the same tables: %.3f s, processor time %.3f s (%d drives)\n", onePass,
                 onePassCpu, readCount);
    if (onePass > 0 && onePassCpu > 0)
        std::fprintf(stderr, "ratio to the one-pass read: %.2f (processor time %.2f)\n", total / onePass,
                     totalCpu / onePassCpu);
    if (notComputed > 0)
        std::fprintf(stderr, "quarnel-drives: %d computations failed (named above)\n", notComputed);
    if (write && !stored) {
        std::fprintf(stderr, "quarnel-drives: %s: what was computed could not all be stored; nothing was stored\n",
                     qPrintable(file));
        return 1;
    }
    if (!allWritten) {
        std::fprintf(stderr, "quarnel-drives: the results of drives computed out of myid order could not be kept in a "
                             "temporary file; their lines are missing\n");
        return 1;
    }
    return 0;
}
