#pragma once
// The measuring-motor window: readings of a propeller driven by the motor of the drive
// shown in the main window, a calibrated measuring motor. From voltage and speed (and a
// measured current, to compare) the motor model of that drive gives the current and
// the shaft power; Add hands speed and power to the power constants window that opened
// it and, when a thrust was typed, speed and thrust to the propeller editor's thrust
// constants window, opening one when there is none. Windows closed meanwhile are not
// handed anything. Coming back to the window after any other window of the program was
// in front takes the altitude and temperature of the preferences again; its own message
// box and the thrust constants window it opened are part of the measuring, and a return
// from them alone keeps the air typed for the next reading. The read-outs follow the drive
// shown as the main window reads it again (its motor saved, recalculated, updated).

#include "tools/ToolWindow.h"

#include <QPointer>

class ConstantsWindow;
class PropDialog;
class QLabel;
class QLineEdit;
class QPushButton;

class MessmotorWindow : public ToolWindow {
    Q_OBJECT
public:
    MessmotorWindow(QWidget* main, ConstantsWindow* power, PropDialog* editor);

    QPointer<QWidget> main;
    QPointer<ConstantsWindow> constw;        // receives every power pair
    QPointer<ConstantsWindow> thrustconstw;  // receives thrust pairs, or none
    QPointer<PropDialog> propdia;
    double U = 0, I = 0, Pout = 0;

    QLineEdit *EditFieldH = nullptr, *EditFieldT = nullptr, *EditFieldU = nullptr, *EditFieldA = nullptr,
              *EditFieldrpm = nullptr, *EditFieldThr = nullptr;
    QLabel *StaticText7 = nullptr, *StaticA = nullptr, *StaticP = nullptr;
    QPushButton* ButtonAdd = nullptr;

    void ComputePwr();
    void ButtonAdd_Action();

    // The read-outs of a computation: the current with its deviation from the measured
    // one ("10.50 (+5.00%)"; empty without a measured current) and the power ("123.46W").
    static QString CurrentText(double modelled, const QString& measured);
    static QString PowerText(double power);

protected:
    void Calculate() override {}
    void closeEvent(QCloseEvent* event) override;
    // Hears every window of the program come to the front (Activated).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Readiness();
    // Whether every field holds a number, or nothing where nothing is needed; a text that
    // is none is named in a message box of this window's own.
    bool FieldsAreNumbers();
    // A window of the program came to the front: this one, or another.
    void Activated(QWidget* window);
    // The user comes back to the window: the title names the drive shown now, altitude
    // and temperature are those of the preferences again, the read-outs are its.
    void Returned();
    // The altitude and temperature fields show the preferences' air; with `keepTyped`,
    // but for a field the user typed in since it was filled.
    void ShowAirInUse(bool keepTyped);
    // The title and the read-outs of the drive the main window shows now (read again after
    // a change of its motor, gearbox or controller).
    void FollowDrive();
    void ShowDriveName();
    static void Hand(ConstantsWindow* to, const QString& speed, const QString& value, const QString& altitude,
                     const QString& temperature);

    // Set while the window shows a message box of its own. The box takes the activation
    // and hands it back when it closes: that is no return of the user to the window, and
    // what was typed stays. So does the thrust constants window that Add opened: going
    // there and back is part of the measuring, not the user switching away. Any other
    // window in front meanwhile, in whatever order, is: it is noted as it comes to the
    // front (a window only losing the front says nothing of where the user went).
    bool askingUser_ = false;
    QPointer<QWidget> openedHere_;   // the thrust constants window this window opened
    bool anotherInFront_ = true;     // since this window was last in front (its opening counts)
};
