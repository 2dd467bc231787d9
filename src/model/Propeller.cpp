/*
 * Moves a propeller between its database row and its fields, derives its permitted speed and air
 * densities, builds its display names and fits power laws to measurements. One mapping of columns
 * to fields serves loading, saving and record copies alike, so a column added there reaches all of
 * them. Values without a column are recomputed by Derive once the columns have been read. The
 * curve fit is static and touches no propeller: its results go out through the caller's factor and
 * exponent.
 */
#include "model/Propeller.h"

#include "core/Globals.h"
#include "core/ShownText.h"
#include "model/RecordIO.h"

#include <cmath>

Propeller::Propeller(ClassDB* database) : db(database) {}

const RecordIO::Mapping<Propeller>& Propeller::Fields()
{
    using namespace RecordIO;
    static const Mapping<Propeller> fields("Props", {
        Integer("myid", &Propeller::id),
        Integer("tbs", &Propeller::tbs),
        Text("Name", &Propeller::Name),
        Number("Dia", &Propeller::Dia),
        Number("Pitch", &Propeller::Pitch),
        Number("a", &Propeller::pa),
        Number("b", &Propeller::pb),
        NumberAsWhole("AltThr", &Propeller::AltThr),
        Number("TmpThr", &Propeller::TmpThr),
        Text("srcThr", &Propeller::SrcThr),
        Number("c", &Propeller::pc),
        Number("d", &Propeller::pd),
        NumberAsWhole("AltPwr", &Propeller::AltPwr),
        Number("TmpPwr", &Propeller::TmpPwr),
        Text("srcPwr", &Propeller::SrcPwr),
        Number("n10N", &Propeller::n10N),
        Number("n100W", &Propeller::n100W),
        Flag("Folder", &Propeller::Folder),
        Number("Hub", &Propeller::Hub),
        Integer("MaxRPM", &Propeller::MaxRPM),
        Flag("match", &Propeller::bookmarked),
        Integer("Rely", &Propeller::Rely),
        Timestamp("ts", &Propeller::ts),
    });
    return fields;
}

int Propeller::DB2P(int newId) { return RecordIO::LoadRecord(*this, Fields(), newId, &Propeller::Derive); }

bool Propeller::P2DB() { return RecordIO::SaveRecord(*this, Fields(), &Propeller::Prop2Rec); }

void Propeller::Rec2P(const DatabaseRecord& r)
{
    RecordIO::Read(*this, Fields(), r);
    Derive();
}

void Propeller::Derive()
{
    // Called without an excess, so deriving again drops a percentage applied earlier; a caller
    // that wants one must call SetMaxn after the load.
    SetMaxn();
    RhoThr = Globals::CalcRho(AltThr, TmpThr);
    RhoPwr = Globals::CalcRho(AltPwr, TmpPwr);
}

void Propeller::SetMaxn(double excessPercent)
{
    // Starts from the stored limit each time, so repeated calls do not compound. With MaxRPM 0,
    // Dia 10 and 10 percent excess: 144000/10 = 14400, then 15840.
    maxn = MaxRPM;
    // Without a diameter there is no limit to derive; maxn stays 0.
    if (MaxRPM == 0)
        maxn = Globals::ToInt(144000 / Dia);
    maxn = Globals::ToInt(maxn * (excessPercent + 100) / 100);
}

QString Propeller::FullName() const
{
    return ShownName(ShownText::Isolated(Name), Dia, Pitch, true, Folder, Hub);
}

QString Propeller::SizeName() const
{
    return ShownName(ShownText::Isolated(Name), Dia, Pitch, true, false, 0);
}

QString Propeller::ShownName(const QString& name, double dia, double pitch, bool sized, bool folder, double hub)
{
    QString shown = name;
    if (sized)
        shown = Globals::FormatTyped(dia) + QLatin1Char('x') + Globals::FormatTyped(pitch) + QLatin1Char(' ') + name;
    if (folder)
        shown += QLatin1Char(' ') + Globals::FormatTyped(hub) + QStringLiteral("mm");
    return shown;
}

DatabaseRecord& Propeller::Prop2Rec(DatabaseRecord& r) const { return RecordIO::Write(*this, Fields(), r); }

int Propeller::CalcConstants(const std::vector<double>& speeds, const std::vector<double>& values, double& factor,
                             double& exponent)
{
    double smallest = 999999, largest = 0;
    double Sx = 0, Sy = 0, Sxy = 0, Sxx = 0, slope = 0;
    int N = 0;
    const size_t count = speeds.size();
    for (size_t i = 0; i < count; ++i) {
        const double speed = speeds[i];
        // A speed without a matching value counts as 0 and so drops out below.
        const double value = i < values.size() ? values[i] : 0.0;
        // The logarithm of a speed or value not above 0 is no number: such a pair is left out.
        if (!(speed > 0 && value > 0))
            continue;
        smallest = std::min(smallest, value);
        largest = std::max(largest, value);
        const double x = std::log(speed);
        const double y = std::log(value);
        Sx += x;
        Sy += y;
        Sxy += x * y;
        Sxx += x * x;
        ++N;
    }
    const int highest = static_cast<int>(count) - 1;
    if (N == 0)
        return highest;
    // Least-squares slope of log(value) over log(speed). Values that hardly spread, such as 100
    // and 115 (ratio 1.15), leave the slope at 0, which the next test rejects, so the starting
    // exponent stays.
    if (N >= 2 && largest / smallest > 1.2)
        slope = (Sxy - Sx * Sy / N) / (Sxx - Sx * Sx / N);
    // From a starting exponent of 2, a slope of 1.8 is taken (off by 0.1), while 1.6 is not (off
    // by 0.2).
    if (std::fabs(1 - slope / exponent) < 0.15)
        exponent = slope;
    // The factor through the pairs: the geometric mean of value/(speed/1000)^exponent,
    // taken relative to the first pair so that one pair gives its own ratio exactly.
    double first = 0, logs = 0;
    // A second pass, because the ratios need the final exponent; it must skip the same pairs as
    // the first, or N would not match the sum.
    for (size_t i = 0; i < count; ++i) {
        const double speed = speeds[i];
        const double value = i < values.size() ? values[i] : 0.0;
        if (!(speed > 0 && value > 0))
            continue;
        const double ratio = value / std::pow(speed / 1000, exponent);
        if (first == 0)
            first = ratio;
        logs += std::log(ratio / first);
    }
    // Ratios 2 and 8 give first = 2 and logs = ln 4, so the factor is 2 * exp(ln 4 / 2) = 4.
    factor = first * std::exp(logs / N);
    return highest;
}
