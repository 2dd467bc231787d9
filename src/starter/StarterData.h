#pragma once
// The default database of a first start, built from the starter files in
// data/starter: brushless motors from their makers' data sheets, propellers from
// published static tests, typical batteries and speed controllers, and drives that
// combine them. Everything is entered as a user enters it, through the record
// classes and the program's own fits: a motor with its Kv and Rm typed and one
// no-load point evaluated, a propeller's constants fitted from its measured pairs.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class ClassDB;

namespace Starter {

// One comma-separated table with its header line; no field holds a comma.
struct Table {
    QStringList header;
    std::vector<QStringList> rows;
    // The field of `row` in the column named `name` (letter case ignored); empty when absent.
    QString Field(const QStringList& row, const QString& name) const;
};
// Reads a table; nothing, with the reason in `error`, when the file cannot be read,
// has no header, or a row has another number of fields than the header.
std::optional<Table> ReadTable(const QString& path, QString* error);

// A drive of the default database: its motor, supply, controller and propeller by name.
struct DrivePlan {
    const char* motor;
    const char* battery;
    int cells;
    const char* esc;
    const char* propeller;   // "<maker> <dia>x<pitch><letters>" as in the test data
};
const std::vector<DrivePlan>& Drives();

// Fills a database document just created by ClassDB::NewDB with the starter data of
// `folder`: all of it or, on any failure, nothing (the reason in `error`).
bool Fill(ClassDB& db, const QString& folder, QString* error);

enum class Outcome { Created, Kept, Failed };
// Creates the database document `file` from the starter data, unless a file of that
// name exists: an existing document is never touched. The document is built beside
// and renamed into place when complete.
Outcome MakeDatabase(const QString& folder, const QString& file, QString* error);

}
