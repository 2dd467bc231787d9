#pragma once
// One database document: the connection with its batches, kept prepared statements and
// kept tables (KeptTables.h), the fixed table definitions, records by table and myid
// (ClassDB.cpp); opening, creating and checking the file's structure, and the version
// row (ClassDBStructure.cpp). Statements run through row streams (RowStream.h).
// Scripts and record export work on a document from the exchange layer.
//
// The connection runs in autocommit: a single write is permanent when it returns.
// The writes of one user action run inside a Batch, the action's transaction:
// either all of them last or none does, and they are in the file when the
// outermost batch commits. So no finished action waits for the window to close,
// and another program can read and write the same file meanwhile.
// A write-protected document opens read-only: writes then fail quietly, with
// their return value, and never reach the file. It is read from a copy in memory
// (with the program's indexes, which the file may lack), where what the program
// computes on the way is kept while it is open (ComputedWrites).
// Values always reach SQL as bound parameters; table and column names come only
// from the program's own lists.

#include "core/CheckedFiles.h"
#include "core/DatabaseRecord.h"
#include "core/KeptTables.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;

namespace SQLite { class Database; class Statement; }
class Progress;
class RowStream;
namespace ColdReads { class Looks; }

class ClassDB {
public:
    // Result codes of OpenDB.
    // OpenDB shows its own message for every result but Opened and Mismatch; for
    // NotADatabase, InUse, Damaged and Foreign that message is the only one.
    enum OpenResult {
        Mismatch = 0, Opened = 3, CannotConnect = 100, EngineError = 101,
        NotADatabase = 102,  // not an SQLite file: random bytes, an empty file, a pipe or a device
        InUse = 103,         // another program holds the file locked
        Damaged = 104,       // fails the engine's integrity check, or holds ids that are no whole 32-bit numbers
        Foreign = 105,       // triggers, a view in place of a program table, or a program table without rowid
        Newer = 106          // written by a newer program (refused where a caller asks: an import's source)
    };
    // How OpenDB connects: for writing when the file allows it, or only ever for reading
    // (a document read from, never changed: the source of an import). A document opened
    // for reading only is left byte for byte as it was: no indexes, no version row.
    enum class Access { AsFileAllows, ReadOnly };
    // When OpenDB has the checks that read the whole file (the engine's integrity check,
    // the record numbers, the rows of deleted motors) end: before it returns, or later,
    // while the document is read (the program's own opening, whose window shows
    // meanwhile). Until they have passed nothing is written to the file: the first write
    // waits for them and is refused when they fail, with their message, told once.
    // An opening that must write at once (indexes to make, an old version table) awaits
    // them whatever is asked.
    // Known: the file is open in the program that starts this connection (a script's
    // process), which has checked it; none of the whole-file checks runs again.
    enum class Checks { Awaited, Deferred, Known };
    // Where the checks of the open document stand.
    enum class CheckState { Passed, Running, Refused };
    // How long a statement waits for another program's lock before it fails.
    static constexpr int BusyTimeoutMs = 1500;
    // The engine's page cache of a document, in KiB.
    static constexpr int CacheKiB = 16 * 1024;

    // The fixed column-definition texts, from the table description (Schema.h).
    static const QString DefBatteries, DefESC, DefMotors, DefMData, DefDriveSets,
        DefGear, DefProps, DefStators, DefVersioninfo;
    // The eight tables the schema check verifies, in its order.
    static const QStringList CheckedTables;
    // The tables of a new document, in creation order.
    static const QStringList AllTables;

    ClassDB();
    ~ClassDB();
    ClassDB(const ClassDB&) = delete;
    ClassDB& operator=(const ClassDB&) = delete;

    // ---- Messages ----
    // Where the document's messages for the user go: the engine's error messages, the
    // refusals of OpenDB and its read-only note. The program shows them in a message
    // box; a task that reports its errors once (an import, a merge) collects them.
    // Without a sink a message is only kept in LastError().
    // Through the program's sink (SetDefaultErrorSink) another program's lock on the file
    // is told in the program's words, never in the engine's, and once for the event
    // handled (the reads that fail after the first say nothing new), also when an action
    // (NamedAction) has told it.
    using ErrorSink = std::function<void(const QString& message)>;
    // The sink every document made from now on starts with (the program sets one at start).
    static void SetDefaultErrorSink(ErrorSink sink);
    // This document's sink; returns the one it replaces.
    ErrorSink SetErrorSink(ErrorSink sink);
    // Keeps the message as the last error and passes it to the sink: for work on the
    // document done elsewhere (a script, an export) that reports as the document does.
    void Report(const QString& message);

