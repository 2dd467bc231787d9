// Times what a user waits for in the program, run headless on a database document:
//   quarnel-bench open FILE.qxd     opening the document, until its main window first draws;
//                                   also the processor time of the window's thread until
//                                   then ("processor:"), the time until the checks that read
//                                   the whole file, which go on after the window shows, have
//                                   ended ("checked:"), and until the work that follows the
//                                   drawing (Recalc All of an older document) is done ("settled:")
//   quarnel-bench reopen FILE.qxd   the same for a document opened and closed before, as
//                                   a user opens his file again: its whole-file checks were
//                                   remembered at its closing
//   quarnel-bench scan FILE.qxd     "Match Prop" on the drive shown after opening (its button);
//                                   also the processor time of every thread ("processor:")
//                                   and the matches with a fingerprint of their figures and
//                                   of the marks stored ("scan:") and of the motor picker's
//                                   rows after it ("picker:"), to compare two builds
//   quarnel-bench recalc FILE.qxd   "Recalc All" (its menu command)
//   quarnel-bench merge DATABASE UPDATEFILE... [--conflicts discard|replace] [--write] [--protocol]
//                                   the merge of update files, in order, each its own
//                                   transaction, headless on a copy of DATABASE (--write
//                                   merges into DATABASE itself); every name conflict gets
//                                   the answer given (default discard). "Processing ...",
//                                   "New entries: N" and "Entries changed: M" go to stdout
//                                   (with --protocol the rows written, the first 1000 of
//                                   a file named, then counted), the merge's
//                                   messages to stderr.
//   quarnel-bench update-list DATABASE FILE... [--conflicts discard|replace] [--write] [--protocol]
//                                   "Offline Update" over a list of downloaded files, as
//                                   the update window runs it: the files are copied into the
//                                   download folder of a temporary program folder, the copy
//                                   of DATABASE (with --write DATABASE itself) is backed up
//                                   there, and each file is applied by its kind (update
//                                   file, script, preference update); output as for merge
//   quarnel-bench update-window DATABASE FILE... [--protocol]
//                                   "Offline Update" of each file in turn in the update
//                                   window, opened by the main window's menu command, each
//                                   file picked in its file dialog, its protocol shown and
//                                   drawn as a user sees it; then the same files through the
//                                   engine alone on a fresh copy. On stderr both times
//                                   ("window:", "engine:", and how many times as long the
//                                   window took), the lines the protocol holds and the
//                                   memory the window's runs took; with --protocol the
//                                   window's protocol on stdout. "time:" is the window's
//   quarnel-bench backup FILE.qxd   the update run's backup of a copy of FILE into a temporary
//                                   folder; its time and the peak of memory against the
//                                   document's size on stderr ("backup:"), and the longest wait
//                                   between two looks of the backup at Stop, the waits before
//                                   the first look and after the last to its end among them
//                                   ("longest between looks:")
//   quarnel-bench import TARGET.qxd SOURCE.qxd [--write]
//                                   "Import Data...": lists what TARGET lacks of SOURCE and
//                                   imports every motor listed; prints the number listed and
//                                   the number imported on stdout, then a line naming each
//                                   motor not imported and why, the two times on stderr,
//                                   and writes the copy back to TARGET only with --write
//   quarnel-bench import-list TARGET.qxd SOURCE.qxd
//                                   "Import Data..." from TARGET's main window (its menu
//                                   command, SOURCE picked in the file dialog) until the
//                                   import window's list of what TARGET lacks is filled and
//                                   drawn; prints the rows listed on stdout (the goal for
//                                   10,000 motors: 1 s; QT_QPA_PLATFORM=xcb times it on a
//                                   real X server, offscreen being the default)
//   quarnel-bench browse FILE.qxd [TABLE]   the database browser on TABLE (DriveSets),
//                                   scrolled to its last row; also the memory it took
//   quarnel-bench csv FILE.qxd [TABLE]      the browser's "Save .CSV" of TABLE (DriveSets), its
//                                   rows read as the export reaches them; also the rows
//                                   and bytes written
//   quarnel-bench thrust FILE.qxd TOLVA.csv
//                                   the thrust-data windows of the developer menu on a Tolva
//                                   file: "ImportTolvaData" (".CSV Lesen"), then "Website
//                                   Evaluation" reading it ("Tolva .csv File Eval.") and its
//                                   Store under the source "bench" (the points whose propellers
//                                   FILE holds); per step on stderr the time and the peak
//                                   memory it added, on stdout the rows imported, listed and
//                                   the points stored; "time:" is the Store's
//   quarnel-bench tolva FILE.qxd TOLVA.csv
//                                   "ImportTolvaData" alone: its ".CSV Lesen" of the file, the
//                                   rows TolvaData holds afterwards on stdout
//   quarnel-bench export FILE.qxd   the developer's "Exportieren für Update" in the Data
//                                   Submission window after "Alle markieren", every row of the
//                                   copy made the user's own first; the rows written and the
//                                   file's size on stdout
//   quarnel-bench download steady|stalled
//                                   an update file's download as the update window has it,
//                                   from a server of the benchmark's own on the loopback that
//                                   sends 256 MB steadily, or nothing after its headers; the
//                                   bytes received and the file left on stdout
// The runs a user starts with a Stop (update-list, backup, import, export, thrust, tolva, scan,
// recalc, csv, download) take --stop-after MS: Stop is pressed once the run has gone on for MS ms (in a
// window, its progress window's Stop; a run in a window begins with its command, or once
// the file it asks for is picked, and ends as its progress window closes). On stderr then the
// longest wait between two looks of the run at Stop, the waits before the first look and
// after the last to the run's end among them (a script's reading before its first line and
// its commit's wait too; "longest between looks:"), how long after the press the run heard it
// ("heard:": the look that took the press, when a progress window greys its Stop and says
// that it is stopping), how long after the press the run ended
// ("stopped:", counted from the press, a script's process ended by then), and what the
// document holds afterwards against what it held before the run: "document as before", or
// per table the rows stored ("stored: Motors: 0 rows added, 12 changed, 0 removed"; its
// structure as "structure"); a step of thrust each with a press of its own.
// Each works on a temporary copy of FILE (write-protected when FILE is) with fresh
// preferences, through the program's own open path and commands; message boxes are written to stderr and questions get
// their "other" answer, so that nothing waits for a person. The last line on stderr is
//   time: <seconds> s
// The exit status is 0 on success, 1 when the document cannot be opened or the command
// is not there (merge, update-list and update-window: unless every file was applied),
// 2 for a wrong call.

#include "app/App.h"
#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "core/Globals.h"
#include "app/MenuBars.h"
#include "core/Places.h"
#include "core/RowStream.h"
#include "exchange/ClassHTTP.h"
#include "exchange/ClassUpdate.h"
#include "exchange/UpdateRun.h"
#include "core/Progress.h"
#include "app/ProgressDialog.h"
#include "core/Schema.h"
#include "dialogs/BrowseModel.h"
#include "dialogs/Submit.h"
#include "dialogs/EditBase.h"
#include "dialogs/ImportBase.h"
#include "dialogs/PropEvalWindow.h"
#include "dialogs/TolvaWindow.h"
#include "dialogs/UpdateWindow.h"
#include "editors/ComponentEditors.h"
#include "exchange/DatabaseImport.h"
#include "exchange/Submission.h"
#include "mainwindow/MainWindow.h"
#include "model/DriveSet.h"
#include "tools/ToolsMenu.h"
#include "BenchSupport.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QScopeGuard>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>
#include <ctime>
#include <functional>
#include <atomic>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <string>

