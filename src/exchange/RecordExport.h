#pragma once
// Writes rows of a database document as record lines ("v32;Table;values…"), each
// row followed by the related rows the table description names.

#include "core/ClassDB.h"
#include "core/Progress.h"

#include <QString>
#include <QStringList>

class QTextStream;

namespace Exchange {

// Writes the rows of `select` as record lines of `table`, each row followed by the
// related rows the table description names: a motor by its measurements (each with
// its propeller), speed controller, gearbox and drives. The tbs column of each row
// is written as `tbs` (Schema::Tbs::RelatedLine for the related rows).
// `progress` is begun with the number of rows under the table's name and told each
// row written with its related rows; when it is cancelled the export ends after the
// row in hand. A select that fails writes nothing; its message goes to the
// document's error sink. `altered`, when given, is told of every text value that a
// record line cannot carry as it stands (";" or a line end: CsvSafe changes it), as
// "Table "Name" (column)". `params` are the select's bound values (its statement, and
// those of the related rows, prepared once for a pass that writes row after row).
void DB2CSV(ClassDB& db, const QString& table, const QString& select, int tbs, QTextStream& out,
            Progress& progress = NoProgress::Shared(), QStringList* altered = nullptr, const QVariantList& params = {});

// The value of a text column as a record line may hold it: ";" and line ends replaced.
QString CsvSafe(const QString& text);

} // namespace Exchange
