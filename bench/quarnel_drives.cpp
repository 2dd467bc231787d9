// Computes every stored drive of a database as a newly opened main window computes
// the drive it shows, and prints one CSV line per drive, ordered by myid; a drive's
// line never depends on the drives before it (a drive without propeller runs stalled,
// at 0 rpm, not at the speed of the drive computed before):
//   quarnel-drives [--write] FILE.qxd
// The database is not changed: the drives are computed on a temporary copy (an
// evaluation of a motor stores its constants, as in the program), unless --write
// is given. The drives are computed on as many threads as the machine has cores (at
// most 8); the processor time shows their sum. stderr gets the drive count, the time of the computation and, for
// comparison, the time of a one-pass read of the same tables: each table read whole,
// once, by one prepared statement. A drive whose motor row is
// missing gets "n.a." for every value and a note on stderr. The exit status is 0 on
// success, 1 when the database cannot be read, when the lines of drives computed in
// another order than their ids could not be kept until their turn, or, with --write, when what was
// computed could not all be stored (then nothing of the run is stored; a write-protected
// database, whose evaluations are kept in memory while it is open, says so once at
// its opening), 2 for a wrong call. A drive whose computation fails is named on stderr; it does not change
// the exit status.

#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "model/DriveSet.h"
#include "core/Globals.h"
#include "core/RowStream.h"
#include "core/Threads.h"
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
#include <atomic>
#include <condition_variable>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

// What a drive's line shows: its id and ten results, none when its motor row is missing.
struct Results {
    int id = 0;
    bool computed = false;
    double values[10] = {};
};

// Results computed in any order, handed back in id order without holding them all in
// memory: each is appended, with the row it was computed from, to the temporary file of
// its range of ids, and the ranges are read back one at a time. Of the rows of one id
// only the first (by rowid) is handed back. Where no temporary file can be made they are
// kept in memory.
template <typename R>
class ResultsInIdOrder {
    static_assert(std::is_trivially_copyable_v<R>, "results are copied to a file byte for byte");

public:
    // `firsts`: the first id of each range after the first one, ascending.
    explicit ResultsInIdOrder(std::vector<qint64> firsts) : firsts_(std::move(firsts))
    {
        files_.resize(firsts_.size() + 1);
        for (FILE*& file : files_) {
            file = std::tmpfile();
            if (file == nullptr) {
                Close();
                break;
            }
        }
    }
    ~ResultsInIdOrder() { Close(); }
    ResultsInIdOrder(const ResultsInIdOrder&) = delete;
    ResultsInIdOrder& operator=(const ResultsInIdOrder&) = delete;

    // The result computed from row `row`; safe to call from several threads at once.
    void Put(qint64 row, const R& result) { PutAll({{row, result}}); }
    // The same for many, at one go.
    void PutAll(const std::vector<std::pair<qint64, R>>& many)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [row, result] : many) {
            const Entry entry{row, result};
            if (files_.empty()) {
                memory_.push_back(entry);
                continue;
            }
            const size_t k =
                size_t(std::upper_bound(firsts_.begin(), firsts_.end(), qint64(result.id)) - firsts_.begin());
            if (std::fwrite(&entry, sizeof entry, 1, files_[k]) != 1)
                failed_ = true;
        }
    }

    // Hands every result to `take` in id order. Before it reads the results of a range
    // of ids it calls `wait` with the end of the range (std::numeric_limits<qint64>::max()
    // for the last one): once that returns, no result below it is put any more, and the
    // range may be read while results of later ones are put. False when what was put
    // could not all be read back; nothing is handed then from the range that failed on.
    template <typename Take, typename Wait>
    bool Each(Take&& take, Wait&& wait)
    {
        if (files_.empty()) {
            wait(std::numeric_limits<qint64>::max());
            const std::lock_guard<std::mutex> lock(mutex_);
            Hand(memory_, take);
            return true;
        }
        std::vector<Entry> range;
        for (size_t k = 0; k < files_.size(); ++k) {
            wait(k < firsts_.size() ? firsts_[k] : std::numeric_limits<qint64>::max());
            std::FILE* file = files_[k];
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (failed_)
                    return false;
            }
            if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_END) != 0)
                return false;
            const long bytes = std::ftell(file);
            if (bytes < 0 || std::fseek(file, 0, SEEK_SET) != 0)
                return false;
            range.resize(size_t(bytes) / sizeof(Entry));
            if (std::fread(range.data(), sizeof(Entry), range.size(), file) != range.size())
                return false;
            Hand(range, take);
        }
        return true;
    }

