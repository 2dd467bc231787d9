#pragma once
// The motor and propeller filter banks of the main window as SQL: which stored
// drives the motor picker lists and which propellers the propeller picker lists.
// User text and typed numbers reach the filter only as bound values.

#include "core/Prefs.h"
#include "model/SpeedRange.h"
#include "core/SqlFilter.h"

#include <QString>

#include <array>
#include <optional>

// What the motor filter depends on.
struct MotorFilterInputs {
    std::array<bool, 7> box{};    // CheckMFilter 0..6 ticked
    std::optional<double> weightLimit;    // the weight limit in use, g; none or 0: no limit
    std::optional<double> currentLimit;   // the current limit in use, A; none or 0: no limit
    bool includeUnweighed = false;  // preference "Include": motors without a weight pass a weight limit
    int view = 0;                 // OnDisplay
    QString searchstring;         // name or remark contains it; empty = no name search
    double searchKV = 0;          // rpm/V; 0 = no kV search
    double SearchWght = 0;        // g; 0 = no weight search
    bool ShowScantagged = false;  // the scan view hides the drives set aside by a thrust click
};

// The filter tail for "... FROM DriveSets INNER JOIN Motors ON (DriveSets.mot_id = Motors.myid)".
SqlFilter BuildMotorFilter(const MotorFilterInputs& in);

// What the propeller filter depends on.
struct PropFilterInputs {
    std::array<bool, 4> box{};    // CheckPFilter 0..3 ticked
    std::optional<SpeedRange> speedRange;  // DriveSet::n100WRange of the drive shown (used with box 3)
};

// The filter tail for "... from Props".
SqlFilter BuildPropFilter(const PropFilterInputs& in);

namespace FilterBoxes {
// A box's enabled state at opening and after a change notice comes from the
// database (Pickers::AnyMotorForBox, AnyPropForBox) for boxes 0..3.
// The preference a box is stored under; none for "Match prop" (box 4), which is never stored.
std::optional<Prefs::Key> MotorPrefKey(int index);    // 0..6
std::optional<Prefs::Key> PropPrefKey(int index);     // 0..3
// The help context of a contextual click on a box.
QString MotorHelp(int index);
}
