#pragma once
// The component tables that many drives share (batteries, speed controllers,
// gearboxes, propellers), decoded once and kept by the document while it is
// unchanged, taken together for a drive's load, and the propeller choice of a
// drive without propeller made from the propellers in memory.

#include "model/Battery.h"
#include "model/ESControl.h"
#include "model/Gearbox.h"
#include "model/Propeller.h"
#include "model/RecordIO.h"
#include "model/SpeedRange.h"

#include <memory>
#include <optional>
#include <vector>

class ClassDB;

// The propellers as the choice of a fitting one sees them: in the order of their
// n100W (the engine's order: no value first, then numbers, then text), rows of equal
// n100W in table order.
struct PropellerChoice {
    struct Entry {
        int id = 0;
        bool numeric = false;   // n100W holds a number
        double n100W = 0;
        bool folding = false;   // Folder holds 1
        bool fixed = false;     // Folder holds 0
        bool bookmarked = false;  // match holds 1
    };
    std::vector<Entry> entries;

    // The middle one of the propellers that pass: folding ones only unless `fixed`
    // is allowed, fixed ones only unless `folding` is allowed, bookmarked ones only
    // when `bookmarkedOnly`, and with n100W inside `range` (bounds excluded) when one
    // is given. Its id; 0 when none passes.
    int Middle(bool folding, bool fixed, bool bookmarkedOnly, const std::optional<SpeedRange>& range) const;
};

struct ComponentTables {
    std::shared_ptr<const KeptTables::Rows<Battery>> batteries;
    std::shared_ptr<const KeptTables::Rows<ESControl>> controllers;
    std::shared_ptr<const KeptTables::Rows<Gearbox>> gearboxes;
    std::shared_ptr<const KeptTables::Rows<Propeller>> propellers;
    std::shared_ptr<const PropellerChoice> choice;

    // The document's tables, read where they are not kept; the document is looked at
    // for changes once. A table that cannot be read is null (the engine's message
    // has been shown), and its rows are then loaded one by one.
    static std::shared_ptr<const ComponentTables> Of(ClassDB& db);
};
