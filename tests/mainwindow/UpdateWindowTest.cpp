// Database Update... and Open Drop Window: the update window lists the latest update
// and applies update files chosen in the download folder; the drop window merges the
// files dropped on it into the user's own rows.

#include "CompositionFixture.h"
#include "DocumentChecks.h"
#include "LayoutCheck.h"
#include "RedrawInterval.h"
#include "WhileScriptRuns.h"
#include "WindowKeys.h"
#include "app/ProgressDialog.h"
#include "app/ProtocolLines.h"
#include "core/ChangeNotices.h"
#include "core/Places.h"
#include "core/Prefs.h"
#include "DropFiles.h"
#include "dialogs/DropWindow.h"
#include "dialogs/NewVersion.h"
#include "dialogs/UpdateWindow.h"
#include "exchange/ClassHTTP.h"
#include "exchange/UpdateRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <chrono>
#include <thread>

namespace {

QString Bat(int id, int tbs, const QString& name)
{
    return QStringLiteral("v32;Batteries;%1;%2;%3;;20;30;2200;180;0.01;3.7;2025-03-04 05:06:07").arg(id).arg(tbs).arg(name);
}

template <class W>
W* ShownWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<W*>(window); found && found->isVisible())
            return found;
    return nullptr;
}

class UpdateWindowTest : public CompositionTest {
protected:
    UpdateWindowTest()
    {
        EXPECT_TRUE(QDir().mkpath(ClassHTTP::DownloadFolder()));
        // The fixture's own context: the connection ends with the fixture.
        QObject::connect(&ChangeNotices::Instance(), &ChangeNotices::DatabaseReplaced, &notices,
                         [this](ClassDB* from) { replaced += from == db.get() ? 1 : 0; });
    }
    ~UpdateWindowTest() override { Globals::DevVersion = false; }

    void Download(const QString& name, const QStringList& lines)
    {
        WriteFile("QXDownload/" + name, (lines.join('\n') + '\n').toUtf8());
    }
    UpdateWindow* OpenUpdateWindow()
    {
        if (!main)
            main = Open();
        Activate(main);
        EXPECT_TRUE(app->Dispatch("FileDatabaseUpdate"));
        return qobject_cast<UpdateWindow*>(main->UpdWindow.data());
    }
    // "Offline Update" with `file` chosen in the file dialog.
    void Offline(UpdateWindow* window, const QString& file)
    {
        dialogs.Clear();
        dialogs.files.push_back(file);
        window->PushFileUpdate->click();
    }
    // Another program's read of `table`, held on the document until the connection goes.
    std::unique_ptr<SQLite::Database> HeldRead(const char* table)
    {
        auto reader = std::make_unique<SQLite::Database>(db->File().toStdString(), SQLite::OPEN_READONLY);
        reader->exec("begin");
        SQLite::Statement(*reader, std::string("select count(*) from ") + table).executeStep();
        return reader;
    }
    // `typed` as the main window's cells and Return; true once the save timer has tried to store it.
    bool CellsTypedAndStoreTried(const QString& typed)
    {
        Activate(main);
        QSignalSpy saveTimer(main->SaveTimer, &QTimer::timeout);
        QLineEdit* cells = main->EditMain[0];
        cells->selectAll();
        QTest::keyClicks(cells, typed);
        QTest::keyClick(cells, Qt::Key_Return);
        return saveTimer.wait(5000);
    }
    int Tbs(const QString& battery)
    {
        return db->GetEntry("Batteries", "tbs", db->GetID("select myid from Batteries where Name=?", {battery})).toInt();
    }
    static bool DropOn(DropWindow* window, const QStringList& files) { return DropFiles(window, files); }
    // "Open Drop Window" from the main window (opened first when it is not) of the developer build.
    DropWindow* OpenDropWindow()
    {
        if (!main)
            main = Open();
        Activate(main);
        Globals::DevVersion = true;
        EXPECT_TRUE(app->Dispatch("FileOpenDropWindow"));
        return ShownWindow<DropWindow>();
    }
    static bool Idle(const UpdateWindow* w)
    {
        return w->PushUpdate->isEnabled() && w->PushFileUpdate->isEnabled() && w->PushClose->isEnabled()
               && !w->PushStop->isEnabled() && !w->Prog->isVisible();
    }

    MainWindow* main = nullptr;
    int replaced = 0;
    QObject notices;  // the context of the fixture's connection to the change notices
};

TEST_F(UpdateWindowTest, OpensFromItsCommandListingTheLatestUpdate)
{
    db->SetVersion("up20012.csv", "", "");
    db->Execute("update Batteries set tbs=5 where myid=?", {Pack5000});
    db->Execute("update Gear set tbs=5 where myid=?", {Planetary});
    db->Execute("update Props set tbs=5 where myid=?", {Sport});
    db->Execute("update Motors set tbs=4 where myid=2");   // an earlier update: not listed
    db->Execute("update Stators set tbs=5");                // not a listed kind
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Database update");
    EXPECT_TRUE(app->MenuItem("FileDatabaseUpdate")->isVisible());
    EXPECT_EQ(window->Headline->text(), "Last update up20012");
    EXPECT_TRUE(window->Headline->isVisible());
    EXPECT_EQ(window->Protocol->toPlainText(),
              "Last changes: \n\n  Battery LiPo 5000\n  Gearbox Planetary 2:1\n  Propeller 10x6 Sport\n\n(3 entries)\n");
    EXPECT_TRUE(window->Protocol->isReadOnly());
    EXPECT_TRUE(Idle(window));
    EXPECT_TRUE(window->PushUpdate->isDefault());
    QSignalSpy online(window->PushUpdate, &QPushButton::clicked);
    QTest::keyClick(window->Protocol, Qt::Key_Return);
    EXPECT_EQ(online.count(), 1) << "Return starts Online Update";
    EXPECT_EQ(LayoutCheck::Faults(window), QStringList());
    Activate(window);
    EXPECT_EQ(Globals::context, "online");

    // Each use opens another window; closing the one kept forgets it.
    UpdateWindow* second = OpenUpdateWindow();
    ASSERT_NE(second, window);
    EXPECT_EQ(second->Protocol->toPlainText().count("(3 entries)"), 1);
    second->PushClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main->UpdWindow.isNull());
}

// Another program holds the file for itself (its write lock taken: not even a read gets
// through) as Database Update... or Open Drop Window opens: the box says, in the program's
// words, that the latest update's changes could not be listed and why, and so does the
// protocol under "Last changes:". Opened again once the program has let go, the window
// lists them.
TEST_F(UpdateWindowTest, AListOfTheLatestUpdateThatCannotBeReadSaysWhy)
{
    db->Execute("update Batteries set tbs=5 where myid=?", {Pack5000});
    db->Commit();
    main = Open();
    const QString cause = "The changes of the latest update could not be listed: the database \"QXbase.qxd\" is "
                          "locked by another program.";
    const QString box = cause + " Nothing was changed; they are listed when the window is opened again.";
    const struct {
        const char* command;
        QStringList boxes;
    } ways[] = {
        {"FileDatabaseUpdate", {box}},
        // The drop window's update window lists them as it opens; the drop window cannot
        // mark them either, and says so.
        {"FileOpenDropWindow",
         {box, "The drop window could not mark the rows of the latest update as an earlier update's: the database "
               "\"QXbase.qxd\" is locked by another program. Nothing was changed; they are marked so before the "
               "first file dropped here is merged."}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.command);
        Globals::DevVersion = true;
        auto holder = std::make_unique<SQLite::Database>(db->File().toStdString(), SQLite::OPEN_READWRITE);
        holder->exec("begin exclusive");
        dialogs.Clear();
        Activate(main);
        ASSERT_TRUE(app->Dispatch(way.command));
        auto* window = ShownWindow<UpdateWindow>();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(dialogs.Messages(), way.boxes);
        EXPECT_EQ(window->Protocol->toPlainText(), "Last changes: \n\n" + cause + "\n");
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<UpdateWindow*>(w) || qobject_cast<DropWindow*>(w))
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        holder.reset();
        dialogs.Clear();
        ASSERT_TRUE(app->Dispatch(way.command));
        window = ShownWindow<UpdateWindow>();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(dialogs.Messages(), QStringList());
        EXPECT_EQ(window->Protocol->toPlainText(), "Last changes: \n\n  Battery LiPo 5000\n\n(1 entry)\n");
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<UpdateWindow*>(w) || qobject_cast<DropWindow*>(w))
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(UpdateWindowTest, OfflineUpdateMergesAFileOfTheDownloadFolderAfterABackup)
{
    db->Execute("update Batteries set tbs=5 where myid=?", {Pack5000});
    Download("up20005.csv", {Bat(7, 4, "Pack 3000"), Bat(8, 4, "Pack 4000")});
    // What a backup killed on the way left goes with the next backup; the user's files stay.
    const QString killed = QString("%1-%2-Ab3dE9")
                               .arg(Exchange::BackupPartPrefix(TempPath("QXbase.bak"), db->File()))
                               .arg(EndedProcessId());
    for (const QString& left : {killed, killed + "-journal", killed + "-wal"})
        WriteFile(left, "a piece of a copy");
    for (const char* mine : {"QXbase.bak.txt", "QXbase.bak.before", "QXbase.bak.Ab3dE9"})
        WriteFile(mine, "the user's own");
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    const QByteArray before = Bytes(db->File());
    replaced = 0;
    Offline(window, QDir(ClassHTTP::DownloadFolder()).filePath("up20005.csv"));

    EXPECT_EQ(dialogs.log.front().text, "Select a Quarnel update file");
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_EQ(Bytes(TempPath("QXbase.bak")), before);
    EXPECT_EQ(QDir(TempPath("")).entryList({"QXbase.bak.*"}, QDir::Files, QDir::Name),
              QStringList({"QXbase.bak.Ab3dE9", "QXbase.bak.before", "QXbase.bak.txt"}));
    EXPECT_EQ(Bytes(TempPath("QXbase.bak.Ab3dE9")), "the user's own");
    // The backup named by its whole path: not the user's own "QXbase.bak" elsewhere.
    EXPECT_TRUE(window->Protocol->toPlainText().endsWith(
        "Database backup: " + TempPath("QXbase.bak")
        + "\n\nProcessing up20005.csv ...\n  Battery Pack 3000\n  Battery Pack 4000\n\n"
          "New entries: 2\nEntries changed: 0\n"))
        << window->Protocol->toPlainText().toStdString();
    EXPECT_EQ(Tbs("Pack 3000"), 5);
    EXPECT_EQ(Tbs("LiPo 5000"), 4);
    EXPECT_EQ(db->GetUpdVersion(), "up20005.csv");
    EXPECT_EQ(replaced, 1) << "the document's windows read it again";
    EXPECT_TRUE(Idle(window));
    EXPECT_FALSE(window->Headline->isVisible());
    // The main window's battery picker lists what the update brought.
    EXPECT_GE(main->PopupBat->findText("Pack 3000"), 0);

    // An old format is refused with its message, which the protocol keeps too, and as
    // nothing is applied the backup of the run before stays.
    Download("up10009.csv", {Bat(9, 4, "Old")});
    const QString protocol = window->Protocol->toPlainText();
    replaced = 0;
    Offline(window, QDir(ClassHTTP::DownloadFolder()).filePath("up10009.csv"));
    EXPECT_EQ(dialogs.Messages(), QStringList({"up10009.csv: Incompatible update file format"}));
    EXPECT_EQ(window->Protocol->toPlainText(), protocol + "up10009.csv: Incompatible update file format\n");
    EXPECT_EQ(replaced, 0) << "nothing was applied, nothing is read again";
    EXPECT_EQ(Bytes(TempPath("QXbase.bak")), before);
    EXPECT_EQ(db->Count("select myid from Batteries where Name='Old'"), 0);
    EXPECT_TRUE(Idle(window));
}

