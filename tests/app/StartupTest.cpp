// Start-up, opening database documents and creating new ones.

#include "AppFixture.h"
#include "core/ClassDB.h"
#include "core/Globals.h"
#include "core/Places.h"
#include "core/Prefs.h"
#include "core/TempFiles.h"
#include "core/Threads.h"
#include "exchange/ClassHTTP.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SQLiteCpp/Database.h>

namespace {

using Answer = DialogHost::Answer;

// Stands for the main window: keeps its database and reports its motor picker's changes.
class FakeDocumentWindow final : public QMainWindow {
public:
    // The picker is filled before its signal is connected. Adding the first item to an empty combo
    // box selects it, so the row with 10 is already current when recording begins, and that
    // automatic choice does not appear in `picked`.
    explicit FakeDocumentWindow(std::shared_ptr<ClassDB> database) : db(std::move(database))
    {
        // Closing the window deletes it, but through a deferred event. A test that needs the
        // window and its database gone has to send the DeferredDelete events after `close()`.
        setAttribute(Qt::WA_DeleteOnClose);
        PopupMotors = new QComboBox(this);
        PopupMotors->setObjectName("PopupMotors");
        for (int tag : {10, 20, 30})
            PopupMotors->addItem(QString("drive %1").arg(tag), tag);
        // The separator takes a row of its own, so the rows are 0 to 2 for the drives, 3 for the
        // separator and 4 for the entry whose data is 0.
        PopupMotors->insertSeparator(PopupMotors->count());
        PopupMotors->addItem("New motor", 0);
        connect(PopupMotors, &QComboBox::currentIndexChanged, this,
                [this](int row) { picked << PopupMotors->itemData(row).toInt(); });
    }
    // The window shares ownership of the connection, so the database stays open at least as long
    // as the window exists.
    std::shared_ptr<ClassDB> db;
    QComboBox* PopupMotors;
    // The data values of the rows that became current, in order. Selecting the row that is already
    // current sends no signal and adds nothing here.
    QList<int> picked;
};

// Fixture for tests that open documents. It gives the application a factory that makes fake
// windows and notes each one in `opened`, so a test can count the windows and look inside them
// while the application runs its real opening code.
class Startup : public AppTest {
protected:
    Startup()
    {
        app->SetMainWindowFactory([this](std::shared_ptr<ClassDB> db) {
            auto* w = new FakeDocumentWindow(std::move(db));
            opened.push_back(w);
            return w;
        });
    }
    // The factory captures this fixture, which is destroyed after each test. Taking the factory
    // away first keeps the application from calling into a fixture that no longer exists.
    ~Startup() override { app->SetMainWindowFactory({}); }

    // A new database document with one motor and drives and points of a motor that is gone.
    QString MakeDocument(const QString& name)
    {
        // The file lies in the test's temporary folder. EXPECT is used in this helper because the
        // ASSERT macros return without a value and cannot be used in a function that returns a
        // string.
        const QString path = TempPath(name);
        ClassDB db;
        EXPECT_TRUE(db.NewDB(path));
        EXPECT_TRUE(db.Execute("insert into Motors (myid, Name, mgear_id, mesc_id) values (1, 'Kept', 1, 0)"));
        // Each text fills the first three columns at once: "20, 'Orphan', 2" gives myid 20, that
        // name and mot_id 2. Only motor 1 exists, so drive 10 has its motor and drive 20 does not.
        for (const char* drive : {"10, 'Kept', 1", "20, 'Orphan', 2"})
            EXPECT_TRUE(db.Execute(QStringLiteral("insert into DriveSets (myid, Name, mot_id, esc_id, bat_id, gear_id, "
                                                  "prop_id) values (%1, 0, 1, 1, 0)")
                                       .arg(drive)));
        // Row 1 belongs to the existing motor 1, the next one to motor 5, which was never
        // inserted. After tidying, one MData row must remain.
        EXPECT_TRUE(db.Execute("insert into MData (myid, motor_id, prop_id) values (1, 1, 0)"));
        EXPECT_TRUE(db.Execute("insert into MData (myid, motor_id, prop_id) values (2, 5, 0)"));
        // The connection is closed before the path is handed out, so callers can open, damage or
        // lock the file without this one in the way.
        db.CloseDB();
        return path;
    }

    // Gives null both when no window was opened and when the widget is of another class, so one
    // check against null covers both.
    FakeDocumentWindow* Window(QWidget* w) { return dynamic_cast<FakeDocumentWindow*>(w); }

