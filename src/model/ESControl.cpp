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
    id = RecordIO::LoadById(db, Table, newId, [this](const DatabaseRecord& r) { Rec2ESC(r); });
    return id;
}

void ESControl::ESC2DB()
{
    DatabaseRecord record;
    ESC2Rec(record);
    id = RecordIO::Save(db, Table, record, id);
}

void ESControl::Rec2ESC(const DatabaseRecord& r)
{
    id = r.Int(QStringLiteral("myid"));
    tbs = r.Int(QStringLiteral("tbs"));
    Name = r.Text(QStringLiteral("Name"));
    Src = r.Text(QStringLiteral("Rem"));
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
    r.IntegerColumn(QStringLiteral("myid"), id);
    r.IntegerColumn(QStringLiteral("tbs"), tbs);
    r.Column(QStringLiteral("Name"), Name);
    r.Column(QStringLiteral("Rem"), Src);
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
