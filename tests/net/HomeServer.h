#pragma once
// A home server for the update tests: the loopback server over a folder of its own,
// into which a test puts the files under "updates/" and the file list linking them.

#include "LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

class HomeServer {
public:
    HomeServer() : server(folder_.path()) {}

    // Empties the served folder.
    void Clear()
    {
        QDir(folder_.path()).removeRecursively();
        QDir().mkpath(folder_.path());
    }
    // Puts a file under "updates/" of the folder `under` ("" or "name/").
    void Serve(const QString& name, const QByteArray& bytes, const QString& under = {}) const
    {
        const QString path = QDir(folder_.path()).filePath(under + QStringLiteral("updates/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
    // The file list "filelist.html" with one link a line.
    void ServeList(const QStringList& links, const QString& under = {}) const
    {
        QByteArray page = "<html><body><h1>Quarnel updates</h1>\n";
        for (const QString& link : links)
            page += "<a href=\"" + link.toUtf8() + "\">" + link.toUtf8() + "</a><br>\n";
        Serve(QStringLiteral("filelist.html"), page + "</body></html>\n", under);
    }

private:
    QTemporaryDir folder_;

public:
    LoopbackServer server;
};
