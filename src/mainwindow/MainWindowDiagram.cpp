// The main window's diagram: drawing the current view into the picture that the canvas
// shows, and the toggles of the motor diagrams' X quantity and curves.

#include "mainwindow/MainWindow.h"

#include "diagrams/ClassDiaCanvas.h"
#include "diagrams/DiagramViews.h"
#include "model/DriveSet.h"
#include "core/Globals.h"
#include "diagrams/QPainterGraphics.h"

namespace {

Graphics::Color ToColor(const QColor& c) { return c.rgb() & 0xFFFFFFu; }

}

DiagramState MainWindow::ViewState() const
{
    DiagramState s;
    s.OnDisplay = OnDisplay;
    s.PinOnDisplay = PinOnDisplay;
    s.maxX = maxX;
    s.maxY1 = maxY1;
    s.maxY2 = maxY2;
    s.Y1Color = ToColor(Y1Color);
    s.Y2Color = ToColor(Y2Color);
    s.Y3Color = ToColor(Y3Color);
    s.drv = drv.get();
    s.drv0 = drv0.get();
    s.drv1 = drv1.get();
    s.drv2 = drv2.get();
    s.drvm0 = drvm0.get();
    s.drvm1 = drvm1.get();
    s.ComparedDrives = ComparedDrives;
    s.ComparedProps = ComparedProps;
    s.MinEta = MinEta;
    s.width = kDiagramWidth;
    s.height = kDiagramHeight;
    return s;
}

void MainWindow::Plot_Dia(Graphics& g)
{
    // The views of the drive shown have nothing to draw after a failed computation.
    if (noResult_ && (OnDisplay == 0 || OnDisplay == 1 || OnDisplay == 6)) {
        const int width = Canv->width(), height = Canv->height();
        g.ClearRect(0, 0, width, height);
        g.SetForeColor(0xFF0000);
        g.SetTextSize(14);
        g.SetBold(true);
        const QString text = QStringLiteral("No result");
        g.DrawString(text, (width - static_cast<int>(g.StringWidth(text))) / 2, height / 2);
        g.SetBold(false);
        g.SetForeColor(0);
        return;
    }
    DiagramState s = ViewState();
    DiagramViews views(*Canv->dia, s);
    views.GetRho = [this] { return GetRho(); };
    views.IsOnPopupMotors = [this](int id) { return IsOnPopupMotors(id); };
    views.Plot_Dia(g);

    // The maxima carry over to the next drawing, whatever view it shows.
    maxX = s.maxX;
    maxY1 = s.maxY1;
    maxY2 = s.maxY2;
}

void MainWindow::ShowDiagram()
{
    if (pict.isNull())
        return;
    {
        QPainterGraphics g(&pict);
        Plot_Dia(g);
    }
    Canv->Clear();
}

void MainWindow::I_Pin_Toggle()
{
    PinOnDisplay = !PinOnDisplay;
    if (Globals::IsOpen && drv)
        Result2Display(*drv);
}

void MainWindow::Y_Toggle(int curve)
{
    Graphics::Color y1 = ToColor(Y1Color), y2 = ToColor(Y2Color), y3 = ToColor(Y3Color);
    DiagramState::ToggleCurve(curve, y1, y2, y3);
    Y1Color = QColor::fromRgb(y1);
    Y2Color = QColor::fromRgb(y2);
    Y3Color = QColor::fromRgb(y3);
    if (drv)
        Result2Display(*drv);
}
