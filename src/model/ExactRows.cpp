/*
 * Builds an in-memory index from the exact values of chosen columns to a row's myid. The
 * constructor notes which columns count as numbers, then streams the table once and enters its
 * rows with Add. Keys for a lookup and keys of streamed rows both come from Key, so equal values
 * give equal text.
 */
#include "model/ExactRows.h"

#include "core/ClassDB.h"
#include "core/DatabaseRecord.h"
#include "core/Progress.h"
#include "core/RowStream.h"
#include "core/Threads.h"

#include <algorithm>

namespace {

const QChar Separator(0x1f);

bool IsNumberType(const char* type)
{
    const QString t = QString::fromLatin1(type).toLower();
    return t == QLatin1String("double") || t == QLatin1String("integer") || t == QLatin1String("smallint");
}

// The leading letter keeps the text "5" (t5) apart from the number 5 (n5).
QString Part(const QVariant& value, bool number)
{
    // Numbers as the shortest text that reads back as the same double; texts as they are.
    if (number)
        return QStringLiteral("n") + QString::number(DatabaseRecord::DoubleOf(value), 'g', 17);
    return QStringLiteral("t") + DatabaseRecord::TextOf(value);
}

}

ExactRows::ExactRows(ClassDB& db, Schema::TableId table, QStringList columns, Progress* looks)
    : table_(table), columns_(std::move(columns))
{
    constexpr int RowsBetweenLooks = 256;
    const Schema::Table& description = Schema::Of(table_);
    for (const QString& column : columns_) {
        const Schema::Column* c = description.Find(column);
        numbers_.push_back(c && IsNumberType(c->type));
    }
    // Room for about every row at once: a growing table of many keys, made again twice as
    // large, would hold up the looks.
    {
        // Ids 10 to 500 reserve 491 places; an empty table gives no integer here, so nothing is
        // reserved.
        RowStream span(db, QStringLiteral("select max(rowid) - min(rowid) from ") + Schema::NameOf(table_));
        if (span.Next() && span.Type(0) == RowStream::Integer)
            rows_.reserve(static_cast<qsizetype>(std::clamp<qint64>(span.Value(0).toLongLong() + 1, 0, 1 << 22)));
    }
    RowStream rows(db, Select() + QStringLiteral(" order by myid"));
    for (int read = 1; rows.Next(); ++read) {
        const int id = rows.Int(0);
        // Find answers 0 for no match, so ids of 0 or less stay out.
        if (id > 0)
            Add(KeyOf(rows, 1), id);  // of equal keys the first row counts, as a select finds it
        if (looks && read % RowsBetweenLooks == 0) {
            looks->Step(0, QString());
            if (looks->Cancelled()) {
                stopped_ = true;
                // The member is set to an empty table after the hand-over, so Find answers 0 after
                // a stop.
                Threads::LetGo(std::move(rows_));
                rows_ = {};
                return;
            }
        }
    }
    failed_ = rows.Failed();
}

QString ExactRows::Select() const
{
    QStringList names{QStringLiteral("myid")};
    // Every name must be a column of the table, because the result of Find is used at once.
    for (const QString& column : columns_)
        names << Schema::Of(table_).Find(column)->name;
    return QStringLiteral("select ") + names.join(QLatin1Char(',')) + QStringLiteral(" from ")
        + Schema::NameOf(table_);
}

// The values "X" and 2.5 give tX, the separator, then n2.5; values beyond the known columns are
// ignored.
QString ExactRows::Key(const QVariantList& values) const
{
    QString key;
    for (qsizetype i = 0; i < values.size() && i < qsizetype(numbers_.size()); ++i) {
        if (i > 0)
            key += Separator;
        key += Part(values[i], numbers_[size_t(i)]);
    }
    return key;
}

QString ExactRows::KeyOf(const RowStream& row, int first) const
{
    QVariantList values;
    for (int i = 0; i < columns_.size(); ++i)
        values << row.Value(first + i);
    return Key(values);
}

void ExactRows::Add(const QString& key, int id)
{
    if (!rows_.contains(key))
        rows_.insert(key, id);
}

void ExactRows::Remove(const QString& key, int id)
{
    // Add never entered an undone duplicate, so its id differs here and the first row keeps its
    // key.
    if (rows_.value(key) == id)
        rows_.remove(key);
}
