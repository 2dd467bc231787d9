#include "mainwindow/RecalcAll.h"

#include "app/ClassDB.h"
#include "model/DriveQueries.h"
#include "model/Motor.h"
#include "app/Progress.h"

int RecalcAllMotors(ClassDB& db, Progress& progress)
{
    Motor m(&db);
    auto rs = DriveQueries::MotorIds(db);
    if (!rs)
        return -1;
    progress.Begin(rs->RecordCount(), QStringLiteral("Re-calculating all motors..."));

    // One transaction for the whole run: one commit instead of one per motor, and a
    // run that is stopped or fails part-way leaves no half-recalculated database.
    ClassDB::Batch run(db);
    int done = 0;
    while (!rs->AtEnd() && !progress.Cancelled()) {
        // A row whose myid is no id (empty, say) is not found: it is left alone rather
        // than evaluated with the motor before and stored as a new motor.
        if (m.DB2M(rs->Int(QStringLiteral("myid"))) > 0) {
            m.meas = m.DB2A(m.id);
            m.ILimit = m.Imax * m.ExcImax;
            if (m.mesc_id > 0) {
                m.mesc_id = m.esc.DB2ESC(m.mesc_id);
                m.SetRLoss(&m.esc);
            } else {
                m.SetRLoss(nullptr);
            }
            // A motor whose fit fails keeps its row; a failed write ends the run.
            if (m.EvaluatePoints() && !m.StoreEvaluation()) {
                run.Rollback();
                return RecalcNotStored;
            }
        }
        progress.Step(done, m.Name);
        ++done;
        rs->MoveNext();
    }
    if (progress.Cancelled()) {
        run.Rollback();
        return 0;
    }
    if (!run.Commit())
        return RecalcNotStored;
    return done;
}
