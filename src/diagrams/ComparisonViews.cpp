// The curves, markers and legends of the scan, reconfigurator and comparison views.
// Their frames, maxima and messages are drawn by the dispatch. Drives are told apart
// by line style (solid, dashed, dots in picker order), quantities by colour, and the
// green marks and legend dot belong to the drive shown.

#include "diagrams/DiagramViews.h"

#include "model/DriveSet.h"
#include "core/Globals.h"
#include "core/ShownText.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace DiagramColors;

namespace {

constexpr int kLegendSize = 11;
// The size of a scan marker, in pixels.
constexpr int kScanMarker = 5;

// One legend row: its drive, baseline and line style.
struct LegendRow {
    const DriveSet* drive;
    int y;
    int style;
};

// Draws the rows with their samples, then the green dot before the row of the drive shown.
void DrawLegendRows(ClassDiagram& dia, Graphics& g, int x, const std::vector<LegendRow>& rows,
                    const std::vector<QString>& texts, const DriveSet* shown)
{
    for (size_t i = 0; i < rows.size(); ++i)
        dia.DrawLegend(g, Speed, kLegendSize, x, rows[i].y, rows[i].style, texts[i]);
    g.SetForeColor(OperatingPoint);
    for (const LegendRow& row : rows)
        if (row.drive == shown) {
            g.FillOval(x - 8, row.y - 2, 5, 5);
            break;
        }
}

}

// ---------------------------------------------------------------------------
// Scan view
// ---------------------------------------------------------------------------

void DiagramViews::Plot_Scanpoints(Graphics& g, const DriveSet& d)
{
    const size_t count = std::min({static_cast<size_t>(std::max(0, d.ScanCount)), d.ScanID.size(), d.Scann.size(),
                                   d.ScanP.size(), d.ScanThr.size(), d.ScanEta.size()});
    if (count == 0 || dia_.sizeX <= 0)
        return;
    // The first result decides for all: they share the scanned propeller, so a propeller
    // without thrust (or power) constants gives no thrust (or power) markers at all.
    const bool thrust = d.ScanThr[0] > 0;
    const bool power = d.ScanP[0] > 0;
    const bool eta = d.ScanEta[0] > 0 && dia_.factorX != 0;
    // The efficiency markers sit on the efficiency axis itself.
    const double xEta = dia_.factorX != 0 ? (dia_.Y3Pos - dia_.Y1Pos) / dia_.factorX : 0;
    // Marker `which` of result i: 0 thrust, 1 power, 2 efficiency, drawn in that order,
    // the first two only for a result whose efficiency reaches the threshold. True when
    // it is drawn, with its corner.
    const auto place = [&](size_t i, size_t which, int& column, int& row) {
        const bool reached = d.ScanEta[i] >= state_.MinEta;
        switch (which) {
        case 0:
            return reached && thrust && dia_.MapX(d.Scann[i], kScanMarker, column)
                   && dia_.MapY(1, d.ScanThr[i], kScanMarker, row);
        case 1:
            return reached && power && dia_.MapX(d.Scann[i], kScanMarker, column)
                   && dia_.MapY(2, d.ScanP[i], kScanMarker, row);
        default:
            return eta && dia_.MapX(xEta, kScanMarker, column) && dia_.MapY(3, d.ScanEta[i], kScanMarker, row);
        }
    };

    // A scan of thousands of drives puts many markers on one place. A marker drawn later
    // at the same place covers an earlier one whole (the markers are opaque, of one size
    // and shape), so drawing only the last marker of each place, each in its turn, leaves
    // the picture of all of them. Going backwards, a place on the picture is taken by its
    // last marker; a marker whose corner lies off the picture is drawn.
    const size_t width = static_cast<size_t>(std::max(0, state_.width));
    const size_t height = static_cast<size_t>(std::max(0, state_.height));
    std::vector<bool> taken(width * height);
    std::vector<bool> drawn(3 * count);
    for (size_t i = count; i-- > 0;) {
        if (IsOnPopupMotors && !IsOnPopupMotors(d.ScanID[i]))
            continue;
        for (size_t which = 3; which-- > 0;) {
            int column = 0, row = 0;
            if (!place(i, which, column, row))
                continue;
            bool last = true;
            if (column >= 0 && row >= 0 && static_cast<size_t>(column) < width && static_cast<size_t>(row) < height) {
                const size_t at = static_cast<size_t>(row) * width + static_cast<size_t>(column);
                last = !taken[at];
                taken[at] = true;
            }
            drawn[3 * i + which] = last;
        }
    }
    for (size_t k = 0; k < drawn.size(); ++k) {
        int column = 0, row = 0;
        if (!drawn[k] || !place(k / 3, k % 3, column, row))
            continue;
        g.SetForeColor(d.ScanEta[k / 3] >= state_.MinEta ? FooterText : Grid);
        g.FillOval(column, row, kScanMarker, kScanMarker);
    }
}

