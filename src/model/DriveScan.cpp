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
            if (DriveSet::BeforeRangeRead)
                DriveSet::BeforeRangeRead();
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

// One run of ScanDrives, step by step: the ranges' reading threads started where the scan
// may be read so, the rows counted, then read and taken in order (over ranges, or row by
// row on the scan's thread), and the marks stored. Its members are what the steps share.
class DriveSet::Scan {
public:
    Scan(DriveSet& drive, const QString& filter, const QVariantList& params, Progress& progress, double rho,
         const std::optional<SqlFilter>& listed)
        : drive_(drive), db_(*drive.db), filter_(filter), params_(params), progress_(progress), rho_(rho),
          listed_(listed), currentFactor_(drive.Host().Settings().motorCurrentFactor),
          chunk_(static_cast<size_t>(std::max(1, ScanChunkRows))),
          listedColumn_(!listed            ? QString()
                        : listed->IsEmpty() ? QStringLiteral("1")
                                            : ConditionsOf(listed->where)),
          selectParams_(listed ? listed->params + params : params),
          rangeColumn_(listedColumn_.isEmpty() ? QStringLiteral("1") : listedColumn_),
          again_(ScanSelect(ByRows, rangeColumn_)), againParams_(listed ? listed->params : QVariantList()),
          here_(drive)
    {
    }
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    int Run()
    {
        // The progress from the first moment on, a bar without an end until the rows are counted.
        progress_.Begin(0, ScanHeadline);
        StartRangeReaders();
        const std::optional<int> rowCount = CountRows();
        if (stoppedCounting_) {
            // A scan stopped then has matched no drive, as one stopped at its first row.
            drive_.ScanStopped = true;
            return ClearMarks() ? 0 : ScanNotStored;
        }
        if (!rowCount)
            return ScanNotRead;
        BeginRows(*rowCount);
        if (!(readers_ ? ReadRanges() : ReadInOrder()))
            return ScanNotStored;
        return StoreMarks();
    }

private:
    // Reading over ranges of drive rows: the rowids and the select of a range, when the
    // scan may be read so (see the top of this file).
    std::optional<std::tuple<qint64, qint64, QString>> RangedSelect()
    {
        if (!drive_.tables_->controllers || !drive_.tables_->gearboxes)
            return std::nullopt;
        // Each by a search of its own (together in one aggregate they read every row).
        const QString table = Fields().table;
        RowStream bounds(db_, QStringLiteral("SELECT (SELECT min(rowid) FROM ") + table
                                  + QStringLiteral("), (SELECT max(rowid) FROM ") + table + QStringLiteral(")"));
        if (!bounds.Next() || bounds.Type(0) != RowStream::Integer)
            return std::nullopt;
        const qint64 first = bounds.Value(0).toLongLong(), last = bounds.Value(1).toLongLong();
        // A scan of fewer rows than two chunks gains nothing from more threads.
        if (static_cast<quint64>(last) - static_cast<quint64>(first) + 1 < 2 * chunk_)
            return std::nullopt;
        // The document's connection has written nothing yet in the scan's transaction:
        // what the ranges read is what it would read. The filter asks nothing of the
        // motors, which the scan may store.
        if (!db_.BatchUnchanged() || ReadsMotors(db_, filter_))
            return std::nullopt;
        // The rows come in the order of the drives' rows, and those of a range in that
        // order too, each drive with its motors as the whole select finds them.
        const QStringList plan = PlanOf(db_, ScanSelect(filter_, rangeColumn_), selectParams_);
        const QString within = QStringLiteral("DriveSets.rowid>=? AND DriveSets.rowid<=?");
        const QString select =
            ScanSelect(filter_.isEmpty() ? QStringLiteral(" WHERE ") + within
                                         : QStringLiteral(" WHERE (") + ConditionsOf(filter_)
                                               + QStringLiteral(") AND ") + within,
                       rangeColumn_);
        const QStringList rangePlan = PlanOf(db_, select, selectParams_ + QVariantList{first, last});
        if (plan.size() != 2 || plan[0] != QStringLiteral("SCAN DriveSets")
            || !plan[1].startsWith(QStringLiteral("SEARCH Motors ")) || rangePlan.size() != 2
            || rangePlan[0] != QStringLiteral("SEARCH DriveSets USING INTEGER PRIMARY KEY (rowid>? AND rowid<?)")
            || rangePlan[1] != plan[1])
            return std::nullopt;
        return std::tuple{first, last, select};
    }

    // The threads that read the ranges, begun before anything is written, where the scan
    // may be read so.
    void StartRangeReaders()
    {
        const auto range = RangedSelect();
        if (!range)
            return;
        const auto& [first, last, select] = *range;
        readers_.emplace();
        if (!readers_->Start(db_, drive_, rho_, ComputingThreads(), first, last, select, selectParams_,
                             [currentFactor = currentFactor_](DriveSet& drive, const RowStream& rows, ScanRow& r) {
                                 return drive.ReadScanRow(rows, r, currentFactor, false) == ScanRead::Read;
                             }))
            readers_.reset();
    }

