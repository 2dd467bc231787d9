/*
 * Holds the parts of the record mapping that do not depend on the record class: time-stamp and
 * text conversion, select text, id checks and the final save. Time stamps pass through TimestampOf
 * when read and TsValue when written, and both let text already in SQL form through unparsed. The
 * functions keep no state between calls.
 */
#include "model/RecordIO.h"

#include "core/ClassDB.h"
#include "core/Globals.h"
#include "core/Schema.h"

#include <QDate>

#include <cmath>
#include <limits>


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
        // Five fixed positions must hold separators; each one met moves on to the next number, so
        // field ends at 5 and stays inside v.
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
    // Digits alone cannot give negative numbers, so upper bounds suffice for the time; QDate
    // rejects days such as 30 February.
    return QDate::isValid(v[0], v[1], v[2]) && v[3] < 24 && v[4] < 60 && v[5] < 60;
}

} // namespace

QString TimestampOf(const QString& text)
{
    if (IsSqlDateTime(text))
        return text;
    const QDateTime time = Globals::ParseSqlDateTime(text);
    return time.isValid() ? Globals::SqlDateTime(time) : QString();
}

void WriteTs(DatabaseRecord& record, const QString& column, const QString& ts) { record.Column(column, TsValue(ts)); }

QVariant TsValue(const QString& ts)
{
    if (IsSqlDateTime(ts))
        return ts;  // already the text the column holds
    QDateTime time;
    if (!ts.isEmpty())
        time = Globals::ParseSqlDateTime(ts);
    // Both empty text and text that does not parse end here and get the current time.
    if (!time.isValid())
        time = Globals::Now();
    return time;
}

int WholeOf(double value) { return Globals::ToInt(value); }

QString OneLine(const QString& text)
{
    QString line = text;
    // The pair goes first; otherwise "a\r\nb" would get two blanks instead of one.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

bool IsKept(const QString& table)
{
    const Schema::Table* t = Schema::Find(table);
    // A table the schema does not know counts as not kept.
    return t != nullptr && t->kept;
}

QString SelectText(const QString& table, const QStringList& columns)
{
    QStringList quoted;
    for (const QString& column : columns)
        quoted << QLatin1Char('"') + column + QLatin1Char('"');
    return QStringLiteral("select ") + quoted.join(QLatin1Char(',')) + QStringLiteral(" from \"") + table
        + QLatin1Char('"');
}

std::optional<int> RowId(const RowStream& row, int column)
{
    switch (row.Type(column)) {
    case RowStream::Integer:
    case RowStream::Float: {
        const double id = row.Double(column);
        // 7.0 gives 7 and 7.5 gives none. The range is tested before the cast, since casting a
        // double outside int is undefined.
        if (id == std::floor(id) && id >= std::numeric_limits<int>::min() && id <= std::numeric_limits<int>::max())
            return static_cast<int>(id);
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

int Save(ClassDB* db, const QString& table, DatabaseRecord& record, int id, const QStringList& kept)
{
    // SaveRecord takes 0 as failure and leaves the object's id alone.
    if (db == nullptr)
        return 0;
    return db->SetRecord(table, record, id, kept);
}


}
