#pragma once
// Helpers shared by the record classes: the column mapping of a class (one field per
// column of its table, read and written here), loading a row by id, saving a record,
// and the time-stamp column every table carries.

#include "core/ClassDB.h"
#include "core/DatabaseRecord.h"
#include "core/KeptTables.h"
#include "core/RowStream.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace RecordIO {

// Writes a time-stamp column: the date-time of `ts`, or the current date and time when
// `ts` is empty.
void WriteTs(DatabaseRecord& record, const QString& column, const QString& ts);
// The value WriteTs writes for `ts`.
QVariant TsValue(const QString& ts);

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

// The select of `columns` (quoted) from `table`.
QString SelectText(const QString& table, const QStringList& columns);

// The column mapping of a record class: its table and one field per column.
template <typename Record>
struct Mapping {
    Mapping(const char* tableName, std::initializer_list<Field<Record>> list)
        : table(QString::fromLatin1(tableName)), fields(list), kept(IsKept(table)),
          select(SelectText(table, Columns())), byId(select + QStringLiteral(" where myid=?")),
          keptKey(QStringLiteral("table:") + table)
    {
    }
    QString table;
    std::vector<Field<Record>> fields;
    bool kept;  // rows served from memory while the document is unchanged (KeptTable)
    QString select;  // of the mapping's columns in its order, from the whole table
    QString byId;    // the same for the rows of one myid
    QString keptKey; // of the kept table (KeptTable)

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

// Every field of the mapping from the current row of a stream, which holds the
// mapping's columns in its order from column `first` on (counted from 0; the select
// of Mapping::select).
template <typename Record>
void ReadAt(Record& object, const Mapping<Record>& mapping, const RowStream& row, int first = 0)
{
    int c = first;
    for (const Field<Record>& f : mapping.fields) {
        switch (f.kind) {
        case Kind::Integer: object.*f.integer = row.Int(c); break;
        case Kind::Number: object.*f.number = row.Double(c); break;
        case Kind::Flag: object.*f.flag = row.Int(c) == 1 && row.Double(c) == 1.0; break;
        case Kind::Text:
        case Kind::OneLineText: object.*f.text = row.Text(c); break;
        case Kind::WholeInNumber: object.*f.integer = WholeOf(row.Double(c)); break;
        case Kind::NumberAsWhole: object.*f.number = row.Int(c); break;
        case Kind::Timestamp: object.*f.text = TimestampOf(row.Text(c)); break;
        }
        ++c;
    }
}

// Whether field `f` of the object holds what column `c` of the stream's current row reads
// as (ReadAt's reading): a save that wrote it would write the value read, not the value
// stored. Numbers that are no number on both sides count as held.
template <typename Record>
bool Holds(const Record& object, const Field<Record>& f, const RowStream& row, int c)
{
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    switch (f.kind) {
    case Kind::Integer: return object.*f.integer == row.Int(c);
    case Kind::Number: return same(object.*f.number, row.Double(c));
    case Kind::Flag: return object.*f.flag == (row.Int(c) == 1 && row.Double(c) == 1.0);
    case Kind::Text:
    case Kind::OneLineText: return object.*f.text == row.Text(c);
    case Kind::WholeInNumber: return object.*f.integer == WholeOf(row.Double(c));
    case Kind::NumberAsWhole: return same(object.*f.number, row.Int(c));
    case Kind::Timestamp: return object.*f.text == TimestampOf(row.Text(c));
    }
    return false;
}

// The written columns of row `id` whose stored values the object holds as they read
// (Holds): those a save under ClassDB::WritesOnlyChanges leaves as they are. None when the
// row cannot be read.
template <typename Record>
QStringList UnchangedColumns(ClassDB& db, const Record& object, const Mapping<Record>& mapping, int id)
{
    QStringList kept;
    RowStream row(db, mapping.byId, {id});
    if (!row.Next())
        return kept;
    int c = 0;
    for (const Field<Record>& f : mapping.fields) {
        if (f.written && Holds(object, f, row, c))
            kept << f.column;
        ++c;
    }
    return kept;
}

// Every field of the mapping from another record of the class.
template <typename Record>
void CopyFields(Record& object, const Mapping<Record>& mapping, const Record& from)
{
    for (const Field<Record>& f : mapping.fields) {
        if (f.integer)
            object.*f.integer = from.*f.integer;
        else if (f.number)
            object.*f.number = from.*f.number;
        else if (f.flag)
            object.*f.flag = from.*f.flag;
        else if (f.text)
            object.*f.text = from.*f.text;
    }
}

// The id a row answers to when it is asked for by myid: its myid column when that
// holds a whole number; none for a fraction, text or nothing.
std::optional<int> RowId(const RowStream& row, int column);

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

// Writes the record as row `id` (or a new row), but for the columns `kept`, which keep
// what the row holds; the id stored under, 0 on failure.
int Save(ClassDB* db, const QString& table, DatabaseRecord& record, int id, const QStringList& kept = {});

// The rows of a table whose rows many records share (the mapping's `kept`: batteries,
// controllers, gearboxes, propellers), decoded by the mapping and kept by the document
// while it is unchanged (KeptTables::Table), so that each row is decoded once however
// many drives use it. `check`: whether to look for changes first; a caller that takes
// several tables at once looks once. Null when the table cannot be read (the engine's
// message has been shown).
template <typename Record>
std::shared_ptr<const KeptTables::Rows<Record>> KeptTable(ClassDB& db, const Mapping<Record>& mapping,
                                                          bool check = true)
{
    const auto decode = [&mapping](const RowStream& row) {
        std::pair<std::optional<int>, Record> made{RowId(row, 0), Record(nullptr)};
        ReadAt(made.second, mapping, row);
        return made;
    };
    return db.Kept().Table<Record>(mapping.keptKey, mapping.table, mapping.select, decode, check);
}

// A row taken from a kept table (KeptTable) into a record: the mapping's fields, its
// id and, when given, the class's derived values; the record's other fields stay.
template <typename Record>
void TakeRow(Record& object, const Mapping<Record>& mapping, const Record& row, int id,
             void (Record::*derive)() = nullptr)
{
    CopyFields(object, mapping, row);
    object.id = id;
    if (derive != nullptr)
        (object.*derive)();
}

// The pattern's load by id for a record class: `id` := the row found (0 when none);
// a found row fills the mapping's fields and `derive` (when given) computes the
// class's derived values; otherwise the other fields keep their values. Rows of kept
// tables come from the kept table (KeptTable), others by one prepared select.
template <typename Record>
int LoadRecord(Record& object, const Mapping<Record>& mapping, int id, void (Record::*derive)() = nullptr)
{
    object.id = 0;
    if (object.db == nullptr)
        return 0;
    if constexpr (std::is_constructible_v<Record, std::nullptr_t>) {
        if (mapping.kept) {
            const auto table = KeptTable(*object.db, mapping);
            if (const Record* row = table ? table->Find(id) : nullptr)
                TakeRow(object, mapping, *row, id, derive);
            return object.id;
        }
    }
    RowStream row(*object.db, mapping.byId, {id});
    if (row.Next()) {
        ReadAt(object, mapping, row);
        object.id = id;
        if (derive != nullptr)
            (object.*derive)();
    }
    return object.id;
}


// The pattern's save for a record class: the record written by `write` is stored as
// row `id` (or a new row) and `id` takes the id stored under. When the write fails
// (the database has shown the engine's message) `id` stays as it was, so that the next
// save writes the same row again rather than adding a second one. True on success.
// Under ClassDB::WritesOnlyChanges the columns the object holds as the row reads them
// keep what the row holds.
template <typename Record>
bool SaveRecord(Record& object, const Mapping<Record>& mapping, DatabaseRecord& (Record::*write)(DatabaseRecord&) const)
{
    DatabaseRecord record;
    (object.*write)(record);
    QStringList kept;
    if (object.db != nullptr && object.id > 0 && object.db->WritingOnlyChanges())
        kept = UnchangedColumns(*object.db, object, mapping, object.id);
    const int stored = Save(object.db, mapping.table, record, object.id, kept);
    if (stored == 0)
        return false;
    object.id = stored;
    return true;
}


}
