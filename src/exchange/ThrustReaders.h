#pragma once
// The readers of collected static-thrust data: from the bytes of a web page, a thrust
// report or a Tolva CSV file to rows of the collection window's list (ThrustData::Cells,
// every cell text). Each row takes the altitude and temperature given. They read
// whatever they are given to its end and never fail: a source that is no text, and
// overlong lines, give messages naming the source and the line. A report or Tolva file
// the user picks is read line by line (ReadFile), its rows handed on as they are read.
//
// The web page (a thrust table): lines of HTML; a table starts on a line with
// "<TABLE"; its heading row (a line with the row marker <TR bgcolor="#FFFFE0">)
// holds "Luftschraube" and later "Schub [N]" in cell text on lines of their own; each
// data row is the row marker line and then one cell per line: the description
// (name, size "10x7", "M=8" for a folding hub), a cell not used, the speed in rpm
// and the thrust in newtons. Markers match in any letter case. A description with
// "Leerlauf" (the idle reading) is passed over. A page without such a table says so.
//
// The thrust report: blank-separated fields; 1 thrust in grams (a data line only when
// it is written as a number), 2 speed; the pitch field is the first of fields 8 to 10
// beginning with "x", the diameter the field before it, the name the fields after it up
// to one containing "AXI" (searched to field 13).
//
// The Tolva CSV file: ";"-separated fields; 2 the propeller (the text after its first
// blank), 3 diameter, 4 pitch, 8 speed, 11 thrust in grams. Every line gives a row.

#include "model/ThrustData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class Progress;

namespace ThrustReaders {

// A row whose number cells (size, speed, thrust) hold a text that is not a number is
// left out, with a message naming the source, the line and the cell; after 20 such
// messages one more says that further lines were left out. A Tolva CSV file's numbers are
// read by the desktop's convention (Globals::ValTyped); a web table's sizes and thrusts
// with "." as decimal point; a thrust report's, and a web table's speeds, by none, so that
// a number whose meaning depends on the convention ("1,250", "8.450") is such a text. A
// report line whose thrust field is written as a number that cannot be read is a data
// line, and is left out so. The numbers of a row kept are written in the desktop's form
// (ThrustData::NumberText).

// Grams per newton of the thrust tables.
inline constexpr double GramsPerNewton = 101.971623;

struct Result {
    std::vector<ThrustData::Cells> rows;
    QStringList messages;
    int refusedLines = 0;   // lines left out for a number cell that is no number
};

Result ReadWebTable(const QByteArray& page, const QString& source, const QString& alt, const QString& temp);

// A thrust report or Tolva CSV file read from its path, line by line: each row goes to
// `take` as its line is read, so that only the line in hand is held. `progress` is begun
// with the file's size under `headline` and stepped as it is read; a Stop ends the
// reading after the line in hand (the rows taken stay taken). A file with binary data
// gives no row: `binary` tells that the rows taken before it are to be dropped.
enum class FileKind { Report, TolvaCsv };
struct FileResult {
    bool opened = false;
    bool binary = false;
    bool stopped = false;
    int rows = 0;
    QStringList messages;
    int refusedLines = 0;   // lines left out for a number cell that is no number
};
FileResult ReadFile(FileKind kind, const QString& path, const QString& source, const QString& alt,
                    const QString& temp, const std::function<void(const ThrustData::Cells&)>& take, Progress& progress);

// The text of an HTML line without its tags: the text runs joined, blanks in front of
// a run dropped; the line's last character is never taken (a cell line ends with ">").
QString ExtractHTML(const QString& line);
// A row from a thrust table's description: name, diameter, pitch and hub, each number
// as the description writes it ("0" for a size it lacks); the reader reads them.
ThrustData::Cells ExtractParts(const QString& description);

}
