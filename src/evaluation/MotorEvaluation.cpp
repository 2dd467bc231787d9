// Placeholder bodies of the evaluation operations of Motor, replaced by the
// evaluation of the measured points. Until then a motor counts as evaluated
// exactly when its kL is not 0, and its figures stay as they are.
#include "Motor.h"

bool Motor::Kenndaten() { return false; }

bool Motor::KenndatenDiff() { return kL != 0; }

bool Motor::KenndatenWarning() { return KenndatenDiff(); }

double Motor::ComputePwr(int) const { return 0; }
