#pragma once
// References to a speed controller, gearbox, battery or propeller from other rows,
// and their substitution when the record is deleted. The referring columns are the
// table description's component references (Schema.h):
//   ESC       Motors.mesc_id, DriveSets.esc_id
//   Gear      Motors.mgear_id, DriveSets.gear_id
//   Batteries DriveSets.bat_id
//   Props     MData.prop_id, DriveSets.prop_id
// The deletion itself (RecordOps::Delete) moves the references and removes the row
// in one transaction.

#include "core/Schema.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

class ClassDB;

namespace Substitution {

// The referring columns of a table as (table, column), in the order they are counted
// and rewritten; empty for any other table.
std::vector<std::pair<QString, QString>> ReferringColumns(Schema::TableId table);

// The number of rows that refer to record `id` of `table` (0 for a table nobody refers
// to); nothing when a count failed (the engine's message has been shown).
std::optional<int> CountReferences(ClassDB& db, Schema::TableId table, int id);

// Points every reference to record `deleteId` at `substituteId` (0: no entry), all
// rows together in one batch (inside the caller's transaction when there is one).
// False, with nothing changed, when a statement fails.
bool SubstituteReferences(ClassDB& db, Schema::TableId table, int deleteId, int substituteId);

}
