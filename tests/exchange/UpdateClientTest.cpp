// The update client against a loopback home server: the file list, which files are
// newer, the one question, downloads into "QXDownload", message files, the
// new-version notice, and the faults of the line.

#include "core/ClassDB.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "exchange/ClassHTTP.h"
#include "exchange/UpdateRun.h"
#include "HomeServer.h"
#include "NewDocumentTest.h"
#include "RecordingProgress.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

class UpdateClient : public NewDocumentTest {
protected:
    static void SetUpTestSuite() { home = new HomeServer; }
    static void TearDownTestSuite() { delete home; }
    void SetUp() override
    {
        NewDocumentTest::SetUp();
        ASSERT_GT(home->server.Port(), 0);
        home->Clear();
        EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, home->server.Url("")));
        client.hasNetworkAddress = [] { return true; };
        client.newVersionNotice = [this] { ++notices; };
        dialogs.fallbackAnswer = DialogHost::Answer::Default;   // "Download now"
    }
    static void Serve(const QString& name, const QByteArray& bytes, const QString& under = {})
    {
        home->Serve(name, bytes, under);
    }
    static void ServeList(const QStringList& links, const QString& under = {}) { home->ServeList(links, under); }
    // The whole check as its callers run it.
    QString Check(Progress& progress = NoProgress::Shared())
    {
        const QString page = client.GetFileList(progress);
        return page.isEmpty() ? QString() : client.CheckFilelist(db, page, progress);
    }
    static QStringList Downloaded()
    {
        return QDir(ClassHTTP::DownloadFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    static QByteArray Downloaded(const QString& name)
    {
        return Bytes(QDir(ClassHTTP::DownloadFolder()).filePath(name));
    }
    // What the document holds on disk, to show that a failure left it alone.
    QByteArray DocumentBytes() const { return Bytes(TempPath("x.qxd")); }

    static inline HomeServer* home = nullptr;
    ClassHTTP client;
    int notices = 0;
};

TEST_F(UpdateClient, DownloadsTheNewerFilesAfterOneQuestionAndShowsTheMessage)
{
    db.SetVersion("up20004.csv", "", "");
    Serve("up20004.csv", "old\n");
    Serve("up20005.csv", "Batteries;1;Pack;...\n");
    Serve("scr0003.sql", "update Motors set Rem='x' where 0;\n");
    Serve("prf0002.txt", "ExcMotImax=12;\n");
    Serve("msg0007.txt", "Five new motors this month.\n");
    // Links that leave "updates/" are refused; a link into a folder below it is fetched
    // from there and taken under its file name; a link to a file of no kind is passed over.
    Serve("archive/up20009.csv", "Batteries;2;Archived;...\n");
    ServeList({"up20004.csv", "up20005.csv", "../x", "/etc/passwd", "a/b", "archive/up20009.csv",
               "http://other.example/up20009.csv", "scr0003.sql", "msg0007.txt", "prf0002.txt", "up30001.csv"});

    const QString answer = Check();
    EXPECT_EQ(answer, "up20005.csv\nup20009.csv\nscr0003.sql\nprf0002.txt\n");
    EXPECT_EQ(dialogs.Texts("ask"), QStringList{"Quarnel has found an update"});
    EXPECT_EQ(dialogs.Messages(), QStringList{"Five new motors this month.\n"});
    EXPECT_EQ(notices, 1);   // up30001.csv needs a newer program
    EXPECT_TRUE(Globals::HasLookedForUpdate);
    EXPECT_EQ(Downloaded(), QStringList({"msg0007.txt", "prf0002.txt", "scr0003.sql", "up20005.csv", "up20009.csv"}));
    EXPECT_EQ(Downloaded("up20005.csv"), "Batteries;1;Pack;...\n");
    EXPECT_EQ(Downloaded("up20009.csv"), "Batteries;2;Archived;...\n");
    EXPECT_EQ(Downloaded("scr0003.sql"), "update Motors set Rem='x' where 0;\n");
    EXPECT_FALSE(QFileInfo::exists(TempPath("x")));
    // The message is recorded, the other versions are left to the update window.
    ClassDB reopened;
    ASSERT_EQ(reopened.OpenDB(TempPath("x.qxd")), ClassDB::Opened);
    EXPECT_EQ(reopened.GetMsgVersion(), "msg0007.txt");
    EXPECT_EQ(reopened.GetUpdVersion(), "up20004.csv");

    // A second check finds nothing newer to show; the update files not yet applied
    // are offered again.
    dialogs.Clear();
    EXPECT_EQ(Check(), answer);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

// A link is a path under "updates/" on the home server: archive/up20007.csv is fetched
// from "updates/archive/up20007.csv", saved and listed as up20007.csv. A link that
// leaves "updates/" is fetched from nowhere: it is refused with a protocol line of its own.
TEST_F(UpdateClient, ALinkIntoAFolderIsFetchedFromThereAndALinkOutOfUpdatesIsRefused)
{
    Serve("up20007.csv", "the file beside the folder\n");
    Serve("archive/up20007.csv", "the archived file\n");
    Serve("archive/2026/scr0002.sql", "select 1;\n");
    // What a link out of "updates/" would reach, were it fetched.
    for (const char* name : {"../up20008.csv", "../scr0009.sql"})
        Serve(name, "outside\n");
    const QString server = home->server.Url("");
    const QString outside = server + "up20008.csv";
    const std::pair<QString, const char*> refusals[] = {
        {"../up20008.csv", "it leads out of the folder \"updates/\""},
        {"archive/../../up20008.csv", "it leads out of the folder \"updates/\""},
        {"/up20008.csv", "it leads out of the folder \"updates/\""},
        {"/updates/up20008.csv", "it leads out of the folder \"updates/\""},
        {"archive\\up20008.csv", "it leads out of the folder \"updates/\""},
        {"..\\scr0009.sql", "it leads out of the folder \"updates/\""},
        {outside, "it names a scheme or another host"},
        {"//127.0.0.1/up20008.csv", "it names a scheme or another host"},
        {"file:up20008.csv", "it names a scheme or another host"},
        {"archive/", "it names no file"},
        {"updates/", "it names no file"},
        {"./up20008.csv", "its folders and file name may hold only letters, digits, \".\", \"_\" and \"-\""},
        {"arch ive/up20008.csv", "its folders and file name may hold only letters, digits, \".\", \"_\" and \"-\""},
        {"archive/up2%2e.csv", "its folders and file name may hold only letters, digits, \".\", \"_\" and \"-\""},
    };
    QStringList links = {"archive/up20007.csv", "archive/2026/scr0002.sql"};
    QStringList expected;
    for (const auto& [link, why] : refusals) {
        links << link;
        expected << QStringLiteral("The link \"%1\" of the file list was refused: %2.").arg(link, why);
    }
    // A control byte of a link is shown escaped.
    links << "arch\x1b[2Jive/up20008.csv";
    expected << "The link \"arch\\x1B[2Jive/up20008.csv\" of the file list was refused: its folders and file name may "
                "hold only letters, digits, \".\", \"_\" and \"-\".";
    ServeList(links);
    const QString page = client.GetFileList();
    ASSERT_FALSE(page.isEmpty());
    int notLoaded = -1;
    QStringList refused;
    EXPECT_EQ(client.CheckFilelist(db, page, NoProgress::Shared(), &notLoaded, &refused), "up20007.csv\nscr0002.sql\n");
    EXPECT_EQ(refused, expected);
    EXPECT_EQ(notLoaded, 0);
    EXPECT_EQ(Downloaded(), QStringList({"scr0002.sql", "up20007.csv"}));
    EXPECT_EQ(Downloaded("up20007.csv"), "the archived file\n");
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('|').toStdString();

    // Refused links alone: nothing is listed, each still has its line.
    ServeList({"../up20008.csv", "archive/"});
    refused.clear();
    EXPECT_EQ(client.CheckFilelist(db, client.GetFileList(), NoProgress::Shared(), nullptr, &refused), "");
    EXPECT_EQ(refused.size(), 2);
    EXPECT_EQ(ClassHTTP::RefusedText(2), "2 links of the home server's file list were refused (see the protocol).");
    EXPECT_EQ(ClassHTTP::RefusedText(1), "1 link of the home server's file list was refused (see the protocol).");
}

TEST_F(UpdateClient, WhichFilesAreNewer)
{
    struct Case {
        QString upd, scr, msg, prf;
        QStringList links;
        QString answer;
        QStringList messages;
    };
    const Case cases[] = {
        // Equal is not newer; with nothing recorded every file of a kind is newer.
        {"up20005.csv", "", "", "", {"up20005.csv", "scr0001.sql"}, "scr0001.sql\n", {}},
        {"", "", "", "prf0003.txt", {"prf0003.txt", "PRF0004.TXT", "up20001.csv"}, "PRF0004.TXT\nup20001.csv\n", {}},
        // Once a message is shown, later ones are compared with it.
        {"", "", "msg0005.txt", "", {"msg0007.txt", "msg0006.txt"}, "", {"seven"}},
        {"", "", "msg0005.txt", "", {"msg0006.txt", "msg0007.txt"}, "", {"six", "seven"}},
        // Not newer as a message, but a newer update file.
        {"up20001.csv", "", "up20009msg.txt", "", {"up20002msg.csv"}, "up20002msg.csv\n", {}},
        // The same newer file linked twice is fetched and listed once (the second link is refused).
        {"", "", "", "", {"up20002.csv", "up20002.csv"}, "up20002.csv\n", {}},
        // An old file of a newer-format name shows nothing; a link to nothing named is skipped.
        {"up20005.csv", "", "", "", {"up20001.csv", "updates/", "readme.html"}, "", {}},
    };
    Serve("msg0006.txt", "six");
    Serve("msg0007.txt", "seven");
    for (const char* name : {"scr0001.sql", "prf0003.txt", "PRF0004.TXT", "up20001.csv", "up20002.csv",
                             "up20005.csv", "up20002msg.csv", "readme.html"})
        Serve(name, "data\n");
    for (const Case& c : cases) {
        dialogs.Clear();
        db.updversion = c.upd;
        db.scrversion = c.scr;
        db.msgversion = c.msg;
        EXPECT_TRUE(Prefs::Set(Prefs::Key::prf, c.prf));
        ServeList(c.links);
        EXPECT_EQ(Check(), c.answer) << c.links.join(' ').toStdString();
        EXPECT_EQ(dialogs.Messages(), c.messages) << c.links.join(' ').toStdString();
        EXPECT_EQ(dialogs.Texts("ask").size(), c.answer.isEmpty() ? 0 : 1) << c.links.join(' ').toStdString();
    }
    EXPECT_EQ(notices, 0);
}

TEST_F(UpdateClient, LaterDownloadsNothingButMessages)
{
    Serve("up20005.csv", "data\n");
    Serve("scr0001.sql", "data\n");
    Serve("msg0001.txt", "News.");
    ServeList({"up20005.csv", "scr0001.sql", "msg0001.txt"});
    dialogs.answers.push_back(DialogHost::Answer::Cancel);   // "Later"
    EXPECT_EQ(Check(), ClassHTTP::Cancelled);
    EXPECT_EQ(dialogs.Texts("ask").size(), 1);
    EXPECT_EQ(dialogs.Messages(), QStringList{"News."});
    EXPECT_EQ(Downloaded(), QStringList{"msg0001.txt"});
}

TEST_F(UpdateClient, AMessageNamingTheWebsiteOffersIt)
{
    Serve("msg0002.txt", "See www.quarnel.example for the new catalogue.");
    ServeList({"msg0002.txt"});
    EXPECT_EQ(Check(), "");
    EXPECT_EQ(dialogs.Texts("ask"), QStringList{"See www.quarnel.example for the new catalogue."});
    EXPECT_EQ(dialogs.Texts("url"), QStringList{"https://www.quarnel.example/"});
}

// The file list never came: nothing is asked, nothing written, and the reason is
// there for the window that asked.
TEST_F(UpdateClient, AFileListThatDoesNotComeLeavesEverythingAsItWas)
{
    client.fileListTimeout = 1;
    const QByteArray before = DocumentBytes();
    Serve("up20005.csv", "data\n");
    ServeList({"up20005.csv"});   // at the root, not under the faults' folders
    const std::pair<QString, const char*> faults[] = {
        {home->server.Url("silent/"), "did not answer within 1 seconds"},
        {LoopbackServer::RefusingUrl(""), "could not be fetched"},
        {home->server.Url("fail500/"), "status 500"},
        {home->server.Url("big/"), "larger than 8 MB"},
        {home->server.Url("loop/"), "redirections"},
    };
    for (const auto& [home, says] : faults) {
        Globals::HasLookedForUpdate = false;
        EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, home));
        QElapsedTimer clock;
        clock.start();
        QString error;
        EXPECT_EQ(client.GetFileList(NoProgress::Shared(), &error), "") << says;
        EXPECT_LT(clock.elapsed(), 4000) << says;
        EXPECT_TRUE(error.contains(says)) << error.toStdString();
        EXPECT_TRUE(Globals::HasLookedForUpdate) << says;   // a failed request counts as done
    }
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_FALSE(QFileInfo::exists(ClassHTTP::DownloadFolder()));
    EXPECT_EQ(DocumentBytes(), before);

    // Without a network address nothing is sent, and the check stays to be done.
    Globals::HasLookedForUpdate = false;
    client.hasNetworkAddress = [] { return false; };
    EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, home->server.Url("")));
    EXPECT_EQ(client.GetFileList(), "");
    EXPECT_FALSE(Globals::HasLookedForUpdate);
}