    // The rows the select yields are the drives the motor picker lists with the same
    // filter, whose number is kept while drives and motors are unchanged; counted (a bar
    // without an end meanwhile) with looks at Stop. Nothing when they could not be
    // counted, or when Stop ended the count (stoppedCounting_: the engine's word of the
    // statement Stop ended is no message).
    std::optional<int> CountRows()
    {
        std::optional<int> total;
        QStringList told;
        {
            ClassDB::ErrorCollector counting(db_);
            const ClassDB::LooksWithinStatements looks(db_, progress_, ClassDB::BusyWork::Scan);
            total = Pickers::ListedDrives(db_, SqlFilter{filter_, params_});
            if (looks.Stopped() || progress_.Cancelled()) {
                stoppedCounting_ = true;
                return std::nullopt;
            }
            told = counting.messages;
        }
        for (const QString& message : told)
            db_.Report(message);
        return total;
    }

    // The progress over all rows, and the threads that compute the rows read in order.
    void BeginRows(int rowCount)
    {
        progress_.Begin(rowCount, ScanHeadline);
        read_.reserve(chunk_);
        computing_.reserve(chunk_);
        // A scan of fewer rows than two chunks gains nothing from more threads.
        if (!readers_ && static_cast<size_t>(rowCount) >= 2 * chunk_)
            workers_ = std::make_unique<ScanWorkers>(drive_, rho_, ComputingThreads());
        if (listed_)
            takenIds_.reserve(static_cast<size_t>(rowCount));
    }

    // ---- Over ranges of drive rows ----

    // Takes the ranges in order as their threads read them, the marks of each written as
    // it is taken (the other connections do not see them); false when a write failed.
    bool ReadRanges()
    {
        if (!ClearMarks())
            return false;
        marksCleared_ = true;
        for (size_t i = 0; i < readers_->Count(); ++i) {
            RangeReaders::Range* range = AwaitRange(i);
            if (!range)
                break;
            if (!range->failure.isEmpty()) {
                db_.Report(range->failure);
                return false;
            }
            const Went went = TakeRange(*range);
            if (went == Went::NotStored || !WriteMarks())
                return false;
            if (stopped_)
                break;
            readers_->Recycle(std::move(range->rows));
            if (went == Went::Ended)
                break;
        }
        readers_.reset();  // the rest is not read
        return true;
    }

    // Range `i` once it is read; nothing when Stop was heard first. While it is read,
    // Stop is looked at as often as a row is taken.
    RangeReaders::Range* AwaitRange(size_t i)
    {
        RangeReaders::Range* range = nullptr;
        while (!stopped_ && !(range = readers_->Wait(i, ClassDB::StopPollMs))) {
            progress_.Step(taken_, running_);
            stopped_ = progress_.Cancelled();
        }
        return range;
    }

    // What became of rows taken: the scan goes on, it ended at one of them (Stop, a
    // computation that failed), or a write failed.
    enum class Went { On, Ended, NotStored };

    // Takes the rows of a range in order, as their thread computed them or read again.
    Went TakeRange(RangeReaders::Range& range)
    {
        for (ScanRow& row : range.rows) {
            const Went went = !row.readAgain && stored_.count(row.motor) == 0 ? (TakeRow(row) ? Went::On : Went::Ended)
                                                                               : TakeReadAgain(row);
            if (went != Went::On)
                return went;
        }
        return Went::On;
    }

    // Takes a row of a range read again here, the drive's and the motor's rows as they
    // are now: its motor must be read whole, or the scan stored it on the way. A row gone
    // meanwhile is passed over.
    Went TakeReadAgain(const ScanRow& row)
    {
        RowStream one(db_, again_, againParams_ + QVariantList{row.driveRow, row.motorRow});
        if (!one.Next())
            return one.Failed() ? Went::NotStored : Went::On;
        ScanRow r;
        if (drive_.ReadScanRow(one, r, currentFactor_, false) == ScanRead::NeedsWhole) {
            const Whole whole = ReadWhole(one, r);
            if (whole == Whole::NotStored)
                return Went::NotStored;
            if (whole == Whole::Stopped)
                return Went::Ended;
        }
        if (r.evaluated)
            stored_.insert(r.motor);
        here_.Compute(r, rho_);
        return TakeRow(r) ? Went::On : Went::Ended;
    }

    // ---- Row by row ----

