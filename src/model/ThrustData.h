#pragma once
// Collected static-thrust points of propellers and what belongs to them: the tables
// PData (the points), PropSources (the names of their sources) and Synonyms (outside
// propeller names mapped to Props names), created when first needed; the point writer
// ClassPropEval; storing the rows of the collection window's list; and the reads of
// the stored-data browser. Every table name comes from Schema, every value is bound.

#include "core/ClassDB.h"
#include "core/Schema.h"

#include "core/Globals.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class Progress;

namespace ThrustData {

// One row of the collection window's list, as text: "Type", "Dia", "Pitch", "Hub",
// "rpm", "Thrust" (grams), "Alt" (metres), "Temp" (degrees Celsius).
using Cells = std::array<QString, 8>;
enum Column { Type, Dia, Pitch, Hub, Rpm, Thrust, Alt, Temp };

// Makes sure PData, PropSources and Synonyms exist (each recognised by its exact name),
// creating the missing ones with their definition texts. Empty on success; otherwise
// one text, without a full stop, of the true cause: the table that could not be created
// with the engine's message, or, when the document's tables cannot be read (another
// program holds the file), only that (the tables after it are not attempted; those
// made before stay). The engine's messages go into that text, not to the document's sink.
QString EnsureEvalTables(ClassDB& db);
// The Tolva table, made when missing; empty, or why not, as EnsureEvalTables.
QString EnsureTolvaTable(ClassDB& db);
// Drops the three tables of collected data in one transaction; a missing one is passed over.
bool DropEvalTables(ClassDB& db);

// The myid of the source of that name, 0 when there is none.
int SourceId(ClassDB& db, const QString& name);
// The Props name a synonym gives an outside name of that size; empty when none does.
QString SynonymType(ClassDB& db, const QString& name, double dia, double pitch, double hub);
// The myid of the propeller of that name and size (a missing hub counts as 0); 0 when none.
int PropellerId(ClassDB& db, const QString& name, double dia, double pitch, double hub);

// The heading of a list column: "Type", "Dia", "Pitch", "Hub", "rpm", "Thrust", "Alt", "Temp".
QString ColumnName(int column);
// The refusal of a row one of whose number cells (all but "Type") holds a text that is
// not a number (Globals::ValTyped), naming `where` (a file and line, or a row of the
// list) and the column; empty when each is a number or empty. The cells a file gave
// ("Dia" to "Thrust") are read by the file's conventions; the list's own cells, and the
// altitude and temperature typed in the window, by the desktop's.
struct FileConventions {
    Globals::Convention size = Globals::Convention::Desktop;   // "Dia", "Pitch", "Hub"
    Globals::Convention speed = Globals::Convention::Desktop;
    Globals::Convention thrust = Globals::Convention::Desktop;
    // The convention of a column's cell; the desktop's for the altitude and temperature.
    Globals::Convention Of(int column) const;
};
// With `wholeCounts` (the window's entry row, which takes the speed, thrust and altitude
// in whole numbers) the refusal of those offers only whole numbers as the way to write them.
QString RowRefusal(const Cells& row, const QString& where, const FileConventions& file = {}, bool wholeCounts = false);

// The numbers of a list row as the store reads them (by the desktop's convention, as
// RowRefusal takes them; an empty or refused cell as 0): the size, the speed rounded,
// the thrust with its fraction dropped, the altitude rounded.
struct RowValues {
    double dia = 0, pitch = 0, hub = 0;
    int n = 0, thr = 0, alt = 0;
    double temp = 0;
};
RowValues ValuesOf(const Cells& row);

// The result of storing a list: the points written, and the indexes of the rows whose
// propeller was not found (they stay in the list).
struct StoreResult {
    bool ok = false;          // all was written (or nothing needed writing)
    bool stopped = false;     // the user stopped it: nothing was written
    int sourceId = 0;
    int stored = 0;
    std::vector<int> notFound;
    QString error;            // why nothing was written, for the user (neither ok nor stopped)
    QString refused;          // a row's cell that is no number, named (RowRefusal): nothing was written
};
// Stores every row whose propeller is found (directly or through a synonym) under the
// source of that name (made when new; none for an empty name), skipping points stored
// before. One transaction: when it is stopped or fails, or a row holds a cell that is no
// number (`refused`), nothing is written (the source name neither). `progress` is begun
// with the number of rows ("Storing points ...") and stepped per row; the engine's
// messages are not shown but given in `error`.
// The rows are read one at a time, `row(i)` for each i below `count`, so that a long
// list is never copied whole.
StoreResult StoreRows(ClassDB& db, size_t count, const std::function<Cells(size_t)>& row, const QString& sourceName,
                      Progress& progress);
StoreResult StoreRows(ClassDB& db, const std::vector<Cells>& rows, const QString& sourceName, Progress& progress);

// A number as a list cell shows it: the user's decimal separator, no trailing zeros.
QString NumberText(double value);

// ---- The stored-data browser ----
struct Propeller {
    int id = 0;
    QString label;  // "10x6 Alpha", "12x8 Alpha 42mm", "Alpha" for a diameter of 0
};
// The propellers that have stored points, by diameter, pitch, name and hub.
std::vector<Propeller> PropellersWithPoints(ClassDB& db);
struct Point {
    int n = 0, thr = 0, alt = 0, srcId = 0;
    double temp = 0;
};
// The stored points of a propeller with a thrust above 0, by speed, then thrust.
std::vector<Point> PointsOf(ClassDB& db, int propId);
struct Source {
    int id = 0;
    QString name;
};
// The stored sources by name.
std::vector<Source> Sources(ClassDB& db);

// ---- Synonyms ----
struct Synonym {
    QString type, name;  // the Props name, the outside name
    double dia = 0, pitch = 0, hub = 0;
};
std::vector<Synonym> AllSynonyms(ClassDB& db);
// Stores a synonym when Props holds `type` with its size and none exists yet for its
// name and size; true when a row was written.
bool AddSynonym(ClassDB& db, const Synonym& synonym);

}

// Writes collected points to PData: one row per propeller, speed and thrust. The
// statements are prepared once and the new rows numbered on from the table's largest
// myid, read at the first point: one writer serves one transaction (a store).
class ClassPropEval {
public:
    explicit ClassPropEval(ClassDB& db);
    ~ClassPropEval();
    enum class Saved { Stored, Held, Failed };
    // Stores the point unless PData holds one with the same propeller, speed and thrust
    // (Held: nothing written); Failed when the write failed (LastError of the document).
    Saved Save(int prop_id, int src_id, int n, int thr, int Alt, double temp);

    ClassDB& db;

private:
    std::unique_ptr<ClassDB::KeptWrite> insert_;
    int nextId_ = 0;
};
