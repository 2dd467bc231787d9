#pragma once
// What a document keeps in memory of whole tables while it is unchanged: the rows of
// the tables that many records share (batteries, controllers, gearboxes, propellers),
// decoded once however many drives use them, and whatever else the model makes of
// whole tables (the propeller choice, the four component tables together, a table's
// columns).
//
// A kept thing is forgotten when one of the tables it was made of is written through
// the document, when any other statement runs through it (a script, a statement run
// as typed), when it closes, and when another program writes to the file.
// Each document (ClassDB) has one: ClassDB::Kept().

#include "core/RowStream.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class ClassDB;

class KeptTables {
public:
    explicit KeptTables(ClassDB& db) : db_(db) {}
    KeptTables(const KeptTables&) = delete;
    KeptTables& operator=(const KeptTables&) = delete;

    // What is kept under `key`; null when nothing valid is. `check`: whether to look for
    // changes first (a caller that takes several things at once looks once).
    std::shared_ptr<const void> Find(const QString& key, bool check = true);
    template <typename T>
    std::shared_ptr<const T> Find(const QString& key, bool check = true)
    {
        return std::static_pointer_cast<const T>(Find(key, check));
    }
    // Keeps what was made of the rows of `tables` (none: forgotten only by statements
    // of other kinds and by other programs' writes).
    void Keep(const QString& key, const QStringList& tables, std::shared_ptr<const void> made);

    // The rows of a whole table decoded, in the table's order, with the first row of
    // each id found as a select by myid finds it.
    template <typename Row>
    struct Rows {
        std::vector<Row> rows;
        std::unordered_map<int, size_t> byId;
        const Row* Find(int id) const
        {
            const auto found = byId.find(id);
            return found == byId.end() ? nullptr : &rows[found->second];
        }
    };
    // The rows of `table` as `select` gives them, kept under `key`: read in one pass
    // when nothing valid is kept. `decode` makes a row of the stream's current row and
    // gives it as (the id it answers to, none for an id that is no whole number; the
    // row). Null when the table cannot be read (the engine's message has been shown).
    template <typename Row, typename Decode>
    std::shared_ptr<const Rows<Row>> Table(const QString& key, const QString& table, const QString& select,
                                           Decode decode, bool check = true)
    {
        if (auto kept = Find<Rows<Row>>(key, check))
            return kept;
        auto rows = std::make_shared<Rows<Row>>();
        RowStream row(db_, select);
        while (row.Next()) {
            auto [id, decoded] = decode(row);
            if (id)
                rows->byId.emplace(*id, rows->rows.size());  // the first row of an id is the one found
            rows->rows.push_back(std::move(decoded));
        }
        if (row.Failed())
            return nullptr;
        Keep(key, {table}, rows);
        return rows;
    }

private:
    friend class ClassDB;
    // Forgets everything kept when the document changed since it was made. Another program's
    // writes are not looked for while this document's transaction holds the write lock, but
    // for `takingLock`: as that transaction takes it (another program may have written just
    // before).
    void Check(bool takingLock = false);
    void ForgetAll() { kept_.clear(); }
    // After a write by id to one table that began at `changesBefore` rows changed on
    // the connection: forgets what was made of that table, or everything when rows
    // changed in other ways too.
    void Written(const QString& table, qint64 changesBefore);

    ClassDB& db_;
    struct Thing {
        QStringList tables;  // lower case
        std::shared_ptr<const void> made;
    };
    std::map<QString, Thing> kept_;
    quint64 generation_ = 0;  // the document's generation when last known valid
    qint64 changes_ = -1;     // rows changed on the connection when last known valid
    qint64 otherWrites_ = -1;
};
