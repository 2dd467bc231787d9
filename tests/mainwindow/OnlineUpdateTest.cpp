// The online update as a user meets it: the main window's first activation checks the
// home server (a loopback server here) and applies what it downloaded in an update
// window; the update window's "Online Update" does the same on request.

#include "CompositionFixture.h"
#include "HomeServer.h"
#include "RedrawInterval.h"
#include "core/Prefs.h"
#include "app/ProgressDialog.h"
#include "dialogs/NewVersion.h"
#include "dialogs/PrefsDia.h"
#include "dialogs/UpdateWindow.h"
#include "exchange/ClassHTTP.h"
#include "exchange/UpdateRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTimer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QCheckBox>
#include <QSlider>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>

namespace {

QByteArray Bat(int id, const char* name)
{
    return QStringLiteral("v32;Batteries;%1;4;%2;;20;30;2200;180;0.01;3.7;2025-03-04 05:06:07\n").arg(id).arg(name).toUtf8();
}

// `count` motors "<name> 1", "<name> 2", ..., each with one measured point and no speed
// constant: each merged motor brings the note "<file>: motor <name> k has no speed
// constant; its one measured point was not evaluated."
QByteArray Unevaluated(const char* name, int count)
{
    QByteArray lines;
    for (int k = 1; k <= count; ++k)
        lines += QStringLiteral("v32;Motors;%1;4;%2 %1;;0;1;0;0;0;0;0;0;0;0;1;0;0;0.05;0;0;0;\n"
                                "v32;MData;%1;6;%1;10;8000;10;0;0;0;20\n")
                     .arg(k)
                     .arg(name)
                     .toUtf8();
    return lines;
}
QString NoSpeedConstant(const char* file, const char* motor)
{
    return QStringLiteral("%1: motor %2 has no speed constant; its one measured point was not evaluated.").arg(file, motor);
}

class OnlineUpdate : public CompositionTest {
protected:
    static void SetUpTestSuite() { home = new HomeServer; }
    static void TearDownTestSuite() { delete home; }
    OnlineUpdate()
    {
        home->Clear();
        EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, home->server.Url("")));
        client.hasNetworkAddress = [] { return true; };
        client.newVersionNotice = [] { NewVersion::Notice(); };
        Globals::chttp = &client;
        dialogs.fallbackAnswer = DialogHost::Answer::Default;
    }
    ~OnlineUpdate() override { Globals::chttp = nullptr; }

    static void Serve(const QString& name, const QByteArray& bytes) { home->Serve(name, bytes); }
    static void ServeList(const QStringList& links) { home->ServeList(links); }
    // The main window as the document opening shows it; its first activation.
    MainWindow* OpenAndActivate()
    {
        MainWindow* window = Open();
        if (!Globals::HasLookedForUpdate)
            Activate(window);
        return window;
    }
    // Another window comes to the front, then the main window again.
    static void Reactivate(QWidget* window)
    {
        QWidget other;
        Activate(&other);
        Activate(window);
    }
    // The Preferences window its menu item opened.
    static PrefsDia* OpenedPrefs()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<PrefsDia*>(top); window && window->isVisible())
                return window;
        return nullptr;
    }
    int Batteries(const char* name) { return db->Count("select myid from Batteries where Name=?", {name}); }
    // The update window of a main window whose automatic check is done, from its command.
    UpdateWindow* OpenUpdateWindow()
    {
        MainWindow* main = Open();
        Globals::HasLookedForUpdate = true;
        Activate(main);
        EXPECT_TRUE(app->Dispatch("FileDatabaseUpdate"));
        return qobject_cast<UpdateWindow*>(main->UpdWindow.data());
    }

    static inline HomeServer* home = nullptr;
    ClassHTTP client;
};

TEST_F(OnlineUpdate, TheFirstActivationDownloadsAndAppliesTheNewerFiles)
{
    db->SetVersion("up20004.csv", "", "");
    Serve("up20004.csv", Bat(7, "Old Pack"));
    Serve("up20005.csv", Bat(7, "Pack 3000"));
    Serve("scr0003.sql", "update Batteries set Rem='scripted' where myid=2\n");
    Serve("prf0002.txt", "ExcMotImax=12\n");
    Serve("msg0007.txt", "Five new motors this month.");
    ServeList({"up20004.csv", "up20005.csv", "scr0003.sql", "prf0002.txt", "msg0007.txt"});

    MainWindow* main = OpenAndActivate();
    EXPECT_TRUE(Globals::HasLookedForUpdate);
    EXPECT_EQ(dialogs.Texts("ask"), QStringList{"Quarnel has found an update"});
    EXPECT_EQ(dialogs.Messages(), QStringList{"Five new motors this month."});
    EXPECT_EQ(QDir(ClassHTTP::DownloadFolder()).entryList(QDir::Files, QDir::Name),
              QStringList({"msg0007.txt", "prf0002.txt", "scr0003.sql", "up20005.csv"}));
    // Applied in an update window of this main window.
    auto* window = qobject_cast<UpdateWindow*>(main->UpdWindow.data());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    const QString protocol = window->Protocol->toPlainText();
    EXPECT_TRUE(protocol.contains("Database backup: " + TempPath("QXbase.bak") + "\n")) << protocol.toStdString();
    EXPECT_TRUE(protocol.contains("New entries: 1\n")) << protocol.toStdString();
    EXPECT_EQ(Batteries("Pack 3000"), 1);
    EXPECT_EQ(Batteries("Old Pack"), 0);
    EXPECT_EQ(db->GetEntry("Batteries", "Rem", Pack2200).toString(), "scripted");
    EXPECT_EQ(db->GetUpdVersion(), "up20005.csv");
    EXPECT_EQ(db->GetScrVersion(), "scr0003.sql");
    EXPECT_EQ(db->GetMsgVersion(), "msg0007.txt");
    EXPECT_EQ(Prefs::Text(Prefs::Key::prf), "prf0002.txt");
    EXPECT_EQ(Prefs::Int(Prefs::Key::ExcMotImax), 12);
    // The backup holds the database as it was before the run: the message recorded,
    // nothing of the files applied.
    ClassDB backup;
    ASSERT_EQ(backup.OpenDB(TempPath("QXbase.bak"), ClassDB::Access::ReadOnly), ClassDB::Opened);
    EXPECT_EQ(backup.GetUpdVersion(), "up20004.csv");
    EXPECT_EQ(backup.GetMsgVersion(), "msg0007.txt");
    EXPECT_EQ(backup.Count("select myid from Batteries where Name='Pack 3000'"), 0);
    backup.CloseDB();

    // Later activations ask the server no more.
    dialogs.Clear();
    Serve("up20006.csv", Bat(8, "Pack 4000"));
    ServeList({"up20006.csv"});
    Reactivate(main);
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_EQ(Batteries("Pack 4000"), 0);
}