    // An entry turns null when its window is deleted but stays in the list. The size therefore
    // counts the windows made, not those still open.
    std::vector<QPointer<FakeDocumentWindow>> opened;
};

// The start makes the one update client, a new one at each start; the program's end
// lets it go.
TEST_F(Startup, TheStartMakesTheOneUpdateClient)
{
    // Weak pointers let the test watch the clients without keeping them alive. If it held shared
    // ones, `expired()` could never show that the application let the earlier client go.
    std::vector<std::weak_ptr<ClassHTTP>> made;
    app->SetUpdateClientFactory([&made] {
        auto client = std::make_shared<ClassHTTP>();
        made.push_back(client);
        return client;
    });
    app->Event_Open();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(Globals::chttp, made[0].lock().get());
    app->Event_Open();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_TRUE(made[0].expired());
    EXPECT_EQ(Globals::chttp, made[1].lock().get());
    // With an empty factory the next start makes no client. The client of the start before must
    // not stay behind in `Globals::chttp`.
    app->SetUpdateClientFactory({});
    app->Event_Open();
    EXPECT_EQ(Globals::chttp, nullptr);
}

// Three starts in a row, each building on the state the one before left: first without saved
// preferences, then with a saved file, then as a developer build with a preferences file of its
// own.
TEST_F(Startup, FirstStartWritesDefaultsOpensReadmeAndInstallsTheUserBar)
{
    const QString readme = WriteFile("Readme.html", "<html></html>");
    app->SetLongVersion("Quarnel 9.1");
    app->Event_Open();
    EXPECT_FALSE(Globals::DevVersion);
    EXPECT_FALSE(Globals::spezVersion);
    EXPECT_EQ(app->InstalledMenuBar(), UserMenu::Instance());
    EXPECT_EQ(dialogs.Texts("document"), QStringList({readme}));
    EXPECT_EQ(Prefs::Text(Prefs::Key::file), "QXbase.qxd");

    // A later start of the same version with DoSave on: no Readme.
    EXPECT_TRUE(Prefs::Set(Prefs::Key::DoSave, true));
    // Setting the value changes it in memory. Writing it to disk is what lets the next start read
    // DoSave back as true.
    Globals::SaveThePrefs();
    dialogs.Clear();
    app->Event_Open();
    EXPECT_TRUE(Globals::DoSave);
    EXPECT_TRUE(dialogs.Texts("document").isEmpty());

    // A developer build keeps the developer bar and reads its own preferences file.
    app->InstallMenuBar(Mainmenu::Instance());
    // The words in the version text decide the kind of build: "developer" and "Spezial" turn on
    // the two flags that were false for plain "Quarnel 9.1".
    app->SetLongVersion("Quarnel 9.1 developer Spezial");
    app->Event_Open();
    EXPECT_TRUE(Globals::DevVersion);
    EXPECT_TRUE(Globals::spezVersion);
    EXPECT_EQ(app->InstalledMenuBar(), Mainmenu::Instance());
    EXPECT_TRUE(Globals::PrefsFilePath().endsWith("QuarnelDev Preferences"));
    // DoSave was saved as true in the other preferences file. Reading false here shows that the
    // developer build did not take its settings from that one.
    EXPECT_FALSE(Globals::DoSave);
}

// Puts four kinds of unsuitable things in the place of the preferences file, one after the other.
// Each start must give one message, fall back to the defaults and refuse to save over what is
// there.
TEST_F(Startup, OnlyARegularPreferencesFileOfBoundedSizeIsReadAndAnOtherIsLeftAsItIs)
{
    app->SetLongVersion("Quarnel 9.1");
    const QString path = Globals::PrefsFilePath();
    // The folder may not exist yet, and neither a pipe nor a link can be made in a missing folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString name = QFileInfo(path).fileName();
    // `what` labels a failure, `make` puts the thing at the path, and `says` is the part of the
    // expected message that differs between the cases.
    const struct {
        const char* what;
        std::function<void()> make;
        const char* says;
    } cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }, "is not a regular file"},
        {"a link to an endless device", [&] { ASSERT_TRUE(QFile::link("/dev/zero", path)); }, "is not a regular file"},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); }, "is not a regular file"},
        {"a huge file", [&] {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // 5 << 20 is 5242880 bytes, which is above the 4 MB named in the message. Resizing
             // sets the length without writing that much data.
             ASSERT_TRUE(f.resize(5 << 20));
         }, "is larger than 4 MB"},
    };
    for (const auto& c : cases) {
        // Clears what the case before left. `QFile::remove` takes files, pipes and the link itself
        // but not a folder, which the recursive removal handles. In the first round both may find
        // nothing.
        QFile::remove(path);
        QDir(path).removeRecursively();
        // An ASSERT inside `make` leaves only that lambda. The failure is recorded, but the loop
        // goes on with the rest of this case.
        c.make();
        const QFileInfo before(path);
        dialogs.Clear();
        app->Event_Open();
        EXPECT_EQ(dialogs.Messages(),
                  QStringList({QString("The preferences file \"%1\" %2. Quarnel starts with its default settings "
                                       "and leaves the file as it is.")
                                   .arg(name, c.says)}))
            << c.what;
        EXPECT_EQ(Prefs::Text(Prefs::Key::file), "QXbase.qxd") << c.what;
        // Saving must fail as long as the start has refused the file. Otherwise the defaults in
        // memory would replace something the user put there.
        EXPECT_FALSE(Globals::SaveThePrefs()) << c.what;
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink()) << c.what;
        EXPECT_EQ(after.isDir(), before.isDir()) << c.what;
        EXPECT_EQ(after.size(), before.size()) << c.what;
    }
    // Once the file is gone, the next start saves a regular one and reads it again.
    QFile::remove(path);
    app->Event_Open();
    EXPECT_TRUE(Prefs::Set(Prefs::Key::DoSave, true));
    ASSERT_TRUE(Globals::SaveThePrefs());
    dialogs.Clear();
    app->Event_Open();
    EXPECT_TRUE(Globals::DoSave);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

