#include "model/MotorStream.h"

#include "core/ClassDB.h"
#include "model/Motor.h"

MotorStream::Cursor::Cursor(ClassDB& db, const QString& sql, int key) : row(db, sql), keyColumn(key) {}

bool MotorStream::Cursor::Key(int id) const
{
    const RowStream::Class type = row.Type(keyColumn);
    return (type == RowStream::Integer || type == RowStream::Float) && row.Double(keyColumn) == id;
}

bool MotorStream::Cursor::Seek(int id)
{
    // The stream starts again at `id` (found by the index) when it stands past it (a
    // motor asked for again, or one whose id lies behind: its rows may have been written
    // since), when it stands far before it (stepping there would read every row between),
    // and when the pass has written since it last moved (the row it stands on may be
    // changed or gone, and new rows may lie before it).
    const bool far = on && (row.Type(keyColumn) == RowStream::Integer || row.Type(keyColumn) == RowStream::Float)
        && row.Double(keyColumn) < double(id) - FarIds;
    if (!started || id <= served || far || !row.Unchanged()) {
        started = true;
        row.Rerun({id});
        on = row.Next();
    }
    served = id;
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

MotorStream::MotorStream(ClassDB& db, bool noteRows)
    : motors_(db, Motor::Fields().select + QStringLiteral(" where myid>=? order by myid, rowid"), 0),
      points_(db, Motor::PointPassSelect(), static_cast<int>(Motor::PointRowColumns().size())), noteRows_(noteRows)
{
}

int MotorStream::LoadMotor(Motor& m, int id)
{
    if (m.db == nullptr || motors_.row.Failed())
        return m.DB2M(id);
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
    if (m.db == nullptr || points_.row.Failed())
        return m.DB2A(motorId);
    m.a.ClearPoints();
    m.pointRows.motorId = 0;
    // The rowid follows motor_id, the key.
    const int rowidColumn = noteRows_ ? points_.keyColumn + 1 : -1;
    bool beyondSlots = false;  // the motor has more rows than the slots take
    for (bool at = points_.Seek(motorId); at; at = points_.Key(motorId)) {
        if (m.a.mpt >= Auswertung::MaxPoints) {
            beyondSlots = true;
            break;
        }
        m.TakePoint(points_.row, rowidColumn);
        points_.on = points_.row.Next();
        if (!points_.on)
            break;
    }
    if (points_.row.Failed())
        return m.DB2A(motorId);
    if (noteRows_ && !beyondSlots)
        m.pointRows.motorId = motorId;
    return m.PointsRead(motorId, true);
}

void MotorStream::WrittenBehind()
{
    for (Cursor* cursor : {&motors_, &points_})
        if (cursor->started)
            cursor->row.WrittenBehind();
}
