#pragma once
// The question the merge of an update file asks when a row of the file carries the
// name of a stored row of the user's own that differs in content: keep the stored
// row, replace it, or register the file's row under another name. The merge asks
// through this interface; the name-conflict dialog answers it in the program, a
// fixed answer or a script in the benchmark and the tests.

#include "core/DatabaseRecord.h"
#include "core/Schema.h"

#include <QString>

#include <vector>

class ClassDB;

namespace Exchange {

enum class ConflictAnswer {
    Discard = 0,   // "Discard the new data": the stored row stays
    Replace = 2,   // "Replace the old record": the file's row is written over it
    Rename = -1,   // "Change name and register new data": the incoming record's Name holds the new name
};

class NameConflicts {
public:
    virtual ~NameConflicts() = default;
    // `existing` is the stored row, `incoming` the file's row; for Rename the answer
    // puts the new name into the incoming record's "Name" column.
    virtual ConflictAnswer Ask(Schema::TableId table, const DatabaseRecord& existing, DatabaseRecord& incoming) = 0;
};

// Whether a stored row of the table carries the name: a new name given in answer to a
// question must be free in the whole table (propellers of every size, gearboxes of
// every ratio).
bool NameTaken(ClassDB& db, Schema::TableId table, const QString& name);

// Answers every question alike (the headless merge).
class FixedConflictAnswer final : public NameConflicts {
public:
    explicit FixedConflictAnswer(ConflictAnswer answer) : answer_(answer) {}
    ConflictAnswer Ask(Schema::TableId, const DatabaseRecord&, DatabaseRecord&) override { return answer_; }
private:
    ConflictAnswer answer_;
};

// One line of the side-by-side listing of a conflict.
struct ConflictRow {
    QString field;
    QString existing;
    QString incoming;
    bool differs = false;  // the two texts differ, letter case ignored
};
// The columns the question lists for the table, in stored order, with both values as
// text (whole numbers as integers, numbers in the general number form written in the
// desktop's form, Globals::FormatTyped).
std::vector<ConflictRow> ConflictRows(Schema::TableId table, const DatabaseRecord& existing,
                                      const DatabaseRecord& incoming);
// Whether two rows of the table agree in every column the merge compares: texts with
// letter case ignored, whole numbers exactly, numbers within a relative 0.0001 of the
// stored value (a stored 0 only equals 0).
bool ContentIdentical(Schema::TableId table, const DatabaseRecord& incoming, const DatabaseRecord& existing);

} // namespace Exchange