// No file is scripted, so the file dialog counts as cancelled. The log then holds three steps in
// order: the file dialog, the message offering the download, and the website opened because that
// message was answered with its default button.
TEST_F(Startup, MissingDefaultDocumentIsAskedForAndCancelQuits)
{
    Globals::SetDefaultPrefs();
    dialogs.answers = {Answer::Default};
    app->Event_NewDocument();
    // The entries are read by index below, so a wrong number of them must end the test here.
    ASSERT_EQ(dialogs.log.size(), 3u);
    EXPECT_EQ(dialogs.log[0].kind, "open");
    EXPECT_EQ(dialogs.log[0].text, "Select the database file");
    EXPECT_EQ(dialogs.log[0].explanation, "QXDatabase");
    // For a file dialog the log keeps the starting folder in the first place of `buttons`.
    // `value(0)` gives an empty text instead of failing if the list is empty.
    EXPECT_EQ(dialogs.log[0].buttons.value(0), Places::AppDir());
    EXPECT_EQ(dialogs.log[1].text, QString("You may download the database file from ") + BuildInfo::WebsiteName + ".");
    EXPECT_EQ(dialogs.log[2].kind, "url");
    EXPECT_EQ(dialogs.log[2].text, BuildInfo::Website);
    EXPECT_TRUE(app->QuitRequested());
    EXPECT_TRUE(opened.empty());
}

// Here the default name is found without asking. The preference starts as the bare "QXbase.qxd"
// and must hold the absolute path once the document is open.
TEST_F(Startup, DefaultDocumentBesideTheProgramOpensOnTheLastDrive)
{
    const QString path = MakeDocument("QXbase.qxd");
    Globals::SetDefaultPrefs();
    // Drive 20 is the one whose motor is missing, so its row leaves the database at opening. The
    // fake picker has fixed rows and still offers 20, which keeps the two checks below independent
    // of each other.
    EXPECT_TRUE(Prefs::Set(Prefs::Key::drv_id, 20));
    // Set to true beforehand so that finding it false afterwards proves that opening a document
    // resets it.
    Globals::HasLookedForUpdate = true;
    app->Event_NewDocument();
    ASSERT_EQ(opened.size(), 1u);
    FakeDocumentWindow* w = opened[0];
    EXPECT_EQ(w->windowTitle(), "Quarnel: QXbase.qxd");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(Prefs::Text(Prefs::Key::file), QFileInfo(path).absoluteFilePath());
    EXPECT_TRUE(Globals::IsOpen);
    EXPECT_FALSE(Globals::HasLookedForUpdate);
    EXPECT_TRUE(app->quitOnLastWindowClosed());
    // The picker stood on 10, so moving to 20 is one change. A second entry would mean that the
    // drive was loaded twice.
    EXPECT_EQ(w->picked, QList<int>({20}));
    // The rows of the motor that is gone are deleted, the others kept.
    EXPECT_EQ(w->db->Count("select myid from DriveSets"), 1);
    EXPECT_EQ(w->db->GetID("select myid from DriveSets"), 10);
    EXPECT_EQ(w->db->Count("select myid from MData"), 1);
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(Startup, TheLastDriveLoadsEvenWhenItsRowIsSelectedAlready)
{
    const QString path = MakeDocument("first.qxd");
    // The picker already stands on the row with 10, so selecting it again would send no signal by
    // itself. One recorded 10 shows that the drive is loaded all the same, and only once.
    EXPECT_TRUE(Prefs::Set(Prefs::Key::drv_id, 10));
    FakeDocumentWindow* w = Window(app->Event_OpenDocument(path));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->picked, QList<int>({10}));
    // No drive of that id: the row in the middle of the list.
    EXPECT_TRUE(Prefs::Set(Prefs::Key::drv_id, std::nullopt));
    w = Window(app->Event_OpenDocument(MakeDocument("second.qxd")));
    ASSERT_NE(w, nullptr);
    // Of the three drive rows 10, 20 and 30 the middle one is 20. The separator and the last entry
    // do not shift the choice.
    EXPECT_EQ(w->picked, QList<int>({20}));
}

// Covers documents handed over directly. A wrong path or ending is passed over in silence here,
// while the same kinds of file chosen through the menu each get a message, as a later test checks.
TEST_F(Startup, OnlyDatabaseDocumentsThatPassTheSchemaCheckOpen)
{
    Globals::SetDefaultPrefs();
    const QString before = Prefs::Text(Prefs::Key::file);
    // Not found, a folder, another file type: nothing, not even a message.
    EXPECT_EQ(app->Event_OpenDocument(TempPath("missing.qxd")), nullptr);
    QDir().mkpath(TempPath("folder.qxd"));
    EXPECT_EQ(app->Event_OpenDocument(TempPath("folder.qxd")), nullptr);
    // A sound database under a name ending in ".txt". It is turned away for its name, not its
    // content.
    const QString text = MakeDocument("drives.txt");
    EXPECT_EQ(app->Event_OpenDocument(text), nullptr);
    EXPECT_TRUE(dialogs.log.empty());

    // A database of another structure: one message, no window, the preference kept.
    const QString foreign = MakeDocument("foreign.qxd");
    {
        ClassDB db;
        ASSERT_EQ(db.OpenDB(foreign), ClassDB::Opened);
        // One missing table is enough to fail the structure check. The block around this closes
        // the connection before the application opens the file.
        db.Execute("drop table Props");
        db.CloseDB();
    }
    EXPECT_EQ(app->Event_OpenDocument(foreign), nullptr);
    EXPECT_EQ(dialogs.Messages(), QStringList({"Database structure not compatible"}));
    EXPECT_EQ(Prefs::Text(Prefs::Key::file), before);
    EXPECT_TRUE(opened.empty());

    // A generic database document (.rbd) opens like the program's own.
    const QString generic = MakeDocument("generic.rbd");
    QWidget* w = app->Event_OpenDocument(generic);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Quarnel: generic.rbd");
}

