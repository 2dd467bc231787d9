#pragma once
// Applying downloaded files: one update run over a download list (the names of files
// in "QXDownload", one a line), after a backup of the database; the update scripts
// and preference updates such a list may hold. No windows: the update window shows
// what the run reports through its hooks, a benchmark or test reads it.
//
// Order of a run: the backup (a byte copy of the database beside the program, ".qxd"
// made ".bak", made a piece at a time; the protocol names its whole path), then each
// listed file by its kind, in list order:
//   "up2" in the name: an update file, merged by the window's ClassUpdate, its name
//                      recorded as the update version in the merge's transaction;
//   "scr":             an update script, one transaction under an authorizer that
//                      lets it read and write the program's tables and nothing more,
//                      recorded as the script version in that transaction, in a process
//                      of its own under the system's limits; Stop ends that process
//                      whatever it computes, and the script is undone; the scripts of
//                      one run may grow the document by MaxScriptGrowth together;
//   "prf":             a preference update, setting only the keys such a file may set,
//                      its name recorded in the preference "prf";
//   "up1":             an update file of the old format, which this program does not
//                      read: in a run over a download list (an online update) passed
//                      over with a protocol line, and the run goes on; chosen by the
//                      user (ApplyChosenFile) it is of no known kind;
//   any other name:    "<name>: Incompatible update file format", never recorded.
// A file lasts with its version record or not at all: a record that cannot be written
// undoes the file, which counts as failed. A file that holds no line (empty, or blank
// lines only) is refused with a message and not recorded.
// A file that is not applied (refused, undone, empty, unreadable, of no known kind) ends
// the run there, as Stop does: no file after it is applied, so that no version record
// moves past it and the next update offers it, and those after it, again. The protocol
// and the message end with what was not applied and why (NotAppliedText).
// Stop is looked at between the pieces of the backup, before each file and while an
// update file merges or a script runs (the window's events run then, so that it draws
// and hears Stop; nothing of them may use the document meanwhile,
// ClassDB::EventsWhileBusy): a backup in the making is taken away (BackupStoppedText),
// the file in hand is undone, and the protocol ends with what Stop kept and what not
// (StoppedText). What the run has to
// tell the user is told once, when it has ended: why files were not applied first, then
// the notes of files applied (a message box during the run would take a click on Stop);
// the protocol holds all of it too, each where it came about.
// The backup is made only when a file of a known kind that holds a line is there to be
// applied (before any file that would end the run for holding none or for its kind).

#include "core/ClassDB.h"
#include "core/Prefs.h"
#include "core/Progress.h"
#include "exchange/ClassUpdate.h"
#include "exchange/ScriptRunner.h"

#include <QString>
#include <QStringList>

#include <functional>

struct sqlite3;

