#include "app/MailPassword.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace MailPassword {

namespace {

const QString Service = QStringLiteral("Quarnel");
const QString Account = QStringLiteral("SMTP password");
// A keyring that does not answer within this time counts as absent.
constexpr int KeyringWaitMs = 3000;

bool useKeyring = true;
std::optional<QString> kept;   // set in this run, or read from the keyring once

// Runs a keyring job to its end; true when it succeeded.
bool Run(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(KeyringWaitMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished)
        loop.exec();
    return finished && job.error() == QKeychain::NoError;
}

}

QString Get()
{
    if (kept)
        return *kept;
    QString password;
    if (useKeyring) {
        QKeychain::ReadPasswordJob job(Service);
        job.setKey(Account);
        if (Run(job))
            password = job.textData();
    }
    kept = password;
    return password;
}

bool Set(const QString& password)
{
    kept = password;
    if (!useKeyring)
        return false;
    if (password.isEmpty()) {
        QKeychain::DeletePasswordJob job(Service);
        job.setKey(Account);
        return Run(job);
    }
    QKeychain::WritePasswordJob job(Service);
    job.setKey(Account);
    job.setTextData(password);
    return Run(job);
}

void UseKeyring(bool use)
{
    useKeyring = use;
    kept.reset();
}

}
