/*
 * Turns mouse positions on a diagram into actions and values without changing the diagram. Clicks
 * and drags are told apart by view number and by the axis and title positions the diagram holds;
 * pixels become axis values through its base points and factors. The results are returned as small
 * records for the caller to carry out, and SpeedAtCurrent turns a picked current into a speed.
 */
#include "mainwindow/CanvasEvents.h"

#include "diagrams/ClassDiagram.h"
#include "model/DriveSet.h"

#include <algorithm>
#include <cmath>

namespace {

bool InBox(int x, int y, int left, int top, int width, int height)
{
    return left <= x && x <= left + width && top <= y && y <= top + height;
}

}

double XValueAt(const ClassDiagram& dia, int x)
{
    // A zero factor means no usable scale; 0 is returned instead of dividing by it.
    return dia.factorX != 0 ? (x - dia.baseX) / dia.factorX : 0;
}

double Y1ValueAt(const ClassDiagram& dia, int y)
{
    return dia.factorY1 != 0 ? (dia.baseY1 - y + 2) / dia.factorY1 : 0;
}

double Y3ValueAt(const ClassDiagram& dia, int y)
{
    return dia.factorY3 != 0 ? (dia.baseY3 - y + 2) / dia.factorY3 : 0;
}

CanvasAction CanvasClick(const ClassDiagram& dia, int view, int x, int y)
{
    // Tested before the view is looked at, so this box takes the click in every view.
    const int L = dia.Y2Pos - 104;
    const int B = dia.baseY1 - 6;
    if (L < x && x < L + 100 && B - 10 < y && y < B)
        return {CanvasAction::OpenWebSite};

    switch (view) {
    case 0:
    case 3:
    case 4:
        if (InBox(x, y, dia.XTitleLeft, dia.XTitleTop, dia.XTitleWidth, dia.XTitleHeight))
            return {CanvasAction::TogglePin};
        if (InBox(x, y, dia.Y1TitleLeft, dia.Y1TitleTop, dia.Y1TitleWidth, dia.Y1TitleHeight))
            return {CanvasAction::ToggleY, 0, 1};
        if (InBox(x, y, dia.Y2TitleLeft, dia.Y2TitleTop, dia.Y2TitleWidth, dia.Y2TitleHeight))
            return {CanvasAction::ToggleY, 0, 2};
        if (InBox(x, y, dia.Y3TitleLeft, dia.Y3TitleTop, dia.Y3TitleWidth, dia.Y3TitleHeight))
            return {CanvasAction::ToggleY, 0, 3};
        return {};
    case 2:
        // The bounds are strict: a click exactly on Y2Pos picks nothing.
        if (dia.baseX < x && x < dia.Y2Pos)
            return {CanvasAction::PickSpeed, XValueAt(dia, x)};
        if (x <= dia.baseX)
            return {CanvasAction::PickThrust, Y1ValueAt(dia, y)};
        if (dia.Y2Pos < x && x < dia.Y3Pos + 10)
            return {CanvasAction::PickEta, Y3ValueAt(dia, y)};
        return {};
    default:
        return {};
    }
}

CanvasDrag CanvasDragStep(const ClassDiagram& dia, int view, bool hasPropeller, bool xShowsPower, int x, int y)
{
    CanvasDrag d;
    if (view == 2) {
        // Starts where the click area for PickEta ends, so the two never overlap.
        if (x > dia.Y3Pos + 10) {
            d.setMinEta = true;
            d.eta = Y3ValueAt(dia, y);
        }
        return d;
    }
    d.changeVoltage = true;
    // While the X axis shows input power the value under the pointer is no current.
    if (!hasPropeller && !xShowsPower && dia.Y1Pos < x && x < dia.Y2Pos) {
        d.setSpeed = true;
        d.current = XValueAt(dia, x);
    }
    return d;
}

double DraggedVoltage(double volts, int dy)
{
    // Ten pixels make one volt: 12 V with dy 25 gives 14.5 V, while 49 V with dy 30 stops at 50.
    return std::clamp(volts + dy / 10.0, 5.0, 50.0);
}

bool SpeedAtCurrent(const DriveSet& drv, double current, double& rpm)
{
    const Motor& m = drv.m;
    const double U = drv.bat.GetU(current);
    const double denominator = current * m.K + m.ke;
    // On failure rpm keeps the caller's value.
    if (denominator == 0)
        return false;
    // Motor speed after its own gearbox; the propeller turns gear_ratio times slower.
    double n = (U - current * m.R - current * m.RLoss) * 9.549296585513721 / denominator;
    // A ratio of zero or below counts as no gearbox.
    if (drv.gear_ratio > 0)
        n /= drv.gear_ratio;
    if (!std::isfinite(n))
        return false;
    rpm = n;
    return true;
}