// A preference update on the home server, taken by Online Update while the user has typed
// the air and six cells and the Preferences window is open. The keys an update may not set
// (the air, the drive shown) are passed over, each with a protocol line naming it: the main
// window's fields and read-outs stay those of the air stored. The keys it sets show at once
// where a window shows them (the Preferences window's slider and box, which the user had not
// changed) and the drive is judged by them; the cells typed stay.
TEST_F(OnlineUpdate, APreferenceUpdateSetsItsOwnKeysAndEveryWindowShowsThemAtOnce)
{
    Globals::DoSave = false;
    ServeList({});
    MainWindow* main = OpenAndActivate();
    const auto type = [main](int field, const char* text, Qt::Key key) {
        Activate(main);
        main->EditMain[field]->setFocus();
        main->EditMain[field]->selectAll();
        QTest::keyClicks(main->EditMain[field], text);
        QTest::keyClick(main->EditMain[field], key);
    };
    type(1, "100", Qt::Key_Tab);
    type(0, "6", Qt::Key_Return);
    const QString thrust = main->Label(ReadoutLabel::StaticThrust)->text();
    Activate(main);
    ASSERT_TRUE(App::Instance()->Dispatch("FilePreferences"));
    PrefsDia* prefs = OpenedPrefs();
    ASSERT_TRUE(prefs);
    ASSERT_EQ(prefs->Slide[0]->value(), 10);
    ASSERT_FALSE(prefs->CheckPref[5]->isChecked());

    Serve("prf0001.txt", "Altitude=2500\nTemp=35\ndrv_id=2\nExcMotImax=25\nInclude=True\n");
    ServeList({"prf0001.txt"});
    Activate(main);
    ASSERT_TRUE(App::Instance()->Dispatch("FileDatabaseUpdate"));
    auto* window = qobject_cast<UpdateWindow*>(main->UpdWindow.data());
    ASSERT_NE(window, nullptr);
    dialogs.Clear();
    window->PushUpdate->click();
    EXPECT_EQ(dialogs.Texts("ask"), QStringList{"Quarnel has found an update"});
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    const QString protocol = window->Protocol->toPlainText();
    for (const char* key : {"Altitude", "Temp", "drv_id"})
        EXPECT_TRUE(protocol.contains(
            QStringLiteral("was passed over: an update file may not set the preference \"%1\".").arg(key)))
            << key << "\n" << protocol.toStdString();
    EXPECT_EQ(Prefs::Text(Prefs::Key::prf), "prf0001.txt");
    // The air as typed and stored, in the fields and the read-out.
    EXPECT_EQ(Prefs::Text(Prefs::Key::Altitude), "100");
    EXPECT_EQ(Prefs::Text(Prefs::Key::Temp), "15");
    EXPECT_EQ(main->EditMain[1]->text(), "100");
    EXPECT_EQ(main->EditMain[2]->text(), "15");
    EXPECT_EQ(main->Label(ReadoutLabel::StaticThrust)->text(), thrust);
    EXPECT_DOUBLE_EQ(main->GetRho(), Globals::CalcRho(100, 15));
    EXPECT_EQ(Prefs::Int(Prefs::Key::drv_id), 100) << "the drive shown is the user's";
    // What the update set, shown and computed with at once.
    EXPECT_EQ(prefs->Slide[0]->value(), 25);
    EXPECT_TRUE(prefs->CheckPref[5]->isChecked());
    EXPECT_DOUBLE_EQ(main->drv->m.ExcImax, 1.25);
    // The cells typed stay.
    EXPECT_EQ(main->EditMain[0]->text(), "6");
    EXPECT_EQ(main->drv->bat.cells, 6);
    EXPECT_FALSE(main->SaveLight->isHidden());
    prefs->close();
    window->close();
}

// What the read-out shows: each label's text, and whether it shows.
QStringList Readouts(const MainWindow* main)
{
    QStringList shown;
    for (const QLabel* label : main->Staticmain)
        if (label)
            shown << (label->isVisibleTo(main) ? label->text() : QStringLiteral("(hidden)"));
    return shown;
}

