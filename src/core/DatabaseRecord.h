#pragma once
// A set of values under column names (letter case ignored), the unit in which
// rows move between the database and the record classes, and the record set a
// select returns.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class DatabaseRecord {
public:
    // Sets a column's value: a QString, an integer, a double, a QDateTime or a null QVariant.
    void Column(const QString& name, const QVariant& value);
    void IntegerColumn(const QString& name, qint64 value) { Column(name, QVariant(value)); }
    void DoubleColumn(const QString& name, double value) { Column(name, QVariant(value)); }
    void BooleanColumn(const QString& name, bool value) { Column(name, QVariant(qint64(value ? 1 : 0))); }
    void DateColumn(const QString& name, const QDateTime& value) { Column(name, QVariant(value)); }

    // Adds a column the record is known not to hold yet (the columns of one table row):
    // no search. Use Column() when in doubt.
    void AppendNew(const QString& name, const QVariant& value) { cols_.emplace_back(name, value); }

    bool Has(const QString& name) const;
    // The stored value; a null QVariant when the record does not hold the column.
    QVariant Value(const QString& name) const;
    // The value as text: "" for an absent or null value, numbers in "." form that read back exactly.
    QString Text(const QString& name) const;
    // The value as a number: text is read by its leading number; absent or empty gives 0.
    double Double(const QString& name) const;
    int Int(const QString& name) const;
    // True exactly when the column holds 1.
    bool Bool(const QString& name) const { return Int(name) == 1 && Double(name) == 1.0; }

    QStringList Names() const;
    int Size() const { return static_cast<int>(cols_.size()); }
    void Clear() { cols_.clear(); }

    // Conversions shared with RecordSet.
    static QString TextOf(const QVariant& value);
    static double DoubleOf(const QVariant& value);
    static int IntOf(const QVariant& value);

private:
    // Position of a column (letter case ignored), -1 when absent.
    qsizetype Find(const QString& name) const;

    std::vector<std::pair<QString, QVariant>> cols_;
};

// The rows of one select, held in memory, read forward like a cursor.
class RecordSet {
public:
    RecordSet() = default;
    RecordSet(QStringList names, std::vector<std::vector<QVariant>> rows)
        : names_(std::move(names)), rows_(std::move(rows)) {}

    bool AtEnd() const { return row_ >= rows_.size(); }
    void MoveNext() { if (row_ < rows_.size()) ++row_; }
    int RecordCount() const { return static_cast<int>(rows_.size()); }
    int FieldCount() const { return static_cast<int>(names_.size()); }
    // Columns by position, counted from 1.
    QString ColumnName(int position) const { return names_.value(position - 1); }
    QVariant ColumnValue(int position) const;
    // Columns by name, letter case ignored; absent columns read as null.
    QVariant Field(const QString& name) const;
    QString Text(const QString& name) const { return DatabaseRecord::TextOf(Field(name)); }
    double Double(const QString& name) const { return DatabaseRecord::DoubleOf(Field(name)); }
    int Int(const QString& name) const { return DatabaseRecord::IntOf(Field(name)); }
    // The current row as a record.
    DatabaseRecord Row() const;

private:
    QStringList names_;
    std::vector<std::vector<QVariant>> rows_;
    size_t row_ = 0;
};
