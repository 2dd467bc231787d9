#pragma once
// Re-evaluates the constants of every stored motor from its measured points.

class ClassDB;
class Progress;

// RecalcAllMotors' result when the motors were evaluated but could not be stored: the
// database is left as it was.
inline constexpr int RecalcNotStored = -2;

// Runs over every motor in id order: loads each motor with its points, sets its loss
// resistance from the speed controller it was measured with, fits its constants and
// stores them (a motor whose fit fails keeps its row; a row whose myid finds no motor,
// an empty one say, is left out). `progress` is begun with the number of motors before
// the first ("Re-calculating all motors...") and told, after each motor, how many were
// finished before it and the motor's name; the loop stops after the motor in hand when
// it is cancelled.
// The whole run is one transaction: every motor is stored, or none. A cancelled run
// leaves the database as it was and returns 0; a write that fails ends the run and
// returns RecalcNotStored, with nothing stored. Otherwise returns the number of motors
// evaluated; -1 when the selection failed (nothing is begun then).
int RecalcAllMotors(ClassDB& db, Progress& progress);
