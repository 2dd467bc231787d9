/*
 * Builds a database document from comma-separated starter tables. MakeDatabase works on a
 * temporary file beside the target and renames it into place once Fill has succeeded. Fill runs
 * the Add functions inside one batch: those for batteries, controllers, propellers and motors read
 * a table through EachRow, let a record object store itself and note its id by name in a map.
 * AddDrives must run last, because it joins the stored records through those maps. A failure
 * travels up as false or an empty optional, with its reason written to the error string where it
 * arose.
 */
#include "starter/StarterData.h"

#include "model/Battery.h"
#include "core/ClassDB.h"
#include "model/DriveLaws.h"
#include "model/DriveSet.h"
#include "model/ESControl.h"
#include "core/Globals.h"
#include "core/Schema.h"
#include "model/Motor.h"
#include "model/Propeller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace Starter {

namespace {


// Notes the reason of a failure; false, for the caller to return.
bool Fail(QString* error, const QString& message)
{
    // A caller may pass null when it needs no reason; the result is false either way.
    if (error)
        *error = message;
    return false;
}

// A number field; nothing when the text is not a number (an empty field reads as 0 when allowed).
std::optional<double> Number(const QString& text, bool emptyIsZero = false)
{
    if (text.trimmed().isEmpty())
        return emptyIsZero ? std::optional<double>(0.0) : std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// One row of a starter table: the text of its first column and its number columns.
struct Row {
    QString name;
    std::map<QString, double> number;
    // at() throws for a column that wasn't in the list given to EachRow, and the first column is
    // not in the map: it is held as text in name.
    double operator[](const char* column) const { return number.at(QString::fromLatin1(column)); }
};

// Calls `add` for every row of a starter table. The columns after the first must read as
// numbers (those listed in `optional` may be empty); a missing column or a field that is
// no number stops with its reason, as does `add` answering false.
bool EachRow(const QString& folder, const char* file, const QStringList& columns, QString* error,
             const std::function<bool(const Row&)>& add, const QStringList& optional = {})
{
    const QString name = QString::fromLatin1(file);
    const auto table = ReadTable(QDir(folder).filePath(name), error);
    if (!table)
        return false;
    // Checked before any row is read, because Field answers empty for an unknown column, and an
    // optional one would then pass as 0.
    for (const QString& c : columns)
        if (!table->header.contains(c, Qt::CaseInsensitive))
            return Fail(error, QStringLiteral("%1: column %2 is missing").arg(name, c));
    for (const QStringList& fields : table->rows) {
        Row row{table->Field(fields, columns.value(0)), {}};
        for (const QString& column : columns.mid(1)) {
            const auto v = Number(table->Field(fields, column), optional.contains(column));
            if (!v)
                return Fail(error, QStringLiteral("%1: \"%2\" is not a number in column %3")
                                       .arg(row.name, table->Field(fields, column), column));
            // The key is the spelling from the column list, not from the file, so a lookup works
            // even where the header differs in letter case.
            row.number[column] = *v;
        }
        // The reason is left to add, which has to note it before it answers false.
        if (!add(row))
            return false;
    }
    return true;
}

// Notes the id a record was stored under, or the engine's reason when it was not stored.
bool Stored(ClassDB& db, const QString& name, int id, std::map<QString, int>& ids, QString* error)
{
    // An id of 0 marks a record that was not stored, so callers read the id only after the
    // record's own store call.
    if (id == 0)
        return Fail(error, QStringLiteral("%1: %2").arg(name, db.LastError()));
    ids[name] = id;
    return true;
}

// Volt is filled from a per-cell column; the voltage of a whole pack is formed later, in
// AddDrives, from the cell count of the plan.
bool AddBatteries(ClassDB& db, const QString& folder, std::map<QString, int>& ids, QString* error)
{
    const QStringList cols = {"name", "cell_volt_V", "cell_Ri_mOhm", "capacity_mAh", "Imax_A", "Ipeak_A",
                              "cell_weight_g"};
    return EachRow(folder, "batteries.csv", cols, error, [&](const Row& row) {
        Battery b(&db);
        b.Name = row.name;
        b.Src = QStringLiteral("Typical values of packs of this class");
        b.Volt = row["cell_volt_V"];
        b.Ri = row["cell_Ri_mOhm"];
        b.Capacity = Globals::ToInt(row["capacity_mAh"]);
        b.Imax = row["Imax_A"];
        b.Ipeak = row["Ipeak_A"];
        b.Weight = row["cell_weight_g"];
        b.tbs = Schema::Tbs::Received;  // shipped rows count as received from the maker
        b.Bat2DB();
        return Stored(db, b.Name, b.id, ids, error);
    });
}

// Follows the same pattern as AddBatteries; the names noted in ids are the ones the drive plans
// refer to.
bool AddControllers(ClassDB& db, const QString& folder, std::map<QString, int>& ids, QString* error)
{
    const QStringList cols = {"name", "Imax_A", "Ipeak_A", "weight_g", "LiPo_cells_min", "LiPo_cells_max"};
    return EachRow(folder, "escs.csv", cols, error, [&](const Row& row) {
        ESControl e(&db);
        e.Name = row.name;
        e.Src = QStringLiteral("Typical values of controllers of this class");
        e.Imax = row["Imax_A"];
        e.Ipeak = row["Ipeak_A"];
        e.Weight = row["weight_g"];
        e.Lipomin = Globals::ToInt(row["LiPo_cells_min"]);
        e.Lipomax = Globals::ToInt(row["LiPo_cells_max"]);
        e.tbs = Schema::Tbs::Received;
        e.ESC2DB();
        return Stored(db, e.Name, e.id, ids, error);
    });
}

// A motor as entered from its data sheet: Kv and Rm typed, one no-load point at
// 10 V with the no-load current and no speed, then evaluated and stored.
bool AddMotors(ClassDB& db, const QString& folder, std::map<QString, int>& ids, QString* error)
{
    const QStringList cols = {"motor", "kv_rpm_per_V", "Rm_ohm", "I0_A", "Imax_A", "weight_g", "stator"};
    auto add = [&](const Row& row) {
        Motor m(&db);
        m.Name = row.name;
        m.Remarks = QStringLiteral("Maker's data: Kv, Rm, no-load current at 10 V");
        m.Kv = row["kv_rpm_per_V"];
        m.Rm = row["Rm_ohm"];
        m.Imax = row["Imax_A"];
        m.Weight = row["weight_g"];
        // A stator code such as 2212: 22 mm diameter, 12 mm height.
        const int stator = Globals::ToInt(row["stator"]);
        // Only a four-digit code can be split: 2212 / 100 gives 22 and 2212 % 100 gives 12. Other
        // values, including the 0 of a blank field, leave both dimensions as the constructor set
        // them.
        if (stator >= 1000 && stator <= 9999) {
            m.StatDia = stator / 100;
            m.StatH = stator % 100;
        }
        m.mgear_id = 1;   // direct drive
        m.mesc_id = 0;
        m.meas = 1;
        m.tbs = Schema::Tbs::Received;
        // Tested ahead of the evaluation, so that a zero or negative figure is reported with the
        // motor's name and ends the whole fill.
        if (m.Kv <= 0 || m.Rm <= 0 || row["I0_A"] <= 0)
            return Fail(error, QStringLiteral("%1: Kv, Rm and I0 must be above 0").arg(m.Name));
        // The constants follow from the typed figures as when the record is loaded.
        DatabaseRecord typed;
        // Only what has been set on m by now takes part in this round trip, so the typed figures
        // have to stand above it.
        m.Rec2M(m.Mot2Rec(typed));
        m.g.DB2G(1);
        auto& a = m.a;
        // Only index 0 of the point arrays is filled, in step with the count of 1.
        a.mpt = 1;
        a.Um[0] = 10;
        a.Im[0] = row["I0_A"];
        a.Om[0] = 0;
        a.IsNoLoad[0] = true;
        a.Alt[0] = 0;
        a.Temp[0] = 15;
        a.tbs[0] = Schema::Tbs::Received;
        m.SetRLoss(nullptr);
        // Must succeed before m.id is read below: there is no separate store call for a motor
        // here.
        if (!m.Kenndaten())
            return Fail(error, QStringLiteral("%1: the motor could not be evaluated and stored %2")
                                   .arg(m.Name, db.LastError()));
        return Stored(db, m.Name, m.id, ids, error);
    };
    // Weight and stator may be blank and then read as 0; a blank in another number column stops
    // the import.
    return EachRow(folder, "motors.csv", cols, error, add, {"weight_g", "stator"});
}

// A propeller from its static test: thrust and power constants fitted from the
// measured pairs as the constants generator fits them.
bool AddPropellers(ClassDB& db, const QString& folder, std::map<QString, int>& ids, QString* error)
{
    // Collects the rows of one propeller. The three vectors grow together, so the same index in
    // each belongs to the same measured row.
    struct Tests {
        QString name;
        double dia = 0, pitch = 0;
        std::vector<double> rpm, thrust, power;
    };
    std::vector<Tests> props;   // in the order of the file
    const double seaLevel = Globals::CalcRho(0, 15);
    const QStringList cols = {"prop", "dia_in", "pitch_in", "rpm", "thrust_g", "power_W", "rho_kg_m3"};
    const bool read = EachRow(folder, "prop_static_tests.csv", cols, error, [&](const Row& row) {
        // Rounding to three decimals shifts a density by at most 0.0005, so a table written that
        // way still matches. The check is what justifies the fixed altitude 0 and temperature 15
        // entered with each propeller below.
        if (std::fabs(row["rho_kg_m3"] - seaLevel) > 0.0005)
            return Fail(error, QStringLiteral("%1: only tests at sea level and 15 degrees are read").arg(row.name));
        auto it = std::find_if(props.begin(), props.end(), [&](const Tests& t) { return t.name == row.name; });
        // Diameter and pitch are taken from the first row of a propeller; later rows add only
        // their measured values and need not be adjacent to it.
        if (it == props.end())
            it = props.insert(props.end(), Tests{row.name, row["dia_in"], row["pitch_in"], {}, {}, {}});
        it->rpm.push_back(row["rpm"]);
        it->thrust.push_back(row["thrust_g"]);
        it->power.push_back(row["power_W"]);
        return true;
    });
    // No propeller is stored before the whole table is read, because a fit needs all the rows of
    // its propeller.
    if (!read)
        return false;
    // Captures the maker and the trailing letters and leaves out the size, which Dia and Pitch
    // hold: "APC 10x4.7SF" is stored as "APC SF". Without letters, trimming removes the space left
    // at the end.
    static const QRegularExpression pattern(QStringLiteral("^(\\S+)\\s+[0-9.]+x[0-9.]+([A-Za-z]*)$"));
    for (const Tests& tests : props) {
        const auto match = pattern.match(tests.name);
        if (!match.hasMatch())
            return Fail(error, QStringLiteral("%1: not a propeller name of the form \"APC 10x4.7SF\"").arg(tests.name));
        Propeller p(&db);
        p.Name = (match.captured(1) + QLatin1Char(' ') + match.captured(2)).trimmed();
        p.Dia = tests.dia;
        p.Pitch = tests.pitch;
        p.pb = 2;
        p.pd = 3;
        Propeller::CalcConstants(tests.rpm, tests.thrust, p.pa, p.pb);
        Propeller::CalcConstants(tests.rpm, tests.power, p.pc, p.pd);
        // Written as a negated "above 0" so that a NaN from a fit is refused too: every such
        // comparison with NaN is false.
        if (!(p.pa > 0 && p.pc > 0))
            return Fail(error, QStringLiteral("%1: no usable measured pair").arg(tests.name));
        // Both speeds are derived from the fitted constants and so have to follow the fits and the
        // check.
        p.n10N = DriveLaws::PropellerSpeedFor(p.pa, p.pb, DriveLaws::TenNewtonsInGrams);
        p.n100W = DriveLaws::PropellerSpeedFor(p.pc, p.pd, DriveLaws::HundredWatts);
        p.AltThr = p.AltPwr = 0;
        p.TmpThr = p.TmpPwr = 15;
        p.SrcThr = p.SrcPwr = QStringLiteral("UIUC Propeller Database, static tests");
        // The number of measured rows, capped at 100: 14 rows give 14, 130 rows give 100.
        p.Rely = std::min(100, static_cast<int>(tests.rpm.size()));
        p.tbs = Schema::Tbs::Received;
        p.P2DB();
        // The id is noted under the full test name, not p.Name. "APC 10x4.7SF" and "APC 11x4.7SF"
        // are both stored as "APC SF", and the plans must tell them apart.
        if (!Stored(db, tests.name, p.id, ids, error))
            return false;
    }
    return true;
}

// Answers 0 for an unknown name. That can't be mistaken for a record, since Stored never notes an
// id of 0.
int IdOf(const std::map<QString, int>& ids, const char* name)
{
    const auto it = ids.find(QString::fromUtf8(name));
    return it == ids.end() ? 0 : it->second;
}

// Every motor gets its drive, as the motor editor makes one; the planned ones are
// composed with a supply, a controller and a propeller.
bool AddDrives(ClassDB& db, const std::map<QString, int>& motors, const std::map<QString, int>& batteries,
               const std::map<QString, int>& escs, const std::map<QString, int>& props, QString* error)
{
    // The map is sorted by name, so drives are made in that order and not in the order of the
    // motor table.
    for (const auto& [name, motorId] : motors) {
        DriveSet d(nullptr, &db);
        d.DefaultDrive(motorId);
        if (d.id == 0)
            return Fail(error, QStringLiteral("%1: the drive could not be stored").arg(name));
        d.tbs = Schema::Tbs::Received;
        // A motor without a plan keeps the components DefaultDrive gave it. The names are compared
        // exactly, including letter case.
        for (const DrivePlan& plan : Drives()) {
            if (name != QString::fromUtf8(plan.motor))
                continue;
            d.bat_id = IdOf(batteries, plan.battery);
            d.esc_id = IdOf(escs, plan.esc);
            d.prop_id = IdOf(props, plan.propeller);
            if (d.bat_id == 0 || d.esc_id == 0 || d.prop_id == 0)
                return Fail(error, QStringLiteral("%1: a component of its drive is missing").arg(name));
            // The battery has to be loaded before its voltage is read. With 3 cells and a cell
            // voltage of 3.7 the supply becomes 11.1.
            d.LoadBat(d.bat_id);
            d.bat_U = plan.cells * d.bat.Volt;
        }
        // Runs for planned and unplanned drives alike, as tbs was changed on both after
        // DefaultDrive.
        d.Drv2DB();
        if (d.id == 0)
            return Fail(error, QStringLiteral("%1: the drive could not be stored").arg(name));
    }
    return true;
}

}

// The first matching column wins. An unknown column and a blank field both give empty text, so a
// caller that must tell them apart has to look at the header, as EachRow does.
QString Table::Field(const QStringList& row, const QString& name) const
{
    for (qsizetype i = 0; i < header.size(); ++i)
        if (header[i].compare(name, Qt::CaseInsensitive) == 0)
            return row.value(i).trimmed();
    return {};
}

std::optional<Table> ReadTable(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Fail(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    QTextStream in(&file);
    Table table;
    int line = 0;
    while (!in.atEnd()) {
        const QString text = in.readLine();
        // Blank lines are counted although they are skipped, so the number in a message matches
        // the line in a text editor.
        ++line;
        if (text.trimmed().isEmpty())
            continue;
        QStringList fields = text.split(QLatin1Char(','));
        for (QString& f : fields)
            f = f.trimmed();
        // The first line that isn't blank becomes the header; an empty header is the sign that
        // none has been seen yet.
        if (table.header.isEmpty()) {
            table.header = fields;
            continue;
        }
        // A comma inside a field would shift the columns after it; comparing the counts catches
        // this before a value lands in the wrong column.
        if (fields.size() != table.header.size()) {
            Fail(error, QStringLiteral("%1, line %2: %3 fields, the header has %4")
                            .arg(QFileInfo(path).fileName())
                            .arg(line)
                            .arg(fields.size())
                            .arg(table.header.size()));
            return std::nullopt;
        }
        table.rows.push_back(fields);
    }
    // Reached with an empty header only if the file had nothing but blank lines. A header without
    // rows is accepted and gives a table with no rows.
    if (table.header.isEmpty()) {
        Fail(error, QStringLiteral("%1: no header line").arg(QFileInfo(path).fileName()));
        return std::nullopt;
    }
    return table;
}

// The names have to match the first column of the starter tables exactly, since they are looked up
// in the maps filled from there. The list is built on the first call and the reference stays valid
// until the program ends.
const std::vector<DrivePlan>& Drives()
{
    static const std::vector<DrivePlan> plans = {
        {"SunnySky X2212 KV980", "LiPo 2200 mAh 30C (typical)", 3, "Controller 30 A (typical)", "APC 10x4.7SF"},
        {"SunnySky X2216 KV950", "LiPo 2200 mAh 30C (typical)", 3, "Controller 45 A (typical)", "APC 11x4.7SF"},
        {"Scorpion SII-3014-1040KV", "LiPo 2200 mAh 30C (typical)", 3, "Controller 45 A (typical)", "APC 10x5E"},
        {"Scorpion SII-3014-1220KV", "LiPo 1300 mAh 30C (typical)", 3, "Controller 45 A (typical)", "APC 9x6E"},
        {"Scorpion SII-3020-780KV", "LiPo 5000 mAh 30C (typical)", 4, "Controller 45 A (typical)", "APC 11x7E"},
        {"Scorpion SII-3020-890KV", "LiPo 5000 mAh 30C (typical)", 4, "Controller 60 A (typical)", "APC 10x7E"},
        {"Scorpion SII-3032-690KV", "LiPo 5000 mAh 30C (typical)", 4, "Controller 60 A (typical)", "APC 11x7E"},
        {"AXI 4130/20", "LiPo 5000 mAh 30C (typical)", 6, "Controller 60 A (typical)", "APC 11x10E"},
    };
    return plans;
}

bool Fill(ClassDB& db, const QString& folder, QString* error)
{
    std::map<QString, int> batteries, escs, motors, props;
    ClassDB::Batch batch(db);
    // The chain stops at the first failure, so a later step can't overwrite the reason already
    // noted.
    const bool ok = AddBatteries(db, folder, batteries, error) && AddControllers(db, folder, escs, error)
        && AddPropellers(db, folder, props, error) && AddMotors(db, folder, motors, error)
        && AddDrives(db, motors, batteries, escs, props, error);
    if (!ok || !batch.Commit()) {
        batch.Rollback();
        // A failed step has written its own reason; only a failed commit still needs one.
        if (ok)
            Fail(error, db.LastError());
        return false;
    }
    return true;
}

Outcome MakeDatabase(const QString& folder, const QString& file, QString* error)
{
    if (QFileInfo::exists(file))
        return Outcome::Kept;
    const QString temp = file + QStringLiteral(".building");
    // Removes what an interrupted run may have left, so that the new document doesn't start on an
    // old file.
    QFile::remove(temp);
    bool ok = false;
    {
        // The inner block closes and destroys the database before the file is renamed or removed;
        // Windows would normally refuse either while it is open.
        ClassDB db;
        ok = db.NewDB(temp);
        if (!ok)
            Fail(error, QStringLiteral("%1: %2").arg(temp, db.LastError()));
        ok = ok && Fill(db, folder, error);
        db.CloseDB();
    }
    // Another build may have laid a document down meanwhile: that one stays.
    if (ok && QFileInfo::exists(file)) {
        QFile::remove(temp);
        return Outcome::Kept;
    }
    // After a failed build the rename is not attempted. The temporary name is the target's plus a
    // suffix, so both lie in the same folder and a complete document appears in one step.
    if (!ok || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0) {
        if (ok)
            Fail(error, QStringLiteral("%1: cannot be written").arg(file));
        QFile::remove(temp);
        return Outcome::Failed;
    }
    return Outcome::Created;
}

}
