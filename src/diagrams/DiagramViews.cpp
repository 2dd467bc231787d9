// Dispatch of the diagram views, the messages inside a diagram, the signature and the toggles.

#include "diagrams/DiagramViews.h"

#include "core/BuildInfo.h"
#include "core/ShownText.h"
#include "model/DriveSet.h"
#include "core/Globals.h"
#include "diagrams/QPainterGraphics.h"

#include <algorithm>

namespace {

// Applied only to the arguments of the grids; state_ keeps the bare maxima, which the curve
// methods receive. A maximum of 100 asks for a frame up to 105, so the highest point stays clear
// of the edge.
constexpr double kEnlarge = 1.05;

// Prop_n doubles as a status: above zero is a usable operating point, while OperatingPointMessage
// tells zero and negative values apart. A null drive never qualifies, so callers may pass one.
bool Qualifies(const DriveSet* d) { return d != nullptr && d->Prop_n > 0; }

// Width of a text as the pictures draw it, in the default font, fraction dropped.
int DefaultStringwidth(const QString& text, int size)
{
    // One picture is kept for all calls, since measuring needs something to paint on but leaves no
    // mark; the painter is new each time, so no text style carries over.
    static QImage scratch = NewPicture(1, 1);
    QPainterGraphics g(&scratch);
    g.SetTextSize(size);
    return Globals::ToInt(g.StringWidth(text));
}

}

// Both references are kept, so the chart and the state must outlive this object. IsOnPopupMotors
// stays empty here and has to be tested before it is called.
DiagramViews::DiagramViews(ClassDiagram& dia, DiagramState& state)
    : GetRho(DriveHost::RhoFromPrefs), Stringwidth(DefaultStringwidth), dia_(dia), state_(state)
{
}

// ---------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------

void DiagramViews::TakeMaxima(Maxima kind, std::initializer_list<const DriveSet*> drives)
{
    // Tied to the position in the list, not to qualifying: only the first drive listed replaces
    // the stored maxima, later ones can just raise them. If the first is skipped, the maxima of an
    // earlier drawing remain as the lower bound.
    bool first = true;
    for (const DriveSet* d : drives) {
        const bool isFirst = first;
        first = false;
        if (!Qualifies(d))
            continue;
        double x = 0, y1 = 0, y2 = 0;
        if (kind == Maxima::Motor) {
            // With PinOnDisplay the current becomes input power: 40 A at 11 V gives 440 instead of
            // 40. One sample of each curve is read, so n must hold at least 50 entries.
            x = d->I[0] * (state_.PinOnDisplay ? d->U : 1.0);
            y1 = d->n[49];
            y2 = d->Pout[0];
        } else {
            x = d->Prop_n;
            y1 = d->Thrust;
            y2 = d->Prop_Pout;
        }
        if (isFirst) {
            state_.maxX = x, state_.maxY1 = y1, state_.maxY2 = y2;
        } else {
            state_.maxX = std::max(state_.maxX, x);
            state_.maxY1 = std::max(state_.maxY1, y1);
            state_.maxY2 = std::max(state_.maxY2, y2);
        }
    }
}

// A peak current of zero or less switches the battery test off. With Ipeak 60, a Prop_I of 75
// selects the long text, but only when Prop_n is exactly zero and the caller asked for it.
QString DiagramViews::OperatingPointMessage(const DriveSet& d, bool battery)
{
    if (d.Prop_n == 0) {
        if (battery && d.bat.Ipeak > 0 && d.Prop_I > d.bat.Ipeak)
            return QStringLiteral("Select smaller propeller or larger battery (current too high)");
        return QStringLiteral("Select smaller prop");
    }
    if (d.Prop_n < 0)
        return QStringLiteral("Select larger prop");
    return {};
}

void DiagramViews::Plot_Dia(Graphics& g)
{
    g.ClearRect(0, 0, state_.width, state_.height);
    // Must come before any view, because the grids, and the signature at the end, take their
    // positions from the chart.
    dia_.Placement(50, 30, 580, 270);
    switch (state_.OnDisplay) {
    case 0:
        // The maxima have to be taken before MotorView, which reads them from state_. Without a
        // drive they keep their last values and an empty frame is still drawn.
        TakeMaxima(Maxima::Motor, {state_.drv});
        MotorView(g, state_.drv ? ShownText::Isolated(state_.drv->Name) : QString());
        break;
    case 1:
        PropellerView(g);
        break;
    case 2:
        ScanView(g);
        break;
    case 3:
        TakeMaxima(Maxima::Motor, {state_.drvm0, state_.drvm1});
        MotorView(g, QStringLiteral("Reconfigurator"));
        break;
    case 4:
        // A third drive kept from an earlier comparison is not part of a comparison of two.
        TakeMaxima(Maxima::Motor, {state_.drv0, state_.drv1, state_.ComparedDrives == 3 ? state_.drv2 : nullptr});
        MotorView(g, QStringLiteral("Drive Comparison"));
        break;
    case 5:
        ComparisonView(g);
        break;
    case 6:
        // This view needs the drive even for its grid, so without one only the signature appears.
        if (state_.drv) {
            Plot_LossGrid(g, *state_.drv);
            Plot_Loss(g, *state_.drv);
            Plot_LossFooter(g);
        }
        break;
    default:
        break;
    }
    Plot_Signature(g);
}

