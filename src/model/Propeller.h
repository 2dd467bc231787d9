#pragma once
// A propeller of table Props with its thrust and power laws:
//   static thrust (g) = pa*(n/1000)^pb * rho/RhoThr
//   power (W)         = pc*(n/1000)^pd * rho/RhoPwr
// n in rpm, rho the air density of the computation, RhoThr and RhoPwr the
// densities at which the two laws were measured (derived when loaded).

#include "core/DatabaseRecord.h"
#include "model/RecordIO.h"

#include <QString>

#include <vector>

class ClassDB;

class Propeller {
public:
    explicit Propeller(ClassDB* db);

    double pa = 0;         // g, thrust at 1000 rpm       column a
    double pb = 0;         // thrust exponent             column b
    double pc = 0;         // W, power at 1000 rpm        column c
    double pd = 0;         // power exponent              column d
    double AltPwr = 0;     // m (integer column)
    double AltThr = 0;     // m (integer column)
    bool bookmarked = false;  // column match
    double Dia = 0;        // inch
    bool Folder = false;   // folding propeller
    double Hub = 0;        // mm, hub size of a folding propeller
    int id = 0;
    int maxn = 0;          // rpm, permitted speed (SetMaxn); not stored
    int MaxRPM = 0;        // rpm, maker's limit; 0 none
    double n100W = 0;      // rpm at 100 W
    double n10N = 0;       // rpm at 10 N of thrust
    QString Name;
    double Pitch = 0;      // inch
    double RhoPwr = 0;     // kg/m^3, derived at load
    QString SrcPwr;        // column srcPwr
    QString SrcThr;        // column srcThr
    double TmpPwr = 0;     // deg C
    double TmpThr = 0;     // deg C
    double RhoThr = 0;     // kg/m^3, derived at load
    int tbs = 0;
    QString ts;
    int Rely = 0;          // confidence of the power constants, 0..100
    ClassDB* db = nullptr;

    // The columns of table Props and the fields that hold them.
    static const RecordIO::Mapping<Propeller>& Fields();
    int DB2P(int id);
    bool P2DB();
    // A row read elsewhere taken into the fields, then maxn, RhoThr and RhoPwr derived:
    // one of the propeller's four record operations the design names (DB2P, P2DB, Rec2P,
    // Prop2Rec), kept with them; the program loads a propeller by DB2P.
    void Rec2P(const DatabaseRecord& record);
    // maxn, RhoThr and RhoPwr from the columns read.
    void Derive();
    // maxn from MaxRPM (or 144000/Dia) raised by `excessPercent` (the drive's setting;
    // a row is read with none).
    void SetMaxn(double excessPercent = 0);
    // "<Dia>x<Pitch> <Name>", with " <Hub>mm" for a folding propeller, as a window shows
    // it: ShownName of the name as windows show names (ShownText::Isolated).
    QString FullName() const;
    // "<Dia>x<Pitch> <Name>", the same way.
    QString SizeName() const;
    // The name a propeller is shown by: "<dia>x<pitch> " before the name where `sized`,
    // and " <hub>mm" after it for a folding propeller. The numbers are written in the
    // desktop's form (Globals::FormatTyped: "10x4,7" on a German desktop), the name as it
    // is given: as stored for a protocol's line or a comparison, through
    // ShownText::Isolated for a window.
    static QString ShownName(const QString& name, double dia, double pitch, bool sized, bool folder, double hub);
    DatabaseRecord& Prop2Rec(DatabaseRecord& record) const;
    // Fits value = factor*(speed/1000)^exponent to the pairs. `exponent` brings the
    // starting exponent and keeps it unless the fitted slope lies within 15 % of it.
    // Pairs with a speed or value not above 0 are left out. Returns the highest index
    // of `speeds`; with no usable pair factor and exponent are unchanged.
    static int CalcConstants(const std::vector<double>& speeds, const std::vector<double>& values,
                             double& factor, double& exponent);
};
