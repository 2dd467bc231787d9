#include "editors/MessmotorWindow.h"

#include "core/ChangeNotices.h"
#include "core/Globals.h"
#include "core/ShownText.h"
#include "app/GlobalsGui.h"
#include "app/LayoutFont.h"
#include "core/Prefs.h"
#include "editors/ConstantsWindow.h"
#include "editors/PropDialog.h"
#include "mainwindow/MainWindow.h"
#include "model/DriveSet.h"
#include "model/PropellerFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include <numbers>
#include <utility>

MessmotorWindow::MessmotorWindow(QWidget* mainWindow, ConstantsWindow* power, PropDialog* editor)
    : ToolWindow(QStringLiteral("Messmotor"), 440, 235, QString())
    , main(mainWindow)
    , constw(power)
    , thrustconstw(editor ? editor->ThrConstantsDW : nullptr)
    , propdia(editor)
{
    const auto label = [this](const QRect& r, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setGeometry(r);
        ApplyLayoutFont(l, {});
        return l;
    };
    // A field takes any text: Add refuses what is no number by name.
    const auto field = [this](const QRect& r) {
        auto* f = new QLineEdit(this);
        f->setGeometry(r);
        ApplyLayoutFont(f, {});
        return f;
    };
    // Each number field under its caption, as wide as the numbers of its kind come.
    const struct {
        QLineEdit** field;
        int left, top, width;
        const char* caption;
        NumberRoom room;
    } fields[] = {
        {&EditFieldH, 250, 10, 80, "Alt [m]", Plausible::Altitude},
        {&EditFieldT, 340, 10, 80, "Temp [°C]", Plausible::Temperature},
        {&EditFieldU, 10, 70, 90, "Voltage [V]", Plausible::Voltage},
        {&EditFieldA, 110, 70, 90, "Current [A]", Plausible::Current},
        {&EditFieldrpm, 210, 70, 90, "n [rpm]", Plausible::Speed},
        {&EditFieldThr, 310, 70, 110, "Thrust [g]", Plausible::Thrust},
    };
    for (const auto& f : fields) {
        label({f.left, f.top, f.width, 20}, QString::fromUtf8(f.caption));
        *f.field = field({f.left, f.top + 22, f.width, 22});
        FitNumberField(*f.field, f.room);
    }
    label({310, 116, 110, 20}, QStringLiteral("(optional)"));
    StaticText7 = label({10, 140, 90, 20}, QStringLiteral("Computed:"));
    StaticText7->hide();
    StaticA = label({110, 140, 110, 20}, QString());
    StaticP = label({230, 140, 110, 20}, QString());
    ButtonAdd = new QPushButton(QStringLiteral("Add"), this);
    ButtonAdd->setGeometry(330, 195, 90, 24);
    ButtonAdd->setDefault(true);
    ButtonAdd->setEnabled(false);
    ApplyLayoutFont(ButtonAdd, {});
    for (QLineEdit* f : {EditFieldU, EditFieldA, EditFieldrpm})
        connect(f, &QLineEdit::textChanged, this, &MessmotorWindow::Readiness);
    for (QLineEdit* f : {EditFieldH, EditFieldT, EditFieldU, EditFieldA, EditFieldrpm, EditFieldThr})
        connect(f, &QLineEdit::returnPressed, this, [this] {
            if (ButtonAdd->isEnabled())
                ButtonAdd_Action();
        });
    connect(ButtonAdd, &QPushButton::clicked, this, &MessmotorWindow::ButtonAdd_Action);
    qApp->installEventFilter(this);
    // The drive shown read again by the main window (its motor, gearbox or controller
    // changed, after the main window's own receivers): the title and the read-outs follow.
    if (auto* mainWindow = qobject_cast<MainWindow*>(main.data()))
        ChangeNotices::Follow(this, mainWindow->Database(),
                              {Schema::TableId::Motors, Schema::TableId::Gear, Schema::TableId::ESC},
                              [this] { FollowDrive(); });
    // The air set in another window meanwhile: each air field the user has not typed in
    // shows it.
    connect(&ChangeNotices::Instance(), &ChangeNotices::PreferencesChanged, this, [this](const Prefs::Keys& changed) {
        if (changed.Any({Prefs::Key::Altitude, Prefs::Key::Temp}))
            ShowAirInUse(true);
    });
    show();
}

void MessmotorWindow::ShowAirInUse(bool keepTyped)
{
    for (const auto& [field, key] : {std::pair{EditFieldH, Prefs::Key::Altitude}, std::pair{EditFieldT, Prefs::Key::Temp}})
        if (!keepTyped || !field->isModified())
            field->setText(Globals::FormatTyped(Prefs::Number(key)));
}

void MessmotorWindow::FollowDrive()
{
    if (windowTitle().startsWith(QLatin1String("Measured using ")))
        ShowDriveName();
    if (ButtonAdd->isEnabled())
        ComputePwr();
}

void MessmotorWindow::ShowDriveName()
{
    if (auto* mainWindow = qobject_cast<MainWindow*>(main.data()); mainWindow && mainWindow->drv)
        setWindowTitle(QStringLiteral("Measured using ") + ShownText::Isolated(mainWindow->drv->Name));
}

void MessmotorWindow::Readiness()
{
    ButtonAdd->setEnabled(!EditFieldU->text().isEmpty() && !EditFieldrpm->text().isEmpty());
    if (ButtonAdd->isEnabled())
        ComputePwr();
}