// Views 0, 3 and 4: the motor frame, then the curves of the view, its legend and the footer.
void DiagramViews::MotorView(Graphics& g, const QString& title)
{
    Plot_MotorGrid(g, state_.maxX * kEnlarge, state_.maxY1 * kEnlarge, state_.maxY2 * kEnlarge, title);
    DriveSet* drv = state_.drv;
    // The drive shown decides for views 3 and 4 too: if it has no operating point, the compared
    // drives are not drawn either.
    if (!Qualifies(drv)) {
        if (drv)
            Plot_Msg(g, OperatingPointMessage(*drv, true));
        return;
    }
    switch (state_.OnDisplay) {
    case 0:
        Plot_Motor(g, *drv);
        break;
    case 3:
        Plot_Motors(g, drv, state_.drvm0, state_.drvm1, nullptr);
        Plot_ReconfLegend(g);
        break;
    case 4:
        // Any count other than 2 or 3 draws no curves, yet the legend and footer still follow.
        if (state_.ComparedDrives == 2)
            Plot_Motors(g, drv, state_.drv0, state_.drv1, nullptr);
        else if (state_.ComparedDrives == 3)
            Plot_Motors(g, drv, state_.drv0, state_.drv1, state_.drv2);
        Plot_ComparLegend(g);
        break;
    default:
        break;
    }
    Plot_MotorFooter(g, *drv);
}

void DiagramViews::PropellerView(Graphics& g)
{
    DriveSet* drv = state_.drv;
    if (Qualifies(drv)) {
        state_.maxX = drv->Prop_n;
        // A thrust or power that is not positive leaves the earlier maximum in place, so the axis
        // does not shrink to nothing: with a Thrust of 0 in a fresh state, maxY1 stays 10000.
        if (drv->Thrust > 0)
            state_.maxY1 = drv->Thrust;
        if (drv->Prop_Pout > 0)
            state_.maxY2 = drv->Prop_Pout;
    }
    Plot_PropGrid(g, state_.maxX * kEnlarge, state_.maxY1 * kEnlarge, state_.maxY2 * kEnlarge,
                  drv ? drv->p.FullName() : QString());
    if (!drv)
        return;
    if (!Qualifies(drv)) {
        Plot_Msg(g, OperatingPointMessage(*drv, false));
        return;
    }
    Plot_Prop(g, *drv, state_.maxX);
    Plot_PropMaxPoints(g, *drv, state_.maxX);
    Plot_PropPoints(g, *drv);
    Plot_PropFooter(g, *drv);
}

void DiagramViews::ScanView(Graphics& g)
{
    DriveSet* drv = state_.drv;
    // No drive and a negative count both become 0, so a count above zero also proves that drv is
    // not null; the code after the early return relies on this.
    const int count = drv ? std::max(0, drv->ScanCount) : 0;
    if (count > 0) {
        state_.maxX = Globals::GetMax(drv->Scann, count);
        // The first entry alone decides whether the scan sets this axis; otherwise the earlier
        // maximum stays.
        if (!drv->ScanThr.empty() && drv->ScanThr[0] > 0)
            state_.maxY1 = Globals::GetMax(drv->ScanThr, count);
        if (!drv->ScanP.empty() && drv->ScanP[0] > 0)
            state_.maxY2 = Globals::GetMax(drv->ScanP, count);
    }
    Plot_PropGrid(g, state_.maxX * kEnlarge, state_.maxY1 * kEnlarge, state_.maxY2 * kEnlarge,
                  drv ? drv->p.FullName() : QString());
    if (count == 0)
        return;
    Plot_Prop(g, *drv, state_.maxX);
    Plot_PropMaxPoints(g, *drv, state_.maxX);
    Plot_Scanpoints(g, *drv);
    Plot_PropPoints(g, *drv);
    Plot_PropFooter(g, *drv);
}

void DiagramViews::ComparisonView(Graphics& g)
{
    // drv2 counts only in a comparison of three, since one left from earlier would stretch the
    // axes.
    TakeMaxima(Maxima::Propeller, {state_.drv0, state_.drv1, state_.ComparedProps == 3 ? state_.drv2 : nullptr});
    Plot_PropGrid(g, state_.maxX * kEnlarge, state_.maxY1 * kEnlarge, state_.maxY2 * kEnlarge,
                  QStringLiteral("Prop Comparison"));
    DriveSet* drv = state_.drv;
    if (!Qualifies(drv)) {
        if (drv)
            Plot_Msg(g, OperatingPointMessage(*drv, true));
        return;
    }
    if (state_.ComparedProps == 2)
        Plot_Props(g, drv, state_.drv0, state_.drv1, nullptr, state_.maxX);
    else if (state_.ComparedProps == 3)
        Plot_Props(g, drv, state_.drv0, state_.drv1, state_.drv2, state_.maxX);
    Plot_ComparPropLegend(g);
    Plot_PropFooter(g, *drv);
}

