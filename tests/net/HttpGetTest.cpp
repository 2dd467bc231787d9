// HTTP GET against a loopback server that the test starts and stops.

#include "LoopbackServer.h"
#include "net/HttpGet.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One server for the tests of this program (it takes a while to start).
class HttpGet : public ::testing::Test {
protected:
    static void SetUpTestSuite() { serverOfSuite = new LoopbackServer; }
    static void TearDownTestSuite()
    {
        delete serverOfSuite;
        serverOfSuite = nullptr;
    }
    void SetUp() override { ASSERT_GT(server.Port(), 0); }
    static inline LoopbackServer* serverOfSuite = nullptr;
    LoopbackServer& server = *serverOfSuite;
};

TEST_F(HttpGet, APageIsFetchedDirectlyOrThroughTheProxy)
{
    Net::Response r = Net::Get({server.Url("page")});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.contains("Prop 10x7 M=8"));
    // Through the proxy: the server takes the request for another host.
    Net::Request viaProxy{"http://thrust.example.invalid/page"};
    viaProxy.proxy = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    r = Net::Get(viaProxy);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.body.contains("Schub [N]"));
}

TEST_F(HttpGet, FailuresGiveClearMessagesAndNoHang)
{
    Net::Response r = Net::Get({server.Url("missing")});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 404);
    EXPECT_TRUE(r.error.contains("status 404")) << r.error.toStdString();
    EXPECT_TRUE(r.body.isEmpty());

    QElapsedTimer clock;
    clock.start();
    Net::Request silent{server.Url("silent")};
    silent.timeoutSeconds = 1;
    r = Net::Get(silent);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("did not answer within 1 seconds")) << r.error.toStdString();
    EXPECT_LT(clock.elapsed(), 4000);
    // A server that answered, yet too slowly, is told as slow, with what came of the page.
    Net::Request slow{server.Url("slow")};
    slow.timeoutSeconds = 1;
    r = Net::Get(slow);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("The server of \"%1\" answered too slowly: within 1 seconds ")
                                       .arg(slow.url)))
        << r.error.toStdString();
    EXPECT_TRUE(r.error.endsWith(" bytes came of 100000. Nothing of it was kept.")) << r.error.toStdString();
    EXPECT_TRUE(r.body.isEmpty());

    r = Net::Get({server.Url("big")});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("larger than 8 MB")) << r.error.toStdString();
    EXPECT_TRUE(r.body.isEmpty());

    for (const char* address : {"file:///etc/passwd", "ftp://127.0.0.1/x", "tmp.txt", ""}) {
        r = Net::Get({address});
        EXPECT_FALSE(r.ok) << address;
        EXPECT_TRUE(r.error.contains("not a web address")) << address;
    }
}

// A body fetched into a file: there whole, or not at all, with an earlier file of the
// name kept as it was and no temporary file left behind.
TEST_F(HttpGet, AFileComesWholeOrNotAtAll)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("up20005.csv");
    Net::Request request{server.Url("page")};
    request.toFile = path;
    Net::Response r = Net::Get(request);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.body.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    EXPECT_TRUE(whole.contains("Prop 10x7 M=8"));
    EXPECT_EQ(r.bytes, whole.size());

    struct Fault {
        QString url;
        const char* says;
    };
    const Fault faults[] = {
        {server.Url("cutoff/up20005.csv"), "broke off before it was whole"},
        {server.Url("loop/up20005.csv"), "more than 5 redirections"},
        {server.Url("fail500/up20005.csv"), "status 500"},
        {server.Url("big/up20005.csv"), "larger than 8 MB"},
        {LoopbackServer::RefusingUrl("up20005.csv"), "could not be fetched"},
    };
    for (const Fault& fault : faults) {
        request.url = fault.url;
        r = Net::Get(request);
        EXPECT_FALSE(r.ok) << fault.says;
        EXPECT_TRUE(r.error.contains(fault.says)) << r.error.toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), whole) << fault.says;
        file.close();
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"up20005.csv"}) << fault.says;
    }
    // A folder that cannot take the file: a message, nothing fetched.
    request.url = server.Url("page");
    request.toFile = folder.filePath("missing/up20005.csv");
    r = Net::Get(request);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("could not be saved")) << r.error.toStdString();
}

// A server that sends its headers and a part of the page, then nothing: the fetch tells the
// bytes received against the length promised, Stop ends it, and nothing of the file is
// left, neither under its name nor under a temporary one.
TEST_F(HttpGet, AStalledAnswerIsStoppedAndLeavesNothing)
{
    QTemporaryDir folder;
    Net::Request request{server.Url("stall/up20005.csv")};
    request.toFile = folder.filePath("up20005.csv");
    request.timeoutSeconds = 60;
    Net::Fetch fetch(request);
    while (fetch.Received() == 0 && !fetch.Wait(20)) {
    }
    ASSERT_FALSE(fetch.Done()) << fetch.Result().error.toStdString();
    EXPECT_EQ(fetch.Received(), 1000);
    EXPECT_EQ(fetch.Expected(), 100000);
    fetch.Cancel();
    const Net::Response r = fetch.Result();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("Fetching \"%1\" was stopped.").arg(request.url));
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A server that sends a long file steadily, a part every few milliseconds: Stop pressed
// while the bytes keep coming ends the fetch within its transfer, a little after the bytes
// seen at the press and long before the file's end. An earlier file of its name is as it
// was, and nothing is left beside it.
TEST_F(HttpGet, AFetchReceivingSteadilyIsStoppedWithinItsTransfer)
{
    constexpr qint64 whole = 64 * 1024 * 1024, atLeast = 1024 * 1024, after = 4 * 1024 * 1024;
    QTemporaryDir folder;
    const QString path = folder.filePath("up20005.csv");
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\n");
    }
    Net::Request request{server.Url("steady/up20005.csv")};
    request.toFile = path;
    request.maxBytes = 2 * whole;
    request.timeoutSeconds = 60;
    Net::Fetch fetch(request);
    while (fetch.Received() < atLeast && !fetch.Wait(20)) {
    }
    ASSERT_FALSE(fetch.Done()) << fetch.Result().error.toStdString();
    EXPECT_EQ(fetch.Expected(), whole);
    const qint64 atPress = fetch.Received();
    fetch.Cancel();
    const Net::Response r = fetch.Result();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("Fetching \"%1\" was stopped.").arg(request.url));
    EXPECT_LT(fetch.Received() - atPress, after) << "bytes taken after the press, of " << whole;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "earlier\n");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"up20005.csv"});
}

TEST_F(HttpGet, AFetchOffTheThreadCanBeCancelled)
{
    QElapsedTimer clock;
    clock.start();
    {
        Net::Fetch fetch(Net::Request(server.Url("silent")));
        EXPECT_FALSE(fetch.Wait(100));
        fetch.Cancel();
        EXPECT_TRUE(fetch.Wait(3000));
        const Net::Response r = fetch.Result();
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains("stopped")) << r.error.toStdString();
    }
    EXPECT_LT(clock.elapsed(), 4000);
}

}
