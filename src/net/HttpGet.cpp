#include "net/HttpGet.h"

#include "core/Threads.h"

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

struct Transfer {
    QByteArray body;
    QSaveFile* file = nullptr;   // when set, the body goes there
    qint64 received = 0;
    qint64 limit = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    const std::atomic<bool>* cancel = nullptr;
};

size_t Write(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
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

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* t = static_cast<Transfer*>(user);
    return t->cancel && t->cancel->load() ? 1 : 0;
}

void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString Megabytes(qint64 bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 0); }

} // namespace

bool HasNetworkAddress()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (const ifaddrs* a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        found = a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6;
    }
    freeifaddrs(list);
    return found;
}

Response Get(const Request& request, const std::atomic<bool>* cancel)
{
    Response response;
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
    Transfer transfer;
    transfer.limit = request.maxBytes > 0 ? request.maxBytes : std::numeric_limits<qint64>::max();
    transfer.cancel = cancel;
    // Into a file: a temporary one beside it, given the file's name only when whole.
    std::unique_ptr<QSaveFile> file;
    if (!request.toFile.isEmpty()) {
        file = std::make_unique<QSaveFile>(request.toFile);
        if (!file->open(QIODevice::WriteOnly)) {
            curl_easy_cleanup(curl);
            response.error = QStringLiteral("\"%1\" could not be saved as \"%2\": %3.")
                                 .arg(request.url.trimmed(), request.toFile, file->errorString());
            return response;
        }
        transfer.file = file.get();
    }
    const QByteArray url = request.url.trimmed().toUtf8();
    const QByteArray proxy = request.proxy.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(std::max(0, request.maxRedirects)));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(std::max(1, request.timeoutSeconds)));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(std::max(1, request.timeoutSeconds)));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // An empty text turns every proxy off, also one named by the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (request.maxBytes > 0)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBytes));
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    curl_easy_cleanup(curl);
    const QString address = request.url.trimmed();
    if (transfer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        response.error = QStringLiteral("The page \"%1\" is larger than %2 MB and was not read.")
                             .arg(address, Megabytes(request.maxBytes));
    } else if (rc == CURLE_ABORTED_BY_CALLBACK) {
        response.error = QStringLiteral("Fetching \"%1\" was stopped.").arg(address);
    } else if (transfer.writeFailed) {
        response.error = QStringLiteral("\"%1\" could not be written to \"%2\": %3.")
                             .arg(address, request.toFile, file->errorString());
    } else if (rc == CURLE_TOO_MANY_REDIRECTS) {
        response.error = QStringLiteral("The server of \"%1\" sent more than %2 redirections: nothing was read.")
                             .arg(address)
                             .arg(request.maxRedirects);
    } else if (rc == CURLE_PARTIAL_FILE) {
        response.error = QStringLiteral("The answer of \"%1\" broke off before it was whole: nothing was kept.")
                             .arg(address);
    } else if (rc == CURLE_OPERATION_TIMEDOUT) {
        response.error = QStringLiteral("The server of \"%1\" did not answer within %2 seconds.")
                             .arg(address)
                             .arg(request.timeoutSeconds);
    } else if (rc != CURLE_OK) {
        response.error = QStringLiteral("The page \"%1\" could not be fetched: %2.")
                             .arg(address, QString::fromUtf8(curl_easy_strerror(rc)));
    } else if (response.status < 200 || response.status > 299) {
        response.error = QStringLiteral("The server answered \"%1\" with status %2: no page was read.")
                             .arg(address)
                             .arg(response.status);
    } else if (file && !file->commit()) {
        response.error = QStringLiteral("\"%1\" could not be saved as \"%2\": %3.")
                             .arg(address, request.toFile, file->errorString());
    } else {
        response.ok = true;
        response.bytes = transfer.received;
        response.body = std::move(transfer.body);
    }
    // An uncommitted file leaves no trace: its temporary file goes with it.
    return response;
}

Fetch::Fetch(Request request) : cancel_(std::make_shared<std::atomic<bool>>(false))
{
    future_ = Threads::Run([request = std::move(request), cancel = cancel_] {
        return Get(request, cancel.get());
    });
}

Fetch::~Fetch()
{
    if (future_.valid()) {
        Cancel();
        future_.wait();
    }
}

bool Fetch::Done() const { return Wait(0); }

bool Fetch::Wait(int ms) const
{
    return future_.valid() && future_.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

Response Fetch::Result() { return future_.valid() ? future_.get() : Response{}; }

}
