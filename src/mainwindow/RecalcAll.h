#pragma once
// Re-evaluates the constants of every stored motor from its measured points.

#include <functional>

class ClassDB;
class DriveProgress;

// Runs over "select myid from Motors": loads each motor with its points, sets its loss
// resistance from the speed controller it was measured with, fits its constants and
// stores them (a motor whose fit fails keeps its row; a row whose myid finds no motor,
// an empty one say, is left out). `begin` gets the number of motors
// before the first; `progress` is told, after each motor, how many were finished before
// it and the motor's name. The loop stops early when Globals::cancel is set and lets
// pending events run between motors. Returns the number of motors evaluated, -1 when
// the selection failed.
int RecalcAllMotors(ClassDB& db, const std::function<void(int rows)>& begin, DriveProgress* progress);
