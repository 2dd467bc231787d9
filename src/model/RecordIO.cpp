#include "RecordIO.h"

#include "Globals.h"

namespace RecordIO {

QString ReadTs(const DatabaseRecord& record)
{
    const QDateTime time = Globals::ParseSqlDateTime(record.Text(QStringLiteral("ts")));
    return time.isValid() ? Globals::SqlDateTime(time) : QString();
}

void WriteTs(DatabaseRecord& record, const QString& ts)
{
    QDateTime time;
    if (!ts.isEmpty())
        time = Globals::ParseSqlDateTime(ts);
    if (!time.isValid())
        time = Globals::Now();
    record.DateColumn(QStringLiteral("ts"), time);
}

int Load(ClassDB* db, const QString& table, int id, DatabaseRecord& record)
{
    if (db == nullptr)
        return 0;
    return db->GetRecord(table, record, id);
}

int Save(ClassDB* db, const QString& table, DatabaseRecord& record, int id)
{
    if (db == nullptr)
        return 0;
    return db->SetRecord(table, record, id);
}

double PercentFactor(const QString& key)
{
    return (100.0 + Globals::Val(Globals::FromPrefs(key))) / 100.0;
}

}
