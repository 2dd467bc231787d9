#pragma once
// What the diagram-view tests draw with: the chart, the view state and the views of a
// window, a recorder with fixed text metrics (width size / 2 per character), the
// diagrams' colours, and a computed drive of known numbers.

#include "diagrams/DiagramViews.h"
#include "model/DriveSet.h"
#include "diagrams/RecordingGraphics.h"
#include "TestEnvironment.h"

#include <memory>
#include <numbers>

using Kind = RecordingGraphics::Kind;
using Op = RecordingGraphics::Op;

inline constexpr Graphics::Color kBlue = 0x0000FF, kPower = 0xB40000, kGreen = 0x008000, kMark = 0x00EE00,
                                 kRed = 0xFF0000, kGrey = 0x7E7E7E, kFooter = 0x454545, kLight = 0xBDBDBD;

// A computed drive of known numbers: current falls from 30 A to 5.5 A while the propeller
// speed rises from 5040 to 9940 rpm (a 2:1 gearbox: the motor turns twice as fast).
inline std::unique_ptr<DriveSet> FixtureDrive()
{
    auto d = std::make_unique<DriveSet>(nullptr, nullptr);
    d->Name = "Fixture 2830";
    d->U = 11.1;
    d->gear_ratio = 2;
    for (int i = 0; i < 50; ++i) {
        d->I[i] = 30 - 0.5 * i;
        d->n[i] = 5040 + 100 * i;
        d->Pout[i] = 400 - 6 * i;
        d->Eta[i] = 60 + 0.5 * i;
    }
    d->Prop_n = 8040;
    d->Prop_I = 15.2;
    d->Prop_Pout = 210;
    d->Prop_Eta = 75;
    d->Thrust = 1500;
    d->Maxop_I = 28;
    d->n_Imax = 5240;
    d->Pout_Imax = 382;
    d->Eta_Imax = 61;
    d->Imax_calculated = true;
    // Motor speeds of the characteristic, rad/s.
    d->Om_min = 10080 * std::numbers::pi / 30;
    d->Om0 = 20000 * std::numbers::pi / 30;
    d->m.ke = 0.0095;
    d->m.R = 0.05;
    d->m.K = 1e-5;
    d->m.MvK = 0.01;
    d->m.kL = 1e-5;
    d->m.RLoss = 0.01;
    d->p.Name = "E";
    d->p.Dia = 10;
    d->p.Pitch = 6;
    // Laws that pass through the operating point: 1500 g and 210 W at 8040 rpm.
    d->p.pa = 23.2;
    d->p.pb = 2;
    d->p.pc = 0.404;
    d->p.pd = 3;
    d->p.RhoThr = 1.2;
    d->p.RhoPwr = 1.2;
    d->p.MaxRPM = 8200;
    d->bat.Ipeak = 30;
    return d;
}

class RecordedViews : public QuarnelTest {
protected:
    RecordedViews() : views(dia, state)
    {
        views.GetRho = [] { return 1.2; };
        views.Stringwidth = [](const QString& text, int size) {
            return static_cast<int>(RecordingGraphics::WidthOf(text, size));
        };
    }
    // Draws view `view` of the state into the recorder, afresh.
    void Draw(int view)
    {
        g.Clear();
        state.OnDisplay = view;
        views.Plot_Dia(g);
    }

    ClassDiagram dia;
    DiagramState state;
    DiagramViews views;
    RecordingGraphics g;
};
