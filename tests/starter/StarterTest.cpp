// The default database made from the starter data.

#include "core/ClassDB.h"
#include "model/DriveSet.h"
#include "core/Globals.h"
#include "starter/StarterData.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace {

// Runs Starter::MakeDatabase on the folder of starter CSV files and checks its three outcomes:
// Created, Kept and Failed. Two tests go through Build() and read the new database back with
// counts and with the record classes, up to computing every planned drive. The other two call
// MakeDatabase themselves, once on a path already taken and then on copies of the CSV files with
// one broken at a time.
const QString kStarter = QStringLiteral(QUARNEL_STARTER_DIR);

// Build() may be called once in a test: a second call would find the file of the first at the same
// path, and the outcome would be Kept instead of Created.
class StarterDatabase : public QuarnelTest {
protected:
    // Builds the database once per test into the test's folder and opens it.
    std::shared_ptr<ClassDB> Build()
    {
        QString error;
        // EXPECT and not ASSERT, since the ASSERT macros return without a value and do not compile
        // in a function that returns one. After a failure the test therefore goes on with whatever
        // database could be opened.
        EXPECT_EQ(Starter::MakeDatabase(kStarter, TempPath("QXbase.qxd"), &error), Starter::Outcome::Created)
            << error.toStdString();
        auto db = std::make_shared<ClassDB>();
        EXPECT_EQ(db->OpenDB(TempPath("QXbase.qxd")), ClassDB::Opened);
        return db;
    }
};

TEST_F(StarterDatabase, HoldsTheStarterComponentsEnteredThroughTheRecords)
{
    // Held until the test ends, because the records below are given the bare pointer db.get().
    auto db = Build();
    EXPECT_EQ(db->Count("select myid from Motors"), 8);
    EXPECT_EQ(db->Count("select myid from MData"), 8);
    EXPECT_EQ(db->Count("select myid from Props"), 9);
    EXPECT_EQ(db->Count("select myid from Batteries"), 4);   // and the constant-voltage supply
    EXPECT_EQ(db->Count("select myid from ESC"), 3);
    EXPECT_EQ(db->Count("select myid from DriveSets"), 8);
    // Nothing shipped counts as the user's own data to submit.
    EXPECT_EQ(db->Count("select myid from Motors where tbs=1"), 0);

    // A motor: Kv and Rm as typed, its no-load point, the loss constant evaluated from it.
    Motor m(db.get());
    ASSERT_GT(m.DB2M(db->GetID("select myid from Motors where Name=?", {"SunnySky X2212 KV980"})), 0);
    EXPECT_EQ(m.Kv, 980);
    EXPECT_EQ(m.Rm, 0.092);
    EXPECT_EQ(m.Imax, 26);
    EXPECT_EQ(m.StatDia, 22);
    EXPECT_EQ(m.StatH, 12);
    EXPECT_GT(m.kL, 0);
    // Uses the id that DB2M loaded. One point is expected, so only index 0 of the arrays is looked
    // at.
    EXPECT_EQ(m.DB2A(m.id), 1);
    EXPECT_EQ(m.a.Um[0], 10);
    EXPECT_EQ(m.a.Im[0], 0.6);
    EXPECT_EQ(m.a.Om[0], 0);
    EXPECT_TRUE(m.a.IsNoLoad[0]);

    // Propellers: the laws meet their measured pairs; one pair keeps the exponents 2 and 3.
    struct Case {
        const char* where;
        double rpm, thrust, power, tolerance;
        int rely;
    };
    // The first row has a measured pair to meet; an rpm of 0 in the second means there is none to
    // compare, and the exponents are checked instead.
    const Case cases[] = {
        {"Dia=9 and Pitch=4.7", 3310, 119.6, 6.18, 0.05, 16},
        {"Dia=11 and Pitch=10", 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        Propeller p(db.get());
        ASSERT_GT(p.DB2P(db->GetID(QString("select myid from Props where ") + c.where)), 0) << c.where;
        EXPECT_EQ(p.Rely, c.rely) << c.where;
        // The thrust law is pa * (rpm / 1000) ^ pb in grams. At the speed n10N it must give 10 N,
        // which is 10 / 9.80665 kg or 1019.716 g. The next line does the same for power at 100 W.
        EXPECT_NEAR(p.pa * std::pow(p.n10N / 1000, p.pb), 1019.716231, 1e-6);
        EXPECT_NEAR(p.pc * std::pow(p.n100W / 1000, p.pd), 100, 1e-9);
        if (c.rpm > 0) {
            // A ratio, so the tolerance is relative: at 3310 rpm a thrust from 113.62 to 125.58 g
            // passes for the measured 119.6 g.
            EXPECT_NEAR(p.pa * std::pow(c.rpm / 1000, p.pb) / c.thrust, 1, c.tolerance) << c.where;
            EXPECT_NEAR(p.pc * std::pow(c.rpm / 1000, p.pd) / c.power, 1, c.tolerance) << c.where;
        } else {
            EXPECT_EQ(p.pb, 2);
            EXPECT_EQ(p.pd, 3);
        }
        EXPECT_EQ(p.Name, c.rely == 16 ? "APC SF" : "APC E");
    }
}

TEST_F(StarterDatabase, EveryPlannedDriveComputesWithinItsLimits)
{
    auto db = Build();
    // Set before any drive is loaded, so that the results do not hang on preferences changed
    // earlier in the program.
    Globals::SetDefaultPrefs();
    for (const Starter::DrivePlan& plan : Starter::Drives()) {
        DriveSet d(nullptr, db.get());
        // A drive set is looked up by its motor's name, so each plan needs a motor of its own to
        // reach its own set.
        const int id = db->GetID("select myid from DriveSets where Name=?", {QString(plan.motor)});
        ASSERT_GT(id, 0) << plan.motor;
        d.LoadDrv(nullptr, id);
        // "APC 10x4.7SF" is stored as the propeller "10x4.7 APC SF".
        const auto parts = QRegularExpression("^(\\S+) ([0-9.]+x[0-9.]+)([A-Za-z]*)$").match(plan.propeller);
        // Without letters after the size the third group is empty, and the name expected ends in a
        // space.
        EXPECT_EQ(d.p.SizeName(), parts.captured(2) + " " + parts.captured(1) + " " + parts.captured(3));
        EXPECT_EQ(d.bat.cells, plan.cells) << plan.motor;
        // Must come after LoadDrv and before the checks, which read the operating point it works
        // out.
        d.CalculateOp();
        EXPECT_GT(d.Prop_n, 1000) << plan.motor;
        EXPECT_GT(d.Thrust, 100) << plan.motor;
        // One current is held against motor, speed controller and battery, so the weakest of the
        // three sets the limit; reaching it exactly is allowed.
        EXPECT_LE(d.Prop_I, d.m.Imax) << plan.motor;
        EXPECT_LE(d.Prop_I, d.esc.Imax) << plan.motor;
        EXPECT_LE(d.Prop_I, d.bat.Imax) << plan.motor;
    }
}

TEST_F(StarterDatabase, AnExistingDocumentIsNeverTouched)
{
    // Plain text and no database at all, so any rewriting would show in the bytes read back.
    const QString path = WriteFile("QXbase.qxd", "the user's database");
    QString error;
    EXPECT_EQ(Starter::MakeDatabase(kStarter, path, &error), Starter::Outcome::Kept);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "the user's database");
}

