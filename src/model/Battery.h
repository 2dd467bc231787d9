#pragma once
// A battery pack of table Batteries; row 1 is the constant-voltage supply.

#include "core/DatabaseRecord.h"
#include "model/RecordIO.h"

#include <QString>

class ClassDB;

class Battery {
public:
    explicit Battery(ClassDB* db);

    double Capacity = 0;   // mAh
    int cells = 0;         // cells in series, set by the drive from its voltage; not stored
    int id = 0;            // myid; 1 is the constant-voltage supply
    double Imax = 0;       // A, continuous
    double Ipeak = 0;      // A, short-time
    QString Name;
    double Ri = 0;         // mOhm per cell
    double U = 0;          // V of the supply, set by the drive; not stored
    double Volt = 0;       // V per cell
    double Weight = 0;     // g
    int tbs = 0;
    double ExcIpeak = 0;   // allowed excess of Ipeak, (100 + percent)/100, set by the drive; not stored
    QString ts;
    QString Src;           // remarks and source, column Rem
    ClassDB* db = nullptr;

    // The columns of table Batteries and the fields that hold them.
    static const RecordIO::Mapping<Battery>& Fields();
    bool Bat2DB();
    // Loads row `id`; a missing row leaves the fields as they were.
    int DB2Bat(int id);
    // Terminal voltage at current I (A): cells*(Volt - Ri*I/1000) for a pack, else U.
    double GetU(double I) const;
    // Ohm by which GetU falls per ampere: cells*Ri/1000 for a pack, 0 for the supply.
    double SourceResistance() const;
    // A row read elsewhere taken into the fields: one of the battery's four record
    // operations the design names (DB2Bat, Bat2DB, Rec2Bat, Bat2Rec), kept with them; the
    // program loads a battery by DB2Bat.
    void Rec2Bat(const DatabaseRecord& record);
    // The highest current the supply allows: Ipeak*ExcIpeak for a pack with Ipeak, else 999999.
    double GetImax() const;
    DatabaseRecord& Bat2Rec(DatabaseRecord& record) const;
};
