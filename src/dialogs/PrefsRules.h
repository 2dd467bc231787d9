#pragma once
// The rules of the preferences window, apart from its controls: how a typed value is
// read and held to its key's rule before anything is stored, and how a stored limit
// excess shows on its slider. The values a key takes come from the one table of the
// preferences (Prefs::Check, Prefs::Info's range), which a preference update is held to
// as well.

#include "core/Prefs.h"

#include <QString>

#include <optional>
#include <vector>

namespace PrefsRules {

// One typed value as the window offers it for storing.
struct Typed {
    QString caption;   // the field's label, as the message names it
    QString text;
    // The preference the field sets; none for a field stored elsewhere (the database's
    // version), which is held to what the preferences file can hold.
    std::optional<Prefs::Key> key = std::nullopt;
};

// Reads each typed value once for its key (a number key's text as a person types a
// number, by the desktop's convention; the empty text none) and holds it to the key's
// rule: a port is a whole number from 1 to 65535, a text holds no ";", "=" or line end.
// The message for the first value refused ("\"SMTP port\": \"0\" is not a whole number
// from 1 to 65535. Nothing was saved."), or an empty text when all may be stored; then
// `read` holds the values read, in order (none for a field without key).
QString Refusal(const std::vector<Typed>& typed, std::vector<std::optional<Prefs::Value>>* read = nullptr);

// The slider position of a stored excess of `key`: its number rounded to a whole one and
// held to the key's range; a number that is not finite gives the range's start.
int SliderValue(Prefs::Key key, double stored);

}
