#include "Stator.h"

#include "Globals.h"
#include "RecordIO.h"

namespace {
const QString Table = QStringLiteral("Stators");
}

Stator::Stator(ClassDB* database) : db(database) {}

void Stator::S2DB()
{
    DatabaseRecord record;
    Stator2Rec(record);
    id = RecordIO::Save(db, Table, record, id);
}

int Stator::DB2S(int newId)
{
    id = RecordIO::LoadById(db, Table, newId, [this](const DatabaseRecord& r) { Rec2Stator(r); });
    return id;
}

void Stator::Rec2Stator(const DatabaseRecord& r)
{
    id = r.Int(QStringLiteral("myid"));
    tbs = r.Int(QStringLiteral("tbs"));
    Name = r.Text(QStringLiteral("name"));
    Remarks = r.Text(QStringLiteral("rem"));
    StatorDia = r.Double(QStringLiteral("StatorDia"));
    StatorH = r.Double(QStringLiteral("StatorH"));
    SlotL = r.Double(QStringLiteral("SlotL"));
    SlotWa = r.Double(QStringLiteral("SlotWa"));
    SlotWi = r.Double(QStringLiteral("SlotWi"));
    ToothW = r.Double(QStringLiteral("ToothW"));
    Teethpp = r.Int(QStringLiteral("Teethpp"));
    Turns = r.Double(QStringLiteral("turns"));
    WireDia = r.Double(QStringLiteral("WireDia"));
    WireCount = r.Int(QStringLiteral("Wirecount"));
    ts = RecordIO::ReadTs(r);
}

DatabaseRecord& Stator::Stator2Rec(DatabaseRecord& r) const
{
    QString oneLine = Remarks;
    oneLine.replace(QLatin1String("\r\n"), QLatin1String(" "));
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    r.IntegerColumn(QStringLiteral("myid"), id);
    r.IntegerColumn(QStringLiteral("tbs"), tbs);
    r.Column(QStringLiteral("Name"), Name);
    r.Column(QStringLiteral("Rem"), oneLine);
    r.DoubleColumn(QStringLiteral("StatorDia"), StatorDia);
    r.DoubleColumn(QStringLiteral("StatorH"), StatorH);
    r.DoubleColumn(QStringLiteral("SlotL"), SlotL);
    r.DoubleColumn(QStringLiteral("SlotWa"), SlotWa);
    r.DoubleColumn(QStringLiteral("SlotWi"), SlotWi);
    r.DoubleColumn(QStringLiteral("ToothW"), ToothW);
    r.IntegerColumn(QStringLiteral("Teethpp"), Teethpp);
    r.DoubleColumn(QStringLiteral("turns"), Turns);
    r.DoubleColumn(QStringLiteral("WireDia"), WireDia);
    r.IntegerColumn(QStringLiteral("Wirecount"), Globals::ToInt(WireCount));
    RecordIO::WriteTs(r, ts);
    return r;
}
