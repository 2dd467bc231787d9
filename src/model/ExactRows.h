#pragma once
// The rows of one table found by the exact values of some of their columns: a name,
// and for gearboxes and propellers their sizes as well. This is how an import or a
// merge learns whether a document holds a component already: texts compare as the
// engine's "=" does (letter case counts, "3S" is not "3S 2200"), numbers as the stored
// doubles. The table is read once, by one stream; rows written afterwards are told
// with Add.

#include "core/Schema.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class ClassDB;
class Progress;
class RowStream;

class ExactRows {
public:
    // Reads myid and `columns` (names of the table's columns) of every row of `table`.
    // A failed read leaves it empty (the engine's message has been shown) and Failed() true.
    // With `looks`, Stop is looked at every so many rows (the progress told it has reached
    // nothing more); once it is pressed the read ends, empty, and Stopped() is true.
    ExactRows(ClassDB& db, Schema::TableId table, QStringList columns, Progress* looks = nullptr);

    // The "select" of myid and the columns, for a stream whose current row gives a key
    // from column 1 on (KeyOf).
    QString Select() const;
    // The key of the values of the columns, in their order.
    QString Key(const QVariantList& values) const;
    // The key of a stream's current row whose columns from `first` on are the columns.
    QString KeyOf(const RowStream& row, int first) const;

    // The myid of the first row, by myid, whose columns hold the key; 0 when none does.
    int Find(const QString& key) const { return rows_.value(key, 0); }
    // A row written since the read; a key held already keeps its first row.
    void Add(const QString& key, int id);
    // Forgets a row added (a write undone).
    void Remove(const QString& key, int id);
    bool Failed() const { return failed_; }
    bool Stopped() const { return stopped_; }

private:
    Schema::TableId table_;
    QStringList columns_;
    std::vector<bool> numbers_;  // per column: compared as a number
    QHash<QString, int> rows_;
    bool failed_ = false;
    bool stopped_ = false;
};
