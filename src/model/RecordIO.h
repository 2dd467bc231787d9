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

// A preference read as a number (Globals::Val); empty or missing gives 0.
double PrefNumber(const QString& key);
// A preference read as a factor (100 + percent) / 100; empty or missing counts as 0 %.
double PercentFactor(const QString& key);

}