    // Reads the rows in order, a chunk computed by the threads while the next is read;
    // false when a write failed or the rows could not be read.
    bool ReadInOrder()
    {
        RowStream rows(db_, ScanSelect(filter_, listedColumn_), selectParams_);
        Went went = Went::On;
        while (went == Went::On && rows.Next())
            went = ReadRow(rows);
        if (went == Went::NotStored)
            return false;
        if (!stopped_ && !failed_)
            TakeAll();
        return !rows.Failed();
    }

    // Reads the current row of `rows`; a chunk read is handed on.
    Went ReadRow(const RowStream& rows)
    {
        ScanRow r;
        ScanRead got = drive_.ReadScanRow(rows, r, currentFactor_, false);
        if (got == ScanRead::NeedsWhole) {
            // Its motor may be evaluated and stored: the rows before it first.
            if (!TakeAll())
                return Went::Ended;
            const Whole whole = ReadWhole(rows, r);
            if (whole == Whole::NotStored)
                return Went::NotStored;
            if (whole == Whole::Stopped)
                return Went::Ended;
            got = ScanRead::Read;
        }
        if (got == ScanRead::NotStored)
            return Went::NotStored;
        read_.push_back(std::move(r));
        if (read_.size() < chunk_)
            return Went::On;
        return HandOnChunk() ? Went::On : Went::Ended;
    }

    // A chunk read: computed and taken here when the scan has no threads, else handed to
    // them once the chunk before it is taken. False when the scan ends at a row.
    bool HandOnChunk()
    {
        if (!workers_)
            return TakeAll();
        if (!computing_.empty()) {
            workers_->Wait();
            if (!Take(computing_))
                return false;
        }
        computing_.swap(read_);
        workers_->Start(computing_);
        return true;
    }

    // Takes every row read so far: those handed to the threads, then the rest, computed
    // by the threads when they are many, else here.
    bool TakeAll()
    {
        if (!computing_.empty()) {
            workers_->Wait();
            if (!Take(computing_))
                return false;
        }
        if (workers_ && read_.size() > 2 * Slice) {
            workers_->Start(read_);
            workers_->Wait();
        } else {
            for (ScanRow& r : read_)
                here_.Compute(r, rho_);
        }
        return Take(read_);
    }

    // ---- Either way ----

    // Reads the current row of `rows` whose motor must be read whole, once every row
    // before it has been taken: its motor may be evaluated and stored.
    enum class Whole { Read, Stopped, NotStored };
    Whole ReadWhole(const RowStream& rows, ScanRow& r)
    {
        if (progress_.Cancelled()) {
            stopped_ = true;
            return Whole::Stopped;
        }
        r.cancelChecked = true;
        if (drive_.ReadScanRow(rows, r, currentFactor_, true) == ScanRead::NotStored)
            return Whole::NotStored;
        if (r.evaluated && listed_) {
            // The list filter asked again of the row as its motor is now stored.
            RowStream again(db_, QStringLiteral("SELECT (") + listedColumn_ + QStringLiteral(")") + ScanJoin + ByRows,
                            listed_->params + QVariantList{r.driveRow, r.motorRow});
            if (again.Next())
                r.listed = again.Int(0) != 0;
            else if (again.Failed())
                return Whole::NotStored;
            else
                unsure_ = true;
        }
        return Whole::Read;
    }

    // Takes computed rows in order; false when the scan ends at one of them.
    bool Take(std::vector<ScanRow>& rows)
    {
        for (ScanRow& r : rows) {
            if (!TakeRow(r))
                return false;
        }
        rows.clear();
        return true;
    }

    // Takes a computed row: the drive in hand is its drive, a match is listed. False when
    // the scan ends at it (Stop, or a computation that failed).
    bool TakeRow(ScanRow& r)
    {
        if (!r.cancelChecked && progress_.Cancelled()) {
            stopped_ = true;
            return false;
        }
        drive_.id = r.id;
        drive_.Name = r.name;
        drive_.gear_id = r.gear;
        drive_.mot_id = r.motor;
        if (r.computed && r.failed) {
            if (r.reported)
                drive_.Host().ComputationError(drive_, ComputationErrorText(MotorName(r)));
            failed_ = true;  // the matches before it stand
            return false;
        }
        if (r.computed && r.match)
            ListMatch(r);
        ++taken_;
        if (listed_)
            takenIds_.push_back(r.id);
        progress_.Step(taken_, running_);
        return true;
    }

    // The name of a row's motor: read now when the row did not read its motor whole.
    QString MotorName(const ScanRow& r)
    {
        QString motor = r.motorName;
        if (motor.isNull()) {
            RowStream named(db_, QStringLiteral("select Name from ") + Motor::Fields().table
                                     + QStringLiteral(" where rowid=?"), {r.motorRow});
            if (named.Next())
                motor = named.Text(0);
        }
        return motor;
    }