#include <sys/resource.h>

namespace {

// Once the time line is written, nothing may follow it on stderr.
bool timeWritten = false;

void QuietAfterTime(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (!timeWritten)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// The processor time of the calling thread, in seconds.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Notes the time of the first paint of any widget of a main window, and the processor
// time the window's thread has taken by then.
class FirstPaint final : public QObject {
public:
    explicit FirstPaint(const QElapsedTimer& clock) : clock_(clock) {}
    bool painted = false;
    qint64 nsecs = 0;
    double processor = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!painted && event->type() == QEvent::Paint)
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && qobject_cast<MainWindow*>(widget->window())) {
                painted = true;
                nsecs = clock_.nsecsElapsed();
                processor = ThreadSeconds();
            }
        return false;
    }

private:
    const QElapsedTimer& clock_;
};

// When the checks of the document opened last ended, in seconds from the opening's start,
// and the processor time the window's thread took until the first paint.
double checksEnded = -1;
double paintProcessor = 0;

// Opens the document as the program does and runs events until its main window has
// drawn. The seconds from the call until that first paint; negative when it did not open.
double OpenDocument(App& app, const QString& file, MainWindow*& window)
{
    QElapsedTimer clock;
    FirstPaint paint(clock);
    app.installEventFilter(&paint);
    checksEnded = -1;
    const QMetaObject::Connection checked = QObject::connect(&app, &App::DocumentChecked, [&clock] {
        checksEnded = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    });
    clock.start();
    const double processorAtStart = ThreadSeconds();
    window = qobject_cast<MainWindow*>(app.Event_OpenDocument(file));
    // A window that never draws would hold the benchmark forever: ten minutes at most.
    const QDeadlineTimer limit(600000);
    while (window && !paint.painted && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    app.removeEventFilter(&paint);
    // The checks go on after the window shows: their end is awaited here, so that no
    // later measurement runs beside them. A document they refuse loses its window.
    const QPointer<MainWindow> shown(window);
    while (shown && app.DocumentsInCheck() > 0 && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    QObject::disconnect(checked);
    paintProcessor = paint.processor - processorAtStart;
    if (!shown || !shown->isVisible())
        window = nullptr;
    if (!window || !paint.painted)
        return -1;
    return static_cast<double>(paint.nsecs) / 1e9;
}

// Lets the work that follows the first paint run (a window may go on after it shows).
void Settle()
{
    QDeadlineTimer quiet(200);
    while (!quiet.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QCoreApplication::processEvents();
}

long ResidentKiB() { return StatusKiB("VmRSS:"); }

long PeakKiB() { return StatusKiB("VmHWM:"); }

// --stop-after MS: Stop pressed once the run has gone on for MS ms. A look is a moment at
// which the run can hear Stop: in a window, each time the window's events run while its
// progress window is there (a click on Stop reaches the run then); in the engine alone,
// each time the run asks. A run in a window begins with its command, or once the file it
// asks for is picked, and ends as its progress window is closed (what the window does after
// that is no part of the run's Stop). Afterwards, on stderr, the longest wait between two
// looks (the wait from the run's beginning to its first look, and from its last to its
// end, among them) and how long the run went on after the press, counted from the press
// itself, not from the look that heard it.
class StopAfter : public QObject {
public:
    explicit StopAfter(qint64 ms = -1) : press_(ms < 0 ? -1 : ms * 1000000) {}
    bool Given() const { return press_ >= 0; }
    // The run begins; in a window (`window`), its events are looked at from now on, and
    // Stop of its progress window is clicked once the press is due (a run whose progress
    // window has yet to be made is pressed once it is there).
    void Start(bool window = false)
    {
        clock_.start();
        last_ = 0;
        if (window) {
            timer_ = std::make_unique<QTimer>();
            timer_->setInterval(0);
            QObject::connect(timer_.get(), &QTimer::timeout, [this] { WindowLook(); });
            timer_->start();
        }
    }
    // The run begins only now (the file it works on picked).
    void Restart()
    {
        clock_.start();
        last_ = longest_ = 0;
        looks_ = 0;
    }
    // A look of the engine at Stop: true from the press on.
    bool Asked()
    {
        const qint64 now = Look();
        if (pressed_ < 0 && Given() && now >= press_) {
            pressed_ = press_;
            heard_ = now;
        }
        return pressed_ >= 0;
    }
    // The run has ended (a run in a window as its progress window closed).
    void End()
    {
        timer_.reset();
        ended_ = closed_ >= 0 ? closed_ : clock_.nsecsElapsed();
        longest_ = std::max(longest_, ended_ - last_);
        // Pressed while the run looked no more: it ended without hearing it.
        if (pressed_ < 0 && Given() && ended_ >= press_) {
            pressed_ = press_;
            unheard_ = true;
        }
    }
    void Report() const
    {
        std::fprintf(stderr, "longest between looks: %.1f ms (%d looks)\n", double(longest_) / 1e6, looks_);
        if (!Given())
            return;
        if (pressed_ >= 0 && heard_ >= 0)
            std::fprintf(stderr, "heard: %.1f ms after the press\n", double(heard_ - pressed_) / 1e6);
        if (pressed_ >= 0)
            std::fprintf(stderr, "stopped: %.1f ms after the press%s\n", double(ended_ - pressed_) / 1e6,
                         unheard_ ? " (the run did not look again)" : "");
        else
            std::fprintf(stderr, "not stopped: the run ended after %.1f ms, before the press\n", double(ended_) / 1e6);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == progress_ && event->type() == QEvent::Close && !event->spontaneous() && closed_ < 0) {
            closed_ = clock_.nsecsElapsed();
            longest_ = std::max(longest_, closed_ - last_);
        }
        return false;
    }

private:
    qint64 Look()
    {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
        ++looks_;
        return now;
    }
    // A click made at the press waits for the window's next look: the press counts from
    // its own moment once the progress window was there at a look before, else from now.
    void WindowLook()
    {
        if (closed_ >= 0)
            return;
        const qint64 now = Look();
        ProgressDialog* found = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<ProgressDialog*>(top); progress && progress->PushStop->isEnabled())
                found = progress;
        if (found && found != progress_) {
            progress_ = found;
            found->installEventFilter(this);
        }
        if (found && pressed_ < 0 && Given() && now >= press_) {
            pressed_ = seen_ ? press_ : now;
            heard_ = now;
            found->PushStop->click();
        }
        seen_ = found != nullptr;
    }

    qint64 press_;
    QElapsedTimer clock_;
    qint64 last_ = 0, longest_ = 0, ended_ = 0, pressed_ = -1, closed_ = -1;
    qint64 heard_ = -1;  // the look that heard the press: a window shows then that it stops
    bool seen_ = false;  // a progress window was there at the last look
    bool unheard_ = false;
    int looks_ = 0;
    QPointer<QWidget> progress_;   // as a widget: it is looked at while it is destroyed
    std::unique_ptr<QTimer> timer_;
};

// What a document's file holds, table by table (its structure too): each row's rowid and
// a hash of its values, read on a connection of its own, so that what a run left can be
// told from what was there before it.
class Holdings {
public:
    explicit Holdings(const QString& file)
    {
        try {
            SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY);
            db.setBusyTimeout(ClassDB::BusyTimeoutMs);
            Read(db, "structure", "select rowid, type, name, tbl_name, sql from sqlite_master order by rowid");
            for (const Schema::Table& table : Schema::Tables()) {
                SQLite::Statement there(db, "select 1 from sqlite_master where type='table' and name=?");
                there.bind(1, table.name);
                if (there.executeStep())
                    Read(db, table.name, std::string("select rowid, * from ") + table.name + " order by rowid");
            }
        } catch (const std::exception& e) {
            error_ = e.what();
        }
    }
    // "document as before", or a line per table that changed: the rows added, changed and
    // removed.
    static void Compare(const Holdings& before, const Holdings& after)
    {
        if (!before.error_.empty() || !after.error_.empty()) {
            std::fprintf(stderr, "document: not read (%s)\n", (before.error_.empty() ? after.error_ : before.error_).c_str());
            return;
        }
        bool same = true;
        std::set<std::string> names;
        for (const auto& [name, rows] : before.tables_)
            names.insert(name);
        for (const auto& [name, rows] : after.tables_)
            names.insert(name);
        for (const std::string& name : names) {
            const Rows none;
            const auto b = before.tables_.find(name), a = after.tables_.find(name);
            const Rows& was = b == before.tables_.end() ? none : b->second;
            const Rows& is = a == after.tables_.end() ? none : a->second;
            long added = 0, changed = 0, removed = 0;
            size_t i = 0, j = 0;
            while (i < was.size() || j < is.size()) {
                if (j == is.size() || (i < was.size() && was[i].first < is[j].first)) {
                    ++removed;
                    ++i;
                } else if (i == was.size() || is[j].first < was[i].first) {
                    ++added;
                    ++j;
                } else {
                    changed += was[i].second != is[j].second ? 1 : 0;
                    ++i;
                    ++j;
                }
            }
            if (added + changed + removed == 0)
                continue;
            same = false;
            std::fprintf(stderr, "stored: %s: %ld rows added, %ld changed, %ld removed\n", name.c_str(), added, changed,
                         removed);
        }
        if (same)
            std::fprintf(stderr, "document as before\n");
    }

private:
    using Rows = std::vector<std::pair<sqlite3_int64, quint64>>;
    void Read(SQLite::Database& db, const std::string& name, const std::string& select)
    {
        Rows& rows = tables_[name];
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db.getHandle(), select.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db.getHandle()));
        const auto finish = qScopeGuard([st] { sqlite3_finalize(st); });
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            quint64 h = 1469598103934665603ull;
            const auto add = [&h](const void* data, size_t size) {
                const auto* bytes = static_cast<const unsigned char*>(data);
                for (size_t k = 0; k < size; ++k)
                    h = (h ^ bytes[k]) * 1099511628211ull;
            };
            for (int c = 1; c < sqlite3_column_count(st); ++c) {
                const int type = sqlite3_column_type(st, c);
                add(&type, sizeof type);
                const void* blob = sqlite3_column_blob(st, c);
                if (blob)
                    add(blob, size_t(sqlite3_column_bytes(st, c)));
            }
            rows.emplace_back(sqlite3_column_int64(st, 0), h);
        }
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db.getHandle()));
    }

    std::map<std::string, Rows> tables_;
    std::string error_;
};

