#pragma once
// References to a speed controller, gearbox, battery or propeller from other rows,
// and their substitution before the record is deleted. The referring columns are the
// table description's component references (Schema.h):
//   "ESC"       Motors.mesc_id, DriveSets.esc_id
//   "Gear"      Motors.mgear_id, DriveSets.gear_id
//   "Batteries" DriveSets.bat_id
//   "Props"     MData.prop_id, DriveSets.prop_id

#include <QString>

#include <optional>
#include <utility>
#include <vector>

class ClassDB;

namespace Substitution {

// The referring columns of a table as (table, column), in the order they are counted
// and rewritten; empty for any other table.
std::vector<std::pair<QString, QString>> ReferringColumns(const QString& table);

// The number of rows that refer to record `id` of `table` (0 for a table nobody refers
// to); nothing when a count failed (the engine's message has been shown).
std::optional<int> CountReferences(ClassDB& db, const QString& table, int id);

// Points every reference to record `deleteId` at `substituteId` (0: no entry), all
// rows together in one transaction. False, with nothing changed, when a statement fails.
bool SubstituteReferences(ClassDB& db, const QString& table, int deleteId, int substituteId);

}
