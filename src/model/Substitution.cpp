/*
 * Counts the references to a record and moves them to another one. Both walk the same list of
 * referring columns, so what is counted is what gets rewritten.
 */
#include "model/Substitution.h"

#include "core/ClassDB.h"
#include "core/Schema.h"

namespace Substitution {

std::vector<std::pair<QString, QString>> ReferringColumns(Schema::TableId table)
{
    return Schema::Referring(Schema::NameOf(table), Schema::Reference::Component);
}

std::optional<int> CountReferences(ClassDB& db, Schema::TableId table, int id)
{
    int count = 0;
    for (const auto& [refTable, column] : ReferringColumns(table)) {
        auto rs = db.GetRecordSet(QStringLiteral("select count(*) from ") + refTable + QStringLiteral(" where ")
                                      + column + QStringLiteral("=?"),
                                  {id});
        // One count that fails voids the sum: a partial total would pass for the real one.
        if (!rs || rs->AtEnd())
            return std::nullopt;
        // One motor and two drive sets naming the same ESC give 1 + 2 = 3.
        count += rs->ColumnValue(1).toInt();
    }
    return count;
}

bool SubstituteReferences(ClassDB& db, Schema::TableId table, int deleteId, int substituteId)
{
    ClassDB::Batch batch(db);
    for (const auto& [refTable, column] : ReferringColumns(table)) {
        // The new id is bound first, then the old: replacing 7 by 0 sets the column to 0 where it
        // is 7.
        if (!db.Execute(QStringLiteral("Update ") + refTable + QStringLiteral(" set ") + column
                            + QStringLiteral("=? where ") + column + QStringLiteral("=?"),
                        {substituteId, deleteId}, false)) {
            batch.Rollback();
            return false;
        }
    }
    return batch.Commit();
}

}