// A preference update whose values the Preferences window could not set (an excess below
// 0, one beyond its slider, one that is no number, a box neither True nor False), taken by
// the automatic check and by Online Update: each is passed over with a protocol line naming
// key and value; the drive shown computes as before, and the Preferences window shows what
// is in use and its Save stores that.
TEST_F(OnlineUpdate, APreferenceUpdateTakesOnlyValuesThePreferencesWindowCouldSet)
{
    const QByteArray served = "ExcMotImax=-50\nExcBatIpeak=1e9\nExcPropRPM=abc\nInclude=maybe\nScanInclude=false\n";
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic ? "the automatic check" : "Online Update");
        Globals::SetDefaultPrefs();
        EXPECT_TRUE(Prefs::Set(Prefs::Key::prf, QString()));
        EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, home->server.Url("")));
        Globals::HasLookedForUpdate = false;
        Serve("prf0003.txt", served);
        ServeList({});
        MainWindow* main = OpenAndActivate();
        const QStringList before = Readouts(main);
        ASSERT_FALSE(main->Label(ReadoutLabel::FlyingTime)->text().isEmpty());
        ServeList({"prf0003.txt"});
        UpdateWindow* window = nullptr;
        if (automatic) {
            // The check of the document's first activation, as after opening it.
            Globals::HasLookedForUpdate = false;
            Reactivate(main);
            window = qobject_cast<UpdateWindow*>(main->UpdWindow.data());
        } else {
            Activate(main);
            ASSERT_TRUE(app->Dispatch("FileDatabaseUpdate"));
            window = qobject_cast<UpdateWindow*>(main->UpdWindow.data());
            ASSERT_NE(window, nullptr);
            window->PushUpdate->click();
        }
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(Prefs::Text(Prefs::Key::prf), "prf0003.txt");
        const QString protocol = window->Protocol->toPlainText();
        for (const char* line :
             {"line 1: \"ExcMotImax=-50\" was passed over: the preference \"ExcMotImax\" takes a whole number from 0 "
              "to 50, not \"-50\".",
              "line 2: \"ExcBatIpeak=1e9\" was passed over: the preference \"ExcBatIpeak\" takes a whole number from "
              "0 to 50, not \"1e9\".",
              "line 3: \"ExcPropRPM=abc\" was passed over: the preference \"ExcPropRPM\" takes a whole number from 0 "
              "to 50, not \"abc\".",
              "line 4: \"Include=maybe\" was passed over: the preference \"Include\" takes \"True\" or \"False\", "
              "not \"maybe\"."})
            EXPECT_TRUE(protocol.contains(QStringLiteral("prf0003.txt, ") + line)) << line << "\n"
                                                                                    << protocol.toStdString();
        EXPECT_FALSE(protocol.contains("line 5")) << "a value the window could set is taken";
        EXPECT_EQ(Prefs::Text(Prefs::Key::ExcMotImax), "10");
        EXPECT_EQ(Prefs::Text(Prefs::Key::ExcBatIpeak), "10");
        EXPECT_EQ(Prefs::Text(Prefs::Key::ExcPropRPM), "5");
        EXPECT_EQ(Prefs::Text(Prefs::Key::Include), "False");
        EXPECT_EQ(Prefs::Text(Prefs::Key::ScanInclude), "False") << "as the window writes it";
        // The drive shown computes as before.
        EXPECT_DOUBLE_EQ(main->drv->m.ExcImax, 1.1);
        EXPECT_DOUBLE_EQ(main->drv->bat.ExcIpeak, 1.1);
        EXPECT_EQ(main->drv->p.maxn, 15120);   // 144000 / 10 inches and 5 %
        EXPECT_EQ(Readouts(main), before);
        window->close();

        // The Preferences window, opened by its menu item, shows what is in use; its Save,
        // with nothing changed, stores the same.
        Activate(main);
        ASSERT_TRUE(app->Dispatch("FilePreferences"));
        PrefsDia* prefs = OpenedPrefs();
        ASSERT_TRUE(prefs);
        EXPECT_EQ(prefs->Slide[0]->value(), 10);
        EXPECT_EQ(prefs->Slide[1]->value(), 10);
        EXPECT_EQ(prefs->Slide[2]->value(), 5);
        EXPECT_EQ(prefs->StaticT[11]->text(), "10%");
        EXPECT_FALSE(prefs->CheckPref[5]->isChecked());
        EXPECT_FALSE(prefs->CheckPref[7]->isChecked());
        const auto values = [] {
            QStringList values;
            for (const Prefs::KeyInfo& e : Prefs::Table())
                if (e.fromUpdate)
                    values << Prefs::Name(e.key) + '=' + Prefs::Text(e.key);
            return values;
        };
        const QStringList stored = values();
        prefs->PushSave->click();
        EXPECT_FALSE(OpenedPrefs());
        EXPECT_EQ(values(), stored);
        main->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DocumentOpenAgain();
    }
}

TEST_F(OnlineUpdate, TheAutomaticCheckIsSilentWhenThereIsNothingToDo)
{
    const struct {
        QString home;
        QStringList links;
    } cases[] = {
        {home->server.Url("fail500/"), {}},                  // the server fails
        {LoopbackServer::RefusingUrl(""), {}},          // nobody answers
        {home->server.Url(""), {"up20001.csv"}},             // declined below
        {home->server.Url(""), {"readme.html"}},             // nothing newer
    };
    Serve("up20001.csv", Bat(7, "Pack 3000"));
    dialogs.fallbackAnswer = DialogHost::Answer::Cancel;   // "Later"
    MainWindow* main = Open();
    for (const auto& c : cases) {
        Globals::HasLookedForUpdate = false;
        EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, c.home));
        ServeList(c.links);
        dialogs.Clear();
        Reactivate(main);
        EXPECT_TRUE(Globals::HasLookedForUpdate) << c.home.toStdString();
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('|').toStdString();
        EXPECT_FALSE(main->UpdWindow) << c.home.toStdString();
    }
    EXPECT_EQ(Batteries("Pack 3000"), 0);
    // Without a network address the check waits for a later activation.
    Globals::HasLookedForUpdate = false;
    client.hasNetworkAddress = [] { return false; };
    Reactivate(main);
    EXPECT_FALSE(Globals::HasLookedForUpdate);
}

TEST_F(OnlineUpdate, OnlineUpdateInTheUpdateWindow)
{
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);

    // Nothing on the server is newer; then the server cannot be reached.
    ServeList({"readme.html"});
    window->PushUpdate->click();
    EXPECT_EQ(dialogs.Messages(), QStringList{"Quarnel is up to date."});
    dialogs.Clear();
    EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, home->server.Url("fail500/")));
    window->PushUpdate->click();
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages().at(0).startsWith("Cannot connect to home server\n"));
    EXPECT_TRUE(dialogs.Messages().at(0).contains("status 500"));

    // An update of a newer format brings the notice; a newer file is applied here.
    dialogs.Clear();
    EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, home->server.Url("")));
    Serve("up20002.csv", Bat(7, "Pack 3000"));
    ServeList({"up30001.csv", "up20002.csv"});
    window->PushUpdate->click();
    ASSERT_NE(NewVersion::Open(), nullptr);
    NewVersion::Open()->PushButton1->click();
    EXPECT_EQ(dialogs.Texts("ask"), QStringList{"Quarnel has found an update"});
    EXPECT_EQ(Batteries("Pack 3000"), 1);
    EXPECT_EQ(db->GetUpdVersion(), "up20002.csv");
    EXPECT_TRUE(window->Protocol->toPlainText().endsWith("New entries: 1\nEntries changed: 0\n"))
        << window->Protocol->toPlainText().toStdString();
}

