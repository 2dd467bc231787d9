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
//
// A scan of many rows whose filter reads nothing of the motors, and whose rows come in
// the order of the drives' rows, is read instead over ranges of drive rows, each range
// by a thread on a read-only connection of its own, which also computes the rows it
// read. Every connection holds its read from before the first range on, so all see the
// document as the scan found it; the scan's thread takes the ranges in order. A row
// whose motor must be read whole, and every row of a motor the scan stored, is read
// again on the scan's thread, where the motor is as the row-by-row scan would find it.

#include "model/DriveSet.h"

#include "core/ClassDB.h"
#include "core/RowStream.h"
#include "core/Progress.h"
#include "core/Threads.h"
#include "model/DriveQueries.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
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
    DriveSet& Drive() { return drive_; }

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
        // A thread that failed would leave its slice unfinished and the scan waiting for
        // it: a fault in one ends the program.
        for (const auto& computer : computers_)
            threads_.push_back(Threads::Run([this, &c = *computer]() noexcept { Work(c); }));
    }
    ~ScanWorkers()
    {
        Wait();  // the chunk handed out is not the threads' to outlive
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        work_.notify_all();
        for (const std::future<void>& t : threads_)
            t.wait();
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
    std::vector<std::future<void>> threads_;
};

const QString ScanJoin = QStringLiteral(" FROM DriveSets INNER JOIN Motors ON (DriveSets.mot_id = Motors.myid)");
// The one row of a drive and its motor, by their rowids.
const QString ByRows = QStringLiteral(" WHERE DriveSets.rowid=? AND Motors.rowid=?");

// The conditions of a filter (" where " and its conditions), without the " where ".
QString ConditionsOf(const QString& where) { return where.mid(QStringLiteral(" where ").size()); }

unsigned ComputingThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 2u, 8u) - 1;
}

// The page cache of a connection that reads a range.
constexpr int RangeCacheKiB = 256;
// Ranges per reading thread: the scan's thread takes the first ones while the others
// are read.
constexpr size_t RangesPerThread = 4;

// The steps of a select's plan, as the engine tells them.
QStringList PlanOf(ClassDB& db, const QString& select, const QVariantList& params)
{
    QStringList steps;
    RowStream plan(db, QStringLiteral("EXPLAIN QUERY PLAN ") + select, params, false);
    while (plan.Next())
        steps << plan.Text(3);
    return plan.Failed() ? QStringList() : steps;
}

// Whether `filter`, a condition on drives joined to their motors, reads a column of
// the motors (or cannot be told apart). The engine names every column a statement reads
// while it prepares it.
bool ReadsMotors(ClassDB& db, const QString& filter)
{
    sqlite3* handle = db.base()->getHandle();
    struct Seen {
        QByteArray table;
        bool motors = false;
    } seen{Motor::Fields().table.toUtf8(), false};
    const auto note = [](void* data, int action, const char* table, const char* column, const char*, const char*) {
        auto& s = *static_cast<Seen*>(data);
        // A table named without any of its columns read is told with an empty column.
        if (action == SQLITE_READ && table != nullptr && sqlite3_stricmp(table, s.table.constData()) == 0
            && column != nullptr && *column != 0)
            s.motors = true;
        return SQLITE_OK;
    };
    sqlite3_set_authorizer(handle, note, &seen);
    sqlite3_stmt* statement = nullptr;
    const QByteArray sql = (QStringLiteral("SELECT 1 FROM ") + DriveSet::Fields().table + QStringLiteral(",")
                            + Motor::Fields().table + filter)
                               .toUtf8();
    const int prepared = sqlite3_prepare_v2(handle, sql.constData(), -1, &statement, nullptr);
    sqlite3_finalize(statement);
    sqlite3_set_authorizer(handle, nullptr, nullptr);
    return prepared != SQLITE_OK || seen.motors;
}

// The scan's rows over ranges of drive rows: each thread reads ranges on a read-only
// connection of its own, and computes the rows it read, while the scan's thread takes
// the ranges in order (Wait) and hands their storage back (Recycle).
class RangeReaders {
public:
    struct Range {
        qint64 first = 0, last = 0;  // the drive rowids, both in it
        std::vector<DriveSet::ScanRow> rows;
        bool done = false;
        QString failure;  // the engine's message, when the range could not be read
    };
    // Reads the select's current row into `row` with the thread's own drive; false when
    // its motor must be read whole.
    using ReadRow = std::function<bool(DriveSet&, const RowStream&, DriveSet::ScanRow&)>;

