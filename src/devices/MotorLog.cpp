/*
 * Writes a motor log line by line into a temporary "(recording)" file and gives it the target's
 * name when it is closed without error. Start opens the file and writes the date, WriteLine
 * appends, and Close finishes; a write error on the way is remembered in failed_ and reported only
 * by Close. The static methods work without an open log: they clean file names, choose paths and
 * build the text of the lines.
 */
#include "devices/MotorLog.h"

#include "core/Globals.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QFile>

#include <cstdio>

namespace {

// RecordingPath adds its mark after the cut: 200 bytes and the 12 of " (recording)" make 212,
// within the 255 that common file systems allow.
constexpr int MaxNameBytes = 200;

QString SafeName(const QString& name)
{
    QString safe;
    // Path separators, control characters and invisible formatting characters (a turn of
    // the writing direction would show "txt.exe" of "exe.txt") are left out.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        char32_t u = c.unicode();
        qsizetype length = 1;
        // A character beyond U+FFFF takes two QChars; they are judged and copied as one. A half
        // without its partner falls under Other_Surrogate and is dropped.
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            u = QChar::surrogateToUcs4(c, name[i + 1]);
            length = 2;
        }
        const QChar::Category category = QChar::category(u);
        const bool dropped = c == u'/' || c == u'\\' || u < 0x20 || u == 0x7F || category == QChar::Other_Control
                             || category == QChar::Other_Format || category == QChar::Other_Surrogate
                             || (u >= 0xE0000 && u <= 0xE007F) || u == 0x2028 || u == 0x2029;
        if (!dropped)
            safe.append(name.mid(i, length));
        // The loop adds one itself, so this skips only the second half of a pair.
        i += length - 1;
    }
    // Leading dots go, so ".." ends up empty and the callers put their default name in its place.
    while (!safe.isEmpty() && (safe.front() == u'.' || safe.front().isSpace()))
        safe.remove(0, 1);
    while (!safe.isEmpty() && safe.back().isSpace())
        safe.chop(1);
    // Cut to whole characters within the byte limit of a file name.
    while (safe.toUtf8().size() > MaxNameBytes) {
        safe.chop(1);
        // If the chop took the second half of a pair, its first half has to go as well.
        if (!safe.isEmpty() && safe.back().isHighSurrogate())
            safe.chop(1);
    }
    return safe;
}

}

MotorLog::MotorLog() = default;

MotorLog::~MotorLog()
{
    Close();
}

QString MotorLog::FileName(const QString& motorName)
{
    QString name = SafeName(motorName);
    if (name.isEmpty())
        name = QStringLiteral("Motor");
    return name + QStringLiteral(".txt");
}

// Cleans the name picked in the dialog as well, since it can differ from the one FileName
// proposed; the folder stays as chosen.
QString MotorLog::TargetPath(const QString& chosen)
{
    const QFileInfo info(chosen);
    QString name = SafeName(info.fileName());
    if (name.isEmpty())
        name = FileName(QString());
    return QDir(info.absolutePath()).filePath(name);
}

QString MotorLog::RecordingPath(const QString& target)
{
    const QFileInfo info(target);
    // Only the last suffix is split off: "A.v2.txt" gives "A.v2 (recording).txt", and "A.v2
    // (recording 2).txt" if that name is taken.
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    const QDir folder = info.absoluteDir();
    for (int n = 1;; ++n) {
        const QString mark = n == 1 ? QStringLiteral(" (recording)") : QStringLiteral(" (recording %1)").arg(n);
        const QString path = folder.filePath(stem + mark + suffix);
        // exists() follows links and is false for one whose target is gone, so links are tested
        // separately.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
}

bool MotorLog::Start(const QString& path, const QDateTime& when, QString* error)
{
    // An earlier log is finished first, even if the new one then cannot be opened.
    Close();
    // A folder of that name would make the rename in Close fail, so it is refused before anything
    // is recorded.
    if (QFileInfo(path).isDir()) {
        if (error)
            *error = Globals::FileErrorText(Globals::FileInUse);
        return false;
    }
    auto file = std::make_unique<QFile>(RecordingPath(path));
    // A new file only: never one that appeared under that name meanwhile.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::NewOnly)) {
        if (error)
            *error = file->errorString();
        return false;
    }
    // The members change only once the file is open, and WriteLine needs file_ set. A failure to
    // write the date line does not make Start return false; it shows at Close.
    written_ = file->fileName();
    file_ = std::move(file);
    failed_ = false;
    path_ = path;
    WriteLine(DateLine(when));
    return true;
}

bool MotorLog::IsOpen() const
{
    return file_ != nullptr;
}

void MotorLog::WriteLine(const QString& line)
{
    if (!file_)
        return;
    // Each line reaches the system at once: it outlives the program.
    const QByteArray bytes = line.toUtf8() + '\n';
    // One short write or failed flush marks the whole log, and later lines are still attempted.
    if (file_->write(bytes) != bytes.size() || !file_->flush())
        failed_ = true;
}

bool MotorLog::Close()
{
    // Having nothing to close counts as success, so repeated calls and the destructor do no harm.
    if (!file_)
        return true;
    file_->close();
    bool ok = !failed_ && file_->error() == QFileDevice::NoError;
    // The file object is released before the rename, so the program no longer holds the file open
    // when its name changes.
    file_.reset();
    // The whole log takes the target's name at once (an older log of that name goes with it).
    if (ok)
        ok = std::rename(QFile::encodeName(written_).constData(), QFile::encodeName(path_).constData()) == 0;
    // After a failure written_ keeps its path, so the caller can still say where the recorded
    // lines are.
    if (ok)
        written_.clear();
    return ok;
}

QString MotorLog::DateLine(const QDateTime& when)
{
    // Date and time follow the system's language and format, so their text differs between
    // machines.
    const QLocale locale = QLocale::system();
    return locale.toString(when.date(), QLocale::LongFormat) + QStringLiteral(", ")
           + locale.toString(when.time(), QLocale::ShortFormat);
}

QString MotorLog::ConditionsLine(bool noLoad, const QString& propeller, const QString& altitude,
                                 const QString& temperature)
{
    if (noLoad)
        return QStringLiteral("No load");
    return propeller + QStringLiteral(", Altitude ") + altitude + QStringLiteral(" m, Temperature ") + temperature
           + QStringLiteral(" degrees(C)");
}

QString MotorLog::QuiescentLine(double voltage, double current)
{
    return QStringLiteral("ESC quiescent current @ ") + Globals::Format(voltage, "###.0#") + QStringLiteral("V: ")
           + Globals::Format(current, "##.0##") + QStringLiteral("A ");
}

// The values are texts taken over as given, so the log shows what the fields show. Number 7 with
// 11.1, 5000 and 3.4 gives "0007: 11.1V;5000rpm;3.4A".
QString MotorLog::ReadingLine(int number, const QString& voltage, const QString& rpm, const QString& current)
{
    return Globals::Format(number, "0000") + QStringLiteral(": ") + voltage + QStringLiteral("V;") + rpm
           + QStringLiteral("rpm;") + current + QStringLiteral("A");
}

QString MotorLog::ResultLine(const QString& voltage, const QString& rpm, const QString& current)
{
    return QStringLiteral("Reg.: ") + voltage + QStringLiteral("V;") + rpm + QStringLiteral("rpm;") + current
           + QStringLiteral("A");
}
