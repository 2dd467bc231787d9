/*
 * Knows which columns elsewhere refer to a speed controller, gearbox, battery or propeller, counts
 * the rows that hold a given id and moves them to another id. Counting and moving both walk the
 * pairs from ReferringColumns, so a column added there is covered by both.
 */
#include "Substitution.h"

#include "ClassDB.h"

namespace Substitution {

std::vector<std::pair<QString, QString>> ReferringColumns(const QString& table)
{
    const auto is = [&](const char* name) { return table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("ESC"))
        return {{"Motors", "mesc_id"}, {"DriveSets", "esc_id"}};
    if (is("Gear"))
        return {{"Motors", "mgear_id"}, {"DriveSets", "gear_id"}};
    if (is("Batteries"))
        return {{"DriveSets", "bat_id"}};
    if (is("Props"))
        return {{"MData", "prop_id"}, {"DriveSets", "prop_id"}};
    return {};
}

std::optional<int> CountReferences(ClassDB& db, const QString& table, int id)
{
    int count = 0;
    for (const auto& [refTable, column] : ReferringColumns(table)) {
        auto rs = db.GetRecordSet(QStringLiteral("select count(*) from ") + refTable + QStringLiteral(" where ")
                                      + column + QStringLiteral("=?"),
                                  {id});
        // A count yields a row even over an empty table, so no row means the read failed; no
        // partial sum is returned then.
        if (!rs || rs->AtEnd())
            return std::nullopt;
        count += rs->ColumnValue(1).toInt();
    }
    return count;
}

bool SubstituteReferences(ClassDB& db, const QString& table, int deleteId, int substituteId)
{
    // One batch spans the referring tables, so that a failed update cannot leave Motors on the new
    // id and DriveSets on the old one.
    ClassDB::Batch batch(db);
    for (const auto& [refTable, column] : ReferringColumns(table)) {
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
