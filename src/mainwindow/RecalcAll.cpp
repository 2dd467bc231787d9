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
            m.Kenndaten();
        }
        progress.Step(done, m.Name);
        ++done;
        rs->MoveNext();
    }
    return done;
}