// A link into a folder below "updates/" is downloaded from there and applied under its
// file name; links that leave "updates/" are refused, each named in the protocol, and
// a list of refused links alone is no "up to date".
TEST_F(OnlineUpdate, ALinkIntoAFolderIsAppliedAndLinksOutOfUpdatesAreRefused)
{
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    Serve("archive/up20007.csv", Bat(7, "Archived Pack"));
    Serve("../up20008.csv", Bat(8, "Outside Pack"));
    const QStringList refused = {"../up20008.csv", "/up20008.csv", home->server.Url("up20008.csv"),
                                 "archive\\up20008.csv", "archive/"};
    ServeList(QStringList{"archive/up20007.csv"} + refused);
    window->PushUpdate->click();
    EXPECT_EQ(dialogs.Texts("ask"), QStringList{"Quarnel has found an update"});
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('|').toStdString();
    EXPECT_EQ(Batteries("Archived Pack"), 1);
    EXPECT_EQ(Batteries("Outside Pack"), 0);
    EXPECT_EQ(db->GetUpdVersion(), "up20007.csv");
    const QString protocol = window->Protocol->toPlainText();
    for (const QString& link : refused)
        EXPECT_TRUE(protocol.contains(QStringLiteral("The link \"%1\" of the file list was refused: ").arg(link)))
            << link.toStdString() << "\n" << protocol.toStdString();
    EXPECT_TRUE(protocol.contains("New entries: 1\n")) << protocol.toStdString();

    // Only refused links: no "up to date", the protocol names them.
    dialogs.Clear();
    ServeList({"../up20008.csv", "archive/"});
    window->PushUpdate->click();
    EXPECT_EQ(dialogs.Messages(), QStringList{"2 links of the home server's file list were refused (see the protocol)."});
    EXPECT_TRUE(window->Protocol->toPlainText().endsWith(
        "The link \"../up20008.csv\" of the file list was refused: it leads out of the folder \"updates/\".\n"
        "The link \"archive/\" of the file list was refused: it names no file.\n"))
        << window->Protocol->toPlainText().toStdString();
    EXPECT_EQ(Batteries("Outside Pack"), 0);
}

// The first activation's check names the refused links in the window that applies the rest.
TEST_F(OnlineUpdate, TheFirstActivationNamesRefusedLinksInItsWindow)
{
    Serve("archive/up20009.csv", Bat(9, "Pack 9"));
    ServeList({"../up20008.csv", "archive/up20009.csv"});
    MainWindow* main = OpenAndActivate();
    auto* applied = qobject_cast<UpdateWindow*>(main->UpdWindow.data());
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(Batteries("Pack 9"), 1);
    EXPECT_TRUE(applied->Protocol->toPlainText().contains("The link \"../up20008.csv\" of the file list was refused"))
        << applied->Protocol->toPlainText().toStdString();
}

// One file name is one file in the download folder and one version record: a link whose
// file name an earlier link gave (in another folder, in other letter case, or the same
// link again) is refused with a protocol line, and the first link's file is the one
// downloaded, applied and recorded. The next check finds nothing newer.
TEST_F(OnlineUpdate, ASecondLinkOfAFileNameIsRefusedAndTheFirstIsApplied)
{
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    Serve("a/up20012.csv", Bat(7, "Pack of a"));
    Serve("b/up20012.csv", Bat(8, "Pack of b"));
    Serve("B/UP20012.CSV", Bat(9, "Pack of B"));
    Serve("a/scr0004.sql", "insert into Stators(myid, Name) values(50, 'Stator of a')\n");
    Serve("b/scr0004.sql", "insert into Stators(myid, Name) values(50, 'Stator of b')\n");
    ServeList({"a/up20012.csv", "b/up20012.csv", "a/scr0004.sql", "B/UP20012.CSV", "b/scr0004.sql", "a/scr0004.sql"});
    window->PushUpdate->click();
    EXPECT_EQ(dialogs.Texts("ask"), QStringList{"Quarnel has found an update"});
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('|').toStdString();
    EXPECT_EQ(Batteries("Pack of a"), 1);
    EXPECT_EQ(Batteries("Pack of b"), 0);
    EXPECT_EQ(Batteries("Pack of B"), 0);
    EXPECT_EQ(db->Count("select myid from Stators where Name='Stator of a'"), 1) << "the script ran once";
    EXPECT_EQ(db->Count("select myid from Stators where Name='Stator of b'"), 0);
    EXPECT_EQ(db->GetUpdVersion(), "up20012.csv");
    EXPECT_EQ(db->GetScrVersion(), "scr0004.sql");
    EXPECT_EQ(QDir(ClassHTTP::DownloadFolder()).entryList(QDir::Files, QDir::Name),
              QStringList({"scr0004.sql", "up20012.csv"}));
    const QString protocol = window->Protocol->toPlainText();
    for (const char* line :
         {"The link \"b/up20012.csv\" of the file list was refused: an earlier link names the same file "
          "\"up20012.csv\".\n",
          "The link \"B/UP20012.CSV\" of the file list was refused: an earlier link names the same file "
          "\"UP20012.CSV\".\n",
          "The link \"b/scr0004.sql\" of the file list was refused: an earlier link names the same file "
          "\"scr0004.sql\".\n",
          "The link \"a/scr0004.sql\" of the file list was refused: an earlier link names the same file "
          "\"scr0004.sql\".\n",
          "Processing up20012.csv ...\n  Battery Pack of a\n"})
        EXPECT_TRUE(protocol.contains(line)) << line << "\n" << protocol.toStdString();
    EXPECT_EQ(protocol.count("Processing up20012.csv ..."), 1) << protocol.toStdString();
    // The battery merged and the stator the script inserted.
    EXPECT_TRUE(protocol.endsWith("New entries: 2\nEntries changed: 0\n")) << protocol.toStdString();

    // Checked again: both names are recorded, so nothing is newer and nothing is refused.
    dialogs.Clear();
    window->PushUpdate->click();
    EXPECT_EQ(dialogs.Messages(), QStringList{"Quarnel is up to date."});
    EXPECT_EQ(Batteries("Pack of b"), 0);
    EXPECT_EQ(db->Count("select myid from Stators where Name like 'Stator of %'"), 1);
}

