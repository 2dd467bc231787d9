#pragma once
// Runs SQL scripts on a database document, each as one transaction: either every
// statement lasts or none does. A line may hold several statements (separated by ";");
// every one of them runs under the same rules. The runner owns the transaction: every
// statement that begins, ends or marks a transaction or savepoint is refused, however
// it is written (the engine's authorizer judges the statement, so comments before the
// keyword do not hide it).
//
// A script runs in a process of its own (quarnel-script, beside the program): it opens
// the document with the program's own connection, runs the statements, the checks before
// the commit and the writes that belong with the script (an update script's version
// record), and commits, telling the line in hand and its outcome through a pipe
// (RunScriptProcess), each line shown cut to ShownText::MaxShownChars with its length
// told (a line of 1 MiB is never handed whole to the window). The system bounds that
// process: its processor time
// (MaxScriptProcessorMs), its memory (MaxScriptMemory) and the size of the files it
// writes (the document's size and the growth the run still allows, GrowthRoom, with
// what its journal or write-ahead log holds: the limit stands behind the growth bound,
// which refuses growth first, and never refuses a script the bound lets pass); a
// process the system ends at a limit is told with its cause. The window's events run
// while it works, from its start to its end (ClassDB::EventsWhileBusy keeps everything
// else off the document's connection, which holds no transaction meanwhile), and Stop,
// or the document's closing, ends the process at once, whatever it does then (reading
// the script, a statement, its checks, its commit's wait for another program's lock).
// Whatever ended a process before it told its outcome (Stop, a limit, a kill from
// outside), the document itself tells whether the script's transaction was committed:
// a process never let commit did not; otherwise the document changed, and an update
// script's version record is written in it. What follows the script (its growth taken
// from the run's room, the version held, what the run reports) follows the document.
// After the process the document's connection and what it keeps read the new contents,
// and a journal the process left unfinished is taken away (ClassDB::RemoveDeadJournal).
//
// Script files are read line by line (TextLines::FileReader), never whole, and checked
// whole before the first statement runs: a line longer than the update files' limit, or
// one with binary data, refuses the script.
//
// Besides the system's bounds, a value a statement makes or reads (a text or blob, or a
// whole row it writes) may have MaxScriptValue bytes at most and a LIKE or GLOB pattern
// MaxScriptPattern, fitted to what the program's tables hold (names, remarks and
// numbers: no text the program writes comes near them); the engine's temporary storage
// (sorting, temporary tables) stays in the process's memory, and the document may grow
// by MaxScriptGrowth at most (by all scripts of one update together). A statement beyond
// a limit is refused with its cause, and nothing of the script is kept. The document's
// own statements run without them.
//
// Before the commit, the record numbers of every table the script wrote are checked as
// an opening checks them (ClassDB::IdsOutsideRange): a script that would leave the
// document unopenable is refused, with what it would store; so is one that would leave
// a text holding a NUL byte in such a table (ClassDB::NulByteIn), which the program
// cannot have stored and its readers would cut off.

#include "core/ClassDB.h"
#include "core/Progress.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace Exchange {

// The longest value a script's statement may make or read, and the longest row it may
// write: four times the longest text a field of the program's windows takes.
inline constexpr int MaxScriptValue = 128 * 1024;
// The longest LIKE or GLOB pattern of a script.
inline constexpr int MaxScriptPattern = 1000;
// The memory a script's process may take (the system's limit of its data): the
// program's code and the engine's page cache, its sorting and temporary tables in
// memory, with room to spare for the heaviest update of every row of a large document.
inline constexpr qint64 MaxScriptMemory = qint64(1) << 30;
// Sets the memory a script's process may take (MaxScriptMemory unless a test sets less);
// returns the one before.
qint64 SetMaxScriptMemory(qint64 bytes);
// Why a script was refused that reached the memory limit.
QString MemoryLimitText();
// The most a script may grow the document by: far more than an update of the program's
// tables adds (a new index on every drive included), far less than fills a disk.
inline constexpr qint64 MaxScriptGrowth = qint64(256) << 20;
// Sets the growth a script may add (MaxScriptGrowth unless a test sets less, so as not
// to write as much); returns the one before.
qint64 SetMaxScriptGrowth(qint64 bytes);