// Two documents of one name in two folders, each in its own window, back up to one ".bak"
// in the program's folder. An Offline Update in each, the second while the first one's
// backup is in the making: neither takes the other's copy in the making, both are backed
// up and applied without a word, and the backup is whole, the copy of the document whose
// backup ended last; nothing of the copies is left beside it.
TEST_F(UpdateWindowTest, TwoDocumentsOfOneNameAreBackedUpWithoutTakingEachOthersCopy)
{
    Download("up20005.csv", {Bat(7, 4, "Pack 3000")});
    Download("up20006.csv", {Bat(8, 4, "Pack 4000")});
    const QString backup = TempPath("QXbase.bak");
    // Some megabytes, so that a backup writes its copy a piece at a time.
    {
        ClassDB::Batch batch(*db);
        for (int k = 0; k < 300; ++k)
            ASSERT_TRUE(db->Execute("insert into Stators(myid, Name, Rem) values(?, ?, ?)",
                                    {1000 + k, QStringLiteral("Filler %1").arg(k), QString(10000, QChar('a' + k % 26))}));
        ASSERT_TRUE(batch.Commit());
    }
    ASSERT_TRUE(QDir().mkpath(TempPath("run7")));
    ASSERT_TRUE(QFile::copy(db->File(), TempPath("run7/QXbase.qxd")));
    auto other = std::make_shared<ClassDB>();
    ASSERT_EQ(other->OpenDB(TempPath("run7/QXbase.qxd")), ClassDB::Opened);
    ASSERT_EQ(Exchange::BackupPath(other->File()), backup);
    // The first in the engine's write-ahead mode, whose copy the engine writes into a file
    // of its own, named as it is made; a battery of its own tells its backup.
    ASSERT_TRUE(db->Execute("pragma journal_mode=wal", {}, false));
    Insert("Batteries", {"myid", "Name"}, {50, "Only the first's"});
    UpdateWindow* first = OpenUpdateWindow();
    ASSERT_NE(first, nullptr);
    auto* otherMain = new MainWindow(other);
    otherMain->show();
    ASSERT_TRUE(WaitFor([&] { return !otherMain->RecalcPending(); }, 20000));
    Activate(otherMain);
    ASSERT_TRUE(app->Dispatch("FileDatabaseUpdate"));
    auto* second = qobject_cast<UpdateWindow*>(otherMain->UpdWindow.data());
    ASSERT_NE(second, nullptr);

    // The second run, once the first one's copy is written beside the backup.
    const QString parts = QFileInfo(backup).fileName() + ".quarnel-part-*";
    const auto copyWritten = [&] {
        const QFileInfoList found = QDir(TempPath("")).entryInfoList({parts}, QDir::Files);
        return std::any_of(found.begin(), found.end(), [](const QFileInfo& f) { return f.size() > 0; });
    };
    bool during = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!db->Busy() || db->BusyWorkName() != QLatin1String("the backup") || !copyWritten())
            return;
        poll.stop();
        during = true;
        dialogs.files.push_back(QDir(ClassHTTP::DownloadFolder()).filePath("up20006.csv"));
        second->PushFileUpdate->click();
    });
    poll.start();
    Offline(first, QDir(ClassHTTP::DownloadFolder()).filePath("up20005.csv"));
    poll.stop();
    ASSERT_TRUE(during);

    EXPECT_EQ(dialogs.Messages(), QStringList());
    for (UpdateWindow* window : {first, second})
        EXPECT_TRUE(window->Protocol->toPlainText().contains("Database backup: " + backup + "\n"))
            << window->Protocol->toPlainText().toStdString();
    EXPECT_EQ(Tbs("Pack 3000"), 5);
    EXPECT_EQ(other->Count("select myid from Batteries where Name='Pack 4000'"), 1);
    ClassDB copy;
    ASSERT_EQ(copy.OpenDB(backup, ClassDB::Access::ReadOnly), ClassDB::Opened);
    EXPECT_EQ(copy.Count("select myid from Batteries where Name='Only the first''s'"), 1);
    EXPECT_EQ(copy.Count("select myid from Batteries where Name like 'Pack _000'"), 0) << "as before its update";
    EXPECT_EQ(copy.Count("select myid from Stators where Name like 'Filler %'"), 300);
    copy.CloseDB();
    EXPECT_EQ(QDir(TempPath("")).entryList({parts}), QStringList());
    second->close();
    otherMain->close();
}

TEST_F(UpdateWindowTest, OfflineUpdateByTheChosenFilesName)
{
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    const QString start = window->Protocol->toPlainText();

    // An update file chosen elsewhere is the file applied, also when the download folder
    // holds another of that name.
    QDir().mkpath(TempPath("chosen"));
    const QString elsewhere = WriteFile("chosen/up20006.csv", (Bat(7, 4, "Elsewhere") + '\n').toUtf8());
    Download("up20006.csv", {Bat(8, 4, "Downloaded")});
    Offline(window, elsewhere);
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_EQ(db->Count("select myid from Batteries where Name='Elsewhere'"), 1);
    EXPECT_EQ(db->Count("select myid from Batteries where Name='Downloaded'"), 0);
    EXPECT_EQ(db->GetUpdVersion(), "up20006.csv");
    EXPECT_TRUE(window->Protocol->toPlainText().endsWith("Processing up20006.csv ...\n  Battery Elsewhere\n\n"
                                                         "New entries: 1\nEntries changed: 0\n"))
        << window->Protocol->toPlainText().toStdString();
    EXPECT_TRUE(QFile::exists(TempPath("QXbase.bak")));
    // A file that is gone by the time it is applied: nothing is applied, the backup stays.
    const QByteArray backup = Bytes(TempPath("QXbase.bak"));
    const QString gone = WriteFile("chosen/up20009.csv", (Bat(9, 4, "Gone") + '\n').toUtf8());
    dialogs.Clear();
    dialogs.files.push_back(gone);
    QFile::remove(gone);
    window->PushFileUpdate->click();
    EXPECT_EQ(dialogs.Messages(), QStringList({"up20009.csv cannot be found. Nothing was updated."}));
    EXPECT_EQ(Bytes(TempPath("QXbase.bak")), backup);
    EXPECT_EQ(db->GetUpdVersion(), "up20006.csv");

    // A newer format: the new-version notice, nothing applied.
    Offline(window, WriteFile("QXDownload/up30001.csv", (Bat(7, 4, "Newer") + '\n').toUtf8()));
    ASSERT_NE(NewVersion::Open(), nullptr);
    EXPECT_TRUE(NewVersion::Open()->isVisible());
    EXPECT_EQ(dialogs.Messages(), QStringList());
    NewVersion::Open()->close();
    EXPECT_EQ(db->Count("select myid from Batteries where Name='Newer'"), 0);

    // A script runs at once, without backup or version record; a refused one changes nothing.
    QFile::remove(TempPath("QXbase.bak"));
    const QString text = window->Protocol->toPlainText();
    Offline(window, WriteFile("scr0004.txt", "update Batteries set Rem='scripted' where myid=2\n"));
    EXPECT_EQ(db->GetEntry("Batteries", "Rem", Pack2200).toString(), "scripted");
    EXPECT_FALSE(QFile::exists(TempPath("QXbase.bak")));
    EXPECT_TRUE(db->GetScrVersion().isEmpty());
    EXPECT_EQ(window->Protocol->toPlainText(),
              text + "Executing script scr0004.txt ...\nupdate Batteries set Rem='scripted' where myid=2\n"
                     "scr0004.txt: the script was applied.\n");
    Offline(window, WriteFile("scr0005.txt", "update Batteries set Rem='again'\nattach 'x.qxd' as x\n"));
    EXPECT_EQ(db->GetEntry("Batteries", "Rem", Pack2200).toString(), "scripted");
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith("scr0005.txt, line 2 (attach 'x.qxd' as x)")) << dialogs.Messages()[0].toStdString();

    // Preference updates and messages are not applied by themselves; a cancelled choice does nothing.
    const QString before = window->Protocol->toPlainText();
    Offline(window, WriteFile("QXDownload/prf0001.txt", "Altitude=700\n"));
    Offline(window, WriteFile("QXDownload/msg0001.txt", "Hello\n"));
    Offline(window, "");
    EXPECT_EQ(window->Protocol->toPlainText(), before);
    EXPECT_NE(Prefs::Text(Prefs::Key::Altitude), "700");
    EXPECT_TRUE(Idle(window));
    EXPECT_TRUE(start.startsWith("Last changes: "));
}

// "Offline Update" of a script that writes bytes holding a NUL byte into a name or a
// remark: refused as a text holding one is, naming the table, row and column; the same
// name written as a text is applied. The engine's own message of a statement it cannot
// run names what the line holds: the box and the protocol show it escaped, as the line.
TEST_F(UpdateWindowTest, OfflineUpdateOfAScriptRefusesBytesHoldingANulAndShowsTheEnginesMessageEscaped)
{
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    const QString document = DocumentText(*db);
    const QString id = QString::number(Pack2200);
    const struct {
        QString script, column;
    } refused[] = {
        {"update Batteries set Name = x'4e554c00626174' where myid = " + id, "Name"},
        {"update Batteries set Rem = cast('note' || char(0) as blob) where myid = " + id, "Rem"},
        {"update Batteries set Name = zeroblob(2) where myid = " + id, "Name"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.script.toStdString());
        Offline(window, WriteFile("scr0013.txt", (r.script + '\n').toUtf8()));
        EXPECT_EQ(dialogs.Messages(),
                  QStringList({"scr0013.txt: it would store in the column " + r.column + " of the row " + id
                               + " of the table \"Batteries\" a text that holds a NUL byte, which no name or text of "
                                 "the program may hold. The script was not applied; the database is as it was."}));
        EXPECT_EQ(DocumentText(*db), document);
        EXPECT_TRUE(Idle(window));
    }
    Offline(window, WriteFile("scr0014.txt", "update Batteries set Name = x'4e554c626174' where myid = " + id.toUtf8()
                                                 + "\n"));
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_EQ(db->Count("select myid from Batteries where cast(Name as text) = 'NULbat'"), 1);

    const QRegularExpression hidden("[\\x{0}-\\x{8}\\x{b}-\\x{1f}\\x{7f}-\\x{9f}\\x{202e}]");
    const struct {
        QString script, shown;
    } failing[] = {
        {QStringLiteral("update Motors set Rem='x' where Name = \u202eabc"),
         "scr0015.txt, line 1 (update Motors set Rem='x' where Name = \\u202Eabc): no such column: \\u202Eabc. The "
         "script was not applied; the database is as it was."},
        {QStringLiteral("update Motors set Rem = \x1b[31m"), "unrecognized token: \"\\x1B\""},
    };
    const QString applied = DocumentText(*db);
    for (const auto& f : failing) {
        SCOPED_TRACE(f.script.toStdString());
        const QString protocol = window->Protocol->toPlainText();
        Offline(window, WriteFile("scr0015.txt", (f.script + '\n').toUtf8()));
        ASSERT_EQ(dialogs.Messages().size(), 1);
        EXPECT_TRUE(dialogs.Messages()[0].contains(f.shown)) << dialogs.Messages()[0].toStdString();
        EXPECT_FALSE(dialogs.Messages()[0].contains(hidden)) << dialogs.Messages()[0].toStdString();
        const QString added = window->Protocol->toPlainText().mid(protocol.size());
        EXPECT_TRUE(added.endsWith(dialogs.Messages()[0] + '\n')) << added.toStdString();
        EXPECT_FALSE(added.contains(hidden)) << added.toStdString();
        EXPECT_EQ(DocumentText(*db), applied);
    }
}

