#include "model/RecordOps.h"

#include "core/ChangeNotices.h"
#include "core/ClassDB.h"
#include "core/DatabaseRecord.h"
#include "core/Globals.h"
#include "core/ShownText.h"
#include "model/Substitution.h"

#include <QStringList>

namespace RecordOps {

namespace {

// What a write that failed says: what was not done, then the engine's messages
// collected while it ran or, when the write was refused quietly (a read-only
// document), the document's last error.
// What could not be done, why, and what became of it.
Outcome Failure(ClassDB& db, const QString& what, const QStringList& messages, const QString& after)
{
    QString cause = messages.join(QLatin1Char('\r'));
    if (cause.isEmpty())
        cause = db.LastError();
    if (cause.isEmpty())
        cause = QStringLiteral("The database did not accept the change.");
    return {Outcome::Failed, what + QStringLiteral("\r\r") + cause + QStringLiteral("\r\r") + after};
}

// Runs `writes` as one batch with the document's messages collected; true when it
// committed. `locked`: another program's lock was among the causes.
bool InOneBatch(ClassDB& db, QStringList& messages, bool& locked, const std::function<bool()>& writes)
{
    ClassDB::ErrorCollector collect(db);
    bool done = false;
    {
        ClassDB::Batch batch(db);
        done = writes() && batch.Commit();
    }
    messages = collect.messages;
    locked = collect.inUse;
    return done;
}

Outcome Locked(ClassDB& db) { return {Outcome::Locked, db.LockedText()}; }

} // namespace

int Record::OtherWithName(ClassDB& db)
{
    return db.GetID(QStringLiteral("Select myid from ") + Schema::NameOf(Table())
                        + QStringLiteral(" where Name=? and myid<>?"),
                    {Name(), Id()});
}

QString EmptyNameMessage() { return QStringLiteral("You cannot leave the name field empty"); }

QString NameTakenMessage(const QString& name)
{
    return ShownText::Isolated(name) + QStringLiteral(" is already registered. Please choose a unique name");
}

QString Record::NameTakenMessage() { return RecordOps::NameTakenMessage(Name()); }

namespace {

// Whether row `id` came with an update; a new record (id 0) did not.
bool Received(ClassDB& db, Schema::TableId table, int id)
{
    return id > 0
        && Schema::Tbs::IsReceived(DatabaseRecord::IntOf(db.GetEntry(Schema::NameOf(table), QStringLiteral("tbs"), id)));
}

} // namespace

Outcome Save(ClassDB& db, Record& record, const std::function<bool(ClassDB& db, int id)>& linked)
{
    if (record.Name().isEmpty())
        return {Outcome::Refused, EmptyNameMessage()};
    if (const QString refusal = record.Refusal(); !refusal.isEmpty())
        return {Outcome::Refused, refusal};
    bool received = false;
    {
        // A name or state that cannot be read is not taken for a free name or a row of the user's.
        ClassDB::ErrorCollector reads(db);
        const bool taken = record.OtherWithName(db) > 0;
        received = Received(db, record.Table(), record.Id());
        if (reads.inUse)
            return Locked(db);
        if (!reads.messages.isEmpty())
            return Failure(db, QStringLiteral("The entry could not be saved."), reads.messages,
                           QStringLiteral("The changes stay in the window as they are; Save tries again."));
        if (taken)
            return {Outcome::NameTaken, record.NameTakenMessage()};
    }
    record.BeforeStore();
    if (received && !record.modifyAgreed) {
        if (!Globals::AskModify(record.ModifyAbout(), record.AskedOver()))
            return {Outcome::Declined, {}};
        record.modifyAgreed = true;
    }

    const int idBefore = record.Id();
    const QString tsBefore = record.Ts();
    QStringList messages;
    // What the record holds as it was read is not written again from that reading.
    const ClassDB::WritesOnlyChanges changesOnly(db);
    StoredNow found = StoredNow::Write;
    bool locked = false;
    const bool stored = InOneBatch(db, messages, locked, [&] {
        // The row as stored after the last answer, read in the transaction that writes it:
        // what another program wrote while a question waited is not written over. A row that
        // came with an update meanwhile is asked about first.
        found = !received && Received(db, record.Table(), record.Id()) ? StoredNow::AskAgain : record.TakeStoredNow(db);
        if (found != StoredNow::Write)
            return false;
        if (record.TakesTimeStamp())
            record.Ts() = Globals::SqlDateTime(Globals::Now());
        return record.Store(db) && (!linked || linked(db, record.Id()));
    });
    if (!stored) {
        // Nothing was written: the record object is the one the user had.
        record.Id() = idBefore;
        record.Ts() = tsBefore;
        // Where the transaction could not begin (another program's lock) that is what is said.
        if (messages.isEmpty() && found == StoredNow::AskAgain)
            return {Outcome::Changed, {}};
        if (messages.isEmpty() && found == StoredNow::NothingToWrite)
            return {Outcome::Unchanged, {}};
        if (locked)
            return Locked(db);
        if (QString refusal = record.StoreRefusal(); !refusal.isEmpty())
            return {Outcome::Refused, refusal};
        return Failure(db, QStringLiteral("The entry could not be saved."), messages,
                       QStringLiteral("The changes stay in the window as they are; Save tries again."));
    }
    emit ChangeNotices::Instance().RecordSaved(&db, record.Table(), record.Id());
    return {};
}

Outcome Delete(ClassDB& db, const Deletion& d)
{
    const QString table = Schema::NameOf(d.table);
    QStringList messages;
    bool locked = false;
    const bool deleted = InOneBatch(db, messages, locked, [&] {
        if (!Substitution::SubstituteReferences(db, d.table, d.id, d.substitute))
            return false;
        for (const auto& [owned, column] : Schema::Referring(table, Schema::Reference::Owner))
            if (!db.Execute(QStringLiteral("Delete from ") + owned + QStringLiteral(" where ") + column
                                + QStringLiteral("=?"),
                            {d.id}))
                return false;
        if (d.deleteOwned && !d.deleteOwned(db, d.id))
            return false;
        return db.Execute(QStringLiteral("Delete from ") + table + QStringLiteral(" where myid=?"), {d.id});
    });
    if (!deleted && locked)
        return Locked(db);
    if (!deleted)
        return Failure(db, QStringLiteral("The entry could not be deleted."), messages,
                       QStringLiteral("It stays as it was."));
    emit ChangeNotices::Instance().RecordDeleted(&db, d.table, d.id, d.shownId);
    return {};
}

}