private:
    struct Entry {
        qint64 row;
        R result;
    };
    template <typename Take>
    static void Hand(std::vector<Entry>& entries, Take& take)
    {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.result.id != b.result.id ? a.result.id < b.result.id : a.row < b.row;
        });
        for (size_t i = 0; i < entries.size(); ++i)
            if (i == 0 || entries[i].result.id != entries[i - 1].result.id)
                take(entries[i].result);
    }
    void Close()
    {
        for (FILE* file : files_)
            if (file != nullptr)
                std::fclose(file);
        files_.clear();
    }
    std::vector<qint64> firsts_;
    std::vector<std::FILE*> files_;
    std::vector<Entry> memory_;
    bool failed_ = false;
    std::mutex mutex_;
};

// The drives a pass computes are the first row (by rowid) of each myid, a whole number;
// a row without one is never found. The ranges of ids whose results wait in one file.
std::vector<qint64> IdRanges(ClassDB& db)
{
    constexpr size_t Files = 64, Step = 256;
    std::vector<qint64> every;  // every Step-th id
    size_t count = 0;
    qint64 last = std::numeric_limits<qint64>::min();
    RowStream row(db, QStringLiteral("select myid from DriveSets order by myid"));
    while (row.Next()) {
        const auto whole = RecordIO::RowId(row, 0);
        if (!whole || *whole <= last)
            continue;
        last = *whole;
        if (count++ % Step == 0)
            every.push_back(*whole);
    }
    std::vector<qint64> firsts;
    const size_t stride = std::max<size_t>(1, (every.size() + Files - 1) / Files);
    for (size_t i = stride; i < every.size(); i += stride)
        firsts.push_back(every[i]);
    return firsts;
}

// A stored drive as its computation reads it: the row it is on, its id (a whole number)
// and the columns its load reads, decoded as the load decodes them (RecordIO::ReadAt).
struct StoredDrive {
    qint64 row;
    double lastU;
    int id, esc, bat, mot, gear, prop;
    int Motor() const { return std::max(1, mot); }  // the motor the load asks for
};

// Every row of the drives with a whole id, read front to back, in the order of the
// motors they ask for. Computing threads take runs of RunLength of them.
constexpr size_t RunLength = 512;
std::vector<StoredDrive> StoredDrives(ClassDB& db)
{
    std::vector<StoredDrive> drives;
    {
        RowStream count(db, QStringLiteral("select count(*) from DriveSets"));
        if (count.Next())
            drives.reserve(size_t(std::max<qint64>(0, count.Value(0).toLongLong())));
    }
    RowStream row(db, QStringLiteral("select myid,esc_id,bat_id,mot_id,gear_id,prop_id,last_U,rowid from DriveSets"));
    while (row.Next()) {
        const auto whole = RecordIO::RowId(row, 0);
        if (!whole)
            continue;
        drives.push_back({row.Value(7).toLongLong(), row.Double(6), *whole, row.Int(1), row.Int(2), row.Int(3),
                          row.Int(4), row.Int(5)});
    }
    std::sort(drives.begin(), drives.end(), [](const StoredDrive& a, const StoredDrive& b) {
        return a.Motor() != b.Motor() ? a.Motor() < b.Motor() : a.row < b.row;
    });
    return drives;
}
// The page cache of a computing thread's connection: it reads motors and points front to back.
constexpr int ReaderCacheKiB = 256;
// The document's page cache during the pass.
constexpr int PassCacheKiB = 1024;

// The select of a drive's columns (DriveSet::Fields, in its order) and its rowid.
QString DriveSelect(const QString& tail)
{
    QStringList columns;
    for (const QString& column : DriveSet::Fields().Columns())
        columns << QLatin1Char('"') + column + QLatin1Char('"');
    return QStringLiteral("select ") + columns.join(QLatin1Char(',')) + QStringLiteral(",rowid from DriveSets")
        + tail;
}