    // Collects the document's messages while it lives, instead of passing them on;
    // the sink before it is restored at its end. A message of an event handled inside
    // the work that collects (its progress lets events run) is no part of that work: it
    // goes on to the sink before it.
    class ErrorCollector {
    public:
        explicit ErrorCollector(ClassDB& db);
        ~ErrorCollector();
        ErrorCollector(const ErrorCollector&) = delete;
        ErrorCollector& operator=(const ErrorCollector&) = delete;
        QStringList messages;
        // One of them came from another program's lock on the file.
        bool inUse = false;
        // Why the last thing failed: the last message, else the document's last error (a
        // write refused without a message of the engine, as on a read-only document).
        QString Cause() const;
    private:
        ClassDB& db_;
        ErrorSink before_;
        int depth_;  // of events where it began (HandlingEvent)
    };

    // While it lives, every message of the document's for the user (the engine's, a
    // refusal) is told as part of the action it belongs to: what could not be done, why
    // and what became of it, "<what>: <why>. <outcome>", another program's lock named as
    // such (Cause), so that no box says only the engine's words. It is told once: what
    // fails after the first failure of the action (a read of what it would have changed)
    // follows from it. A message of an event handled inside the action (its progress lets
    // events run) goes on as it is. The sink before it is restored at its end; an
    // ErrorCollector inside it takes the messages of its own work.
    class NamedAction {
    public:
        NamedAction(ClassDB& db, QString what, QString outcome);
        ~NamedAction();
        NamedAction(const NamedAction&) = delete;
        NamedAction& operator=(const NamedAction&) = delete;
        // Whether a message was told.
        bool Told() const { return told_; }
    private:
        ClassDB& db_;
        ErrorSink before_;
        QString what_, outcome_;
        int depth_;  // of events where it began (HandlingEvent)
        bool told_ = false;
    };
    // The message as the cause of a failed action, without its full stop and with a
    // small first letter: another program's lock as LockedText, the engine's and the
    // program's other words as they are.
    QString Cause(const QString& message) const;
    // Another program's lock in the program's words, as the cause of what it kept from
    // being done: "the database "<file>" is locked by another program".
    QString LockedText() const;
    // Whether the message is the document's last one and told of another program's lock
    // on the file (not of the program's own work holding it): Cause names it so.
    bool LockedByAnotherProgram(const QString& message) const;

    // What a file that a stopped program left with an unfinished change (its journal)
    // says when it cannot be written, so that the change cannot be undone.
    static QString UnfinishedChangeText(const QString& fileName);
    // What a table whose 32-bit ids are used up to the largest says of a new row.
    static QString NoIdLeftText(const QString& table);

    // ---- Documents ----
    bool NewDB(const QString& file);
    int OpenDB(const QString& file, Access access = Access::AsFileAllows, Checks checks = Checks::Awaited);
    // Another connection of an open document's file, only ever read from, with a page
    // cache of `cacheKiB`: for a pass that reads on several threads at once while the
    // document stays open. The document has passed its checks, so none runs again, and
    // nothing is remembered of the file when the reader closes. False when it cannot
    // connect (the message has been shown).
    bool OpenReader(const ClassDB& document, int cacheKiB);
    void CloseDB();

    // Another process of the program wrote the file (a script's): nothing read before is
    // taken as unchanged (kept tables, the rows a stream read, whatever asks whether the
    // document changed).
    void WrittenElsewhere();
    // Takes away the journal that a writer of the document left beside it when it ended
    // before it began to write the file itself (a killed program, a script's process that
    // Stop or a limit ended): the engine passes such a journal over, its header never
    // finished, and it would stay until the document's next write. It is looked at only
    // under the document's write lock, taken at once or not at all (no connection that
    // could own a journal then writes), after the engine has undone what a journal it
    // finds hot holds; and only a journal whose header its writer began and never finished
    // is taken: one another program keeps between its writes (zeroed or emptied) stays.
    // True when one was taken.
    bool RemoveDeadJournal();

