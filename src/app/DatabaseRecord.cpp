/*
 * Holds rows as named, loosely typed values and converts them on request. RecordSet reads its
 * current row by position or name, or copies it whole into a DatabaseRecord through Column. The
 * record's Text, Double and Int look a value up and pass it to the static converters, which turn
 * null and missing columns alike into an empty text or 0.
 */
#include "DatabaseRecord.h"

#include "Globals.h"

#include <QDateTime>

// Setting "MyID" after "myid" replaces the value but keeps the first spelling and position, so
// this never adds a name twice.
void DatabaseRecord::Column(const QString& name, const QVariant& value)
{
    for (auto& [n, v] : cols_) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    }
    cols_.emplace_back(name, value);
}

// Tells a missing column from one that holds null, which Value answers alike.
bool DatabaseRecord::Has(const QString& name) const
{
    for (const auto& [n, v] : cols_)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QVariant DatabaseRecord::Value(const QString& name) const
{
    for (const auto& [n, v] : cols_)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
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
        // Clamped before narrowing, so 3000000000 becomes 2147483647 instead of wrapping to a
        // negative number.
        return static_cast<int>(std::clamp<qint64>(v, INT32_MIN, INT32_MAX));
    }
    default:
        // Floating-point values and texts go through DoubleOf first, so a text is parsed as a
        // number before it is made whole.
        return Globals::ToInt(DoubleOf(value));
    }
}

// Positions count from 1: position 1 reads index 0, and 0 or FieldCount() + 1 gives a null value,
// as does a set past its last row.
QVariant RecordSet::ColumnValue(int position) const
{
    if (AtEnd() || position < 1 || position > FieldCount())
        return {};
    return rows_[row_][static_cast<size_t>(position - 1)];
}

QVariant RecordSet::Field(const QString& name) const
{
    if (AtEnd())
        return {};
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0)
            return rows_[row_][static_cast<size_t>(i)];
    return {};
}

// Where a select returns one name twice, the later value wins here, because Column overwrites,
// while Field returns the first: with myid 3 and then 7, Row holds 7 and Field gives 3. Past the
// last row the record has no columns.
DatabaseRecord RecordSet::Row() const
{
    DatabaseRecord rec;
    if (AtEnd())
        return rec;
    for (int i = 0; i < names_.size(); ++i)
        rec.Column(names_[i], rows_[row_][static_cast<size_t>(i)]);
    return rec;
}
