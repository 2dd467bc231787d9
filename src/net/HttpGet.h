#pragma once
// One HTTP GET over libcurl: the answer's body in memory or in a file, or a message for
// the user. Only http and https addresses are fetched (redirects included, up to a
// limit), only a 2xx answer counts, and the whole request ends within its time-out; a
// body larger than the limit ends it too. A body fetched into a file is written beside
// it under a temporary name and takes the file's name only once it came whole: a failed
// fetch leaves an earlier file of that name as it was. Get is synchronous and may run on any thread: a window runs it
// off its own thread (Start) and lets its events run while it waits.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <future>
#include <memory>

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

// Fetches the address; `cancel`, when given and set, ends the request early.
Response Get(const Request& request, const std::atomic<bool>* cancel = nullptr);

// A Get running on a thread of its own (Threads::Run). Its destructor cancels it and waits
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
    void Cancel() { cancel_->store(true); }
    // The answer (waits for it).
    Response Result();
private:
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::future<Response> future_;
};

}
