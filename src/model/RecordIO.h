#pragma once
// Helpers shared by the record classes: the column mapping of a class (one field per
// column of its table, read and written here), loading a row by id, saving a record,
// and the time-stamp column every table carries.

#include "app/DatabaseRecord.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

class ClassDB;

namespace RecordIO {

// Writes a time-stamp column: the date-time of `ts`, or the current date and time when
// `ts` is empty.
void WriteTs(DatabaseRecord& record, const QString& column, const QString& ts);

// How a field of a record class is held and how its column stores it.
enum class Kind {
    Integer,        // int field, integer column
    Number,         // double field, number column
    Flag,           // bool field stored as 1 or 0; true exactly when the column holds 1
    Text,           // text field, text column
    OneLineText,    // text field stored on one line: its line ends become blanks
    WholeInNumber,  // int field in a number column: made whole when read
    NumberAsWhole,  // double field in an integer column: made whole when written
    Timestamp,      // SQL date-time text (TimestampOf, WriteTs)
};

// One column of a table and the field of a record class that holds it.
template <typename Record>
struct Field {
    QString column;
    Kind kind;
    int Record::*integer = nullptr;   // Integer, WholeInNumber
    double Record::*number = nullptr; // Number, NumberAsWhole
    bool Record::*flag = nullptr;     // Flag
    QString Record::*text = nullptr;  // Text, OneLineText, Timestamp
    bool written = true;              // false: loaded only; a save leaves the column out (empties it)
};

template <typename Record>
Field<Record> Integer(const char* column, int Record::*m) { return {QString::fromLatin1(column), Kind::Integer, m}; }
template <typename Record>
Field<Record> Number(const char* column, double Record::*m)
{
    return {QString::fromLatin1(column), Kind::Number, nullptr, m};
}
template <typename Record>
Field<Record> Flag(const char* column, bool Record::*m)
{
    return {QString::fromLatin1(column), Kind::Flag, nullptr, nullptr, m};
}
template <typename Record>
Field<Record> Text(const char* column, QString Record::*m)
{
    return {QString::fromLatin1(column), Kind::Text, nullptr, nullptr, nullptr, m};
}
template <typename Record>
Field<Record> OneLineText(const char* column, QString Record::*m)
{
    return {QString::fromLatin1(column), Kind::OneLineText, nullptr, nullptr, nullptr, m};
}
template <typename Record>
Field<Record> WholeInNumber(const char* column, int Record::*m)
{
    return {QString::fromLatin1(column), Kind::WholeInNumber, m};
}
template <typename Record>
Field<Record> NumberAsWhole(const char* column, double Record::*m)
{
    return {QString::fromLatin1(column), Kind::NumberAsWhole, nullptr, m};
}
template <typename Record>
Field<Record> Timestamp(const char* column, QString Record::*m)
{
    return {QString::fromLatin1(column), Kind::Timestamp, nullptr, nullptr, nullptr, m};
}
// A field read when the row is loaded but left out when the record is saved.
template <typename Record>
Field<Record> LoadedOnly(Field<Record> field)
{
    field.written = false;
    return field;
}

// Whether rows of the table are shared by many records (the table description's "kept").
bool IsKept(const QString& table);

// The column mapping of a record class: its table and one field per column.
template <typename Record>
struct Mapping {
    Mapping(const char* tableName, std::initializer_list<Field<Record>> list)
        : table(QString::fromLatin1(tableName)), fields(list), kept(IsKept(table)) {}
    QString table;
    std::vector<Field<Record>> fields;
    bool kept;  // rows served from memory while the document is unchanged (ClassDB::GetRecordKept)

