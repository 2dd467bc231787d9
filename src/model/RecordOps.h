#pragma once
// Saving and deleting one record of a table, outside any window: the editors, the
// motor's delete and the import and merge use these.
//
//   Save: the name is required and unique within what makes a record unique; a row
//     received with an update (stored state above 3) is overwritten only after
//     "Do you really want to modify this database entry?" (asked through
//     DialogHost); inside the transaction that writes it, after the last answer, the
//     row is read again as stored (Record::TakeStoredNow: another program may have
//     written it while a question waited); the time stamp is set (unless the record
//     keeps its own); the record is inserted (id 0: the database gives the id) or
//     updated, with whatever the record's Store writes besides (the rows it owns, a
//     link back from another record), in one batch. A row written over keeps each
//     column whose stored value the record holds as it reads
//     (ClassDB::WritesOnlyChanges): what the user did not change is not rewritten from
//     what was read of it (a name cut at a NUL byte, a number read rounded).
//   Delete: the references move to the substitute (0 clears them), the rows the
//     record owns go (the table description's owner references, plus a hook), and
//     the row goes, in one batch.
// Each is one transaction: a failure leaves the database and the record object as
// they were (id and time stamp restored) and returns the cause, named once; the
// engine's messages are collected into it, not shown on their own, also those of the
// reads before the transaction (a row that cannot be read is never taken for one that
// is not there). Another program's lock on the file is a cause of its own (Locked): the
// caller says what stays and when it can be done. A success sends the change notice
// (RecordSaved, RecordDeleted); the windows never send them.

#include "core/Schema.h"

#include <QString>

#include <functional>

class ClassDB;
class QObject;

namespace RecordOps {

// The refusals of a name, as every window that takes a name words them.
QString EmptyNameMessage();
QString NameTakenMessage(const QString& name);

// What a save finds of the row it writes, read inside its transaction after the last answer.
enum class StoredNow {
    Write,            // the user's changes go onto it
    AskAgain,         // something the user changed was changed there too since it was last read,
                      // or the row is gone: nothing is written, the caller reads it and asks again
    NothingToWrite,   // nothing of the user's is left to write: nothing is written, no notice
};

// A record as the operations see it: its table, the record object's id, name and
// time stamp, and the hooks of its kind. ComponentEditor binds its record object;
// RecordOf binds a record class directly.
class Record {
public:
    virtual ~Record() = default;
    virtual Schema::TableId Table() const = 0;
    virtual int& Id() = 0;          // 0 for a record not stored yet
    virtual QString& Name() = 0;
    virtual QString& Ts() = 0;      // SQL date-time text of the last change
    // Writes the record object, inserting it when its id is 0 (the id then becomes the
    // one stored under); false when a write failed. Runs inside the save's batch, so
    // rows the record owns (a motor's points and drives) belong here too.
    virtual bool Store(ClassDB& db) = 0;
    // Checks of the save after the name's: the refusal, empty when the record may be saved.
    virtual QString Refusal() { return {}; }
    // Why Store returned false when no write failed (a check that needs what Store
    // computed, a motor's evaluation): the refusal; empty when a write failed.
    virtual QString StoreRefusal() { return {}; }
    // Whether the save stamps the record with the time (a motor's received row keeps its stamp).
    virtual bool TakesTimeStamp() { return true; }
    // The id of another record whose name (and whatever else makes a record unique)
    // the record would take; 0 when none. By default the same name in the table.
    virtual int OtherWithName(ClassDB& db);
    // The refusal of a name another record has: "<name> is already registered. ...".
    virtual QString NameTakenMessage();
    // Last changes of the record object before it is written (defaults of empty values).
    virtual void BeforeStore() {}
    // What the modify question says of the record (its name, the window that saves it)
    // and the window it stands over; none by default.
    virtual QString ModifyAbout() { return {}; }
    virtual QObject* AskedOver() { return nullptr; }
    // Inside the save's transaction, before the time stamp and Store: the row as stored
    // now taken under the record's changes (what the record holds as read takes what is
    // stored). By default the record is written as it is.
    virtual StoredNow TakeStoredNow(ClassDB& /*db*/) { return StoredNow::Write; }
    // Set once "Do you really want to modify this database entry?" was answered Yes: a
    // save of the same record tried again (StoredNow::AskAgain, after the question of a
    // value changed on both sides) does not ask it a second time.
    bool modifyAgreed = false;
};

// A record class bound as it is: members id, Name and ts, and its store (M2DB, ESC2DB, ...).
template <typename R>
class RecordOf final : public Record {
public:
    RecordOf(R& record, Schema::TableId table, bool (R::*store)()) : r_(record), table_(table), store_(store) {}
    Schema::TableId Table() const override { return table_; }
    int& Id() override { return r_.id; }
    QString& Name() override { return r_.Name; }
    QString& Ts() override { return r_.ts; }
    bool Store(ClassDB&) override { return (r_.*store_)(); }

private:
    R& r_;
    Schema::TableId table_;
    bool (R::*store_)();
};

struct Outcome {
    enum Status {
        Done,
        Refused,    // the record may not be saved so: no name, a field check failed
        NameTaken,  // another record has the name
        Declined,   // "No" to the modify question
        Failed,     // the database refused the write: nothing changed
        Changed,    // the row changed since it was last read (StoredNow::AskAgain): nothing written
        Unchanged,  // nothing of the user's to write (StoredNow::NothingToWrite): nothing written
        Locked,     // another program holds the file: nothing read or written can be trusted, nothing changed
    };
    Status status = Done;
    // The cause to show once (Refused, NameTaken, Failed); for Locked the cause within a
    // sentence (ClassDB::LockedText); empty otherwise.
    QString message;
    explicit operator bool() const { return status == Done; }
};

// Saves the record (see above). `linked`, when given, runs inside the same batch after
// the record was stored, with its id: a write that links another record to it.
Outcome Save(ClassDB& db, Record& record, const std::function<bool(ClassDB& db, int id)>& linked = {});

struct Deletion {
    Schema::TableId table;
    int id = 0;
    int substitute = 0;   // the record the references move to; 0 clears them
    int shownId = 0;      // the record the deleting window shows afterwards (for the notice)
    // Rows the record owns beyond the table description's, deleted inside the batch.
    std::function<bool(ClassDB& db, int id)> deleteOwned = {};
};

// Deletes the record (see above).
Outcome Delete(ClassDB& db, const Deletion& deletion);

}