// Files that could not be loaded are no "up to date": the window says how many, and
// that they come again; a run that applied others names them in its protocol.
TEST_F(OnlineUpdate, FilesThatCouldNotBeLoadedAreCountedNotUpToDate)
{
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    ServeList({"up20005.csv", "up20006.csv"});   // neither is there
    window->PushUpdate->click();
    ASSERT_EQ(dialogs.Messages().size(), 2);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith("Couldn't load up20005.csv")) << dialogs.Messages()[0].toStdString();
    EXPECT_EQ(dialogs.Messages()[1], "2 files could not be loaded. They will be tried again at the next update.");
    EXPECT_TRUE(db->GetUpdVersion().isEmpty());

    dialogs.Clear();
    Serve("scr0003.sql", "update Batteries set Rem='scripted' where myid=2\n");
    ServeList({"up20005.csv", "scr0003.sql"});
    window->PushUpdate->click();
    EXPECT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(db->GetScrVersion(), "scr0003.sql");
    // The battery the script changed.
    EXPECT_TRUE(window->Protocol->toPlainText().endsWith(
        "Entries changed: 1\n1 file could not be loaded. It will be tried again at the next update.\n"))
        << window->Protocol->toPlainText().toStdString();
}

// Stop on the progress window ends a download whatever the server does: one that never
// answers, and one that sent its headers and a part of the file, then nothing. The bar
// follows the bytes received; the protocol says what Stop left, no box comes up, nothing
// of the file is kept or applied, and the window is ready for the next run.
TEST_F(OnlineUpdate, StopEndsADownloadInTheUpdateWindowWhateverTheServerDoes)
{
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    const struct {
        const char* server;
        std::function<bool(const ProgressDialog&)> when;
    } cases[] = {
        {"silent/", [](const ProgressDialog& p) { return p.Running->text() == "up20005.csv"; }},
        // 1000 of its 100000 bytes: the first of its 98 kilobytes.
        {"stall/", [](const ProgressDialog& p) { return p.Bar->maximum() == 98 && p.Bar->value() == 1; }},
    };
    const RedrawInterval everyStep(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        home->ServeList({"up20005.csv"}, c.server);
        EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, home->server.Url(c.server)));
        window->Protocol->clear();
        const StopWhen stop([&](const ProgressDialog& p) {
            return p.Headline->text() == ClassHTTP::DownloadHeadline && c.when(p);
        });
        window->PushUpdate->click();
        EXPECT_TRUE(stop.clicked);
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('|').toStdString();
        EXPECT_EQ(window->Protocol->toPlainText().trimmed(),
                  QStringLiteral("Stopped while \"up20005.csv\" was downloaded: nothing of it was kept, and no update "
                                 "was applied."));
        EXPECT_TRUE(QDir(ClassHTTP::DownloadFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_TRUE(window->PushUpdate->isEnabled());
        EXPECT_TRUE(db->GetUpdVersion().isEmpty());
    }
}

// Stop during a long file that raises messages (motors whose one point cannot be
// evaluated): the window draws and hears Stop while the file merges, the file is undone
// and the files after it are not applied, the protocol closes with what became of them,
// and no message box comes up to take the click.
TEST_F(OnlineUpdate, StopDuringAFileThatRaisesMessagesUndoesItAndAppliesNothingAfter)
{
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    QByteArray first;
    for (int k = 1; k <= 2000; ++k)
        first += QStringLiteral("v32;Motors;%1;4;Zero %1;;0;1;0;0;0;0;0;0;0;0;1;0;0;0.05;0;0;0;\n"
                                "v32;MData;%1;6;%1;10;8000;10;0;0;0;20\n")
                     .arg(k)
                     .toUtf8();
    Serve("up20041.csv", first);
    Serve("up20042.csv", Bat(7, "Second"));
    Serve("up20043.csv", Bat(8, "Third"));
    ServeList({"up20041.csv", "up20042.csv", "up20043.csv"});
    const int motors = db->Count("select myid from Motors");

    // Once the first file's merge is under way, the window is asked to draw and Stop is
    // clicked: both wait in the window's queue of events until the merge lets them run.
    PaintCount painted(window->Protocol->viewport());
    int paintedBefore = -1;
    bool clicked = false;
    const auto connection = QObject::connect(window->Prog, &QProgressBar::valueChanged, window, [&](int value) {
        if (clicked || value <= 0 || window->Headline->text() != "Processing up20041.csv ...")
            return;
        clicked = true;
        paintedBefore = painted.count;
        window->Protocol->viewport()->update();
        QMetaObject::invokeMethod(window->PushStop, &QPushButton::click, Qt::QueuedConnection);
    });
    dialogs.Clear();
    window->PushUpdate->click();
    QObject::disconnect(connection);
    ASSERT_TRUE(clicked);
    EXPECT_GT(painted.count, paintedBefore) << "the window drew while the file merged";
    EXPECT_EQ(dialogs.Messages(), QStringList()) << "the user's own Stop needs no message box";
    EXPECT_EQ(db->Count("select myid from Motors"), motors);
    EXPECT_EQ(Batteries("Second") + Batteries("Third"), 0);
    EXPECT_TRUE(db->GetUpdVersion().isEmpty());
    const QString protocol = window->Protocol->toPlainText();
    EXPECT_TRUE(protocol.contains(QRegularExpression(
        "\nup20041\\.csv(, line \\d+)?: Stopped\\. The file was not merged; the database is as it was\\.\n")))
        << protocol.toStdString();
    EXPECT_TRUE(protocol.endsWith("New entries: 0\nEntries changed: 0\nStopped: up20041.csv was not applied, nor the 2 "
                                  "files after it (up20042.csv, up20043.csv); nothing was applied before it.\n"))
        << protocol.toStdString();
    EXPECT_TRUE(window->PushUpdate->isEnabled());

    // The next run applies the three files, and tells the first file's notes once, after it.
    window->PushUpdate->click();
    EXPECT_EQ(db->Count("select myid from Motors"), motors + 2000);
    EXPECT_EQ(Batteries("Second") + Batteries("Third"), 2);
    EXPECT_EQ(db->GetUpdVersion(), "up20043.csv");
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith(
        "up20041.csv: motor Zero 1 has no speed constant; its one measured point was not evaluated.\n"))
        << dialogs.Messages()[0].left(300).toStdString();
}

