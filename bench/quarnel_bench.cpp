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
//                                   file, script, preference update); output as for merge.
//                                   With --stop-after MS, Stop is pressed once the run has
//                                   gone on for MS ms; on stderr then the longest wait between
//                                   two looks of the run at Stop (a script's reading before its
//                                   first line and its commit's wait among them), the wait after
//                                   the last look to the run's end among them ("longest between
//                                   looks:"), and how long after the press the run ended
//                                   ("stopped:", counted from the press), a script's process
//                                   ended by then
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
//   quarnel-bench backup FILE.qxd   the update run's backup of FILE into a temporary folder;
//                                   its time and the peak of memory against the document's
//                                   size on stderr ("backup:"), and the longest wait between
//                                   two looks of the backup at Stop, the waits before the
//                                   first look and after the last to its end among them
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
//                                   drawn; prints the rows listed on stdout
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
// Each works on a temporary copy of FILE (write-protected when FILE is) with fresh
// preferences, through the program's own open path and commands; message boxes are written to stderr and questions get
// their "other" answer, so that nothing waits for a person. The last line on stderr is
//   time: <seconds> s
// The exit status is 0 on success, 1 when the document cannot be opened or the command
// is not there, 2 for a wrong call.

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
#include "dialogs/BrowseModel.h"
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
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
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

