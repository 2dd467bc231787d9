#pragma once
// An electronic speed controller of table ESC.

#include "core/DatabaseRecord.h"
#include "model/RecordIO.h"

#include <QString>

class ClassDB;

class ESControl {
public:
    explicit ESControl(ClassDB* db);

    int id = 0;            // myid; 0 for no controller
    double Imax = 0;       // A, continuous
    double Ipeak = 0;      // A, short-time
    int Lipomax = 0;       // cells, column LiPomax
    int Lipomin = 0;       // cells, column LiPomin
    double NiMHmax = 0;    // cells (small integer column)
    double NiMHmin = 0;    // cells (small integer column)
    double R = 0;          // mOhm
    double Weight = 0;     // g
    QString Name;
    int tbs = 0;
    QString ts;
    QString Src;           // remarks and source, column Rem
    ClassDB* db = nullptr;

    // The columns of table ESC and the fields that hold them.
    static const RecordIO::Mapping<ESControl>& Fields();
    // An id below 1 empties the controller without reading and returns 0.
    int DB2ESC(int id);
    bool ESC2DB();
    // A row read elsewhere taken into the fields: one of the controller's four record
    // operations the design names (DB2ESC, ESC2DB, Rec2ESC, ESC2Rec), kept with them; the
    // program loads a controller by DB2ESC.
    void Rec2ESC(const DatabaseRecord& record);
    DatabaseRecord& ESC2Rec(DatabaseRecord& record) const;
};