// The second of three update files cannot be stored: another program reads the database
// while it merges. The run ends there: the third file is not applied either, so that no
// version record moves past the second. The box tells why first, then what was not
// applied, then the notes of the file applied; the protocol holds each of its lines. Once
// the other program has let go, the next Online Update offers the second and third files
// again and applies them.
TEST_F(OnlineUpdate, AFileThatFailsHoldsBackTheFilesAfterItUntilTheNextOnlineUpdate)
{
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    Serve("up20041.csv", Unevaluated("Single", 1));
    Serve("up20042.csv", Bat(7, "Second"));
    Serve("up20044.csv", Bat(8, "Third"));
    ServeList({"up20041.csv", "up20042.csv", "up20044.csv"});
    const int motors = db->Count("select myid from Motors");
    const QString locked = "up20042.csv: the database \"QXbase.qxd\" is locked by another program. The file was not "
                           "merged; the database is as it was.";
    // The other program reads while the second file merges, and lets go once its merge
    // has failed: the third file would be stored if the run went on to it.
    std::unique_ptr<SQLite::Database> reader;
    bool read = false;
    const auto connection = QObject::connect(window->Protocol, &QPlainTextEdit::textChanged, window, [&] {
        const QString text = window->Protocol->toPlainText();
        if (!read && text.endsWith("Processing up20042.csv ...\n")) {
            read = true;
            reader = std::make_unique<SQLite::Database>(db->File().toStdString(), SQLite::OPEN_READONLY);
            reader->exec("begin");
            SQLite::Statement(*reader, "select count(*) from Motors").executeStep();
        } else if (reader && text.endsWith(locked + '\n')) {
            reader.reset();
        }
    });
    window->PushUpdate->click();
    QObject::disconnect(connection);
    ASSERT_TRUE(read);
    EXPECT_FALSE(reader) << "the merge failed on the lock";
    EXPECT_EQ(db->Count("select myid from Motors"), motors + 1);
    EXPECT_EQ(Batteries("Second") + Batteries("Third"), 0);
    EXPECT_EQ(db->GetUpdVersion(), "up20041.csv");
    const QString notApplied =
        "up20042.csv was not applied (the database \"QXbase.qxd\" is locked by another program), nor the file after it "
        "(up20044.csv); the file applied before it stays applied.";
    // Why first, then what was not applied, then the notes of the file applied.
    EXPECT_EQ(dialogs.Messages(), QStringList{locked + '\n' + notApplied + '\n' + NoSpeedConstant("up20041.csv", "Single 1")});
    const QString protocol = window->Protocol->toPlainText();
    for (const QString& line : dialogs.Messages().value(0).split('\n'))
        EXPECT_TRUE(protocol.contains(line + '\n')) << line.toStdString() << "\n" << protocol.toStdString();
    EXPECT_TRUE(protocol.endsWith("New entries: 1\nEntries changed: 0\n" + notApplied + '\n')) << protocol.toStdString();
    EXPECT_FALSE(protocol.contains("Processing up20044.csv")) << protocol.toStdString();

    // The next Online Update offers the two files again, and applies them.
    dialogs.Clear();
    window->PushUpdate->click();
    EXPECT_EQ(dialogs.Texts("ask"), QStringList{"Quarnel has found an update"});
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_EQ(Batteries("Second") + Batteries("Third"), 2);
    EXPECT_EQ(db->GetUpdVersion(), "up20044.csv");
    const QString second = window->Protocol->toPlainText().mid(protocol.size());
    EXPECT_TRUE(second.contains("Processing up20042.csv ...\n  Battery Second\nProcessing up20044.csv ...\n  Battery Third\n"))
        << second.toStdString();
    EXPECT_FALSE(second.contains("up20041.csv")) << second.toStdString();
    EXPECT_TRUE(second.endsWith("New entries: 2\nEntries changed: 0\n")) << second.toStdString();
}

// Update files of the old format, which this program does not read, among them (the
// document's update version is empty, so the home server's list offers them all): each is
// passed over with a protocol line, and the files after it are applied. The next Online
// Update finds nothing newer: the update version has moved past them.
TEST_F(OnlineUpdate, UpdateFilesOfTheOldFormatArePassedOverAndTheFilesAfterThemApplied)
{
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    Serve("up10040.csv", Bat(6, "Older format"));
    Serve("up20041.csv", Bat(7, "First"));
    Serve("up10042.csv", Bat(8, "Old format"));
    Serve("up20044.csv", Bat(9, "Third"));
    ServeList({"up10040.csv", "up20041.csv", "up10042.csv", "up20044.csv"});
    window->PushUpdate->click();
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_EQ(Batteries("First") + Batteries("Third"), 2);
    EXPECT_EQ(Batteries("Older format") + Batteries("Old format"), 0);
    EXPECT_EQ(db->GetUpdVersion(), "up20044.csv");
    const QString passed = " was passed over: it is an update file of the old format, which this program does not read.\n";
    const QString protocol = window->Protocol->toPlainText();
    EXPECT_TRUE(protocol.contains("Database backup: " + TempPath("QXbase.bak") + "\n\nup10040.csv" + passed
                                  + "Processing up20041.csv ...\n"
                                  "  Battery First\nup10042.csv" + passed + "Processing up20044.csv ...\n"
                                  "  Battery Third\n\nNew entries: 2\nEntries changed: 0\n"))
        << protocol.toStdString();
    EXPECT_TRUE(protocol.endsWith("Entries changed: 0\n")) << protocol.toStdString();

    dialogs.Clear();
    window->PushUpdate->click();
    EXPECT_EQ(dialogs.Texts("ask"), QStringList());
    EXPECT_EQ(dialogs.Messages(), QStringList{"Quarnel is up to date."});
}

