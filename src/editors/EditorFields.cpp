/*
 * Turns typed texts into numbers, refusals and defaults for the component editors, and steps a
 * battery pack between numbers of cells in parallel. Number gives 0 for what it cannot read, so
 * telling a typed 0 from a wrong text takes IsNumber or a refusal, where an empty result lets the
 * text pass. ParallelUp and ParallelDown only work out the new name and counts; ScaleParallel
 * changes the values.
 */
#include "editors/EditorFields.h"

#include "model/Battery.h"
#include "core/Globals.h"
#include "core/Prefs.h"

#include <cmath>

namespace EditorFields {

double Number(const QString& text)
{
    return Globals::ValTyped(text).value_or(0.0);
}

int WholeNumber(const QString& text)
{
    return Globals::ToInt(Number(text));
}

bool IsNumber(const QString& text)
{
    return Globals::ValTyped(text).has_value();
}

QString NumberRefusal(const QString& caption, const QString& text, std::optional<WholeRange> whole)
{
    const QString t = text.trimmed();
    // Judged without surrounding blanks, so a text of blanks alone passes as empty; the message
    // quotes the text as typed.
    if (t.isEmpty() || t == QLatin1String("n.a.") || IsNumber(t))
        return {};
    return Globals::NotANumber(QLatin1Char('"') + caption + QLatin1Char('"'), text, whole);
}

QString WholeRefusal(const QString& caption, const QString& text, WholeRange range)
{
    return Globals::WholeRefusal(QLatin1Char('"') + caption + QLatin1Char('"'), text, range.min, range.max);
}

QString PrefsAltitudeText()
{
    return Globals::FormatTyped(std::round(Prefs::Number(Prefs::Key::Altitude)), QStringLiteral("0"));
}

QString PrefsTemperatureText()
{
    return Globals::FormatTyped(Prefs::Number(Prefs::Key::Temp));
}

double EtaFromField(const QString& text)
{
    return Number(text) / 100.0;
}

QString EtaToField(double eta)
{
    // Ten significant digits are far more than a typed efficiency has.
    const double percent = eta * 100.0;
    // Keeps eight decimals of the percentage: 0.07 * 100 comes out as 7.000000000000001 and is
    // shown as 7.
    const double scale = 1e8;
    return Globals::FormatTyped(std::round(percent * scale) / scale);
}

QString EtaFieldOrDefault(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("95") : text;
}

QString StagesFieldOrDefault(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("1") : text;
}

QString RatioRefusal(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("Please enter the gear ratio");
    if (!(Number(text) > 0))
        return QStringLiteral("The gear ratio must be a number above 0");
    return {};
}

QString EtaRefusal(const QString& text)
{
    // Empty passes because EtaFieldOrDefault fills it in; "n.a." reads as 0 and is refused.
    if (text.isEmpty() || Number(text) > 0)
        return {};
    return QStringLiteral("The gear efficiency must be a number above 0");
}

namespace {

QString Suffix(int cells)
{
    return cells == 1 ? QStringLiteral("copy") : QString::number(cells) + QLatin1Char('p');
}

// The name with the first occurrence of the old suffix within its last four characters
// replaced by the new one.
QString Renamed(const QString& name, const QString& oldSuffix, const QString& newSuffix)
{
    // Only the tail is searched, so "2p Pack 2p" stepped up becomes "2p Pack 3p"; a name shorter
    // than four characters is searched whole.
    const qsizetype tailStart = std::max<qsizetype>(0, name.size() - 4);
    QString tail = name.mid(tailStart);
    const qsizetype at = tail.indexOf(oldSuffix, 0, Qt::CaseInsensitive);
    if (at >= 0)
        tail.replace(at, oldSuffix.size(), newSuffix);
    return name.left(tailStart) + tail;
}

std::optional<ParallelStep> Step(const QString& name, int from, int to)
{
    return ParallelStep{Renamed(name, Suffix(from), Suffix(to)), from, to};
}

bool EndsWith(const QString& name, const QString& suffix)
{
    return name.endsWith(suffix, Qt::CaseInsensitive);
}

}

std::optional<ParallelStep> ParallelUp(const QString& name)
{
    if (EndsWith(name, QStringLiteral("copy")))
        return Step(name, 1, 2);
    // Stops at 7 because a step from "8p" would leave the range; "Pack 3p" gives "Pack 4p", from
    // 3, to 4.
    for (int n = 2; n <= 7; ++n)
        if (EndsWith(name, Suffix(n)))
            return Step(name, n, n + 1);
    return std::nullopt;
}

std::optional<ParallelStep> ParallelDown(const QString& name)
{
    for (int n = 3; n <= 8; ++n)
        if (EndsWith(name, Suffix(n)))
            return Step(name, n, n - 1);
    return std::nullopt;
}

void ScaleParallel(Battery& bat, int to, int from)
{
    if (to <= 0 || from <= 0)
        return;
    bat.Imax = bat.Imax * to / from;
    bat.Ipeak = bat.Ipeak * to / from;
    // Computed as double, so the division keeps its fraction until the rounding: 2500 from 3 to 2
    // cells gives 1666.67, stored as 1667.
    bat.Capacity = Globals::ToInt(std::round(double(bat.Capacity) * to / from));
    bat.Weight = bat.Weight * to / from;
    bat.Ri = bat.Ri * from / to;
}

}
