#include "model/MotorStream.h"

#include "app/ClassDB.h"
#include "model/Motor.h"

MotorStream::Cursor::Cursor(ClassDB& db, const QString& sql, int key) : row(db, sql), keyColumn(key) {}

bool MotorStream::Cursor::Key(int id) const
{
    const RowStream::Class type = row.Type(keyColumn);
    return (type == RowStream::Integer || type == RowStream::Float) && row.Double(keyColumn) == id;
}

bool MotorStream::Cursor::Seek(int id)
{
    if (!started || !row.Unchanged()) {
        started = true;
        row.Rerun({id});
        on = row.Next();
    }
    // The engine orders no value first, then numbers, then text: rows without a
    // number are never found by an id, and text ends the numbers.
    while (on) {
        const RowStream::Class type = row.Type(keyColumn);
        if (type == RowStream::Null || ((type == RowStream::Integer || type == RowStream::Float)
                                        && row.Double(keyColumn) < id)) {
            on = row.Next();
            continue;
        }
        return Key(id);
    }
    return false;
}

MotorStream::MotorStream(ClassDB& db)
    : motors_(db, Motor::Fields().select + QStringLiteral(" where myid>=? order by myid, rowid"), 0),
      points_(db, Motor::PointPassSelect(), static_cast<int>(Motor::PointRowColumns().size()))
{
}

int MotorStream::LoadMotor(Motor& m, int id)
{
    if (m.db == nullptr || id <= motors_.served || motors_.row.Failed())
        return m.DB2M(id);
    motors_.served = id;
    m.id = 0;
    if (motors_.Seek(id)) {
        RecordIO::ReadAt(m, Motor::Fields(), motors_.row);
        m.id = id;
        m.Derive();
    } else if (motors_.row.Failed()) {
        return m.DB2M(id);
    }
    return m.id;
}

int MotorStream::LoadPoints(Motor& m, int motorId)
{
    if (m.db == nullptr || motorId <= points_.served || points_.row.Failed())
        return m.DB2A(motorId);
    points_.served = motorId;
    m.a.ClearPoints();
    for (bool at = points_.Seek(motorId); at && m.a.mpt < Auswertung::MaxPoints; at = points_.Key(motorId)) {
        m.TakePoint(points_.row);
        points_.on = points_.row.Next();
        if (!points_.on)
            break;
    }
    if (points_.row.Failed())
        return m.DB2A(motorId);
    return m.PointsRead(motorId, true);
}
