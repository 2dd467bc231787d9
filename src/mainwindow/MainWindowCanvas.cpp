// Clicks and drags on the diagram canvas, and the read-out labels and sliders that
// answer clicks.

#include "mainwindow/MainWindow.h"

#include "app/App.h"
#include "app/ElidedTips.h"
#include "core/BuildInfo.h"
#include "mainwindow/CanvasEvents.h"
#include "diagrams/ClassDiaCanvas.h"
#include "tools/Converter.h"
#include "core/DialogHost.h"
#include "model/DriveSet.h"
#include "core/Globals.h"
#include "mainwindow/ReadoutText.h"
#include "mainwindow/ResultLabels.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>

// ---------------------------------------------------------------------------
// Canvas
// ---------------------------------------------------------------------------

void MainWindow::Canv_MouseClick(int x, int y)
{
    const CanvasAction a = CanvasClick(*Canv->dia, OnDisplay, x, y);
    switch (a.kind) {
    case CanvasAction::OpenWebSite: Dialogs().OpenUrl(QString::fromLatin1(BuildInfo::Website)); break;
    case CanvasAction::TogglePin: I_Pin_Toggle(); break;
    case CanvasAction::ToggleY: Y_Toggle(a.curve); break;
    case CanvasAction::PickSpeed: DotClickedn(a.value); break;
    case CanvasAction::PickThrust: DotClickedThrust(a.value); break;
    case CanvasAction::PickEta: DotClickedEta(a.value); break;
    case CanvasAction::None: break;
    }
}

// The horizontal step goes unused: dy feeds the voltage change, while the position x, y decides
// what the drag means.
void MainWindow::Canv_ValueDragged(int, int dy, int x, int y)
{
    // This step only decides; the three tests below are independent of each other, so one drag
    // step can carry more than one change.
    const CanvasDrag d = CanvasDragStep(*Canv->dia, OnDisplay, drv->prop_id != 0, PinOnDisplay, x, y);
    if (d.setMinEta)
        DotSetMinEta(d.eta);
    if (d.changeVoltage)
        ChangeBatDrag(dy);
    if (d.setSpeed)
        n_Drag(d.current);
}

// Sets the drive's speed to the one at which it draws the given current.
void MainWindow::n_Drag(double current)
{
    double rpm = 0;
    // With no speed found for this current, the drive keeps its old Prop_n and nothing is
    // recalculated.
    if (!SpeedAtCurrent(*drv, current, rpm))
        return;
    drv->Prop_n = rpm;
    // IsOpen is false while a picker is being refilled (see RecordChanged); the new speed is then
    // kept without a calculation.
    if (Globals::IsOpen)
        drv->CalculateAndDisplay();
}

// ---------------------------------------------------------------------------
// Read-out labels
// ---------------------------------------------------------------------------

bool MainWindow::Staticmain_MouseDown(ReadoutLabel which, bool contextual)
{
    QLabel* label = Label(which);
    // A plain click returns false whatever it did; a contextual one returns true, even on a label
    // that has no conversion.
    if (!contextual) {
        if (which == ReadoutLabel::SpeedCaption) {
            Show_Vopt = !Show_Vopt;
            Show_V();
        } else if (which == ReadoutLabel::PropSpeed && drv->prop_id == 0) {
            // The edit field takes the label's place and starts from its text, so typing continues
            // from the value shown. This happens only while prop_id is 0.
            label->setVisible(false);
            EditMain[9]->setText(WholeText(label));
            EditMain[9]->setVisible(true);
            EditMain[9]->setFocus();
        }
        return false;
    }
    if (const auto conversion = LabelConverter(which, *drv, WholeText(label)))
        Converter::Open(label, conversion->value, conversion->kind);
    return true;
}

// ---------------------------------------------------------------------------
// Reliability sliders: indicators the user cannot move
// ---------------------------------------------------------------------------

bool MainWindow::Slider_MouseDown(bool contextual)
{
    if (!contextual)
        return false;
    if (App* app = App::Instance())
        app->ContextHelp(QStringLiteral("Reliability"));
    return true;
}

void MainWindow::Slider1_Open() { Slider1->setValue(0); }

// Puts back the value derived from slide1val, which undoes a move by hand. QSlider signals only a
// value that differs, so setting the same one again ends the exchange.
void MainWindow::Slider1_ValueChanged() { Slider1->setValue(Readout::SliderValue(slide1val, Slider1->maximum())); }

void MainWindow::Slider2_ValueChanged() { Slider2->setValue(Readout::SliderValue(slide2val, Slider2->maximum())); }
