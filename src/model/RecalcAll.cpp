#include "model/RecalcAll.h"

#include "core/ClassDB.h"
#include "core/Progress.h"
#include "core/RowStream.h"
#include "model/Motor.h"
#include "model/MotorStream.h"
#include "model/RecordIO.h"

#include <limits>

RecalcResult RecalcAllMotors(ClassDB& db, Progress& progress)
{
    auto count = db.GetRecordSet(QStringLiteral("select count(*) from Motors"));
    if (!count)
        return {RecalcResult::NotRead};
    progress.Begin(count->AtEnd() ? 0 : count->ColumnValue(1).toInt(), QStringLiteral("Re-calculating all motors..."));

    // One transaction for the whole run: one commit instead of one per motor, and a
    // run that is stopped or fails part-way leaves no half-recalculated database. Its
    // changes reach the file only at the commit, which hears Stop too.
    const ClassDB::WritesAtCommit atCommit(db);
    const ClassDB::LooksWithinReads reads(db, progress, ClassDB::BusyWork::Store);
    ClassDB::Batch run(db);
    // The motors in id order from one streamed select, with their rowids (the last
    // column), their points from another; the writes are prepared once for the run.
    const int rowidColumn = static_cast<int>(Motor::Fields().fields.size());
    RowStream rows(db, RecordIO::SelectText(Motor::Fields().table, Motor::Fields().Columns() << QStringLiteral("rowid"))
                           + QStringLiteral(" order by myid, rowid"));
    MotorStream points(db, true);
    Motor::EvaluationWrites writes(db);
    Motor m(&db);
    qint64 last = std::numeric_limits<qint64>::min();
    int done = 0;
    while (!progress.Cancelled() && rows.Next()) {
        const std::optional<int> id = RecordIO::RowId(rows, 0);
        bool found = false;
        bool streamRow = false;  // m was read from the stream's row
        qint64 motorRow = 0;
        if (id && *id > last && *id > 0) {
            // The first row of its id, as a load by id finds it.
            last = *id;
            RecordIO::ReadAt(m, Motor::Fields(), rows);
            m.id = *id;
            m.Derive();
            found = streamRow = true;
            motorRow = rows.Value(rowidColumn).toLongLong();
            m.meas = points.LoadPoints(m, m.id);
        } else {
            // A second row of an id is loaded by that id, as every row is; a row whose
            // myid is no id (empty, say) is not found: it is left alone rather than
            // evaluated with the motor before and stored as a new motor.
            found = m.DB2M(rows.Int(0)) > 0;
            if (found)
                m.meas = m.DB2A(m.id);
        }
        if (found) {
            m.SetMeasuringController();
            // A motor whose fit fails keeps its row; a failed write ends the run.
            if (m.EvaluatePoints() && !writes.Store(m, motorRow, points, streamRow ? &rows : nullptr)) {
                run.Rollback();
                return {RecalcResult::NotStored};
            }
        }
        progress.Step(done, m.Name);
        ++done;
    }
    if (rows.Failed()) {
        run.Rollback();
        return {RecalcResult::NotStored};
    }
    if (progress.Cancelled()) {
        run.Rollback();
        return {RecalcResult::Stopped};
    }
    switch (run.CommitHearing(progress, ClassDB::BusyWork::Store, done, true)) {
    case ClassDB::Batch::Stored::Stopped:
        return {RecalcResult::Stopped};
    case ClassDB::Batch::Stored::Failed:
        return {RecalcResult::NotStored};
    case ClassDB::Batch::Stored::Committed:
        break;
    }
    return {RecalcResult::Recalculated, done};
}