// The same for scripts: the second of three is refused (it would take a built-in row
// away); the third is not run, the script version stays at the first, and the box and
// the protocol say so. The next Online Update offers the second (the home server now
// holds it mended) and the third again, and applies them.
TEST_F(OnlineUpdate, ARefusedScriptHoldsBackTheScriptsAfterItUntilTheNextOnlineUpdate)
{
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    Serve("scr0101.txt", "update Batteries set Rem='first' where myid=2\n");
    Serve("scr0102.txt", "delete from Gear where myid = 1\n");
    Serve("scr0103.txt", "update Batteries set Rem='third' where myid=3\n");
    ServeList({"scr0101.txt", "scr0102.txt", "scr0103.txt"});
    window->PushUpdate->click();
    EXPECT_EQ(db->GetEntry("Batteries", "Rem", Pack2200).toString(), "first");
    EXPECT_EQ(db->GetEntry("Batteries", "Rem", Pack5000).toString(), "");
    EXPECT_EQ(db->Count("select myid from Gear where myid=1"), 1);
    EXPECT_EQ(db->GetScrVersion(), "scr0101.txt");
    ASSERT_EQ(dialogs.Messages().size(), 1);
    const QStringList told = dialogs.Messages()[0].split('\n');
    ASSERT_EQ(told.size(), 2) << dialogs.Messages()[0].toStdString();
    EXPECT_TRUE(told[0].startsWith("scr0102.txt")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("\"Gear\"")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("The script was not applied; the database is as it was.")) << told[0].toStdString();
    EXPECT_TRUE(told[0].endsWith("it and the updates after it wait until the update server mends it, and each update "
                                 "offers them again. The database can be used as it is meanwhile."))
        << told[0].toStdString();
    EXPECT_TRUE(told[1].startsWith("scr0102.txt was not applied (")) << told[1].toStdString();
    EXPECT_TRUE(told[1].endsWith("), nor the file after it (scr0103.txt); the file applied before it stays applied."))
        << told[1].toStdString();
    const QString protocol = window->Protocol->toPlainText();
    EXPECT_TRUE(protocol.contains("Executing script scr0102.txt ...\ndelete from Gear where myid = 1\n" + told[0] + '\n'))
        << protocol.toStdString();
    // The battery the first script changed.
    EXPECT_TRUE(protocol.endsWith("Entries changed: 1\n" + told[1] + '\n')) << protocol.toStdString();
    EXPECT_FALSE(protocol.contains("Executing script scr0103")) << protocol.toStdString();

    dialogs.Clear();
    Serve("scr0102.txt", "update Batteries set Rem='second' where myid=3\n");
    window->PushUpdate->click();
    EXPECT_EQ(dialogs.Texts("ask"), QStringList{"Quarnel has found an update"});
    EXPECT_EQ(dialogs.Messages(), QStringList());
    EXPECT_EQ(db->GetEntry("Batteries", "Rem", Pack5000).toString(), "third");
    EXPECT_EQ(db->GetScrVersion(), "scr0103.txt");
    const QString second = window->Protocol->toPlainText().mid(protocol.size());
    EXPECT_TRUE(second.contains("Executing script scr0102.txt ...\nupdate Batteries set Rem='second' where myid=3\n"
                                "Executing script scr0103.txt ...\n"))
        << second.toStdString();
    EXPECT_FALSE(second.contains("scr0101")) << second.toStdString();
}

