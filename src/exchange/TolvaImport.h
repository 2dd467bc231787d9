#pragma once
// The import of a Tolva collection file into table TolvaData: every line of the file
// is one test run (";"-separated, no header handling), written as one row. The whole
// file is one transaction: a Stop or a failure leaves all of its rows out. The file is
// read line by line (TextLines::FileLines): only the line in hand is held.

#include <QByteArray>
#include <QString>
#include <QStringList>

class ClassDB;
class Progress;

class ClassTolvaData {
public:
    // The fields of one line: 1 motor, 2 propeller, 3 diameter, 4 pitch (inches),
    // 5 volts, 6 amperes, 8 rpm, 11 thrust (grams), 15 notes. Numbers are read by the
    // desktop's convention (Globals::ValTyped): on a German desktop "1,250" is 1.25 and
    // "12.000" no number; an empty field gives 0.
    QString Motorname, Propname;
    double Dia = 0, Pitch = 0, Volts = 0, Amps = 0, rpm = 0, Thrust = 0;
    QString Notes;
    // Reads a line; the refusal of its first number field that holds a text that is not
    // a number, naming `where` (the file and line) and the field; empty when it is read.
    QString FromLine(const QString& line, const QString& where = {});

    // A line with a number field that is no number is left out, with a message naming
    // the file, the line and the field; the other lines are imported.
    struct Result {
        int count = 0;          // lines read (and rows written when stored)
        int leftOut = 0;        // lines left out for a number field that is no number
        bool stored = false;    // the rows are in the document
        bool stopped = false;   // the user stopped the import: nothing was written
        QStringList motors;     // the motor names of the first MotorsListed rows that have one, in file order
        int moreMotors = 0;     // rows with a motor name after those
        QStringList messages;   // problems of the file or the document, for the user
    };
    static constexpr int MotorsListed = 1000;
    // Imports the file at `path`; `source` names it in messages. `progress` is begun with
    // the file's size and stepped as its lines are read, then begun again for the storing
    // of the rows, one step, which a Stop heard until it begins leaves out too.
    static Result CSV2DB(ClassDB& db, const QString& path, const QString& source, Progress& progress);
};