    // ---- Checks still running after the opening (Checks::Deferred) ----
    // Where they stand, without waiting; checks that have ended are judged here (a refusal
    // is told once), and once they have passed the opening's writes (AfterChecks) run.
    CheckState Checked();
    // Waits for the checks and judges them; true when they passed (or none ran).
    bool AwaitChecks();
    // The same, `stopAsked` asked about every StopPollMs meanwhile (the checks of a large
    // file read it whole): none once it says yes (the checks run on, and are judged when
    // next asked for).
    std::optional<bool> AwaitChecks(const std::function<bool()>& stopAsked);
    // What OpenDB would have answered for a refused document (Damaged, InUse, EngineError).
    int Refusal() const { return refusal_; }
    // Calls `ended` once the running checks have ended: on the thread of the check that
    // ends last, or at once when none runs. It is to hand the news to the window's thread.
    void WhenChecksEnd(std::function<void()> ended);
    // A write of the opening (tidying, the version stamp): run once the checks have
    // passed, before any other write; at once when they have, never when they fail.
    void AfterChecks(std::function<void()> write);
    bool IsOpen() const;
    // The document was opened read-only (the file or its folder is write-protected, or
    // its header lets the engine only read it): nothing is ever written to it.
    bool ReadOnly() const { return readOnly_; }
    // The read-only document is read from a copy of its file in memory, made at its
    // opening with the program's indexes: it is read as fast as a writable one, and
    // what the program computes on the way is kept there (ComputedWrites). False for a
    // writable one, a document opened for reading only (Access::ReadOnly), and one too
    // large for the engine's memory databases (read from its file, where nothing is kept).
    bool InMemory() const { return inMemory_; }
    QString File() const { return file_; }
    bool CreateTable(const QString& name, const QString& definition);
    // Makes the indexes the program keeps of the table that it lacks (Schema::Indexes).
    bool CreateIndexesOf(const QString& table);
    // Deletes the drives and measured points of motors that no longer exist, both
    // tables in one transaction, quietly; a read-only document keeps them. True when
    // the rows are gone.
    bool DeleteOrphans();

    // ---- Versions ----
    QString dbversion, updversion, scrversion, msgversion;
    void CheckVersion();
    // Reads the version row again as the file holds it now (another process wrote it, a
    // script's); the marks held follow it. False, the marks as they were, when it cannot
    // be read.
    bool ReadStoredVersions();
    // Writes the version row with the marks given (an empty text keeps the held one):
    // inside a Batch, as part of its transaction. A row that holds these marks already is
    // not written again (an opening stamps the document, which stays as it was). False,
    // with the held marks as they were and LastError set, when the row could not be
    // written; a read-only document holds the marks while it is open and writes nothing
    // (false too).
    bool SetVersion(const QString& upd, const QString& scr, const QString& msg);
    QString GetUpdVersion() const { return updversion; }
    QString GetScrVersion() const { return scrversion; }
    QString GetMsgVersion() const { return msgversion; }
    // Compares two dotted version texts by their numbers ("1.9" < "1.10"; a missing
    // part counts as 0, so "1.0" equals "1.0.0"); a part's trailing non-digits compare
    // as text. Negative, zero or positive as a is older, equal or newer than b.
    static int CompareVersions(const QString& a, const QString& b);

    // ---- Tables and columns ----
    QString GetFields(const QString& table);
    QString GetTabs();
    // The names of the document's tables, in the order the engine lists them (a name
    // may hold any character, "," included).
    QStringList TableNames();
    // Whether the document has a table of exactly that name (letter case ignored).
    bool HasTable(const QString& table);
    // The column name and the type word of entry `entry` (from 1) of a table's definition
    // text (DefGear). Operations of the document the design names, with which its merge
    // took a table apart; they stay for that, the program's own code taking its columns
    // from Schema.
    static QString NameFromDef(const QString& definition, int entry);
    static QString TypeFromDef(const QString& definition, int entry);
    static QString TypeFromFieldname(const QString& listing, const QString& name);
    // The first of the tables the opening checks (of those among `tables`, all of them
    // when it is empty) that holds a record number the program cannot have stored, found
    // as the opening finds it but in the document as it is now (a change not yet
    // committed included); empty when none does, nothing when a select failed.
    std::optional<QString> IdsOutsideRange(const QStringList& tables = {});
    // What is wrong with the record numbers of such a table: the first column, kind and
    // value (as the engine quotes it) found. A row's own number (myid) is a whole number
    // from 1 that no other row of the table has; a reference is one of 32 bits (0 for
    // none); neither is empty or bytes.
    struct IdFault {
        enum class Kind {
            OutOfRange,  // beyond 32 bits, a fraction, a text (also when nothing more was found)
            Bytes,       // a blob
            Empty,       // NULL
            BelowOne,    // a row's own number of 0 or less
            Twice,       // a row's own number that another row has too
        } kind = Kind::OutOfRange;
        QString table, column, value;
    };
    // Nothing when a select failed.
    std::optional<IdFault> IdFaultIn(const QString& table);
    // The first text value holding a NUL byte (which no name or text the program writes
    // holds, and which its readers would cut off there) in the program's tables among
    // `tables`, in any column, or bytes (a blob) holding one in a column the program
    // reads as a text (Schema::IsText, or of type "string"): the table, the row's myid
    // and the column; all empty when there is none. Nothing when a select failed (LastError says why).
    struct NulByte {
        QString table, row, column;
    };
    std::optional<NulByte> NulByteIn(const QStringList& tables);

