#pragma once
// Recalc All: re-evaluates the constants of every stored motor from its measured points.

class ClassDB;
class Progress;

struct RecalcResult {
    enum Outcome {
        Recalculated,  // every motor was evaluated and the results stored
        Stopped,       // cancelled: the database is as it was
        NotStored,     // a write failed: the database is as it was
        NotRead,       // the motors could not be selected: nothing was begun
    };
    Outcome outcome = Recalculated;
    int motors = 0;  // evaluated (Recalculated only)
};

// Runs over every motor in id order: loads each motor with its points, sets its loss
// resistance from the speed controller it was measured with, fits its constants and
// stores them (a motor whose fit fails keeps its row; a row whose myid finds no motor,
// an empty one say, is left out). `progress` is begun with the number of motors before
// the first ("Re-calculating all motors...") and told, after each motor, how many were
// finished before it and the motor's name; the loop stops after the motor in hand when
// it is cancelled.
// The whole run is one transaction: every motor is stored, or none. Its commit hears Stop
// too (ClassDB::Batch::CommitHearing): until the motors are being written to the file a
// Stop undoes the run; once they are, it comes as the run ends. A cancelled run
// and a write that fails (which ends the run) leave the database as it was.
RecalcResult RecalcAllMotors(ClassDB& db, Progress& progress);