// The characters "=" and ";" cannot be part of a stored preference value. Such a document must
// still open. Only remembering it for the next start fails, with a message that ends in its full
// path.
TEST_F(Startup, ADocumentPathThePreferencesCannotHoldOpensAndSaysSo)
{
    Globals::SetDefaultPrefs();
    const QString plain = MakeDocument("plain.qxd");
    ASSERT_NE(app->Event_OpenDocument(plain), nullptr);
    EXPECT_EQ(Prefs::Text(Prefs::Key::file), QFileInfo(plain).absoluteFilePath());
    EXPECT_TRUE(dialogs.log.empty());

    for (const char* name : {"a=b.qxd", "a;b.qxd"}) {
        dialogs.Clear();
        const QString path = MakeDocument(name);
        EXPECT_NE(app->Event_OpenDocument(path), nullptr) << name;
        ASSERT_EQ(dialogs.Messages().size(), 1u) << name;
        EXPECT_TRUE(dialogs.Messages()[0].startsWith("Quarnel cannot remember this document for the next start"));
        EXPECT_TRUE(dialogs.Messages()[0].endsWith(QFileInfo(path).absoluteFilePath()));
        // The document remembered before stays, and the entries stay whole.
        EXPECT_EQ(Prefs::Text(Prefs::Key::file), QFileInfo(plain).absoluteFilePath()) << name;
        // An entry unrelated to the path keeps its value, so the refused text has not broken up
        // the stored entries.
        EXPECT_EQ(Prefs::Text(Prefs::Key::MainHeight), "800");
    }
}

TEST_F(Startup, EveryDocumentGetsItsOwnWindowAndAnOpenOneComesToTheFront)
{
    const QString a = MakeDocument("a.qxd");
    const QString b = MakeDocument("b.qxd");
    FakeDocumentWindow* wa = Window(app->Event_OpenDocument(a));
    FakeDocumentWindow* wb = Window(app->Event_OpenDocument(b));
    ASSERT_TRUE(wa && wb);
    EXPECT_NE(wa->db, wb->db);
    EXPECT_EQ(wb->windowTitle(), "Quarnel: b.qxd");
    // The same document again: its window, not a second connection.
    EXPECT_EQ(app->Event_OpenDocument(QDir(dir.path()).filePath("./a.qxd")), wa);
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(Startup, StartWithADocumentOrWithoutAny)
{
    // A document named on the command line opens instead of the default.
    const QString doc = MakeDocument("given.qxd");
    // The first argument stands for the program's own name, and the document follows it.
    app->Start({"quarnel", doc});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->windowTitle(), "Quarnel: given.qxd");
    // Passes when there is no bar window at all as well as when there is one that is hidden.
    EXPECT_FALSE(app->BarWindow() && app->BarWindow()->isVisible());
}

