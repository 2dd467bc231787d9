/*
 * Turns the state of the filter boxes, limits and searches into SQL conditions, gathered in one
 * SqlFilter for each picker. Fixed conditions are literal text, while typed values go in as
 * placeholders with their values beside them. The FilterBoxes functions map a box index to its
 * stored preference or help context, so their numbering must match the box arrays read by the
 * builders.
 */
#include "mainwindow/Filters.h"

#include "core/Globals.h"

SqlFilter BuildMotorFilter(const MotorFilterInputs& in)
{
    SqlFilter f;
    // Boxes 0 and 1 work by exclusion: unticking one removes its kind, and with both unticked the
    // two conditions contradict each other.
    if (!in.box[0])
        f.Add(QStringLiteral("Motors.custom=1"));
    if (!in.box[1])
        f.Add(QStringLiteral("Motors.custom=0"));
    if (in.box[2])
        f.Add(QStringLiteral("Motors.match=1"));
    if (in.box[3])
        f.Add(QStringLiteral("Motors.meas>1"));
    if (in.box[4])
        f.Add(QStringLiteral("DriveSets.Imatch>0"));
    if (in.box[5]) {
        // A missing, zero or negative limit adds no condition, so the ticked box alone hides
        // nothing.
        const double w = in.weightLimit.value_or(0);
        if (w > 0)
            f.Add(in.includeUnweighed ? QStringLiteral("Motors.weight<=?")
                                      : QStringLiteral("Motors.weight>0 and Motors.weight<=?"),
                  {w});
    }
    if (in.box[6]) {
        const double amps = in.currentLimit.value_or(0);
        if (amps > 0)
            f.Add(QStringLiteral("DriveSets.Imatch<=?"), {amps});
    }
    if (in.view == 3)
        f.Add(QStringLiteral("Motors.StatDia>0 and Motors.StatH>0 and Motors.Turns>0 and Motors.WireDia>0 "
                             "and Motors.Delta>0"));
    if (!in.searchstring.isEmpty()) {
        // The outer wildcards are joined on after escaping, so they stay wildcards whatever the
        // user typed.
        const QString pattern = QLatin1Char('%') + Globals::LikeEscape(in.searchstring) + QLatin1Char('%');
        f.Add(QStringLiteral("(Motors.name like ? escape '\\' or Motors.rem like ? escape '\\')"),
              {pattern, pattern});
    }
    // Both bounds are exclusive: a search for 1000 lists values above 970 and below 1030.
    if (in.searchKV != 0)
        f.Add(QStringLiteral("(Motors.KV >? and Motors.KV <?)"), {0.97 * in.searchKV, 1.03 * in.searchKV});
    if (in.SearchWght != 0)
        f.Add(QStringLiteral("(Motors.Weight >? and Motors.Weight <?)"),
              {0.95 * in.SearchWght, 1.05 * in.SearchWght});
    if (in.view == 2 && in.ShowScantagged)
        f.Add(QStringLiteral("DriveSets.Imatch<10000"));
    return f;
}

SqlFilter BuildPropFilter(const PropFilterInputs& in)
{
    SqlFilter f;
    if (!in.box[0])
        f.Add(QStringLiteral("folder=1"));
    if (!in.box[1])
        f.Add(QStringLiteral("folder=0"));
    if (in.box[2])
        f.Add(QStringLiteral("match=1"));
    // Without a speed range the ticked box has no effect.
    if (in.box[3] && in.speedRange)
        f.Add(QStringLiteral("n100W>? and n100W<?"), {in.speedRange->above, in.speedRange->below});
    return f;
}

namespace FilterBoxes {

std::optional<Prefs::Key> MotorPrefKey(int index)
{
    switch (index) {
    case 0: return Prefs::Key::series;
    case 1: return Prefs::Key::custom;
    case 2: return Prefs::Key::Bookmarkedmotors;
    case 3: return Prefs::Key::measured;
    case 5: return Prefs::Key::FilterWeight;
    case 6: return Prefs::Key::FilterCurrent;
    default: return std::nullopt;
    }
}

std::optional<Prefs::Key> PropPrefKey(int index)
{
    switch (index) {
    case 0: return Prefs::Key::fixed;
    case 1: return Prefs::Key::Folder;
    case 2: return Prefs::Key::bookmarkedprops;
    case 3: return Prefs::Key::Matchmotor;
    default: return std::nullopt;
    }
}

QString MotorHelp(int index)
{
    // Boxes 4 and 6 both test Imatch, hence the scan help.
    return index == 4 || index == 6 ? QStringLiteral("scan") : QStringLiteral("filters");
}

}