    // `select` ends in conditions on the first and last drive rowid of a range (bound
    // after `params`). Returns once every connection has begun its read, so that the
    // document's connection may write from then on; false, with nothing left running,
    // when a connection cannot be opened or begin its read.
    bool Start(ClassDB& document, const DriveSet& scanning, double rho, unsigned threads, qint64 first, qint64 last,
               const QString& select, const QVariantList& params, ReadRow read)
    {
        // Ranges of about the same number of rowids.
        const quint64 span = static_cast<quint64>(last) - static_cast<quint64>(first);
        const quint64 count = std::min<quint64>(span + 1 == 0 ? span : span + 1, threads * RangesPerThread);
        const quint64 width = span / count + 1;
        ranges_.resize(count);
        for (quint64 i = 0; i < count; ++i) {
            ranges_[i].first = static_cast<qint64>(static_cast<quint64>(first) + i * width);
            ranges_[i].last =
                i + 1 == count ? last : static_cast<qint64>(static_cast<quint64>(first) + (i + 1) * width - 1);
        }
        expected_ = threads;
        // A thread that failed would leave its connection or range unaccounted for and the
        // scan waiting for it: a fault in one ends the program.
        for (unsigned i = 0; i < threads; ++i)
            threads_.push_back(Threads::Run([this, &document, scanning, rho, select, params, read]() noexcept {
                Work(document, scanning, rho, select, params, read);
            }));
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return begun_ + refused_ == expected_; });
        if (refused_ == 0)
            return true;
        quit_ = true;
        lock.unlock();
        Join();
        return false;
    }
    // The threads end within the range in hand, at its next rows.
    ~RangeReaders()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
            quitting_ = true;
        }
        Join();
    }

    size_t Count() const { return ranges_.size(); }
    // Range `i` once it has been read; nullptr when it is not read within `ms`.
    Range* Wait(size_t i, int ms)
    {
        std::unique_lock lock(mutex_);
        if (!done_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return ranges_[i].done; }))
            return nullptr;
        return &ranges_[i];
    }
    // The rows of a range taken, for another range to fill.
    void Recycle(std::vector<DriveSet::ScanRow>&& rows)
    {
        rows.clear();
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(rows));
    }