// "Offline Update" of a file that holds no line: refused with a message, no backup made,
// nothing recorded; a script of blank lines alike.
TEST_F(UpdateWindowTest, OfflineUpdateRefusesAFileThatHoldsNoLine)
{
    db->SetVersion("up20004.csv", "", "");
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    const QString protocol = window->Protocol->toPlainText();
    Offline(window, WriteFile("QXDownload/up20005.csv", ""));
    EXPECT_EQ(dialogs.Messages(),
              QStringList({"up20005.csv: the file is empty (it holds no line). Nothing of it was applied."}));
    EXPECT_FALSE(QFile::exists(TempPath("QXbase.bak")));
    EXPECT_EQ(db->GetUpdVersion(), "up20004.csv");
    EXPECT_EQ(window->Protocol->toPlainText(), protocol + dialogs.Messages()[0] + "\n");
    EXPECT_TRUE(Idle(window));

    Offline(window, WriteFile("scr0004.txt", "\n\n"));
    EXPECT_EQ(dialogs.Messages(), QStringList({"scr0004.txt: the file is empty (it holds no line). The script was not "
                                               "applied; the database is as it was."}));
    EXPECT_TRUE(db->GetScrVersion().isEmpty());
    EXPECT_TRUE(Idle(window));

    // A file with a line after it is applied as before.
    Download("up20005.csv", {Bat(7, 4, "Pack 3000")});
    Offline(window, QDir(ClassHTTP::DownloadFolder()).filePath("up20005.csv"));
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_TRUE(QFile::exists(TempPath("QXbase.bak")));
    EXPECT_EQ(db->GetUpdVersion(), "up20005.csv");
}

// "Offline Update" of scripts that would store record numbers the program cannot have
// stored: each is refused whole before its commit, with its message, and the document is
// as it was and opens again. A state that is no whole number keeps the document
// openable, and is applied.
TEST_F(UpdateWindowTest, OfflineUpdateRefusesAScriptThatWouldLeaveTheDocumentUnopenable)
{
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    const QString document = DocumentText(*db);
    const struct {
        const char* script;
        const char* table;
    } refused[] = {
        {"update Props set myid=4.5 where myid=4", "Props"},
        {"insert into Motors(myid,tbs,Name) values(3000000000,0,'x')", "Motors"},
        {"update Motors set myid='abc'", "Motors"},
        {"update DriveSets set mot_id=2147483648", "DriveSets"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.script);
        Offline(window, WriteFile("scr0011.txt", QByteArray("update Batteries set Rem='scripted'\n") + r.script + "\n"));
        EXPECT_EQ(dialogs.Messages(),
                  QStringList({QStringLiteral("scr0011.txt: it would store record numbers in the table \"%1\" that "
                                              "this program cannot have stored (a record number is a whole number "
                                              "of 32 bits), and the database would not open again. The script was "
                                              "not applied; the database is as it was.")
                                   .arg(r.table)}));
        EXPECT_EQ(DocumentText(*db), document);
        EXPECT_TRUE(Idle(window));
        ClassDB again;
        EXPECT_EQ(again.OpenDB(db->File(), ClassDB::Access::ReadOnly), ClassDB::Opened);
    }
    Offline(window, WriteFile("scr0012.txt", "update Motors set tbs=4.5 where myid=1\n"));
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_EQ(db->GetEntry("Motors", "tbs", 1).toDouble(), 4.5);
    ClassDB again;
    EXPECT_EQ(again.OpenDB(db->File(), ClassDB::Access::ReadOnly), ClassDB::Opened);
}

// Stop pressed while one call of a function holds the window (where no event runs) is
// heard at the look before the next call (or before the commit): the script is undone
// and the protocol says so. The call of the fault's example is bounded by the longest
// value a script may make, and ends at once.
TEST_F(UpdateWindowTest, StopPressedDuringOneLongCallOfAFunctionUndoesTheScript)
{
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    Offline(window, WriteFile("scr0013.txt", "update Batteries set Rem='scripted'\n"
                                             "select instr(hex(zeroblob(1e7)), hex(zeroblob(1e5))||'1')\n"));
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith("scr0013.txt, line 2 (select instr(hex(zeroblob(1e7)), "
                                                 "hex(zeroblob(1e5))||'1')): the statement makes or reads a value "
                                                 "longer than 128 KiB, more than a script may"))
        << dialogs.Messages()[0].toStdString();
    EXPECT_EQ(db->GetEntry("Batteries", "Rem", Pack2200).toString(), "");

    // Each character of a text of 130,000 looked for among 250 (as much work as one call
    // may do), ten times: calls that each take a good part of a second's tenth. Stop is
    // clicked while they run.
    const QString call = "select " + QStringList(10, "length(trim(hex(zeroblob(65000)), printf('%.*c', 249, 'a')||'0'))")
                                         .join(" + ");
    std::thread clicker;
    const auto connection = QObject::connect(window->Protocol, &QPlainTextEdit::textChanged, window, [&] {
        if (clicker.joinable() || !window->Protocol->toPlainText().endsWith(call + '\n'))
            return;
        clicker = std::thread([window] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            QMetaObject::invokeMethod(window->PushStop, &QPushButton::click, Qt::QueuedConnection);
        });
    });
    Offline(window, WriteFile("scr0014.txt", "update Batteries set Rem='scripted'\n" + call.toUtf8() + "\n"));
    QObject::disconnect(connection);
    ASSERT_TRUE(clicker.joinable());
    clicker.join();
    EXPECT_EQ(dialogs.Messages(), QStringList()) << "the user's own Stop needs no message box";
    EXPECT_TRUE(window->Protocol->toPlainText().endsWith(
        "scr0014.txt, line 2 (" + call.left(160) + "...): stopped. The script was not applied; the database is as "
        "it was.\n"))
        << window->Protocol->toPlainText().toStdString();
    EXPECT_EQ(db->GetEntry("Batteries", "Rem", Pack2200).toString(), "");
    EXPECT_TRUE(Idle(window));
}

// Stop pressed while the script's own checks run after its last statement (every point
// of 450,000 made to refer to no propeller, then a delete of propellers: the references
// to no row are looked for before that statement and again before the commit): the
// window answers within the run, and nothing of the script is kept. The same script left
// to run is applied.
TEST_F(UpdateWindowTest, StopPressedDuringTheChecksOfAScriptOnManyPointsUndoesIt)
{
    // The window open first: the opening reads the document as it was made.
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    const int motor = db->GetID("select min(myid) as myid from Motors");
    const int prop = db->GetID("select min(myid) as myid from Props");
    ASSERT_GT(motor, 0);
    ASSERT_GT(prop, 0);
    const int first = db->GetID("select coalesce(max(myid), 0) as myid from MData") + 1;
    ASSERT_TRUE(db->Execute(QStringLiteral("insert into MData(myid, motor_id, prop_id, U) select %1 + x, ?, ?, 10 from "
                                           "(with recursive c(x) as (select 0 union all select x+1 from c where "
                                           "x<449999) select x from c)")
                                .arg(first),
                            {motor, prop}));
    const int points = db->Count("select myid from MData where prop_id=?", {prop});
    ASSERT_GE(points, 450000);
    const QString last = "delete from Props where myid < 0";
    Download("scr0301.txt", {"update MData set prop_id = myid + 10000000", last});
    // Stop is clicked once the last line is shown: its checks run then.
    bool clicked = false;
    const auto connection = QObject::connect(window->Protocol, &QPlainTextEdit::textChanged, window, [&] {
        if (clicked || !window->Protocol->toPlainText().endsWith(last + '\n'))
            return;
        clicked = true;
        QMetaObject::invokeMethod(window->PushStop, &QPushButton::click, Qt::QueuedConnection);
    });
    window->UpdateFromList("scr0301.txt\n");
    QObject::disconnect(connection);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(dialogs.Messages(), QStringList()) << "the user's own Stop needs no message box";
    EXPECT_TRUE(window->Protocol->toPlainText().contains(
        "scr0301.txt, line 2 (" + last + "): stopped. The script was not applied; the database is as it was.\n"))
        << window->Protocol->toPlainText().right(600).toStdString();
    EXPECT_EQ(db->Count("select myid from MData where prop_id=?", {prop}), points);
    EXPECT_TRUE(db->GetScrVersion().isEmpty());
    EXPECT_TRUE(Idle(window));

    // Left to run, it is applied: its delete takes no row that rows refer to.
    window->UpdateFromList("scr0301.txt\n");
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_EQ(db->Count("select myid from MData where prop_id=?", {prop}), 0);
    EXPECT_EQ(db->GetScrVersion(), "scr0301.txt");
    EXPECT_TRUE(Idle(window));
}

// A script the system's limit ends (a test-set processor time of 1 s for the real one),
// chosen by "Offline Update": the box says why, and the document is as it was.
TEST_F(UpdateWindowTest, AScriptBeyondTheProcessorTimeLimitIsEndedWithItsCause)
{
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    const QString document = DocumentText(*db);
    const qint64 processor = Exchange::SetMaxScriptProcessorTime(1000);
    Offline(window, WriteFile("scr0015.txt", "update Batteries set Rem='scripted'\n"
                                             "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT "
                                             "count(*) FROM c\n"));
    Exchange::SetMaxScriptProcessorTime(processor);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith("scr0015.txt, line 2 (WITH RECURSIVE c(x)"))
        << dialogs.Messages()[0].toStdString();
    EXPECT_TRUE(dialogs.Messages()[0].contains("the processor time limit was reached: the script and its checks took "
                                               "more than 1 s of processor time"))
        << dialogs.Messages()[0].toStdString();
    EXPECT_EQ(DocumentText(*db), document);
    EXPECT_TRUE(Idle(window));
}

TEST_F(UpdateWindowTest, StopAndCloseDuringARunEndItBeforeTheNextFile)
{
    Download("up20005.csv", {Bat(7, 4, "First")});
    Download("up20006.csv", {Bat(8, 4, "Second")});
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    // Stop is clicked once the first file is merged; only Stop may be clicked then.
    QString enabledDuringRun;
    const auto stopAt = [&](const QString& marker, const std::function<void()>& act) {
        return QObject::connect(window->Protocol, &QPlainTextEdit::textChanged, window, [&, marker, act] {
            if (!window->Protocol->toPlainText().endsWith(marker))
                return;
            for (QPushButton* b : {window->PushUpdate, window->PushFileUpdate, window->PushStop, window->PushClose})
                if (b->isEnabled())
                    enabledDuringRun += b->text();
            act();
        });
    };
    auto connection = stopAt("  Battery First\n", [&] { window->PushStop->click(); });
    window->UpdateFromList("up20005.csv\nup20006.csv\n");
    QObject::disconnect(connection);
    EXPECT_EQ(enabledDuringRun, "Stop");
    EXPECT_EQ(Tbs("First"), 5);
    EXPECT_EQ(db->Count("select myid from Batteries where Name='Second'"), 0);
    EXPECT_EQ(db->GetUpdVersion(), "up20005.csv");
    EXPECT_TRUE(window->Protocol->toPlainText().endsWith(
        "New entries: 1\nEntries changed: 0\nStopped: up20006.csv was not applied; the file applied before it "
        "stays applied.\n"))
        << window->Protocol->toPlainText().toStdString();
    EXPECT_TRUE(Idle(window));

    // Closing the window while a file merges stops the run as Stop does: the file is
    // undone, none after it is applied, and then the window closes.
    QPointer<UpdateWindow> alive(window);
    Download("up20007.csv", {Bat(9, 4, "Third")});
    connection = stopAt("Processing up20006.csv ...\n", [&] { window->close(); });
    window->UpdateFromList("up20006.csv\nup20007.csv\n");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(db->Count("select myid from Batteries where Name in ('Second', 'Third')"), 0);
    EXPECT_EQ(db->GetUpdVersion(), "up20005.csv");
}

