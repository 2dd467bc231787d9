#include "core/TempFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

namespace TempFiles {

namespace {

// The names a pattern of `prefix` and `ending` gives: the process id, then the six
// letters or digits QTemporaryFile puts for "XXXXXX", and nothing more.
QRegularExpression Names(const QString& prefix, const QString& ending)
{
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(prefix)
                              + QStringLiteral("-([1-9][0-9]{0,9})-[A-Za-z0-9]{6}")
                              + QRegularExpression::escape(ending) + QStringLiteral("$"));
}

// Whether process `pid` has ended: not merely one of another user's, which is not ours
// to ask about. One that has ended and waits for its parent to take note of it (a
// killed program whose parent has not yet asked) has ended too.
bool Ended(qint64 pid)
{
    if (pid <= 0 || pid > 0x7fffffff)
        return false;
    if (::kill(pid_t(pid), 0) != 0)
        return errno == ESRCH;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "<pid> (<name>) <state> ...": the name may hold anything, the state follows its last ")".
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 1).trimmed().startsWith('Z');
}

bool OwnPlain(const QFileInfo& entry, bool folder)
{
    return !entry.isSymLink() && entry.ownerId() == ::getuid() && (folder ? entry.isDir() : entry.isFile());
}

} // namespace

QString Pattern(const QString& folder, const QString& prefix, const QString& ending)
{
    return QDir(folder).filePath(
        QStringLiteral("%1-%2-XXXXXX%3").arg(prefix).arg(QCoreApplication::applicationPid()).arg(ending));
}

QString Pattern(Kind kind)
{
    return Pattern(QDir::tempPath(), QLatin1String(kind.prefix), QLatin1String(kind.ending));
}

HeldFile::~HeldFile()
{
    // The file itself goes right after (QTemporaryFile); meanwhile its name still gives a
    // process that runs.
    if (lock_ >= 0)
        ::close(lock_);
}

bool HeldFile::open(OpenMode flags)
{
    if (!QTemporaryFile::open(flags))
        return false;
    if (lock_ < 0) {
        // A handle of its own, which outlives the file's close; the lock is the file's
        // (one open file, shared by both handles), which a process started meanwhile
        // does not inherit.
        lock_ = ::fcntl(int(handle()), F_DUPFD_CLOEXEC, 0);
        if (lock_ < 0 || ::flock(lock_, LOCK_SH) != 0) {
            setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
            if (lock_ >= 0)
                ::close(lock_);
            lock_ = -1;
            close();
            remove();
            return false;
        }
    }
    return true;
}

bool LeftByEndedRun(const QFileInfo& file, qint64 pid, bool take)
{
    if (!OwnPlain(file, false) || !Ended(pid))
        return false;
    const QByteArray path = QFile::encodeName(file.absoluteFilePath());
    const int handle = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return false;
    // Held by nobody: the lock is ours until the file is gone.
    const bool left = ::flock(handle, LOCK_EX | LOCK_NB) == 0;
    if (left && take)
        ::unlink(path.constData());
    ::close(handle);
    return left;
}

void RemoveLeft(const QString& folder, Kind kind)
{
    const QString prefix = QLatin1String(kind.prefix);
    const QRegularExpression names = Names(prefix, QLatin1String(kind.ending));
    const QFileInfoList entries =
        QDir(folder).entryInfoList({prefix + QStringLiteral("-*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& entry : entries)
        if (const QRegularExpressionMatch name = names.match(entry.fileName()); name.hasMatch())
            LeftByEndedRun(entry, name.captured(1).toLongLong(), true);
}

void RemoveLeftByEndedRuns()
{
    for (const Kind kind : {SelectRows, Statements})
        RemoveLeft(QDir::tempPath(), kind);
}

void RemoveLeftFolders(const QString& folder, const QString& prefix)
{
    const QRegularExpression names = Names(prefix, QString());
    const QFileInfoList entries =
        QDir(folder).entryInfoList({prefix + QStringLiteral("-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries)
        if (const QRegularExpressionMatch name = names.match(entry.fileName());
            name.hasMatch() && OwnPlain(entry, true) && Ended(name.captured(1).toLongLong()))
            QDir(entry.filePath()).removeRecursively();
}

} // namespace TempFiles
