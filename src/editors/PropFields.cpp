/*
 * Works out the three texts of a constant group from one another and judges a propeller's entries
 * before a save. Groups pass by value and no state is kept, so a caller has to write the returned
 * texts back itself. Confirmed lets the field just entered decide the direction, while Consistent
 * prefers factor and exponent. SaveRefusal expects entries that have already been through
 * Consistent.
 */
#include "editors/PropFields.h"

#include "core/Globals.h"
#include "core/ShownText.h"
#include "editors/EditorFields.h"
#include "model/DriveLaws.h"

#include <cmath>

namespace PropFields {

namespace {

double Target(Law law)
{
    return law == Law::Thrust ? DriveLaws::TenNewtonsInGrams : DriveLaws::HundredWatts;
}

// Has to stay the same number as the text from DefaultExponent: PairFromSpeed writes that text
// beside a factor computed with this value.
double DefaultExponentValue(Law law)
{
    return law == Law::Thrust ? 2.0 : 3.0;
}

bool Usable(const QString& text)
{
    return EditorFields::Number(text) > 0;
}

// A derived value is written only when it is a number above 0 (an exponent near 0
// can make the power overflow); the field keeps its text otherwise.
bool Writable(double value)
{
    return std::isfinite(value) && value > 0;
}

Group SpeedFromPair(Law law, Group g)
{
    const double speed = SpeedOf(law, EditorFields::Number(g.factor), EditorFields::Number(g.exponent));
    if (Writable(speed))
        g.speed = Globals::Format(speed, QStringLiteral("#####.0"));
    return g;
}

Group PairFromSpeed(Law law, Group g)
{
    const double factor = FactorOf(law, EditorFields::Number(g.speed));
    // Factor and exponent change together, since the factor holds only under the default exponent:
    // a thrust exponent of 2.2 becomes 2 when a speed is taken over.
    if (Writable(factor)) {
        g.factor = Globals::FormatSignificant(factor, 15);
        g.exponent = DefaultExponent(law);
    }
    return g;
}

bool PairUsable(const Group& g)
{
    return Usable(g.factor) && Usable(g.exponent);
}

}

double SpeedOf(Law law, double factor, double exponent)
{
    return DriveLaws::PropellerSpeedFor(factor, exponent, Target(law));
}

double FactorOf(Law law, double speed)
{
    return DriveLaws::PropellerFactorFor(Target(law), DefaultExponentValue(law), speed);
}

QString DefaultExponent(Law law)
{
    return law == Law::Thrust ? QStringLiteral("2") : QStringLiteral("3");
}

Group Confirmed(Law law, const Group& g, bool speedConfirmed)
{
    if (speedConfirmed)
        return Usable(g.speed) ? PairFromSpeed(law, g) : g;
    return PairUsable(g) ? SpeedFromPair(law, g) : g;
}

// A usable pair wins even over a usable speed, so a speed just typed has to go through Confirmed
// first or it is overwritten here.
Group Consistent(Law law, const Group& g)
{
    if (PairUsable(g))
        return SpeedFromPair(law, g);
    if (Usable(g.speed))
        return PairFromSpeed(law, g);
    return g;
}

bool SufficientData(const Entries& e)
{
    using EditorFields::IsNumber;
    return !e.name.isEmpty() && IsNumber(e.dia) && IsNumber(e.pitch) && (IsNumber(e.hub) || !e.folding)
        && (IsNumber(e.n100W) || (IsNumber(e.powerFactor) && IsNumber(e.powerExponent)));
}

QString SaveRefusal(const Entries& e)
{
    if (e.name.isEmpty())
        return QStringLiteral("You cannot leave the name field empty");
    if (e.dia.isEmpty() || e.pitch.isEmpty())
        return QStringLiteral("Please enter diameter and pitch");
    if (e.hub.isEmpty() && e.folding)
        return QStringLiteral("Please enter hub diameter");
    if (e.n100W.isEmpty())
        return QStringLiteral("You cannot register a propeller without power data. Please fill in either power "
                              "factor and exponent or n100W");
    // Reached when n100W holds a text that is not usable, say "0", from which Consistent could
    // derive no pair.
    if (!Usable(e.powerFactor) || !Usable(e.powerExponent))
        return QStringLiteral("The power factor and exponent must be numbers above 0");
    return {};
}

QString RegisteredMessage(const QString& name, const QString& dia, const QString& pitch)
{
    return ShownText::Isolated(name) + QLatin1Char(' ') + dia + QLatin1Char('x') + pitch
           + QStringLiteral(" is already registered");
}

bool Unregistered(const QString& name)
{
    return name.contains(QLatin1String("not registered"), Qt::CaseInsensitive);
}

QStringList TypeNames(const QStringList& sortedNames)
{
    QStringList names;
    QString last;   // row 0, the empty row, stands above the first name
    for (const QString& name : sortedNames) {
        // In name order equal names stand side by side, so comparing with the last name kept is
        // enough: "Aero", "aero", "Slow" gives "Aero", "Slow". An empty name equals the initial
        // empty one and is dropped too.
        if (name.compare(last, Qt::CaseInsensitive) == 0)
            continue;
        // Leading spaces are removed from a copy for this test alone; the name is offered with
        // them.
        QString trimmed = name;
        while (trimmed.startsWith(QLatin1Char(' ')))
            trimmed.remove(0, 1);
        if (trimmed.compare(QLatin1String("not registered"), Qt::CaseInsensitive) == 0)
            continue;
        names << name;
        last = name;
    }
    return names;
}

}
