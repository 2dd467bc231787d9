#include "exchange/ScriptRunner.h"

#include "app/Globals.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>

namespace Exchange {

namespace {

// A statement that begins, ends or marks a transaction would break the script's
// own transaction (a COMMIT would keep half a script).
bool ControlsTransaction(const QString& statement)
{
    static const QRegularExpression control(
        QStringLiteral("^\\s*(begin|commit|end|rollback|savepoint|release)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return control.match(statement).hasMatch();
}

} // namespace

bool ExecScript(ClassDB& db, const QString& file, Progress& progress)
{
    if (file.isEmpty())
        return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        db.Report(Globals::FileErrorText(Globals::FileErrorFromErrno(in.exists() ? EACCES : ENOENT, file)));
        return false;
    }
    const QString text = Globals::FromMacRoman(in.readAll());
    in.close();
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList statements = text.split(lineEnd);
    statements.removeAll(QString());
    return ExecStatements(db, statements, QFileInfo(file).fileName(), progress);
}

bool ExecStatements(ClassDB& db, const QStringList& statements, const QString& title, Progress& progress)
{
    const int total = static_cast<int>(statements.size());
    if (db.base() == nullptr) {
        db.Report(QStringLiteral("No database is open"));
        return false;
    }
    progress.Begin(total, title);
    ClassDB::Batch batch(db);
    for (int i = 0; i < total; ++i) {
        if (progress.Cancelled()) {
            batch.Rollback();
            return false;
        }
        const QString& line = statements[i];
        progress.Step(i, line);
        if (ControlsTransaction(line)) {
            batch.Rollback();
            db.Report(QStringLiteral("A script may not begin or end a transaction: ") + line);
            return false;
        }
        if (!db.Execute(line, {}, true)) {
            batch.Rollback();
            return false;
        }
    }
    if (!batch.Commit())
        return false;  // a failed commit has told its message

    progress.Step(total, QStringLiteral("Done"));
    return true;
}

} // namespace Exchange
