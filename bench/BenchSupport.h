#pragma once
// What the benchmark programs share: numbers written with "." whatever the desktop, a
// copy of the user's database made with the engine's backup, the folder a run keeps its
// copy in, and a dialog host that writes to the console instead of asking.

#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "core/TempFiles.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>


// The application object gives the C library the desktop's locale, so that printf on a
// German desktop writes "0,013" and atof reads "0.5" as 0. Called right after it is made:
// the program's own numbers (its times, counts and arguments) use "." on every desktop,
// while its windows, which format through QLocale, keep the desktop's convention.
inline void PointNumbers() { std::setlocale(LC_NUMERIC, "C"); }

// Copies the database into `copy` with the engine's backup, waiting a while for
// another program's write to finish. An empty text on success, else what went wrong.
inline std::string CopyDatabase(const QString& file, const QString& copy)
{
    try {
        SQLite::Database source(file.toStdString(), SQLite::OPEN_READONLY);
        source.setBusyTimeout(ClassDB::BusyTimeoutMs);
        // The first read tells a file that is no database, or one that is held, at once.
        source.execAndGet("select count(*) from sqlite_master");
        SQLite::Database target(copy.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Backup backup(target, source);
        // The backup reports a held file by its result, not by an exception.
        const int result = backup.executeStep();
        if (result == SQLITE_BUSY || result == SQLITE_LOCKED)
            return "the database is in use by another program";
        if (result != SQLITE_DONE || backup.getRemainingPageCount() != 0)
            return "the database could not be copied completely";
        return {};
    } catch (const SQLite::Exception& e) {
        const int code = e.getErrorCode() & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            return "the database is in use by another program";
        // The copy reads without writing: a change that a stopped program left unfinished
        // (its journal) cannot be undone on the way.
        if (code == SQLITE_READONLY)
            return "it holds an unfinished change of a program that stopped, which a copy cannot undo. Please "
                   "open it once with write access (in Quarnel, or with --write) to undo that change.";
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
}

// A figure of the process's memory from /proc/self/status ("VmRSS:" resident, "VmHWM:" its
// peak since the start or the last ResetPeak), in KiB; 0 where the system does not tell.
inline long StatusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name(key);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The peak memory starts again from the memory now.
inline void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The folder of a run's temporary files in `parent`, named "<prefix>-<process id>-XXXXXX",
// removed when the run ends. A run that was killed cannot remove its own: the next run
// removes every such folder of this user whose process has ended (TempFiles, as the
// program does with what it keeps in the temporary folder).
class RunFolder {
public:
    RunFolder(const QString& parent, const QString& prefix)
    {
        TempFiles::RemoveLeftFolders(parent, prefix);
        dir_.emplace(TempFiles::Pattern(parent, prefix));
    }
    bool isValid() const { return dir_->isValid(); }
    QString path() const { return dir_->path(); }
    QString filePath(const QString& name) const { return dir_->filePath(name); }

private:
    std::optional<QTemporaryDir> dir_;
};

// Messages go to stderr under the program's name and are counted; questions get their
// "other" answer; no modal window runs.
class ConsoleDialogs final : public DialogHost {
public:
    explicit ConsoleDialogs(const char* program) : program_(program) {}
    void Message(const QString& text) override
    {
        ++messages;
        last = text;
        std::fprintf(stderr, "%s: %s\n", program_, qPrintable(text));
    }
    Answer Ask(const ButtonDialog& d) override
    {
        Message(d.message);
        return Answer::Other;
    }
    // An open dialog answers `openAnswer` (the file the benchmark picks), else cancels.
    QString OpenFile(const QString&, const QString&, const QString&) override { return Picked(openAnswer); }
    QString SaveFile(const QString&, const QString&, const QString&) override { return Picked(saveAs); }
    int RunModal(QDialog*) override { return 0; }
    bool OpenUrl(const QString&) override { return false; }
    bool OpenDocument(const QString&) override { return false; }

    int messages = 0;
    QString last;  // the latest message
    std::function<void()> picked;  // told of every file picked
    // What a save dialog answers (empty: cancelled).
    QString saveAs;
    QString openAnswer;

private:
    QString Picked(const QString& file)
    {
        if (picked && !file.isEmpty())
            picked();
        return file;
    }
    const char* program_;
};
