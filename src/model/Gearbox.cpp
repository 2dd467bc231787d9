#include "Gearbox.h"

#include "Globals.h"
#include "RecordIO.h"

namespace {
const QString Table = QStringLiteral("Gear");
}

Gearbox::Gearbox(ClassDB* database) : db(database) {}

int Gearbox::DB2G(int newId) { return RecordIO::LoadRecord(*this, Table, newId, &Gearbox::Rec2Gear); }

bool Gearbox::G2DB() { return RecordIO::SaveRecord(*this, Table, &Gearbox::Gear2Rec); }

void Gearbox::Rec2Gear(const DatabaseRecord& r)
{
    RecordIO::ReadHead(r, id, tbs, Name, Src);
    ratio = r.Double(QStringLiteral("ratG"));
    eta = r.Double(QStringLiteral("EtaG"));
    stages = r.Int(QStringLiteral("Stages"));
    weight = r.Double(QStringLiteral("weight"));
    ts = RecordIO::ReadTs(r);
}

DatabaseRecord& Gearbox::Gear2Rec(DatabaseRecord& r) const
{
    RecordIO::WriteHead(r, id, tbs, Name, Src);
    r.DoubleColumn(QStringLiteral("ratG"), ratio);
    r.DoubleColumn(QStringLiteral("EtaG"), eta);
    r.IntegerColumn(QStringLiteral("Stages"), stages);
    r.DoubleColumn(QStringLiteral("weight"), weight);
    RecordIO::WriteTs(r, ts);
    return r;
}

QString Gearbox::Fullname() const
{
    if (ratio == 1.0)
        return QStringLiteral(" Direct drive");
    const QString name = Name.isEmpty() ? QStringLiteral("Standard") : Name;
    return name + QLatin1Char(' ') + Globals::Str(ratio) + QStringLiteral(":1");
}
