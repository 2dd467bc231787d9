#pragma once
// The motors of a pass over many drives or motors, with their measured points. The
// Motors and MData tables are each read by one streamed select in the order of the
// motors' ids, so that a pass whose drives come in the order of their motors reads
// both tables front to back once. For a motor asked for again, or one whose id lies
// behind the streams or far ahead of them, a stream starts again at its id; either way
// a motor gets exactly what Motor::DB2M and Motor::DB2A would give it, the pass's own
// writes included.
// A MotorStream must end before its document closes.

#include "core/RowStream.h"

#include <limits>

class ClassDB;
class Motor;

class MotorStream {
public:
    // `noteRows`: points read from the stream note their rows in Motor::pointRows, for
    // a pass that stores them (Motor::EvaluationWrites).
    explicit MotorStream(ClassDB& db, bool noteRows = false);
    MotorStream(const MotorStream&) = delete;
    MotorStream& operator=(const MotorStream&) = delete;

    // As m.DB2M(id).
    int LoadMotor(Motor& m, int id);
    // As m.DB2A(motorId).
    int LoadPoints(Motor& m, int motorId);
    // The pass has written, since the last load, only rows of the motors and points it
    // was served, none of their ids or motor ids: the streams go on where they stand
    // instead of starting again at the next id.
    void WrittenBehind();

private:
    // One table's stream, front to back, with the last id it served: for an id not above
    // it the stream starts again, since the pass may have written its rows since. `sql`
    // selects the rows whose key is not below the value of its "?", in the order of the key.
    struct Cursor {
        Cursor(ClassDB& db, const QString& sql, int keyColumn);
        // Moves to the first row whose key is not below `id`; whether its key is `id`.
        bool Seek(int id);
        // Ids ahead of the row a stream stands on that it steps to; farther it starts again.
        static constexpr double FarIds = 32;
        bool Key(int id) const;
        RowStream row;
        int keyColumn;
        bool on = false;       // holds a row
        bool started = false;
        long long served = std::numeric_limits<long long>::min();
    };
    Cursor motors_;
    Cursor points_;
    bool noteRows_;
};
