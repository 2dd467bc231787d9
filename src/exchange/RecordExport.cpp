#include "exchange/RecordExport.h"

#include "core/DatabaseRecord.h"
#include "core/Globals.h"
#include "core/Schema.h"

#include <QDateTime>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace Exchange {

QString CsvSafe(const QString& text)
{
    // A record line has no escapes: ";" would shift the fields and a line end
    // would split the line, so they become "," and a blank.
    QString t = text;
    t.replace(QLatin1Char(';'), QLatin1Char(','));
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

namespace {

QString IntegerText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return QString::number(v.toLongLong());
    const QString t = DatabaseRecord::TextOf(v);
    if (t.trimmed().isEmpty())
        return {};
    const double d = DatabaseRecord::DoubleOf(v);
    return std::isfinite(d) ? QString::number(static_cast<qint64>(d)) : QString();
}

// A time stamp as a record line holds it, "yyyy-MM-dd HH:mm:ss", from the forms the
// program reads (Globals::ParseSqlDateTime): the date and time as written, which no time
// zone moves (a local time that a clock change skips stays as stored); empty when it is none.
QString StampText(const QString& text)
{
    const QString t = text.trimmed();
    const QDate date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid() || (t.size() > 10 && t[10] != QLatin1Char(' ') && t[10] != QLatin1Char('T')))
        return {};
    QTime time(0, 0);
    if (t.size() > 10) {
        time = QTime::fromString(t.mid(11), QStringLiteral("HH:mm:ss"));
        if (!time.isValid() && t[10] == QLatin1Char(' '))
            time = QTime::fromString(t.mid(11), QStringLiteral("HH:mm"));
        if (!time.isValid())
            return {};
    }
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

QString DoubleText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
        return {};
    return Globals::Str(DatabaseRecord::DoubleOf(v));
}

} // namespace

void DB2CSV(ClassDB& db, const QString& table, const QString& select, int tbs, QTextStream& out, Progress& progress,
            QStringList* altered, const QVariantList& params)
{
    auto rs = db.GetRecordSet(select, params);
    if (!rs)
        return;
    const Schema::Table* described = Schema::Find(table);
    const std::span<const Schema::Related> related =
        described ? described->related : std::span<const Schema::Related>();
    // Per related group of a row: the id that selects its rows (myid, or the row's own column).
    std::vector<int> relatedIds(related.size());
    progress.Begin(rs->RecordCount(), table);
    int written = 0;
    for (; !rs->AtEnd() && !progress.Cancelled(); rs->MoveNext()) {
        QString line = QStringLiteral("v32;") + table;
        int myid = 0;
        std::fill(relatedIds.begin(), relatedIds.end(), 0);
        for (int i = 1; i <= rs->FieldCount(); ++i) {
            const QString name = rs->ColumnName(i);
            const QVariant v = rs->ColumnValue(i);
            QString value;
            if (i == 1) {
                myid = rs->Int(QStringLiteral("myid"));
                value = QString::number(myid);
            } else if (name.compare(QLatin1String("tbs"), Qt::CaseInsensitive) == 0) {
                value = QString::number(tbs);
            } else {
                for (size_t r = 0; r < related.size(); ++r)
                    if (related[r].way == Schema::Related::Referred
                        && name.compare(QLatin1String(related[r].column), Qt::CaseInsensitive) == 0)
                        relatedIds[r] = DatabaseRecord::IntOf(v);
                // Written as the column's declared type says; a column the description
                // lacks as text.
                const Schema::Column* column = described ? described->Find(name) : nullptr;
                const QString type = column ? QString::fromLatin1(column->type).toLower() : QString();
                if (column && column->exportText) {
                    value = QLatin1String(column->exportText);
                } else if (type == QLatin1String("smallint") || type == QLatin1String("integer")) {
                    value = IntegerText(v);
                } else if (type == QLatin1String("double")) {
                    value = DoubleText(v);
                } else if (type == QLatin1String("timestamp")) {
                    value = StampText(DatabaseRecord::TextOf(v));
                } else {
                    const QString text = DatabaseRecord::TextOf(v);
                    value = CsvSafe(text);
                    if (altered && value != text)
                        *altered << QStringLiteral("%1 \"%2\" (%3)")
                                        .arg(table, CsvSafe(rs->Text(QStringLiteral("Name"))).left(80), name);
                }
            }
            line += QLatin1Char(';') + value;
        }
        out << line << '\n';
        // The related rows, group by group; none of them has related rows of this table.
        for (size_t r = 0; r < related.size(); ++r) {
            const Schema::Related& group = related[r];
            const QString other = QLatin1String(group.table);
            QString where;
            int id = 0;
            if (group.way == Schema::Related::Referring) {
                where = QLatin1String(group.column);
                id = myid;
            } else if (relatedIds[r] > group.above) {
                where = QStringLiteral("myid");
                id = relatedIds[r];
            } else {
                continue;
            }
            DB2CSV(db, other, QStringLiteral("Select * from ") + other + QStringLiteral(" where ") + where + QStringLiteral("=?"),
                   Schema::Tbs::RelatedLine, out, NoProgress::Shared(), altered, {id});
        }
        progress.Step(++written, QString::number(myid));
    }
}

} // namespace Exchange
