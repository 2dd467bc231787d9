/*
 * Judges and presents two rows of one table that share a name. The table description drives both:
 * one predicate picks the columns that decide equality, another those listed for the user, so the
 * two sets need not match. Nothing here writes to the database.
 */
#include "exchange/NameConflicts.h"

#include "core/ClassDB.h"
#include "core/Globals.h"

#include <cmath>

namespace Exchange {

namespace {

QString CellText(const Schema::Column& column, const DatabaseRecord& record)
{
    const QString name = QLatin1String(column.name);
    if (Schema::IsWhole(column))
        return QString::number(record.Int(name));
    if (Schema::IsNumber(column))
        return Globals::FormatTyped(record.Double(name));
    return record.Text(name);
}

} // namespace

std::vector<ConflictRow> ConflictRows(Schema::TableId table, const DatabaseRecord& existing,
                                      const DatabaseRecord& incoming)
{
    std::vector<ConflictRow> rows;
    for (const Schema::Column& column : Schema::Of(table).columns) {
        if (!Schema::ConflictShows(column))
            continue;
        ConflictRow row{QLatin1String(column.name), CellText(column, existing), CellText(column, incoming)};
        // Compares the shown texts, not the values, so a number ContentIdentical accepts as equal
        // may still be marked here.
        row.differs = row.existing.compare(row.incoming, Qt::CaseInsensitive) != 0;
        rows.push_back(row);
    }
    return rows;
}

bool NameTaken(ClassDB& db, Schema::TableId table, const QString& name)
{
    // SQL cannot bind a table name, so it goes into the text; the name is bound and needs no
    // quoting.
    return db.GetID(QStringLiteral("select myid from %1 where Name=?").arg(Schema::NameOf(table)), {name}) != 0;
}

bool ContentIdentical(Schema::TableId table, const DatabaseRecord& incoming, const DatabaseRecord& existing)
{
    for (const Schema::Column& column : Schema::Of(table).columns) {
        if (!Schema::MergeCompares(column))
            continue;
        const QString name = QLatin1String(column.name);
        if (Schema::IsWhole(column)) {
            if (incoming.Int(name) != existing.Int(name))
                return false;
        } else if (Schema::IsNumber(column)) {
            const double e = existing.Double(name);
            const double v = incoming.Double(name);
            // Stored 200 against 200.01 gives 0.00005 and agrees; 200.03 gives 0.00015 and
            // differs. A stored 0 avoids the division, and the negated test makes NaN differ.
            if (e == 0 ? v != 0 : !(std::fabs(1 - v / e) < 0.0001))
                return false;
        } else if (incoming.Text(name).compare(existing.Text(name), Qt::CaseInsensitive) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace Exchange
