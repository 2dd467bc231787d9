// Writes a component database with many stored drives for the drive benchmark:
//   make-drives-db OUT.qxd [DRIVES] [SEED] [--shuffled]
// (--shuffled: the drives' ids in a random order, so that drives come in another order
// than their motors; the rows are otherwise those of the same SEED)
// or an update file of a database's rows for the merge benchmark:
//   make-drives-db --update-file FROM.qxd OUT.txt [ROWS]
// (its motors in id order, each with its measured points and their propellers, its
// speed controller, gearbox and drives, until about ROWS lines; then its batteries).
// Every drive has its own motor with measured points consistent with its model
// constants; batteries, speed controllers, gearboxes and propellers are shared.
// The mix resembles a used database: most drives have a pack and a fitting
// propeller, some run on the constant-voltage supply, some have no propeller
// (one is fitted when loaded), no stored voltage, another gearbox, or a motor
// whose constants still have to be evaluated (kL 0). The document is left as this
// version of the program leaves one it has opened (Finish): its version table in its
// layout, its indexes, every other motor's constants as the program's own fit of its
// points gives them, and the version stamp; so opening it writes nothing, whatever
// its size, beside what the program computes on its way (a motor left to be evaluated).

#include "core/CheckedFiles.h"
#include "core/ClassDB.h"
#include "model/ESControl.h"
#include "core/Globals.h"
#include "core/Progress.h"
#include "model/Motor.h"
#include "model/RecalcAll.h"
#include "core/Schema.h"
#include "exchange/RecordExport.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;
constexpr int Packs = 40, Controllers = 30, Gearboxes = 10, Props = 300;

struct Prop { int id; double n100W; };

class Generator {
public:
    Generator(SQLite::Database& db, unsigned seed) : db_(db), rng_(seed) {}

    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(double p) { return Uniform(0, 1) < p; }

    void Components()
    {
        const std::string ts = "2024-01-01 12:00:00";
        SQLite::Statement bat(db_, "insert into Batteries(myid,tbs,Name,Rem,Imax,Ipeak,Capacity,Weight,Ri,Volt,ts)"
                                   " values(?,4,?,'',?,?,?,?,?,3.7,?)");
        for (int id = 2; id < 2 + Packs; ++id) {
            const double capacity = std::round(Uniform(800, 5000) / 50) * 50;
            const double c = Uniform(15, 45);
            bat.bind(1, id);
            bat.bind(2, "LiPo " + std::to_string(int(capacity)) + " " + std::to_string(int(c)) + "C");
            bat.bind(3, capacity / 1000 * c * 0.6);
            bat.bind(4, capacity / 1000 * c);
            bat.bind(5, capacity);
            bat.bind(6, capacity * 0.025);
            bat.bind(7, Uniform(2, 9));
            bat.bind(8, ts);
            bat.exec();
            bat.reset();
        }
        SQLite::Statement esc(db_, "insert into ESC(myid,tbs,Name,Rem,Imax,Ipeak,R,Weight,NiMHmin,NiMHmax,LiPomin,"
                                   "LiPomax,ts) values(?,4,?,'',?,?,?,?,6,18,2,6,?)");
        for (int id = 1; id <= Controllers; ++id) {
            const double imax = std::round(Uniform(10, 100));
            ESControl controller(nullptr);
            controller.id = id;
            controller.Imax = imax;
            controller.Ipeak = imax * 1.3;
            controller.R = Chance(0.8) ? Uniform(3, 15) : 0.0;
            controllers_.push_back(controller);
            esc.bind(1, id);
            esc.bind(2, "ESC " + std::to_string(int(imax)) + "A #" + std::to_string(id));
            esc.bind(3, controller.Imax);
            esc.bind(4, controller.Ipeak);
            esc.bind(5, controller.R);
            esc.bind(6, imax * 0.8);
            esc.bind(7, ts);
            esc.exec();
            esc.reset();
        }
        SQLite::Statement gear(db_, "insert into Gear(myid,tbs,Name,Rem,ratG,EtaG,Stages,weight,ts)"
                                    " values(?,4,?,'',?,?,1,?,?)");
        for (int id = 2; id < 2 + Gearboxes; ++id) {
            gear.bind(1, id);
            gear.bind(2, "Gear #" + std::to_string(id));
            gear.bind(3, std::round(Uniform(2, 6.7) * 10) / 10);
            gear.bind(4, Uniform(0.9, 0.97));
            gear.bind(5, Uniform(15, 60));
            gear.bind(6, ts);
            gear.exec();
            gear.reset();
        }
        SQLite::Statement prop(db_, "insert into Props(myid,tbs,Name,Dia,Pitch,a,b,AltThr,TmpThr,srcThr,c,d,AltPwr,"
                                    "TmpPwr,srcPwr,n10N,n100W,Folder,Hub,MaxRPM,match,Rely,ts)"
                                    " values(?,4,?,?,?,?,?,0,15,'bench',?,?,0,15,'bench',?,?,?,?,?,0,20,?)");
        for (int id = 1; id <= Props; ++id) {
            const double dia = std::round(Uniform(5, 22) * 2) / 2;
            const double pitch = std::round(dia * Uniform(0.4, 1.0) * 2) / 2;
            // About 100 W at 8000 rpm and 1 kg at 9000 rpm for a 10x6; power grows with the
            // fourth power of the diameter and with the pitch, thrust with the fourth power.
            const double pd = Uniform(3.05, 3.3), pb = Uniform(1.9, 2.1);
            const double pc = 0.13 * std::pow(dia / 10, 4) * (pitch / dia / 0.6) * Uniform(0.9, 1.1);
            const double pa = 12.0 * std::pow(dia / 10, 4) * Uniform(0.9, 1.1);
            const double n100W = 1000 * std::pow(100 / pc, 1 / pd);
            const double n10N = 1000 * std::pow(1019.716231 / pa, 1 / pb);
            const bool folder = Chance(0.2);
            prop.bind(1, id);
            prop.bind(2, std::string(folder ? "Folding" : "Sport") + " #" + std::to_string(id));
            prop.bind(3, dia);
            prop.bind(4, pitch);
            prop.bind(5, pa);
            prop.bind(6, pb);
            prop.bind(7, pc);
            prop.bind(8, pd);
            prop.bind(9, n10N);
            prop.bind(10, n100W);
            prop.bind(11, folder ? 1 : 0);
            prop.bind(12, folder ? Uniform(30, 60) : 0.0);
            prop.bind(13, Chance(0.3) ? int(std::round(Uniform(8000, 30000))) : 0);
            prop.bind(14, "2024-01-01 12:00:00");
            prop.exec();
            prop.reset();
            props_.push_back({id, n100W});
        }
        std::sort(props_.begin(), props_.end(), [](const Prop& a, const Prop& b) { return a.n100W < b.n100W; });
    }

