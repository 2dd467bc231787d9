#pragma once
// A stator with its winding, table Stators (the winding calculator's record).

#include "core/DatabaseRecord.h"
#include "model/RecordIO.h"

#include <QString>

class ClassDB;

class Stator {
public:
    explicit Stator(ClassDB* db);

    QString Name;
    QString Remarks;       // may hold line ends; stored as one line
    double StatorDia = 0;  // mm
    double StatorH = 0;    // mm
    double SlotL = 0;      // mm, slot depth
    double SlotWa = 0;     // mm, outer slot width
    double SlotWi = 0;     // mm, inner slot width
    double ToothW = 0;     // mm
    int Teethpp = 0;       // teeth per phase
    double WireDia = 0;    // mm
    double WireCount = 0;  // wires in parallel (small integer column Wirecount)
    QString ts;
    int tbs = 0;
    int id = 0;
    ClassDB* db = nullptr;
    double Turns = 0;      // column turns

    // The columns of table Stators and the fields that hold them.
    static const RecordIO::Mapping<Stator>& Fields();
    bool S2DB();
    int DB2S(int id);
    // A row read elsewhere taken into the fields: one of the stator's four record
    // operations the design names (DB2S, S2DB, Rec2Stator, Stator2Rec), kept with them;
    // the program loads a stator by DB2S.
    void Rec2Stator(const DatabaseRecord& record);
    DatabaseRecord& Stator2Rec(DatabaseRecord& record) const;
};