    // ---- Records by id ----
    // Runs a select; shows the engine's message and returns nothing on failure.
    std::optional<RecordSet> GetRecordSet(const QString& sql, const QVariantList& params = {});
    // Copies row `id` into the record; the id, or 0 when there is no such row or on failure.
    int GetRecord(const QString& table, DatabaseRecord& record, int id);
    // Writes the record as row `id` (every column but those named in `kept`, which keep
    // what the row holds; those the record lacks become empty), or inserts it when there
    // is no such row: under `id` itself when it is above 0, under a new id for 0. Commits.
    // Returns the id stored under, or 0 on failure (the engine's message has been shown),
    // in which case the database is as it was.
    int SetRecord(const QString& table, DatabaseRecord& record, int id, const QStringList& kept = {});
    // While one lives, a record written over its row (RecordIO::SaveRecord, a motor's
    // points) leaves alone each column whose stored value reads as what it would write:
    // a value the record holds as it was read is not written again from that reading (a
    // text cut at a NUL byte, a number held rounded, a flag of 2). The save of an editor
    // holds one, so that it writes what the user changed and what is computed from it.
    class WritesOnlyChanges {
    public:
        explicit WritesOnlyChanges(ClassDB& db) : db_(db) { ++db_.writesOnlyChanges_; }
        ~WritesOnlyChanges() { --db_.writesOnlyChanges_; }
        WritesOnlyChanges(const WritesOnlyChanges&) = delete;
        WritesOnlyChanges& operator=(const WritesOnlyChanges&) = delete;
    private:
        ClassDB& db_;
    };
    bool WritingOnlyChanges() const { return writesOnlyChanges_ > 0; }
    // Inserts the record under the table's largest myid + 1; that id, or 0 on failure
    // (also when that id would pass the largest 32-bit number: refused with a message).
    int InsertRec(const QString& table, DatabaseRecord& record);
    int GetLastRow(const QString& table);
    int GetFirstRow(const QString& table);
    // Deletes row `id`; the id of the row to show next, 0 on failure or when the table is empty.
    int DeleteRecord(const QString& table, int id);
    // One column of one row: the value; the number 0 when the row is missing; null on failure.
    QVariant GetEntry(const QString& table, const QString& column, int id);
    bool SetEntry(const QString& table, const QString& column, int id, const QVariant& value);
    // The myid column of the first row of a select, 0 when there is none.
    int GetID(const QString& sql, const QVariantList& params = {});
    // Whether the table holds a row of this id (false too when it cannot be read).
    bool HasRecord(const QString& table, int id);
    // The same where a row that cannot be read (another program holds the file) must not
    // pass for one gone: nothing then, the engine's message passed to the sink.
    std::optional<bool> RecordThere(const QString& table, int id);
    // The number of rows of a select, 0 on failure.
    int Count(const QString& sql, const QVariantList& params = {});

    // ---- Things made from whole tables ----
    // What the model made of the rows of whole tables (its component tables), kept
    // while the document is unchanged (KeptTables.h).
    KeptTables& Kept() { return kept_; }

    // ---- Statements ----
    // Executes one statement with bound values; shows the engine's message on failure
    // when `report` is set. True on success.
    bool Execute(const QString& sql, const QVariantList& params = {}, bool report = true);
    // Outside a Batch every write is permanent already: this only ends a transaction
    // that a statement run as typed may have begun. Inside a Batch it waits for the batch.
    bool Commit();
    // The engine's message of the last failed operation; empty after a success.
    QString LastError() const { return lastError_; }
    // The engine's primary result code of the last failed operation (SQLITE_BUSY, ...);
    // 0 after a success.
    int LastErrorCode() const { return lastCode_; }

    // What work that lets events run while it holds the connection is (EventsWhileBusy),
    // for the words of what it refuses.
    enum class BusyWork { Script, Merge, Backup, Scan, Import, Store, Save };

