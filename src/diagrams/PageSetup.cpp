/*
 * Turns a printer's page layout into a short text for the preferences and back again. Store writes
 * that text; Restore parses it and applies it to a printer, putting the printer's own layout back
 * if the stored one is refused. PrinterSetup joins the two around the system dialog: restore, let
 * the user edit, store on acceptance. The parser accepts a text only as a whole, so a damaged one
 * yields no layout instead of a mixed one.
 */
#include "diagrams/PageSetup.h"

#include "core/DialogHost.h"
#include "core/Globals.h"
#include "core/Prefs.h"

#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrinter>

#include <cmath>

namespace PageSetup {

namespace {

// The first line of every settings text. FromSettingsText demands exactly this line, so changing
// it makes setups already stored unreadable.
const QByteArray Format = "quarnel-page-setup 1";

// 17 significant digits read back to the same double.
QByteArray Number(double value) { return QByteArray::number(value, 'g', 17); }

bool ReadNumber(const QByteArray& text, double& value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

// The page size of a settings line: a standard size by its key, or "custom w h" in points.
std::optional<QPageSize> ReadSize(const QList<QByteArray>& words)
{
    // Two words mean a standard size, as in "size A4". The key is looked up by trying every page
    // size id; an unknown key gives nothing.
    if (words.size() == 2) {
        for (int id = 0; id <= QPageSize::LastPageSize; ++id) {
            const auto size = static_cast<QPageSize::PageSizeId>(id);
            if (QPageSize::key(size).toLatin1() == words[1])
                return QPageSize(size);
        }
        return std::nullopt;
    }
    double w = 0, h = 0;
    // The word count is tested first, so the indexing after it stays in range.
    if (words.size() == 4 && words[1] == "custom" && ReadNumber(words[2], w) && ReadNumber(words[3], h) && w > 0
        && h > 0)
        return QPageSize(QSizeF(w, h), QPageSize::Point);
    return std::nullopt;
}

}

QByteArray SettingsText(const QPageLayout& layout)
{
    QByteArray text = Format + '\n';
    const QPageSize size = layout.pageSize();
    // A custom size has no standard key to be found by, so its width and height are written
    // instead.
    if (size.id() == QPageSize::Custom) {
        const QSizeF points = size.size(QPageSize::Point);
        text += "size custom " + Number(points.width()) + ' ' + Number(points.height()) + '\n';
    } else {
        text += "size " + size.key().toLatin1() + '\n';
    }
    text += QByteArray("orientation ")
        + (layout.orientation() == QPageLayout::Landscape ? "landscape" : "portrait") + '\n';
    // The margins in the layout's own unit, so that they come back exactly as set.
    const QMarginsF m = layout.margins();
    // The unit is stored as its enum number, which ties the stored text to the values of
    // QPageLayout::Unit.
    text += "margins " + Number(m.left()) + ' ' + Number(m.top()) + ' ' + Number(m.right()) + ' '
        + Number(m.bottom()) + ' ' + QByteArray::number(int(layout.units())) + '\n';
    return text;
}

std::optional<QPageLayout> FromSettingsText(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines[0].trimmed() != Format)
        return std::nullopt;
    std::optional<QPageSize> size;
    std::optional<QPageLayout::Orientation> orientation;
    std::optional<QMarginsF> margins;
    QPageLayout::Unit units = QPageLayout::Point;
    // The lines may come in any order and unknown ones are skipped. A later valid line replaces an
    // earlier one.
    for (const QByteArray& line : lines.mid(1)) {
        // Splitting an empty line still gives one empty word, so words[0] exists even for the text
        // after the last newline.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words[0] == "size") {
            size = ReadSize(words);
        } else if (words[0] == "orientation" && words.size() == 2) {
            if (words[1] == "portrait")
                orientation = QPageLayout::Portrait;
            else if (words[1] == "landscape")
                orientation = QPageLayout::Landscape;
        } else if (words[0] == "margins" && words.size() == 6) {
            double v[4];
            bool ok = true;
            // After the first bad number the rest of v stays unset; it is read only when ok is
            // still true.
            for (int i = 0; i < 4; ++i)
                ok = ok && ReadNumber(words[i + 1], v[i]) && v[i] >= 0;
            bool isUnit = false;
            const int unit = words[5].toInt(&isUnit);
            // The range check comes before the cast, so that no number outside the enum becomes a
            // unit.
            if (ok && isUnit && unit >= QPageLayout::Millimeter && unit <= QPageLayout::Cicero) {
                margins = QMarginsF(v[0], v[1], v[2], v[3]);
                units = static_cast<QPageLayout::Unit>(unit);
            }
        }
    }
    // All three settings must have been read; a text cut off before its margins is refused here.
    if (!size || !size->isValid() || !orientation || !margins)
        return std::nullopt;
    QPageLayout layout(*size, *orientation, *margins, units);
    if (!layout.isValid())
        return std::nullopt;
    return layout;
}

void Store(const QPageLayout& layout)
{
    Prefs::SetOrSay(Prefs::Key::PrinterSetup, SettingsText(layout));
}

bool Restore(QPrinter& printer)
{
    if (Prefs::Bytes(Prefs::Key::PrinterSetup).isEmpty())
        return false;
    const auto layout = FromSettingsText(Prefs::Bytes(Prefs::Key::PrinterSetup));
    if (!layout)
        return false;
    // Taken before the attempt, so that a refused layout can be undone completely.
    const QPageLayout defaults = printer.pageLayout();
    if (printer.setPageLayout(*layout))
        return true;
    printer.setPageLayout(defaults);
    return false;
}

bool PrinterSetup(QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    // The result is not needed: without a usable stored setup the dialog simply starts from the
    // printer's defaults.
    Restore(printer);
    QPageSetupDialog dialog(&printer, parent);
    if (Dialogs().RunModal(&dialog) != QDialog::Accepted)
        return false;
    Store(printer.pageLayout());
    return true;
}

}
