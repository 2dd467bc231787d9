#pragma once
// Helpers shared by the component record classes: loading a row by id, saving a
// record, and the time-stamp column every table carries.

#include "ClassDB.h"
#include "DatabaseRecord.h"

#include <QString>

namespace RecordIO {

// The "ts" column as SQL date-time text; empty when the column holds no date-time
// (such a row gets the current time when it is next saved).
QString ReadTs(const DatabaseRecord& record);
// Writes "ts": the date-time of `ts`, or the current date and time when `ts` is empty.
void WriteTs(DatabaseRecord& record, const QString& ts);

// Row `id` of `table` into a record: the id found, 0 when there is none (or no database).
// Rows of the component tables that drives share (batteries, controllers, gearboxes,
// propellers) are served from memory while the document is unchanged.
int Load(ClassDB* db, const QString& table, int id, DatabaseRecord& record);

// Loads row `id` and hands it to `read` when found; returns the id found or 0.
template <typename Read>
int LoadById(ClassDB* db, const QString& table, int id, Read&& read)
{
    DatabaseRecord record;
    const int found = Load(db, table, id, record);
    if (found > 0)
        read(record);
    return found;
}

// Writes the record as row `id` (or a new row); the id stored under, 0 on failure.
int Save(ClassDB* db, const QString& table, DatabaseRecord& record, int id);

// The pattern's load by id for a record class: `id` := the row found (0 when none);
// a found row is read with `read`, otherwise the other fields keep their values.
template <typename Record>
int LoadRecord(Record& object, const QString& table, int id, void (Record::*read)(const DatabaseRecord&))
{
    object.id = LoadById(object.db, table, id, [&](const DatabaseRecord& r) { (object.*read)(r); });
    return object.id;
}

// The pattern's save for a record class: the record written by `write` is stored as
// row `id` (or a new row) and `id` takes the id stored under. When the write fails
// (the database has shown the engine's message) `id` stays as it was, so that the next
// save writes the same row again rather than adding a second one. True on success.
template <typename Record>
bool SaveRecord(Record& object, const QString& table, DatabaseRecord& (Record::*write)(DatabaseRecord&) const)
{
    DatabaseRecord record;
    (object.*write)(record);
    const int stored = Save(object.db, table, record, object.id);
    if (stored == 0)
        return false;
    object.id = stored;
    return true;
}

// The columns every component table begins with: myid, tbs, Name and Rem.
void ReadHead(const DatabaseRecord& record, int& id, int& tbs, QString& name, QString& remarks);
void WriteHead(DatabaseRecord& record, int id, int tbs, const QString& name, const QString& remarks);

}