// Stop is heard while the database is backed up: a document in the engine's write-ahead
// mode (whose backup the engine copies page by page) shows "Backing up the database ..."
// with Stop enabled, the only button so, and Stop clicked then takes the backup in the
// making away. Beside the document stays what was there, the backup before byte for byte,
// the document as it was, and the protocol says so without a box. The file chosen again is
// applied after a whole backup.
TEST_F(UpdateWindowTest, StopIsHeardWhileTheDatabaseIsBackedUp)
{
    ASSERT_TRUE(db->Execute("pragma journal_mode=wal", {}, false));
    Download("up20005.csv", {Bat(7, 4, "Pack 3000")});
    WriteFile("QXbase.bak", "an earlier backup");
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    const QString document = DocumentText(*db);
    const QStringList beside = QDir(TempPath("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    const QString protocol = window->Protocol->toPlainText();
    // Once the headline shows that the backup is in progress, Stop is clicked. The click
    // waits in the window's queue of events until the backup lets them run, as a user's
    // click does.
    struct ClickStopInBackup : QObject {
        UpdateWindow* window = nullptr;
        QString enabled;
        bool clicked = false;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (clicked || watched != window->Headline || event->type() != QEvent::Paint
                || !window->Headline->isVisible() || window->Headline->text() != "Backing up the database ...")
                return false;
            clicked = true;
            QMetaObject::invokeMethod(
                window,
                [this] {
                    for (QPushButton* b : {window->PushUpdate, window->PushFileUpdate, window->PushStop, window->PushClose})
                        if (b->isEnabled())
                            enabled += b->text();
                    window->PushStop->click();
                },
                Qt::QueuedConnection);
            return false;
        }
    } clicker;
    clicker.window = window;
    window->Headline->installEventFilter(&clicker);
    replaced = 0;
    Offline(window, QDir(ClassHTTP::DownloadFolder()).filePath("up20005.csv"));
    window->Headline->removeEventFilter(&clicker);

    EXPECT_EQ(clicker.enabled, "Stop");
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_EQ(window->Protocol->toPlainText(), protocol + Exchange::BackupStoppedText() + '\n');
    EXPECT_EQ(QDir(TempPath("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), beside);
    EXPECT_EQ(Bytes(TempPath("QXbase.bak")), "an earlier backup");
    EXPECT_EQ(DocumentText(*db), document);
    EXPECT_TRUE(db->GetUpdVersion().isEmpty());
    EXPECT_EQ(replaced, 0);
    EXPECT_TRUE(Idle(window));
    EXPECT_FALSE(window->Headline->isVisible());

    Offline(window, QDir(ClassHTTP::DownloadFolder()).filePath("up20005.csv"));
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_EQ(db->GetUpdVersion(), "up20005.csv");
    EXPECT_EQ(replaced, 1);
    ClassDB copy;
    ASSERT_EQ(copy.OpenDB(TempPath("QXbase.bak"), ClassDB::Access::ReadOnly), ClassDB::Opened);
    EXPECT_EQ(DocumentText(copy), document);
}

// A script statement that would never end: the window draws and hears Stop while it
// runs, Stop ends it, and the script is undone and not recorded. What the test does
// while the statement runs waits in the window's queue of events until the statement
// lets them run, as a user's clicks do.
TEST_F(UpdateWindowTest, StopEndsAScriptStatementThatNeverEnds)
{
    const QString endlessLine =
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c";
    Download("scr0007.txt", {"update Batteries set Rem='changed'", endlessLine});
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    PaintCount painted(window->Protocol->viewport());
    // A second window of the document cannot run a script meanwhile.
    UpdateWindow* second = OpenUpdateWindow();
    ASSERT_NE(second, nullptr);
    const QString other = WriteFile("scr0008.txt", "update Batteries set Rem='other'\n");
    // Once the endless line is shown (it runs next): a repaint asked, the second window's
    // script chosen, then Stop clicked.
    bool stopEnabled = false, secondTried = false, clicked = false;
    int paintedBefore = -1;
    const auto atTheEndlessLine = [&](const std::function<void()>& during) {
        return QObject::connect(window->Protocol, &QPlainTextEdit::textChanged, window, [&, during] {
            if (clicked || !window->Protocol->toPlainText().endsWith(endlessLine + '\n'))
                return;
            clicked = true;
            during();
            QMetaObject::invokeMethod(window->PushStop, &QPushButton::click, Qt::QueuedConnection);
        });
    };
    auto connection = atTheEndlessLine([&] {
        paintedBefore = painted.count;
        window->Protocol->viewport()->update();
        QMetaObject::invokeMethod(
            second,
            [&] {
                stopEnabled = window->PushStop->isEnabled();
                secondTried = true;
                dialogs.files.push_back(other);
                second->PushFileUpdate->click();
            },
            Qt::QueuedConnection);
    });
    window->UpdateFromList("scr0007.txt\n");
    QObject::disconnect(connection);
    EXPECT_TRUE(clicked) << "Stop was clicked during the statement";
    EXPECT_TRUE(secondTried);
    EXPECT_TRUE(stopEnabled);
    EXPECT_GT(painted.count, paintedBefore) << "the window drew while the statement ran";
    EXPECT_EQ(dialogs.Messages(), QStringList({"scr0008.txt: The database is busy: a script is running on it. The "
                                               "script was not applied; the database is as it was."}))
        << "the user's own Stop needs no message box";
    EXPECT_TRUE(window->Protocol->toPlainText().contains("stopped. The script was not applied; the database is as it was."))
        << window->Protocol->toPlainText().toStdString();
    EXPECT_EQ(db->GetEntry("Batteries", "Rem", Pack2200).toString(), "");
    EXPECT_TRUE(db->GetScrVersion().isEmpty());
    EXPECT_TRUE(Idle(window));

    // The same script chosen by "Offline Update".
    clicked = false;
    connection = atTheEndlessLine([] {});
    Offline(window, QDir(ClassHTTP::DownloadFolder()).filePath("scr0007.txt"));
    QObject::disconnect(connection);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(db->GetEntry("Batteries", "Rem", Pack2200).toString(), "");
    EXPECT_TRUE(window->Protocol->toPlainText().endsWith("stopped. The script was not applied; the database is as it was.\n"));
    EXPECT_TRUE(Idle(window));

    // Ctrl+W typed while the statement runs: the script is stopped and undone, and then the
    // window closes. Its protocol goes with it, so the box says what became of the script.
    const QPointer<UpdateWindow> alive(window);
    bool typed = false;
    connection = QObject::connect(window->Protocol, &QPlainTextEdit::textChanged, window, [&] {
        if (typed || !window->Protocol->toPlainText().endsWith(endlessLine + '\n'))
            return;
        typed = true;
        QMetaObject::invokeMethod(
            window,
            [window] {
                window->activateWindow();
                QApplication::setActiveWindow(window);
                QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
            },
            Qt::QueuedConnection);
    });
    Offline(window, QDir(ClassHTTP::DownloadFolder()).filePath("scr0007.txt"));
    if (alive)
        QObject::disconnect(connection);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(typed);
    EXPECT_TRUE(alive.isNull());
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith("scr0007.txt, line 2 (")) << dialogs.Messages()[0].toStdString();
    EXPECT_TRUE(dialogs.Messages()[0].endsWith("stopped. The script was not applied; the database is as it was."))
        << dialogs.Messages()[0].toStdString();
    EXPECT_EQ(db->GetEntry("Batteries", "Rem", Pack2200).toString(), "");
}

// A motor picked in the main window while a script runs cannot be read meanwhile: the
// drive shown stays as it was, the picker goes back to it and the user is told. After
// Stop the drive shown is still that drive, and a pick then shows the drive picked.
TEST_F(UpdateWindowTest, APickWhileAScriptRunsKeepsTheDriveShown)
{
    Download("scr0007.txt", {"update Batteries set Rem='changed'",
                             "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c"});
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    // What the main window shows of its drive: every label in view.
    const auto readout = [this] {
        QStringList texts;
        for (const QLabel* label : main->findChildren<QLabel*>())
            if (label->isVisibleTo(main))
                texts << label->objectName() + '=' + label->text();
        return texts;
    };
    ASSERT_EQ(main->PopupMotors->currentText(), "Outrunner A");
    const QStringList shown = readout();
    dialogs.Clear();
    // A row of each picker other than the drive's own, clicked in the open picker once the
    // script's statement holds the document; then Stop is clicked.
    struct Case { QComboBox* popup; QString text; };
    const Case cases[] = {{main->PopupMotors, "Inrunner B"}, {main->PopupBat, "LiPo 5000"},
                          {main->PopupESC, "Other 60"}, {main->PopupGear, "Planetary"}, {main->PopupProps, "20x12 Huge"}};
    std::vector<std::pair<int, QString>> before;  // each picker's row for the case and its text now
    for (const Case& c : cases) {
        before.emplace_back(c.popup->findText(c.text, Qt::MatchStartsWith), c.popup->currentText());
        ASSERT_GE(before.back().first, 0) << c.text.toStdString();
        ASSERT_NE(before.back().first, c.popup->currentIndex()) << c.text.toStdString();
    }
    const QString cellsBefore = main->EditMain[0]->text();
    const QString driveBefore = QStringLiteral("%1 %2 %3").arg(main->drv->m.Name, main->drv->bat.Name, main->drv->esc.Name);
    QStringList drivesDuringRun;
    QStringList pickersDuringRun;
    std::vector<QStringList> readoutsDuringRun;
    const auto during = [&] {
        for (size_t i = 0; i < std::size(cases); ++i) {
            cases[i].popup->setCurrentIndex(before[i].first);
            pickersDuringRun << cases[i].popup->currentText();
            readoutsDuringRun.push_back(readout());
        }
        // Cells typed into the main window, which the run's window blocks, go nowhere.
        for (const QString& count : {QStringLiteral("5"), cellsBefore}) {
            TypedInto(main->EditMain[0], count, true);
            drivesDuringRun << QStringLiteral("%1 %2 %3 %4 %5").arg(main->drv->m.Name, main->drv->bat.Name,
                                                                   main->drv->esc.Name).arg(main->drv->bat.cells)
                                   .arg(main->drv->m.Kv > 0);
        }
        window->PushStop->click();
    };
    ASSERT_TRUE(WhileScriptRuns(*db, [&] { window->UpdateFromList("scr0007.txt\n"); }, during,
                                [&] { window->PushStop->click(); }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(pickersDuringRun.value(int(i)), before[i].second) << cases[i].text.toStdString();
        EXPECT_EQ(readoutsDuringRun[i], shown) << cases[i].text.toStdString();
    }
    EXPECT_EQ(dialogs.Messages(), QStringList(std::size(cases), "The database is busy: a script is running on it. "
                                                                 "The drive shown stays; pick again when the script "
                                                                 "has ended."));
    EXPECT_EQ(drivesDuringRun, QStringList(2, driveBefore + " " + cellsBefore + " 1"));

    EXPECT_EQ(main->EditMain[0]->text(), cellsBefore) << "the cells typed meanwhile went nowhere";
    EXPECT_TRUE(window->Protocol->toPlainText().contains("stopped. The script was not applied"));
    // After Stop: the drive shown is the one before, and the next pick is read.
    EXPECT_EQ(main->drv->id, DriveA);
    EXPECT_EQ(main->PopupMotors->currentText(), "Outrunner A");
    EXPECT_EQ(readout(), shown);
    dialogs.Clear();
    Pick(main->PopupMotors, "Inrunner B");
    EXPECT_EQ(main->drv->id, DriveB);
    EXPECT_EQ(main->drv->m.Name, "Inrunner B");
    EXPECT_NE(readout(), shown);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
}

// Closing the main window while a script runs: the script is undone, the document
// closes once the statement has ended, and its file holds what it held before.
TEST_F(UpdateWindowTest, ClosingTheMainWindowWhileAScriptRuns)
{
    Download("scr0007.txt", {"update Batteries set Rem='changed'",
                             "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c"});
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    QPointer<UpdateWindow> alive(window);
    QPointer<MainWindow> mainAlive(main);
    const QString file = db->File();
    QTimer::singleShot(300, [&] { mainAlive->close(); });
    QElapsedTimer clock;
    clock.start();
    window->UpdateFromList("scr0007.txt\n");
    EXPECT_LT(clock.elapsed(), 5000);
    // The close waited for the script's Stop and goes on once the run has ended.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(mainAlive.isNull());
    EXPECT_TRUE(alive.isNull()) << "the update window closes with its main window";
    EXPECT_FALSE(db->IsOpen());
    ClassDB again;
    ASSERT_EQ(again.OpenDB(file), ClassDB::Opened);
    EXPECT_EQ(again.GetEntry("Batteries", "Rem", Pack2200).toString(), "");
    EXPECT_TRUE(again.GetScrVersion().isEmpty());
    main = nullptr;
}

// The main window closed as a run starts: the run stops in the backup, which leaves
// nothing, and nothing is applied.
TEST_F(UpdateWindowTest, ClosingTheMainWindowAsARunStartsMergesNothing)
{
    Download("up20005.csv", {Bat(7, 4, "First")});
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    QPointer<MainWindow> mainAlive(main);
    const QString file = db->File();
    QTimer::singleShot(0, [&] { mainAlive->close(); });
    window->UpdateFromList("up20005.csv\n");
    // The protocol goes with the windows: the box says what was not applied.
    EXPECT_EQ(dialogs.Messages(), QStringList{Exchange::BackupStoppedText()});
    EXPECT_FALSE(QFile::exists(TempPath("QXbase.bak")));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(mainAlive.isNull());
    ClassDB again;
    ASSERT_EQ(again.OpenDB(file), ClassDB::Opened);
    EXPECT_EQ(again.Count("select myid from Batteries where Name='First'"), 0);
    EXPECT_NE(again.GetUpdVersion(), "up20005.csv");
    main = nullptr;
}

TEST_F(UpdateWindowTest, DroppedUpdateFilesBecomeTheUsersOwnRows)
{
    db->Execute("update Batteries set tbs=5 where myid=?", {Pack5000});
    db->Execute("update MData set tbs=5 where myid=1");
    main = Open();
    Activate(main);
    // Only the developer build opens the drop window.
    EXPECT_TRUE(app->Dispatch("FileOpenDropWindow"));
    EXPECT_EQ(ShownWindow<DropWindow>(), nullptr);
    Globals::DevVersion = true;
    EXPECT_TRUE(app->Dispatch("FileOpenDropWindow"));
    DropWindow* window = ShownWindow<DropWindow>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Drop files here");
    EXPECT_EQ(LayoutCheck::Faults(window), QStringList());
    ASSERT_NE(window->upw(), nullptr);
    EXPECT_TRUE(window->upw()->Protocol->toPlainText().contains("  Battery LiPo 5000")) << "listed before the turn";
    EXPECT_EQ(Tbs("LiPo 5000"), 4) << "the latest update is an earlier one now";

    const QString first = WriteFile("UP20005.CSV", (Bat(7, 4, "Dropped A") + '\n').toUtf8());
    const QString second = WriteFile("up20006.csv.bak", (Bat(8, 4, "Dropped B") + '\n').toUtf8());
    const QString note = WriteFile("note.txt", "just a note\n");
    // A file that cannot be read ends its drop: what came before is merged, not yet turned.
    dialogs.Clear();
    EXPECT_TRUE(DropOn(window, {first, TempPath("gone.csv")}));
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith("gone.csv cannot be read")) << dialogs.Messages()[0].toStdString();
    EXPECT_EQ(Tbs("Dropped A"), 5);
    replaced = 0;
    EXPECT_TRUE(DropOn(window, {second, note}));

    EXPECT_EQ(Tbs("Dropped A"), 0);
    EXPECT_EQ(Tbs("Dropped B"), 0);
    EXPECT_EQ(Tbs("LiPo 5000"), 4);
    EXPECT_EQ(db->GetEntry("MData", "tbs", 1).toInt(), 5) << "measured points keep their state";
    EXPECT_TRUE(db->GetUpdVersion().isEmpty()) << "a drop records no version";
    EXPECT_FALSE(QFile::exists(TempPath("QXbase.bak"))) << "a drop makes no backup";
    EXPECT_EQ(replaced, 1);
    const QString shown = window->DropHere->toPlainText();
    const QString a = Bat(7, 4, "Dropped A") + "\n\n";
    EXPECT_EQ(shown.count(Bat(7, 4, "Dropped A")), 2);
    // Text, name with the file's date and time, text again.
    const QRegularExpression merged("^" + QRegularExpression::escape(a) + "UP20005\\.CSV \\d{4}-\\d\\d-\\d\\d "
                                    "\\d\\d:\\d\\d:\\d\\d\n" + QRegularExpression::escape(a));
    EXPECT_TRUE(merged.match(shown).hasMatch()) << shown.toStdString();
    EXPECT_EQ(shown.count(Bat(8, 4, "Dropped B")), 2);
    // Only update files are read.
    EXPECT_TRUE(shown.endsWith("note.txt is not an update file (its name has no \".csv\") and was not read.\n"))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains("just a note"));
    EXPECT_TRUE(window->upw()->Protocol->toPlainText().contains("  Battery Dropped B"));

    // An update file is shown line by line with the merge's limits, and only its first
    // megabyte: an overlong line is named, not shown, and the file is still merged.
    QByteArray big = (Bat(10, 4, "Dropped Big") + '\n').toUtf8() + "v32;Batteries;11;4;"
                     + QByteArray(Exchange::ClassUpdate::MaxLine + 10, 'x') + "\n";
    for (int i = 0; i < 40000; ++i)
        big += "v31;Unknown;" + QByteArray::number(i) + ";padding padding padding padding\n";
    const QString large = WriteFile("up20009.csv", big);
    window->DropHere->clear();
    EXPECT_TRUE(DropOn(window, {large}));
    const QString bigShown = window->DropHere->toPlainText();
    EXPECT_TRUE(bigShown.startsWith(Bat(10, 4, "Dropped Big") + "\n[line 2 is longer than 1048576 bytes and is not shown]\n"))
        << bigShown.left(300).toStdString();
    EXPECT_LT(bigShown.size(), 2 * 1024 * 1024 + 4096) << "twice a megabyte at most";
    EXPECT_TRUE(bigShown.contains(QRegularExpression("\\[\\d+ more lines are not shown\\]")));
    EXPECT_EQ(Tbs("Dropped Big"), 0) << "merged";

    // With its update window closed, a drop opens another for the merge.
    window->upw()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString third = WriteFile("up20008.csv", (Bat(9, 4, "Dropped C") + '\n').toUtf8());
    EXPECT_TRUE(DropOn(window, {third}));
    EXPECT_EQ(Tbs("Dropped C"), 0);
    ASSERT_NE(window->upw(), nullptr);
    EXPECT_TRUE(window->upw()->Protocol->toPlainText().contains("  Battery Dropped C"));
    // Closing the drop window leaves its update window open.
    QPointer<UpdateWindow> upw = window->upw();
    window->close();
    EXPECT_TRUE(upw->isVisible());
    // Closing the main window closes the windows that work for its document.
    QPointer<DropWindow> another;
    Activate(main);
    EXPECT_TRUE(app->Dispatch("FileOpenDropWindow"));
    another = ShownWindow<DropWindow>();
    ASSERT_NE(another, nullptr);
    main->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(upw.isNull());
    EXPECT_TRUE(another.isNull());
}

// The drop window shows a dropped file's name and lines as the protocol shows them: a
// control byte, a turn of the writing direction and a tag character escaped, so that
// none hides or turns the text after it; the file is merged as it stands.
TEST_F(UpdateWindowTest, ADropShowsWhatCannotBeSeenEscaped)
{
    DropWindow* window = OpenDropWindow();
    ASSERT_NE(window, nullptr);
    const QString name = QStringLiteral("Turn\u202e kcap \x1b[31mred tag\U000E0041");
    const QString file = WriteFile(QStringLiteral("up2\x1b[1m0007.csv"), (Bat(7, 4, name) + '\n').toUtf8());
    window->DropHere->clear();
    EXPECT_TRUE(DropOn(window, {file}));
    const QString line = Bat(7, 4, "Turn\\u202E kcap \\x1B[31mred tag\\U000E0041");
    const QString shown = window->DropHere->toPlainText();
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(line + "\n\nup2\\x1B[1m0007.csv ")
                                   + "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n"
                                   + QRegularExpression::escape(line + "\n\n") + "$")
                    .match(shown)
                    .hasMatch())
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(QRegularExpression("[\\x{0}-\\x{8}\\x{b}-\\x{1f}\\x{7f}-\\x{9f}\\x{202e}\\x{e0041}]")))
        << shown.toStdString();
    EXPECT_EQ(Tbs(name), 0) << "merged as it stands";

    // A long line shows its beginning and its length, as a protocol shows one.
    const QString remark(5000, QLatin1Char('r'));
    const QString longLine = Bat(8, 4, "Long remark").replace(";;20;", ";" + remark + ";20;");
    const QString second = WriteFile(QStringLiteral("up20008.csv"), (longLine + '\n').toUtf8());
    window->DropHere->clear();
    EXPECT_TRUE(DropOn(window, {second}));
    const QString longShown = window->DropHere->toPlainText();
    EXPECT_TRUE(longShown.startsWith(longLine.left(1000) + QStringLiteral("… (%1 characters)\n").arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(longLine.size()))))
        << longShown.left(1100).toStdString();
    EXPECT_LT(longShown.size(), 3000);
    window->close();
}

