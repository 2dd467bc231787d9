// The read-out of the drive shown: the pickers put on the drive's components and
// the labels of battery, propeller, motor, speed controller, gearbox and totals.
// Each read-out part reads the drive it is given and writes only its own labels;
// they run in a fixed order, and a later part may overwrite an earlier one's label.

#include "mainwindow/MainWindow.h"

#include "core/DialogHost.h"
#include "app/ElidedTips.h"
#include "model/DriveLaws.h"
#include "model/DriveSet.h"
#include "core/Globals.h"
#include "core/Prefs.h"
#include "mainwindow/MainFields.h"
#include "mainwindow/ReadoutText.h"
#include "diagrams/StaticDoubleClk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace {

// The read-out labels by name.
using enum ReadoutLabel;

using Globals::Format;

void SetColour(QWidget* w, const QColor& colour, QPalette::ColorRole role = QPalette::WindowText)
{
    QPalette pal = w->palette();
    pal.setColor(role, colour);
    w->setPalette(pal);
}

void SetBold(QWidget* w, bool bold)
{
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

// A read-out's text: a figure wider than its label (the extreme drives the fields let
// in give ten digits) is cut short and shows whole as the label's tooltip.
void Put(QLabel* label, const QString& text)
{
    ShowElided(label, text);
}

void Show(QLabel* label, const QString& text)
{
    Put(label, text);
    label->show();
}

// Window coordinates of the measured-point table (x of its first column, y of its
// headings); the table lies on the reliability page, which starts 612 down.
constexpr int kTableLeft = 30;
constexpr int kTableTop = 618;
constexpr int kPageTop = 612;

}

// ---------------------------------------------------------------------------
// Result display
// ---------------------------------------------------------------------------

void MainWindow::Result2Display(DriveSet& drive)
{
    // A failed computation leaves no result to show, however the display is asked for
    // (a view switched, a curve toggled); a computed drive ends that state.
    if (&drive == drv.get()) {
        if (noResult_ && !(drive.U > 0)) {
            NoResult2Display(drive);
            return;
        }
        noResult_ = false;
        failedInput_.clear();
    }

    // 1. The propeller list of "Match motor" follows the drive, unless the propeller is held.
    if (CheckPFilter[3]->isChecked() && !CheckHold[2]->isChecked() && !SetPropFilter()) {
        Dialogs().Message(QStringLiteral("No result. Prop filter disabled"));
        {
            const QSignalBlocker quiet(CheckPFilter[3]);
            CheckPFilter[3]->setChecked(false);
        }
        Prefs::SetOrSay(Prefs::Key::Matchmotor, false);
        SetPropFilter();
    }

    // 2. The pickers show the drive's components.
    for (QComboBox* popup : {PopupMotors, PopupBat, PopupESC, PopupGear, PopupProps})
        ShowComponentOf(drive, popup);

    // 3. The read-out, in this order.
    ToMainBat(drive);
    ToMainProp(drive);
    ToMainMotor(drive);
    ToMainESC(drive);
    ToMainGear(drive.gear);
    ToMainTotal(drive);

    // 4. The drive is saved, or compared with its row, 100 ms after the last display.
    SaveTimer->setSingleShot(true);
    SaveTimer->start();

    // 5-6. The diagram of the current view.
    ShowDiagram();
}

namespace {

// The components and supply a computation of the drive starts from; air, view and the
// speed of a drive without propeller are left out.
QString ComputedInput(const DriveSet& drive)
{
    return QStringList{QString::number(drive.id), QString::number(drive.m.id), QString::number(drive.esc_id),
                       QString::number(drive.bat.id), QString::number(drive.bat.cells), Globals::Str(drive.bat.U),
                       QString::number(drive.gear_id), QString::number(drive.p.id)}
        .join(QLatin1Char('/'));
}

}

void MainWindow::ComputationError(DriveSet& drive, const QString& text)
{
    if (&drive == drv.get()) {
        // The read-out says "No result" while the input stands; the message is not
        // repeated at every later edit of something else.
        const QString input = ComputedInput(drive);
        if (noResult_ && input == failedInput_)
            return;
        failedInput_ = input;
    }
    Dialogs().Message(text);
}

