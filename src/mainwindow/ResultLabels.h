#pragma once
// The value and unit kind that a contextual click on a read-out label of the main
// window opens the unit converter with.

#include "mainwindow/ReadoutLabel.h"

#include <QString>

#include <optional>

class DriveSet;

struct LabelConversion {
    double value = 0;
    QString kind;   // the converter's unit kind key
};

// For read-out label `which` showing `text`, while `drv` is the drive shown;
// nothing for a label that opens no converter.
std::optional<LabelConversion> LabelConverter(ReadoutLabel which, const DriveSet& drv, const QString& text);