    void Drives(int count)
    {
        SQLite::Statement motor(db_, "insert into Motors(myid,tbs,Name,Rem,custom,meas,match,StatDia,StatH,Turns,"
                                     "WireDia,Delta,Imax,Weight,mgear_id,mesc_id,kV,Rm,K,MvK,kL,ts)"
                                     " values(?,4,?,'',0,?,0,?,?,?,?,1,?,?,?,?,?,?,?,?,?,'2024-02-03 04:05:06')");
        SQLite::Statement point(db_, "insert into MData(myid,tbs,motor_id,U,n,I,IsNoLoad,prop_id,Alt,Temp)"
                                     " values(?,4,?,?,?,?,?,0,0,15)");
        SQLite::Statement drive(db_, "insert into DriveSets(myid,tbs,Name,Rem,esc_id,bat_id,mot_id,gear_id,prop_id,"
                                     "last_U,last_I,weight,Imatch,match,ts)"
                                     " values(?,4,?,'',?,?,?,?,?,?,0,0,0,0,'2024-02-03 04:05:06')");
        int pointId = 1;
        std::vector<Drive> later;
        for (int id = 1; id <= count; ++id) {
            const double kv = Uniform(400, 3000);
            const double ke = 30 / (pi * kv);
            const double imax = std::round(Uniform(10, 80));
            const double cells = std::clamp(std::round(Uniform(9000, 30000) / kv / 3.7), 1.0, 12.0);
            const double U = cells * 3.7;
            const double w0 = U / ke;
            const double R = 0.45 * U / imax * Uniform(0.05, 0.15);
            const double K = R * Uniform(0.2, 1.0) / w0;
            const double MvK = ke * imax * Uniform(0.02, 0.05);
            const double kL = MvK / w0 * Uniform(0.2, 0.6);
            const int mesc = Chance(0.85) ? Pick(1, Controllers) : 0;
            const bool evaluated = !Chance(0.02);
            const std::string name = "Motor " + std::to_string(id) + " " + std::to_string(int(kv)) + "kV";

            // Measured points from the model, with the loss resistance of the controller the
            // motor was measured with: two without load, four at growing load.
            Motor model(nullptr);
            model.Imax = imax;
            model.SetRLoss(mesc > 0 ? &controllers_[size_t(mesc - 1)] : nullptr);
            const double RLoss = model.RLoss;
            struct P { double U, n, I; bool noLoad; };
            std::vector<P> points;
            for (int k = 0; k < 6; ++k) {
                const bool noLoad = k < 2;
                const double Um = U * (k == 1 ? 0.7 : Uniform(0.97, 1.0));
                double I = noLoad ? MvK / ke : imax * (0.25 + 0.18 * (k - 2));
                double w = 0;
                for (int it = 0; it < 20; ++it) {
                    w = (Um - I * (R + RLoss)) / (ke + I * K);
                    if (noLoad)
                        I = (MvK + kL * w) / ke;
                }
                points.push_back({Um, w * 30 / pi, I, noLoad});
            }
            const int meas = Pick(3, 6);

            motor.bind(1, id);
            motor.bind(2, name);
            motor.bind(3, meas);
            motor.bind(4, Uniform(20, 50));
            motor.bind(5, Uniform(10, 40));
            motor.bind(6, double(Pick(5, 40)));
            motor.bind(7, Uniform(0.3, 1.2));
            motor.bind(8, imax);
            motor.bind(9, Uniform(30, 400));
            motor.bind(10, 1);
            motor.bind(11, mesc);
            motor.bind(12, kv);
            motor.bind(13, R);
            motor.bind(14, K);
            motor.bind(15, MvK);
            motor.bind(16, evaluated ? kL : 0.0);
            motor.exec();
            motor.reset();
            if (!evaluated)
                unevaluated_.push_back(id);
            for (int k = 0; k < meas; ++k) {
                point.bind(1, pointId++);
                point.bind(2, id);
                point.bind(3, points[k].U);
                point.bind(4, points[k].n);
                point.bind(5, points[k].I);
                point.bind(6, points[k].noLoad ? 1 : 0);
                point.exec();
                point.reset();
            }

            // A propeller near the one that loads the motor to about 60 % of its limit.
            const double speed = 0.8 * kv * U;
            const double power = 0.6 * U * imax * 0.8;
            const double wanted = speed * std::cbrt(100 / power);
            auto near = std::lower_bound(props_.begin(), props_.end(), wanted,
                                         [](const Prop& p, double v) { return p.n100W < v; });
            const int index = std::clamp(int(near - props_.begin()) + Pick(-3, 3), 0, int(props_.size()) - 1);
            const bool supply = Chance(0.05);
            Drive d;
            d.id = shuffled.empty() ? id : shuffled[size_t(id - 1)];
            d.name = name;
            d.esc = Chance(0.9) ? mesc : Pick(0, Controllers);
            d.bat = supply ? 1 : Pick(2, Packs + 1);
            d.mot = id;
            d.gear = Chance(0.05) ? Pick(2, Gearboxes + 1) : 1;
            d.prop = Chance(0.1) ? 0 : props_[size_t(index)].id;
            d.U = Chance(0.03) ? 0.0 : U;
            if (shuffled.empty())
                Insert(drive, d);
            else
                later.push_back(std::move(d));
        }
        // Shuffled: the drives in the order of their own ids, after every motor.
        std::sort(later.begin(), later.end(), [](const Drive& a, const Drive& b) { return a.id < b.id; });
        for (const Drive& d : later)
            Insert(drive, d);
    }