// A large dropped file is read and merged under the progress window: its bar moves, the
// drop window draws meanwhile, and Stop ends the drop, whether the file is being read or
// merged; the file is then not merged, the files dropped after it are not read, and the
// field says so. The same drop again, not stopped, is read and merged whole.
TEST_F(UpdateWindowTest, ADropShowsItsProgressAndStopEndsIt)
{
    DropWindow* window = OpenDropWindow();
    ASSERT_NE(window, nullptr);
    // Some 600 kB: a battery, then lines the merge passes over.
    QByteArray bytes = (Bat(12, 4, "Dropped Slow") + '\n').toUtf8();
    for (int i = 0; bytes.size() < 600 * 1024; ++i)
        bytes += "v31;Unknown;" + QByteArray::number(i) + ";padding padding padding padding\n";
    const QString large = WriteFile("up20010.csv", bytes);
    const QString after = WriteFile("up20011.csv", (Bat(13, 4, "Dropped After") + '\n').toUtf8());
    const auto count = [this](const QString& name) {
        return db->Count("select myid from Batteries where Name=?", {name});
    };

    // Each progress window shown is watched: at every move of its bar `stopAt` is asked,
    // with the headline and the bar's value, whether Stop is clicked now.
    struct Watch : QObject {
        std::function<bool(const QString&, int)> stopAt;
        QStringList headlines;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* progress = qobject_cast<ProgressDialog*>(watched);
            if (event->type() == QEvent::Show && progress && !progress->property("watched").toBool()) {
                progress->setProperty("watched", true);
                connect(progress->Bar, &QProgressBar::valueChanged, progress, [this, progress](int value) {
                    const QString headline = progress->Headline->text();
                    if (!headlines.contains(headline))
                        headlines << headline;
                    if (stopAt && stopAt(headline, value))
                        progress->PushStop->click();
                });
            }
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    PaintCount painted(window->DropHere->viewport());
    ProgressDialog::RedrawIntervalMs = 0;  // every step is drawn

    // Stopped while the file is read, once the drop window has drawn meanwhile.
    int paintedAtRequest = -1;
    watch.stopAt = [&](const QString& headline, int kilobytes) {
        if (!headline.startsWith("Reading up20010.csv"))
            return false;
        if (paintedAtRequest < 0) {
            paintedAtRequest = painted.count;
            window->DropHere->viewport()->update();
        }
        return kilobytes >= 100 && painted.count > paintedAtRequest;
    };
    dialogs.Clear();
    EXPECT_TRUE(DropOn(window, {large, after}));
    EXPECT_GT(painted.count, paintedAtRequest) << "the drop window drew while the file was read";
    EXPECT_TRUE(window->DropHere->toPlainText().endsWith("Stopped: up20010.csv was not read to its end and was not "
                                                          "merged.\nStopped: the files dropped after up20010.csv "
                                                          "were not read.\n"))
        << window->DropHere->toPlainText().right(300).toStdString();
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(count("Dropped Slow"), 0);
    EXPECT_EQ(count("Dropped After"), 0);
    // The update window's protocol ends with what the Stop kept and what not.
    QPlainTextEdit* protocol = window->upw()->Protocol;
    EXPECT_TRUE(protocol->toPlainText().endsWith(
        "Stopped: up20010.csv was not merged, nor the file after it (up20011.csv); nothing was merged before it.\n"))
        << protocol->toPlainText().right(300).toStdString();

    // Stopped while the file is merged: the rows and lines it merged before the Stop were
    // undone, and the protocol lists none of them.
    protocol->clear();
    window->DropHere->clear();
    watch.stopAt = [](const QString& headline, int line) {
        return headline.startsWith("Processing up20010.csv") && line >= 1000;
    };
    EXPECT_TRUE(DropOn(window, {large, after}));
    const QString shown = window->DropHere->toPlainText();
    EXPECT_TRUE(shown.contains(QRegularExpression("\nup20010\\.csv, line \\d+: Stopped\\. The file was not merged; "
                                                  "the database is as it was\\.\nStopped: the files dropped after "
                                                  "up20010\\.csv were not read\\.\n$")))
        << shown.right(300).toStdString();
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(count("Dropped Slow"), 0);
    EXPECT_EQ(count("Dropped After"), 0);
    EXPECT_TRUE(protocol->toPlainText().contains(QRegularExpression(
        "^Processing up20010\\.csv \\.\\.\\.\nup20010\\.csv, line \\d+: Stopped\\. The file was not merged; the "
        "database is as it was\\.\nStopped: up20010\\.csv was not merged, nor the file after it \\(up20011\\.csv\\); "
        "nothing was merged before it\\.\n$")))
        << protocol->toPlainText().left(600).toStdString();

    // The file dropped first is merged, the second stopped: the first stays.
    protocol->clear();
    EXPECT_TRUE(DropOn(window, {after, large}));
    EXPECT_EQ(Tbs("Dropped After"), 0);
    EXPECT_EQ(count("Dropped Slow"), 0);
    EXPECT_TRUE(protocol->toPlainText().startsWith("Processing up20011.csv ...\n  Battery Dropped After\n"
                                                   "Processing up20010.csv ...\n"))
        << protocol->toPlainText().left(600).toStdString();
    EXPECT_TRUE(protocol->toPlainText().endsWith(
        "Stopped: up20010.csv was not merged; the file merged before it stays merged.\n"))
        << protocol->toPlainText().right(300).toStdString();

    // Not stopped: both files are merged.
    watch.stopAt = {};
    watch.headlines.clear();
    ProgressDialog::RedrawIntervalMs = 50;
    EXPECT_TRUE(DropOn(window, {large, after}));
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(Tbs("Dropped Slow"), 0);
    EXPECT_EQ(Tbs("Dropped After"), 0);
    EXPECT_EQ(count("Dropped Slow"), 1);
    EXPECT_EQ(watch.headlines, QStringList({"Reading up20010.csv ...", "Processing up20010.csv ...",
                                            "Reading up20011.csv ...", "Processing up20011.csv ..."}));

    // The main window closed during the merge of a drop: the drop stops as Stop stops it,
    // then the main window closes with its drop window and its document.
    const QString later = WriteFile("up20012.csv", bytes.replace("Dropped Slow", "Dropped Late"));
    ProgressDialog::RedrawIntervalMs = 0;
    QPointer<MainWindow> mainAlive(main);
    QPointer<DropWindow> dropAlive(window);
    const QString file = db->File();
    watch.stopAt = [&](const QString& headline, int line) {
        if (headline.startsWith("Processing up20012.csv") && line >= 1000 && mainAlive && mainAlive->isVisible())
            mainAlive->close();
        return false;
    };
    EXPECT_TRUE(DropOn(window, {later, after}));
    ProgressDialog::RedrawIntervalMs = 50;
    qApp->removeEventFilter(&watch);
    ASSERT_TRUE(WaitFor([&] { return mainAlive.isNull() || !mainAlive->isVisible(); }, 10000, true));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dropAlive.isNull() || !dropAlive->isVisible());
    EXPECT_FALSE(db->IsOpen());
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    ClassDB again;
    ASSERT_EQ(again.OpenDB(file), ClassDB::Opened);
    EXPECT_EQ(again.Count("select myid from Batteries where Name='Dropped Late'"), 0);
    EXPECT_EQ(again.Count("select myid from Batteries where Name='Dropped Slow'"), 1);
    main = nullptr;
}

} // namespace