// What the scripts of one run (an update over several files) may still grow the document
// by, together: the bound in force when the run began, less what each script that was
// kept grew it by. The bound holds for the run, not for each script of it.
struct GrowthRoom {
    qint64 bound = 0;   // the whole run's
    qint64 used = 0;    // by the scripts kept so far
};
// A run's room, of the bound in force (MaxScriptGrowth, or what a test set).
GrowthRoom RunGrowthRoom();

// The processor time a script's process may take, its checks and commit included, in
// ms (the system counts whole seconds): far more than an update of every row of a
// document of 100,000 drives takes.
inline constexpr qint64 MaxScriptProcessorMs = 120 * 1000;
// Sets the processor time a script may take (MaxScriptProcessorMs unless a test sets
// less, so as not to wait as long); returns the one before.
qint64 SetMaxScriptProcessorTime(qint64 ms);
// Sets the largest file a script's process may write (0: the one its run computes from
// the document and the room left, as unless a test sets one); returns the one before.
qint64 SetMaxScriptFileSize(qint64 bytes);

// What a script's statements may do beyond what every script may: asked through the
// engine's authorizer for every action of a statement as it is prepared (the engine's
// action code and its arguments); empty to allow, else why not.
using StatementRule = std::function<QString(int action, const char* a, const char* b, const char* database)>;

// Why a check refused a script, and whether the cause is the moment's state (a read of
// the document that failed, another program's lock) rather than what the script does:
// the same script may then be kept when it runs again. Empty: not refused.
struct Refusal {
    QString why;
    bool passing = false;
    Refusal() = default;
    Refusal(QString text, bool momentary = false) : why(std::move(text)), passing(momentary) {}
    bool isEmpty() const { return why.isEmpty(); }
};

// Why no script may begin on the document now, in this process or its own: none is open
// ("No database is open"), or work that lets the window's events run holds it (another
// script, a merge: ClassDB::BusyText). Both are the moment's state (passing); empty
// when a script may begin.
Refusal WhyNoScriptMayBegin(const ClassDB& db);

// What a caller adds to a script's run, besides the rule on each statement.
struct ScriptChecks {
    // Asked for each statement once the rule has judged it and before it runs: empty to
    // run it, else why the script is refused (the statement's line is named).
    std::function<Refusal()> beforeStatement;
    // Asked after each statement has run: empty to go on, else why the script is refused
    // (the statement's line is named).
    std::function<Refusal()> afterStatement;
    // Asked once every line has run, inside the script's transaction, before it is
    // committed: the writes that belong with the script (its version record) are made
    // here, so that they last exactly when the script does. Empty to commit, else why not.
    std::function<Refusal()> beforeCommit;
    // Told once every line has run, before the checks after the last line (of record
    // numbers, texts, references) and beforeCommit.
    std::function<void()> checking;
    // Asked last, right before the commit, once everything else has passed, with the rows
    // the script inserted and those it changed or deleted: false to keep nothing (the
    // script counts as stopped). A script's process asks its parent.
    std::function<bool(qint64 inserted, qint64 changed)> mayCommit;
    // Told once the script is committed.
    std::function<void()> committed;
};

// One line of a script: its number in the source (from 1) and its text.
struct ScriptLine {
    int number = 0;
    QString text;
};

// How a script ended.
struct ScriptOutcome {
    bool kept = false;     // every statement ran and the script was committed
    bool stopped = false;  // Stop, or the document's closing, ended it: nothing was kept
    ScriptLine line;       // the line that was refused, failed or stopped (number 0: none)
    QString why;           // the refusal or the engine's message; empty when kept
    // The cause was the moment's state (the document busy or locked, a read that failed,
    // the script's process not started): the same script may be kept when it runs again.
    // A script that was neither kept, stopped nor refused for a passing cause would be
    // refused again as it is.
    bool passing = false;
    // The rows the script inserted, and those it changed or deleted, as the engine counted
    // them (a kept script's; the version record is none of them).
    qint64 inserted = 0, changed = 0;
    bool RefusedForGood() const { return !kept && !stopped && !passing; }
    // "<source>, line N (<text>): <why>. The script was not applied; the database is as
    // it was." for a script that was not kept, the line and why shown escaped
    // (ShownText::Visible: the engine's message names what the statement holds); empty
    // when it was.
    QString Text(const QString& source) const;
};