    // The motors written with kL 0, whose constants still have to be evaluated.
    const std::vector<int>& Unevaluated() const { return unevaluated_; }

    // The drives get their ids in a random order (from `seed`, apart from the rest), so
    // that a drive's id says nothing of its motor's.
    void ShuffleDrives(int count, unsigned seed)
    {
        shuffled.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            shuffled[size_t(i)] = i + 1;
        std::mt19937 order(seed ^ 0x5eed5eedu);
        std::shuffle(shuffled.begin(), shuffled.end(), order);
    }

private:
    struct Drive {
        int id, esc, bat, mot, gear, prop;
        std::string name;
        double U;
    };
    static void Insert(SQLite::Statement& drive, const Drive& d)
    {
        drive.bind(1, d.id);
        drive.bind(2, d.name);
        drive.bind(3, d.esc);
        drive.bind(4, d.bat);
        drive.bind(5, d.mot);
        drive.bind(6, d.gear);
        drive.bind(7, d.prop);
        drive.bind(8, d.U);
        drive.exec();
        drive.reset();
    }

    std::vector<int> unevaluated_;  // motors whose constants still have to be evaluated
    std::vector<int> shuffled;  // drive id by motor id - 1; empty: the motor's own id
    SQLite::Database& db_;
    std::mt19937 rng_;
    std::vector<Prop> props_;
    std::vector<ESControl> controllers_;  // by id - 1
};

} // namespace

