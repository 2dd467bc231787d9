#include "ESControl.h"

#include "Globals.h"
#include "RecordIO.h"

namespace {
const QString Table = QStringLiteral("ESC");
}

ESControl::ESControl(ClassDB* database) : db(database) {}

int ESControl::DB2ESC(int newId)
{
    if (newId < 1) {
        id = tbs = Lipomax = Lipomin = 0;
        Imax = Ipeak = NiMHmin = NiMHmax = Weight = R = 0;
        Name.clear();
        Src.clear();
        ts.clear();
        return 0;
    }
    return RecordIO::LoadRecord(*this, Table, newId, &ESControl::Rec2ESC);
}

bool ESControl::ESC2DB() { return RecordIO::SaveRecord(*this, Table, &ESControl::ESC2Rec); }

void ESControl::Rec2ESC(const DatabaseRecord& r)
{
    RecordIO::ReadHead(r, id, tbs, Name, Src);
    Imax = r.Double(QStringLiteral("Imax"));
    Ipeak = r.Double(QStringLiteral("Ipeak"));
    NiMHmin = r.Int(QStringLiteral("NiMHmin"));
    NiMHmax = r.Int(QStringLiteral("NiMHmax"));
    Lipomin = r.Int(QStringLiteral("LiPomin"));
    Lipomax = r.Int(QStringLiteral("LiPomax"));
    Weight = r.Double(QStringLiteral("Weight"));
    R = r.Double(QStringLiteral("R"));
    ts = RecordIO::ReadTs(r);
}

DatabaseRecord& ESControl::ESC2Rec(DatabaseRecord& r) const
{
    RecordIO::WriteHead(r, id, tbs, Name, Src);
    r.DoubleColumn(QStringLiteral("Imax"), Imax);
    r.DoubleColumn(QStringLiteral("Ipeak"), Ipeak);
    r.IntegerColumn(QStringLiteral("NiMHmin"), Globals::ToInt(NiMHmin));
    r.IntegerColumn(QStringLiteral("NiMHmax"), Globals::ToInt(NiMHmax));
    r.IntegerColumn(QStringLiteral("LiPomin"), Lipomin);
    r.IntegerColumn(QStringLiteral("LiPomax"), Lipomax);
    r.DoubleColumn(QStringLiteral("Weight"), Weight);
    r.DoubleColumn(QStringLiteral("R"), R);
    RecordIO::WriteTs(r, ts);
    return r;
}
