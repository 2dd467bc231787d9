// The motor scan ("Match Prop"): the battery and propeller of the drive in hand computed
// with the motor of every stored drive that a filter passes.
//
// The scan's thread reads the rows in order and evaluates (and stores) the motors that
// have no constants yet. The operating points of the rows read are computed by threads
// of their own, a chunk of rows at a time, each thread on its own copy of the drive,
// which reads and writes nothing of the database; the next chunk is read meanwhile.
// The results are then taken in row order on the scan's thread: the matches, the
// progress, a stop and an error are those of one row after the other. A row whose motor
// is evaluated waits until every row before it has been taken, so that a stop or an
// error before it leaves its motor as it was.

#include "model/DriveSet.h"

#include "app/ClassDB.h"
#include "app/RowStream.h"
#include "model/DriveQueries.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A copy of the scanning drive that computes rows: without database, and with a host
// that only notes an error, for the scan's thread to report.
class ScanComputer {
public:
    explicit ScanComputer(const DriveSet& scanning)
        : host_([this](const QString&) { reported_ = true; }), drive_(scanning)
    {
        drive_.main = &host_;
        drive_.db = nullptr;
        drive_.m.db = nullptr;
        drive_.bat.db = nullptr;
        drive_.esc.db = nullptr;
        drive_.gear.db = nullptr;
        drive_.p.db = nullptr;
    }
    ScanComputer(const ScanComputer&) = delete;
    ScanComputer& operator=(const ScanComputer&) = delete;

    void Compute(DriveSet::ScanRow& row, double rho)
    {
        if (!row.computed)
            return;
        reported_ = false;
        drive_.ComputeScanRow(row, rho);
        row.reported = reported_;
    }

private:
    bool reported_ = false;
    PrefsDriveHost host_;
    DriveSet drive_;
};

// Threads that compute the rows of a chunk, a slice at a time, while the scan's
// thread reads on. Start hands a chunk out; Wait returns once all of it is computed.
// Rows a computing thread takes at a time.
constexpr size_t Slice = 32;

class ScanWorkers {
public:
    ScanWorkers(const DriveSet& scanning, double rho, unsigned threads) : rho_(rho)
    {
        for (unsigned i = 0; i < threads; ++i)
            computers_.push_back(std::make_unique<ScanComputer>(scanning));
        for (const auto& computer : computers_)
            threads_.emplace_back([this, &c = *computer] { Work(c); });
    }
    ~ScanWorkers()
    {
        Wait();  // the chunk handed out is not the threads' to outlive
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    ScanWorkers(const ScanWorkers&) = delete;
    ScanWorkers& operator=(const ScanWorkers&) = delete;

    void Start(std::vector<DriveSet::ScanRow>& rows)
    {
        {
            std::lock_guard lock(mutex_);
            rows_ = rows.data();
            count_ = rows.size();
            next_ = 0;
            finished_ = 0;
        }
        work_.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return finished_ == count_; });
    }

private:
    // A slice is taken and given back under the lock, so that a slice always belongs to
    // the chunk in hand.
    void Work(ScanComputer& computer)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return quit_ || next_ < count_; });
            if (quit_)
                return;
            DriveSet::ScanRow* rows = rows_;
            const size_t first = next_;
            const size_t end = std::min(count_, first + Slice);
            next_ = end;
            lock.unlock();
            for (size_t k = first; k < end; ++k)
                computer.Compute(rows[k], rho_);
            lock.lock();
            finished_ += end - first;
            if (finished_ == count_)
                done_.notify_all();
        }
    }

    const double rho_;
    std::mutex mutex_;
    std::condition_variable work_, done_;
    DriveSet::ScanRow* rows_ = nullptr;
    size_t count_ = 0;
    size_t next_ = 0;
    size_t finished_ = 0;
    bool quit_ = false;
    std::vector<std::unique_ptr<ScanComputer>> computers_;
    std::vector<std::thread> threads_;
};

const QString ScanJoin = QStringLiteral(" FROM DriveSets INNER JOIN Motors ON (DriveSets.mot_id = Motors.myid)");

unsigned ComputingThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 2u, 8u) - 1;
}

} // namespace

