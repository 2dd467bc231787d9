#include "RecordIO.h"

#include "Globals.h"

#include <QDate>


namespace RecordIO {

namespace {

// Whether the text already is SQL date-time text of a real date and time, the way
// every row written by the program holds it. Checked by hand: parsing with the
// local time zone costs more than the rest of loading a record.
bool IsSqlDateTime(const QString& t)
{
    if (t.size() != 19)
        return false;
    int v[6] = {};
    int field = 0;
    for (qsizetype i = 0; i < 19; ++i) {
        const QChar c = t[i];
        const char separator = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : 0;
        if (separator != 0) {
            if (c != QLatin1Char(separator))
                return false;
            ++field;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            v[field] = v[field] * 10 + (c.unicode() - '0');
        } else {
            return false;
        }
    }
    return QDate::isValid(v[0], v[1], v[2]) && v[3] < 24 && v[4] < 60 && v[5] < 60;
}

} // namespace

QString ReadTs(const DatabaseRecord& record)
{
    const QString text = record.Text(QStringLiteral("ts"));
    if (IsSqlDateTime(text))
        return text;
    const QDateTime time = Globals::ParseSqlDateTime(text);
    return time.isValid() ? Globals::SqlDateTime(time) : QString();
}

void WriteTs(DatabaseRecord& record, const QString& ts)
{
    if (IsSqlDateTime(ts)) {
        record.Column(QStringLiteral("ts"), ts);  // already the text the column holds
        return;
    }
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
    static const QStringList shared = {QStringLiteral("Batteries"), QStringLiteral("ESC"), QStringLiteral("Gear"),
                                       QStringLiteral("Props")};
    if (shared.contains(table))
        return db->GetRecordKept(table, record, id);
    return db->GetRecord(table, record, id);
}

int Save(ClassDB* db, const QString& table, DatabaseRecord& record, int id)
{
    if (db == nullptr)
        return 0;
    return db->SetRecord(table, record, id);
}

void ReadHead(const DatabaseRecord& r, int& id, int& tbs, QString& name, QString& remarks)
{
    id = r.Int(QStringLiteral("myid"));
    tbs = r.Int(QStringLiteral("tbs"));
    name = r.Text(QStringLiteral("Name"));
    remarks = r.Text(QStringLiteral("Rem"));
}

void WriteHead(DatabaseRecord& r, int id, int tbs, const QString& name, const QString& remarks)
{
    r.IntegerColumn(QStringLiteral("myid"), id);
    r.IntegerColumn(QStringLiteral("tbs"), tbs);
    r.Column(QStringLiteral("Name"), name);
    r.Column(QStringLiteral("Rem"), remarks);
}

}