    // Writes that belong together. The outermost batch is the transaction of one
    // action (it takes the write lock at once, waiting BusyTimeoutMs for another
    // program); nested batches are savepoints inside it. A failed commit undoes the
    // whole transaction and reports failure. When the transaction cannot begin, or
    // the engine ended it after an error, the writes inside the batch fail quietly
    // instead of running on their own.
    class Batch {
    public:
        explicit Batch(ClassDB& db);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Keeps the batch's changes and commits when it is the outermost one.
        bool Commit();
        // What became of a commit that hears Stop.
        enum class Stored { Committed, Stopped, Failed };
        // Commits as Commit does, the engine writing the file on a thread of its own while
        // `progress` is told its step `reached` again as each part begins and every
        // StopPollMs (a progress window draws and hears Stop then; nothing else uses the
        // connection meanwhile: EventsWhileBusy, as `work`). It writes in two parts: the
        // journal of what the batch changed brought onto the disk; then the changed pages
        // written to the file, brought onto the disk, and the commit. With `stopUndoes`, a
        // Stop heard in the first part undoes the batch (Stopped): nothing of it reached the
        // file yet. A Stop in the second part came as the commit ended: Committed, the press
        // left for the caller to tell (progress.Cancelled()).
        // Failed as Commit fails; a nested batch or a read-only document commits as Commit.
        Stored CommitHearing(Progress& progress, BusyWork work, int reached, bool stopUndoes);
        // Undoes the batch's changes (the destructor does this when Commit was not called).
        void Rollback();
    private:
        ClassDB& db_;
        QString name_;        // of the savepoint; empty for the outermost batch
        bool done_ = false;
        bool failed_ = false;  // could not begin: holds no transaction
        bool refused_ = false; // begun by an event inside another batch's work (WriteMustWait)
    };
    // While one lives, the writes of what the program computes on the way (a motor's
    // evaluation, the scan's marks) are not refused on a read-only document read from
    // memory (InMemory): they are kept in memory while it is open, and every later read
    // of the document finds them as it would find them stored. Nothing reaches the file.
    // On any other document it changes nothing.
    class ComputedWrites {
    public:
        explicit ComputedWrites(ClassDB& db) : db_(db) { ++db_.computedWrites_; }
        ~ComputedWrites() { --db_.computedWrites_; }
        ComputedWrites(const ComputedWrites&) = delete;
        ComputedWrites& operator=(const ComputedWrites&) = delete;
    private:
        ClassDB& db_;
    };

    // While one lives, the pages a batch changes reach the file only at its commit (up to
    // WritesAtCommitKiB of them; beyond, the engine writes them on the way, as without
    // it): a run that is given up, or fails, is undone in memory, the file untouched, and
    // no write to the disk holds up the run's steps, the commit's (CommitHearing) aside.
    // The pages read meanwhile are kept as many as before.
    class WritesAtCommit {
    public:
        explicit WritesAtCommit(ClassDB& db);
        ~WritesAtCommit();
        WritesAtCommit(const WritesAtCommit&) = delete;
        WritesAtCommit& operator=(const WritesAtCommit&) = delete;
    private:
        ClassDB& db_;
        int spill_ = -1;  // the engine's threshold before, in pages
    };
    static constexpr int WritesAtCommitKiB = 256 * 1024;
    // While one lives, what the engine has written of the document's file and of its
    // journal is brought onto the disk by a thread of its own, every SyncsBehindMs: the
    // engine's own syncs, as it writes changed pages on the way and at the commit, then
    // find little left to do. For a run whose Stop keeps what it did (the scan's marks, the
    // entries imported), whose commit follows the press.
    class SyncsBehind {
    public:
        explicit SyncsBehind(ClassDB& db);
        ~SyncsBehind();
        SyncsBehind(const SyncsBehind&) = delete;
        SyncsBehind& operator=(const SyncsBehind&) = delete;
    private:
        struct Shared;
        std::shared_ptr<Shared> shared_;
    };
    static constexpr int SyncsBehindMs = 50;
    // Asks the system, on a thread of its own, to bring the document's whole file into its
    // memory: a run that reads much of it on the window's thread (the scan, an import)
    // then rarely waits for a busy disk to read a page the system had let go of.
    void ReadAhead() const;

    // Whether the outermost batch's transaction has changed nothing yet (no row written,
    // no other statement that may write run since it began): another connection of the
    // file that begins its read now reads what this one reads.
    bool BatchUnchanged() const;

    // A write kept for a pass: one statement, prepared once and held while it lives, run
    // again and again with new values (the updates of a pass over many rows). Each Run is refused as Execute
    // refuses a write (a read-only document, a batch whose transaction has ended; false
    // with LastError set), shows the engine's message when it fails, and forgets what
    // was made of the table it writes, as Execute does. It must end before its
    // document closes.
    class KeptWrite {
    public:
        KeptWrite(ClassDB& db, const QString& sql);
        ~KeptWrite();
        KeptWrite(const KeptWrite&) = delete;
        KeptWrite& operator=(const KeptWrite&) = delete;
        bool Run(const QVariantList& values);
    private:
        ClassDB& db_;
        QString sql_;
        QString table_;  // of a plain insert, update or delete; empty for another statement
        std::unique_ptr<RowStream> statement_;
    };