namespace {

TEST_F(UpdateWindowTest, OfflineUpdatePassesOverLinesItDoesNotMergeEachNamedAndRecordsTheFile)
{
    Download("up20006.csv", {"v32;TolvaData;1;2;3", "TolvaData", "v32;PData;1;2;3", "v32;Batteries;9;4;Cut",
                             Bat(7, 4, "Pack 3000")});
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    Offline(window, QDir(ClassHTTP::DownloadFolder()).filePath("up20006.csv"));
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_TRUE(window->Protocol->toPlainText().endsWith(
        "Processing up20006.csv ...\n"
        "up20006.csv, line 1: the merge takes no rows of table TolvaData; the line was passed over.\n"
        "up20006.csv, line 2: the merge takes no rows of table TolvaData; the line was passed over.\n"
        "up20006.csv, line 3: the merge takes no rows of table PData; the line was passed over.\n"
        "up20006.csv, line 4: 3 values where Batteries has 11; the line was passed over.\n"
        "  Battery Pack 3000\n\nNew entries: 1\nEntries changed: 0\n"))
        << window->Protocol->toPlainText().toStdString();
    // Applied: the file is not offered again.
    EXPECT_EQ(db->GetUpdVersion(), "up20006.csv");
    EXPECT_EQ(db->Count("select myid from Batteries where Name='Cut'"), 0);
    EXPECT_TRUE(Idle(window));
}

} // namespace

namespace {

// The protocol grows at its end, whatever the user clicked or selected in it: a word
// selected by a double click stays selected and whole, and so does a line clicked into.
TEST_F(UpdateWindowTest, TheProtocolGrowsAtItsEndWhereverTheUserClickedOrSelected)
{
    db->Execute("update Batteries set tbs=5 where myid=?", {Pack5000});
    Download("up20005.csv", {Bat(7, 4, "Pack 3000")});
    Download("up20006.csv", {Bat(8, 4, "Pack 4000")});
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    QPlainTextEdit* protocol = window->Protocol;
    const QString listed = protocol->toPlainText();
    ASSERT_EQ(listed, "Last changes: \n\n  Battery LiPo 5000\n\n(1 entry)\n");
    // Where a word of the protocol stands in its view.
    const auto at = [protocol](const QString& word) {
        QTextCursor cursor(protocol->document());
        cursor.setPosition(static_cast<int>(protocol->toPlainText().indexOf(word)) + 1);
        return protocol->cursorRect(cursor).center();
    };
    QTest::mouseDClick(protocol->viewport(), Qt::LeftButton, {}, at("LiPo"));
    ASSERT_EQ(protocol->textCursor().selectedText(), "LiPo");
    Offline(window, QDir(ClassHTTP::DownloadFolder()).filePath("up20005.csv"));
    const QString backup = "Database backup: " + TempPath("QXbase.bak");
    const QString first = listed + backup + "\n\nProcessing up20005.csv ...\n  Battery Pack 3000\n\n"
                                            "New entries: 1\nEntries changed: 0\n";
    EXPECT_EQ(protocol->toPlainText(), first);
    EXPECT_EQ(protocol->textCursor().selectedText(), "LiPo");

    // A click into a line, then the next run.
    QTest::mouseClick(protocol->viewport(), Qt::LeftButton, {}, at("Pack 3000"));
    ASSERT_FALSE(protocol->textCursor().hasSelection());
    Offline(window, QDir(ClassHTTP::DownloadFolder()).filePath("up20006.csv"));
    EXPECT_EQ(protocol->toPlainText(), first + backup + "\n\nProcessing up20006.csv ...\n"
                                                        "  Battery Pack 4000\n\nNew entries: 1\nEntries changed: 0\n");
    EXPECT_EQ(Tbs("Pack 4000"), 5);
}

// A script of many lines by Offline Update: the protocol keeps the run's own lines and the
// last lines of the script, after a line that counts those before them, and is drawn now
// and then (here: once the run's own line comes), not at each line of the script. A second
// run in the same window adds its own lines the same way, the first run's staying as they
// were.
TEST_F(UpdateWindowTest, TheProtocolKeepsTheLastLinesOfAScriptAndIsDrawnNowAndThen)
{
    const RedrawInterval seldom(60 * 60 * 1000);
    QStringList lines;
    for (int i = 1; i <= 2500; ++i)
        lines << QStringLiteral("update Batteries set Rem='%1' where myid=%2").arg(i).arg(Pack2200);
    const QString script = WriteFile("scr0009.txt", (lines.join('\n') + '\n').toUtf8());
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    const QString opened = window->Protocol->toPlainText();
    const QString run = "Executing script scr0009.txt ...\n" + ProtocolLines::LeftOutText(1500) + '\n'
                        + lines.mid(1500).join('\n') + "\nscr0009.txt: the script was applied.\n";
    PaintCount painted(window->Protocol->viewport());
    Offline(window, script);
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_EQ(db->GetEntry("Batteries", "Rem", Pack2200).toString(), "2500");
    EXPECT_EQ(window->Protocol->toPlainText(), opened + run);
    EXPECT_LE(painted.count, 3) << "the protocol was drawn at the script's lines";
    EXPECT_TRUE(Idle(window));

    Offline(window, script);
    EXPECT_EQ(window->Protocol->toPlainText(), opened + run + run);
    EXPECT_EQ(ProtocolLines::LeftOutText(1500),
              "\u2026 1,500 lines before these are not shown (the protocol keeps the last 1000 lines of a file)");
}

// A file of blank lines takes a while to read to its end, looking for a line: the window's
// events run meanwhile, Stop is offered and ends the run there (of a script, its process),
// nothing applied or backed up. Not stopped, the file is refused as holding no line.
TEST_F(UpdateWindowTest, StopIsHeardWhileALargeFileOfBlankLinesIsRead)
{
    // Stop clicked once the window offers it, as the user's click, taken when the window's
    // events run next.
    struct ClickStopWhenOffered : QObject {
        UpdateWindow* window = nullptr;
        bool clicked = false;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (!clicked && watched == window->PushStop && event->type() == QEvent::EnabledChange
                && window->PushStop->isEnabled()) {
                clicked = true;
                QMetaObject::invokeMethod(window->PushStop, &QPushButton::click, Qt::QueuedConnection);
            }
            return false;
        }
    };
    const QByteArray blank(16 << 20, '\n');
    const struct {
        const char* file;
        QString stopped;   // the protocol's last line
        QString empty;     // the box of the file not stopped
    } cases[] = {
        {"up20005.csv", "Stopped: up20005.csv was not applied; nothing was applied before it.",
         "up20005.csv: the file is empty (it holds no line). Nothing of it was applied."},
        {"scr0005.txt", "scr0005.txt: stopped. The script was not applied; the database is as it was.",
         "scr0005.txt: the file is empty (it holds no line). The script was not applied; the database is as it was."},
    };
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = WriteFile(QStringLiteral("QXDownload/") + c.file, blank);
        ClickStopWhenOffered clicker;
        clicker.window = window;
        window->PushStop->installEventFilter(&clicker);
        Offline(window, file);
        window->PushStop->removeEventFilter(&clicker);
        EXPECT_TRUE(clicker.clicked);
        EXPECT_EQ(dialogs.Messages(), QStringList()) << "the user's own Stop needs no box";
        EXPECT_TRUE(window->Protocol->toPlainText().endsWith(c.stopped + '\n')) << window->Protocol->toPlainText().toStdString();
        EXPECT_FALSE(QFile::exists(TempPath("QXbase.bak")));
        EXPECT_TRUE(Idle(window));

