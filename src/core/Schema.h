#pragma once
// The one description of every table of a database document: its columns in stored
// order with their declared types, which columns hold the myid of a row of another
// table, and which rows follow a row when it is written as record lines.
//
// The CREATE statements, the structure check at open, the records' column mappings,
// the substitution of references and the export all read it. Adding a column to a
// table is one line here plus its field in the record class that maps the table.
// The declared type texts are stored in the document as written (letter case
// included), so a document made by this program keeps exactly these tables.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace Schema {

// Every table by a typed id, in creation order (the order of Tables()).
enum class TableId {
    Batteries, ESC, Motors, MData, DriveSets, Gear, Props, Stators, Versioninfo,
    // Created when first used (Table::onDemand): collected thrust data and the Tolva collection.
    PData, PropSources, Synonyms, TolvaData
};
struct Table;
// The table's description and its stored name.
const Table& Of(TableId id);
QString NameOf(TableId id);
// The id of a table's name (letter case ignored); nothing for any other name.
std::optional<TableId> IdOf(const QString& name);

// What a column holding another table's myid means for the row it names.
enum class Reference {
    None,
    Owner,      // the row belongs to the row named (a motor's measured points and drives)
    Component,  // the row uses the component named; deleting that component substitutes it
};

struct Column {
    const char* name;
    const char* type;                   // declared type, letter case as stored
    const char* refers = nullptr;       // the table whose myid the column holds
    Reference reference = Reference::None;
    const char* exportText = nullptr;   // a record line holds this text instead of the value
    bool fitted = false;                // a motor constant the evaluation of the points derives
};

// Rows written after a row of a table when it is exported as record lines.
struct Related {
    enum Way {
        Referring,  // every row of `table` whose `column` holds this row's myid
        Referred,   // the row of `table` whose myid this row's `column` holds, when above `above`
    };
    const char* table;
    const char* column;
    Way way;
    int above = 0;
};

struct Table {
    const char* name;
    std::span<const Column> columns;
    int checkOrder = 0;          // place in the structure check at open, from 1; 0: not checked
    bool kept = false;           // rows that many records share (components of drives): kept in memory
    std::span<const Related> related = {};
    // Not made with a new document: created when first used, and a document may lack it
    // (older documents, or after the user dropped it).
    bool onDemand = false;

    // "name type,name type,...": the text the table is created from.
    QString Definition() const;
    // The column of that name (letter case ignored); nullptr when the table has none.
    const Column* Find(const QString& column) const;
    QStringList ColumnNames() const;
};

// Every table, in the order a new document creates them.
std::span<const Table> Tables();
// The table of that name (letter case ignored); nullptr for any other name.
const Table* Find(const QString& table);
// The definition text of a table; empty for a name the description lacks.
QString Definition(const QString& table);
// The tables the structure check verifies, in its order.
QStringList CheckedTables();
// The names of all tables, in creation order (those made on demand included).
QStringList AllTables();
// The tables a new document is created with, in creation order.
QStringList NewDocumentTables();
// The columns of other tables that hold a myid of `table` with that meaning, as
// (table, column), tables in creation order.
std::vector<std::pair<QString, QString>> Referring(const QString& table, Reference reference);

// ---- Comparing two rows of the same name (the merge of an update file) ----
// Whether the merge compares the column: not the key, the state, the bookmark, the time
// stamp, a reference or a constant the evaluation derives.
bool MergeCompares(const Column& column);
// Whether the name-conflict question lists the column: the compared ones and the fitted
// constants a record line carries.
bool ConflictShows(const Column& column);
// The column is a whole number (integer, smallInt), a number (double) or a text (VarChar).
bool IsWhole(const Column& column);
bool IsNumber(const Column& column);
bool IsText(const Column& column);
// The id a reference to the table takes when the row it names is unknown: the built-in
// row of the table (the constant-voltage supply, the direct drive), else 0 (none).
int DefaultReference(const QString& table);

// ---- The tbs column: a row's update and submission state ----
namespace Tbs {
inline constexpr int Own = 0;             // made or changed here; every edit sets it
inline constexpr int Marked = 1;          // marked for submission
inline constexpr int Submitted = 2;
inline constexpr int Received = 4;        // received with an earlier update (or shipped with the program)
inline constexpr int ReceivedLatest = 5;  // received or changed with the latest update
// States that only record lines carry.
inline constexpr int RelatedLine = 6;     // a row written after the row it belongs to or is used by
inline constexpr int SentLine = 8;        // a row sent with a submission or an incremental update export
// Whether a row came from an update or the maker, rather than from the user: editing
// it asks first.
constexpr bool IsReceived(int tbs) { return tbs > 3; }
}

// ---- Rows every document holds ----
// A value of a built-in row, as text; stored as its column's declared type says.
struct Value {
    const char* column;
    const char* value;
};
struct BuiltInRow {
    const char* table;
    int id;
    std::span<const Value> values;  // every other column stays empty, but for the time stamp
};
// The rows a new document is created with (the constant-voltage supply and the direct
// drive), in the order they are inserted. Their time-stamp column takes the time of creation.
std::span<const BuiltInRow> BuiltInRows();
// The value stored for a built-in row's entry: a number for a number column, else the text.
QVariant StoredValue(const Table& table, const Value& value);

// ---- The version row ----
// Row VersionRowId of Versioninfo as the program writes it: the version of the program
// that last wrote the document and the marks of the latest update, script and message.
// A new document has the table in its created layout (Versioninfo above: one text
// column "version"); the first opening that may write converts it to this one.
inline constexpr int VersionRowId = 1;
inline constexpr const char* CreatedVersionColumn = "version";
inline constexpr const char* VersionColumns[] = {"dbversion", "updversion", "scrversion", "msgversion"};
enum VersionMark { DbVersion, UpdVersion, ScrVersion, MsgVersion };
const Table& VersionTable();

// ---- Indexes ----
// Rows are found by myid, measured points and drives by their motor, propellers by
// their speed at 100 W and collected points by propeller, speed and thrust. Created when
// a document opens for writing, and an index of a table made on demand with the table
// (a document without the table has none); they do not change the tables.
struct Index {
    const char* name;
    const char* table;
    const char* columns;  // as the index lists them, in order
    // The statement that creates it unless it exists.
    QString CreateText() const;
};
std::span<const Index> Indexes();

}
