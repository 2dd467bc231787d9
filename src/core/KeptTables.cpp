#include "core/KeptTables.h"

#include "core/ClassDB.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

void KeptTables::Check(bool takingLock)
{
    // Valid while no statement ran through Execute, no row changed but through the
    // writes by id of the document, which forget what was made of their table, and no
    // other program wrote to the file.
    const qint64 changes = db_.Changes();
    // While this document's transaction holds the write lock no other program can
    // write: a pass over many rows inside a batch looks at its own changes only, once the
    // batch has looked as it took the lock.
    const bool holdsWriteLock = !takingLock && db_.base_
        && sqlite3_txn_state(db_.base_->getHandle(), "main") == SQLITE_TXN_WRITE;
    const qint64 others = holdsWriteLock ? otherWrites_ : db_.OtherWrites();
    if (db_.generation_ != generation_ || changes != changes_ || others != otherWrites_) {
        ForgetAll();
        generation_ = db_.generation_;
        changes_ = changes;
        otherWrites_ = others;
    }
}

std::shared_ptr<const void> KeptTables::Find(const QString& key, bool check)
{
    if (!db_.base_)
        return nullptr;
    if (check)
        Check();
    const auto found = kept_.find(key);
    return found == kept_.end() ? nullptr : found->second.made;
}

void KeptTables::Keep(const QString& key, const QStringList& tables, std::shared_ptr<const void> made)
{
    if (!db_.base_)
        return;
    Check();  // what was made belongs to the state it was read in
    QStringList lower;
    for (const QString& table : tables)
        lower << table.toLower();
    kept_[key] = Thing{lower, std::move(made)};
}

void KeptTables::Written(const QString& table, qint64 changesBefore)
{
    // A write that changed no row leaves what was kept as it was.
    if (changesBefore == changes_ && db_.Changes() == changesBefore)
        return;
    const qint64 own = db_.base_ ? sqlite3_changes64(db_.base_->getHandle()) : 0;
    if (changesBefore != changes_ || db_.Changes() - changesBefore != own) {
        ForgetAll();  // rows changed in other ways since: nothing kept is sure
    } else {
        std::erase_if(kept_, [&table](const auto& entry) {
            return entry.second.tables.contains(table, Qt::CaseInsensitive);
        });
    }
    changes_ = db_.Changes();
}