        Offline(window, file);
        EXPECT_EQ(dialogs.Messages(), QStringList({c.empty}));
        EXPECT_TRUE(Idle(window));
    }
    EXPECT_TRUE(db->GetUpdVersion().isEmpty());
    EXPECT_TRUE(db->GetScrVersion().isEmpty());
}

// A file of many rows names the first of them in the protocol and counts the rest, so
// that the window stays quick to use; a file that is not merged lists none of its rows.
TEST_F(UpdateWindowTest, TheProtocolNamesTheFirstRowsOfALargeFileAndNoRowOfAFileUndone)
{
    const int rows = Exchange::ClassUpdate::NamedRows + 200;
    QStringList lines;
    for (int i = 0; i < rows; ++i)
        lines << Bat(100 + i, 4, QStringLiteral("Bulk %1").arg(i));
    Download("up20005.csv", lines);
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    Offline(window, QDir(ClassHTTP::DownloadFolder()).filePath("up20005.csv"));
    EXPECT_EQ(dialogs.Messages(), QStringList());
    const QString protocol = window->Protocol->toPlainText();
    EXPECT_EQ(protocol.count("\n  Battery Bulk "), Exchange::ClassUpdate::NamedRows);
    EXPECT_TRUE(protocol.contains(QStringLiteral("  Battery Bulk %1\n").arg(Exchange::ClassUpdate::NamedRows - 1)));
    EXPECT_TRUE(protocol.endsWith(QStringLiteral("up20005.csv: 200 more rows were merged; the protocol names the first "
                                                 "%1.\n\nNew entries: %2\nEntries changed: 0\n")
                                      .arg(Exchange::ClassUpdate::NamedRows)
                                      .arg(rows)))
        << protocol.right(400).toStdString();
    EXPECT_EQ(db->Count("select myid from Batteries where Name like 'Bulk %'"), rows);

    // A file whose last line the database refuses is undone: none of its rows is listed.
    db->Execute("create trigger refuse before insert on Batteries when new.Name='Refused' "
                "begin select raise(abort, 'no such pack'); end");
    Download("up20006.csv", {Bat(7, 4, "Pack 3000"), Bat(8, 4, "Refused")});
    Offline(window, QDir(ClassHTTP::DownloadFolder()).filePath("up20006.csv"));
    ASSERT_EQ(dialogs.Messages().size(), 1);
    const QString why = dialogs.Messages()[0];
    EXPECT_TRUE(why.startsWith("up20006.csv, line 2: ")) << why.toStdString();
    EXPECT_TRUE(why.contains("no such pack")) << why.toStdString();
    EXPECT_EQ(db->Count("select myid from Batteries where Name='Pack 3000'"), 0);
    EXPECT_TRUE(window->Protocol->toPlainText().endsWith("Processing up20006.csv ...\n" + why + "\n\nNew entries: 0\n"
                                                         "Entries changed: 0\n"))
        << window->Protocol->toPlainText().right(400).toStdString();
    EXPECT_TRUE(Idle(window));
}

// A row's state that is no whole number is none of the states the merge tells apart: the
// row is a received one (state 5), and like any state but 7 and 8 it writes over no
// stored row. A whole number written with a fraction ("1.0", "8.0") is that number.
TEST_F(UpdateWindowTest, OfflineUpdateTakesAFractionalStateForAReceivedRows)
{
    const auto line = [](int id, const QString& tbs, const QString& name) {
        return QStringLiteral("v32;Batteries;%1;%2;%3;;99;30;2200;180;0.01;3.7;2025-03-04 05:06:07").arg(id).arg(tbs, name);
    };
    db->Execute("update Batteries set tbs=4 where myid=?", {Pack5000});   // LiPo 5000: received earlier
    db->Execute("update Batteries set tbs=4 where myid=?", {Pack2200});   // LiPo 2200 too
    const double imax5000 = db->GetEntry("Batteries", "Imax", Pack5000).toDouble();
    Download("up20007.csv", {line(7, "0.5", "Half"), line(8, "-0.5", "Minus half"), line(9, "1.9", "Almost two"),
                             line(10, "1e300", "Huge"), line(11, "1.0", "Marked"), line(12, "0", "Own"),
                             line(13, "NaN", "No number"), line(14, "7.5", "LiPo 5000"), line(15, "8.0", "LiPo 2200"),
                             line(16, "0.999999", "Nearly one")});
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    Offline(window, QDir(ClassHTTP::DownloadFolder()).filePath("up20007.csv"));
    EXPECT_EQ(dialogs.Messages(), QStringList());
    for (const auto& [name, tbs] : std::initializer_list<std::pair<const char*, int>>{
             {"Half", 5}, {"Minus half", 5}, {"Almost two", 5}, {"Huge", 5}, {"Nearly one", 5}, {"Marked", 1},
             {"Own", 0}, {"LiPo 2200", 5}, {"LiPo 5000", 4}})
        EXPECT_EQ(Tbs(name), tbs) << name;
    EXPECT_EQ(db->GetEntry("Batteries", "Imax", Pack5000).toDouble(), imax5000) << "7.5 writes over no row";
    EXPECT_EQ(db->GetEntry("Batteries", "Imax", Pack2200).toDouble(), 99) << "8.0 is 8";
    EXPECT_EQ(db->Count("select myid from Batteries where Name='No number'"), 0);
    EXPECT_TRUE(window->Protocol->toPlainText().contains(
        "up20007.csv, line 7: \"NaN\" in column tbs is no number; the line was passed over.\n"))
        << window->Protocol->toPlainText().toStdString();
    EXPECT_TRUE(window->Protocol->toPlainText().endsWith("New entries: 7\nEntries changed: 1\n"))
        << window->Protocol->toPlainText().toStdString();
}

// Control bytes of an update file (ESC, BEL, other C0, DEL, C1, a turn of the writing
// direction) and of a chosen file's name are shown escaped in the protocol; the rows keep
// their names as the file gives them.
// A file that cannot be merged (another program reads the database and keeps the merge
// from being stored) says why in its one message: nothing of what the merge would have
// told of its motors, whose rows were never merged. The main window is not made to read
// its drive again (nothing was applied); it stores nothing and claims nothing: its drive
// is as stored. Once the program has let go, the file is merged, and its notes are told.
TEST_F(UpdateWindowTest, AFileThatCannotBeStoredSaysItsCauseAloneAndTheNotesOfItsRowsOnlyOnceMerged)
{
    Globals::DoSave = true;
    QStringList lines;
    for (int k = 1; k <= 80; ++k)
        lines << QStringLiteral("v32;Motors;%1;4;Zero %1;;0;1;0;0;0;0;0;0;0;0;1;0;0;0.05;0;0;0;").arg(k)
              << QStringLiteral("v32;MData;%1;6;%1;10;8000;10;0;0;0;20").arg(k);
    Download("up20044.csv", lines);
    const QString file = QDir(ClassHTTP::DownloadFolder()).filePath("up20044.csv");
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    const int motors = db->Count("select myid from Motors");
    {
        SQLite::Database reader(db->File().toStdString(), SQLite::OPEN_READONLY);
        reader.exec("begin");
        SQLite::Statement(reader, "select count(*) from Motors").executeStep();
        replaced = 0;
        Offline(window, file);
        EXPECT_EQ(replaced, 0);
        ASSERT_TRUE(WaitFor([&] { return !main->SaveTimer->isActive(); }, 10000));
        EXPECT_FALSE(main->DriveUnsaved());
        EXPECT_TRUE(main->SaveLight->isHidden());
    }
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith("up20044.csv: ")) << dialogs.Messages()[0].toStdString();
    EXPECT_TRUE(dialogs.Messages()[0].contains("the database \"QXbase.qxd\" is locked by another program. "))
        << dialogs.Messages()[0].toStdString();
    EXPECT_FALSE(dialogs.Messages()[0].contains("speed constant")) << dialogs.Messages()[0].left(300).toStdString();
    EXPECT_TRUE(dialogs.Messages()[0].endsWith("The file was not merged; the database is as it was."))
        << dialogs.Messages()[0].toStdString();
    EXPECT_EQ(db->Count("select myid from Motors"), motors);
    EXPECT_TRUE(db->GetUpdVersion().isEmpty());

    Offline(window, file);
    EXPECT_EQ(db->Count("select myid from Motors"), motors + 80);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(dialogs.Messages()[0].count("has no speed constant"), 80) << dialogs.Messages()[0].left(300).toStdString();
}

// A run that applied nothing has nothing for the document's windows to read again. Another
// program reads the database; five cells typed in the main window cannot be stored (its
// box, and the red light). An Offline Update of a file then fails on the same lock: the
// run tells its cause, and the main window is not made to read its drive again, which
// would give the typed change up: it stays on the screen, waiting to be stored. Once the
// program has let go, the change is stored, and the file, offered again, is applied and
// announced.
TEST_F(UpdateWindowTest, ARunThatAppliedNothingLeavesTheMainWindowsChangeAlone)
{
    Globals::DoSave = true;
    Download("up20045.csv", {Bat(7, 4, "Pack 3000")});
    const QString file = QDir(ClassHTTP::DownloadFolder()).filePath("up20045.csv");
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    auto reader = HeldRead("Motors");
    ASSERT_TRUE(CellsTypedAndStoreTried("5"));
    ASSERT_TRUE(main->DriveUnsaved());

    replaced = 0;
    Activate(window);
    Offline(window, file);
    EXPECT_EQ(dialogs.Messages(),
              QStringList{"up20045.csv: the database \"QXbase.qxd\" is locked by another program. The file was not "
                          "merged; the database is as it was."});
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(main->drv->bat.cells, 5);
    EXPECT_EQ(main->EditMain[0]->text(), "5");
    EXPECT_TRUE(main->DriveUnsaved());
    EXPECT_FALSE(main->SaveLight->isHidden());
    EXPECT_TRUE(db->GetUpdVersion().isEmpty());

    reader.reset();
    ASSERT_TRUE(WaitFor([&] { return !main->DriveUnsaved(); }, 60000));
    Offline(window, file);
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(db->Count("select myid from Batteries where Name='Pack 3000'"), 1);
    EXPECT_EQ(db->GetUpdVersion(), "up20045.csv");
    EXPECT_EQ(main->drv->bat.cells, 5) << "read again as stored";
    EXPECT_TRUE(main->SaveLight->isHidden());
}