// How a script file's bytes become text.
enum class ScriptEncoding {
    MacRoman,      // the database browser's scripts
    Utf8OrLatin1,  // update scripts: UTF-8, or Latin-1 for a line that is no UTF-8
};

// Runs a script file in the process that calls it (quarnel-script's), one line after
// the other. `progress` is begun with the number of lines that are not blank under the
// file's name, told each line before it runs and finally "Done" once the whole script
// is kept; its Stop ends the script before its next statement and before the commit.
// `rule` (when set) judges every statement besides the transaction rule. `shown` (when
// set) hears every line read, blank ones too, before it runs. `checks` are asked as
// they say. `room` (when set) is what the scripts of the run it belongs to may still
// grow the document by; the growth of a kept script is taken from it. Without one the
// script has the whole bound.
ScriptOutcome RunScriptHere(ClassDB& db, const QString& file, ScriptEncoding encoding,
                            Progress& progress = NoProgress::Shared(), const StatementRule& rule = {},
                            const std::function<void(const QString&)>& shown = {},
                            const ScriptChecks& checks = {}, GrowthRoom* room = nullptr);
// Statements typed by the user (each text may hold several statements), run in the
// process that calls it as RunScriptHere runs a script's lines, `progress` begun under
// `title`.
ScriptOutcome RunStatementsHere(ClassDB& db, const QStringList& statements, const QString& title,
                                Progress& progress = NoProgress::Shared(), const ScriptChecks& checks = {});

// A line read, as a window shows it: its text (ShownText::Shortened: cut to
// MaxShownChars with its length told) and the length of the line itself.
using LineShown = std::function<void(const QString& text, qsizetype length)>;

// What a script's process runs.
struct ScriptJob {
    enum class Kind {
        Browser,      // a script file of the database browser (MacRoman)
        Statements,   // statements typed in the browser (`file` holds them, StatementsFile)
        Update,       // an update script (ScriptRules), recorded under `version` when kept
    } kind = Kind::Browser;
    QString file;
    QString title;     // of the progress (Statements)
    QString version;   // the script version an update script is recorded under (none: empty)
};
// Runs the job in a process of its own (quarnel-script) under the system's limits, as
// the header says, and waits for it while the window's events run: `progress` is begun
// under the job's title as the process starts, hears the script's lines (told again now
// and then, so that its window draws) and is asked for Stop about every 20 ms, `shown`
// hears every line read. The outcome is the process's, or the document's for a process
// that ended without one. `room` as RunScriptHere's. A document that holds a transaction,
// or whose checks refused it, runs no script.
ScriptOutcome RunScriptProcess(ClassDB& db, const ScriptJob& job, Progress& progress = NoProgress::Shared(),
                               const LineShown& shown = {}, GrowthRoom* room = nullptr);
// The program that runs a script's process: beside the running program, else the one
// this build made.
QString ScriptProgram();
// quarnel-script's main: `arguments` as RunScriptProcess (or RunSelect) passes them.
// A seam for tests: with QUARNEL_SCRIPT_PAUSE=POINT:FILE in its environment the process,
// at the named point ("checks": its lines run, before the checks after them; "commit":
// let commit, before the commit; "committed": just after the commit; "outcome": before
// it tells its outcome), writes its process id to FILE
// and waits there for a signal (SIGUSR1 lets it go on), so that a test can end it there.
int ScriptProcessMain(const QStringList& arguments);

// The database browser's script: RunScriptProcess with MacRoman text and no further
// rule; a script that is not kept is told once through the document's messages (a
// stopped one is not: Stop was the user's own). A missing or unreadable file is
// reported the same way. True when the script's changes were committed.
bool ExecScript(ClassDB& db, const QString& file, Progress& progress = NoProgress::Shared());

// Runs statements typed by the user (each text may hold several statements), all as
// one transaction under the same rules as a script, in a script's process, `progress`
// begun under `title`; what refused or failed is told once through the document's
// messages. True when the changes were committed.
bool ExecStatements(ClassDB& db, const QStringList& statements, const QString& title,
                    Progress& progress = NoProgress::Shared());

} // namespace Exchange