    // Work on this document that lets the window's events run while it holds the
    // connection (a script's statement that runs, its open transaction; Stop can end
    // it): while one lives, nothing else may use the connection. A statement, batch or
    // kept write begun meanwhile fails quietly (LastError says why), and CloseDB only
    // notes the wish (ClosePending), which the work carries out once it has ended.
    class EventsWhileBusy {
    public:
        explicit EventsWhileBusy(ClassDB& db, BusyWork work = BusyWork::Script)
            : db_(db), before_(std::exchange(db.busyWork_, work))
        {
            ++db_.eventsWithin_;
        }
        ~EventsWhileBusy()
        {
            --db_.eventsWithin_;
            db_.busyWork_ = before_;
        }
        EventsWhileBusy(const EventsWhileBusy&) = delete;
        EventsWhileBusy& operator=(const EventsWhileBusy&) = delete;
    private:
        ClassDB& db_;
        BusyWork before_;
    };
    // CloseDB was called while such work let events run: the document is to close.
    bool ClosePending() const { return closePending_; }
    // Such work lets events run now: nothing else may use the connection.
    bool Busy() const { return eventsWithin_ > 0; }
    // What is refused meanwhile says so: "The database is busy: a script is running on it"
    // (or an update file is being merged into it, it is being backed up for an update, its
    // drives are being scanned, entries are being imported from it, or a run's changes are
    // being written to it).
    QString BusyText() const;
    // The work by its name, for "... again when the script has ended": "the script", "the
    // update", "the backup", "the scan", "the import", "the writing".
    QString BusyWorkName() const;
    // What a window says of something it refuses meanwhile: BusyText, then `outcome`, what
    // stays and what to do, its "%1" the work's name ("The record shown stays; pick it
    // again when %1 has ended.").
    QString BusyRefusal(const QString& outcome) const;

    // A statement that meets another program's lock on the file waits for it BusyTimeoutMs;
    // once one has waited that long in vain, the others of the same event handled fail at
    // once, as long as the lock holds: the program would only be held longer, to the same
    // end (a save's reads and writes say it once, after one wait). An event that begins
    // later waits again.
    //
    // While one lives, a statement that meets another program's lock on the file fails at
    // once instead of waiting BusyTimeoutMs: for a write tried again now and then in the
    // background (a change that waits to be stored), which must never hold the window.
    class NoWaitForLocks {
    public:
        explicit NoWaitForLocks(ClassDB& db);
        ~NoWaitForLocks();
        NoWaitForLocks(const NoWaitForLocks&) = delete;
        NoWaitForLocks& operator=(const NoWaitForLocks&) = delete;
    private:
        ClassDB& db_;
    };

    // While one lives, work on the connection hears `stopAsked` (Stop, which may let the
    // window's events run: inside an EventsWhileBusy) while one statement runs long: the
    // engine asks it every so many of its steps (a read of a whole table, an update of
    // every row). Once it says yes, the statement in hand ends with the engine's
    // SQLITE_INTERRUPT, and so does every statement after it that runs as long (Stopped()):
    // the work undoes its batch. It is asked often, and spaces its own looks. A wait for
    // another program's lock is the engine's own (BusyTimeoutMs), without looks.
    class StopWithinStatements {
    public:
        StopWithinStatements(ClassDB& db, std::function<bool()> stopAsked);
        ~StopWithinStatements();
        StopWithinStatements(const StopWithinStatements&) = delete;
        StopWithinStatements& operator=(const StopWithinStatements&) = delete;
        // Whether `stopAsked` said yes.
        bool Stopped() const { return stopped_; }

    private:
        static int Step(void* self);
        ClassDB& db_;
        sqlite3* handle_;
        std::function<bool()> stopAsked_;
        bool stopped_ = false;
    };
    // How often work that lets the window's events run asks Stop, in ms.
    static constexpr int StopPollMs = 20;
    // StopWithinStatements heard through a progress: while a statement runs long (a table
    // read whole, counted or copied), the progress is told its step `reached` again as the
    // engine first asks (after its first thousand steps), then every StopPollMs (a progress
    // window draws and hears Stop then), nothing else using the
    // connection meanwhile (EventsWhileBusy, as `work`); once Stop is pressed the
    // statement ends (Stopped). With `Ends::Never` the statements run to their end all
    // the same, the press left for the caller to hear after them (a write the run needs
    // whatever Stop does, as the scan's clearing of the last marks).
    enum class Ends { AtStop, Never };
    class LooksWithinStatements {
    public:
        LooksWithinStatements(ClassDB& db, Progress& progress, BusyWork work, int reached = 0, Ends ends = Ends::AtStop);
        LooksWithinStatements(const LooksWithinStatements&) = delete;
        LooksWithinStatements& operator=(const LooksWithinStatements&) = delete;
        bool Stopped() const { return within_.Stopped(); }

    private:
        QElapsedTimer sinceLook_;
        StopWithinStatements within_;
    };

