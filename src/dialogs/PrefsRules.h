#pragma once
// The rules of the preferences window, apart from its controls: what a typed value
// may be before it is stored, and how a stored limit excess shows on its slider. The
// values a key takes come from the one table of the preferences (Prefs::Info's range),
// which a preference update is held to as well.

#include "core/Prefs.h"

#include <QString>

#include <optional>
#include <vector>

namespace PrefsRules {

// One typed value as the window offers it for storing.
struct Typed {
    QString caption;   // the field's label, as the message names it
    QString text;
    // A port number of this key: a whole number within the key's range (1 to 65535).
    std::optional<Prefs::Key> port = std::nullopt;
};

// Why the values cannot be stored: the message for the first value refused, or an
// empty text when all may be stored. A value holding ";" or "=" would break the
// preferences file; a port outside its range (or empty) names no port.
QString Refusal(const std::vector<Typed>& values);

// The slider position of a stored excess of `key`: its number rounded to a whole one and
// held to the key's range; a number that is not finite gives the range's start.
int SliderValue(Prefs::Key key, double stored);

}
