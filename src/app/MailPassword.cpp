#include "app/MailPassword.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

namespace MailPassword {

namespace {

const QString Service = QStringLiteral("Quarnel");
const QString Account = QStringLiteral("SMTP password");
// A keyring that does not answer within this time counts as absent.
constexpr int KeyringWaitMs = 3000;

// The system's keyring through QtKeychain. A job deletes itself once it has ended,
// also when nobody waits for its answer any more.
class SystemKeyring final : public Keyring {
public:
    void Read(std::function<void(Result, const QString&)> done) override
    {
        auto* job = new QKeychain::ReadPasswordJob(Service);
        job->setKey(Account);
        QObject::connect(job, &QKeychain::Job::finished, [job, done] { done(Of(*job), job->textData()); });
        job->start();
    }
    void Write(const QString& password, std::function<void(Result)> done) override
    {
        auto* job = new QKeychain::WritePasswordJob(Service);
        job->setKey(Account);
        job->setTextData(password);
        QObject::connect(job, &QKeychain::Job::finished, [job, done] { done(Of(*job)); });
        job->start();
    }
    void Remove(std::function<void(Result)> done) override
    {
        auto* job = new QKeychain::DeletePasswordJob(Service);
        job->setKey(Account);
        QObject::connect(job, &QKeychain::Job::finished, [job, done] { done(Of(*job)); });
        job->start();
    }

private:
    static Result Of(const QKeychain::Job& job)
    {
        switch (job.error()) {
        case QKeychain::NoError: return Result::Ok;
        case QKeychain::EntryNotFound: return Result::NotFound;
        default: return Result::Failed;
        }
    }
};

bool useKeyring = true;
Keyring* keyring = nullptr;   // a test's; nullptr: the system's
int waitMs = KeyringWaitMs;
std::optional<QString> kept;   // set in this run, or as the keyring answered once

Keyring& Current()
{
    static SystemKeyring system;
    return keyring ? *keyring : system;
}

// What a keyring call answered, if it answered in time.
struct Answer {
    bool came = false;
    Keyring::Result result = Keyring::Result::Failed;
    QString password;
};

// Starts a keyring call and waits for its answer, at most waitMs.
Answer Await(const std::function<void(std::function<void(Answer)>)>& start)
{
    struct Wait {
        Answer answer;
        QPointer<QEventLoop> loop;
    };
    auto wait = std::make_shared<Wait>();
    QEventLoop loop;
    start([wait](Answer answer) {
        if (wait->answer.came)
            return;
        wait->answer = std::move(answer);
        wait->answer.came = true;
        if (wait->loop)
            wait->loop->quit();
    });
    if (!wait->answer.came) {
        wait->loop = &loop;
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // A late answer finds nobody waiting and is dropped.
    Answer answer = wait->answer;
    wait->answer.came = true;
    return answer;
}

}

QString Get()
{
    if (kept)
        return *kept;
    if (!useKeyring) {
        kept = QString();
        return {};
    }
    const Answer a = Await([](std::function<void(Answer)> done) {
        Current().Read([done](Keyring::Result result, const QString& password) { done({true, result, password}); });
    });
    // Only what the keyring said is kept: a keyring that was slow or failed is asked
    // again next time, and its silence is never taken for an empty password.
    if (a.came && a.result == Keyring::Result::Ok)
        kept = a.password;
    else if (a.came && a.result == Keyring::Result::NotFound)
        kept = QString();
    return kept.value_or(QString());
}

bool Set(const QString& password)
{
    kept = password;
    if (!useKeyring)
        return false;
    const Answer a = Await([&password](std::function<void(Answer)> done) {
        const auto ended = [done](Keyring::Result result) { done({true, result, {}}); };
        if (password.isEmpty())
            Current().Remove(ended);
        else
            Current().Write(password, ended);
    });
    return a.came && (a.result == Keyring::Result::Ok || (password.isEmpty() && a.result == Keyring::Result::NotFound));
}

void UseKeyring(bool use)
{
    useKeyring = use;
    kept.reset();
}

void SetKeyring(Keyring* other, int wait)
{
    keyring = other;
    waitMs = other ? wait : KeyringWaitMs;
    kept.reset();
}

}