// A download that fails is named, and its file is neither listed nor left behind.
TEST_F(UpdateClient, AFailedDownloadIsReportedAndNotListed)
{
    client.fileTimeout = 1;
    const QByteArray before = DocumentBytes();
    for (const char* fault : {"silent", "fail500", "loop", "cutoff"}) {
        const QString under = QString::fromLatin1(fault) + "/";
        ServeList({"up20005.csv"}, under);
        EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, home->server.Url(under)));
        dialogs.Clear();
        EXPECT_EQ(Check(), "") << fault;
        ASSERT_EQ(dialogs.Messages().size(), 1) << fault;
        EXPECT_TRUE(dialogs.Messages().at(0).startsWith("Couldn't load up20005.csv from " + home->server.Url(under)))
            << dialogs.Messages().at(0).toStdString();
        EXPECT_EQ(Downloaded(), QStringList()) << fault;
    }
    EXPECT_EQ(DocumentBytes(), before);
}

// A file that could not be loaded is counted, and keeps the later files of its kind
// for the next check: applied, they would be recorded and it would never come again.
TEST_F(UpdateClient, AFailedDownloadHoldsBackTheLaterFilesOfItsKind)
{
    Serve("up20006.csv", "six\n");
    Serve("scr0002.sql", "select 1\n");
    ServeList({"up20005.csv", "up20006.csv", "scr0002.sql"});   // up20005.csv is not there
    int notLoaded = -1;
    const QString page = client.GetFileList();
    EXPECT_EQ(client.CheckFilelist(db, page, NoProgress::Shared(), &notLoaded), "scr0002.sql\n");
    EXPECT_EQ(notLoaded, 2);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith("Couldn't load up20005.csv from ")) << dialogs.Messages()[0].toStdString();
    EXPECT_EQ(Downloaded(), QStringList({"scr0002.sql"}));
    EXPECT_EQ(ClassHTTP::NotLoadedText(2), "2 files could not be loaded. They will be tried again at the next update.");
    EXPECT_EQ(ClassHTTP::NotLoadedText(1), "1 file could not be loaded. It will be tried again at the next update.");
}