namespace Exchange {

// The path of a listed name in the download folder (ClassHTTP::DownloadFolder); empty
// for a name that is not plain (ClassHTTP::PlainFileName: no path, no other folder)
// or that names no file there (a folder, nothing).
QString DownloadedFile(const QString& name);

// What a listed file is, told by its name (letter case ignored, first match): "up2",
// "scr", "prf", then "up1" (an update file of the old format, which this program does
// not read), else of no known kind.
enum class UpdateKind { UpdateFile, Script, Preferences, OldFormat, Incompatible };
UpdateKind KindOf(const QString& name);
// An update in a format only a newer program reads: "up" and a digit above 2 at the
// start of the name.
bool NeedsNewerProgram(const QString& name);

// The backup of the database file `dbFile`: its name with the first ".qxd" made
// ".bak" (letter case ignored; ".bak" appended to a name without ".qxd"), in the
// program's folder.
QString BackupPath(const QString& dbFile);
// The beginning of the names of the copies of `document` in the making beside `backup`:
// "<backup's name>.quarnel-part-<eight hexadecimal digits of the document's whole path's
// hash>", then "-<process id>-XXXXXX".
QString BackupPartPrefix(const QString& backup, const QString& document);
// Writes the whole database as it is stored to `backup`: byte for byte the file, a
// piece at a time through the engine's own handle of it, while a read of the document
// keeps every other program's write out (a document in the engine's write-ahead mode,
// whose latest changes are not in its file yet, is copied page by page by the engine,
// inside one read). The memory it takes does not grow with the document. Written to a
// file of the program's own name beside it, the document's own (BackupPartPrefix; a file
// without a name until then where the system allows it), held by the program until it is
// renamed when whole: the previous backup is replaced only by a whole one. What a killed
// backup of the same document left under that name (its process ended, held by none) is
// taken away first, nothing else: two documents of one name, whose backups share the
// name, never take each other's copy in the making. Never writes over the database
// itself. `stopAsked` is asked before the first piece and between pieces (a megabyte
// each; the document held meanwhile, ClassDB::EventsWhileBusy): once it says yes the
// copy in the making is taken away, the previous backup stays, and `stopped` is set.
// Empty on success or when stopped, else why not.
QString MakeBackup(ClassDB& db, const QString& backup, const std::function<bool()>& stopAsked = {},
                   bool* stopped = nullptr);

// The value a pragma of the document open on `handle` reads ("pragma main.page_size");
// empty when it cannot be read.
QByteArray PragmaValue(sqlite3* handle, const char* pragma);

// Runs an update script (ScriptRunner): its lines read one by one, UTF-8 or Latin-1,
// every statement of a line, all as one transaction, with the engine allowed to read
// and write the program's tables (and to create one of them that the document lacks)
// and refused transactions and savepoints, ATTACH, PRAGMA, dropping or altering a
// program table, triggers, views and extension loading. `shown` hears every line
// before it runs (empty lines too), cut as a window shows it, with its length. `stopAsked` is asked now and then, also while a
// statement runs (a window lets its events run then); once it says yes the script
// ends. A script that is not kept is wholly undone, and the outcome names its line.
// A program table the document lacks may be created only in the program's own layout
// (its columns as the engine reports them, and nothing more declared), and gets the
// indexes the program makes with it; of functions, only the engine's ordinary ones may
// be called (CURRENT_TIMESTAMP and its kin among them). Plain indexes on columns of the
// program's tables may be made and dropped, but for the program's own (Schema::Indexes),
// which no script drops or makes; a unique, partial or expression index is refused (it
// would refuse or fail the writes of later updates). The version records (Versioninfo)
// decide which updates are taken: no script writes them. A built-in row (the constant
// voltage, the direct drive) stays byte for byte as it was, whatever would write it (an
// update, a delete and insert, a trigger's write). A script may delete rows (or change
// their numbers) only when no row of the tables the opening checks is left referring
// to a row that went. Before the commit the record
// numbers of every table the script wrote are checked as an opening checks them
// (ScriptRunner): a script that would leave the document unopenable is refused. A file
// that holds no line (empty, or blank lines only) is refused. The script runs in a
// process of its own under the system's limits (RunScriptProcess); `version` (when set)
// is recorded as the script version inside the script's transaction, so that it lasts
// exactly when the script does. `room` (when set) is what the scripts of the run may
// still grow the document by (ScriptRunner's GrowthRoom).
ScriptOutcome RunUpdateScript(ClassDB& db, const QString& file, const LineShown& shown,
                              const std::function<bool()>& stopAsked = {}, const QString& version = {},
                              GrowthRoom* room = nullptr);
// The same script run in the process that calls it (quarnel-script's), `progress` asked
// for Stop before each line; `outer` adds what the process tells its parent (the checks
// begun, the question before the commit, the commit).
ScriptOutcome RunUpdateScriptHere(ClassDB& db, const QString& file, const std::function<void(const QString&)>& shown,
                                  Progress& progress, const QString& version, GrowthRoom* room,
                                  const ScriptChecks& outer = {});

// Whether the file holds no line but blank ones (an empty file too): such a file is
// refused, neither applied nor recorded. False for a file that cannot be read. It is read
// to its first line that is not blank: a large file of blank lines takes a while, and
// `stopAsked` (when set) is asked about every 20 ms meanwhile; once it says yes the look
// ends, false, with `stopped` set.
bool YieldsNoLine(const QString& file, const std::function<bool()>& stopAsked = {}, bool* stopped = nullptr);
// The message for such a file, by its listed name.
QString NoLineText(const QString& name);

// Stores the lines of a preference update ("key=value") through Prefs: only keys
// that such a file may set and values those keys take (Prefs::ApplyUpdateLine). `shown`
// hears every line; `refused` gets a protocol line for each line passed over, with its
// line number and why, naming the key and the value. The keys set are added to `held`,
// for the caller to announce (Prefs::Announce). False (with the reason in `refused`, for
// a message, and in `cause` the words of why, when given) when the file cannot be read as
// text, or a line of it is too long: then nothing of it is applied.
bool ApplyPreferenceFile(const QString& file, const std::function<void(const QString&)>& shown, QStringList& refused,
                         Prefs::Keys& held, QString* cause = nullptr);

// The entries of the latest update (rows of state 5) as the update window lists them:
// batteries, speed controllers, gearboxes, motors, propellers, each sorted by name
// ("  Battery <name>", "  Gearbox <name> <ratio>:1", "  Propeller <dia>x<pitch> <name>"),
// control bytes and direction marks of a name shown escaped (ShownText::Visible).
// `complete` is false when a table could not be read (the engine's message was shown);
// the lines before it are returned.
QStringList LastUpdateEntries(ClassDB& db, bool& complete);

// Turns every row of update state `from` into state `to` (the tbs column, Schema::Tbs:
// the latest update's rows into received ones, say) in the seven tables of named rows
// (Batteries, ESC, Gear, Props, Motors, Stators, DriveSets; never the measured points),
// as one transaction; nothing is written where no row is in state `from`. True when done.
bool TurnStates(ClassDB& db, int from, int to);

// The closing line of a run that Stop ended, telling what was `done` ("applied",
// "merged") and what was not: "Stopped: up20006.csv was not applied, nor the 2 files
// after it (up20007.csv, scr0008.txt); the file applied before it stays applied."
// `inHand` is the file Stop left undone or did not begin, `after` the names of the files
// after it (the first AfterNamed of them named), `before` the number done before it.
QString StoppedText(const QString& inHand, const QStringList& after, int before, const QString& done);
// The closing line of a run that a file ended by not being applied, in the same words,
// with the cause `why` (none when empty): "up20042.csv was not applied (the database
// "QXbase.qxd" is locked by another program), nor the file after it (up20043.csv); the
// file applied before it stays applied."
QString NotAppliedText(const QString& inHand, const QString& why, const QStringList& after, int before,
                       const QString& done);
// The files after the one in hand that such a line names; the rest it counts.
constexpr int AfterNamed = 5;
// The closing line of a run that Stop ended while the database was being backed up.
QString BackupStoppedText();

// What a run tells its window.
struct UpdateHooks {
    std::function<void(const QString&)> protocol;   // one line each
    // A line of the file in hand as read (a script's, a preference update's), after the
    // line that began the file; `protocol` hears them when this is not set.
    std::function<void(const QString&)> fileLine;
    std::function<void(const QString&)> headline;   // the step in hand
    // The backup begins: Stop is asked from now on (stopAsked).
    std::function<void()> backingUp;
    // Each thing the run has to tell the user, told once the run has ended (why files
    // were not applied first, then the notes of files applied): one box shows them all.
    std::function<void(const QString&)> message;
    // The total bytes of the listed files, then the bytes done so far.
    std::function<void(qint64 total)> begin;
    std::function<void(qint64 reached)> advance;
    // Asked between the pieces of the backup, before each file, and now and then while a
    // file merges or a script runs (the window lets pending events run first, so that it
    // draws and hears Stop).
    std::function<bool()> stopAsked;
    // Asked once a stopped run has ended: whether its protocol goes before the user can
    // read it (its window, or the document's, was closed during the run). The message then
    // tells what Stop left unapplied too.
    std::function<bool()> protocolLost;
};

struct UpdateRunResult {
    bool ran = false;       // false: nothing to apply (the list was empty, or named no file of a
                            // known kind before one that holds no line) or the backup failed
    QString backup;         // the backup's path
    int applied = 0;        // files applied
    int failed = 0;         // files refused or not applied in whole (incompatible ones too)
    bool stopped = false;   // Stop ended the run in the backup, before a file or within one (undone)
    QString notApplied;     // the closing line of what Stop or a failed file kept from being
                            // applied (StoppedText, NotAppliedText); empty when the run went to
                            // its end, or its one file failed (its message says it all)
    Prefs::Keys preferences; // the preferences the run set, not yet announced: the caller
                             // announces them once the run has told its word (Prefs::Announce)
};

// The whole run over `list` (names separated by line ends). The protocol ends with the
// entries new and changed: the merges' (`update`'s count_new and count_mod, cleared at
// the start) and the rows the applied scripts inserted and changed or deleted. Script
// messages and the merge's messages go to `hooks.message`.
UpdateRunResult ApplyDownloadList(ClassDB& db, ClassUpdate& update, const QString& list, const UpdateHooks& hooks);
// The same run over one file the user chose, wherever it lies ("Offline Update"): that
// file is applied, recorded under its name.
UpdateRunResult ApplyChosenFile(ClassDB& db, ClassUpdate& update, const QString& path, const UpdateHooks& hooks);

} // namespace Exchange