// ---------------------------------------------------------------------------
// Reconfigurator and drive comparison
// ---------------------------------------------------------------------------

void DiagramViews::Plot_Motors(Graphics& g, const DriveSet* d, const DriveSet* a, const DriveSet* b,
                               const DriveSet* c)
{
    int style = 0;
    for (const DriveSet* drive : {a, b, c}) {
        if (drive)
            MotorCurves(g, *drive, style);
        ++style;
    }
    if (d)
        MotorMarks(g, *d);
}

void DiagramViews::Plot_ComparLegend(Graphics& g)
{
    const DriveSet* d0 = state_.drv0;
    const DriveSet* d1 = state_.drv1;
    if (!d0 || !d1)
        return;
    const double c = dia_.Y1Pos + (dia_.Y2Pos - dia_.Y1Pos) / 2.0;
    // Centred on the longer drive name, not on the whole row.
    const int w = std::max(Stringwidth(ShownText::Isolated(d0->Name), kLegendSize),
                           Stringwidth(ShownText::Isolated(d1->Name), kLegendSize));
    int x = Globals::ToInt(c - w / 2.0 - 36);
    const int base = dia_.LBaseY;
    std::vector<LegendRow> rows;
    if (state_.drv2 && state_.ComparedDrives == 3) {
        const int w2 = Stringwidth(ShownText::Isolated(state_.drv2->Name), kLegendSize);
        x = std::min(x, Globals::ToInt(c - w2 / 2.0 - 36));
        rows = {{state_.drv2, base - 8, 2}, {d1, base - 22, 1}, {d0, base - 36, 0}};
    } else {
        rows = {{d1, base - 8, 1}, {d0, base - 22, 0}};
    }
    std::vector<QString> texts;
    for (const LegendRow& row : rows)
        texts.push_back(ShownText::Isolated(row.drive->Name) + QStringLiteral(" @ ") + Globals::Format(row.drive->U, QStringLiteral("###.00"))
                        + QStringLiteral("V"));
    DrawLegendRows(dia_, g, x, rows, texts, state_.drv);
}

void DiagramViews::Plot_ReconfLegend(Graphics& g)
{
    const DriveSet* m0 = state_.drvm0;
    if (!m0)
        return;
    const QString name = ShownText::Isolated(m0->Name);
    const QString modified = name + QStringLiteral(" mod.");
    const double c = dia_.Y1Pos + (dia_.Y2Pos - dia_.Y1Pos) / 2.0;
    const int x = Globals::ToInt(c - Stringwidth(modified, kLegendSize) / 2.0 - 10);
    // Both rows name the registered drive.
    const std::vector<LegendRow> rows = {{m0, dia_.LBaseY - 22, 0}, {state_.drvm1, dia_.LBaseY - 8, 1}};
    DrawLegendRows(dia_, g, x, rows, {name, modified}, state_.drv);
}

// ---------------------------------------------------------------------------
// Propeller comparison
// ---------------------------------------------------------------------------

void DiagramViews::Plot_Props(Graphics& g, const DriveSet* d, const DriveSet* a, const DriveSet* b,
                              const DriveSet* c, double maxX)
{
    if (a)
        PropCurves(g, *a, maxX, 0);
    if (b)
        PropCurves(g, *b, maxX, 1);
    if (a)
        Plot_PropMaxPoints(g, *a, maxX);
    if (b)
        Plot_PropMaxPoints(g, *b, maxX);
    if (c) {
        PropCurves(g, *c, maxX, 2);
        Plot_PropMaxPoints(g, *c, maxX);
    }
    // Last, so the green marks of the drive shown lie on top.
    if (d)
        Plot_PropPoints(g, *d);
}

void DiagramViews::Plot_ComparPropLegend(Graphics& g)
{
    std::vector<LegendRow> rows;
    const int x = dia_.Y1Pos + 14;
    const int y0 = dia_.LBaseY - dia_.sizeY + 20;
    const int entries = state_.drv2 && state_.ComparedProps == 3 ? 3 : 2;
    const DriveSet* drives[] = {state_.drv0, state_.drv1, state_.drv2};
    std::vector<QString> texts;
    for (int k = 0; k < entries; ++k) {
        if (!drives[k])
            continue;
        rows.push_back({drives[k], y0 + 14 * k, k});
        texts.push_back(drives[k]->p.FullName());
    }
    DrawLegendRows(dia_, g, x, rows, texts, state_.drv);
}