    // While one lives on the window's thread, a read of the document's file there that must
    // wait for the disk (a page the system let go) runs on a thread of its own, and the
    // progress looks every StopPollMs until it has ended (it draws what it took last and
    // hears Stop), nothing using the connection meanwhile (EventsWhileBusy, as `work`). A page in memory is read at once, as without it. The
    // writes of the document's journal go to a thread of their own (ColdReads.h).
    class LooksWithinReads {
    public:
        LooksWithinReads(ClassDB& db, Progress& progress, BusyWork work, int pollMs = StopPollMs);
        ~LooksWithinReads();
        LooksWithinReads(const LooksWithinReads&) = delete;
        LooksWithinReads& operator=(const LooksWithinReads&) = delete;
        // The reads that waited for the disk meanwhile.
        int Waited() const;
        // The journal's writes handed to a thread of their own meanwhile.
        int WrittenBehind() const;

    private:
        std::unique_ptr<ColdReads::Looks> looks_;
    };

    // The handling of one event of a thread: App makes one for every event it hands on.
    // Work that lets events run while its batch is open (an import, a merge, a Store, the
    // update run, Recalc All, a scan, a message box shown before a batch has ended) is
    // thereby told apart from the handlers of the events it lets run: a write of theirs
    // (the main window's save timer, an editor's Save, a bookmark) would ride in that
    // batch's transaction and be undone with it. It is refused instead (WriteMustWait).
    class HandlingEvent {
    public:
        HandlingEvent();
        ~HandlingEvent();
        HandlingEvent(const HandlingEvent&) = delete;
        HandlingEvent& operator=(const HandlingEvent&) = delete;
        // The events handled now on this thread, one inside the other (0 outside any).
        static int Depth();
    private:
        quint64 outer_;
    };
    // A write now would be refused: the document's transaction belongs to work that
    // lets events run, and this write comes from one of them. It is refused quietly
    // (LastError says why, and the sink hears it once for the event); a write the user
    // expects to last waits for the end of that work (the main window's save timer
    // tries again).
    bool WriteMustWait() const;
    // Why such a write was refused.
    static QString WriteMustWaitText();

    // The engine connection, for the few places that work on it directly.
    SQLite::Database* base() const { return base_.get(); }

private:
    friend class RowStream;
    friend class KeptTables;
    std::optional<RecordSet> Select(const QString& sql, const QVariantList& params, bool report);
    // A statement of the engine's own interface, for the streams.
    struct StreamStatement {
        StreamStatement() = default;
        StreamStatement(const StreamStatement&) = delete;
        StreamStatement& operator=(const StreamStatement&) = delete;
        ~StreamStatement();
        struct sqlite3_stmt* statement = nullptr;
    };
    // The kept stream statement of a text, prepared on first use; one of its own when
    // another stream reads the kept one now. Null (with the engine's result code) when
    // the text cannot be prepared.
    std::shared_ptr<StreamStatement> StreamPrepared(const QString& sql, int& rc);
    // Execute without forgetting what was kept: for statements that change no row, and for
    // writes to one table, which forget the rows of that table (Forget).
    bool Run(const QString& sql, const QVariantList& params, bool report);
    qint64 Changes() const;
    // Counts the commits of other connections to the file (another program's writes).
    qint64 OtherWrites();
    // Commits the open transaction; when that fails, undoes what the engine has not
    // undone yet and keeps the commit's error. True when committed.
    bool CommitOrUndo(bool report);
    // Passes a message to the sink.
    void Tell(const QString& message);
    // The wait for another program's lock of the document's connection (see NoWaitForLocks).
    void WaitForLocks();
    static int BusyWait(void* self, int count);
    // The program's sink `user` told `message`: another program's lock in the program's
    // words, once for the event.
    void TellUser(const ErrorSink& user, const QString& message);
    // Whether another program's lock was told in the event handled now; marks it told.
    bool LockToldInEvent() const;
    void MarkLockTold();
    // Whether work lets events run now (EventsWhileBusy): then the error is set and
    // nothing else may run.
    bool InUseByRunningStatement();
    // Whether a write now comes from an event handled inside the work that holds the
    // transaction (WriteMustWait): then it is refused, the error set and told once for
    // the event.
    bool RefusedWithinOthersBatch();
    void Close();
    // Notes an engine failure: its message and result code.
    void Failed(const std::exception& e);
    // Whether a write can be refused now: on a read-only document, on one whose checks
    // run or failed, or inside a batch that has lost its transaction. MayWrite tells
    // whether it is (awaiting the checks), and sets the error.
    bool WritesMayBeRefused() const;
    bool MayWrite();
    // Awaits the checks still running and runs the opening's writes; false (with the
    // error set) when the checks refused the document.
    bool ChecksAllowWrites();
    // The checks that read the whole file, run at the same time on connections of their own.
    struct WholeFileChecks;
    // The checks of an opened connection before anything is written; Opened or the
    // result to return (its message shown). The whole-file checks start here, unless
    // `whole` is none (the file is known to have passed them).
    int CheckOpenedFile(WholeFileChecks* whole, Checks checks);
    // Waits for the whole-file checks: Opened, or the refusal with its message.
    std::pair<int, QString> JudgeWholeFile(WholeFileChecks& whole);
    // Judges the running checks (pending_): a refusal is told once and refuses every write.
    void TakeChecks();
    // The opening's writes that wait for the checks, once they have passed.
    void RunOpeningWrites();
    // A failed statement's message, passed on unless the document's checks refuse it or
    // are about to: a read of a damaged file before the verdict awaits the verdict.
    void ReportFailure();
    // Whether the open document is still as sound as the checks at its opening found it
    // (no other program wrote, no record number out of range, no rows of deleted motors),
    // so that its next opening need not read it whole (CheckedFiles).
    bool StillWhole();
    int RefuseOpen(int result, const QString& message);
    // What an opening answers for an engine result `code` that refuses the file `name`,
    // with its message (`error`, the engine's, for a result without one of its own).
    static std::pair<int, QString> RefusalFor(int code, const QString& error, const QString& name);
    // Makes the indexes when `missing` (IndexesMissing); otherwise only tells whether the
    // file can be written now.
    bool CreateIndexes(bool missing);
    // Whether the file lacks an index the program makes.
    bool IndexesMissing();
    // Reads the read-only document from a copy of the file in memory, indexed as the
    // program indexes a writable one (InMemory). False, with the document read from its
    // file as before, when the copy cannot be made.
    bool ReadFromMemory(bool indexesMissing);
    QStringList ColumnsOf(const QString& table);
    // The id a new row of the table gets; 0 (with a message) when there is none.
    int NextId(const QString& table);
    // Inserts the record as row `newId`; that id, or 0 on failure.
    int Insert(const QString& table, DatabaseRecord& record, int newId);