// The preference "HomeServer" with or without its last "/".
TEST_F(UpdateClient, TheHomeServersAddressIsJoinedWithOneSlash)
{
    Serve("up20005.csv", "data\n");
    ServeList({"up20005.csv"});
    QString base = home->server.Url("");
    ASSERT_TRUE(base.endsWith('/'));
    base.chop(1);
    for (const QString& server : {base, base + "/"}) {
        EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, server));
        QFile::remove(QDir(ClassHTTP::DownloadFolder()).filePath("up20005.csv"));
        dialogs.Clear();
        EXPECT_EQ(Check(), "up20005.csv\n") << server.toStdString();
        EXPECT_EQ(Downloaded("up20005.csv"), "data\n") << server.toStdString();
    }
    EXPECT_EQ(ClassHTTP::ServerUrl("http://h:1", "updates/x"), "http://h:1/updates/x");
    EXPECT_EQ(ClassHTTP::ServerUrl("http://h:1/", "updates/x"), "http://h:1/updates/x");
}

TEST_F(UpdateClient, StopEndsADownload)
{
    ServeList({"up20005.csv"}, "silent/");
    EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, home->server.Url("silent/")));
    const QString page = client.GetFileList();
    RecordingProgress progress;
    progress.cancelAfterSteps = 5;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(client.CheckFilelist(db, page, progress), ClassHTTP::Cancelled);
    EXPECT_LT(clock.elapsed(), 5000);
    // The bar has no end while the server has not told the file's length.
    EXPECT_EQ(progress.begun, QStringList{"0:Downloading updates..."});
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    EXPECT_EQ(Downloaded(), QStringList());
}