// Runs a command of the developers' menu bar on the window, as the front window.
bool Command(App& app, QWidget* window, const QString& name)
{
    app.InstallMenuBar(Mainmenu::Instance());
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    if (app.FrontWindow() != window || !app.HasMenuHandler(window, name))
        return false;
    app.Dispatch(name);
    return true;
}

// One step of a run in a window, timed, with the peak memory it added on stderr and Stop
// pressed as --stop-after tells (its looks and its end reported after it). Its seconds;
// negative when it failed.
double Step(const char* what, const std::function<bool()>& run, qint64 stopAfter, ConsoleDialogs* console = nullptr)
{
    ResetPeak();
    const long before = ResidentKiB();
    StopAfter stop(stopAfter);
    QElapsedTimer clock;
    clock.start();
    stop.Start(true);
    if (console)
        console->picked = [&stop] { stop.Restart(); };
    const bool ran = run();
    stop.End();
    if (console)
        console->picked = {};
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::fprintf(stderr, "%s: %.3f s, peak memory %+ld KiB\n", what, seconds, PeakKiB() - before);
    if (stop.Given())
        stop.Report();
    return ran ? seconds : -1.0;
}

// "ImportTolvaData" from the main window and its ".CSV Lesen" of the file picked: the
// rows TolvaData holds afterwards on stdout. The seconds of the reading; negative when
// the window did not open.
double TolvaImport(App& app, MainWindow& window, const QString& csv, ConsoleDialogs& console, qint64 stopAfter)
{
    console.openAnswer = QFileInfo(csv).absoluteFilePath();
    if (!Command(app, &window, QStringLiteral("FileImportTolvaData")))
        return -1;
    TolvaWindow* tolva = window.findChild<TolvaWindow*>();
    if (!tolva)
        return -1;
    const double seconds = Step("ImportTolvaData", [tolva] {
        tolva->PushFileUpdate->click();
        return true;
    }, stopAfter, &console);
    std::printf("imported: %d\n", window.db->HasTable(QStringLiteral("TolvaData"))
                                      ? window.db->Count(QStringLiteral("select myid from TolvaData"))
                                      : 0);
    std::fflush(stdout);
    tolva->close();
    return seconds;
}

// The thrust-data windows on a Tolva file: the Tolva import, then the collection window's
// reading of the file and its Store, each step with Stop pressed as --stop-after tells.
// The seconds of the Store; negative when a step failed.
double Thrust(App& app, MainWindow& window, const QString& csv, ConsoleDialogs& console, qint64 stopAfter)
{
    if (TolvaImport(app, window, csv, console, stopAfter) < 0)
        return -1;
    if (!Command(app, &window, QStringLiteral("FileWebEval")))
        return -1;
    PropEvalWindow* eval = window.findChild<PropEvalWindow*>();
    if (!eval
        || Step("Tolva .csv File Eval.", [&app, eval] { return Command(app, eval, QStringLiteral("FileTolvaEval")); },
                stopAfter)
               < 0)
        return -1;
    std::printf("listed: %d\n", eval->ListBox1->model()->rowCount());
    eval->Combo->setEditText(QStringLiteral("bench"));
    const double store = Step("Store", [eval] {
        eval->PushSave->click();
        return true;
    }, stopAfter);
    std::printf("stored: %s\n", qPrintable(eval->StaticText3->text()));
    std::fflush(stdout);
    return store;
}

