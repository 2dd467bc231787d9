#pragma once
// The rules of the preferences window, apart from its controls: what a typed value
// may be before it is stored, and how a stored limit excess shows on its slider.

#include <QString>

#include <vector>

namespace PrefsRules {

// One typed value as the window offers it for storing.
struct Typed {
    QString caption;   // the field's label, as the message names it
    QString text;
    bool port = false; // a port number: a whole number from 1 to 65535
};

// Why the values cannot be stored: the message for the first value refused, or an
// empty text when all may be stored. A value holding ";" or "=" would break the
// preferences file; a port outside 1 to 65535 (or empty) names no port.
QString Refusal(const std::vector<Typed>& values);

// The slider position of a stored excess: its number rounded to a whole one and held
// to 0..50; a text that is no number gives 0.
int SliderValue(const QString& stored);

}
