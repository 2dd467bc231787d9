/*
 * Remembers checked files as a short text list of stamps, so that an unchanged file can be
 * recognised later. StampOf builds a stamp from a file's identity, size, times and a few header
 * bytes; Remember puts it at the front of the list, and Known looks for an equal one. Known,
 * Remember and Forget each read the list from disk again, so no state is kept between calls.
 */
#include "core/CheckedFiles.h"

#include "core/Places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace CheckedFiles {

namespace {

constexpr int KeptFiles = 16;
constexpr qint64 HeaderSize = 100;

qint64 Nanoseconds(const struct timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

// An empty leftover beside the file counts as no changes; anything there that is not a regular
// file counts as changes.
bool HoldsChanges(const QString& beside)
{
    const QFileInfo info(beside);
    return info.exists() && (!info.isFile() || info.size() > 0);
}

// The path is written in Base64 and the counters in hex, so neither can hold a space or line break
// that would upset FromLine's split into seven parts.
QByteArray Line(const Stamp& s)
{
    return QByteArray::number(s.device) + ' ' + QByteArray::number(s.inode) + ' ' + QByteArray::number(s.size) + ' '
        + QByteArray::number(s.modified) + ' ' + QByteArray::number(s.changed) + ' ' + s.counters.toHex() + ' '
        + s.path.toUtf8().toBase64();
}

std::optional<Stamp> FromLine(const QByteArray& line)
{
    const QList<QByteArray> parts = line.trimmed().split(' ');
    if (parts.size() != 7)
        return std::nullopt;
    Stamp s;
    bool ok[5] = {};
    s.device = parts[0].toLongLong(&ok[0]);
    s.inode = parts[1].toLongLong(&ok[1]);
    s.size = parts[2].toLongLong(&ok[2]);
    s.modified = parts[3].toLongLong(&ok[3]);
    s.changed = parts[4].toLongLong(&ok[4]);
    for (const bool b : ok)
        if (!b)
            return std::nullopt;
    s.counters = QByteArray::fromHex(parts[5]);
    s.path = QString::fromUtf8(QByteArray::fromBase64(parts[6]));
    return s;
}

std::vector<Stamp> ReadAll()
{
    std::vector<Stamp> stamps;
    QFile in(StoreFile());
    if (!in.open(QIODevice::ReadOnly))
        return stamps;
    // A line that does not parse is dropped on its own, and reading stops at 1 MiB.
    for (const QByteArray& line : in.read(1 << 20).split('\n'))
        if (const auto s = FromLine(line))
            stamps.push_back(*s);
    return stamps;
}

bool WriteAll(const std::vector<Stamp>& stamps)
{
    const QString file = StoreFile();
    if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Remember puts the newest stamp first, so with 16 kept, a seventeenth path pushes out the one
    // remembered longest ago.
    for (size_t i = 0; i < stamps.size() && i < size_t(KeptFiles); ++i)
        out.write(Line(stamps[i]) + '\n');
    return out.commit();
}

} // namespace

QString StoreFile()
{
    const QString dir = Places::PrefsDir();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(QStringLiteral("Quarnel Checked Files"));
}

std::optional<Stamp> StampOf(const QString& file)
{
    const QString path = QFileInfo(file).canonicalFilePath();
    // Changes waiting in a journal or log beside the file are not yet settled in the file itself,
    // so it gets no stamp while either holds data.
    if (path.isEmpty() || HoldsChanges(path + QStringLiteral("-journal")) || HoldsChanges(path + QStringLiteral("-wal")))
        return std::nullopt;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = in.read(HeaderSize);
    if (header.size() < HeaderSize)
        return std::nullopt;
    Stamp s;
    s.path = path;
    s.device = qint64(st.st_dev);
    s.inode = qint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.modified = Nanoseconds(st.st_mtim);
    // The change time moves even when a program sets the modification time back.
    s.changed = Nanoseconds(st.st_ctim);
    s.counters = header.mid(24, 4) + header.mid(92, 4);
    return s;
}

bool Known(const Stamp& stamp)
{
    for (const Stamp& s : ReadAll())
        if (s == stamp)
            return true;
    return false;
}

bool Remember(const Stamp& stamp)
{
    std::vector<Stamp> stamps{stamp};
    for (const Stamp& s : ReadAll())
        if (s.path != stamp.path)
            stamps.push_back(s);
    return WriteAll(stamps);
}

void Forget(const QString& file)
{
    const QString path = QFileInfo(file).canonicalFilePath();
    std::vector<Stamp> stamps = ReadAll();
    const auto before = stamps.size();
    std::erase_if(stamps, [&](const Stamp& s) { return s.path == path; });
    if (stamps.size() != before)
        WriteAll(stamps);
}

}
