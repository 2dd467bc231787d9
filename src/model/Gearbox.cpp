#include "Gearbox.h"

#include "Globals.h"
#include "RecordIO.h"

namespace {
const QString Table = QStringLiteral("Gear");
}

Gearbox::Gearbox(ClassDB* database) : db(database) {}

int Gearbox::DB2G(int newId)
{
    id = RecordIO::LoadById(db, Table, newId, [this](const DatabaseRecord& r) { Rec2Gear(r); });
    return id;
}

void Gearbox::G2DB()
{
    DatabaseRecord record;
    Gear2Rec(record);
    id = RecordIO::Save(db, Table, record, id);
}

void Gearbox::Rec2Gear(const DatabaseRecord& r)
{
    id = r.Int(QStringLiteral("myid"));
    tbs = r.Int(QStringLiteral("tbs"));
    Name = r.Text(QStringLiteral("Name"));
    Src = r.Text(QStringLiteral("Rem"));
    ratio = r.Double(QStringLiteral("ratG"));
    eta = r.Double(QStringLiteral("EtaG"));
    stages = r.Int(QStringLiteral("Stages"));
    weight = r.Double(QStringLiteral("weight"));
    ts = RecordIO::ReadTs(r);
}

DatabaseRecord& Gearbox::Gear2Rec(DatabaseRecord& r) const
{
    r.IntegerColumn(QStringLiteral("myid"), id);
    r.IntegerColumn(QStringLiteral("tbs"), tbs);
    r.Column(QStringLiteral("Name"), Name);
    r.Column(QStringLiteral("Rem"), Src);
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