private:
    void Join()
    {
        for (const std::future<void>& t : threads_)
            t.wait();
        threads_.clear();
    }

    void Work(ClassDB& document, const DriveSet& scanning, double rho, const QString& select,
              const QVariantList& params, const ReadRow& read)
    {
        ClassDB db;
        QString failure;
        db.SetErrorSink([&failure](const QString& message) { failure = message; });
        // The read begins before the document's connection writes anything: every
        // connection sees the document as it is now, and keeps seeing it so.
        bool begun = db.OpenReader(document, RangeCacheKiB);
        if (begun) {
            sqlite3* handle = db.base()->getHandle();
            const QByteArray begin =
                (QStringLiteral("BEGIN; SELECT rowid FROM ") + DriveSet::Fields().table + QStringLiteral(" LIMIT 1;"))
                    .toUtf8();
            begun = sqlite3_exec(handle, begin.constData(), nullptr, nullptr, nullptr) == SQLITE_OK
                    && sqlite3_txn_state(handle, "main") == SQLITE_TXN_READ;
        }
        {
            std::lock_guard lock(mutex_);
            ++(begun ? begun_ : refused_);
        }
        done_.notify_all();
        // A drive of its own reads the rows, a copy of the scanning one computes them.
        ScanComputer reading(scanning), computing(scanning);
        for (;;) {
            size_t i = 0;
            std::vector<DriveSet::ScanRow> rows;
            {
                std::unique_lock lock(mutex_);
                done_.wait(lock, [&] { return quit_ || begun_ + refused_ == expected_; });
                if (quit_ || refused_ > 0 || next_ == ranges_.size())
                    break;
                i = next_++;
                if (!spare_.empty()) {
                    rows = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            Range& range = ranges_[i];
            if (rows.capacity() == 0)
                rows.reserve(static_cast<size_t>(std::min<quint64>(
                    static_cast<quint64>(range.last) - static_cast<quint64>(range.first) + 1, 1u << 16)));
            failure.clear();
            {
                RowStream stream(db, select, params + QVariantList{range.first, range.last});
                // A scan that ends (stopped) awaits no range to its end.
                constexpr size_t RowsBetweenLooks = 256;
                while ((rows.size() % RowsBetweenLooks != 0 || !quitting_.load(std::memory_order_relaxed))
                       && stream.Next()) {
                    DriveSet::ScanRow& r = rows.emplace_back();
                    if (!read(reading.Drive(), stream, r))
                        r.readAgain = true;
                    else
                        computing.Compute(r, rho);
                }
                if (stream.Failed() && failure.isEmpty())
                    failure = db.LastError().isEmpty() ? QStringLiteral("The drives could not be read") : db.LastError();
            }
            {
                std::lock_guard lock(mutex_);
                range.rows = std::move(rows);
                range.failure = failure;
                range.done = true;
            }
            done_.notify_all();
        }
        // Its read ends with the last range it reads.
        db.CloseDB();
    }

    std::vector<Range> ranges_;
    std::vector<std::vector<DriveSet::ScanRow>> spare_;
    std::vector<std::future<void>> threads_;
    std::mutex mutex_;
    std::condition_variable done_;
    size_t expected_ = 0;             // connections
    size_t begun_ = 0, refused_ = 0;  // that began their read, or could not
    size_t next_ = 0;
    bool quit_ = false;
    std::atomic<bool> quitting_ = false;  // quit_, as the reading threads look at it between rows
};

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
    // The marks and the motors evaluated on the way are computed: a read-only document
    // keeps them in memory.
    ClassDB::ComputedWrites computed(*db);
    const double currentFactor = Host().Settings().motorCurrentFactor;
    // The scan writes no component table: they are taken once for all its rows.
    tables_ = &Tables();
    struct Release {
        const ComponentTables*& tables;
        ~Release() { tables = nullptr; }
    } release{tables_};
    const size_t chunk = static_cast<size_t>(std::max(1, ScanChunkRows));
    // The list filter's conditions, a column of each row; its values come first, as
    // the column comes before the scan's filter.
    const QString listedColumn = !listed            ? QString()
                                 : listed->IsEmpty() ? QStringLiteral("1")
                                                     : ConditionsOf(listed->where);
    const QVariantList selectParams = listed ? listed->params + params : params;
    // Rows read by ranges always tell the drive's rowid, which comes with the list column.
    const QString rangeColumn = listedColumn.isEmpty() ? QStringLiteral("1") : listedColumn;
    // Reading over ranges of drive rows: the rowids and the select of a range, when the
    // scan may be read so (see the top of this file).
    const auto ranged = [&]() -> std::optional<std::tuple<qint64, qint64, QString>> {
        if (!tables_->controllers || !tables_->gearboxes)
            return std::nullopt;
        // Each by a search of its own (together in one aggregate they read every row).
        const QString table = Fields().table;
        RowStream bounds(*db, QStringLiteral("SELECT (SELECT min(rowid) FROM ") + table
                                  + QStringLiteral("), (SELECT max(rowid) FROM ") + table + QStringLiteral(")"));
        if (!bounds.Next() || bounds.Type(0) != RowStream::Integer)
            return std::nullopt;
        const qint64 first = bounds.Value(0).toLongLong(), last = bounds.Value(1).toLongLong();
        // A scan of fewer rows than two chunks gains nothing from more threads.
        if (static_cast<quint64>(last) - static_cast<quint64>(first) + 1 < 2 * chunk)
            return std::nullopt;
        // The document's connection has written nothing yet in the scan's transaction:
        // what the ranges read is what it would read. The filter asks nothing of the
        // motors, which the scan may store.
        if (!db->BatchUnchanged() || ReadsMotors(*db, filter))
            return std::nullopt;
        // The rows come in the order of the drives' rows, and those of a range in that
        // order too, each drive with its motors as the whole select finds them.
        const QStringList plan = PlanOf(*db, ScanSelect(filter, rangeColumn), selectParams);
        const QString within = QStringLiteral("DriveSets.rowid>=? AND DriveSets.rowid<=?");
        const QString select =
            ScanSelect(filter.isEmpty() ? QStringLiteral(" WHERE ") + within
                                        : QStringLiteral(" WHERE (") + ConditionsOf(filter)
                                              + QStringLiteral(") AND ") + within,
                       rangeColumn);
        const QStringList rangePlan = PlanOf(*db, select, selectParams + QVariantList{first, last});
        if (plan.size() != 2 || plan[0] != QStringLiteral("SCAN DriveSets")
            || !plan[1].startsWith(QStringLiteral("SEARCH Motors ")) || rangePlan.size() != 2
            || rangePlan[0] != QStringLiteral("SEARCH DriveSets USING INTEGER PRIMARY KEY (rowid>? AND rowid<?)")
            || rangePlan[1] != plan[1])
            return std::nullopt;
        return std::tuple{first, last, select};
    };
    std::optional<RangeReaders> readers;
    if (const auto range = ranged()) {
        const auto& [first, last, select] = *range;
        readers.emplace();
        if (!readers->Start(*db, *this, rho, ComputingThreads(), first, last, select, selectParams,
                            [currentFactor](DriveSet& drive, const RowStream& rows, ScanRow& r) {
                                return drive.ReadScanRow(rows, r, currentFactor, false) == ScanRead::Read;
                            }))
            readers.reset();
    }
    // The rows the select yields are the drives the motor picker lists with the same
    // filter, whose number is kept while drives and motors are unchanged; counted (a bar
    // without an end meanwhile) with looks at Stop. A scan stopped then has matched no
    // drive, as one stopped at its first row, and the engine's word of the statement Stop
    // ended is no message.
    const QString headline = QStringLiteral("Scanning motor database ...");
    progress.Begin(0, headline);
    std::optional<int> total;
    QStringList told;
    bool stoppedCounting = false;
    {
        ClassDB::ErrorCollector counting(*db);
        const ClassDB::LooksWithinStatements looks(*db, progress, ClassDB::BusyWork::Scan);
        total = Pickers::ListedDrives(*db, SqlFilter{filter, params});
        stoppedCounting = looks.Stopped() || progress.Cancelled();
        told = counting.messages;
    }
    if (stoppedCounting) {
        ScanStopped = true;
        return DriveQueries::ClearScanMarks(*db) ? 0 : ScanNotStored;
    }
    for (const QString& message : told)
        db->Report(message);
    if (!total)
        return ScanNotRead;
    const int rowCount = *total;
    progress.Begin(rowCount, headline);
    std::vector<ScanRow> computing;  // handed to the threads, not taken yet
    std::vector<ScanRow> read;       // read, not handed out yet
    read.reserve(chunk);
    computing.reserve(chunk);
    ScanComputer here(*this);
    // A scan of fewer rows than two chunks gains nothing from more threads.
    std::unique_ptr<ScanWorkers> workers;
    if (!readers && static_cast<size_t>(rowCount) >= 2 * chunk)
        workers = std::make_unique<ScanWorkers>(*this, rho, ComputingThreads());

    // The marks are written once every row has been read: the filter may select by
    // the marks of the last scan, which the new ones replace. Ranges read on
    // connections of their own do not see them: their marks are written as they are
    // taken.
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
    // Takes a computed row; false when the scan ends at it.
    const auto takeRow = [&](ScanRow& r) {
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
        return true;
    };
    // Takes computed rows in order; false when the scan ends at one of them.
    const auto take = [&](std::vector<ScanRow>& rows) {
        for (ScanRow& r : rows) {
            if (!takeRow(r))
                return false;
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
    // Reads the current row of `rows` whose motor must be read whole, once every row
    // before it has been taken: its motor may be evaluated and stored.
    enum class Whole { Read, Stopped, NotStored };
    const auto readWhole = [&](const RowStream& rows, ScanRow& r) {
        if (progress.Cancelled()) {
            stopped = true;
            return Whole::Stopped;
        }
        r.cancelChecked = true;
        if (ReadScanRow(rows, r, currentFactor, true) == ScanRead::NotStored)
            return Whole::NotStored;
        if (r.evaluated && listed) {
            // The list filter asked again of the row as its motor is now stored.
            RowStream again(*db, QStringLiteral("SELECT (") + listedColumn + QStringLiteral(")") + ScanJoin + ByRows,
                            listed->params + QVariantList{r.driveRow, r.motorRow});
            if (again.Next())
                r.listed = again.Int(0) != 0;
            else if (again.Failed())
                return Whole::NotStored;
            else
                unsure = true;
        }
        return Whole::Read;
    };
    std::vector<int> marked;  // the marks above 0 of rows the list filter passes
    bool markedOnce = true;   // every mark wrote one stored row
    size_t written = 0;       // marks written
    std::optional<ClassDB::KeptWrite> mark;  // one statement, prepared once, writes every mark
    const auto writeMarks = [&] {
        if (!mark)
            mark.emplace(*db, QStringLiteral("update ") + Fields().table + QStringLiteral(" set Imatch=? where myid=?"));
        for (; written < marks.size(); ++written) {
            const auto& [drive, current] = marks[written];
            if (!mark->Run({current, drive}))
                return false;
            markedOnce = markedOnce && sqlite3_changes64(db->base()->getHandle()) == 1;
            if (current > 0 && matchListed[written])
                marked.push_back(drive);
        }
        return true;
    };
    const bool ranges = readers.has_value();
    if (ranges) {
        if (!DriveQueries::ClearScanMarks(*db))
            return ScanNotStored;
        // A row read again here: the drive's and the motor's rows as they are now.
        const QString again = ScanSelect(ByRows, rangeColumn);
        const QVariantList againParams = listed ? listed->params : QVariantList();
        std::set<int> stored;  // the motors the scan stored
        bool ended = false;
        for (size_t i = 0; !ended && i < readers->Count(); ++i) {
            // While a range is read, Stop is looked at as often as a row is taken.
            RangeReaders::Range* waited = nullptr;
            while (!stopped && !(waited = readers->Wait(i, ClassDB::StopPollMs))) {
                progress.Step(taken, running);
                stopped = progress.Cancelled();
            }
            if (!waited)
                break;
            RangeReaders::Range& got = *waited;
            if (!got.failure.isEmpty()) {
                db->Report(got.failure);
                return ScanNotStored;
            }
            for (ScanRow& row : got.rows) {
                if (!row.readAgain && stored.count(row.motor) == 0) {
                    if (!takeRow(row)) {
                        ended = true;
                        break;
                    }
                    continue;
                }
                RowStream one(*db, again, againParams + QVariantList{row.driveRow, row.motorRow});
                if (!one.Next()) {
                    if (one.Failed())
                        return ScanNotStored;
                    continue;
                }
                ScanRow r;
                if (ReadScanRow(one, r, currentFactor, false) == ScanRead::NeedsWhole) {
                    const Whole whole = readWhole(one, r);
                    if (whole == Whole::NotStored)
                        return ScanNotStored;
                    if (whole == Whole::Stopped)
                        break;
                }
                if (r.evaluated)
                    stored.insert(r.motor);
                here.Compute(r, rho);
                if (!takeRow(r)) {
                    ended = true;
                    break;
                }
            }
            if (!writeMarks())
                return ScanNotStored;
            if (stopped)
                break;
            readers->Recycle(std::move(got.rows));
        }
        readers.reset();  // the rest is not read
    } else {
        RowStream rows(*db, ScanSelect(filter, listedColumn), selectParams);
        bool ended = false;
        while (!ended && rows.Next()) {
            ScanRow r;
            ScanRead got = ReadScanRow(rows, r, currentFactor, false);
            if (got == ScanRead::NeedsWhole) {
                // Its motor may be evaluated and stored: the rows before it first.
                if (!takeAll())
                    break;
                const Whole whole = readWhole(rows, r);
                if (whole == Whole::NotStored)
                    return ScanNotStored;
                if (whole == Whole::Stopped)
                    break;
                got = ScanRead::Read;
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
    if (!ranges && !DriveQueries::ClearScanMarks(*db))
        return ScanNotStored;
    if (!writeMarks())
        return ScanNotStored;
    std::sort(takenIds.begin(), takenIds.end());
    if (listed && !stopped && !failed && !unsure && markedOnce
        && std::adjacent_find(takenIds.begin(), takenIds.end()) == takenIds.end())
        ScanMarked = std::move(marked);
    return ScanCount;
}
