#pragma once
// One HTTP GET over libcurl: the answer's body in memory, or a message for the user.
// Only http and https addresses are fetched (redirects included), only a 2xx answer
// counts, and the whole request ends within its time-out; a body larger than the
// limit ends it too. Get is synchronous and may run on any thread: a window runs it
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
};

struct Response {
    bool ok = false;
    long status = 0;      // the HTTP status, 0 when no answer came
    QByteArray body;      // of a 2xx answer
    QString error;        // for the user, naming the address, when !ok
};

// Fetches the address; `cancel`, when given and set, ends the request early.
Response Get(const Request& request, const std::atomic<bool>* cancel = nullptr);

// A Get running on a thread of its own. Its destructor cancels it and waits for it.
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