// The thrust-data windows on a Tolva file: the Tolva import, then the collection window's
// reading of the file and its Store. The seconds of the Store; negative when a step failed.
double Thrust(App& app, MainWindow& window, const QString& csv, ConsoleDialogs& console)
{
    console.openAnswer = QFileInfo(csv).absoluteFilePath();
    const auto step = [](const char* what, const std::function<bool()>& run) {
        ResetPeak();
        const long before = ResidentKiB();
        QElapsedTimer clock;
        clock.start();
        const bool ran = run();
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        std::fprintf(stderr, "%s: %.3f s, peak memory %+ld KiB\n", what, seconds, PeakKiB() - before);
        return ran ? seconds : -1.0;
    };
    if (!Command(app, &window, QStringLiteral("FileImportTolvaData")))
        return -1;
    TolvaWindow* tolva = window.findChild<TolvaWindow*>();
    if (!tolva || step("ImportTolvaData", [tolva] {
            tolva->PushFileUpdate->click();
            return true;
        }) < 0)
        return -1;
    std::printf("imported: %d\n", window.db->Count(QStringLiteral("select myid from TolvaData")));
    tolva->close();
    if (!Command(app, &window, QStringLiteral("FileWebEval")))
        return -1;
    PropEvalWindow* eval = window.findChild<PropEvalWindow*>();
    if (!eval || step("Tolva .csv File Eval.", [&app, eval] { return Command(app, eval, QStringLiteral("FileTolvaEval")); }) < 0)
        return -1;
    std::printf("listed: %d\n", eval->ListBox1->model()->rowCount());
    eval->Combo->setEditText(QStringLiteral("bench"));
    const double store = step("Store", [eval] {
        eval->PushSave->click();
        return true;
    });
    std::printf("stored: %s\n", qPrintable(eval->StaticText3->text()));
    std::fflush(stdout);
    return store;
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
int TableCsv(const QString& file, const QString& table, ConsoleDialogs& console)
{
    auto db = std::make_shared<ClassDB>();
    EditBase* browser = OpenBrowser(file, table, db);
    if (!browser)
        return 1;
    const QString target = QFileInfo(file).absoluteDir().filePath(table + QStringLiteral(".csv"));
    console.saveAs = target;
    const int messages = console.messages;
    QElapsedTimer clock;
    clock.start();
    browser->PushTab[0]->click();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const int rows = browser->Model().rowCount();
    CloseBrowser(browser);
    if (console.messages != messages || !QFileInfo(target).isFile()) {
        std::fprintf(stderr, "quarnel-bench: the table file was not written\n");
        return 1;
    }
    std::fprintf(stderr, "table: %s\nrows: %d\nbytes: %lld\n", qPrintable(table), rows,
                 static_cast<long long>(QFileInfo(target).size()));
    WriteTime(seconds);
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: quarnel-bench open|reopen|scan|recalc FILE.qxd\n"
                         "       quarnel-bench merge DATABASE UPDATEFILE... [--conflicts discard|replace] [--write] [--protocol]\n"
                         "       quarnel-bench update-list DATABASE FILE... [--conflicts discard|replace] [--write] [--protocol]\n"
                         "                   [--stop-after MS]\n"
                         "       quarnel-bench update-window DATABASE FILE... [--protocol]\n"
                         "       quarnel-bench import TARGET.qxd SOURCE.qxd [--write]\n"
                         "       quarnel-bench import-list TARGET.qxd SOURCE.qxd\n"
                         "       quarnel-bench browse|csv FILE.qxd [TABLE]\n"
                         "       quarnel-bench thrust FILE.qxd TOLVA.csv\n"
                         "       quarnel-bench export FILE.qxd\n"
                         "       quarnel-bench backup FILE.qxd\n");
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
int Merge(const QStringList& args, const QString& temp, bool asList)
{
    QStringList files;
    Exchange::ConflictAnswer answer = Exchange::ConflictAnswer::Discard;
    bool write = false, everyRow = false;
    qint64 stopAfter = -1;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--write")) {
            write = true;
        } else if (args[i] == QLatin1String("--stop-after") && asList && i + 1 < args.size()) {
            bool number = false;
            stopAfter = args[++i].toLongLong(&number);
            if (!number || stopAfter < 0)
                return Usage();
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
    if (asList) {
        Exchange::UpdateHooks hooks;
        hooks.protocol = update.protocol;
        hooks.message = [](const QString& m) { std::fprintf(stderr, "quarnel-bench: %s\n", qPrintable(m)); };
        // Stop pressed after a while: how long the run waits between two looks at it, and
        // how long it goes on once it is pressed (from the press itself, not from the
        // first look after it, which may come much later).
        qint64 lastLook = -1, longest = 0;
        bool heard = false;
        const qint64 pressed = stopAfter * 1000000;
        if (stopAfter >= 0)
            hooks.stopAsked = [&] {
                const qint64 now = clock.nsecsElapsed();
                if (lastLook >= 0)
                    longest = std::max(longest, now - lastLook);
                lastLook = now;
                heard = heard || now >= pressed;
                return heard;
            };
        // Success is every file of the list applied.
        const Exchange::UpdateRunResult run = Exchange::ApplyDownloadList(db, update, names.join(QLatin1Char('\n')), hooks);
        merged = run.ran && run.failed == 0 && !run.stopped;
        if (stopAfter >= 0) {
            // The wait after the last look counts too: the run may have gone on long after it.
            if (lastLook >= 0)
                longest = std::max(longest, clock.nsecsElapsed() - lastLook);
            std::fprintf(stderr, "longest between looks: %.1f ms\n", double(longest) / 1e6);
            if (clock.nsecsElapsed() >= pressed)
                std::fprintf(stderr, "stopped: %.1f ms after the press\n", double(clock.nsecsElapsed() - pressed) / 1e6);
        }
    } else {
        merged = Exchange::MergeUpdateFiles(update, files);
    }
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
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

// The update run's backup of the document, into the temporary folder: its time and the
// peak of the program's memory against the document's size (the memory must not grow
// with the document).
int Backup(const QStringList& args, const QString& temp)
{
    if (args.size() != 2)
        return Usage();
    ClassDB db;
    if (db.OpenDB(args[1]) != ClassDB::Opened)
        return 1;
    const long before = ResidentKiB();
    ResetPeak();
    QElapsedTimer clock, sinceLook;
    clock.start();
    sinceLook.start();
    // Stop is looked at as a window looks at it, and never pressed.
    qint64 longestNs = 0;
    int looks = 0;
    const std::function<bool()> stopAsked = [&] {
        longestNs = std::max(longestNs, sinceLook.nsecsElapsed());
        ++looks;
        sinceLook.start();
        return false;
    };
    const QString failed = Exchange::MakeBackup(db, QDir(temp).filePath(QStringLiteral("copy.bak")), stopAsked);
    longestNs = std::max(longestNs, sinceLook.nsecsElapsed());
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (!failed.isEmpty()) {
        std::fprintf(stderr, "quarnel-bench: the backup failed: %s\n", qPrintable(failed));
        return 1;
    }
    std::fprintf(stderr, "backup: %.3f s, peak memory %+ld KiB for a document of %lld KiB\n", seconds,
                 PeakKiB() - before, QFileInfo(args[1]).size() / 1024);
    std::fprintf(stderr, "longest between looks: %.1f ms (%d looks)\n", static_cast<double>(longestNs) / 1e6, looks);
    return 0;
}

// The developer's update-file export of every component row of a copy of the document,
// marked first as "Alle markieren" marks them (every drive of a motor with it).
int Export(const QStringList& args, const QString& temp)
{
    if (args.size() != 2)
        return Usage();
    const QString database = args[1];
    if (!QFileInfo(database).isFile()) {
        std::fprintf(stderr, "quarnel-bench: %s: no such database file\n", qPrintable(database));
        return 2;
    }
    ClassDB db;
    if (!OpenForWriting(db, database, temp))
        return 1;
    using T = Schema::TableId;
    std::vector<Exchange::RowRef> rows;
    for (T table : {T::Batteries, T::ESC, T::Gear, T::Props, T::Stators, T::Motors}) {
        RowStream row(db, QStringLiteral("select myid from ") + Schema::NameOf(table));
        while (row.Next())
            rows.emplace_back(table, row.Int(0));
    }
    if (!Exchange::SetMarks(db, rows, true, true))
        return 1;
    QElapsedTimer clock;
    clock.start();
    Exchange::MarkedLines lines;
    const QString error = Exchange::WriteUpdateFile(db, QDir(temp).filePath(QStringLiteral("up20001.csv")), lines);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (!error.isEmpty())
        std::fprintf(stderr, "quarnel-bench: %s\n", qPrintable(error));
    std::printf("rows: %d\n", lines.total);
    std::fflush(stdout);
    db.CloseDB();
    WriteTime(seconds);
    return error.isEmpty() ? 0 : 1;
}

// The import of every motor the target lacks, as the import window runs it, on the
// working copy of the target; the source is opened for reading as the window's command does.
int Import(const QString& working, const QString& target, const QString& sourceFile, bool write,
           const QString& program)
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
    QElapsedTimer clock;
    clock.start();
    std::vector<int> motors;
    int listed = 0;
    {
        Exchange::Classimport imp(db, source);
        listed = imp.ListMissing(NoProgress::Shared(), [&](const Exchange::ImportEntry& entry) {
            if (entry.table == Schema::TableId::Motors)
                motors.push_back(entry.sourceId);
        });
        const double listing = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        int imported = 0;
        QStringList notImported;
        imp.BeginRun();
        for (const int id : motors) {
            const Exchange::Classimport::Outcome outcome = imp.Import(Schema::TableId::Motors, id);
            if (outcome.imported)
                ++imported;
            else if (!outcome.present)
                notImported << Exchange::Classimport::NotImportedText(Schema::TableId::Motors, outcome);
        }
        if (!imp.EndRun()) {
            imported = 0;
            notImported = QStringList{QStringLiteral("The import could not be stored: nothing was imported.")};
        }
        const double total = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        std::printf("listed: %d\nimported: %d\n", listed, imported);
        for (const QString& line : notImported)
            std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
        std::fprintf(stderr, "listing: %.6f s\nimport: %.6f s\n", listing, total - listing);
        source.CloseDB();
        db.CloseDB();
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

    if (argc > 1 && (std::string(argv[1]) == "merge" || std::string(argv[1]) == "update-list")) {
        QCoreApplication core(argc, argv);
        PointNumbers();
        QStringList args = core.arguments();
        args.removeFirst();
        return Merge(args, temp.path(), args[0] == QLatin1String("update-list"));
    }
    if (argc > 1 && std::string(argv[1]) == "backup") {
        QCoreApplication core(argc, argv);
        QStringList args = core.arguments();
        args.removeFirst();
        return Backup(args, temp.path());
    }
    if (argc > 1 && std::string(argv[1]) == "export") {
        QCoreApplication core(argc, argv);
        PointNumbers();
        QStringList args = core.arguments();
        args.removeFirst();
        return Export(args, temp.path());
    }

    App app(argc, argv);
    PointNumbers();
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.size() < 2)
        return Usage();
    const QString mode = args[0];
    const QString file = args[1];
    const bool importing = mode == QLatin1String("import");
    const bool csv = mode == QLatin1String("csv");
    const bool browse = mode == QLatin1String("browse") || csv;
    const bool thrust = mode == QLatin1String("thrust");
    const bool importList = mode == QLatin1String("import-list");
    const bool updateWindow = mode == QLatin1String("update-window");
    const bool write = importing && args.size() == 4 && args[3] == QLatin1String("--write");
    const bool windowProtocol = updateWindow && args.removeAll(QStringLiteral("--protocol")) > 0;
    const bool sized = importing ? (args.size() == 3 || write)
                       : updateWindow         ? args.size() >= 3
                       : thrust || importList ? args.size() == 3
                       : browse  ? (args.size() == 2 || args.size() == 3)
                                 : args.size() == 2;
    if (!sized)
        return Usage();
    const bool reopen = mode == QLatin1String("reopen");
    if (!importing && !browse && !thrust && !importList && !updateWindow && mode != QLatin1String("open") && !reopen
        && mode != QLatin1String("scan") && mode != QLatin1String("recalc"))
        return Usage();
    if (thrust && !QFileInfo(args[2]).isFile()) {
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
        return Import(working, file, args[2], write, app.ShortVersion());
    }
    ToolsMenu::AddMenuHandlers(app);
    ComponentEditors::Register();
    app.SetMainWindowFactory([](std::shared_ptr<ClassDB> db) { return new MainWindow(std::move(db)); });
    app.Event_Open();
    if (csv)
        return TableCsv(working, args.value(2, QStringLiteral("DriveSets")), console);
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
        QElapsedTimer clock;
        if (mode == QLatin1String("scan")) {
            auto* button = window->findChild<QPushButton*>(QStringLiteral("PushScan"));
            if (!button || !button->isEnabled()) {
                std::fprintf(stderr, "quarnel-bench: the Match Prop button is not there\n");
                return 1;
            }
            const double processor = ProcessorSeconds();
            clock.start();
            button->click();
            const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            std::fprintf(stderr, "processor: %.6f s\n", ProcessorSeconds() - processor);
            WriteScanResult(*window);
            seconds = elapsed;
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
        } else if (thrust) {
            seconds = Thrust(app, *window, args[2], console);
            if (seconds < 0) {
                std::fprintf(stderr, "quarnel-bench: the thrust-data windows are not there\n");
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
            clock.start();
            app.Dispatch(QStringLiteral("EditRecalcall"));
            seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        }
    }

    // The windows go before the time is written, so that their closing adds nothing after it.
    window->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WriteTime(seconds);
    return 0;
}