namespace {

// The document as this version leaves one it has opened: opened by the program's own
// path (the version table in its layout, the indexes), every motor evaluated as Recalc
// All evaluates it, those in `unevaluated` left with kL 0 to be evaluated again, and
// stamped with this version. False, with the cause on stderr, when that fails.
bool Finish(const QString& out, const std::vector<int>& unevaluated)
{
    ClassDB db;
    db.SetErrorSink([](const QString& m) { std::fprintf(stderr, "make-drives-db: %s\n", qPrintable(m)); });
    if (db.OpenDB(out) != ClassDB::Opened)
        return false;
    if (RecalcAllMotors(db, NoProgress::Shared()).outcome != RecalcResult::Recalculated) {
        std::fprintf(stderr, "make-drives-db: the motors could not be evaluated\n");
        return false;
    }
    ClassDB::Batch batch(db);
    for (int id : unevaluated)
        if (!db.Execute(QStringLiteral("update Motors set kL=0 where myid=?"), {id}))
            return false;
    if (!batch.Commit() || !db.SetVersion({}, {}, {}))
        return false;
    db.CloseDB();
    // Its first opening by the program reads it whole, as that of any document made elsewhere.
    CheckedFiles::Forget(out);
    return true;
}

int WriteUpdateFile(const QStringList& args)
{
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: make-drives-db --update-file FROM.qxd OUT.txt [ROWS]\n");
        return 2;
    }
    const QString from = args[2], out = args[3];
    const long rows = args.size() > 4 ? args[4].toLong() : -1;
    ClassDB db;
    db.SetErrorSink([](const QString& m) { std::fprintf(stderr, "make-drives-db: %s\n", qPrintable(m)); });
    if (db.OpenDB(from) != ClassDB::Opened)
        return 1;
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "make-drives-db: cannot write %s\n", qPrintable(out));
        return 1;
    }
    QString text;
    QTextStream lines(&text);
    QTextStream target(&file);
    long written = 0;
    std::vector<int> motors;
    if (auto rs = db.GetRecordSet(QStringLiteral("select myid from Motors order by myid")))
        for (; !rs->AtEnd(); rs->MoveNext())
            motors.push_back(rs->Int(QStringLiteral("myid")));
    for (int id : motors) {
        if (rows >= 0 && written >= rows)
            break;
        Exchange::DB2CSV(db, QStringLiteral("Motors"), QStringLiteral("select * from Motors where myid=") + QString::number(id),
                         Schema::Tbs::Received, lines);
        lines.flush();
        written += text.count(QLatin1Char('\n'));
        target << text;
        text.clear();
    }
    Exchange::DB2CSV(db, QStringLiteral("Batteries"), QStringLiteral("select * from Batteries where myid>1 order by myid"),
                     Schema::Tbs::Received, lines);
    lines.flush();
    written += text.count(QLatin1Char('\n'));
    target << text;
    target.flush();
    std::fprintf(stderr, "%ld lines written to %s\n", written, qPrintable(out));
    return file.error() == QFile::NoError ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == QLatin1String("--update-file"))
        return WriteUpdateFile(args);
    const bool shuffled = args.removeAll(QStringLiteral("--shuffled")) > 0;
    if (args.size() < 2 || args.size() > 4 || args[1].startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: make-drives-db OUT.qxd [DRIVES] [SEED] [--shuffled]\n");
        return 2;
    }
    const QString out = args[1];
    const int count = args.size() > 2 ? args[2].toInt() : 10000;
    const unsigned seed = args.size() > 3 ? args[3].toUInt() : 1;
    if (count < 1) {
        std::fprintf(stderr, "make-drives-db: the number of drives must be at least 1\n");
        return 2;
    }
    if (QFile::exists(out)) {
        std::fprintf(stderr, "make-drives-db: %s exists; it is not overwritten\n", qPrintable(out));
        return 2;
    }
    {
        ClassDB maker;
        if (!maker.NewDB(out)) {
            std::fprintf(stderr, "make-drives-db: cannot create %s: %s\n", qPrintable(out),
                         qPrintable(maker.LastError()));
            return 1;
        }
    }
    std::vector<int> unevaluated;
    try {
        SQLite::Database db(out.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Transaction transaction(db);
        Generator generator(db, seed);
        if (shuffled)
            generator.ShuffleDrives(count, seed);
        generator.Components();
        generator.Drives(count);
        transaction.commit();
        unevaluated = generator.Unevaluated();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-drives-db: %s\n", e.what());
        QFile::remove(out);
        return 1;
    }
    if (!Finish(out, unevaluated)) {
        QFile::remove(out);
        return 1;
    }
    std::fprintf(stderr, "%d drives written to %s\n", count, qPrintable(out));
    return 0;
}
