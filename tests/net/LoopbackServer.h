#pragma once
// The loopback HTTP server of the network tests (serve.py), started for a test and
// stopped with it. Given a folder, it serves the files under it first. Then: /page a
// thrust table, /notable a page without one; any path holding /silent never answers,
// /stall sends its headers and 1000 of its 100000 bytes, then nothing, /slow sends 1000
// bytes every 0.2 s, /steady sends 64 MB in parts of 16384 bytes 2 ms apart, /fail500
// answers 500, /loop redirects to itself, /cutoff breaks off half-way, /big sends 50 MB;
// anything else 404.

#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class LoopbackServer {
public:
    explicit LoopbackServer(const QString& folder = {})
    {
        QStringList arguments{QStringLiteral(QUARNEL_SERVE_PY)};
        if (!folder.isEmpty())
            arguments << folder;
        // The system's interpreter starts at once; a wrapper found first on PATH may not,
        // and a busy machine slows the start further.
        const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                      : QStringLiteral("python3");
        process_.start(python, arguments);
        if (process_.waitForStarted(10000) && process_.waitForReadyRead(15000))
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
    // An address on the loopback where nothing listens: a connection there is refused.
    static QString RefusingUrl(const QString& path)
    {
        int port = 9;   // discard: closed on a test machine, should the probe fail
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        if (fd >= 0)
            ::close(fd);   // bound, never listened: nothing answers there
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(path);
    }

private:
    QProcess process_;
    int port_ = 0;
};
