#pragma once
// One e-mail over SMTP with libcurl: a plain-text body and one attachment. The mail
// counts as sent only when the server has accepted the message (its answer to the
// end of DATA); a refused connection, a refusal, a time-out or a cancel is a failure
// with a message for the user. User name and password go only over TLS, except to a
// server on this computer (loopback). Send is synchronous and may run on any thread:
// a window runs it off its own thread (Sending) and lets its events run meanwhile.
// Nothing here logs: the password is never written anywhere.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <future>
#include <memory>

namespace Net {

struct Mail {
    QString server;            // host name or address; "smtps://" is used for port 465
    int port = 25;
    QString user;              // empty: no authentication
    QString password;
    QString from;
    QString to;
    QString subject;
    QList<QPair<QByteArray, QString>> headers;   // extra header lines, e.g. "X-Mailer"
    QString body;              // plain text, lines ended by "\n"
    QString attachmentName;    // empty: no attachment
    QByteArray attachment;
    int timeoutSeconds = 60;
    QString caFile;            // certificates to trust besides the system's (tests)
};

struct MailResult {
    bool ok = false;
    QString error;   // for the user, when !ok; never holds the password
};

// Whether the host is this computer (127.0.0.0/8, ::1, "localhost").
bool IsLoopback(const QString& host);
// Why the address cannot stand in a mail envelope or header; empty when it can.
QString AddressRefusal(const QString& address);

// Sends the mail; `cancel`, when given and set, ends the attempt early (a failure).
MailResult SendMail(const Mail& mail, const std::atomic<bool>* cancel = nullptr);

// A SendMail running on a thread of its own (Threads::Detach). Its destructor cancels it
// without waiting: a send that waits for the server's answer ends by its time-out.
class Sending {
public:
    explicit Sending(Mail mail);
    ~Sending();
    Sending(const Sending&) = delete;
    Sending& operator=(const Sending&) = delete;
    bool Done() const { return Wait(0); }
    bool Wait(int ms) const;
    void Cancel() { cancel_->store(true); }
    MailResult Result();   // waits for it
private:
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::shared_future<MailResult> result_;
};

}