// ---------------------------------------------------------------------------
// Messages, signature and toggles
// ---------------------------------------------------------------------------

void DiagramViews::Plot_Msg(Graphics& g, const QString& text)
{
    g.SetTextSize(12);
    g.SetBold(true);
    g.SetForeColor(DiagramColors::Limit);
    const int w = Stringwidth(text, 12);
    // 340 is the middle of the plot Plot_Dia places, 50 + 580 / 2. A text 100 pixels wide starts
    // at 290.
    g.DrawString(text, Globals::ToInt(340 - w / 2.0), 188);
}

void DiagramViews::Plot_Signature(Graphics& g)
{
    g.SetTextSize(10);
    g.SetForeColor(DiagramColors::Hidden);
    g.SetBold(true);
    g.SetUnderline(true);
    g.DrawString(QString::fromUtf8(BuildInfo::WebsiteName), dia_.Y2Pos - 104, dia_.baseY1 - 6);
    // Graphics keeps its style between calls, so without this later texts would be underlined as
    // well. Bold and the grey colour do stay set.
    g.SetUnderline(false);
}

void DiagramState::ToggleCurve(int curve, Color& y1, Color& y2, Color& y3)
{
    // The colour itself is the switch, with no separate flag: exactly the curve's own colour turns
    // grey, anything else turns back to its own. Curve 1 goes from 0x0000FF to 0x7E7E7E and back.
    auto flip = [](Color& color, Color on) { color = color == on ? kHidden : on; };
    switch (curve) {
    case 1: flip(y1, kY1On); break;
    case 2: flip(y2, kY2On); break;
    case 3: flip(y3, kY3On); break;
    default: break;
    }
}

void DiagramViews::ThreeAxisGrid(Graphics& g, double maxX, double maxY1, double maxY2, const QString& title,
                                 const QString& xTitle, const QString& y1Title, Color y1, Color y2, Color y3)
{
    using namespace DiagramColors;
    ClassDiagram& d = dia_;
    // All scales are set before anything is drawn, as the place of the third axis depends on the
    // label of the power scale.
    d.scaleX(0, maxX, 0);
    d.scaleY(0, maxY1, 6);
    d.SetScaleY(2, 0, maxY2);
    d.SetScaleY(3, 40, 100);
    // The efficiency axis stands right of the power scale's widest label, 40 to 50 px off.
    const int w = Stringwidth(ClassDiagram::NumberText(d.maxY2Val), 11);
    // A label 25 pixels wide gives 40, one of 34 gives 44 and one of 45 gives 50.
    d.Y3Pos = d.baseX + d.sizeX + std::min(50, std::max(40, w + 10));
    d.DrawGrid(g, Grid, 1);
    d.DrawTitle(g, 0, 0, Black, 14, true, false, false, title);
    d.DrawXTitle(g, Black, 12, 0, 0, true, false, false, xTitle);
    d.DrawXAxis(g, 0, Black, 2);
    d.DrawXScale(g, 0, Black, 11);
    d.DrawYTitle(g, 0, 0, y1, 12, true, false, false, y1Title, 1);
    d.DrawYAxis(g, 0, Speed, 1, 2);
    d.DrawYScale(g, 0, y1, 11, 1);
    d.DrawYTitle(g, d.Y2Pos, 0, y2, 12, true, false, false, QStringLiteral("P [W]"), 2);
    d.DrawYAxis(g, d.Y2Pos, Power, 2, 2);
    d.DrawYScale(g, d.Y2Pos, y2, 11, 2);
    d.DrawYAxis(g, d.Y3Pos, Efficiency, 3, 2);
    d.DrawYScale(g, d.Y3Pos, y3, 11, 3);
    d.DrawYTitle(g, d.Y3Pos, 0, y3, 12, true, false, false, QStringLiteral("  Eta [%]"), 3);
}

void DiagramViews::FooterEntry(Graphics& g, int x, int y, Color dot, const QString& text)
{
    // Colour, size and weight are set anew for each entry because the dot and the text share one
    // colour setting and earlier drawing may have left bold on.
    g.SetForeColor(dot);
    g.FillOval(x, y, 5, 5);
    g.SetTextSize(9);
    g.SetForeColor(DiagramColors::FooterText);
    g.SetBold(false);
    // The dot covers 5 pixels, so starting at x + 8 leaves a gap of 3.
    g.DrawString(text, x + 8, y + 6);
}