// The developer's "Exportieren für Update" in the Data Submission window that the main
// window's command opens, after "Alle markieren": every own row of the document written
// into an update file in `folder`, as the window's save dialog picks it. The rows written
// on stdout (as the window's message counts them; 0 when it wrote none). The seconds of the
// export; negative when the window did not open.
double ExportWindow(App& app, MainWindow& window, const QString& folder, ConsoleDialogs& console, qint64 stopAfter)
{
    if (!Command(app, &window, QStringLiteral("FileDataSubmission")))
        return -1;
    Submit* submit = window.findChild<Submit*>();
    if (!submit)
        return -1;
    submit->BevelMarkAll->click();
    // What the document holds once every row is marked, before the export.
    std::optional<Holdings> before;
    if (stopAfter >= 0)
        before.emplace(window.db->File());
    console.saveAs = QDir(folder).filePath(QStringLiteral("up20001.csv"));
    const int messages = console.messages;
    const double seconds = Step("export", [submit] {
        submit->BevelUpdateExport->click();
        return true;
    }, stopAfter, &console);
    const QRegularExpression written(QStringLiteral("^([0-9]+) Einträge in "));
    const QRegularExpressionMatch count = written.match(console.last);
    std::printf("rows: %s\n", console.messages > messages && count.hasMatch() ? qPrintable(count.captured(1)) : "0");
    std::printf("file: %s\n", QFileInfo(console.saveAs).isFile()
                                  ? qPrintable(QStringLiteral("%1 bytes").arg(QFileInfo(console.saveAs).size()))
                                  : "none");
    std::fflush(stdout);
    if (before)
        Holdings::Compare(*before, Holdings(window.db->File()));
    submit->close();
    return seconds;
}

void WriteTime(double seconds);
bool OpenForWriting(ClassDB& db, const QString& database, const QString& temp);

// "Import Data..." from the main window, SOURCE picked in its file dialog: the seconds
// until the import window has listed what the document lacks, its list filled and drawn;
// negative when the window did not open or did not end its listing.
double ImportList(App& app, MainWindow& window, const QString& source, ConsoleDialogs& console)
{
    console.openAnswer = QFileInfo(source).absoluteFilePath();
    QElapsedTimer clock;
    clock.start();
    if (!Command(app, &window, QStringLiteral("FileImportDatabase")))
        return -1;
    QPointer<ImportBase> import;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<ImportBase*>(shown); found && found->isVisible())
            import = found;
    if (!import)
        return -1;
    // The listing begins once the window has drawn; it has ended when the headline
    // counts the entries and nothing runs.
    const QDeadlineTimer limit(600000);
    while (import && (import->Busy() || !import->Headline->isVisible()) && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    if (!import || import->Busy())
        return -1;
    import->box->viewport()->repaint();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("listed: %d\nrows: %d\nheadline: %s\n", import->ItemCount(), import->box->topLevelItemCount(),
                qPrintable(import->Headline->text()));
    std::fflush(stdout);
    import->close();
    return seconds;
}

// "Offline Update" of each file in turn, as a user runs it: the update window opened by
// the main window's menu command, each file picked in its file dialog, the protocol shown
// and drawn; then the same files through the engine alone (the calls the window's Offline
// Update makes, without a window) on a fresh copy of the document, in `engineFolder`.
// Both times, the protocol's size and the memory the window's runs took on stderr; the
// window's protocol on stdout with `protocol`. The seconds of the window's runs; negative
// when the window did not open or a file was not applied.
double UpdateWindowRuns(App& app, MainWindow& window, const QStringList& files, ConsoleDialogs& console,
                        const QString& database, const QString& engineFolder, bool protocol)
{
    if (!Command(app, &window, QStringLiteral("FileDatabaseUpdate")))
        return -1;
    QPointer<UpdateWindow> update = qobject_cast<UpdateWindow*>(window.UpdWindow.data());
    if (!update)
        return -1;
    Settle();
    ResetPeak();
    const long before = ResidentKiB();
    const int messages = console.messages;
    QElapsedTimer clock;
    clock.start();
    for (const QString& file : files) {
        console.openAnswer = QFileInfo(file).absoluteFilePath();
        update->PushFileUpdate->click();
        if (!update)
            return -1;
        // The run's last lines drawn, as the user sees them once it has ended.
        QCoreApplication::processEvents();
        update->Protocol->viewport()->repaint();
    }
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const long peak = PeakKiB() - before;
    const QTextDocument* text = update->Protocol->document();
    std::fprintf(stderr, "window: %.3f s, protocol %d lines, %lld characters, peak memory %+ld KiB\n", seconds,
                 text->blockCount(), static_cast<long long>(text->characterCount()), peak);
    if (protocol)
        std::printf("%s\n", qPrintable(update->Protocol->toPlainText()));
    const bool told = console.messages != messages;
    update->close();

    // The engine: the same files, on a copy of the document as it was.
    ClassDB db;
    QDir().mkpath(engineFolder);
    if (!OpenForWriting(db, database, engineFolder))
        return -1;
    Exchange::FixedConflictAnswer discard(Exchange::ConflictAnswer::Discard);
    Exchange::ClassUpdate merge(db, discard, Schema::Tbs::ReceivedLatest);
    merge.compareAll = Globals::DevVersion;
    qint64 lines = 0;
    Exchange::UpdateHooks hooks;
    hooks.protocol = [&lines](const QString&) { ++lines; };
    bool applied = true;
    clock.start();
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        if (name.contains(QLatin1String("up1"), Qt::CaseInsensitive)
            || name.contains(QLatin1String("up2"), Qt::CaseInsensitive)) {
            const Exchange::UpdateRunResult run = Exchange::ApplyChosenFile(db, merge, file, hooks);
            applied = applied && run.ran && run.failed == 0 && !run.stopped;
        } else if (name.contains(QLatin1String("scr"), Qt::CaseInsensitive)) {
            const Exchange::ScriptOutcome outcome =
                Exchange::RunUpdateScript(db, file, [&lines](const QString&, qsizetype) { ++lines; });
            applied = applied && outcome.kept;
        }
    }
    const double engine = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    db.CloseDB();
    std::fprintf(stderr, "engine: %.3f s, %lld protocol lines; the window took %.2f times as long\n", engine,
                 static_cast<long long>(lines), engine > 0 ? seconds / engine : 0.0);
    std::fflush(stdout);
    return applied && !told ? seconds : -1;
}

// The database browser on a table of the document, opened as from its main window,
// which holds the document open already; nullptr (said on stderr) when it did not open.
EditBase* OpenBrowser(const QString& file, const QString& table, const std::shared_ptr<ClassDB>& db)
{
    if (db->OpenDB(file) != ClassDB::Opened) {
        std::fprintf(stderr, "quarnel-bench: %s: the document did not open\n", qPrintable(file));
        return nullptr;
    }
    EditBase* browser = EditBase::Open(file, db);
    if (!browser) {
        std::fprintf(stderr, "quarnel-bench: %s: the browser did not open\n", qPrintable(file));
        return nullptr;
    }
    if (!table.isEmpty())
        browser->PopupTabs->setCurrentText(table);
    QCoreApplication::processEvents();
    return browser;
}