void MainWindow::NoResult2Display(DriveSet& drive)
{
    if (&drive == drv.get())
        noResult_ = true;
    // Nothing of the failed computation is shown: its operating point is cleared (the
    // typed speed of a drive without propeller is an input and stays).
    drive.Motor_n = drive.Prop_I = drive.Prop_Pout = drive.Prop_Eta = drive.Thrust = drive.Vopt = drive.Vpitch = 0;
    if (drive.p.id >= 1)
        drive.Prop_n = 0;

    for (QComboBox* popup : {PopupMotors, PopupBat, PopupESC, PopupGear, PopupProps})
        ShowComponentOf(drive, popup);

    // The supply asked for stays in its field; nothing computed stands beside it.
    ToMainBat(drive);
    if (drive.bat.id <= 1)
        EditMain[0]->setText(Format(drive.bat.U, QStringLiteral("###.0#")));
    Label(PackVoltage)->hide();
    Label(BatteryWarning)->hide();

    // The propeller block says that there is no result.
    Label(ThrustEstimated)->hide();
    Label(PropSpeedWarning)->hide();
    ClearDriveBlock();
    SetColour(Label(PropSpeedCaption), Readout::Red);
    SetBold(Label(PropSpeedCaption), true);
    Put(Label(PropSpeedCaption), QStringLiteral("No result"));

    ToMainMotor(drive);
    ToMainESC(drive);
    ToMainGear(drive.gear);
    ToMainTotal(drive);
    Label(FlyingTime)->hide();   // no flying time without a current

    // The drive's components are saved, or marked as changed, as after any display.
    SaveTimer->setSingleShot(true);
    SaveTimer->start();
    ShowDiagram();
}

double MainWindow::GetRho()
{
    return settings_.rho;
}

void MainWindow::ClearDriveBlock()
{
    for (int i = static_cast<int>(kDriveBlockFirst); i <= static_cast<int>(kDriveBlockLast); ++i)
        Put(Staticmain[i], QString());
}

void MainWindow::Show_V()
{
    if (drv->p.id < 1) {
        Put(Label(Speed), QStringLiteral("-"));
        return;
    }
    Prefs::SetOrSay(Prefs::Key::Show_Vopt, Show_Vopt);
    Put(Label(SpeedCaption), Show_Vopt ? QStringLiteral("Vopt") : QStringLiteral("Vpitch"));
    // Vopt is held in m/s, Vpitch in km/h.
    const double kmh = Show_Vopt ? drv->Vopt * 3.6 : drv->Vpitch;
    Put(Label(Speed), Readout::Value(kmh, QStringLiteral("#####"), QStringLiteral(" km/h")));
}

// ---------------------------------------------------------------------------
// Power supply
// ---------------------------------------------------------------------------

void MainWindow::ToMainBat(DriveSet& drive)
{
    const Battery& bat = drive.bat;
    QLineEdit* field = EditMain[0];
    QLabel* unit = Label(SupplyUnit);
    SetColour(field, Readout::Black, QPalette::Text);
    SetColour(Label(PackVoltage), Readout::Black);
    const bool tooHigh = Readout::VoltageTooHigh(drive.esc_id, drive.esc.NiMHmax, drive.esc.Lipomax, drive.U);

    // The field holds the volts of the constant-voltage supply or the cells of a pack;
    // its unit stands right of it.
    const bool constantVoltage = bat.id <= 1;
    const QString unitText = constantVoltage ? QStringLiteral("V") : QStringLiteral("cells");
    field->resize(NumberFieldWidth(field, constantVoltage ? MainFields::SupplyVolts : MainFields::SupplyCells),
                  field->height());
    unit->setGeometry(field->x() + field->width() + 4, unit->y(), unit->fontMetrics().horizontalAdvance(unitText) + 2,
                      unit->height());
    unit->setText(unitText);
    // The pack's voltage after the unit, up to the speed controller's picker.
    QLabel* packVoltage = Label(PackVoltage);
    const int packLeft = unit->geometry().right() + 5;
    packVoltage->setGeometry(packLeft, packVoltage->y(), PopupESC->x() - 4 - packLeft, packVoltage->height());

    if (constantVoltage) {
        field->setText(Format(drive.U, QStringLiteral("###.0#")));
        if (tooHigh)
            SetColour(field, Readout::Red, QPalette::Text);
        Label(PackVoltage)->hide();
        Label(PackWeight)->hide();
        Label(BatteryWarning)->hide();
    } else {
        // A pack of no cells is none given: the field stays blank.
        field->setText(Globals::FormatGiven(bat.cells, QStringLiteral("###")));
        // The pack's voltage under load.
        Put(Label(PackVoltage), Readout::Value(drive.U, QStringLiteral("###.00"), QStringLiteral(" V")));
        if (tooHigh)
            SetColour(Label(PackVoltage), Readout::Red);
        Label(PackVoltage)->show();
        Show(Label(PackWeight),
             bat.Weight > 0 && bat.cells > 0
                 ? QStringLiteral("Weight ") + Readout::Plain(bat.cells * bat.Weight) + QStringLiteral(" g")
                 : QStringLiteral("Weight n.a."));
        const QString warning = Readout::BatteryWarning(bat.Ipeak, bat.Imax, drive.Prop_I);
        if (warning.isEmpty())
            Label(BatteryWarning)->hide();
        else
            Show(Label(BatteryWarning), warning);
    }
    batU = bat.U;
}

