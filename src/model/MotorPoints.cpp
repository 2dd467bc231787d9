// The measured points of a motor as rows of table MData, read into and written
// from the motor's Auswertung.
//
// A motor's rows are taken in myid order (rowid on equal keys), both when they
// are loaded and when they are stored, so that point k keeps its row from one
// load to the next store.

#include "model/Motor.h"

#include "core/ClassDB.h"
#include "core/DatabaseRecord.h"
#include "core/Globals.h"
#include "core/RowStream.h"

#include <cmath>
#include <vector>

namespace {

// A motor's rows, in the order its points take them.
const QString RowOrder = QStringLiteral(" from MData where motor_id=? order by myid, rowid");
const QString SelectRowIds = QStringLiteral("select rowid") + RowOrder;

// One column of a point's MData row and how slot k of the points holds it. The
// column motor_id is the motor the points belong to (DB2A, A2DB).
struct PointField {
    QString column;
    void (*read)(Auswertung& a, size_t k, const RowStream& row, int column);
    QVariant (*write)(const Auswertung& a, size_t k);  // nullptr: not written from the point
};

const std::vector<PointField> PointFields = {
    // The row keeps its own id: a store updates rows in place and new rows get theirs from InsertRec.
    {QStringLiteral("myid"), [](Auswertung& a, size_t k, const RowStream& r, int c) { a.id[k] = r.Int(c); },
     nullptr},
    {QStringLiteral("tbs"), [](Auswertung& a, size_t k, const RowStream& r, int c) { a.tbs[k] = r.Int(c); },
     [](const Auswertung& a, size_t k) { return QVariant(a.tbs[k]); }},
    {QStringLiteral("U"), [](Auswertung& a, size_t k, const RowStream& r, int c) { a.Um[k] = r.Double(c); },
     [](const Auswertung& a, size_t k) { return QVariant(a.Um[k]); }},
    // Column n holds rpm, the points rad/s: a speed read is written back as it was read.
    {QStringLiteral("n"),
     [](Auswertung& a, size_t k, const RowStream& r, int c) { a.SetSpeedRpm(k, r.Double(c)); },
     [](const Auswertung& a, size_t k) { return QVariant(a.SpeedRpm(k)); }},
    {QStringLiteral("I"), [](Auswertung& a, size_t k, const RowStream& r, int c) { a.Im[k] = r.Double(c); },
     [](const Auswertung& a, size_t k) { return QVariant(a.Im[k]); }},
    {QStringLiteral("IsNoLoad"),
     [](Auswertung& a, size_t k, const RowStream& r, int c) { a.IsNoLoad[k] = r.Int(c) == 1; },
     [](const Auswertung& a, size_t k) { return QVariant(a.IsNoLoad[k] ? 1 : 0); }},
    // A point taken without load has no propeller, whatever the slot holds.
    {QStringLiteral("prop_id"),
     [](Auswertung& a, size_t k, const RowStream& r, int c) { a.prop_id[k] = r.Int(c); },
     [](const Auswertung& a, size_t k) { return QVariant(a.IsNoLoad[k] ? 0 : a.prop_id[k]); }},
    {QStringLiteral("Alt"), [](Auswertung& a, size_t k, const RowStream& r, int c) { a.Alt[k] = r.Double(c); },
     [](const Auswertung& a, size_t k) { return QVariant(Globals::ToInt(std::round(a.Alt[k]))); }},
    {QStringLiteral("Temp"),
     [](Auswertung& a, size_t k, const RowStream& r, int c) { a.Temp[k] = r.Double(c); },
     [](const Auswertung& a, size_t k) { return QVariant(a.Temp[k]); }},
};

// The columns written from a point, in the order of PointFields.
QStringList WrittenColumns()
{
    QStringList names;
    for (const PointField& f : PointFields)
        if (f.write)
            names << f.column;
    return names;
}

const QStringList PointColumns = WrittenColumns();

// Every column a point is read from, in the order of PointFields.
QStringList ReadColumns()
{
    QStringList names;
    for (const PointField& f : PointFields)
        names << f.column;
    return names;
}

const QString PointColumnList = ReadColumns().join(QLatin1Char(','));
const QString SelectPoints = QStringLiteral("select ") + PointColumnList + RowOrder;
const QString UpdatePoint =
    QStringLiteral("update MData set ") + PointColumns.join(QStringLiteral("=?,")) + QStringLiteral("=? where rowid=?");

// Writes point k of `a` over MData row `rowid`, but for the columns whose stored values
// the point holds as they read (written from the row read, the same value comes out):
// those keep what the row holds. A row that cannot be read is written whole.
bool UpdatePointChanges(ClassDB& db, qint64 rowid, const Auswertung& a, size_t k)
{
    QStringList sets;
    QVariantList values;
    {
        RowStream row(db, QStringLiteral("select ") + PointColumnList + QStringLiteral(" from MData where rowid=?"),
                      {rowid});
        if (!row.Next()) {
            if (row.Failed())
                return false;
            sets = PointColumns;
            for (const PointField& f : PointFields)
                if (f.write)
                    values << f.write(a, k);
        } else {
            Auswertung stored;
            for (int c = 0; c < static_cast<int>(PointFields.size()); ++c)
                PointFields[static_cast<size_t>(c)].read(stored, 0, row, c);
            for (const PointField& f : PointFields) {
                if (!f.write)
                    continue;
                const QVariant value = f.write(a, k);
                if (value == f.write(stored, 0))
                    continue;
                sets << f.column;
                values << value;
            }
        }
    }
    if (sets.isEmpty())
        return true;
    values << rowid;
    return db.Execute(QStringLiteral("update MData set ") + sets.join(QStringLiteral("=?,")) + QStringLiteral("=? where rowid=?"),
                      values);
}

// Whether column `c` of the stream's current row holds the number `value` (the engine
// keeps a whole number in either of its number classes).
bool Holds(const RowStream& row, int c, const QVariant& value)
{
    const RowStream::Class type = row.Type(c);
    if (type != RowStream::Integer && type != RowStream::Float)
        return false;
    double number = 0;
    switch (value.typeId()) {
    case QMetaType::Double:
        number = value.value<double>();
        if (!std::isfinite(number))
            return false;
        break;
    case QMetaType::Int: number = value.value<int>(); break;
    default: return false;
    }
    return row.Double(c) == number;
}

} // namespace

