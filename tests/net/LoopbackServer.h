#pragma once
// The loopback HTTP server of the network tests (serve.py), started for a test and
// stopped with it: /page a thrust table, /notable a page without one, /silent never
// answers, /big 50 MB, anything else 404.

#include <QProcess>
#include <QString>

class LoopbackServer {
public:
    LoopbackServer()
    {
        process_.start(QStringLiteral("python3"), {QStringLiteral(QUARNEL_SERVE_PY)});
        if (process_.waitForStarted(5000) && process_.waitForReadyRead(5000))
            port_ = process_.readLine().trimmed().toInt();
    }
    ~LoopbackServer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(2000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    int Port() const { return port_; }
    QString Url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(path); }

private:
    QProcess process_;
    int port_ = 0;
};