QString MessmotorWindow::CurrentText(double modelled, const QString& measured)
{
    const std::optional<double> current = Globals::ValTyped(measured);
    if (!current)
        return {};
    const double d = (modelled / *current - 1) * 100;
    return Globals::Format(modelled, QStringLiteral("###.00")) + QStringLiteral(" (")
        + Globals::Format(d, QStringLiteral("+##.00;-##.00")) + QStringLiteral("%)");
}

QString MessmotorWindow::PowerText(double power)
{
    return Globals::Format(power, QStringLiteral("####.00")) + QStringLiteral("W");
}

void MessmotorWindow::ComputePwr()
{
    auto* mainWindow = qobject_cast<MainWindow*>(main.data());
    if (!mainWindow || !mainWindow->drv)
        return;
    const DriveSet& drv = *mainWindow->drv;
    // Nothing is computed from a text that is not a number yet (Add names it).
    const std::optional<double> voltage = Globals::ValTyped(EditFieldU->text());
    const std::optional<double> speed = Globals::ValTyped(EditFieldrpm->text());
    if (!voltage || !speed) {
        StaticA->clear();
        StaticP->clear();
        return;
    }
    U = *voltage;
    const double omega = *speed * std::numbers::pi / 30;
    I = PropellerFit::ModelCurrent(drv.m, U, omega);
    Pout = PropellerFit::ShaftPower(drv.m, U, omega, drv.gear_eta);
    StaticText7->setVisible(!EditFieldA->text().isEmpty());
    StaticA->setText(CurrentText(I, EditFieldA->text()));
    StaticP->setText(PowerText(Pout));
}

void MessmotorWindow::Hand(ConstantsWindow* to, const QString& speed, const QString& value, const QString& altitude,
                           const QString& temperature)
{
    to->EditF[0]->setText(speed);
    to->EditF[1]->setText(value);
    to->EditF[2]->setText(altitude);
    to->EditF[3]->setText(temperature);
    to->Add2List();
}

bool MessmotorWindow::FieldsAreNumbers()
{
    const QScopedValueRollback asking(askingUser_, true);
    const std::pair<QLineEdit*, const char*> fields[] = {
        {EditFieldH, "Alt [m]"},  {EditFieldT, "Temp [\u00B0C]"}, {EditFieldU, "Voltage [V]"},
        {EditFieldA, "Current [A]"}, {EditFieldrpm, "n [rpm]"}, {EditFieldThr, "Thrust [g]"}};
    for (const auto& [field, caption] : fields)
        if (!Globals::TypedNumber(field, QString::fromUtf8(caption), 0.0, Globals::ReadFor::Command))
            return false;
    // Taken: each shows as read, and goes on so.
    for (const auto& field : fields)
        Globals::ShowAsRead(field.first);
    return true;
}

void MessmotorWindow::ButtonAdd_Action()
{
    if (!FieldsAreNumbers())
        return;
    ComputePwr();
    const QString thrust = EditFieldThr->text();
    if (!thrustconstw && !thrust.isEmpty() && propdia) {
        if (!propdia->ThrConstantsDW) {
            thrustconstw = new ConstantsWindow(main, propdia, QStringLiteral("thrust"));
            thrustconstw->MessMotW = this;
            openedHere_ = thrustconstw;
            propdia->ThrConstantsDW = thrustconstw;
        } else {
            thrustconstw = propdia->ThrConstantsDW;
        }
    }
    const QString speed = EditFieldrpm->text();
    if (constw)
        Hand(constw, speed, Globals::Format(Pout, QStringLiteral("####.00")), EditFieldH->text(), EditFieldT->text());
    if (thrustconstw && !thrust.isEmpty())
        Hand(thrustconstw, speed, thrust, EditFieldH->text(), EditFieldT->text());
    for (QLineEdit* f : {EditFieldrpm, EditFieldThr, EditFieldA, EditFieldU})
        f->clear();
    StaticA->clear();
    StaticP->clear();
    ButtonAdd->setEnabled(false);
    EditFieldU->setFocus();
    raise();
    activateWindow();
}

bool MessmotorWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Told to a window of the program each time it becomes the active one, whichever way
    // (a click, the window manager, the program's own activation).
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (window->isWindow())
            Activated(window);
    }
    // The filter hears the whole program for the activations alone: what a field does
    // (left, Return) concerns the window only for its own fields, never another window's.
    if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget != this && widget->window() == this)
        return ToolWindow::eventFilter(watched, event);
    return false;
}

// Departs from the original design: there the window took the preferences' altitude and
// temperature each time it came to the front. Here the air typed stays while the user only
// answers the window's own message box or visits the thrust constants window it opened;
// any other window in front meanwhile still brings the preferences' air back.
void MessmotorWindow::Activated(QWidget* window)
{
    if (window == this) {
        if (std::exchange(anotherInFront_, false))
            Returned();
        return;
    }
    if (askingUser_ || (openedHere_ && window == openedHere_))
        return;
    anotherInFront_ = true;
}

void MessmotorWindow::Returned()
{
    ShowDriveName();
    ShowAirInUse(false);
    // The read-outs of the drive shown now.
    FollowDrive();
}

void MessmotorWindow::closeEvent(QCloseEvent* event)
{
    if (constw)
        constw->MessMotW = nullptr;
    if (thrustconstw)
        thrustconstw->MessMotW = nullptr;
    ToolWindow::closeEvent(event);
}
