#include "model/DriveQueries.h"

#include "app/ClassDB.h"
#include "app/Schema.h"
#include "app/Globals.h"

#include <iterator>

namespace Pickers {

std::optional<RecordSet> Drives(ClassDB& db, const SqlFilter& filter)
{
    return db.GetRecordSet(QStringLiteral("SELECT DriveSets.myid,DriveSets.name FROM DriveSets INNER JOIN Motors "
                                          "ON (DriveSets.mot_id = Motors.myid) ")
                               + filter.where + QStringLiteral(" ORDER BY DriveSets.name"),
                           filter.params);
}

std::optional<RecordSet> Props(ClassDB& db, const SqlFilter& filter)
{
    return db.GetRecordSet(QStringLiteral("Select myid, Name, Dia, Pitch, Folder,Hub from Props") + filter.where
                               + QStringLiteral(" order by Dia,Pitch,Name,Hub"),
                           filter.params);
}

std::optional<RecordSet> Batteries(ClassDB& db)
{
    return db.GetRecordSet(QStringLiteral("Select * from Batteries order by SUBSTR(Name, 1, 4),Capacity"));
}

std::optional<RecordSet> ESCs(ClassDB& db)
{
    return db.GetRecordSet(QStringLiteral("Select * from ESC order by Name"));
}

std::optional<RecordSet> Gears(ClassDB& db)
{
    return db.GetRecordSet(QStringLiteral("Select myid, Name, ratG from Gear order by ratG"));
}

bool AnyMotorForBox(ClassDB& db, int box)
{
    static const char* const selects[] = {
        "Select myid from Motors where custom=0",
        "Select myid from Motors where custom=1",
        "Select myid from Motors where match=1",
        "Select myid from Motors where meas>1",
    };
    if (box < 0 || box >= static_cast<int>(std::size(selects)))
        return false;
    return db.Count(QString::fromLatin1(selects[box])) > 0;
}

bool AnyPropForBox(ClassDB& db, int box)
{
    static const char* const selects[] = {
        "Select myid from Props where folder=0",
        "Select myid from Props where folder=1",
        "Select myid from Props where match=1",
        "Select myid from Props",
    };
    if (box < 0 || box >= static_cast<int>(std::size(selects)))
        return false;
    return db.Count(QString::fromLatin1(selects[box])) > 0;
}

namespace {

// The text of a row of a record list; nothing for a row left out.
using RowText = std::optional<QString> (*)(const RecordSet& rs);

std::optional<QString> NameText(const RecordSet& rs) { return rs.Text(QStringLiteral("Name")); }

std::optional<QString> GearText(const RecordSet& rs)
{
    QString name = rs.Text(QStringLiteral("Name"));
    if (name.startsWith(QLatin1Char(' ')))
        return std::nullopt;
    if (name.isEmpty())
        name = QStringLiteral("Standard");
    return name + QLatin1Char(' ') + Globals::Str(rs.Double(QStringLiteral("ratG"))) + QStringLiteral(":1");
}

std::optional<QString> BatteryText(const RecordSet& rs)
{
    QString name = rs.Text(QStringLiteral("Name"));
    if (name.startsWith(QLatin1Char(' ')))
        return std::nullopt;
    return name;
}

std::optional<QString> PropText(const RecordSet& rs)
{
    if (rs.Text(QStringLiteral("Name")).contains(QLatin1String("not registered"), Qt::CaseInsensitive))
        return std::nullopt;
    return PropRowText(rs);
}

} // namespace

QString PropRowText(const QString& name, double dia, double pitch, bool folder, double hub)
{
    QString text = name;
    if (Globals::ToInt(dia) > 0)
        text = Globals::Str(dia) + QLatin1Char('x') + Globals::Str(pitch) + QLatin1Char(' ') + name;
    if (folder)
        text += QLatin1Char(' ') + Globals::Str(hub) + QStringLiteral("mm");
    return text;
}

QString PropRowText(const RecordSet& rs)
{
    return PropRowText(rs.Text(QStringLiteral("Name")), rs.Double(QStringLiteral("Dia")),
                       rs.Double(QStringLiteral("Pitch")), rs.Int(QStringLiteral("Folder")) != 0,
                       rs.Double(QStringLiteral("Hub")));
}

std::optional<std::vector<RecordRow>> RecordRows(ClassDB& db, Schema::TableId table)
{
    using T = Schema::TableId;
    const struct {
        T table;
        const char* columns;
        const char* order;
        RowText text;
    } lists[] = {
        {T::ESC, "myid,Imax,Name", "Name,Imax", NameText},
        {T::Gear, "myid,ratG,Name", "ratG", GearText},
        {T::Batteries, "myid,Name,Capacity", "SUBSTR(Name, 1, 4),Capacity", BatteryText},
        {T::Props, "myid,Name,Dia,Pitch,Folder,Hub", "Dia,Pitch,Hub,Name", PropText},
        {T::Stators, "myid,Name", "Name", NameText},
        {T::Motors, "myid,Name", "Name", NameText},
    };
    std::vector<RecordRow> rows;
    for (const auto& list : lists) {
        if (list.table != table)
            continue;
        auto rs = db.GetRecordSet(QStringLiteral("select ") + QLatin1String(list.columns) + QStringLiteral(" from ")
                                  + Schema::NameOf(table) + QStringLiteral(" order by ") + QLatin1String(list.order));
        if (!rs)
            return std::nullopt;
        for (; !rs->AtEnd(); rs->MoveNext())
            if (const auto text = list.text(*rs))
                rows.push_back({*text, rs->Int(QStringLiteral("myid"))});
    }
    return rows;
}

} // namespace Pickers

namespace DriveQueries {

int DriveOfMotor(ClassDB& db, int motorId)
{
    return db.GetID(QStringLiteral("Select myid from DriveSets where mot_id=?"), {motorId});
}

bool ClearScanMarks(ClassDB& db)
{
    // Only rows that hold a mark are written.
    return db.Execute(QStringLiteral("Update DriveSets set Imatch=0 where Imatch is not 0"));
}

bool AnyScanMarks(ClassDB& db)
{
    return db.Count(QStringLiteral("select myid from DriveSets where Imatch>0")) > 0;
}

bool RestoreScanMarks(ClassDB& db, const std::vector<int>& ids)
{
    ClassDB::Batch batch(db);
    for (int id : ids)
        if (!db.Execute(QStringLiteral("Update DriveSets set Imatch=Imatch-10000 where myid=? and Imatch>10000"),
                        {id}))
            return false;
    return batch.Commit();
}

bool PrepareDatabase(ClassDB& db)
{
    // Every row of these tables becomes a received one (the stators stay as they are).
    static const char* const received[] = {"Batteries", "ESC", "Motors", "DriveSets", "MData", "Gear", "Props"};
    static const char* const statements[] = {
        "Update Motors set match=0",
        "Update DriveSets set match=0",
        "Update Drivesets set last_U=(select AVG(U) from mdata where mdata.motor_id=DriveSets.mot_id) where last_U=0",
    };
    ClassDB::Batch batch(db);
    for (const char* table : received)
        if (!db.Execute(QStringLiteral("Update %1 set tbs=? where tbs<?").arg(QLatin1String(table)),
                        {Schema::Tbs::Received, Schema::Tbs::Received}))
            return false;
    for (const char* sql : statements)
        if (!db.Execute(QString::fromLatin1(sql)))
            return false;
    return batch.Commit();
}

} // namespace DriveQueries
