/*
 * Sends one mail, with an optional attachment, over SMTP through libcurl, and turns the outcome
 * into a message for the user. SendMail first refuses input that would not fit into the address of
 * the server or a header line, then builds the envelope, the headers and the MIME parts, and
 * blocks in curl_easy_perform. Progress looks at the cancel flag meanwhile. Sending runs this on a
 * detached thread; the two share the flag, and the result comes back through a future.
 */
#include "net/SendMail.h"

#include "core/Threads.h"

#include <QDateTime>
#include <QRegularExpression>

#include <curl/curl.h>

#include <chrono>
#include <mutex>

namespace Net {

namespace {

void InitOnce()
{
    // Mails may be sent from several threads; the global set-up runs for the first and the others
    // wait until it is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A return value of 1 makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK. With a null
    // flag the mail cannot be stopped. A cancel takes effect at libcurl's next call of this
    // function, not at the instant the flag is set.
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel && cancel->load() ? 1 : 0;
}

bool HasLineBreakOrControl(const QString& text)
{
    // A CR or LF inside a value would end its header line and begin another one. Tabs and the
    // other control characters below 0x20 are refused with them.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// A header value as mail carries it: ASCII as it is, anything else as an encoded word.
QByteArray HeaderValue(const QString& text)
{
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return text.toLatin1();
    // "é" is C3 A9 in UTF-8 and w6k= in Base64, so it becomes =?UTF-8?B?w6k=?=.
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// Text with every line ended by CR LF, as SMTP wants it.
QByteArray CrLf(const QString& text)
{
    QString t = text;
    // Pairs are reduced first; otherwise the CR and the LF of one line end would count as two. "a
    // CRLF b CR c" becomes "a LF b LF c" and then gets CR LF in both places.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t.toUtf8();
}

// Owns a libcurl list. curl_slist_append copies the line, so a temporary may be passed, but
// libcurl does not copy the list given to an option: the Slist must outlive the transfer. Copying
// a Slist would free the list twice.
struct Slist {
    curl_slist* list = nullptr;
    ~Slist() { curl_slist_free_all(list); }
    void Add(const QByteArray& line) { list = curl_slist_append(list, line.constData()); }
};

} // namespace

bool IsLoopback(const QString& host)
{
    // Judged by the text alone, without a name lookup: another name that leads to this computer
    // counts as remote, and so needs encryption for its password.
    const QString h = host.trimmed();
    if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (h == QLatin1String("::1") || h == QLatin1String("[::1]"))
        return true;
    static const QRegularExpression v4(QStringLiteral("^127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    return v4.match(h).hasMatch();
}

QString AddressRefusal(const QString& address)
{
    const QString a = address.trimmed();
    if (a.isEmpty())
        return QStringLiteral("No e-mail address is given.");
    // Checks the shape, not whether the address exists: "a@b" passes, "a@" and "a@b,c@d" do not.
    // Angle brackets are refused because SendMail puts its own around the address.
    if (HasLineBreakOrControl(a) || a.contains(QLatin1Char(' ')) || a.contains(QLatin1Char('<'))
        || a.contains(QLatin1Char('>')) || a.contains(QLatin1Char(',')) || a.count(QLatin1Char('@')) != 1
        || a.startsWith(QLatin1Char('@')) || a.endsWith(QLatin1Char('@')))
        return QStringLiteral("\"%1\" is not an e-mail address.").arg(a);
    return {};
}

MailResult SendMail(const Mail& mail, const std::atomic<bool>* cancel)
{
    MailResult result;
    // All the checks come before the curl handle is made, so their early returns have nothing to
    // release.
    const QString host = mail.server.trimmed();
    if (host.isEmpty() || HasLineBreakOrControl(host) || host.contains(QLatin1Char('/'))
        || host.contains(QLatin1Char(' '))) {
        result.error = host.isEmpty() ? QStringLiteral("No mail server (SMTP) is given.")
                                      : QStringLiteral("\"%1\" is not a mail server name.").arg(host);
        return result;
    }
    if (mail.port <= 0 || mail.port > 65535) {
        result.error = QStringLiteral("%1 is no port of a mail server.").arg(mail.port);
        return result;
    }
    // The sender is checked first; with two bad addresses the message names that one.
    for (const QString* address : {&mail.from, &mail.to}) {
        const QString why = AddressRefusal(*address);
        if (!why.isEmpty()) {
            result.error = why;
            return result;
        }
    }
    if (HasLineBreakOrControl(mail.subject) || HasLineBreakOrControl(mail.attachmentName)) {
        result.error = QStringLiteral("The subject or the attachment's name holds a line break.");
        return result;
    }
    // Names are tested as well as values, since both go into the header line.
    for (const auto& header : mail.headers)
        if (HasLineBreakOrControl(QString::fromLatin1(header.first)) || HasLineBreakOrControl(header.second)) {
            result.error = QStringLiteral("A header of the mail holds a line break.");
            return result;
        }

    InitOnce();
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = QStringLiteral("The mail could not be sent.");
        return result;
    }
    const bool loopback = IsLoopback(host);
    // The user name decides: a password without one is not used.
    const bool credentials = !mail.user.isEmpty();
    const QString hostInUrl = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    // On port 465 the connection is encrypted from its first byte (smtps). On other ports, 587 for
    // example, it begins plain and is raised to TLS by STARTTLS, as CURLOPT_USE_SSL below asks.
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(mail.port == 465 ? QStringLiteral("smtps") : QStringLiteral("smtp"), hostInUrl)
                               .arg(mail.port)
                               .toUtf8();
    const QByteArray from = "<" + mail.from.trimmed().toUtf8() + ">";
    const QByteArray user = mail.user.toUtf8();
    const QByteArray password = mail.password.toUtf8();
    const QByteArray caFile = mail.caFile.toUtf8();
    Slist recipients;
    recipients.Add("<" + mail.to.trimmed().toUtf8() + ">");
    Slist headers;
    // These lines are what the reader of the mail sees; delivery goes by the envelope, set below
    // with CURLOPT_MAIL_FROM and CURLOPT_MAIL_RCPT.
    headers.Add("Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    headers.Add("From: " + from);
    headers.Add("To: <" + mail.to.trimmed().toUtf8() + ">");
    headers.Add("Subject: " + HeaderValue(mail.subject));
    for (const auto& header : mail.headers)
        headers.Add(header.first + ": " + HeaderValue(header.second));

    curl_mime* mime = curl_mime_init(curl);
    const QByteArray body = CrLf(mail.body);
    curl_mimepart* text = curl_mime_addpart(mime);
    // curl_mime_data copies the bytes. Quoted-printable then keeps long lines and characters
    // beyond ASCII within what any mail server carries.
    curl_mime_data(text, body.constData(), size_t(body.size()));
    curl_mime_type(text, "text/plain; charset=utf-8");
    curl_mime_encoder(text, "quoted-printable");
    const QByteArray attachmentName = mail.attachmentName.toUtf8();
    // The name decides: without one the attachment's data is left out.
    if (!mail.attachmentName.isEmpty()) {
        curl_mimepart* file = curl_mime_addpart(mime);
        curl_mime_data(file, mail.attachment.constData(), size_t(mail.attachment.size()));
        curl_mime_filename(file, attachmentName.constData());
        curl_mime_type(file, "text/csv; charset=utf-8");
        curl_mime_encoder(file, "base64");
    }

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.list);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    // The option does not take the MIME tree over; it has to stay until the transfer is done and
    // is freed here afterwards.
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    // The password travels only encrypted, unless the server is this computer.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(credentials && !loopback ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (credentials) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    // The certificate authorities in this file take the place of libcurl's default ones for
    // checking the server's certificate.
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    // 0 would mean no limit to libcurl, hence at least 1 second. Connecting gets at most 30 of
    // them: a time-out of 100 gives 30 for the connection and 100 for the whole.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(std::max(1, mail.timeoutSeconds)));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(std::max(1, std::min(mail.timeoutSeconds, 30))));
    // The wait for the server's answer to the message (120 seconds unless set).
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max(1, mail.timeoutSeconds)));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The star stands for all hosts: no proxy is used, even when the environment names one.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
    // The const is cast away because libcurl takes a plain void pointer; Progress only reads the
    // flag.
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    // curl_easy_perform returns OK only once the server has accepted the message.
    const CURLcode rc = curl_easy_perform(curl);
    long answer = 0;
    // The last answer code of the server, 0 when none came; it has to be read before the handle is
    // freed.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer);
    curl_mime_free(mime);
    curl_easy_cleanup(curl);

    const QString where = QStringLiteral("%1 (port %2)").arg(host).arg(mail.port);
    switch (rc) {
    case CURLE_OK:
        result.ok = true;
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        result.error = QStringLiteral("Sending the mail was stopped.");
        break;
    case CURLE_OPERATION_TIMEDOUT:
        result.error = QStringLiteral("The mail server %1 did not answer within %2 seconds.")
                           .arg(where)
                           .arg(mail.timeoutSeconds);
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        result.error = QStringLiteral("The mail server %1 could not be reached.").arg(where);
        break;
    case CURLE_LOGIN_DENIED:
        result.error = QStringLiteral("The mail server %1 refused the user name or the password.").arg(where);
        break;
    // Comes up when a user name is given for a remote server: CURLUSESSL_ALL then ends the
    // transfer before the login, whereas CURLUSESSL_TRY goes on unencrypted.
    case CURLE_USE_SSL_FAILED:
        result.error = QStringLiteral("The mail server %1 offers no encrypted connection: the password is "
                                      "sent only encrypted.")
                           .arg(where);
        break;
    default:
        result.error = QStringLiteral("The mail server %1 did not take the mail: %2").arg(where,
                                                                                         QString::fromUtf8(curl_easy_strerror(rc)));
        // An answer of 550 adds " (answer 550)" before the full stop.
        if (answer > 0)
            result.error += QStringLiteral(" (answer %1)").arg(answer);
        result.error += QLatin1Char('.');
        break;
    }
    return result;
}

Sending::Sending(Mail mail) : cancel_(std::make_shared<std::atomic<bool>>(false))
{
    // The thread keeps what it needs; a window that goes away does not wait for it.
    result_ = Threads::Detach([mail = std::move(mail), cancel = cancel_] { return SendMail(mail, cancel.get()); })
                  .share();
}

// Nothing here waits for result_, unlike Fetch; the thread may still be running afterwards, with
// its own share of the flag.
Sending::~Sending() { Cancel(); }

bool Sending::Wait(int ms) const
{
    return result_.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

// Blocks until the sending is over. The future was shared, so the result can be read more than
// once.
MailResult Sending::Result() { return result_.get(); }

}
