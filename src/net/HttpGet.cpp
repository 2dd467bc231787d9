/*
 * Fetches a web page with libcurl's multi interface, so that another thread can watch the transfer
 * and end it. Get checks the address, opens the target file if there is one, then alternates
 * curl_multi_perform with a poll until the transfer ends. During perform, libcurl calls Write and
 * Expect, which fill a Received on Get's stack; Get copies the counts from there into the atomics
 * of the Transfer. Stop works from the other side, through the flag and the multi handle guarded
 * by mutex_. Fetch runs Get through Threads::Run and shares the Transfer with it.
 */
#include "net/HttpGet.h"

#include "core/Threads.h"

#include <QLocale>
#include <QSaveFile>

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <chrono>
#include <limits>
#include <mutex>

namespace Net {

namespace {

// What the callbacks of one Get share with it. Perform calls them on Get's own thread, so nothing
// here needs a lock. The two flags exist because libcurl reports either refusal of Write as the
// same write error.
struct Received {
    QByteArray body;
    QSaveFile* file = nullptr;   // when set, the body goes there
    qint64 received = 0;
    qint64 expected = -1;   // the length the answer promised, once its headers have come
    qint64 limit = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

// Returning anything but the byte count makes libcurl end the transfer. The limit is tested before
// the chunk is kept: with a limit of 8388608 and 8380000 bytes received, a chunk of 16384 would
// make 8396384 and is refused, while a body of exactly the limit passes.
size_t Write(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Received*>(user);
    const size_t bytes = size * count;
    if (t->received + qint64(bytes) > t->limit) {
        t->tooLarge = true;
        return 0;  // ends the transfer
    }
    if (t->file) {
        if (t->file->write(data, qint64(bytes)) != qint64(bytes)) {
            t->writeFailed = true;
            return 0;
        }
    } else {
        t->body.append(data, qsizetype(bytes));
    }
    t->received += qint64(bytes);
    return bytes;
}

void InitOnce()
{
    // Gets may begin on several threads at once; call_once lets one do the global set-up while the
    // others wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString Megabytes(qint64 bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 0); }

// The length the answer promised, once its headers have come.
int Expect(void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t)
{
    // libcurl gives 0 while the length is unknown; expected then stays -1. A return value other
    // than 0 would abort the transfer.
    if (total > 0)
        static_cast<Received*>(user)->expected = qint64(total);
    return 0;
}

QString Bytes(qint64 bytes) { return QLocale::c().toString(bytes); }

} // namespace

void Transfer::Stop()
{
    // The lock keeps the multi handle alive during the wake-up, as Get clears waiting_ under the
    // same lock before freeing it. When waiting_ is still null, the flag is enough: Get tests it
    // before its first perform.
    const std::lock_guard lock(mutex_);
    stopped_.store(true);
    if (waiting_)
        curl_multi_wakeup(static_cast<CURLM*>(waiting_));
}

bool HasNetworkAddress()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    // An interface can be listed without an address, hence the null test. Entries of other
    // families, such as link-layer ones, do not count; an IPv6 link-local address does.
    for (const ifaddrs* a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        found = a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6;
    }
    freeifaddrs(list);
    return found;
}

Response Get(const Request& request, Transfer* transfer)
{
    Response response;
    // Lower case serves this test alone; the address is sent with its own case, since paths may
    // depend on it.
    const QString lower = request.url.trimmed().toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://"))) {
        response.error = QStringLiteral("\"%1\" is not a web address (http or https).").arg(request.url);
        return response;
    }
    InitOnce();
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.error = QStringLiteral("The page \"%1\" could not be fetched.").arg(request.url);
        return response;
    }
    Received got;
    got.limit = request.maxBytes > 0 ? request.maxBytes : std::numeric_limits<qint64>::max();
    // Into a file: a temporary one beside it, given the file's name only when whole.
    std::unique_ptr<QSaveFile> file;
    if (!request.toFile.isEmpty()) {
        // Opened before anything is sent, so that a target that cannot be written costs no
        // request.
        file = std::make_unique<QSaveFile>(request.toFile);
        if (!file->open(QIODevice::WriteOnly)) {
            curl_easy_cleanup(curl);
            response.error = QStringLiteral("\"%1\" could not be saved as \"%2\": %3.")
                                 .arg(request.url.trimmed(), request.toFile, file->errorString());
            return response;
        }
        got.file = file.get();
    }
    const QByteArray url = request.url.trimmed().toUtf8();
    const QByteArray proxy = request.proxy.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // libcurl takes -1 as "no limit" for redirects and 0 as "no limit" for the whole time-out, so
    // both values are raised: at least 0 redirects, at least 1 second.
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(std::max(0, request.maxRedirects)));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(std::max(1, request.timeoutSeconds)));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(std::max(1, request.timeoutSeconds)));
    // Without this libcurl may use signals for its time-outs, which does not go with running on
    // any thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // An empty text turns every proxy off, also one named by the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Expect);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &got);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // Refuses a body whose announced length is too large before it is read; Write catches one that
    // grows past the limit unannounced.
    if (request.maxBytes > 0)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBytes));
    // The transfer runs in a wait of its own that Stop wakes, so that Stop ends it at once
    // whatever the server does, also while nothing comes.
    CURLM* multi = curl_multi_init();
    // When the multi handle cannot be made or used, rc skips the loop and the failure ends in the
    // general message below.
    CURLcode rc = multi && curl_multi_add_handle(multi, curl) == CURLM_OK ? CURLE_OK : CURLE_OUT_OF_MEMORY;
    bool stopped = false;
    if (rc == CURLE_OK && transfer) {
        const std::lock_guard lock(transfer->mutex_);
        transfer->waiting_ = multi;
    }
    // One pass tests for Stop, does what can be done without blocking, publishes the counts and
    // sleeps. A Stop that comes between the test and the poll is not lost: the wake-up makes the
    // next poll return at once.
    for (int running = 1; rc == CURLE_OK;) {
        if (transfer && transfer->Stopped()) {
            stopped = true;
            break;
        }
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            rc = CURLE_OUT_OF_MEMORY;
            break;
        }
        if (transfer) {
            transfer->received_.store(got.received);
            transfer->expected_.store(got.expected);
        }
        // Nothing runs any more, so the result of the one handle waits in the message queue. It is
        // copied out here because the message dies with the handle's removal.
        if (running == 0) {
            int left = 0;
            const CURLMsg* message = curl_multi_info_read(multi, &left);
            rc = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_RECV_ERROR;
            break;
        }
        // At most until the transfer's own next time-out, data or Stop.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Must come before curl_multi_cleanup: a later Stop then finds null instead of a freed handle.
    if (transfer) {
        const std::lock_guard lock(transfer->mutex_);
        transfer->waiting_ = nullptr;
    }
    // Read while the handle still exists, and after failures too: a status of 0 tells a silent
    // server from a slow one below.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    if (multi) {
        curl_multi_remove_handle(multi, curl);
        curl_multi_cleanup(multi);
    }
    curl_easy_cleanup(curl);
    const QString address = request.url.trimmed();
    // The order of these cases matters. A stopped transfer still has rc at CURLE_OK, and the flags
    // set by Write say more than the write error that rc holds, so they are asked first.
    if (stopped) {
        response.error = QStringLiteral("Fetching \"%1\" was stopped.").arg(address);
    } else if (got.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        response.error = QStringLiteral("The page \"%1\" is larger than %2 MB and was not read.")
                             .arg(address, Megabytes(request.maxBytes));
    } else if (got.writeFailed) {
        response.error = QStringLiteral("\"%1\" could not be written to \"%2\": %3.")
                             .arg(address, request.toFile, file->errorString());
    } else if (rc == CURLE_TOO_MANY_REDIRECTS) {
        response.error = QStringLiteral("The server of \"%1\" sent more than %2 redirections: nothing was read.")
                             .arg(address)
                             .arg(request.maxRedirects);
    } else if (rc == CURLE_PARTIAL_FILE) {
        response.error = QStringLiteral("The answer of \"%1\" broke off before it was whole: nothing was kept.")
                             .arg(address);
    } else if (rc == CURLE_OPERATION_TIMEDOUT && response.status == 0) {
        response.error = QStringLiteral("The server of \"%1\" did not answer within %2 seconds.")
                             .arg(address)
                             .arg(request.timeoutSeconds);
    } else if (rc == CURLE_OPERATION_TIMEDOUT) {
        // It answered, and went on too slowly.
        const qint64 expected = got.expected;
        // With 5 seconds, 500 bytes received and 900 promised this says "within 5 seconds 500
        // bytes came of 900"; without a known length the last part is left out.
        response.error = QStringLiteral("The server of \"%1\" answered too slowly: within %2 seconds %3 bytes came%4. "
                                        "Nothing of it was kept.")
                             .arg(address)
                             .arg(request.timeoutSeconds)
                             .arg(Bytes(got.received),
                                  expected > 0 ? QStringLiteral(" of %1").arg(Bytes(expected)) : QString());
    } else if (rc != CURLE_OK) {
        response.error = QStringLiteral("The page \"%1\" could not be fetched: %2.")
                             .arg(address, QString::fromUtf8(curl_easy_strerror(rc)));
    } else if (response.status < 200 || response.status > 299) {
        // The body of such an answer, an error page for instance, has been received by now but is
        // dropped. The commit stands after this test so that it cannot replace the target file.
        response.error = QStringLiteral("The server answered \"%1\" with status %2: no page was read.")
                             .arg(address)
                             .arg(response.status);
    } else if (file && !file->commit()) {
        response.error = QStringLiteral("\"%1\" could not be saved as \"%2\": %3.")
                             .arg(address, request.toFile, file->errorString());
    } else {
        response.ok = true;
        response.bytes = got.received;
        response.body = std::move(got.body);
    }
    // An uncommitted file leaves no trace: its temporary file goes with it.
    return response;
}

Fetch::Fetch(Request request) : transfer_(std::make_shared<Transfer>())
{
    // The task holds its own share of the Transfer and its own copy of the request, so neither
    // depends on the Fetch object.
    future_ = Threads::Run([request = std::move(request), transfer = transfer_] {
        return Get(request, transfer.get());
    });
}

Fetch::~Fetch()
{
    // After Result the future is no longer valid, and there is nothing left to stop or wait for.
    if (future_.valid()) {
        Cancel();
        future_.wait();
    }
}

bool Fetch::Done() const { return Wait(0); }

bool Fetch::Wait(int ms) const
{
    // False also once Result has taken the answer, so Done must not be asked after it.
    return future_.valid() && future_.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

// The answer can be taken once; a further call gives an empty Response with ok false and no error
// text.
Response Fetch::Result() { return future_.valid() ? future_.get() : Response{}; }

}