// A drop that merged nothing changed nothing. Another program reads the database; six
// cells typed in the main window cannot be stored (the red light). A file dropped on the
// drop window fails on the same lock: its box says why and that it was not merged, no
// other box follows, and the main window is not made to read its drive again, which
// would give the typed change up. Once the program has let go, the change is stored, and
// the file, dropped again, is merged and announced.
TEST_F(UpdateWindowTest, AFailedDropLeavesTheMainWindowsChangeAlone)
{
    Globals::DoSave = true;
    const QString file = WriteFile("up20041.csv", (Bat(7, 4, "Pack 3000") + '\n').toUtf8());
    main = Open();
    auto reader = HeldRead("Motors");
    ASSERT_TRUE(CellsTypedAndStoreTried("6"));
    ASSERT_TRUE(main->DriveUnsaved());

    Globals::DevVersion = true;
    dialogs.Clear();
    EXPECT_TRUE(app->Dispatch("FileOpenDropWindow"));
    DropWindow* window = ShownWindow<DropWindow>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(dialogs.Messages(), QStringList()) << "no row of the latest update to mark";
    replaced = 0;
    EXPECT_TRUE(DropOn(window, {file}));
    EXPECT_EQ(dialogs.Messages(),
              QStringList{"up20041.csv: the database \"QXbase.qxd\" is locked by another program. The file was not "
                          "merged; the database is as it was."});
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(main->drv->bat.cells, 6);
    EXPECT_EQ(main->EditMain[0]->text(), "6");
    EXPECT_TRUE(main->DriveUnsaved());
    EXPECT_FALSE(main->SaveLight->isHidden());
    EXPECT_EQ(db->Count("select myid from Batteries where Name='Pack 3000'"), 0);

    reader.reset();
    ASSERT_TRUE(WaitFor([&] { return !main->DriveUnsaved(); }, 60000));
    dialogs.Clear();
    EXPECT_TRUE(DropOn(window, {file}));
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(Tbs("Pack 3000"), 0);
    EXPECT_EQ(main->drv->bat.cells, 6) << "read again as stored";
    EXPECT_TRUE(main->SaveLight->isHidden());
    window->close();
}

// Where another program's lock keeps the drop window from marking the latest update's
// rows as an earlier update's, its box says so and what became of it, on opening and on
// a drop, which then merges nothing (those rows must not become the user's own with the
// dropped ones). Once the program has let go, the next drop marks them and merges.
TEST_F(UpdateWindowTest, ADropWindowThatCannotMarkTheLatestUpdateSaysSoAndMergesNothing)
{
    db->Execute("update Batteries set tbs=5 where myid=?", {Pack5000});
    const QString file = WriteFile("up20041.csv", (Bat(7, 4, "Pack 3000") + '\n').toUtf8());
    main = Open();
    Activate(main);
    auto reader = HeldRead("Batteries");
    const QString cause = "The drop window could not mark the rows of the latest update as an earlier update's: the "
                          "database \"QXbase.qxd\" is locked by another program. Nothing was changed; ";
    Globals::DevVersion = true;
    dialogs.Clear();
    EXPECT_TRUE(app->Dispatch("FileOpenDropWindow"));
    DropWindow* window = ShownWindow<DropWindow>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(dialogs.Messages(),
              QStringList{cause + "they are marked so before the first file dropped here is merged."});
    EXPECT_EQ(Tbs("LiPo 5000"), 5);
    dialogs.Clear();
    replaced = 0;
    EXPECT_TRUE(DropOn(window, {file}));
    EXPECT_EQ(dialogs.Messages(), QStringList{cause + "the files dropped were not read or merged."});
    EXPECT_TRUE(window->DropHere->toPlainText().endsWith(
        "The files dropped were not read or merged: the database \"QXbase.qxd\" is locked by another program.\n"))
        << window->DropHere->toPlainText().toStdString();
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(db->Count("select myid from Batteries where Name='Pack 3000'"), 0);

    reader.reset();
    dialogs.Clear();
    EXPECT_TRUE(DropOn(window, {file}));
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(Tbs("LiPo 5000"), 4);
    EXPECT_EQ(Tbs("Pack 3000"), 0);
    window->close();
}

// On a write-protected document the drop window cannot mark the latest update's rows,
// and its field says why the files dropped were not read or merged; the file stays byte
// for byte.
TEST_F(UpdateWindowTest, ADropOnAWriteProtectedDocumentSaysWhyNothingWasMerged)
{
    db->Execute("update Batteries set tbs=5 where myid=?", {Pack5000});
    db->Commit();
    const QString path = db->File();
    db->CloseDB();
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_EQ(db->OpenDB(path), ClassDB::Opened);
    const QByteArray before = Bytes(path);
    DropWindow* window = OpenDropWindow();
    ASSERT_NE(window, nullptr);
    dialogs.Clear();
    EXPECT_TRUE(DropOn(window, {WriteFile("up20041.csv", (Bat(7, 4, "Pack 3000") + '\n').toUtf8())}));
    EXPECT_TRUE(window->DropHere->toPlainText().endsWith(
        "The files dropped were not read or merged: the database is open read-only.\n"))
        << window->DropHere->toPlainText().toStdString();
    EXPECT_EQ(db->Count("select myid from Batteries where Name='Pack 3000'"), 0);
    EXPECT_EQ(Bytes(path), before);
    window->close();
}

TEST_F(UpdateWindowTest, OfflineUpdateShowsControlBytesEscaped)
{
    QDir().mkpath(TempPath("chosen"));
    const QString file = WriteFile(QStringLiteral("chosen/up2\x1b[1m0008.csv"),
                                   (QStringList{Bat(7, 4, "Red\x1b[31m pack\a"), Bat(8, 4, "Del\x7f C1\u0085 CSI\u009b "
                                                                                            "Flip\u202e"),
                                                "v32;Batt\x01" "eries;9;4;Start\x02;;1"}
                                        .join('\n')
                                    + '\n')
                                       .toUtf8());
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    Offline(window, file);
    EXPECT_EQ(dialogs.Messages(), QStringList());
    const QString protocol = window->Protocol->toPlainText();
    EXPECT_TRUE(protocol.endsWith("Processing up2\\x1B[1m0008.csv ...\n"
                                  "  Battery Red\\x1B[31m pack\\x07\n"
                                  "  Battery Del\\x7F C1\\x85 CSI\\x9B Flip\\u202E\n"
                                  "up2\\x1B[1m0008.csv, line 3: \"Batt\\x01eries\" is no table of an update file; the "
                                  "line was passed over.\n\nNew entries: 2\nEntries changed: 0\n"))
        << protocol.toStdString();
    EXPECT_FALSE(protocol.contains(QRegularExpression("[\\x{0}-\\x{8}\\x{b}-\\x{1f}\\x{7f}-\\x{9f}\\x{202e}]")));
    EXPECT_EQ(db->Count("select myid from Batteries where Name=?", {"Red\x1b[31m pack\a"}), 1);

    // A chosen script's name and lines likewise; the script writes the bytes as it gives them.
    const QString script = WriteFile(QStringLiteral("chosen/scr\x1b[1m0009.txt"),
                                     "update Batteries set Name='Blue\x1b[34m pack\a' where Name='Red\x1b[31m pack\a'\n");
    window->Protocol->clear();
    Offline(window, script);
    EXPECT_EQ(dialogs.Messages(), QStringList());
    const QString scriptProtocol = window->Protocol->toPlainText();
    EXPECT_TRUE(scriptProtocol.startsWith("Executing script scr\\x1B[1m0009.txt ...\n")) << scriptProtocol.toStdString();
    EXPECT_TRUE(scriptProtocol.contains("Blue\\x1B[34m pack\\x07")) << scriptProtocol.toStdString();
    EXPECT_FALSE(scriptProtocol.contains(QRegularExpression("[\\x{0}-\\x{8}\\x{b}-\\x{1f}\\x{7f}-\\x{9f}\\x{202e}]")))
        << scriptProtocol.toStdString();
    EXPECT_EQ(db->Count("select myid from Batteries where Name=?", {"Blue\x1b[34m pack\a"}), 1);

    // The next window's listing of the latest update shows the names escaped as well.
    UpdateWindow* next = OpenUpdateWindow();
    ASSERT_NE(next, nullptr);
    const QString listing = next->Protocol->toPlainText();
    EXPECT_TRUE(listing.contains("  Battery Blue\\x1B[34m pack\\x07\n  Battery Del\\x7F C1\\x85 CSI\\x9B Flip\\u202E\n"))
        << listing.toStdString();
    EXPECT_FALSE(listing.contains(QRegularExpression("[\\x{0}-\\x{8}\\x{b}-\\x{1f}\\x{7f}-\\x{9f}\\x{202e}]")))
        << listing.toStdString();
}

// A line whose value holds a NUL byte is left out, named in the protocol, and the file's
// other lines are merged; characters that cannot be seen (a soft hyphen, the Arabic letter
// mark, the word joiner, tag characters) are shown escaped, and the listing of the latest
// update names every row stored, none cut off.
TEST_F(UpdateWindowTest, OfflineUpdateLeavesOutALineHoldingANulByte)
{
    const QString nul = QStringLiteral("NUL") + QChar(0) + QStringLiteral("bat");
    const QString hidden = QStringLiteral("Soft\u00adhyphen \u061cmark \u2060joined tag\U000E0041\U000E007F");
    QDir().mkpath(TempPath("chosen"));
    const QString file = WriteFile(QStringLiteral("chosen/up20009.csv"),
                                   (QStringList{Bat(7, 4, "Before"), Bat(8, 4, nul), Bat(9, 4, hidden), Bat(10, 4, "After")}
                                        .join('\n')
                                    + '\n')
                                       .toUtf8());
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    Offline(window, file);
    EXPECT_EQ(dialogs.Messages(), QStringList());
    const QString protocol = window->Protocol->toPlainText();
    EXPECT_TRUE(protocol.endsWith("Processing up20009.csv ...\n"
                                  "  Battery Before\n"
                                  "up20009.csv, line 2: the value of column Name holds a NUL byte, which no name or text "
                                  "of the program may hold; the line was passed over.\n"
                                  "  Battery Soft\\xADhyphen \\u061Cmark \\u2060joined tag\\U000E0041\\U000E007F\n"
                                  "  Battery After\n\nNew entries: 3\nEntries changed: 0\n"))
        << protocol.toStdString();
    EXPECT_EQ(db->Count("select myid from Batteries where Name in ('Before', 'After')"), 2);
    EXPECT_EQ(db->Count("select myid from Batteries where Name=?", {hidden}), 1);
    EXPECT_EQ(db->Count("select myid from Batteries where Name like 'NUL%' or instr(cast(Name as blob), x'00') > 0"), 0);
    EXPECT_EQ(db->GetUpdVersion(), "up20009.csv") << "the file was applied";

    // The next window lists the three rows stored; a name holding a NUL byte that the
    // document held already (an earlier program's) is listed whole, the byte escaped.
    ASSERT_TRUE(db->Execute("insert into Batteries(myid, tbs, Name, Volt) values(20, 5, ?, 3.7)", {nul}));
    db->Commit();
    UpdateWindow* next = OpenUpdateWindow();
    ASSERT_NE(next, nullptr);
    const QString listing = next->Protocol->toPlainText();
    EXPECT_TRUE(listing.contains("\n  Battery After\n  Battery Before\n  Battery NUL\\x00bat\n"
                                 "  Battery Soft\\xADhyphen \\u061Cmark \\u2060joined tag\\U000E0041\\U000E007F\n"))
        << listing.toStdString();
    EXPECT_TRUE(listing.endsWith("(4 entries)\n") || listing.endsWith("(4 entries)")) << listing.toStdString();
}

} // namespace