// What a run of the program that was killed left in the temporary folder (a typed select's
// rows, statements handed to a script's process) goes as the program starts again. What a
// program still running keeps, or still holds, stays, and so does everything else there,
// whatever its name: the user's own files and folders, also those named as the program
// names its own but for a letter, an ending or a number.
TEST_F(Startup, WhatAKilledRunLeftInTheTemporaryFolderGoesAtTheNextStart)
{
    const QString folder = TempPath("tmp");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The old value is kept so that the last line of the test can put it back for the tests that
    // follow in this process.
    const QByteArray systemTemp = qgetenv("TMPDIR");
    // Points the temporary folder of this process at an empty one, so the cleaning at start meets
    // the files made here and nothing of the real temporary folder.
    qputenv("TMPDIR", folder.toLocal8Bit());
    // Two real processes supply process ids for the file names. One is killed before the start and
    // the other lives through the whole test.
    QProcess killed, running;
    for (QProcess* program : {&killed, &running}) {
        program->start("sleep", {"600"});
        ASSERT_TRUE(program->waitForStarted());
    }
    // A file of each kind the program keeps while it works, named after `program` as the
    // program names it.
    const auto kept = [&](const QProcess& program, const char* letters) {
        QStringList files;
        for (const TempFiles::Kind kind : {TempFiles::SelectRows, TempFiles::Statements})
            files << WriteFile(QString("tmp/%1-%2-%3%4").arg(kind.prefix).arg(program.processId()).arg(letters)
                                   .arg(kind.ending),
                               "rows");
        return files;
    };
    QStringList ofKilled = kept(killed, "Ab12Cd");
    const QStringList ofRunning = kept(running, "Ab12Cd");
    // A killed one whose parent has not yet taken note of its end.
    const pid_t unreaped = ::fork();
    ASSERT_GE(unreaped, 0);
    // The child only waits for its signal. Should `pause` return, `_exit` ends it at once, without
    // running the rest of the test or the cleanup that belongs to the parent.
    if (unreaped == 0) {
        ::pause();
        ::_exit(0);
    }
    for (const TempFiles::Kind kind : {TempFiles::SelectRows, TempFiles::Statements})
        ofKilled << WriteFile(QString("tmp/%1-%2-Zz12Cd%3").arg(kind.prefix).arg(unreaped).arg(kind.ending), "rows");
    ::kill(unreaped, SIGKILL);
    // Waits up to ten seconds for the state Z, which follows the bracketed command name in the
    // stat file. Such a process has ended but its id still exists, so a mere test for the id would
    // take it for a running one.
    ASSERT_TRUE(WaitFor([&] {
        QFile stat(QString("/proc/%1/stat").arg(unreaped));
        return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z");
    }, 10000));
    // One the killed run made, which another program still holds.
    const QStringList held = kept(killed, "Held01");
    std::vector<std::unique_ptr<QFile>> holds;
    for (const QString& file : held) {
        // The lock belongs to the open file, so each QFile has to stay alive for as long as its
        // file counts as held. They are kept by pointer because a QFile cannot be copied.
        holds.push_back(std::make_unique<QFile>(file));
        ASSERT_TRUE(holds.back()->open(QIODevice::ReadOnly));
        // A shared lock conflicts with an exclusive one even when both are taken in the same
        // process through separate opens. That lets the test play the part of the other program.
        ASSERT_EQ(::flock(int(holds.back()->handle()), LOCK_SH), 0);
    }
    // Read while the process still runs, since QProcess reports 0 as the id once it has finished.
    const QString pid = QString::number(killed.processId());
    QStringList others;
    // Each name misses the pattern in some respect: a dot in place of the hyphen, no ending or an
    // extra one, five or seven letters in place of six, or a 0 before the process id. Several
    // carry the killed process's own id, so the id alone must not be enough.
    for (const QString& name :
         {QString("quarnel-select.Ab12Cd"), QString("quarnel-select-notes.txt"), QString("quarnel-select-999999-abcdef"),
          QString("quarnel-select-999995-Abc123.tmp"), QString("quarnel-statements-999997-Keep01.sql.txt"),
          "quarnel-select-" + pid + "-Ab12Cd", "quarnel-select-" + pid + "-Ab12C.rows",
          "quarnel-statements-" + pid + "-Ab12Cde.sql", "quarnel-statements-0" + pid + "-Ab12Cd.sql"})
        others << WriteFile("tmp/" + name, "the user's");
    // The second name fits the pattern completely but belongs to a folder. The file inside it
    // shows whether the folder was emptied.
    for (const QString& name : {QString("quarnel-statements-999998-keepme"), "quarnel-statements-" + pid + "-Fold01.sql"}) {
        ASSERT_TRUE(QDir().mkpath(QDir(folder).filePath(name)));
        others << WriteFile("tmp/" + name + "/data.txt", "the user's");
    }
    ASSERT_TRUE(QDir().mkpath(TempPath("mine")));
    const QString elsewhere = WriteFile("mine/notes.rows", "the user's");
    // The link's name fits the pattern too, while its target lies outside the temporary folder.
    // Both the link and the file it points to must survive.
    const QString link = QString("%1/quarnel-select-%2-Link01.rows").arg(folder, pid);
    ASSERT_TRUE(QFile::link(elsewhere, link));
    ::kill(pid_t(killed.processId()), SIGKILL);
    // Waiting also collects the ended process, so its id is really gone before the start looks for
    // it. This is the ordinary case, unlike the uncollected child above.
    ASSERT_TRUE(killed.waitForFinished());

    app->Start({"quarnel", MakeDocument("again.qxd")});
    for (const QString& file : ofKilled)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    for (const QString& file : ofRunning + held)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    for (const QString& file : others)
        EXPECT_EQ(Bytes(file), "the user's") << file.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Bytes(elsewhere), "the user's");
    ::waitpid(unreaped, nullptr, 0);

    // Once let go, what the killed run made goes at the next start; nothing else does.
    holds.clear();
    app->Start({"quarnel", MakeDocument("once more.qxd")});
    for (const QString& file : held)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    for (const QString& file : others)
        EXPECT_EQ(Bytes(file), "the user's") << file.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    running.kill();
    running.waitForFinished();
    qputenv("TMPDIR", systemTemp);
}

