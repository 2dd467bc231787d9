#pragma once
// The diagram views of the main window: the motor, propeller and loss diagrams, the
// frames of the scan and comparison views, the messages inside a diagram and the signature.
//
// The views draw the drives of a DiagramState (the view state the main window owns)
// through the chart of the diagram canvas into any Graphics, so they run the same on
// the window's off-screen picture, on paper and in a recorder.

#include "diagrams/ClassDiagram.h"

#include <QString>

#include <functional>

class DriveSet;

// The colours the diagrams share.
namespace DiagramColors {
inline constexpr Graphics::Color Black = 0x000000;
inline constexpr Graphics::Color Grid = 0xBDBDBD;
inline constexpr Graphics::Color Speed = 0x0000FF;  // speed and thrust
inline constexpr Graphics::Color Power = 0xB40000;
inline constexpr Graphics::Color Efficiency = 0x008000;
inline constexpr Graphics::Color Hidden = 0x7E7E7E;  // a hidden curve, and the signature
inline constexpr Graphics::Color OperatingPoint = 0x00EE00;
inline constexpr Graphics::Color Limit = 0xFF0000;   // current limit and maximum speed; messages
inline constexpr Graphics::Color FooterText = 0x454545;
}

// The view state of a main window.
struct DiagramState {
    using Color = Graphics::Color;
    static constexpr Color kY1On = DiagramColors::Speed;
    static constexpr Color kY2On = DiagramColors::Power;
    static constexpr Color kY3On = DiagramColors::Efficiency;
    static constexpr Color kHidden = DiagramColors::Hidden;

    // 0 motor, 1 propeller, 2 scan, 3 reconfigurator, 4 drive comparison,
    // 5 propeller comparison, 6 loss view.
    int OnDisplay = 0;
    // The X axis of the motor-type views shows input power instead of current.
    bool PinOnDisplay = false;
    // The axis maxima last worked out, not yet enlarged; shared by all views.
    double maxX = 20;
    double maxY1 = 10000;
    double maxY2 = 100;
    // Curves 1..3 of the motor-type views: shown in their own colour, hidden in grey.
    Color Y1Color = kY1On;
    Color Y2Color = kY2On;
    Color Y3Color = kY3On;
    // The drive shown and the drives of the comparisons and the reconfigurator (none: nullptr).
    DriveSet* drv = nullptr;
    DriveSet* drv0 = nullptr;
    DriveSet* drv1 = nullptr;
    DriveSet* drv2 = nullptr;
    DriveSet* drvm0 = nullptr;
    DriveSet* drvm1 = nullptr;
    int ComparedDrives = 0;
    int ComparedProps = 0;
    // Scan view: results below this efficiency (%) are drawn grey.
    double MinEta = 0;
    // Size of the picture the diagram is drawn into (the canvas).
    int width = 704;
    int height = 332;

    // Switches curve 1, 2 or 3 between shown and hidden; other numbers change nothing.
    static void ToggleCurve(int curve, Color& y1, Color& y2, Color& y3);
};

class DiagramViews {
public:
    using Color = Graphics::Color;

    DiagramViews(ClassDiagram& dia, DiagramState& state);

    // ---- Hooks to the main window ----------------------------------------------
    // Air density in kg/m^3 of the computation; by default from the preferences
    // "Altitude" and "Temp".
    std::function<double()> GetRho;
    // Width in pixels of a text at a text size in the window's default font, fraction
    // dropped; by default measured as the pictures draw it.
    std::function<int(const QString&, int)> Stringwidth;
    // Whether the motor picker lists the stored drive of this id; by default every drive.
    std::function<bool(int)> IsOnPopupMotors;

    // ---- Dispatch and decorations ----------------------------------------------
    // Clears the picture, places the chart, draws the current view and signs it.
    void Plot_Dia(Graphics& g);
    // One message line in bold red, centred on the chart.
    void Plot_Msg(Graphics& g, const QString& text);
    // The maker's web address inside the lower right corner of the plot area.
    void Plot_Signature(Graphics& g);

    // ---- Motor diagram -------------------------------------------------------------
    void Plot_MotorGrid(Graphics& g, double maxX, double maxY1, double maxY2, const QString& title);
    void Plot_Motor(Graphics& g, const DriveSet& d);
    void Plot_MotorFooter(Graphics& g, const DriveSet& d);

    // ---- Propeller diagram ----------------------------------------------------------
    void Plot_PropGrid(Graphics& g, double maxX, double maxY1, double maxY2, const QString& name);
    void Plot_Prop(Graphics& g, const DriveSet& d, double maxX);
    void Plot_PropMaxPoints(Graphics& g, const DriveSet& d, double maxX);
    void Plot_PropPoints(Graphics& g, const DriveSet& d);
    void Plot_PropFooter(Graphics& g, const DriveSet& d);

    // ---- Loss diagram ---------------------------------------------------------------
    // The X axis shows the motor speed: the characteristic's speeds times the gear ratio.
    void Plot_LossGrid(Graphics& g, const DriveSet& d);
    void Plot_Loss(Graphics& g, const DriveSet& d);
    void Plot_LossFooter(Graphics& g);

    // ---- Scan and comparison views (their curves and legends come with those views) ----
    void Plot_Scanpoints(Graphics& g, const DriveSet& d);
    void Plot_Motors(Graphics& g, const DriveSet* d, const DriveSet* a, const DriveSet* b, const DriveSet* c);
    void Plot_ReconfLegend(Graphics& g);
    void Plot_ComparLegend(Graphics& g);
    void Plot_Props(Graphics& g, const DriveSet* d, const DriveSet* a, const DriveSet* b, const DriveSet* c,
                    double maxX);
    void Plot_ComparPropLegend(Graphics& g);

    // The message for a drive without operating point; empty when it has one. `battery`
    // selects the long text for a current above the battery's peak current.
    static QString OperatingPointMessage(const DriveSet& d, bool battery);

private:
    enum class Maxima { Motor, Propeller };
    void TakeMaxima(Maxima kind, std::initializer_list<const DriveSet*> drives);
    void MotorView(Graphics& g, const QString& title);
    void PropellerView(Graphics& g);
    void ScanView(Graphics& g);
    // The speed, power and efficiency curves of a motor-type view in a line style, and
    // the marks of the drive shown.
    void MotorCurves(Graphics& g, const DriveSet& d, int style);
    void MotorMarks(Graphics& g, const DriveSet& d);
    // The thrust and power curves of a drive's propeller in a line style.
    void PropCurves(Graphics& g, const DriveSet& d, double maxX, int style);
    void ComparisonView(Graphics& g);
    // The frame of the motor and propeller diagrams: X from 0, Y1 and Y2 from 0 in 6
    // divisions, efficiency 40..100 % on a third axis right of the power scale's labels.
    // Titles and scales of the Y axes take the colours given, axis lines their own.
    void ThreeAxisGrid(Graphics& g, double maxX, double maxY1, double maxY2, const QString& title,
                       const QString& xTitle, const QString& y1Title, Color y1, Color y2, Color y3);
    // One footer entry: a 5-pixel dot at x, y and its text beside it.
    static void FooterEntry(Graphics& g, int x, int y, Color dot, const QString& text);

    ClassDiagram& dia_;
    DiagramState& state_;
};
