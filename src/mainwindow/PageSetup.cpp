/*
 * Turns a page layout into one line of key=value entries joined by semicolons, and builds a layout
 * back from such a line. ToText writes the paper both as its Qt id and as a size in points;
 * FromText prefers the id and falls back on the size for custom paper. The caller's layout is
 * assigned only after the checks have passed.
 */
#include "PageSetup.h"

#include "Globals.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>
#include <QStringList>

#include <cmath>
#include <map>

namespace PageSetup {

QByteArray ToText(const QPageLayout& layout)
{
    const QSizeF points = layout.pageSize().size(QPageSize::Point);
    const QMarginsF m = layout.margins(QPageLayout::Millimeter);
    QStringList entries;
    entries << QStringLiteral("size=") + QString::number(int(layout.pageSize().id()))
            << QStringLiteral("width=") + Globals::Str(points.width())
            << QStringLiteral("height=") + Globals::Str(points.height())
            << QStringLiteral("orientation=") + QString::number(int(layout.orientation()))
            << QStringLiteral("margins=") + Globals::Str(m.left()) + QLatin1Char(',') + Globals::Str(m.top())
                   + QLatin1Char(',') + Globals::Str(m.right()) + QLatin1Char(',') + Globals::Str(m.bottom());
    return entries.join(QLatin1Char(';')).toLatin1();
}

bool FromText(const QByteArray& text, QPageLayout& layout)
{
    std::map<QString, QString> values;
    for (const QString& entry : QString::fromLatin1(text).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = entry.indexOf(QLatin1Char('='));
        // An entry without a key or an equals sign is skipped; a repeated key keeps its last
        // value.
        if (eq > 0)
            values[entry.left(eq)] = entry.mid(eq + 1);
    }
    const QStringList margins = values[QStringLiteral("margins")].split(QLatin1Char(','));
    const double width = Globals::Val(values[QStringLiteral("width")]);
    const double height = Globals::Val(values[QStringLiteral("height")]);
    // The size key can be tested with count only because nothing has read it through operator[]
    // yet, which would insert an empty entry. Missing margins split into one empty part, not four,
    // and so are refused. The negated comparisons also catch NaN.
    if (!values.count(QStringLiteral("size")) || margins.size() != 4 || !(width > 0) || !(height > 0)
        || !std::isfinite(width) || !std::isfinite(height))
        return false;

    const auto id = QPageSize::PageSizeId(Globals::ToInt(Globals::Val(values[QStringLiteral("size")])));
    // A custom or out-of-range id takes the stored points.
    const QPageSize size = id != QPageSize::Custom && id >= 0 && id <= QPageSize::LastPageSize
                               ? QPageSize(id)
                               : QPageSize(QSizeF(width, height), QPageSize::Point);
    const auto orientation = Globals::Val(values[QStringLiteral("orientation")]) == 1 ? QPageLayout::Landscape
                                                                                       : QPageLayout::Portrait;
    const QMarginsF m(Globals::Val(margins[0]), Globals::Val(margins[1]), Globals::Val(margins[2]),
                      Globals::Val(margins[3]));
    layout = QPageLayout(size, orientation, m, QPageLayout::Millimeter);
    return true;
}

}
