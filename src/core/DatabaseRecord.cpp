/*
 * Finds columns by name with a linear search and turns loosely typed values into text, doubles and
 * ints. In a record, setting a column that is already there replaces its value, because Column
 * searches before it adds. The typed getters of both classes fetch the QVariant first and pass it
 * to the static conversions, which read null as "", 0.0 or 0. A record set answers from the row
 * its cursor stands on, and with null past the end.
 */
#include "core/DatabaseRecord.h"

#include "core/Globals.h"

#include <QDateTime>

qsizetype DatabaseRecord::Find(const QString& name) const
{
    // Callers mostly spell a column as the table does: an exact match is cheap to find.
    for (size_t i = 0; i < cols_.size(); ++i)
        if (cols_[i].first == name)
            return static_cast<qsizetype>(i);
    // Reached only when no spelling matches exactly: with "Id" and "ID" both appended, "ID" finds
    // the second and "id" the first.
    for (size_t i = 0; i < cols_.size(); ++i)
        if (cols_[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<qsizetype>(i);
    return -1;
}

void DatabaseRecord::Column(const QString& name, const QVariant& value)
{
    const qsizetype i = Find(name);
    if (i >= 0)
        cols_[static_cast<size_t>(i)].second = value;
    else
        cols_.emplace_back(name, value);
}

bool DatabaseRecord::Has(const QString& name) const { return Find(name) >= 0; }

QVariant DatabaseRecord::Value(const QString& name) const
{
    const qsizetype i = Find(name);
    return i >= 0 ? cols_[static_cast<size_t>(i)].second : QVariant();
}

QString DatabaseRecord::Text(const QString& name) const { return TextOf(Value(name)); }
double DatabaseRecord::Double(const QString& name) const { return DoubleOf(Value(name)); }
int DatabaseRecord::Int(const QString& name) const { return IntOf(Value(name)); }

QStringList DatabaseRecord::Names() const
{
    QStringList names;
    for (const auto& [n, v] : cols_)
        names << n;
    return names;
}

QString DatabaseRecord::TextOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return Globals::Str(value.toDouble());
    case QMetaType::QDateTime:
        return Globals::SqlDateTime(value.toDateTime());
    default:
        return value.toString();
    }
}

double DatabaseRecord::DoubleOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return 0.0;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return value.toDouble();
    default:
        return Globals::Val(value.toString());
    }
}

int DatabaseRecord::IntOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool: {
        const qint64 v = value.toLongLong();
        // Clamped because a bare cast would wrap: a LongLong of 3000000000 gives 2147483647, not
        // -1294967296.
        return static_cast<int>(std::clamp<qint64>(v, INT32_MIN, INT32_MAX));
    }
    default:
        return Globals::ToInt(DoubleOf(value));
    }
}

QVariant RecordSet::ColumnValue(int position) const
{
    // Positions count from 1, so position 1 reads element 0. The upper bound comes from names_, so
    // each row must hold at least as many values as there are names.
    if (AtEnd() || position < 1 || position > FieldCount())
        return {};
    return rows_[row_][static_cast<size_t>(position - 1)];
}

QVariant RecordSet::Field(const QString& name) const
{
    if (AtEnd())
        return {};
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i] == name)
            return rows_[row_][static_cast<size_t>(i)];
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0)
            return rows_[row_][static_cast<size_t>(i)];
    return {};
}

DatabaseRecord RecordSet::Row() const
{
    DatabaseRecord rec;
    if (AtEnd())
        return rec;
    // Column merges names that differ at most in letter case: for a select returning "id" twice,
    // the record keeps the second value, while Field gives the first.
    for (int i = 0; i < names_.size(); ++i)
        rec.Column(names_[i], rows_[row_][static_cast<size_t>(i)]);
    return rec;
}