    // A match in the Scan vectors, its mark to be written; the progress names it until
    // the next one.
    void ListMatch(const ScanRow& r)
    {
        marks_.emplace_back(r.id, r.current);
        matchListed_.push_back(r.listed);
        running_ = QStringLiteral("Matching: ") + r.name;
        drive_.ScanID.push_back(r.id);
        drive_.Scantag.push_back(0);
        drive_.Scann.push_back(r.n);
        drive_.ScanP.push_back(r.power);
        drive_.ScanThr.push_back(r.thrust);
        drive_.ScanEta.push_back(r.eta);
        ++drive_.ScanCount;
    }

    // The marks of the last scan taken away: a statement over every drive, with looks at
    // Stop meanwhile; it ends whatever Stop does, for a scan stopped has matched what it
    // took and no drive more.
    bool ClearMarks()
    {
        const ClassDB::LooksWithinStatements looks(db_, progress_, ClassDB::BusyWork::Scan, taken_,
                                                   ClassDB::Ends::Never);
        return DriveQueries::ClearScanMarks(db_);
    }

    // Writes the marks of the matches taken since the last writing, in parts with a look at
    // Stop after each: the window draws and notes a press, and the marks of the rows taken
    // are written all the same (a scan stopped then has taken those rows: Stop came as it
    // ended).
    bool WriteMarks()
    {
        constexpr size_t MarksBetweenLooks = 256;
        if (!mark_)
            mark_.emplace(db_, QStringLiteral("update ") + Fields().table + QStringLiteral(" set Imatch=? where myid=?"));
        for (; written_ < marks_.size(); ++written_) {
            if (written_ % MarksBetweenLooks == MarksBetweenLooks - 1)
                progress_.Step(taken_, running_);
            const auto& [drive, current] = marks_[written_];
            if (!mark_->Run({current, drive}))
                return false;
            markedOnce_ = markedOnce_ && sqlite3_changes64(db_.base()->getHandle()) == 1;
            if (current > 0 && matchListed_[written_])
                marked_.push_back(drive);
        }
        return true;
    }

    // The marks of the last scan replaced by this one's, and what the list holds of them;
    // the number of matches. Read in order, the marks are written once every row has been
    // read: the filter may select by the marks of the last scan.
    int StoreMarks()
    {
        drive_.ScanStopped = stopped_ && !failed_;
        if (!marksCleared_ && !ClearMarks())
            return ScanNotStored;
        if (!WriteMarks())
            return ScanNotStored;
        std::sort(takenIds_.begin(), takenIds_.end());
        if (listed_ && !stopped_ && !failed_ && !unsure_ && markedOnce_
            && std::adjacent_find(takenIds_.begin(), takenIds_.end()) == takenIds_.end())
            drive_.ScanMarked = std::move(marked_);
        return drive_.ScanCount;
    }

    DriveSet& drive_;
    ClassDB& db_;
    const QString& filter_;
    const QVariantList& params_;
    Progress& progress_;
    const double rho_;
    const std::optional<SqlFilter>& listed_;
    const double currentFactor_;
    const size_t chunk_;
    // The list filter's conditions, a column of each row; its values come first, as the
    // column comes before the scan's filter.
    const QString listedColumn_;
    const QVariantList selectParams_;
    // Rows read by ranges always tell the drive's rowid, which comes with the list column.
    const QString rangeColumn_;
    // A row of a range read again on the scan's thread.
    const QString again_;
    const QVariantList againParams_;

    std::optional<RangeReaders> readers_;
    bool stoppedCounting_ = false;
    std::vector<ScanRow> computing_;  // handed to the threads, not taken yet
    std::vector<ScanRow> read_;       // read, not handed out yet
    ScanComputer here_;
    std::unique_ptr<ScanWorkers> workers_;

    std::vector<std::pair<int, double>> marks_;  // of the matches taken, written by WriteMarks
    // The drives of the rows taken, to tell whether a drive came in two rows, and the
    // matches the list filter passes.
    std::vector<int> takenIds_;
    std::vector<char> matchListed_;
    QString running_;  // the progress names the last match until the next one
    int taken_ = 0;
    bool failed_ = false;
    bool stopped_ = false;  // with a row left
    bool unsure_ = false;   // a row's place in the list is not known
    std::set<int> stored_;  // the motors the scan stored, of rows read over ranges
    bool marksCleared_ = false;
    std::vector<int> marked_;  // the marks above 0 of rows the list filter passes
    bool markedOnce_ = true;   // every mark wrote one stored row
    size_t written_ = 0;       // marks written
    std::optional<ClassDB::KeptWrite> mark_;  // one statement, prepared once, writes every mark
};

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
    // The scan writes no component table: they are taken once for all its rows.
    tables_ = &Tables();
    struct Release {
        const ComponentTables*& tables;
        ~Release() { tables = nullptr; }
    } release{tables_};
    return Scan(*this, filter, params, progress, rho, listed).Run();
}