    std::unique_ptr<SQLite::Database> base_;
    // Prepared statements with bound values by text; emptied before the connection closes.
    std::map<QString, std::shared_ptr<StreamStatement>> streams_;
    KeptTables kept_{*this};
    quint64 generation_ = 0;      // counts statements run through Execute and connections closed
    std::unique_ptr<SQLite::Statement> dataVersion_;
    ErrorSink errorSink_;
    QString file_;
    // The copy in memory a read-only document is read from (InMemory): the name its
    // readers open, and the file's stamp when it was made.
    QString memoryName_;
    std::optional<CheckedFiles::Stamp> stampAtOpen_;
    QString lastError_;
    int lastCode_ = 0;
    bool open_ = false;       // opened by OpenDB and not closed
    bool readOnly_ = false;
    bool inMemory_ = false;
    int computedWrites_ = 0;        // ComputedWrites alive
    bool wholeChecked_ = false;     // passed the checks that read the whole file (or is known to)
    bool orphansGone_ = false;      // holds no drives or points of deleted motors
    qint64 changesAtOpen_ = 0;      // the connection's changed rows after opening
    qint64 dataVersionAtOpen_ = -1; // OtherWrites after opening
    std::shared_ptr<WholeFileChecks> pending_;  // the checks still running
    std::vector<std::function<void()>> afterChecks_;  // the opening's writes awaiting them
    int refusal_ = 0;               // the OpenResult of checks that failed; 0 while none did
    int batchDepth_ = 0;
    bool batchBroken_ = false;  // the outermost batch holds no transaction
    int batchCounter_ = 0;
    int eventsWithin_ = 0;      // EventsWhileBusy alive
    int writesOnlyChanges_ = 0; // WritesOnlyChanges alive
    BusyWork busyWork_ = BusyWork::Script;  // of the innermost
    bool closePending_ = false; // CloseDB asked while one was
    // The depth of events (HandlingEvent) where the outermost batch began, until it has
    // ended (its commit included); -1 while none is open.
    int batchEvents_ = -1;
    // The event in which a refused write was told last (none yet: a number no event has).
    quint64 refusalTold_ = ~quint64(0);
    // The event in which another program's lock was told last.
    quint64 lockTold_ = ~quint64(0);
    // The count of events handled when a statement of an event last waited out another
    // program's lock (none yet: 0, which no event has).
    quint64 lockWaitedOut_ = 0;
    QElapsedTimer busySince_;   // of the statement waiting now
    // Where the outermost batch began.
    quint64 batchGeneration_ = 0;
    qint64 batchChanges_ = -1;
};