TEST_F(UpdateClient, TheProxyIsUsedOnlyWhenSwitchedOn)
{
    Serve("up20005.csv", "data\n");
    ServeList({"up20005.csv"});
    EXPECT_TRUE(Prefs::Set(Prefs::Key::HomeServer, QStringLiteral("http://updates.example.invalid/")));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ProxyAddress, QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::ProxyPort, home->server.Port()));
    EXPECT_TRUE(Prefs::Set(Prefs::Key::UseProxy, true));
    EXPECT_EQ(Check(), "up20005.csv\n");
    for (const char* off : {"False", "yes", ""}) {
        ReadPrefsWith(QByteArray("UseProxy=") + off + ";");
        EXPECT_EQ(client.GetFileList(), "") << off;
    }
}

TEST(UpdateClientLinks, ScanForURLs)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<a href=\"up20001.csv\">x</a> <A HREF = \"msg1.txt\">", "up20001.csv\nmsg1.txt\n"},
        {"href=\"\" href=\"a.csv\"", "a.csv\n"},                  // an empty value adds nothing
        {"href='a.csv' href=\"b.csv\"", "b.csv\n"},               // single quotes delimit nothing
        {"href=\"a.csv\" href b.csv", "a.csv\n"},                  // no quote after it: the scan ends
        {"href=\"a.csv\" href=\"b.csv", "a.csv\n"},               // no closing quote
        {"href=\"a.csv\"href=\"b.csv\"", "a.csv\n"},              // an href right after a value ends it
        {"text without links", ""},
        {"href=\"", ""},
    };
    for (const auto& [page, links] : cases)
        EXPECT_EQ(ClassHTTP::ScanForURLs(page), links) << page;
}