TEST_F(StarterDatabase, BadStarterDataIsReportedAndLeavesNothing)
{
    QDir().mkpath(TempPath("starter"));
    // Copies, so that the broken contents never reach the starter folder itself. QFile::copy makes
    // no folders, hence the mkpath before it.
    for (const QString& name : QDir(kStarter).entryList({"*.csv"}))
        QFile::copy(QDir(kStarter).filePath(name), TempPath("starter/" + name));
    struct Case {
        const char* file;
        QByteArray content;
        const char* message;
    };
    const Case cases[] = {
        {"motors.csv", "motor,kv_rpm_per_V,Rm_ohm,I0_A,Imax_A,weight_g,stator\nM,98O,0.1,0.5,20,,2212\n",
         "M: \"98O\" is not a number in column kv_rpm_per_V"},
        {"escs.csv", "name,Imax_A\n", "escs.csv: column Ipeak_A is missing"},
        {"batteries.csv", "name,cell_volt_V\nLiPo,3.7,8\n", "batteries.csv, line 2: 3 fields, the header has 2"},
    };
    for (const Case& c : cases) {
        const QString file = TempPath("starter/" + QString(c.file));
        QFile original(QDir(kStarter).filePath(c.file));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray good = original.readAll();
        {
            // The inner block closes the file, and so writes it out, before MakeDatabase reads it.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.content);
        }
        QString error;
        // The target is the same for all cases: a database left by one would turn the next outcome
        // into Kept.
        EXPECT_EQ(Starter::MakeDatabase(TempPath("starter"), TempPath("new.qxd"), &error),
                  Starter::Outcome::Failed);
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(QFileInfo::exists(TempPath("new.qxd")));
        EXPECT_FALSE(QFileInfo::exists(TempPath("new.qxd.building")));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Puts the good content back, so that the next case fails for its own file only.
        f.write(good);
    }
}

}
