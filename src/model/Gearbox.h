#pragma once
// A gearbox of table Gear; row 1 is the built-in " Direct drive".

#include "core/DatabaseRecord.h"
#include "model/RecordIO.h"

#include <QString>

class ClassDB;

class Gearbox {
public:
    explicit Gearbox(ClassDB* db);

    int id = 0;            // myid; 1 is the direct drive
    double eta = 0;        // efficiency as a fraction (0.95 for 95 %)         column EtaG
    double ratio = 0;      // reduction: motor speed over output speed; 1 direct   column ratG
    QString Name;
    int stages = 0;        // column Stages
    int tbs = 0;
    double weight = 0;     // g
    QString ts;
    QString Src;           // remarks and source, column Rem
    ClassDB* db = nullptr;

    // The columns of table Gear and the fields that hold them.
    static const RecordIO::Mapping<Gearbox>& Fields();
    int DB2G(int id);
    bool G2DB();
    // A row read elsewhere taken into the fields: one of the gearbox's four record
    // operations the design names (DB2G, G2DB, Rec2Gear, Gear2Rec), kept with them; the
    // program loads a gearbox by DB2G.
    void Rec2Gear(const DatabaseRecord& record);
    DatabaseRecord& Gear2Rec(DatabaseRecord& record) const;
    // " Direct drive" for ratio 1, else ShownName of the name (or "Standard") as windows
    // show names (ShownText::Isolated).
    QString Fullname() const;
    // The name a gearbox is shown by: the name as it is given (as stored for a protocol's
    // line, through ShownText::Isolated for a window), " ", the ratio in the desktop's
    // form (Globals::FormatTyped: "3,7" on a German desktop) and ":1".
    static QString ShownName(const QString& name, double ratio);
};
