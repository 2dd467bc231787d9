#include "core/TempFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <csignal>

#include <sys/types.h>
#include <unistd.h>

namespace TempFiles {

QString Pattern(const QString& folder, const QString& prefix)
{
    return QDir(folder).filePath(QStringLiteral("%1-%2-XXXXXX").arg(prefix).arg(QCoreApplication::applicationPid()));
}

QString Pattern(const QString& prefix) { return Pattern(QDir::tempPath(), prefix); }

void RemoveLeft(const QString& folder, const QString& prefix)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        {prefix + QStringLiteral("-*")}, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        const QStringList parts = entry.fileName().mid(prefix.size() + 1).split(QLatin1Char('-'));
        bool number = false;
        const qint64 pid = parts.value(0).toLongLong(&number);
        if (parts.size() != 2 || !number || pid <= 0 || entry.isSymLink() || entry.ownerId() != ::getuid())
            continue;
        // A process that still runs (or that is not ours to ask about) keeps what it made.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (entry.isDir())
            QDir(entry.filePath()).removeRecursively();
        else if (entry.isFile())
            QFile::remove(entry.filePath());
    }
}

void RemoveLeftByEndedRuns()
{
    for (const char* prefix : {SelectRows, Statements})
        RemoveLeft(QDir::tempPath(), QLatin1String(prefix));
}

} // namespace TempFiles
