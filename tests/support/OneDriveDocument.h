#pragma once
// A new document at `path` holding one drive: a controller, a battery, a propeller and
// the motor "Outrunner A" with six measured points (two of them at no load). With
// `evaluated` false the motor still has to be evaluated from its points (kL 0).

#include "core/ClassDB.h"

#include <SQLiteCpp/Database.h>

#include <QString>

inline bool WriteOneDriveDocument(const QString& path, bool evaluated)
{
    {
        ClassDB maker;
        if (!maker.NewDB(path))
            return false;
    }
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
    raw.exec(QStringLiteral(
                 "insert into ESC(myid, Name, Imax, Ipeak, R) values(2, 'Hawk 40', 40, 55, 8);"
                 "insert into Batteries(myid, Name, Capacity, Imax, Ipeak, Ri, Volt, Weight) "
                 "values(2, 'LiPo 2200', 2200, 40, 60, 5, 3.7, 45);"
                 "insert into Props(myid, Name, Dia, Pitch, a, b, c, d, n100W, AltThr, TmpThr, AltPwr, TmpPwr, "
                 "Folder, Hub, MaxRPM) values(2, 'Sport', 10, 6, 12.6, 2.0, 0.129, 3.2, 8000, 0, 15, 0, 15, 0, 0, 0);"
                 "insert into Motors(myid, Name, custom, meas, Imax, mgear_id, mesc_id, kV, Rm, K, MvK, kL, WireDia) "
                 "values(1, 'Outrunner A', 0, 6, 30, 1, 2, 1234, 0.05, 1e-6, 0.01, %1, 0);"
                 "insert into MData(myid, motor_id, prop_id, U, I, n, IsNoLoad) values"
                 "(1, 1, 0, 11.0, 1.2, 10300, 1), (2, 1, 0, 8.0, 0.9, 7480, 1), (3, 1, 0, 11.0, 10, 9600, 0),"
                 "(4, 1, 0, 11.0, 15, 9200, 0), (5, 1, 0, 10.0, 20, 8000, 0), (6, 1, 0, 10.5, 25, 8200, 0);"
                 "insert into DriveSets(myid, Name, mot_id, esc_id, bat_id, gear_id, prop_id, last_U, Imatch, "
                 "match, weight, last_I) values(1, 'Outrunner A', 1, 2, 2, 1, 2, 11.1, 0, 0, 310, 12.5)")
                 .arg(evaluated ? QStringLiteral("1e-6") : QStringLiteral("0"))
                 .toStdString());
    return true;
}