// ---------------------------------------------------------------------------
// Propeller block
// ---------------------------------------------------------------------------

void MainWindow::ToMainProp(DriveSet& drive)
{
    Label(ThrustEstimated)->hide();
    // No operating point within the permitted current: the block stays empty.
    if (!(drive.Prop_n >= 1)) {
        ClearDriveBlock();
        return;
    }
    const Propeller& p = drive.p;

    SetColour(Label(PropSpeedCaption), Readout::Black);
    SetBold(Label(PropSpeedCaption), false);
    Put(Label(PropSpeedCaption), QStringLiteral("Prop speed"));
    const bool overspeed = p.MaxRPM >= 1 && drive.Prop_n > p.MaxRPM;
    SetColour(Label(PropSpeed), overspeed ? Readout::Red : Readout::Black);
    Put(Label(PropSpeed), Readout::Value(drive.Prop_n, QStringLiteral("#####"), QStringLiteral(" rpm")));

    Put(Label(ThrustCaption), QStringLiteral("Static thrust"));
    SetColour(Label(StaticThrust), Readout::Black);
    SetColour(Label(ThrustEfficiency), Readout::Black);
    const double powerIn = drive.Prop_I * drive.U;
    if (p.id < 1) {
        // Without a propeller: the n100W a propeller would need for this load.
        Put(Label(StaticThrust), QStringLiteral("-"));
        Put(Label(ThrustEfficiency), Readout::Value(Readout::N100W(drive.Prop_n, drive.Prop_Pout),
                                                        QStringLiteral("######"), QStringLiteral(" rpm")));
    } else if (drive.Thrust > 0) {
        Put(Label(StaticThrust), Readout::Value(drive.Thrust, QStringLiteral("#####"), QStringLiteral(" g")));
        Put(Label(ThrustEfficiency), 
            Readout::Value(Readout::Per(drive.Thrust, powerIn), QStringLiteral("###.0"), QStringLiteral(" g/W")));
    } else {
        const double estimate = drive.EstimatedThrust(GetRho());
        if (!(estimate > 0)) {
            Put(Label(StaticThrust), QStringLiteral("n.a."));
            Put(Label(ThrustEfficiency), QStringLiteral("n.a."));
        } else {
            SetColour(Label(StaticThrust), Readout::Grey);
            SetColour(Label(ThrustEfficiency), Readout::Grey);
            Put(Label(StaticThrust), Readout::Value(estimate, QStringLiteral("#####"), QStringLiteral(" g")));
            Put(Label(ThrustEfficiency), 
                Readout::Value(Readout::Per(estimate, powerIn), QStringLiteral("###.0"), QStringLiteral(" g/W")));
            Label(ThrustEstimated)->show();
        }
    }

    Show_V();
    Put(Label(ThrustEfficiencyCaption), p.id < 1 ? QStringLiteral("n100W") : QStringLiteral("Thrust efficiency"));

    Put(Label(CurrentCaption), QStringLiteral("Current"));
    const bool overCurrent = Readout::BeyondAnyLimit(
        drive.Prop_I, {drive.m.Imax, drive.bat.Ipeak, drive.bat.Imax, drive.esc.Ipeak, drive.esc.Imax});
    SetColour(Label(Current), overCurrent ? Readout::Red : Readout::Black);
    Put(Label(Current), Readout::Value(drive.Prop_I, QStringLiteral("###.0"), QStringLiteral(" A")));
    Put(Label(PowerInCaption), QStringLiteral("Power in"));
    Put(Label(PowerIn), Readout::Value(powerIn, QStringLiteral("####.0"), QStringLiteral(" W")));
    Put(Label(PowerOutCaption), QStringLiteral("Power out"));
    Put(Label(PowerOut), Readout::Value(drive.Prop_Pout, QStringLiteral("####.0"), QStringLiteral(" W")));
    Put(Label(EfficiencyCaption), QStringLiteral("Drive efficiency"));
    Put(Label(DriveEfficiency), Readout::Value(drive.Prop_Eta, QStringLiteral("##.0"), QStringLiteral("%")));

    slide2val = Readout::PropReliability(p.Rely);
    Slider2->setValue(Readout::SliderValue(slide2val, Slider2->maximum()));

    if (overspeed)
        Show(Label(PropSpeedWarning), QStringLiteral("Prop max ") + QString::number(p.MaxRPM) + QStringLiteral(" rpm"));
    else
        Label(PropSpeedWarning)->hide();
}

