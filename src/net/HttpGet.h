#pragma once
// One HTTP GET over libcurl: the answer's body in memory or in a file, or a message for
// the user. Only http and https addresses are fetched (redirects included, up to a
// limit), only a 2xx answer counts, and the whole request ends within its time-out; a
// body larger than the limit ends it too. A body fetched into a file is written beside
// it under a temporary name and takes the file's name only once it came whole: a failed
// fetch leaves an earlier file of that name as it was. Get is synchronous and may run on any thread: a window runs it
// off its own thread (Fetch) and lets its events run while it waits, its bar following
// the bytes received (Received, Expected). A server that sent nothing within the time-out
// "did not answer"; one that answered, yet not whole within it, is told as too slow.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>

namespace Net {

struct Request {
    Request(QString address = {}) : url(std::move(address)) {}
    QString url;
    int timeoutSeconds = 5;
    QString proxy;                        // "host:port"; empty: fetched directly
    qint64 maxBytes = 8 * 1024 * 1024;    // a larger body is refused
    int maxRedirects = 5;                 // a longer chain of redirects is refused
    QString toFile;                       // when set, the body goes into this file
};

struct Response {
    bool ok = false;
    long status = 0;      // the HTTP status, 0 when no answer came
    QByteArray body;      // of a 2xx answer (empty when fetched into a file)
    qint64 bytes = 0;     // the length of the body
    QString error;        // for the user, naming the address, when !ok
};

// Whether the machine has a network address other than its loopback one (an interface
// that is up, with an IPv4 or IPv6 address): without one no request is worth sending.
bool HasNetworkAddress();

// What other threads see of a Get while it runs, and how they end it.
class Transfer {
public:
    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    // Ends the Get at once, whatever the server does (sends, stalls or says nothing): the
    // wait for the network is woken. A Get begun after it ends before it sends.
    void Stop();
    bool Stopped() const { return stopped_.load(); }
    // The bytes of the body received so far, and the length the answer promised (-1 while
    // it is not known: no answer yet, or one that does not say).
    qint64 Received() const { return received_.load(); }
    qint64 Expected() const { return expected_.load(); }

private:
    friend Response Get(const Request& request, Transfer* transfer);
    std::atomic<bool> stopped_ = false;
    std::atomic<qint64> received_ = 0;
    std::atomic<qint64> expected_ = -1;
    std::mutex mutex_;
    void* waiting_ = nullptr;  // the transfer's wait to wake, while there is one
};

// Fetches the address; `transfer`, when given, hears Stop and tells the bytes received.
Response Get(const Request& request, Transfer* transfer = nullptr);

// A Get running on a thread of its own (Threads::Run). Its destructor stops it and waits
// for it.
class Fetch {
public:
    explicit Fetch(Request request);
    ~Fetch();
    Fetch(const Fetch&) = delete;
    Fetch& operator=(const Fetch&) = delete;
    bool Done() const;
    // Waits at most `ms` for the answer; true when it is there.
    bool Wait(int ms) const;
    // Ends the request at once; its answer then says it was stopped.
    void Cancel() { transfer_->Stop(); }
    qint64 Received() const { return transfer_->Received(); }
    qint64 Expected() const { return transfer_->Expected(); }
    // The answer (waits for it).
    Response Result();
private:
    std::shared_ptr<Transfer> transfer_;
    std::future<Response> future_;
};

}
