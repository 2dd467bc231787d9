#pragma once
// A loopback SMTP server of the mail tests (smtp_serve.py, run with the system Python,
// which has aiosmtpd), started for a test and stopped with it. Modes: "store" keeps
// every message in its folder; "secure" the same after STARTTLS and AUTH (user
// "jdoe", password "s3cret", its certificate in CaFile()); "silent" never answers
// the end of DATA; "hold" stores as "store" does but answers the end of DATA only
// after Release(). A refused connection is a port where no server listens.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class SmtpServer {
public:
    explicit SmtpServer(const QString& mode)
    {
        process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUARNEL_SMTP_SERVE_PY), mode, dir_.path()});
        if (process_.waitForStarted(5000) && process_.waitForReadyRead(10000))
            port_ = process_.readLine().trimmed().toInt();
    }
    ~SmtpServer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    int Port() const { return port_; }
    QString CaFile() const { return dir_.filePath(QStringLiteral("cert.pem")); }
    // "hold": the messages stored are answered, now and from now on.
    void Release() const
    {
        QFile release(dir_.filePath(QStringLiteral("release")));
        release.open(QIODevice::WriteOnly);
    }
    // The number of messages stored so far.
    int Received() const
    {
        return int(QDir(dir_.path()).entryList({QStringLiteral("*.eml")}, QDir::Files).size());
    }
    // A part of stored message n (from 1): "eml", "env", "body", "attach", "name".
    QByteArray Part(int n, const char* part) const
    {
        QFile f(dir_.filePath(QStringLiteral("%1.%2").arg(n).arg(QLatin1String(part))));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};
