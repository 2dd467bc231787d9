#pragma once
// What a click or a drag on the main window's diagram canvas means, from the
// scales and title boxes of the diagram drawn last. Canvas and chart share their
// coordinates (pixels, origin top left, y downwards).

class ClassDiagram;
class DriveSet;

struct CanvasAction {
    enum Kind {
        None,
        OpenWebSite,   // the signature line
        TogglePin,     // X title: current <-> input power
        ToggleY,       // Y1, Y2 or Y3 title: `curve` greyed out or shown
        PickSpeed,     // scan view: the drive nearest `value` rpm
        PickThrust,    // scan view: the drive nearest `value` g
        PickEta,       // scan view: the drive nearest `value` %
    };
    Kind kind = None;
    double value = 0;
    int curve = 0;
};

// A mouse-down at (x, y) in view `view` (OnDisplay).
CanvasAction CanvasClick(const ClassDiagram& dia, int view, int x, int y);

// A drag step to (x, y).
struct CanvasDrag {
    bool setMinEta = false;   // scan view, right of the efficiency scale: MinEta from `eta`
    double eta = 0;
    bool changeVoltage = false;  // every other view: the supply voltage moves with dy
    bool setSpeed = false;    // drive without propeller, inside the plot area: speed at `current`
    double current = 0;
};
CanvasDrag CanvasDragStep(const ClassDiagram& dia, int view, bool hasPropeller, bool xShowsPower, int x, int y);

// The diagram's values at canvas pixels.
double XValueAt(const ClassDiagram& dia, int x);
double Y1ValueAt(const ClassDiagram& dia, int y);
double Y3ValueAt(const ClassDiagram& dia, int y);

// The new supply voltage after a vertical drag of dy pixels (dy > 0: upwards):
// dy/10 V more, kept within 5 V to 50 V.
double DraggedVoltage(double volts, int dy);

// The propeller speed in rpm of a drive without propeller whose motor draws `current` A
// from its supply, by the motor model and the drive's gear ratio; nothing when the
// model gives no finite speed there.
bool SpeedAtCurrent(const DriveSet& drv, double current, double& rpm);
