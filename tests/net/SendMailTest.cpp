// SMTP over libcurl against loopback servers that the tests start and stop.

#include "SmtpServer.h"
#include "net/SendMail.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

Net::Mail MailTo(int port)
{
    Net::Mail mail;
    mail.server = QStringLiteral("127.0.0.1");
    mail.port = port;
    mail.from = QStringLiteral("j.doe@example.org");
    mail.to = QStringLiteral("submit@quarnel.example");
    mail.subject = QStringLiteral("jdoe0042.csv");
    mail.headers = {{"X-Mailer", QStringLiteral("Quarnel")}};
    mail.body = QStringLiteral("1 Motor\n2 Battery\n");
    // Only the name is set here; the attachment's bytes are left to the test that needs them.
    mail.attachmentName = QStringLiteral("jdoe0042.csv");
    mail.timeoutSeconds = 10;
    return mail;
}

TEST(SendMail, TheServerReceivesHeadersBodyAndTheAttachmentUnchanged)
{
    SmtpServer server(QStringLiteral("store"));
    ASSERT_GT(server.Port(), 0);
    Net::Mail mail = MailTo(server.Port());
    // Long lines and letters beyond ASCII travel unchanged (the attachment is Base64).
    mail.attachment = "v32;Motors;1;Gr\xc3\xbc" "ner \xe2\x80\x9cMotor\xe2\x80\x9d;" + QByteArray(10240, 'x') + "\nv32;MData;2\n";
    const Net::MailResult result = Net::SendMail(mail);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // Part() gives empty bytes for a message that is not there, so the count is settled before any
    // part is compared.
    ASSERT_EQ(server.Received(), 1);
    EXPECT_EQ(server.Part(1, "env"), "j.doe@example.org\nsubmit@quarnel.example\n");
    const QByteArray raw = server.Part(1, "eml");
    // The line break in front shows that the header starts a line of its own; either style of line
    // end will do.
    EXPECT_TRUE(raw.contains("\r\nX-Mailer: Quarnel\r\n") || raw.contains("\nX-Mailer: Quarnel\n")) << raw.left(600).toStdString();
    EXPECT_TRUE(raw.contains("Subject: jdoe0042.csv"));
    EXPECT_EQ(server.Part(1, "body").replace("\r\n", "\n"), "1 Motor\n2 Battery\n");
    EXPECT_EQ(server.Part(1, "name"), "jdoe0042.csv");
    // Compared byte for byte, with no change of line ends as for the body above: the bare \n and
    // the line of more than 10240 bytes must come back as they were.
    EXPECT_EQ(server.Part(1, "attach"), mail.attachment);
}

TEST(SendMail, CredentialsGoOverStartTlsAndAWrongPasswordIsNamedWithoutShowingIt)
{
    SmtpServer server(QStringLiteral("secure"));
    ASSERT_GT(server.Port(), 0);
    Net::Mail mail = MailTo(server.Port());
    mail.caFile = server.CaFile();
    mail.user = QStringLiteral("jdoe");
    mail.password = QStringLiteral("wrong-pass");
    Net::MailResult result = Net::SendMail(mail);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QLatin1String("refused the user name or the password"))) << result.error.toStdString();
    EXPECT_FALSE(result.error.contains(QLatin1String("wrong-pass")));
    EXPECT_EQ(server.Received(), 0);

    mail.password = QStringLiteral("s3cret");
    // The same mail with only the password changed, so the refusal before came from the password
    // alone.
    result = Net::SendMail(mail);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(server.Received(), 1);
    // Without credentials the server that demands them takes nothing.
    mail.user.clear();
    // Only the user name is emptied and the password stays set; the count below must remain at the
    // 1 of the send before.
    EXPECT_FALSE(Net::SendMail(mail).ok);
    EXPECT_EQ(server.Received(), 1);
}

TEST(SendMail, RefusedSilentAndCancelledSendsFailInTime)
{
    // Nothing listens on port 1 of this computer.
    Net::MailResult result = Net::SendMail(MailTo(1));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QLatin1String("could not be reached"))) << result.error.toStdString();

    SmtpServer silent(QStringLiteral("silent"));
    ASSERT_GT(silent.Port(), 0);
    Net::Mail mail = MailTo(silent.Port());
    // Shorter than the 10 seconds of MailTo. The number returns in the error text expected below,
    // and the 6000 ms leave 4 seconds to spare.
    mail.timeoutSeconds = 2;
    QElapsedTimer clock;
    clock.start();
    result = Net::SendMail(mail);
    EXPECT_FALSE(result.ok) << "a message the server never confirmed is not sent";
    EXPECT_TRUE(result.error.contains(QLatin1String("did not answer within 2 seconds"))) << result.error.toStdString();
    EXPECT_LT(clock.elapsed(), 6000);

    // A cancelled send ends; a window that goes away while sending does not wait for it.
    clock.restart();
    {
        Net::Sending sending(mail);
        // 300 ms is well within the 2 seconds of the timeout, so the send must still be running
        // when it is cancelled.
        EXPECT_FALSE(sending.Wait(300));
        sending.Cancel();
        ASSERT_TRUE(sending.Wait(5000));
        EXPECT_FALSE(sending.Result().ok);
        // On the heap, so that its destructor can be timed by itself: the clock restarts after the
        // construction, and the send is neither cancelled nor waited for.
        auto* left = new Net::Sending(mail);
        clock.restart();
        delete left;
        EXPECT_LT(clock.elapsed(), 500);
    }
}

TEST(SendMail, AddressesAndHeadersThatWouldInjectLinesAreRefusedBeforeAnyConnection)
{
    const struct {
        const char* from;
        const char* subject;
        const char* why;
    } cases[] = {
        {"", "a.csv", "No e-mail address"},
        {"j.doe@example.org\r\nBcc: all@example.org", "a.csv", "is not an e-mail address"},
        {"<j.doe@example.org>", "a.csv", "is not an e-mail address"},
        {"j.doe", "a.csv", "is not an e-mail address"},
        {"j.doe@example.org", "a.csv\r\nBcc: all@example.org", "line break"},
    };
    for (const auto& c : cases) {
        // Nothing listens on port 1, so a mail that got as far as connecting would fail with
        // another text. With "j.doe" as the sender the error must be "is not an e-mail address",
        // not "could not be reached".
        Net::Mail mail = MailTo(1);
        mail.from = QString::fromUtf8(c.from);
        mail.subject = QString::fromUtf8(c.subject);
        const Net::MailResult result = Net::SendMail(mail);
        EXPECT_FALSE(result.ok) << c.from;
        EXPECT_TRUE(result.error.contains(QLatin1String(c.why))) << result.error.toStdString();
    }
    for (const char* host : {"127.0.0.1", "127.4.5.6", "localhost", "::1"})
        EXPECT_TRUE(Net::IsLoopback(QString::fromLatin1(host))) << host;
    for (const char* host : {"mail.example.org", "10.0.0.1", "127.example.org", "1.127.0.0"})
        EXPECT_FALSE(Net::IsLoopback(QString::fromLatin1(host))) << host;
}

}