// A host for the computing threads: the settings and boxes of the program's host taken
// once, so that no thread reads the preference store. A computation's message names
// the drive.
class PassHost final : public DriveHost {
public:
    PassHost(DriveHost& from, std::function<void(int, const QString&)> report)
        : settings_(from.Settings()), heldU_(from.HeldBatteryVoltage()), report_(std::move(report))
    {
        for (int i = 0; i < 3; ++i) {
            held_[i] = from.HeldComponent(i);
            filters_[i] = from.PropFilterTicked(i);
        }
    }
    double GetRho() override { return settings_.rho; }
    DriveSettings Settings() override { return settings_; }
    void Result2Display(DriveSet&) override {}
    void ComputationError(DriveSet&, const QString& text) override { report_(current, text); }
    std::optional<int> HeldComponent(int index) const override { return held_[index]; }
    double HeldBatteryVoltage() const override { return heldU_; }
    bool PropFilterTicked(int index) const override { return filters_[index]; }
    int current = 0;  // the drive being computed

private:
    DriveSettings settings_;
    std::optional<int> held_[3];
    bool filters_[3] = {};
    double heldU_;
    std::function<void(int, const QString&)> report_;
};

// Computes every stored drive, each in a drive of its own as a newly opened window
// does, and hands the results to `write` in myid order. The drives' rows are read front
// to back and put in the order of their motors; runs of them are shared out among
// threads, each taking the motors from a MotorStream (front to back) through a read-only
// connection of its own. A drive whose motor still has to be evaluated (and stored) is
// computed afterwards on the document itself, in myid order, once the threads have
// ended: so every write of the pass is in the document's own transaction, and the first
// drive of a motor evaluates it, as when the drives are computed one after another.
// Results wait in temporary files until their turn; false when they could not be kept
// (nothing or not all has been written). `open` gives a thread's connection (null: none
// could be opened; then the document's own thread computes every drive).
template <typename Open, typename Compute, typename Write>
bool ForEachDrive(ClassDB& db, PassHost& host, int threads, Open&& open, Compute&& compute, Write&& write)
{
    {
        // The document reads the drives front to back, and the rows of the motors it
        // evaluates lie anywhere: a page cache of its usual size would only hold more.
        RowStream cache(db, QStringLiteral("pragma cache_size=") + QString::number(-PassCacheKiB));
        cache.Next();
    }
    ResultsInIdOrder<Results> results(IdRanges(db));
    const std::vector<StoredDrive> drives = StoredDrives(db);
    const size_t runs = (drives.size() + RunLength - 1) / RunLength;
    std::mutex deferredMutex;
    std::vector<std::pair<int, qint64>> deferred;  // id, row
    std::atomic<size_t> next{0};

    const auto work = [&](ClassDB& source, PassHost& pass) {
        MotorStream motors(source);
        std::vector<std::pair<int, qint64>> later;
        std::vector<std::pair<qint64, Results>> computed;  // of the run, put at its end
        for (size_t k = next++; k < runs; k = next++) {
            for (size_t i = k * RunLength; i < std::min(drives.size(), (k + 1) * RunLength); ++i) {
                const StoredDrive& stored = drives[i];
                DriveSet drive(&pass, &source);
                drive.id = stored.id;
                drive.esc_id = stored.esc;
                drive.bat_id = stored.bat;
                drive.mot_id = stored.mot;
                drive.gear_id = stored.gear;
                drive.prop_id = stored.prop;
                drive.bat_U = stored.lastU;
                pass.current = stored.id;
                drive.LoadDecoded(&pass, &motors);
                if (drive.mot_id >= 1 && drive.m.kL == 0)
                    later.emplace_back(stored.id, stored.row);  // evaluated and stored below
                else
                    computed.emplace_back(stored.row, compute(stored.id, drive));
            }
            results.PutAll(computed);
            computed.clear();
        }
        const std::lock_guard<std::mutex> lock(deferredMutex);
        deferred.insert(deferred.end(), later.begin(), later.end());
    };

    {
        std::vector<std::unique_ptr<ClassDB>> connections;
        for (int t = 0; t < threads && size_t(t) < runs; ++t) {
            auto connection = open();
            if (!connection) {
                connections.clear();
                break;
            }
            connections.push_back(std::move(connection));
        }
        if (connections.empty()) {
            work(db, host);
        } else {
            std::vector<std::unique_ptr<PassHost>> hosts;
            std::vector<std::future<void>> running;
            for (auto& connection : connections) {
                hosts.push_back(std::make_unique<PassHost>(host));
                running.push_back(Threads::Run([&work, &c = *connection, &h = *hosts.back()] { work(c, h); }));
            }
            for (std::future<void>& t : running)
                t.get();
        }
    }

    // The drives whose motors are evaluated on the way, in myid order; a row that is not
    // the first of its id is no drive of its own. Meanwhile another thread writes the
    // lines of the ids below the next of them.
    std::sort(deferred.begin(), deferred.end());
    std::mutex doneMutex;
    std::condition_variable doneMoved;
    qint64 doneBelow = deferred.empty() ? std::numeric_limits<qint64>::max() : deferred.front().first;
    std::future<bool> writer = Threads::Run([&] {
        return results.Each(write, [&](qint64 end) {
            std::unique_lock<std::mutex> lock(doneMutex);
            doneMoved.wait(lock, [&] { return doneBelow >= end; });
        });
    });
    const int rowidColumn = int(DriveSet::Fields().fields.size());
    RowStream row(db, DriveSelect(QStringLiteral(" where myid=? order by myid, rowid")), {0});
    for (size_t i = 0; i < deferred.size(); ++i) {
        const auto [id, rowid] = deferred[i];
        row.Rerun({id});
        if (row.Next() && row.Value(rowidColumn).toLongLong() == rowid) {
            DriveSet drive(&host, &db);
            host.current = id;
            drive.LoadDrv(&host, row);
            results.Put(rowid, compute(id, drive));
        }
        {
            const std::lock_guard<std::mutex> lock(doneMutex);
            doneBelow = i + 1 < deferred.size() ? deferred[i + 1].first : std::numeric_limits<qint64>::max();
        }
        doneMoved.notify_one();
    }
    return writer.get();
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
    PointNumbers();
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
    // name, so that messages about it name the file the user gave. The copies of runs
    // that were killed are removed here.
    RunFolder temp(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath(),
                   QStringLiteral("quarnel-drives"));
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
    // The threads' messages go out one at a time.
    std::mutex messageMutex;
    int notComputed = 0;
    PrefsDriveHost prefsHost;
    PassHost host(prefsHost, [&](int id, const QString& message) {
        const std::lock_guard<std::mutex> lock(messageMutex);
        ++notComputed;
        console.Message(QStringLiteral("drive %1: ").arg(id) + message);
    });
    // Another connection of the same file, only ever read from, for a computing thread;
    // what it reads failing counts as the document's failing. One that cannot be opened
    // is no failure of the pass: the document's own thread computes the drives.
    const auto openReader = [&]() -> std::unique_ptr<ClassDB> {
        auto reader = std::make_unique<ClassDB>();
        reader->SetErrorSink([&](const QString& message) {
            std::fprintf(stderr, "quarnel-drives: no second connection, one thread computes: %s\n",
                         qPrintable(message));
        });
        if (!reader->OpenReader(db, ReaderCacheKiB))
            return nullptr;
        reader->SetErrorSink([&](const QString& message) {
            const std::lock_guard<std::mutex> lock(messageMutex);
            ++documentMessages;
            console.Message(message);
        });
        return reader;
    };
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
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
    const bool allWritten = ForEachDrive(
        db, host, threads, openReader,
        [&](int id, DriveSet& drive) {
            Results r;
            r.id = id;
            if (drive.mot_id < 1) {
                // Its motor row is missing: no results rather than those of the drive before.
                const std::lock_guard<std::mutex> lock(messageMutex);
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
        [&](const Results& r) {
            line = std::to_string(r.id);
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
        // A read-only database has said at its opening that nothing is stored.
        if (storable)
            std::fprintf(stderr,
                         "quarnel-drives: %s: what was computed could not all be stored; nothing was stored\n",
                         qPrintable(file));
        return 1;
    }
    if (!allWritten) {
        std::fprintf(stderr, "quarnel-drives: the results of drives computed in another order than their ids could "
                             "not be kept in a temporary file; their lines are missing\n");
        return 1;
    }
    return 0;
}
