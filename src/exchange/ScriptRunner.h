#pragma once
// Runs a script file of SQL statements on a database document, all of them as one
// transaction: either every statement lasts or none does.

#include "app/ClassDB.h"
#include "app/Progress.h"

#include <QString>

namespace Exchange {

// Runs a MacRoman script file, one statement a line, inside one batch of `db`.
// `progress` is begun with the number of statements under the file's name, is told
// each statement before it runs and finally "Done" once the whole script is kept.
// A statement that fails (or begins or ends a transaction of its own) undoes the
// whole script; its message goes to the document's error sink, once. A cancelled
// script ends before its next statement and undoes what it did (without "Done").
// A missing or unreadable file is reported the same way. True when the script's
// changes were committed.
bool ExecScript(ClassDB& db, const QString& file, Progress& progress = NoProgress::Shared());

// Runs statements typed by the user, each as typed, inside one batch of `db`: the
// same rules as a script (all or nothing, no statement of a transaction's own),
// `progress` begun under `title`. True when the changes were committed.
bool ExecStatements(ClassDB& db, const QStringList& statements, const QString& title,
                    Progress& progress = NoProgress::Shared());

} // namespace Exchange
