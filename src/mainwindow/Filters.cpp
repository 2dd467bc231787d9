#include "Filters.h"

#include "Globals.h"

SqlFilter BuildMotorFilter(const MotorFilterInputs& in)
{
    SqlFilter f;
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
        const double w = Globals::ValShown(in.weightLimit);
        if (w > 0)
            f.Add(in.includeUnweighed ? QStringLiteral("Motors.weight<=?")
                                      : QStringLiteral("Motors.weight>0 and Motors.weight<=?"),
                  {w});
    }
    if (in.box[6]) {
        const double amps = Globals::ValShown(in.currentLimit);
        if (amps > 0)
            f.Add(QStringLiteral("DriveSets.Imatch<=?"), {amps});
    }
    if (in.view == 3)
        f.Add(QStringLiteral("Motors.StatDia>0 and Motors.StatH>0 and Motors.Turns>0 and Motors.WireDia>0 "
                             "and Motors.Delta>0"));
    if (!in.searchstring.isEmpty()) {
        const QString pattern = QLatin1Char('%') + Globals::LikeEscape(in.searchstring) + QLatin1Char('%');
        f.Add(QStringLiteral("(Motors.name like ? escape '\\' or Motors.rem like ? escape '\\')"),
              {pattern, pattern});
    }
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
    if (in.box[3] && in.speedRange)
        f.Add(QStringLiteral("n100W>? and n100W<?"), {in.speedRange->above, in.speedRange->below});
    return f;
}

namespace FilterBoxes {

QString MotorPrefKey(int index)
{
    switch (index) {
    case 0: return QStringLiteral("series");
    case 1: return QStringLiteral("custom");
    case 2: return QStringLiteral("BookmarkedMotors");
    case 3: return QStringLiteral("measured");
    case 5: return QStringLiteral("FilterWeight");
    case 6: return QStringLiteral("FilterCurrent");
    default: return {};
    }
}

QString PropPrefKey(int index)
{
    switch (index) {
    case 0: return QStringLiteral("fixed");
    case 1: return QStringLiteral("folder");
    case 2: return QStringLiteral("BookmarkedProps");
    case 3: return QStringLiteral("MatchMotor");
    default: return {};
    }
}

QString MotorHelp(int index)
{
    return index == 4 || index == 6 ? QStringLiteral("scan") : QStringLiteral("filters");
}

}