void CloseBrowser(EditBase* browser)
{
    browser->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The database browser opened on a table and scrolled to its last row, as a user
// would drag the scroll bar to the end; its rows are read as they are reached.
int Browse(const QString& file, const QString& table)
{
    auto db = std::make_shared<ClassDB>();
    const long before = ResidentKiB();
    QElapsedTimer clock;
    clock.start();
    EditBase* browser = OpenBrowser(file, table, db);
    if (!browser)
        return 1;
    browser->ListBoxTab->scrollToBottom();
    QCoreApplication::processEvents();
    browser->ListBoxTab->repaint();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const long after = ResidentKiB();
    const int rows = browser->Model().rowCount();
    const QString last = rows > 0 ? browser->Model().RowTexts(rows - 1).value(0) : QString();
    CloseBrowser(browser);
    std::fprintf(stderr, "table: %s\nrows: %d\nlast row: %s\nmemory: %+ld KiB\n", qPrintable(table), rows,
                 qPrintable(last), after - before);
    WriteTime(seconds);
    return 0;
}

// The browser's "Save .CSV" of a table just shown, into a file beside the copy: the
// time of the button's run, its progress window and the reading of every row included.
int TableCsv(const QString& file, const QString& table, ConsoleDialogs& console, qint64 stopAfter)
{
    auto db = std::make_shared<ClassDB>();
    EditBase* browser = OpenBrowser(file, table, db);
    if (!browser)
        return 1;
    const QString target = QFileInfo(file).absoluteDir().filePath(table + QStringLiteral(".csv"));
    console.saveAs = target;
    const int messages = console.messages;
    std::optional<Holdings> before;
    if (stopAfter >= 0)
        before.emplace(file);
    const double seconds = Step("Save .CSV", [browser] {
        browser->PushTab[0]->click();
        return true;
    }, stopAfter, &console);
    const int rows = browser->Model().rowCount();
    CloseBrowser(browser);
    if (before) {
        Holdings::Compare(*before, Holdings(file));
        std::fprintf(stderr, "file: %s\n", QFileInfo(target).isFile() ? "written" : "none");
    } else if (console.messages != messages || !QFileInfo(target).isFile()) {
        std::fprintf(stderr, "quarnel-bench: the table file was not written\n");
        return 1;
    }
    std::fprintf(stderr, "table: %s\nrows: %d\nbytes: %lld\n", qPrintable(table), rows,
                 static_cast<long long>(QFileInfo(target).size()));
    WriteTime(seconds);
    return 0;
}

// Takes "--stop-after MS" out of the arguments: MS, -1 when it is not given, -2 when MS
// is no whole number of milliseconds.
qint64 TakeStopAfter(QStringList& args)
{
    const qsizetype at = args.indexOf(QStringLiteral("--stop-after"));
    if (at < 0)
        return -1;
    bool number = false;
    const qint64 ms = args.value(at + 1).toLongLong(&number);
    if (!number || ms < 0)
        return -2;
    args.remove(at, 2);
    return ms;
}

// Every component row and drive of the copy made the user's own, unsent (as rows he
// entered himself are), so that the Data Submission window lists them all.
bool MakeRowsOwn(const QString& working)
{
    try {
        SQLite::Database db(working.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Transaction own(db);
        using T = Schema::TableId;
        for (T table : {T::Batteries, T::ESC, T::Gear, T::Props, T::Stators, T::Motors, T::DriveSets})
            db.exec(std::string("update ") + qPrintable(Schema::NameOf(table)) + " set tbs=0 where tbs<>0 and myid>1");
        own.commit();
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarnel-bench: the rows could not be made the user's own: %s\n", e.what());
        return false;
    }
}

int Usage()
{
    std::fprintf(stderr, "usage: quarnel-bench open|reopen|scan|recalc FILE.qxd\n"
                         "       quarnel-bench merge DATABASE UPDATEFILE... [--conflicts discard|replace] [--write] [--protocol]\n"
                         "       quarnel-bench update-list DATABASE FILE... [--conflicts discard|replace] [--write] [--protocol]\n"
                         "       quarnel-bench update-window DATABASE FILE... [--protocol]\n"
                         "       quarnel-bench import TARGET.qxd SOURCE.qxd [--write]\n"
                         "       quarnel-bench import-list TARGET.qxd SOURCE.qxd\n"
                         "       quarnel-bench browse|csv FILE.qxd [TABLE]\n"
                         "       quarnel-bench thrust|tolva FILE.qxd TOLVA.csv\n"
                         "       quarnel-bench export FILE.qxd\n"
                         "       quarnel-bench backup FILE.qxd\n"
                         "       quarnel-bench download steady|stalled\n"
                         "Runs with a Stop (update-list, backup, import, export, thrust, tolva, scan, recalc, csv,\n"
                         "download) take --stop-after MS.\n");
    return 2;
}

// The processor time of the whole program so far, every thread's.
double ProcessorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// What a scan found, and a fingerprint of its figures and of the marks it stored, so
// that two builds can be compared on the same file.
void WriteScanResult(MainWindow& window)
{
    quint64 h = 1469598103934665603ull;
    const auto add = [&h](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            h = (h ^ bytes[i]) * 1099511628211ull;
    };
    const DriveSet* d = window.ScannedDrive.get();
    if (!d) {
        std::fprintf(stderr, "scan: none\n");
        return;
    }
    add(d->ScanID.data(), d->ScanID.size() * sizeof(int));
    for (const auto* values : {&d->Scann, &d->ScanP, &d->ScanThr, &d->ScanEta})
        add(values->data(), values->size() * sizeof(double));
    int marked = 0;
    RowStream marks(*window.db, QStringLiteral("select myid, Imatch from DriveSets where Imatch<>0 order by rowid"));
    while (marks.Next()) {
        const int id = marks.Int(0);
        const double mark = marks.Double(1);
        add(&id, sizeof id);
        add(&mark, sizeof mark);
        ++marked;
    }
    std::fprintf(stderr, "scan: %d matches%s, %d marked, fingerprint %016llx\n", d->ScanCount,
                 d->ScanStopped ? " (stopped)" : "", marked, static_cast<unsigned long long>(h));
    // The motor picker's rows after the scan, as a user scrolls through them.
    h = 1469598103934665603ull;
    const QComboBox* picker = window.PopupMotors;
    for (int row = 0; row < picker->count(); ++row) {
        const int id = picker->itemData(row).toInt();
        const QByteArray name = picker->itemText(row).toUtf8();
        add(&id, sizeof id);
        add(name.constData(), static_cast<size_t>(name.size()));
    }
    std::fprintf(stderr, "picker: %d rows, fingerprint %016llx\n", picker->count(),
                 static_cast<unsigned long long>(h));
}

void WriteTime(double seconds)
{
    std::fprintf(stderr, "time: %.6f s\n", seconds);
    std::fflush(stderr);
    timeWritten = true;
}

// Opens the database, or a copy of it in `temp` when `temp` is given, for writing,
// the engine's messages on stderr; false (said on stderr) when it did not open.
bool OpenForWriting(ClassDB& db, const QString& database, const QString& temp)
{
    QString working = database;
    if (!temp.isEmpty()) {
        working = QDir(temp).filePath(QFileInfo(database).fileName());
        if (const std::string failure = CopyDatabase(database, working); !failure.empty()) {
            std::fprintf(stderr, "quarnel-bench: %s: %s\n", qPrintable(database), failure.c_str());
            return false;
        }
    }
    db.SetErrorSink([](const QString& m) { std::fprintf(stderr, "quarnel-bench: %s\n", qPrintable(m)); });
    if (db.OpenDB(working) != ClassDB::Opened || db.ReadOnly()) {
        std::fprintf(stderr, "quarnel-bench: %s: the document did not open for writing\n", qPrintable(database));
        return false;
    }
    return true;
}

// The merge of update files; with `asList` the whole run over a download list.
int Merge(const QStringList& args, const QString& temp, bool asList, qint64 stopAfter)
{
    QStringList files;
    Exchange::ConflictAnswer answer = Exchange::ConflictAnswer::Discard;
    bool write = false, everyRow = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--write")) {
            write = true;
        } else if (args[i] == QLatin1String("--protocol")) {
            everyRow = true;
        } else if (args[i] == QLatin1String("--conflicts") && i + 1 < args.size()) {
            const QString how = args[++i];
            if (how == QLatin1String("replace"))
                answer = Exchange::ConflictAnswer::Replace;
            else if (how != QLatin1String("discard"))
                return Usage();
        } else if (args[i].startsWith(QLatin1String("--"))) {
            return Usage();
        } else {
            files << args[i];
        }
    }
    if (files.size() < 2)
        return Usage();
    const QString database = files.takeFirst();
    QStringList names;
    if (asList) {
        // The program's folder is the temporary one: its download folder holds the files.
        Places::SetAppDir(temp);
        const QDir downloads(ClassHTTP::DownloadFolder());
        QDir().mkpath(downloads.path());
        for (const QString& f : files) {
            const QString name = QFileInfo(f).fileName();
            if (!QFile::copy(f, downloads.filePath(name))) {
                std::fprintf(stderr, "quarnel-bench: %s: cannot be copied to the download folder\n", qPrintable(f));
                return 1;
            }
            names << name;
        }
    }
    if (!QFileInfo(database).isFile()) {
        std::fprintf(stderr, "quarnel-bench: %s: no such database file\n", qPrintable(database));
        return 2;
    }
    ClassDB db;
    if (!OpenForWriting(db, database, write ? QString() : temp))
        return 1;
    Exchange::FixedConflictAnswer conflicts(answer);
    Exchange::ClassUpdate update(db, conflicts);
    update.protocol = [everyRow](const QString& line) {
        if (everyRow || !line.startsWith(QLatin1String("  ")))
            std::printf("%s\n", qPrintable(line));
    };
    QElapsedTimer clock;
    clock.start();
    bool merged = false;
    double seconds = 0;
    if (asList) {
        Exchange::UpdateHooks hooks;
        hooks.protocol = update.protocol;
        hooks.message = [](const QString& m) { std::fprintf(stderr, "quarnel-bench: %s\n", qPrintable(m)); };
        StopAfter stop(stopAfter);
        std::optional<Holdings> before;
        if (stop.Given()) {
            before.emplace(db.File());
            hooks.stopAsked = [&stop] { return stop.Asked(); };
        }
        clock.start();
        stop.Start();
        // Success is every file of the list applied.
        const Exchange::UpdateRunResult run = Exchange::ApplyDownloadList(db, update, names.join(QLatin1Char('\n')), hooks);
        stop.End();
        seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        merged = run.ran && run.failed == 0 && !run.stopped;
        if (stop.Given()) {
            stop.Report();
            Holdings::Compare(*before, Holdings(db.File()));
        }
    } else {
        merged = Exchange::MergeUpdateFiles(update, files);
        seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    }
    std::fflush(stdout);
    if (asList) {
        // The scripts' processes, ended and waited for: their processor time together and
        // the largest peak of memory among them.
        rusage children{};
        if (getrusage(RUSAGE_CHILDREN, &children) == 0 && children.ru_maxrss > 0)
            std::fprintf(stderr, "script processes: %.2f s of processor time, peak memory %ld KiB\n",
                         double(children.ru_utime.tv_sec + children.ru_stime.tv_sec)
                             + double(children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e6,
                         long(children.ru_maxrss));
    }
    for (const QString& m : update.messages)
        std::fprintf(stderr, "quarnel-bench: %s\n", qPrintable(m));
    db.CloseDB();
    WriteTime(seconds);
    return merged ? 0 : 1;
}

// The update run's backup of a copy of the document, into the temporary folder: its time
// and the peak of the program's memory against the document's size (the memory must not
// grow with the document), and the longest wait between two looks of the backup at Stop,
// the waits before the first look and after the last to its end among them. With
// --stop-after also how long it went on after the press, what the copy holds then and
// whether a backup was left.
int Backup(const QStringList& args, const QString& temp, qint64 stopAfter)
{
    if (args.size() != 2)
        return Usage();
    if (!QFileInfo(args[1]).isFile()) {
        std::fprintf(stderr, "quarnel-bench: %s: no such database file\n", qPrintable(args[1]));
        return 2;
    }
    ClassDB db;
    if (!OpenForWriting(db, args[1], temp))
        return 1;
    std::optional<Holdings> before;
    if (stopAfter >= 0)
        before.emplace(db.File());
    const QString backup = QDir(temp).filePath(QStringLiteral("copy.bak"));
    const long resident = ResidentKiB();
    ResetPeak();
    StopAfter stop(stopAfter);
    QElapsedTimer clock;
    clock.start();
    stop.Start();
    bool stopped = false;
    const QString failed = Exchange::MakeBackup(db, backup, [&stop] { return stop.Asked(); }, &stopped);
    stop.End();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (!failed.isEmpty()) {
        std::fprintf(stderr, "quarnel-bench: the backup failed: %s\n", qPrintable(failed));
        return 1;
    }
    std::fprintf(stderr, "backup: %.3f s, peak memory %+ld KiB for a document of %lld KiB\n", seconds,
                 PeakKiB() - resident, QFileInfo(args[1]).size() / 1024);
    stop.Report();
    if (before) {
        Holdings::Compare(*before, Holdings(db.File()));
        // Nothing of a stopped backup is left beside it, neither the backup nor its part.
        const QStringList left = QDir(temp).entryList({QFileInfo(backup).fileName() + QLatin1Char('*')}, QDir::Files);
        std::fprintf(stderr, "backup %s\n", !stopped            ? "whole"
                                           : left.isEmpty() ? "stopped: nothing of it left"
                                                            : qPrintable(QStringLiteral("stopped, yet left: ") + left.join(QStringLiteral(", "))));
    }
    db.CloseDB();
    WriteTime(seconds);
    return 0;
}

// The progress of an engine's run as the benchmark watches it: every step and every
// question whether it was stopped is a look at Stop (a window draws and hears Stop there).
class StopProgress final : public Progress {
public:
    explicit StopProgress(StopAfter& stop) : stop_(stop) {}
    void Begin(int, const QString&) override { stop_.Asked(); }
    void Step(int, const QString&) override { stop_.Asked(); }
    bool Cancelled() const override { return stop_.Asked(); }
    // A look within a step that waits (a read of the disk): a window would hear Stop then.
    void Look() override { stop_.Asked(); }

private:
    StopAfter& stop_;
};

// A server of the benchmark's own on the loopback: its answer's headers promise
// DownloadBytes, then its body comes steadily (64 KiB every 2 ms) or not at all (stalled
// after its headers). It ends as it goes.
constexpr qint64 DownloadBytes = 256LL * 1024 * 1024;

class LoopbackServer {
public:
    explicit LoopbackServer(bool steady)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listen_, 1) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, steady] { Serve(steady); });
    }
    ~LoopbackServer()
    {
        quit_ = true;
        if (listen_ >= 0)
            ::shutdown(listen_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        if (listen_ >= 0)
            ::close(listen_);
    }
    int Port() const { return port_; }

private:
    void Serve(bool steady)
    {
        const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        // The request, read to its blank line.
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, n);
        }
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                                + QByteArray::number(DownloadBytes) + "\r\n\r\n";
        ::send(client, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        const QByteArray part(64 * 1024, 'x');
        for (qint64 sent = 0; !quit_ && sent < DownloadBytes;) {
            if (steady) {
                const ssize_t n = ::send(client, part.constData(), size_t(part.size()), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::close(client);
    }

    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> quit_ = false;
    std::thread thread_;
};

// A download of an update file as the update window has it (ClassHTTP::Download), from the
// benchmark's own server on the loopback, sending steadily or stalled after its headers.
int Download(const QStringList& args, const QString& temp, qint64 stopAfter)
{
    const bool steady = args.size() == 2 && args[1] == QLatin1String("steady");
    if (args.size() != 2 || (!steady && args[1] != QLatin1String("stalled")))
        return Usage();
    LoopbackServer server(steady);
    if (server.Port() == 0) {
        std::fprintf(stderr, "quarnel-bench: no server on the loopback\n");
        return 1;
    }
    Net::Request request(QStringLiteral("http://127.0.0.1:%1/up20001.txt").arg(server.Port()));
    request.timeoutSeconds = 600;
    request.maxBytes = 2 * DownloadBytes;
    request.toFile = QDir(temp).filePath(QStringLiteral("up20001.txt"));
    StopAfter stop(stopAfter);
    StopProgress progress(stop);
    QElapsedTimer clock;
    clock.start();
    stop.Start();
    const Net::Response response =
        ClassHTTP::Download(request, progress, ClassHTTP::DownloadHeadline, QStringLiteral("up20001.txt"));
    stop.End();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("received: %lld bytes\nfile: %s\n", static_cast<long long>(response.bytes),
                QFileInfo(request.toFile).isFile()
                    ? qPrintable(QStringLiteral("%1 bytes").arg(QFileInfo(request.toFile).size()))
                    : "none");
    if (!response.ok)
        std::printf("told: %s\n", qPrintable(response.error));
    std::fflush(stdout);
    if (stop.Given())
        stop.Report();
    WriteTime(seconds);
    return 0;
}

// The import of every motor the target lacks, as the import window runs it, on the
// working copy of the target; the source is opened for reading as the window's command
// does. With --stop-after, Stop is pressed in the listing or the import, as it falls.
int Import(const QString& working, const QString& target, const QString& sourceFile, bool write,
           const QString& program, qint64 stopAfter)
{
    ClassDB db;
    if (db.OpenDB(working) != ClassDB::Opened) {
        std::fprintf(stderr, "quarnel-bench: %s: the document did not open\n", qPrintable(target));
        return 1;
    }
    ClassDB source;
    if (Exchange::OpenImportSource(source, QFileInfo(sourceFile).absoluteFilePath(), program) != ClassDB::Opened) {
        std::fprintf(stderr, "quarnel-bench: %s: the source did not open\n", qPrintable(sourceFile));
        return 1;
    }
    std::optional<Holdings> before;
    if (stopAfter >= 0)
        before.emplace(working);
    StopAfter stop(stopAfter);
    StopProgress progress(stop);
    QElapsedTimer clock;
    clock.start();
    stop.Start();
    std::vector<int> motors;
    int listed = 0;
    {
        Exchange::Classimport imp(db, source);
        listed = imp.ListMissing(progress, [&](const Exchange::ImportEntry& entry) {
            if (entry.table == Schema::TableId::Motors)
                motors.push_back(entry.sourceId);
        });
        const double listing = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        int imported = 0;
        QStringList notImported;
        // A listing stopped imports nothing, as the window's list waits for the user then.
        if (!progress.Cancelled()) {
            imp.BeginRun(progress);
            for (const int id : motors) {
                if (progress.Cancelled())
                    break;
                const Exchange::Classimport::Outcome outcome = imp.Import(Schema::TableId::Motors, id);
                if (outcome.imported)
                    ++imported;
                else if (!outcome.present)
                    notImported << Exchange::Classimport::NotImportedText(Schema::TableId::Motors, outcome);
                progress.Step(0, QString());
            }
            if (!imp.EndRun()) {
                imported = 0;
                notImported = QStringList{QStringLiteral("The import could not be stored: nothing was imported.")};
            }
        }
        stop.End();
        const double total = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        std::printf("listed: %d\nimported: %d\n", listed, imported);
        for (const QString& line : notImported)
            std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
        std::fprintf(stderr, "listing: %.6f s\nimport: %.6f s\n", listing, total - listing);
        source.CloseDB();
        db.CloseDB();
        if (before) {
            stop.Report();
            Holdings::Compare(*before, Holdings(working));
        }
        if (write) {
            if (const std::string failure = CopyDatabase(working, target); !failure.empty()) {
                std::fprintf(stderr, "quarnel-bench: %s: %s\n", qPrintable(target), failure.c_str());
                return 1;
            }
        }
        WriteTime(total);
    }
    return 0;
}

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's default preferences in a folder of the benchmark's own: the
    // user's preferences are neither read nor written.
    // The copies of runs that were killed are removed here.
    RunFolder temp(QDir::tempPath(), QStringLiteral("quarnel-bench"));
    if (!temp.isValid()) {
        std::fprintf(stderr, "quarnel-bench: no temporary folder for the copy\n");
        return 1;
    }
    const QString config = QDir(temp.path()).filePath(QStringLiteral("config"));
    QDir().mkpath(config);
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qInstallMessageHandler(QuietAfterTime);

    const std::string first = argc > 1 ? argv[1] : "";
    // The runs a user starts with a Stop take --stop-after.
    const bool stoppable = first == "update-list" || first == "backup" || first == "import" || first == "export"
                           || first == "thrust" || first == "tolva" || first == "scan" || first == "recalc"
                           || first == "csv" || first == "download";
    if (first == "merge" || first == "update-list" || first == "backup" || first == "download") {
        QCoreApplication core(argc, argv);
        PointNumbers();
        QStringList args = core.arguments();
        args.removeFirst();
        const qint64 stopAfter = TakeStopAfter(args);
        if (stopAfter < -1 || (stopAfter >= 0 && !stoppable))
            return Usage();
        if (first == "backup")
            return Backup(args, temp.path(), stopAfter);
        if (first == "download")
            return Download(args, temp.path(), stopAfter);
        return Merge(args, temp.path(), first == "update-list", stopAfter);
    }

    App app(argc, argv);
    PointNumbers();
    QStringList args = app.arguments();
    args.removeFirst();
    const qint64 stopAfter = TakeStopAfter(args);
    if (args.size() < 2 || stopAfter < -1 || (stopAfter >= 0 && !stoppable))
        return Usage();
    const QString mode = args[0];
    const QString file = args[1];
    const bool importing = mode == QLatin1String("import");
    const bool csv = mode == QLatin1String("csv");
    const bool browse = mode == QLatin1String("browse") || csv;
    const bool thrust = mode == QLatin1String("thrust");
    const bool tolva = mode == QLatin1String("tolva");
    const bool exporting = mode == QLatin1String("export");
    const bool importList = mode == QLatin1String("import-list");
    const bool updateWindow = mode == QLatin1String("update-window");
    const bool write = importing && args.size() == 4 && args[3] == QLatin1String("--write");
    const bool windowProtocol = updateWindow && args.removeAll(QStringLiteral("--protocol")) > 0;
    const bool sized = importing ? (args.size() == 3 || write)
                       : updateWindow         ? args.size() >= 3
                       : thrust || tolva || importList ? args.size() == 3
                       : browse  ? (args.size() == 2 || args.size() == 3)
                                 : args.size() == 2;
    if (!sized)
        return Usage();
    const bool reopen = mode == QLatin1String("reopen");
    if (!importing && !browse && !thrust && !tolva && !exporting && !importList && !updateWindow
        && mode != QLatin1String("open") && !reopen && mode != QLatin1String("scan") && mode != QLatin1String("recalc"))
        return Usage();
    if ((thrust || tolva) && !QFileInfo(args[2]).isFile()) {
        std::fprintf(stderr, "quarnel-bench: %s: no such file\n", qPrintable(args[2]));
        return 2;
    }
    if (updateWindow)
        for (const QString& f : args.mid(2))
            if (!QFileInfo(f).isFile()) {
                std::fprintf(stderr, "quarnel-bench: %s: no such file\n", qPrintable(f));
                return 2;
            }
    if ((importing || importList) && !QFileInfo(args[2]).isFile()) {
        std::fprintf(stderr, "quarnel-bench: %s: no such database file\n", qPrintable(args[2]));
        return 2;
    }
    const QFileInfo info(file);
    if (!info.isFile()) {
        std::fprintf(stderr, "quarnel-bench: %s: no such database file\n", qPrintable(file));
        return 2;
    }
    // The copy bears the document's name, so that messages and the title name it.
    const QString working = QDir(temp.path()).filePath(info.fileName());
    if (const std::string failure = CopyDatabase(file, working); !failure.empty()) {
        std::fprintf(stderr, "quarnel-bench: %s: %s\n", qPrintable(file), failure.c_str());
        return 1;
    }
    // A write-protected document's copy is write-protected too: the program opens it read-only.
    if (!info.isWritable())
        QFile::setPermissions(working, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    Places::SetAppDir(temp.path());
    ConsoleDialogs console("quarnel-bench");
    SetDialogHost(&console);
    if (importing) {
        ClassDB::SetDefaultErrorSink([&console](const QString& message) { console.Message(message); });
        return Import(working, file, args[2], write, app.ShortVersion(), stopAfter);
    }
    ToolsMenu::AddMenuHandlers(app);
    ComponentEditors::Register();
    app.SetMainWindowFactory([](std::shared_ptr<ClassDB> db) { return new MainWindow(std::move(db)); });
    app.Event_Open();
    if (csv)
        return TableCsv(working, args.value(2, QStringLiteral("DriveSets")), console, stopAfter);
    if (exporting && !MakeRowsOwn(working))
        return 1;
    if (browse)
        return Browse(working, args.value(2, QStringLiteral("DriveSets")));

    MainWindow* window = nullptr;
    if (reopen) {
        // The first opening, with what follows it, then the window closes.
        if (OpenDocument(app, working, window) < 0) {
            std::fprintf(stderr, "quarnel-bench: %s: the document did not open\n", qPrintable(file));
            return 1;
        }
        Settle();
        window->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QElapsedTimer total;
    total.start();
    const double opening = OpenDocument(app, working, window);
    if (opening < 0) {
        std::fprintf(stderr, "quarnel-bench: %s: the document did not open\n", qPrintable(file));
        return 1;
    }
    double seconds = opening;
    if (mode == QLatin1String("open") || reopen) {
        std::fprintf(stderr, "processor: %.6f s (the window's thread, until the first paint)\n", paintProcessor);
        std::fprintf(stderr, "checked: %.6f s (the checks that read the whole file have ended)\n",
                     checksEnded);
        Settle();
        std::fprintf(stderr, "settled: %.6f s (with 0.2 s without events)\n",
                     static_cast<double>(total.nsecsElapsed()) / 1e9);
    } else {
        Settle();
        // What the document holds before the run, to be compared with what it holds after.
        std::optional<Holdings> before;
        if (stopAfter >= 0 && !exporting)
            before.emplace(working);
        if (mode == QLatin1String("scan")) {
            auto* button = window->findChild<QPushButton*>(QStringLiteral("PushScan"));
            if (!button || !button->isEnabled()) {
                std::fprintf(stderr, "quarnel-bench: the Match Prop button is not there\n");
                return 1;
            }
            const double processor = ProcessorSeconds();
            seconds = Step("Match Prop", [button] {
                button->click();
                return true;
            }, stopAfter);
            std::fprintf(stderr, "processor: %.6f s\n", ProcessorSeconds() - processor);
            WriteScanResult(*window);
        } else if (importList) {
            seconds = ImportList(app, *window, args[2], console);
            if (seconds < 0) {
                std::fprintf(stderr, "quarnel-bench: the import window did not list\n");
                return 1;
            }
        } else if (updateWindow) {
            seconds = UpdateWindowRuns(app, *window, args.mid(2), console, file,
                                       QDir(temp.path()).filePath(QStringLiteral("engine")), windowProtocol);
            if (seconds < 0) {
                std::fprintf(stderr, "quarnel-bench: the update window did not apply every file\n");
                return 1;
            }
        } else if (thrust || tolva) {
            seconds = thrust ? Thrust(app, *window, args[2], console, stopAfter)
                             : TolvaImport(app, *window, args[2], console, stopAfter);
            if (seconds < 0) {
                std::fprintf(stderr, "quarnel-bench: the thrust-data windows are not there\n");
                return 1;
            }
        } else if (exporting) {
            seconds = ExportWindow(app, *window, temp.path(), console, stopAfter);
            if (seconds < 0) {
                std::fprintf(stderr, "quarnel-bench: the Data Submission window is not there\n");
                return 1;
            }
        } else {
            // Recalc All is a command of the developers' menu bar, sent to the front window.
            app.InstallMenuBar(Mainmenu::Instance());
            window->activateWindow();
            QApplication::setActiveWindow(window);
            QCoreApplication::processEvents();
            if (app.FrontWindow() != window || !app.HasMenuHandler(window, QStringLiteral("EditRecalcall"))) {
                std::fprintf(stderr, "quarnel-bench: the Recalc All command is not there\n");
                return 1;
            }
            seconds = Step("Recalc All", [&app] {
                app.Dispatch(QStringLiteral("EditRecalcall"));
                return true;
            }, stopAfter);
        }
        if (before)
            Holdings::Compare(*before, Holdings(working));
    }

    // The windows go before the time is written, so that their closing adds nothing after it.
    window->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WriteTime(seconds);
    return 0;
}
