#pragma once
// A statement run step by step straight from the engine: a select's rows are read one
// at a time, only the current row held, and columns by position, converted as a
// record set converts them (DatabaseRecord::IntOf, DoubleOf, TextOf). Every statement
// of a document runs through one (its selects, writes and counts). A text with bound
// values is prepared once and kept by the document, so a pass that runs the same
// select or write for every drive or motor prepares it once; while a stream runs the
// kept statement, it is the stream's. A stream must end before its document closes.

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

class ClassDB;
struct sqlite3_stmt;

class RowStream {
public:
    // Runs `sql` with `params`. A statement that cannot run shows the engine's message
    // (when `report`; it is kept as the document's last error either way), and the
    // stream then has no rows and Failed() is true.
    RowStream(ClassDB& db, const QString& sql, const QVariantList& params = {}, bool report = true);
    ~RowStream();
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

    // Runs the select again, from its first row, with new values.
    void Rerun(const QVariantList& params);
    // Moves to the next row (the first one after a run); false at the end and on a
    // failure (the engine's message shown, Failed() true).
    bool Next();
    bool Failed() const { return failed_; }
    // Whether nothing was written through the document since the stream last moved
    // (Next). The engine hands out the current row as it was when the stream stepped
    // onto it, and an ended stream stays ended: writes made since show only in the
    // rows after the current one, and rows added before it are never seen.
    bool Unchanged() const;
    // Tells the stream that what was written since it last moved changed only rows it
    // has passed, and none of the columns it is ordered by: it counts as unchanged.
    void WrittenBehind();

    // The columns of the current row, counted from 0.
    int Columns() const;
    QString ColumnName(int column) const;
    // The engine's storage class of a value (its own codes).
    enum Class { Integer = 1, Float = 2, TextClass = 3, Blob = 4, Null = 5 };
    Class Type(int column) const;
    // A text is read whole, by its length (a NUL byte inside does not end it).
    QVariant Value(int column) const;
    int Int(int column) const;
    double Double(int column) const;
    QString Text(int column) const;

private:
    void Run(const QVariantList& params);
    void Fail(int code);

    ClassDB& db_;
    QString sql_;
    std::shared_ptr<void> statement_;  // the document's kept statement, or one of its own
    sqlite3_stmt* st_ = nullptr;
    bool failed_ = false;
    bool report_ = true;
    // The document's state when the stream last moved.
    unsigned long long movedGeneration_ = 0;
    long long movedChanges_ = 0;
};
