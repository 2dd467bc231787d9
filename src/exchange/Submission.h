#pragma once
// The user's own component rows on their way to the maker: the list of rows never
// sent (state 0 or 1), the marks (state 1), the record lines of the marked rows as a
// submission or an update-file export writes them (state 8, each motor with its
// related rows), and the move of sent rows to state 2. No windows: the submission
// window drives these and shows what they report.

#include "core/ClassDB.h"
#include "core/Progress.h"
#include "core/ShownText.h"
#include "core/Schema.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QTextStream;

namespace Exchange {

// One row of the submission list.
struct UnsentRow {
    Schema::TableId table;
    int id = 0;
    QString kind;     // "Battery", "ESC", "Motor", "Gearbox", "Propeller", "Stator"
    QString label;    // the record's name, a gearbox's or propeller's label (the name as windows show it)
    bool marked = false;
};

// The own rows never sent, table by table (batteries, speed controllers and motors by
// name, gearboxes by ratio, propellers by size and name, stators as stored). A query
// that fails ends the list there (its message goes to the document's error sink) and
// `complete`, when given, is false.
std::vector<UnsentRow> UnsentRows(ClassDB& db, bool* complete = nullptr);
// "Standard 4:1": the name ("Standard" when empty) and the whole ratio.
QString GearboxLabel(const QString& name, int ratio);
// "12x6 Alpha 40mm": size and name, the hub for a folding propeller; the name alone
// without a diameter (Propeller::ShownName: the numbers in the desktop's form).
QString PropellerLabel(double dia, double pitch, double hub, bool folder, const QString& name);

using RowRef = std::pair<Schema::TableId, int>;

// Marks rows for submission (state 1) or takes the mark off (state 0); a motor's
// drives follow its mark when `withDrives`. One transaction; false (nothing changed,
// the message in the error sink) on a failure. Announces the changed tables.
bool SetMarks(ClassDB& db, const std::vector<RowRef>& rows, bool marked, bool withDrives);

// What a submission or an export wrote.
struct MarkedLines {
    int total = 0;                 // rows written for their own mark, related rows not counted
    QString body;                  // "1 Motor\n": a line per table with marked rows
    std::vector<RowRef> written;   // those rows, and the marked drives of their motors
    QStringList altered;           // texts a record line cannot carry as they stand
    bool stopped = false;          // the progress was cancelled before every marked row was written
};

// The number of marked rows of the component tables (batteries, speed controllers,
// gearboxes, propellers, stators, motors); 0 also when they cannot be counted (the
// message in the error sink).
int MarkedCount(ClassDB& db);

// Writes every marked row of the component tables (batteries, speed controllers,
// gearboxes, propellers, stators, motors) as record lines of state 8, each motor
// followed by its related rows (state 6). `progress` is begun with the number of marked
// rows and told each written; once it is cancelled the writing ends (`stopped`).
MarkedLines WriteMarked(ClassDB& db, QTextStream& out, Progress& progress = NoProgress::Shared());

// Moves rows from state 1 to 2 (a row no longer marked stays as it is): the rows
// given, or, without rows, every marked row of the component tables and the drives.
// One transaction; false on a failure. Announces the changed tables.
bool MarkSent(ClassDB& db, const std::vector<RowRef>& rows);
bool MarkSent(ClassDB& db);

// The attachment's name: the sender address without ".", "@" and anything a file
// name must not hold, cut to 4 characters, the number in 4 digits and ".csv".
QString AttachmentName(const QString& address, int number);
// The update file after the database's last one: "up2", the serial (characters 4 to 7
// of `updVersion`) plus 1 in at least 4 digits, ".csv".
QString NextUpdateFileName(const QString& updVersion);

// The update-file export: the marked rows written into `path` and recorded as
// submitted, as one. They are written into a temporary file beside it, which takes its
// place only once every mark is written in the document's transaction, committed after
// it. Texts a record line cannot carry refuse the export, and so does a database without
// marked rows. `progress` is told the rows written, then (begun again) the marks; a Stop,
// or a failure, before the file is in place leaves an earlier file and every mark as
// they were. The caller announces the tables changed (once its progress window has gone:
// the windows that follow them read them again).
struct ExportOutcome {
    MarkedLines lines;
    QString error;        // why nothing was written
    bool stopped = false; // Stop: nothing was written
    QString notRecorded;  // the file was written, but the marks could not be stored: why
    std::vector<Schema::TableId> changed;  // the tables whose marks were stored
};
ExportOutcome ExportUpdateFile(ClassDB& db, const QString& path, Progress& progress = NoProgress::Shared());

// The message for texts that a record line cannot carry.
QString AlteredTextsMessage(const QStringList& altered);

}
