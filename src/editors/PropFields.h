#pragma once
// The propeller editor's rules that need no window: the two constant groups
// (factor, exponent and characteristic speed of the thrust and of the power law,
// kept consistent through DriveLaws), the save checks, and the chooser's rows.
//
// A group is three field texts. A field is usable when the number it reads as is
// above 0. Speeds are written with one decimal, derived factors with 15 significant
// digits, default exponents as "2" (thrust) and "3" (power).

#include <QString>
#include <QStringList>

namespace PropFields {

enum class Law { Thrust, Power };

struct Group {
    QString factor, exponent, speed;
    bool operator==(const Group&) const = default;
};

// The speed at which the law gives 10 N (thrust) or 100 W (power).
double SpeedOf(Law law, double factor, double exponent);
// The factor under the default exponent that gives 10 N or 100 W at `speed`.
double FactorOf(Law law, double speed);
// "2" or "3".
QString DefaultExponent(Law law);

// The group once the entry of one of its fields is taken over: a confirmed factor or
// exponent with a usable pair rewrites the speed; a confirmed usable speed rewrites
// the factor and sets the default exponent. Otherwise it is unchanged.
Group Confirmed(Law law, const Group& g, bool speedConfirmed);
// The group made consistent before a save: a usable pair rewrites the speed, else a
// usable speed rewrites the pair, else it is unchanged.
Group Consistent(Law law, const Group& g);

// ---- Saving ----
struct Entries {
    QString name, dia, pitch, hub, powerFactor, powerExponent, n100W;
    bool folding = false;
};
// Whether Save may be enabled: a name, diameter and pitch that are numbers, a hub
// that is a number for a folding propeller, and n100W or both power constants numbers.
bool SufficientData(const Entries& e);
// The message that refuses the entries (made consistent) at a save; empty when they
// may be stored. The drive divides by the power constants, so they must be above 0.
QString SaveRefusal(const Entries& e);
// The refusal of a new propeller that is stored already, with the sizes as typed.
QString RegisteredMessage(const QString& name, const QString& dia, const QString& pitch);

// ---- Chooser ----
// Names containing "not registered" (any letter case) are not listed as records.
bool Unregistered(const QString& name);
// The type names offered to a new propeller from the stored names in name order:
// each once (letter case ignored against the one above), without "not registered".
QStringList TypeNames(const QStringList& sortedNames);

}