int DriveSet::ScanDrives(const QString& filter, const QVariantList& params, Progress& progress, double rho,
                         const std::optional<SqlFilter>& listed)
{
    ScanCount = 0;
    ScanStopped = false;
    ScanMarked.reset();
    ScanID.clear();
    Scantag.clear();
    Scann.clear();
    ScanP.clear();
    ScanThr.clear();
    ScanEta.clear();
    if (db == nullptr)
        return ScanNotRead;
    // The rows the select yields are the drives the motor picker lists with the same
    // filter, whose number is kept while drives and motors are unchanged.
    const auto total = Pickers::ListedDrives(*db, SqlFilter{filter, params});
    if (!total)
        return ScanNotRead;
    const int rowCount = *total;
    progress.Begin(rowCount, QStringLiteral("Scanning motor database ..."));
    const double currentFactor = Host().Settings().motorCurrentFactor;
    // The scan writes no component table: they are taken once for all its rows.
    tables_ = &Tables();
    struct Release {
        const ComponentTables*& tables;
        ~Release() { tables = nullptr; }
    } release{tables_};
    const size_t chunk = static_cast<size_t>(std::max(1, ScanChunkRows));
    std::vector<ScanRow> computing;  // handed to the threads, not taken yet
    std::vector<ScanRow> read;       // read, not handed out yet
    read.reserve(chunk);
    computing.reserve(chunk);
    ScanComputer here(*this);
    // A scan of fewer rows than two chunks gains nothing from more threads.
    std::unique_ptr<ScanWorkers> workers;
    if (static_cast<size_t>(rowCount) >= 2 * chunk)
        workers = std::make_unique<ScanWorkers>(*this, rho, ComputingThreads());

    // The marks are written once every row has been read: the filter may select by
    // the marks of the last scan, which the new ones replace.
    std::vector<std::pair<int, double>> marks;
    // The drives of the rows taken, to tell whether a drive came in two rows, and
    // the matches the list filter passes.
    std::vector<int> takenIds;
    if (listed)
        takenIds.reserve(static_cast<size_t>(rowCount));
    std::vector<char> matchListed;
    // The progress names the last match until the next one.
    QString running;
    int taken = 0;
    bool failed = false;
    bool stopped = false;  // with a row left
    bool unsure = false;   // a row's place in the list is not known
    // The list filter's conditions, a column of each row; its values come first, as
    // the column comes before the scan's filter.
    const QString listedColumn = !listed            ? QString()
                                 : listed->IsEmpty() ? QStringLiteral("1")
                                                     : listed->where.mid(QStringLiteral(" where ").size());
    // Takes computed rows in order; false when the scan ends at one of them.
    const auto take = [&](std::vector<ScanRow>& rows) {
        for (ScanRow& r : rows) {
            if (!r.cancelChecked && progress.Cancelled()) {
                stopped = true;
                return false;
            }
            id = r.id;
            Name = r.name;
            gear_id = r.gear;
            mot_id = r.motor;
            if (r.computed && r.failed) {
                if (r.reported) {
                    QString motor = r.motorName;
                    if (motor.isNull()) {
                        RowStream named(*db, QStringLiteral("select Name from ") + Motor::Fields().table
                                            + QStringLiteral(" where rowid=?"), {r.motorRow});
                        if (named.Next())
                            motor = named.Text(0);
                    }
                    Host().ComputationError(*this, ComputationErrorText(motor));
                }
                failed = true;  // the matches before it stand
                return false;
            }
            if (r.computed && r.match) {
                marks.emplace_back(r.id, r.current);
                matchListed.push_back(r.listed);
                running = QStringLiteral("Matching: ") + r.name;
                ScanID.push_back(r.id);
                Scantag.push_back(0);
                Scann.push_back(r.n);
                ScanP.push_back(r.power);
                ScanThr.push_back(r.thrust);
                ScanEta.push_back(r.eta);
                ++ScanCount;
            }
            ++taken;
            if (listed)
                takenIds.push_back(r.id);
            progress.Step(taken, running);
        }
        rows.clear();
        return true;
    };
    // Takes every row read so far.
    const auto takeAll = [&] {
        if (!computing.empty()) {
            workers->Wait();
            if (!take(computing))
                return false;
        }
        if (workers && read.size() > 2 * Slice) {
            workers->Start(read);
            workers->Wait();
        } else {
            for (ScanRow& r : read)
                here.Compute(r, rho);
        }
        return take(read);
    };
    {
        RowStream rows(*db, ScanSelect(filter, listedColumn), listed ? listed->params + params : params);
        bool ended = false;
        while (!ended && rows.Next()) {
            ScanRow r;
            ScanRead got = ReadScanRow(rows, r, currentFactor, false);
            if (got == ScanRead::NeedsWhole) {
                // Its motor may be evaluated and stored: the rows before it first.
                if (!takeAll())
                    break;
                if (progress.Cancelled()) {
                    stopped = true;
                    break;
                }
                r.cancelChecked = true;
                got = ReadScanRow(rows, r, currentFactor, true);
                if (r.evaluated && listed) {
                    // The list filter asked again of the row as its motor is now stored.
                    RowStream again(*db, QStringLiteral("SELECT (") + listedColumn + QStringLiteral(")") + ScanJoin
                                        + QStringLiteral(" WHERE DriveSets.rowid=? AND Motors.rowid=?"),
                                    listed->params + QVariantList{r.driveRow, r.motorRow});
                    if (again.Next())
                        r.listed = again.Int(0) != 0;
                    else if (again.Failed())
                        return ScanNotStored;
                    else
                        unsure = true;
                }
            }
            if (got == ScanRead::NotStored)
                return ScanNotStored;
            read.push_back(std::move(r));
            if (read.size() < chunk)
                continue;
            if (!workers) {
                ended = !takeAll();
                continue;
            }
            if (!computing.empty()) {
                workers->Wait();
                ended = !take(computing);
            }
            if (!ended) {
                computing.swap(read);
                workers->Start(computing);
            }
        }
        if (!stopped && !failed)
            takeAll();
        if (rows.Failed())
            return ScanNotStored;
    }
    ScanStopped = stopped && !failed;
    if (!DriveQueries::ClearScanMarks(*db))
        return ScanNotStored;
    std::sort(takenIds.begin(), takenIds.end());
    bool exact = listed && !stopped && !failed && !unsure
                 && std::adjacent_find(takenIds.begin(), takenIds.end()) == takenIds.end();
    std::vector<int> marked;
    // One statement, prepared once, writes every mark.
    ClassDB::KeptWrite mark(*db, QStringLiteral("update ") + Fields().table + QStringLiteral(" set Imatch=? where myid=?"));
    for (size_t i = 0; i < marks.size(); ++i) {
        const auto& [drive, current] = marks[i];
        if (!mark.Run({current, drive}))
            return ScanNotStored;
        exact = exact && sqlite3_changes64(db->base()->getHandle()) == 1;
        if (current > 0 && matchListed[i])
            marked.push_back(drive);
    }
    if (exact)
        ScanMarked = std::move(marked);
    return ScanCount;
}