// Ctrl+W while the second of three files merges closes the window as Stop ends the run:
// the file is undone and the third not applied. The protocol goes with the window, so the
// box tells what was not applied, and then the notes of the file applied. The next Online
// Update, from a window opened again, offers the two files and applies them.
TEST_F(OnlineUpdate, ClosingTheWindowDuringARunTellsWhatWasNotApplied)
{
    UpdateWindow* window = OpenUpdateWindow();
    ASSERT_NE(window, nullptr);
    MainWindow* main = w;
    Serve("up20051.csv", Unevaluated("Single", 1));
    Serve("up20052.csv", Unevaluated("Zero", 2000));
    Serve("up20053.csv", Bat(8, "Third"));
    ServeList({"up20051.csv", "up20052.csv", "up20053.csv"});
    const int motors = db->Count("select myid from Motors");
    // Once the second file's merge is under way, Ctrl+W is typed in the window: it waits
    // in the window's queue of events until the merge lets them run, as a user's key does.
    bool typed = false;
    QPointer<UpdateWindow> alive(window);
    const auto connection = QObject::connect(window->Prog, &QProgressBar::valueChanged, window, [&] {
        if (typed || window->Headline->text() != "Processing up20052.csv ...")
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
    window->PushUpdate->click();
    if (alive)
        QObject::disconnect(connection);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(typed);
    EXPECT_TRUE(alive.isNull()) << "Ctrl+W closed the window once the run had ended";
    EXPECT_EQ(db->Count("select myid from Motors"), motors + 1);
    EXPECT_EQ(Batteries("Third"), 0);
    EXPECT_EQ(db->GetUpdVersion(), "up20051.csv");
    EXPECT_EQ(dialogs.Messages(),
              QStringList{"Stopped: up20052.csv was not applied, nor the file after it (up20053.csv); the file applied "
                          "before it stays applied.\n"
                          + NoSpeedConstant("up20051.csv", "Single 1")});

    dialogs.Clear();
    Activate(main);
    ASSERT_TRUE(app->Dispatch("FileDatabaseUpdate"));
    auto* again = qobject_cast<UpdateWindow*>(main->UpdWindow.data());
    ASSERT_NE(again, nullptr);
    again->PushUpdate->click();
    EXPECT_EQ(dialogs.Texts("ask"), QStringList{"Quarnel has found an update"});
    EXPECT_EQ(db->Count("select myid from Motors"), motors + 2001);
    EXPECT_EQ(Batteries("Third"), 1);
    EXPECT_EQ(db->GetUpdVersion(), "up20053.csv");
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(dialogs.Messages()[0].count("has no speed constant"), 2000);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith(NoSpeedConstant("up20052.csv", "Zero 1") + '\n'));
    EXPECT_TRUE(again->Protocol->toPlainText().contains(dialogs.Messages()[0] + '\n')) << "the protocol holds the notes";
}


// A preference set each way a user sets one (the preferences file read at the start, a
// main window's field, the Preferences window, a preference update) reads back as the
// value set, typed, from every window that shows or computes with it: both main windows
// of two documents (their fields, air, drive and motor list) and a Preferences window
// open over the second. The weight limit typed in the first window and a Return into the
// second's limit field, left as it stands, keep the limit; so does a Return into the
// first's.
TEST_F(OnlineUpdate, APreferenceSetAnyWayReadsBackFromEveryWindow)
{
    using K = Prefs::Key;
    struct InUse {
        double altitude, temperature;
        std::optional<double> weightLimit;
        int motorExcess;
        bool withoutWeight, scanAll;
    };
    MainWindow* a = nullptr;
    MainWindow* b = nullptr;
    PrefsDia* overB = nullptr;
    const auto everyWindowShows = [&](const InUse& v) {
        EXPECT_EQ(Prefs::Number(K::Altitude), v.altitude);
        EXPECT_EQ(Prefs::Number(K::Temp), v.temperature);
        EXPECT_EQ(Prefs::NumberOrNone(K::WeightLimit), v.weightLimit);
        EXPECT_EQ(Prefs::Int(K::ExcMotImax), v.motorExcess);
        EXPECT_EQ(Prefs::Bool(K::Include), v.withoutWeight);
        EXPECT_EQ(Prefs::Bool(K::ScanInclude), v.scanAll);
        for (MainWindow* main : {a, b}) {
            EXPECT_EQ(main->EditMain[1]->text(), QString::number(v.altitude));
            EXPECT_EQ(main->EditMain[2]->text(), QString::number(v.temperature));
            EXPECT_EQ(main->EditMain[3]->text(), v.weightLimit ? QString::number(*v.weightLimit) : QString());
            EXPECT_DOUBLE_EQ(main->GetRho(), Globals::CalcRho(v.altitude, v.temperature));
            EXPECT_DOUBLE_EQ(main->drv->m.ExcImax, 1 + v.motorExcess / 100.0);
        }
        EXPECT_EQ(overB->Slide[0]->value(), v.motorExcess);
        EXPECT_EQ(overB->CheckPref[5]->isChecked(), v.withoutWeight);
        EXPECT_EQ(overB->CheckPref[7]->isChecked(), v.scanAll);
    };
    const auto prefsOver = [](const MainWindow* main) -> PrefsDia* {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<PrefsDia*>(top); window && window->isVisible() && window->parentWidget() == main)
                return window;
        return nullptr;
    };
    const auto listed = [](const MainWindow* main) {
        QStringList motors;
        for (const auto& [name, id] : Rows(main->PopupMotors))
            if (id > 0)
                motors << name;
        return motors;
    };

    // The preferences file read at the start, as the last run saved it.
    QByteArray saved = Prefs::Content();
    for (const auto& [from, to] : {std::pair{";Altitude=0;", ";Altitude=800;"}, {";Temp=15;", ";Temp=20;"},
                                   {";Include=False;", ";Include=True;"}, {";ExcMotImax=10;", ";ExcMotImax=25;"}})
        saved.replace(from, to);
    saved += "WeightLimit=200;";
    {
        QFile file(Globals::PrefsFilePath());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(saved);
    }
    Prefs::Load({});
    ASSERT_TRUE(Globals::GetThePrefs());
    Globals::HasLookedForUpdate = true;
    const std::shared_ptr<ClassDB> second = SecondDocument();
    a = OpenOn(db);
    b = OpenOn(second);
    ASSERT_TRUE(ChooseItem(b, "FilePreferences"));
    overB = prefsOver(b);
    ASSERT_TRUE(overB);
    {
        SCOPED_TRACE("the preferences file read at the start");
        everyWindowShows({800, 20, 200, 25, true, true});
    }
    // The second window lists its motors by the weight limit: both weigh less.
    QTest::mouseClick(b->CheckMFilter[5], Qt::LeftButton);
    ASSERT_TRUE(b->CheckMFilter[5]->isChecked());
    ASSERT_EQ(listed(b), QStringList({"Inrunner B", "Outrunner A"}));

    // A main window's fields, with Return.
    TypeInto(a, 1, "1200", Qt::Key_Return);
    TypeInto(a, 3, "100", Qt::Key_Return);
    {
        SCOPED_TRACE("the first main window's fields");
        everyWindowShows({1200, 20, 100, 25, true, true});
        EXPECT_EQ(listed(b), QStringList({"Inrunner B"})) << "the other window lists by the limit in use";
    }
    // A Return into a field left as it stands, in the other window and in this one.
    TypeInto(b, 3, {}, Qt::Key_Return);
    TypeInto(b, 1, {}, Qt::Key_Return);
    TypeInto(a, 3, {}, Qt::Key_Return);
    {
        SCOPED_TRACE("a Return into fields left as they stand");
        everyWindowShows({1200, 20, 100, 25, true, true});
        EXPECT_EQ(listed(b), QStringList({"Inrunner B"}));
    }

    // The Preferences window of the first main window, saved.
    ASSERT_TRUE(ChooseItem(a, "FilePreferences"));
    PrefsDia* overA = prefsOver(a);
    ASSERT_TRUE(overA);
    ASSERT_NE(overA, overB);
    overA->Slide[0]->setValue(30);
    QTest::mouseClick(overA->CheckPref[7], Qt::LeftButton);
    overA->EditF[0]->setFocus();
    QTest::keyClicks(overA->EditF[0], "pilot@example.org");
    overA->PushSave->click();
    {
        SCOPED_TRACE("the Preferences window");
        everyWindowShows({1200, 20, 100, 30, true, false});
        EXPECT_EQ(overB->EditF[0]->text(), "pilot@example.org");
    }

    // A preference update, by Online Update of the first window's update window.
    Serve("prf0004.txt", "ExcMotImax=40\nScanInclude=True\n");
    ServeList({"prf0004.txt"});
    ASSERT_TRUE(ChooseItem(a, "FileDatabaseUpdate"));
    auto* update = qobject_cast<UpdateWindow*>(a->UpdWindow.data());
    ASSERT_TRUE(update);
    update->PushUpdate->click();
    ASSERT_EQ(Prefs::Text(K::prf), "prf0004.txt");
    {
        SCOPED_TRACE("a preference update");
        everyWindowShows({1200, 20, 100, 40, true, true});
    }
    update->close();
    overB->close();
    b->close();
    a->close();
}

}
