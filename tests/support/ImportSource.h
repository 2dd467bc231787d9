#pragma once
// A second database to import from: motor "M1" (three points, gearbox "Planet" of ratio
// 3, measured with ESC "E40", first drive with propeller "10x6 Alpha" and battery "3S",
// a remark, a bookmark and a state other than the motor's, a second drive after it), motor "Shared" that the target is given too, and a
// battery "3S 2200" in the target only, so that "3S" must not be taken for it.

#include "core/ClassDB.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>

namespace ImportSource {

// Source ids of the rows.
inline constexpr int M1 = 5, Shared = 6, Pack3S = 2, E40 = 3, Planet = 2, Alpha = 3, FirstDrive = 7;

inline void Insert(ClassDB& db, const QString& table, const QStringList& columns, const QVariantList& values)
{
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    EXPECT_TRUE(db.Execute(QStringLiteral("insert into ") + table + QLatin1Char('(') + columns.join(',')
                               + QStringLiteral(") values(") + marks.join(',') + QLatin1Char(')'),
                           values))
        << table.toStdString();
}

// Makes the source document at `path`; it keeps the version row of a new document.
inline void Make(const QString& path)
{
    ClassDB db;
    ASSERT_TRUE(db.NewDB(path));
    Insert(db, "Batteries", {"myid", "Name", "Capacity", "Volt", "Ri", "Imax", "tbs", "ts"},
           {ImportSource::Pack3S, "3S", 2200.0, 3.7, 5.0, 40.0, 4, "2024-01-02 03:04:05"});
    Insert(db, "ESC", {"myid", "Name", "Imax", "R"}, {2, " hidden", 10.0, 5.0});
    Insert(db, "ESC", {"myid", "Name", "Imax", "R", "ts"}, {E40, "E40", 40.0, 6.0, "2024-01-02 03:04:05"});
    Insert(db, "Gear", {"myid", "Name", "ratG", "EtaG", "Stages"}, {Planet, "Planet", 3.0, 0.95, 1});
    Insert(db, "Props", {"myid", "Name", "Dia", "Pitch", "a", "b", "c", "d", "n100W", "Hub", "Folder"},
           {2, "Beta", 9.0, 5.0, 10.0, 2.0, 0.1, 3.2, 9000.0, 0.0, 0});
    Insert(db, "Props", {"myid", "Name", "Dia", "Pitch", "a", "b", "c", "d", "n100W", "Hub", "Folder"},
           {Alpha, "Alpha", 10.0, 6.0, 12.6, 2.0, 0.129, 3.2, 8000.0, 0.0, 0});
    const QStringList motor{"myid", "Name", "meas", "Imax", "Weight", "mgear_id", "mesc_id", "kV", "Rm", "K", "MvK",
                            "kL", "tbs", "ts"};
    Insert(db, "Motors", motor,
           {M1, "M1", 6, 30.0, 150.0, Planet, E40, 1000.0, 0.05, 1e-6, 0.01, 0.0, 4, "2023-03-04 05:06:07"});
    Insert(db, "Motors", motor, {Shared, "Shared", 0, 20.0, 80.0, 1, 0, 2000.0, 0.1, 0.0, 0.0, 0.0, 0, ""});
    const struct { double U, I, n; int noLoad, prop; } points[] = {
        {11.0, 1.2, 10920, 1, 0}, {11.0, 10, 10333, 0, Alpha}, {10.0, 20, 8666, 0, Alpha}};
    int id = 10;
    for (const auto& p : points)
        Insert(db, "MData", {"myid", "motor_id", "U", "I", "n", "IsNoLoad", "prop_id"},
               {id++, M1, p.U, p.I, p.n, p.noLoad, p.prop});
    const QStringList drive{"myid", "Name", "mot_id", "esc_id", "bat_id", "gear_id", "prop_id", "last_U", "Imatch",
                            "ts", "Rem", "match", "tbs"};
    Insert(db, "DriveSets", drive, {FirstDrive, "M1 first", M1, E40, Pack3S, Planet, Alpha, 11.1, 1.0,
                                    "2023-03-04 05:06:07", "the first drive", 1, 2});
    Insert(db, "DriveSets", drive, {FirstDrive + 1, "M1 second", M1, 0, 1, 1, 2, 7.4, 0.0, "", "", 0, 0});
    Insert(db, "DriveSets", drive, {FirstDrive + 2, "Shared", Shared, 0, 1, 1, 0, 7.4, 0.0, "", "", 0, 0});
}

// Gives the target what the fixture needs of it: "3S 2200", motor "Shared" with a drive.
inline void PrepareTarget(ClassDB& db)
{
    Insert(db, "Batteries", {"myid", "Name", "Capacity", "Volt"}, {2, "3S 2200", 2200.0, 3.7});
    Insert(db, "ESC", {"myid", "Name"}, {2, "Other"});
    Insert(db, "Motors", {"myid", "Name", "kV", "Rm", "mgear_id", "mesc_id"}, {1, "Shared", 2000.0, 0.1, 1, 0});
    Insert(db, "DriveSets", {"myid", "Name", "mot_id", "esc_id", "bat_id", "gear_id", "prop_id"},
           {1, "Shared", 1, 0, 1, 1, 0});
}

}
