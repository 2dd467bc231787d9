#include "RecalcAll.h"

#include "ClassDB.h"
#include "DriveHost.h"
#include "Globals.h"
#include "Motor.h"

#include <QCoreApplication>

int RecalcAllMotors(ClassDB& db, const std::function<void(int rows)>& begin, DriveProgress* progress)
{
    Motor m(&db);
    auto rs = db.GetRecordSet(QStringLiteral("select myid from Motors"));
    if (!rs)
        return -1;
    if (begin)
        begin(rs->RecordCount());

    int done = 0;
    while (!rs->AtEnd() && !Globals::cancel) {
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
        if (progress) {
            progress->SetBar(done);
            progress->SetRunning(m.Name);
        }
        ++done;
        rs->MoveNext();
        QCoreApplication::processEvents();
    }
    return done;
}