TEST_F(Startup, AFailedStartKeepsTheMenuBarReachable)
{
    // The default document exists under the expected name but is not a database, so a start
    // without arguments finds it and fails to open it.
    const QString foreign = WriteFile("QXbase.qxd", "not a database");
    app->Start({"quarnel"});
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(app->QuitRequested());
    ASSERT_NE(app->BarWindow(), nullptr);
    EXPECT_TRUE(app->BarWindow()->isVisible());
    // Opening a document from there puts its window in place of the bar.
    app->Event_OpenDocument(MakeDocument("good.qxd"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_FALSE(app->BarWindow()->isVisible());
}

TEST_F(Startup, QuitClosesEveryWindowUnlessOneRefuses)
{
    // A guarded pointer, because the window deletes itself when it is closed and a plain one could
    // then point to freed memory.
    QPointer<QWidget> document = app->Event_OpenDocument(MakeDocument("quit.qxd"));
    ASSERT_TRUE(document);
    // Stands for an editor that the user does not want to leave. Ignoring the close event keeps
    // the widget open and must stop the whole quitting.
    class Refusing final : public QWidget {
    protected:
        void closeEvent(QCloseEvent* event) override { event->ignore(); }
    };
    auto editor = std::make_unique<Refusing>();
    editor->show();
    app->Dispatch("AblageBeenden");
    EXPECT_FALSE(app->QuitRequested());
    EXPECT_TRUE(editor->isVisible());

    // With the refusing window destroyed, the same command has to go through the second time.
    editor.reset();
    app->Dispatch("AblageBeenden");
    EXPECT_TRUE(app->QuitRequested());
    // Accepts both states of a closed document window: already deleted, or hidden and waiting for
    // its deferred deletion.
    EXPECT_FALSE(document && document->isVisible());
}

// Work left to end on a thread of its own (a mail whose window closed, a stopped backup's
// sync) ends before the program does, rather than being cut off as the process ends.
TEST_F(Startup, DetachedWorkStillRunningAtTheEndOfTheEventLoopEndsBeforeTheProgram)
{
    // The detached thread waits for this promise, which is fulfilled only when the event loop is
    // about to quit. The work therefore cannot be done early, and `Run` has to wait for it at the
    // end.
    std::promise<void> loopEnds;
    const std::shared_future<void> loopEnded = loopEnds.get_future().share();
    // The connection lasts as long as this object. It is destroyed before the promise, so the
    // lambda, which refers to that local promise, cannot be called after the test.
    const QObject context;
    QObject::connect(app, &QCoreApplication::aboutToQuit, &context, [&loopEnds] { loopEnds.set_value(); });
    // Shared with the thread, so the flag stays valid there even if the thread should outlive the
    // test.
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    Threads::Detach([loopEnded, ended] {
        loopEnded.wait();
        ended->store(true);
    });
    // `exit` has no effect before the event loop runs. The timer delays the call until the loop
    // has started.
    QTimer::singleShot(0, app, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(app->Run(), 0);
    EXPECT_TRUE(ended->load());
}

// ---------------------------------------------------------------------------
// Unusual files, other programs on the same file
// ---------------------------------------------------------------------------

// Opens a file as the user does: File > Open Database... and the file chosen. The
// window opened for it, if any.
FakeDocumentWindow* OpenThroughTheMenu(App* app, ScriptedDialogHost& dialogs, const QString& file,
                                       const std::vector<QPointer<FakeDocumentWindow>>& opened)
{
    // The list is the fixture's own, passed by reference, and grows while the command runs.
    // Comparing sizes tells a newly opened window from none, so a document that was already open
    // also gives null.
    const size_t before = opened.size();
    dialogs.files = {file};
    app->Dispatch("FileOpenDatabase");
    return opened.size() > before ? opened.back().data() : nullptr;
}

// Goes through a row of files that must not open, each for a different reason. Every one gives
// exactly one message and no window, leaves the remembered document as it was, and regular files
// keep their bytes.
TEST_F(Startup, UnusualFilesAreRefusedWithOneMessageThatSaysWhy)
{
    const QString before = Prefs::Text(Prefs::Key::file);
    ASSERT_EQ(::mkfifo(QFile::encodeName(TempPath("pipe.qxd")).constData(), 0600), 0);
    const QString triggers = MakeDocument("triggers.qxd");
    // The temporary connection closes at the end of the statement, so the change is in the file
    // and nothing holds it when the application tries it.
    SQLite::Database(triggers.toStdString(), SQLite::OPEN_READWRITE)
        .exec("create trigger wipe after delete on DriveSets begin delete from Motors; end");
    const QString hugeId = MakeDocument("huge.qxd");
    // 1099511627776 is 2 to the power of 40, which does not fit into 32 bits.
    SQLite::Database(hugeId.toStdString(), SQLite::OPEN_READWRITE).exec("update DriveSets set myid=1099511627776");
    const QString fraction = MakeDocument("fraction.qxd");
    // SQLite treats a column's type as a preference, so a fraction such as 2.4 can be stored where
    // whole numbers are expected.
    SQLite::Database(fraction.toStdString(), SQLite::OPEN_READWRITE).exec("update DriveSets set myid=2.4 where myid=10");
    const QString withoutRowid = MakeDocument("without rowid.qxd");
    // Rebuilds Motors with the same column definitions and the same rows, but without SQLite's
    // hidden row number. Only the way the table is stored differs, and that alone must be enough
    // for a refusal.
    SQLite::Database(withoutRowid.toStdString(), SQLite::OPEN_READWRITE)
        .exec(("create table Remade(" + ClassDB::DefMotors + ", primary key(myid)) without rowid;"
               "insert into Remade select * from Motors; drop table Motors; alter table Remade rename to Motors")
                  .toStdString());
    const QString held = MakeDocument("held.qxd");
    SQLite::Database holder(held.toStdString(), SQLite::OPEN_READWRITE);
    // The exclusive transaction keeps other connections from reading the file until the rollback
    // at the end of the test, as a busy second program would.
    holder.exec("begin exclusive");
    QDir().mkpath(TempPath("folder.qxd"));
    const QString otherType = MakeDocument("drives.db");

    const std::pair<QString, QString> cases[] = {
        {WriteFile("noise.qxd", QByteArray(4096, '\x93')), "The file \"noise.qxd\" is not a database."},
        {TempPath("pipe.qxd"), "The file \"pipe.qxd\" is not a database."},
        {triggers, "The database \"triggers.qxd\" was not made by this program and is not opened."},
        {hugeId, "The database \"huge.qxd\" is damaged: it holds record numbers that this program cannot have "
                 "stored. It is not opened."},
        {held, "The database \"held.qxd\" is in use by another program. Please close it there and open it again."},
        {fraction, "The database \"fraction.qxd\" is damaged: it holds record numbers that this program cannot "
                   "have stored. It is not opened."},
        {withoutRowid, "The database \"without rowid.qxd\" was not made by this program and is not opened."},
        {TempPath("folder.qxd"), "\"folder.qxd\" is a folder. Please choose a database file (\".qxd\")."},
        {otherType, "The file \"drives.db\" is not opened: Quarnel opens databases whose names end in \".qxd\" "
                    "or \".rbd\"."},
    };
    for (const auto& [file, message] : cases) {
        dialogs.Clear();
        // Only regular files are read. Reading the pipe would wait for a writer that never comes.
        const QByteArray bytes = QFileInfo(file).isFile() ? Bytes(file) : QByteArray();
        OpenThroughTheMenu(app, dialogs, file, opened);
        EXPECT_EQ(dialogs.Messages(), QStringList({message}));
        EXPECT_TRUE(opened.empty()) << qPrintable(file);
        EXPECT_EQ(Prefs::Text(Prefs::Key::file), before);
        if (QFileInfo(file).isFile()) {
            EXPECT_EQ(Bytes(file), bytes) << qPrintable(file);
        }
    }
    holder.exec("rollback");
}

// A document changed since its checks last passed is checked again while its window
// shows. Found damaged, it goes as if it had never opened, with one message: the menu
// bar stays reachable, the next start opens the document opened before, and the file
// is left as it was.
TEST_F(Startup, ADocumentFoundDamagedAfterItsWindowShowsGoesWithOneMessage)
{
    const QString earlier = MakeDocument("earlier.qxd");
    const struct {
        const char* name;
        std::function<void(const QString&)> damage;
        const char* message;
    } cases[] = {
        {"ids.qxd",
         [](const QString& p) {
             SQLite::Database(p.toStdString(), SQLite::OPEN_READWRITE).exec("update DriveSets set myid=2.4 where myid=10");
         },
         "The database \"ids.qxd\" is damaged: it holds record numbers that this program cannot have stored. It is "
         "not opened."},
        {"pages.qxd", [](const QString& p) { OverwriteMotorPages(p); },
         "The database \"pages.qxd\" is damaged and is not opened."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = MakeDocument(c.name);
        {
            // Opens the document while it is still sound, so that the damage done afterwards is a
            // change made since its last good check.
            ClassDB checked;   // opened and closed sound once
            ASSERT_EQ(checked.OpenDB(path), ClassDB::Opened);
            // Removes the rows without a motor now. The bytes noted below then belong to a file
            // that has nothing left to tidy, and drive 10 is still there to be damaged.
            checked.DeleteOrphans();
        }
        c.damage(path);
        const QByteArray bytes = Bytes(path);
        // Opening replaces the remembered path with the new one at first. Starting from a known
        // earlier document shows that the failed check puts that one back.
        ASSERT_TRUE(Prefs::Set(Prefs::Key::file, earlier));
        dialogs.Clear();
        // Forgets the window of the case before, so that the count of one holds for each case.
        opened.clear();
        OpenThroughTheMenu(app, dialogs, path, opened);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_TRUE(opened[0]->isVisible()) << "the window does not wait for the checks";
        EXPECT_TRUE(dialogs.Messages().isEmpty());
        // Up to here the window is visible and no message has come. After the wait the checks have
        // finished, and their result decides the rest.
        AwaitDocumentChecks();
        EXPECT_EQ(dialogs.Messages(), QStringList({c.message}));
        EXPECT_FALSE(opened[0]) << "the window went";
        EXPECT_FALSE(app->QuitRequested());
        ASSERT_NE(app->BarWindow(), nullptr);
        EXPECT_TRUE(app->BarWindow()->isVisible());
        EXPECT_EQ(Prefs::Text(Prefs::Key::file), earlier);
        EXPECT_EQ(Bytes(path), bytes);
    }
}

TEST_F(Startup, TheTidyingAtOpenIsInTheFileAndOthersMayWriteWhileTheWindowIsOpen)
{
    const QString path = MakeDocument("shared.qxd");
    FakeDocumentWindow* w = OpenThroughTheMenu(app, dialogs, path, opened);
    ASSERT_NE(w, nullptr);
    SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
    // Lets this connection wait for a short lock held by the document instead of failing at once.
    other.setBusyTimeout(ClassDB::BusyTimeoutMs);
    // Another connection sees only what has been committed. One row in each table means that the
    // deletion of the orphans is finished and not waiting in an open transaction.
    EXPECT_EQ(other.execAndGet("select count(*) from DriveSets").getInt(), 1);
    EXPECT_EQ(other.execAndGet("select count(*) from MData").getInt(), 1);
    // This write succeeds only if the open document holds no lasting lock. The checks after it go
    // both ways: the window reads this row, and this connection reads the window's change.
    other.exec("insert into Motors(myid, Name, mgear_id, mesc_id) values(2, 'Theirs', 1, 0)");
    EXPECT_EQ(w->db->GetEntry("Motors", "Name", 2).toString(), "Theirs");
    EXPECT_TRUE(w->db->SetEntry("Motors", "Name", 1, "Ours"));
    EXPECT_EQ(other.execAndGet("select Name from Motors where myid=1").getString(), "Ours");
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(Startup, AWriteProtectedDocumentOpensWithOneMessageAndIsNotTouched)
{
    const QString path = MakeDocument("protected.qxd");
    const auto permissions = QFile::permissions(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = Bytes(path);
    FakeDocumentWindow* w = OpenThroughTheMenu(app, dialogs, path, opened);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->db->ReadOnly());
    EXPECT_EQ(dialogs.Messages(), QStringList({"The database \"protected.qxd\" is write-protected. It opens "
                                               "read-only: changes will not be saved."}));
    // The rows of the motor that is gone stay: nothing is written.
    EXPECT_EQ(w->db->Count("select myid from DriveSets"), 2);
    w->close();
    // Carries out the deletion that closing only scheduled, so the window and its connection are
    // gone before the file is compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Bytes(path), before);
    QFile::setPermissions(path, permissions);

    // A file whose header lets the engine only read it opens the same way.
    const QString newer = MakeDocument("newer.qxd");
    {
        QFile f(newer);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Byte 18 of an SQLite header is the write version and byte 19 the read version. Raising
        // only the first to 3, above the 2 that SQLite knows, leaves the file readable but not
        // writable.
        f.seek(18);
        f.write("\x03");  // the file's write version
    }
    const QByteArray newerBytes = Bytes(newer);
    dialogs.Clear();
    w = OpenThroughTheMenu(app, dialogs, newer, opened);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->db->ReadOnly());
    EXPECT_EQ(dialogs.Messages(), QStringList({"The database \"newer.qxd\" was written by a newer version of the "
                                               "database engine. It opens read-only: changes will not be saved."}));
    EXPECT_FALSE(w->db->SetEntry("Motors", "Name", 1, "Changed"));
    EXPECT_EQ(dialogs.Messages().size(), 1) << "a refused write is quiet";
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Bytes(newer), newerBytes);
}

// ---------------------------------------------------------------------------
// New database documents
// ---------------------------------------------------------------------------

using NewDatabase = Startup;

// Counts a table's rows through a connection of its own, which closes on return. A file that does
// not open gives -1, so it cannot be mistaken for an empty table.
int Rows(const QString& file, const QString& table)
{
    ClassDB db;
    if (db.OpenDB(file) != ClassDB::Opened)
        return -1;
    return db.Count("select myid from " + table);
}

TEST_F(NewDatabase, CancelCreatesNothing)
{
    // With no file scripted the save dialog is cancelled, and the empty text returned means that
    // no database was created.
    EXPECT_EQ(app->CreateNewDB(), "");
    ASSERT_EQ(dialogs.log.size(), 1u);
    EXPECT_EQ(dialogs.log[0].kind, "save");
    EXPECT_EQ(dialogs.log[0].text, "Create new database ...");
    EXPECT_EQ(dialogs.log[0].explanation, "QXbase_new.qxd");
    EXPECT_EQ(dialogs.log[0].buttons.value(0), Places::AppDir());
}

TEST_F(NewDatabase, ReplacesAChosenFileWithAFreshDatabaseAndOpensIt)
{
    // The file to be replaced holds one motor. Finding none afterwards proves that it was made
    // anew, while the single rows in Batteries and Gear are what a new database starts with.
    const QString existing = MakeDocument("QXbase_new.qxd");
    dialogs.files = {existing};
    app->_FileNewDatabase_Action();
    EXPECT_EQ(Rows(existing, "Motors"), 0);
    EXPECT_EQ(Rows(existing, "Batteries"), 1);
    EXPECT_EQ(Rows(existing, "Gear"), 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->windowTitle(), "Quarnel: QXbase_new.qxd");
    // Nothing is left behind beside it.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.qxd"}, QDir::Files | QDir::Hidden), QStringList({"QXbase_new.qxd"}));
}

TEST_F(NewDatabase, NeverReplacesTheOpenDocument)
{
    const QString open = MakeDocument("QXbase.qxd");
    ASSERT_NE(app->Event_OpenDocument(open), nullptr);
    // Chooses the very file that is open. It must be refused before anything is written, since the
    // window is still working on it.
    dialogs.files = {open};
    EXPECT_EQ(app->CreateNewDB(), "");
    EXPECT_EQ(dialogs.Messages(), QStringList({"This database is open. Please choose another name for the new database."}));
    opened[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The one motor is still in the file, so the refused attempt did not empty it. The window is
    // closed first, which leaves this count to the file alone.
    EXPECT_EQ(Rows(open, "Motors"), 1);
}

TEST_F(NewDatabase, NameMustBeOfADatabaseType)
{
    // A name without an ending is refused with a message. It is not completed to ".qxd", and no
    // file appears under the bare name.
    dialogs.files = {TempPath("plain")};
    EXPECT_EQ(app->CreateNewDB(), "");
    EXPECT_EQ(dialogs.Messages(), QStringList({"The name of a database must end in \".qxd\"."}));
    EXPECT_FALSE(QFileInfo::exists(TempPath("plain")));
}

}