// ---------------------------------------------------------------------------
// Motor block
// ---------------------------------------------------------------------------

QLabel* MainWindow::NewStaticT2()
{
    // A member made at run time starts as a copy of the designed member.
    const QLabel* design = StatT2[0];
    auto* label = new QLabel(design->parentWidget());
    label->setTextFormat(design->textFormat());
    label->setText(design->text());
    label->setGeometry(design->geometry());
    label->setFont(design->font());
    label->setAlignment(design->alignment());
    label->setPalette(design->palette());
    label->hide();
    return Register(label, "StaticT2", 0);
}

void MainWindow::ToMainMotor(DriveSet& drive)
{
    const Motor& m = drive.m;
    const Auswertung& a = m.a;

    // 1. The labels of the measured-point table, made on first use.
    for (int i = 0; i <= 50; ++i)
        if (!StatT2[i])
            StatT2[i] = NewStaticT2();

    // 2.-3. The motor's figures.
    Label(MotorEstimated)->hide();
    // A remark longer than its line is cut short; its tooltip holds it whole.
    ShowElided(StaticRem, m.Remarks);
    Put(Static_weight, m.Weight > 0 ? QStringLiteral("Weight ")
                                              + Readout::Value(m.Weight, QStringLiteral("####"), QStringLiteral(" g"))
                                        : QStringLiteral("Weight n.a."));
    Put(Label(MotorKt), 
        QStringLiteral("Kt ")
        + Readout::Value(m.ke * 100 * drive.gear_ratio, QStringLiteral("###.0##"), QStringLiteral(" Ncm/A")));
    Put(Static_ns, QStringLiteral("ns ")
                       + Readout::Value(drive.ns, QStringLiteral("#####"), QStringLiteral(" rpm/V")));
    if (Globals::DevVersion)
        Put(Label(MotorRd), Format(m.R * 1000, QStringLiteral("####.0")) + QStringLiteral(" + ")
                               + Format(m.K * m.max_motorOm * 1000, QStringLiteral("####.0")));
    else
        Put(Label(MotorRd), QStringLiteral("Rd ")
                               + Readout::Value(drive.Zm * 1000, QStringLiteral("####.0"), QStringLiteral(" mOhm")));
    Put(Label(MotorMaxEta), QStringLiteral("max Eta ")
                            + Readout::Value(drive.Etamax, QStringLiteral("##.0"), QStringLiteral("%")));

    // 4. The motor's current limit, red when the drive shown draws more.
    SetColour(Label(MotorMaxCurrent), Readout::Black);
    if (m.Imax > 0) {
        Put(Label(MotorMaxCurrent), QStringLiteral("max ")
                                + Readout::Value(m.Imax, QStringLiteral("###.0"), QStringLiteral(" A")));
        if (m.Imax < drv->Prop_I)
            SetColour(Label(MotorMaxCurrent), Readout::Red);
    } else {
        Put(Label(MotorMaxCurrent), QString());
    }

    // 6. The reconfigurator shows its own values on the page: the table is emptied.
    if (OnDisplay == 3) {
        for (QLabel* label : StatT2) {
            if (!label)
                break;
            Put(label, QString());
        }
        return;
    }

    // 5. The measured points against the currents the motor model gives for them.
    // Table positions are window coordinates; the labels live on the reliability page.
    const int dx = -kTableLeft;
    const int dy = -kPageTop;
    auto place = [&](QLabel* label, int left, int top, int width) {
        label->setGeometry(left + dx, top + dy, width, label->height());
    };
    QLabel* measured = StatT2[0];
    place(measured, 50, kTableTop, 150);
    Put(measured, QStringLiteral("Measured data"));
    measured->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetBold(measured, true);
    measured->show();
    QLabel* computed = StatT2[1];
    place(computed, 210, kTableTop, 160);
    Put(computed, QStringLiteral("Computed values"));
    computed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetColour(computed, Readout::Grey);
    SetBold(computed, true);
    computed->show();

    const bool everyPoint = Globals::DevVersion || Globals::spezVersion;
    const int points = std::min(a.mpt, 6);
    for (int i = 0; i < 6; ++i) {
        QLabel* cells[4] = {StatT2[2 + 4 * i], StatT2[3 + 4 * i], StatT2[4 + 4 * i], StatT2[5 + 4 * i]};
        if (i >= points) {
            for (QLabel* c : cells)
                c->hide();
            continue;
        }
        const int top = kTableTop + 16 + 16 * i;
        const int lefts[4] = {30, 100, 170, 240};
        const int widths[4] = {68, 68, 68, 130};
        for (int k = 0; k < 4; ++k) {
            place(cells[k], lefts[k], top, widths[k]);
            cells[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            cells[k]->show();
        }
        const double om = a.Om[i];
        Put(cells[0], Readout::Value(a.Um[i], QStringLiteral("##.0#"), QStringLiteral(" V ")));
        Put(cells[1], 
            om > 0 ? Readout::Value(om * 30 / std::numbers::pi, QStringLiteral("#####"), QStringLiteral(" rpm"))
                   : QStringLiteral("-"));
        Put(cells[2], Readout::Value(a.Im[i], QStringLiteral("###.00"), QStringLiteral(" A ")));
        SetColour(cells[3], Readout::Grey);
        if (Readout::ShowComputedCurrent(a.mpt_rpm, om, a.I_Diff[i], a.IsNoLoad[i], everyPoint))
            Put(cells[3], std::isfinite(a.ICal[i]) && std::isfinite(a.I_Diff[i])
                                  ? Format(a.ICal[i], QStringLiteral("###.00")) + QStringLiteral(" A (")
                                        + Format(a.I_Diff[i] * 100, QStringLiteral("+##.00;-##.00"))
                                        + QStringLiteral("%)")
                                  : QStringLiteral("n.a."));
        else
            Put(cells[3], QStringLiteral("-"));
    }
    if (m.meas < 2)
        Label(MotorEstimated)->show();

    slide1val = drive.Reliability();
    Slider1->setValue(Readout::SliderValue(slide1val, Slider1->maximum()));
}

// ---------------------------------------------------------------------------
// Speed controller, gearbox and totals
// ---------------------------------------------------------------------------

void MainWindow::ToMainESC(DriveSet& drive)
{
    QLabel* note = Label(EscNote);
    if (drive.esc_id < 1) {
        Show(note, QString());
        return;
    }
    const ESControl& esc = drive.esc;
    const QString warning = Readout::EscWarning(esc, drive.Prop_I, drive.U);
    const bool warn = !warning.isEmpty();
    SetColour(note, warn ? Readout::Red : Readout::Black);
    SetBold(note, warn);
    if (warn)
        Put(note, warning);
    else if (esc.Weight > 0)
        Put(note, QStringLiteral("Weight ") + Readout::Plain(esc.Weight) + QStringLiteral(" g"));
    else
        Put(note, esc.id >= 2 ? QStringLiteral("Weight n.a.") : QString());
    note->show();
}

void MainWindow::ToMainGear(const Gearbox& gear)
{
    if (gear.eta < 1)
        Show(Label(GearEfficiency),
             QStringLiteral("Gear eta ") + QString::number(Globals::ToInt(std::round(gear.eta * 100)))
                 + QStringLiteral(" %"));
    else
        Label(GearEfficiency)->hide();
    if (gear.weight > 0)
        Show(Label(GearWeight), QStringLiteral("Weight ") + Readout::Plain(gear.weight) + QStringLiteral(" g"));
    else
        Label(GearWeight)->hide();
}

void MainWindow::ToMainTotal(DriveSet& drive)
{
    const Battery& bat = drive.bat;
    if (!(bat.id > 1 && bat.Capacity > 0)) {
        Label(TotalWeight)->hide();
        Label(FlyingTime)->hide();
        return;
    }
    Show(Label(FlyingTime), QStringLiteral("WOT flying time ") + DriveLaws::FlyingTime(bat.Capacity, drive.Prop_I));
    // The propeller is not weighed.
    drive.Weight = bat.Weight * bat.cells + drive.esc.Weight + drive.m.Weight + drive.gear.weight;
    Show(Label(TotalWeight), QStringLiteral("Total weight ") + Readout::Plain(drive.Weight) + QStringLiteral(" g"));
}
