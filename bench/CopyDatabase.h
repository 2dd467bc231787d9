#pragma once
// The benchmarks work on a copy of the user's database, made with the engine's backup.

#include "app/ClassDB.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QString>

#include <exception>
#include <string>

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
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
}
