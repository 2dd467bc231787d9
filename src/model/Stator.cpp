#include "Stator.h"

#include "Globals.h"
#include "RecordIO.h"

namespace {
const QString Table = QStringLiteral("Stators");
}

Stator::Stator(ClassDB* database) : db(database) {}

bool Stator::S2DB() { return RecordIO::SaveRecord(*this, Table, &Stator::Stator2Rec); }

int Stator::DB2S(int newId) { return RecordIO::LoadRecord(*this, Table, newId, &Stator::Rec2Stator); }

void Stator::Rec2Stator(const DatabaseRecord& r)
{
    RecordIO::ReadHead(r, id, tbs, Name, Remarks);  // the columns "name" and "rem", letter case ignored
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
    RecordIO::WriteHead(r, id, tbs, Name, oneLine);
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
