// The measured points of a motor as rows of table MData, read into and written
// from the motor's Auswertung.
//
// A motor's rows are taken in myid order (rowid on equal keys), both when they
// are loaded and when they are stored, so that point k keeps its row from one
// load to the next store.

#include "Motor.h"

#include "ClassDB.h"
#include "DatabaseRecord.h"
#include "Globals.h"

#include <cmath>
#include <numbers>

namespace {

const QString SelectRows =
    QStringLiteral("Select rowid as mdata_rowid, * from MData where motor_id=? order by myid, rowid");

// The columns written from a point, in the order of PointValues.
const QStringList PointColumns = {QStringLiteral("tbs"),      QStringLiteral("U"),       QStringLiteral("n"),
                                  QStringLiteral("I"),        QStringLiteral("IsNoLoad"), QStringLiteral("prop_id"),
                                  QStringLiteral("Alt"),      QStringLiteral("Temp")};

// Column n holds rpm, the points rad/s.
double RpmOf(double omega) { return omega * 30 / std::numbers::pi; }
double OmegaOf(double rpm) { return rpm * std::numbers::pi / 30; }

} // namespace

int Motor::DB2A(int motorId)
{
    if (!db)
        return 0;
    auto rs = db->GetRecordSet(SelectRows, {motorId});
    if (!rs) {
        // The slots must not go on holding another motor's points under this motor,
        // and they are no points of this motor either: a store refuses them.
        RecordSet none;
        Rs2A(none);
        a.motor_id = Auswertung::PointsUnread;
        return 0;
    }
    Rs2A(*rs);
    a.motor_id = motorId;
    return a.mpt;
}

void Motor::Rs2A(RecordSet& rs)
{
    // Every field of every slot is emptied, so that nothing of the points held
    // before survives in a slot the record set does not fill.
    a.ClearPoints();
    for (; !rs.AtEnd() && a.mpt < Auswertung::MaxPoints; rs.MoveNext()) {
        const auto k = static_cast<size_t>(a.mpt);
        a.id[k] = rs.Int(QStringLiteral("myid"));
        a.tbs[k] = rs.Int(QStringLiteral("tbs"));
        a.Um[k] = rs.Double(QStringLiteral("U"));
        a.Im[k] = rs.Double(QStringLiteral("I"));
        a.Om[k] = OmegaOf(rs.Double(QStringLiteral("n")));
        if (a.Om[k] > 0)
            ++a.mpt_rpm;
        a.IsNoLoad[k] = rs.Int(QStringLiteral("IsNoLoad")) == 1;
        a.prop_id[k] = rs.Int(QStringLiteral("prop_id"));
        a.Alt[k] = rs.Double(QStringLiteral("Alt"));
        a.Temp[k] = rs.Double(QStringLiteral("Temp"));
        ++a.mpt;
    }
}

bool Motor::A2DB(int motorId)
{
    if (!db)
        return false;
    // Points read for another motor, or left by a read that failed, would replace
    // this motor's measurements.
    if (a.motor_id != 0 && a.motor_id != motorId)
        return false;
    // Without the motor's present rows every point would be added beside them.
    auto rs = db->GetRecordSet(SelectRows, {motorId});
    if (!rs)
        return false;

    const int n = a.Points();
    auto values = [this](size_t i) {
        return QVariantList{a.tbs[i],
                            a.Um[i],
                            RpmOf(a.Om[i]),
                            a.Im[i],
                            a.IsNoLoad[i] ? 1 : 0,
                            a.IsNoLoad[i] ? 0 : a.prop_id[i],
                            Globals::ToInt(std::round(a.Alt[i])),
                            a.Temp[i]};
    };

    ClassDB::Batch batch(*db);
    int i = 0;
    for (; !rs->AtEnd() && i < n; rs->MoveNext(), ++i) {
        QVariantList v = values(static_cast<size_t>(i));
        v << rs->Field(QStringLiteral("mdata_rowid"));
        if (!db->Execute(QStringLiteral("update MData set ") + PointColumns.join(QStringLiteral("=?,"))
                             + QStringLiteral("=? where rowid=?"),
                         v))
            return false;
    }
    for (; !rs->AtEnd(); rs->MoveNext())
        if (!db->Execute(QStringLiteral("delete from MData where rowid=?"), {rs->Field(QStringLiteral("mdata_rowid"))}))
            return false;

    Auswertung::PerPoint<int> keys = a.id;
    for (; i < n; ++i) {
        const QVariantList v = values(static_cast<size_t>(i));
        DatabaseRecord rec;
        for (qsizetype c = 0; c < PointColumns.size(); ++c)
            rec.Column(PointColumns[c], v[c]);
        rec.IntegerColumn(QStringLiteral("motor_id"), motorId);
        const int key = db->InsertRec(QStringLiteral("MData"), rec);
        if (key == 0)
            return false;
        keys[static_cast<size_t>(i)] = key;
    }
    if (!batch.Commit())
        return false;
    a.id = keys;
    a.motor_id = motorId;
    return true;
}