// Random pages of link fragments: the scan ends, and gives only non-empty values that
// stand in the page between double quotes.
TEST(UpdateClientLinks, PlainFileNames)
{
    for (const char* name : {"up20005.csv", "msg0007.txt", "scr_01-a.sql", "PRF0004.TXT"})
        EXPECT_TRUE(ClassHTTP::PlainFileName(name)) << name;
    for (const char* name : {"", "../x", "..", "a..b", ".hidden", "/etc/passwd", "a/b", "a\\b",
                             "http://other.example/x", "up2 0005.csv", "up\n.csv", "\xc3\xa4.csv"})
        EXPECT_FALSE(ClassHTTP::PlainFileName(QString::fromUtf8(name))) << name;
}

TEST(UpdateClientLinks, ScanFuzz)
{
    const char* pieces[] = {"href", "HREF", "=", "\"", "'", " ", "a", "up20001.csv", "/", "<a ", ">", "\n", "\xc3\xa4"};
    QRandomGenerator random(31);
    QElapsedTimer clock;
    clock.start();
    int pages = 0;
    while (clock.elapsed() < 2000) {
        QString page;
        const int length = int(random.bounded(60));
        for (int i = 0; i < length; ++i)
            page += QString::fromUtf8(pieces[random.bounded(int(std::size(pieces)))]);
        const QString links = ClassHTTP::ScanForURLs(page);
        if (!links.isEmpty()) {
            ASSERT_TRUE(links.endsWith('\n')) << page.toStdString();
            // A value may hold a line end of the page; its pieces are in the page.
            for (const QString& piece : links.chopped(1).split('\n')) {
                ASSERT_FALSE(piece.contains('"')) << page.toStdString();
                ASSERT_TRUE(page.contains(piece)) << page.toStdString();
            }
        }
        ++pages;
    }
    EXPECT_GT(pages, 1000);
}

}
