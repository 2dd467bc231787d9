#pragma once
// The reconfigurator's computation: the registered motor of a drive rewound with
// another stator height, number of turns, wire diameter or termination, and the
// drive recomputed with the rewound motor. The rewound motor is a working copy:
// nothing of it is ever written to the database.

#include <QString>

class DriveSet;

struct ReconfigFields {
    double statorHeight = 0;  // mm
    double turns = 0;
    double wireDia = 0;       // mm
    int termination = 1;      // 1 star, 3 delta
};

// The four modification fields as numbers: "D" (any letter case) is delta, anything else star.
ReconfigFields ReadReconfigFields(const QString& height, const QString& turns, const QString& wireDia,
                                  const QString& termination);

// Rewinds the motor of `modified` from the motor of `registered` and recomputes
// `modified`. Returns the empty text on success; otherwise the message to show, with
// `modified` left as it was (a size or the turns not above 0, or a registered motor
// without the winding data to scale from).
QString RewindDrive(const DriveSet& registered, DriveSet& modified, const ReconfigFields& fields);