    // The columns the mapping reads, in its order.
    QStringList Columns() const
    {
        QStringList names;
        for (const Field<Record>& f : fields)
            names << f.column;
        return names;
    }
};

// Conversions of the field kinds, shared by Read and Write.
int WholeOf(double value);
// A time-stamp column's text as SQL date-time text; empty when it holds no date-time
// (such a row gets the current time when it is next saved).
QString TimestampOf(const QString& text);
QString OneLine(const QString& text);

// Every field of the mapping from the record's columns (letter case of names ignored).
template <typename Record>
void Read(Record& object, const Mapping<Record>& mapping, const DatabaseRecord& record)
{
    for (const Field<Record>& f : mapping.fields) {
        const QVariant v = record.Value(f.column);
        switch (f.kind) {
        case Kind::Integer: object.*f.integer = DatabaseRecord::IntOf(v); break;
        case Kind::Number: object.*f.number = DatabaseRecord::DoubleOf(v); break;
        case Kind::Flag:
            object.*f.flag = DatabaseRecord::IntOf(v) == 1 && DatabaseRecord::DoubleOf(v) == 1.0;
            break;
        case Kind::Text:
        case Kind::OneLineText: object.*f.text = DatabaseRecord::TextOf(v); break;
        case Kind::WholeInNumber: object.*f.integer = WholeOf(DatabaseRecord::DoubleOf(v)); break;
        case Kind::NumberAsWhole: object.*f.number = DatabaseRecord::IntOf(v); break;
        case Kind::Timestamp: object.*f.text = TimestampOf(DatabaseRecord::TextOf(v)); break;
        }
    }
}

// Every written field of the mapping into the record's columns.
template <typename Record>
DatabaseRecord& Write(const Record& object, const Mapping<Record>& mapping, DatabaseRecord& record)
{
    for (const Field<Record>& f : mapping.fields) {
        if (!f.written)
            continue;
        switch (f.kind) {
        case Kind::Integer: record.IntegerColumn(f.column, object.*f.integer); break;
        case Kind::Number: record.DoubleColumn(f.column, object.*f.number); break;
        case Kind::Flag: record.BooleanColumn(f.column, object.*f.flag); break;
        case Kind::Text: record.Column(f.column, object.*f.text); break;
        case Kind::OneLineText: record.Column(f.column, OneLine(object.*f.text)); break;
        case Kind::WholeInNumber: record.DoubleColumn(f.column, object.*f.integer); break;
        case Kind::NumberAsWhole: record.IntegerColumn(f.column, WholeOf(object.*f.number)); break;
        case Kind::Timestamp: WriteTs(record, f.column, object.*f.text); break;
        }
    }
    return record;
}

// Row `id` of `table` into a record: the id found, 0 when there is none (or no database).
// Rows of the tables that drives share (`kept`: batteries, controllers, gearboxes,
// propellers) are served from memory while the document is unchanged.
int Load(ClassDB* db, const QString& table, bool kept, int id, DatabaseRecord& record);

// Writes the record as row `id` (or a new row); the id stored under, 0 on failure.
int Save(ClassDB* db, const QString& table, DatabaseRecord& record, int id);

// The pattern's load by id for a record class: `id` := the row found (0 when none);
// a found row is read with `read` (the mapping and the class's derived values),
// otherwise the other fields keep their values.
template <typename Record>
int LoadRecord(Record& object, const Mapping<Record>& mapping, int id, void (Record::*read)(const DatabaseRecord&))
{
    DatabaseRecord record;
    object.id = Load(object.db, mapping.table, mapping.kept, id, record);
    if (object.id > 0)
        (object.*read)(record);
    return object.id;
}

// The pattern's save for a record class: the record written by `write` is stored as
// row `id` (or a new row) and `id` takes the id stored under. When the write fails
// (the database has shown the engine's message) `id` stays as it was, so that the next
// save writes the same row again rather than adding a second one. True on success.
template <typename Record>
bool SaveRecord(Record& object, const Mapping<Record>& mapping, DatabaseRecord& (Record::*write)(DatabaseRecord&) const)
{
    DatabaseRecord record;
    (object.*write)(record);
    const int stored = Save(object.db, mapping.table, record, object.id);
    if (stored == 0)
        return false;
    object.id = stored;
    return true;
}


}