int Motor::DB2A(int motorId)
{
    if (!db)
        return 0;
    RowStream row(*db, SelectPoints, {motorId});
    a.ClearPoints();
    pointRows.motorId = 0;
    while (a.mpt < Auswertung::MaxPoints && row.Next())
        TakePoint(row);
    return PointsRead(motorId, !row.Failed());
}

void Motor::TakePoint(const RowStream& row, int rowidColumn)
{
    const auto k = static_cast<size_t>(a.mpt);
    for (int c = 0; c < static_cast<int>(PointFields.size()); ++c)
        PointFields[static_cast<size_t>(c)].read(a, k, row, c);
    if (rowidColumn >= 0) {
        pointRows.row[k] = row.Value(rowidColumn).toLongLong();
        bool held = true;
        for (int c = 0; c < static_cast<int>(PointFields.size()) && held; ++c)
            if (const auto write = PointFields[static_cast<size_t>(c)].write)
                held = Holds(row, c, write(a, k));
        pointRows.held[k] = held;
    }
    if (a.Om[k] > 0)
        ++a.mpt_rpm;
    ++a.mpt;
}

int Motor::PointsRead(int motorId, bool read)
{
    if (!read) {
        // The slots must not go on holding another motor's points under this motor,
        // and they are no points of this motor either: a store refuses them.
        a.ClearPoints();
        a.motor_id = Auswertung::PointsUnread;
        return 0;
    }
    a.motor_id = motorId;
    return a.mpt;
}

QString Motor::PointPassSelect()
{
    return QStringLiteral("select ") + PointColumnList
        + QStringLiteral(",motor_id,rowid from MData where motor_id>=? order by motor_id, myid, rowid");
}

const QString& Motor::PointUpdate() { return UpdatePoint; }

QVariantList Motor::PointValues(int k) const { return PointValues(a, k); }

QVariantList Motor::PointValues(const Auswertung& a, int k)
{
    QVariantList v;
    for (const PointField& f : PointFields)
        if (f.write)
            v << f.write(a, static_cast<size_t>(k));
    return v;
}

QStringList Motor::PointRowColumns()
{
    QStringList names;
    for (const PointField& f : PointFields)
        names << f.column;
    return names;
}

bool Motor::PointsHeld(int motorId)
{
    if (!db || (a.motor_id != 0 && a.motor_id != motorId))
        return false;
    RowStream row(*db, SelectPoints, {motorId});
    const int n = a.Points();
    int k = 0;
    for (; row.Next(); ++k) {
        if (k >= n)
            return false;
        for (int c = 0; c < static_cast<int>(PointFields.size()); ++c)
            if (const auto write = PointFields[static_cast<size_t>(c)].write)
                if (!Holds(row, c, write(a, static_cast<size_t>(k))))
                    return false;
    }
    return !row.Failed() && k == n;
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
    std::vector<qint64> rows;
    {
        RowStream row(*db, SelectRowIds, {motorId});
        while (row.Next())
            rows.push_back(row.Value(0).toLongLong());
        if (row.Failed())
            return false;
    }

    const int n = a.Points();
    auto values = [this](size_t i) { return PointValues(static_cast<int>(i)); };
    pointRows.motorId = 0;  // rows are rewritten, deleted and added

    ClassDB::Batch batch(*db);
    int i = 0;
    for (; static_cast<size_t>(i) < rows.size() && i < n; ++i) {
        if (db->WritingOnlyChanges()) {
            if (!UpdatePointChanges(*db, rows[static_cast<size_t>(i)], a, static_cast<size_t>(i)))
                return false;
            continue;
        }
        QVariantList v = values(static_cast<size_t>(i));
        v << rows[static_cast<size_t>(i)];
        if (!db->Execute(UpdatePoint, v))
            return false;
    }
    for (size_t r = static_cast<size_t>(i); r < rows.size(); ++r)
        if (!db->Execute(QStringLiteral("delete from MData where rowid=?"), {rows[r]}))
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
