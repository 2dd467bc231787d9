/*
 * Turns each line of a semicolon-separated file into one record of a single database batch. CSV2DB
 * makes sure the table exists and then pulls lines one at a time; FromLine parses each into a row
 * object that is reused, and a prepared insert stores it. A line with an unreadable number is
 * skipped, while a failed insert, a Stop or binary data keeps the whole batch from being
 * committed. The commit comes last, and the returned counts and motor names are cleared unless it
 * succeeded.
 */
#include "exchange/TolvaImport.h"

#include "core/ClassDB.h"
#include "core/Globals.h"
#include "core/Progress.h"
#include "core/Schema.h"
#include "exchange/TextLines.h"
#include "model/ThrustData.h"

#include <cmath>
#include <limits>

// Overwrites every member, even when it returns a refusal, so a reused object carries nothing over
// from the line before. The caller must check the refusal before using the values.
QString ClassTolvaData::FromLine(const QString& line, const QString& where)
{
    const TextLines::Fields f(line, QLatin1Char(';'));
    QString refusal;
    const auto number = [&f, &refusal, &where](int field, const char* name) {
        const QString text = f[field];
        if (text.trimmed().isEmpty())
            return 0.0;
        const std::optional<double> v = Globals::ValTyped(text, Globals::Convention::Desktop);
        // Only the first unreadable field is kept: with bad text in fields 3 and 5, the refusal
        // names field 3, and both values become 0.
        if (!v && refusal.isEmpty())
            refusal = Globals::NotANumber(where + QStringLiteral(", field %1 (%2)").arg(field).arg(QLatin1String(name)), text);
        return v.value_or(0.0);
    };
    Motorname = f[1];
    Propname = f[2];
    Dia = number(3, "diameter");
    Pitch = number(4, "pitch");
    Volts = number(5, "volts");
    Amps = number(6, "amperes");
    rpm = number(8, "rpm");
    Thrust = number(11, "thrust");
    Notes = f[15];
    return refusal;
}

ClassTolvaData::Result ClassTolvaData::CSV2DB(ClassDB& db, const QString& path, const QString& source,
                                              Progress& progress)
{
    Result result;
    TextLines::FileLines lines(path, source);
    if (!lines.IsOpen()) {
        result.messages << QStringLiteral("The file \"%1\" could not be read.").arg(source);
        return result;
    }
    ClassDB::ErrorCollector errors(db);
    // The rows stay in memory until the commit, which hears Stop.
    const ClassDB::WritesAtCommit atCommit(db);
    const ClassDB::LooksWithinReads reads(db, progress, ClassDB::BusyWork::Store);
    ClassDB::Batch batch(db);
    if (const QString failed = ThrustData::EnsureTolvaTable(db); !failed.isEmpty()) {
        result.messages << failed + QStringLiteral(". No record of \"%1\" was stored.").arg(source);
        return result;
    }
    const QString table = Schema::NameOf(Schema::TableId::TolvaData);
    // Ids are counted on from here in memory; a refused line takes none, so the stored rows are
    // numbered without gaps.
    int id = db.GetLastRow(table);
    const QString insert = QStringLiteral("insert into ") + table
        + QStringLiteral("(myid, Motorname, Propname, Dia, Pitch, Volts, Amps, rpm, thrust, Notes, ts) "
                         "values (?,?,?,?,?,?,?,?,?,?,?)");
    // Taken once, so that all rows of one import carry the same time.
    const QDateTime now = Globals::Now();
    progress.Begin(lines.Steps(), QStringLiteral("Lese Tolva-Daten ..."));
    ClassTolvaData row;
    ClassDB::KeptWrite write(db, insert);
    TextLines::Line line;
    bool failed = false;
    while (lines.Next(line)) {
        if (progress.Cancelled()) {
            result.stopped = true;
            break;
        }
        // Checked before the increment below, which would overflow. Starting at the maximum less
        // one, one row still fits, and a further line fails the whole import.
        if (id == std::numeric_limits<int>::max()) {
            result.messages << ClassDB::NoIdLeftText(table);
            failed = true;
            break;
        }
        if (const QString refusal = row.FromLine(line.text, QStringLiteral("\"%1\", line %2").arg(source).arg(line.number));
            !refusal.isEmpty()) {
            TextLines::LeaveOut(result.messages, result.leftOut, source, refusal);
            continue;
        }
        if (!write.Run({++id, row.Motorname, row.Propname, row.Dia, row.Pitch, row.Volts, row.Amps, row.rpm, row.Thrust,
                        row.Notes, now})) {
            result.messages << QStringLiteral("\"%1\", line %2: the row could not be stored.").arg(source).arg(line.number);
            failed = true;
            break;
        }
        ++result.count;
        if (!row.Motorname.isEmpty()) {
            // Caps the list, not the import: 1003 rows with a motor name give 1000 names and
            // moreMotors 3. Repeated names are listed again.
            if (result.motors.size() < MotorsListed)
                result.motors << row.Motorname;
            else
                ++result.moreMotors;
        }
        progress.Step(lines.StepsTaken(), row.Motorname);
    }
    // Fetched after the loop, when reading has ended, and put ahead of the messages about single
    // rows.
    result.messages = lines.Messages() + result.messages;
    // The rows are stored as a part of their own: the bar shows it, and a Stop heard at the
    // last line's step, or as this part begins, still leaves them out.
    if (!failed && !result.stopped && !lines.Binary()) {
        progress.Begin(1, QStringLiteral("Speichere Tolva-Daten ..."));
        progress.Step(0, QString());
        result.stopped = progress.Cancelled();
    }
    if (!failed && !result.stopped && !lines.Binary()) {
        // A Stop heard before the rows reach the file leaves them out; one heard as the
        // commit ends comes too late for them (the caller looks once more).
        const ClassDB::Batch::Stored stored = batch.CommitHearing(progress, ClassDB::BusyWork::Store, 0, true);
        // An outcome that is neither of these two leaves both flags false and is rolled back below
        // like a failure.
        result.stored = stored == ClassDB::Batch::Stored::Committed;
        result.stopped = stored == ClassDB::Batch::Stored::Stopped;
    }
    // Reached by every unsuccessful way out of the loop or the commit. leftOut and the messages
    // are kept, so the caller can still report them.
    if (!result.stored) {
        batch.Rollback();
        result.count = 0;
        result.motors.clear();
        result.moreMotors = 0;
    }
    result.messages << errors.messages;
    return result;
}
