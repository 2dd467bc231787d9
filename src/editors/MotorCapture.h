#pragma once
// The motor editor's capture controls wired to the serial capture: the source and
// port popups, the row radio buttons, the record button with its lamp and status
// text, the log box, Return in a field, and the data logger's read-out window. The
// editor builds the controls and hands them over; the values reach its measured
// points through its own fields, as typed values do.

#include "devices/Capture.h"
#include "editors/UnitestWindow.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

struct CaptureControls {
    QWidget* window = nullptr;                 // the editor
    QComboBox* PopupAcq = nullptr;             // "manually", "EMeter", "Unitest 1", "Unitest 2", "Unitest Data Logger"
    QLabel* serialLabel = nullptr;             // "Serial port"
    QComboBox* PopupSerial = nullptr;
    std::vector<QRadioButton*> RadioMot;       // rows 0 to 5
    QPushButton* StartStopButton = nullptr;
    QWidget* RecLight = nullptr;
    QLabel* recText = nullptr;
    QCheckBox* CheckWriteLog = nullptr;
    std::vector<QLineEdit*> EditF;             // the editor's fields by index (11 to 40 used)
    std::vector<QCheckBox*> noLoad;            // rows 0 to 5
    std::vector<QComboBox*> propellers;        // rows 0 to 5
    std::function<QString()> motorName;        // the chooser's text
};

class MotorCapture : public QObject, public CaptureView, public UnitestTarget {
    Q_OBJECT
public:
    explicit MotorCapture(const CaptureControls& controls, QObject* parent = nullptr);
    ~MotorCapture() override;

    Capture& capture() { return capture_; }
    UnitestWindow* wuni() const { return wuni_; }

    // The editor closes: port, log and read-out window are closed.
    void Close();
    // The motor is saved: the log is closed, its box stays as it is.
    void CloseLogStream() { capture_.CloseLog(); }

    void PopupAcq_Change(int row);
    void PopupSerial_Change(int row);

    // CaptureView
    QString FieldText(int row, Instruments::Quantity quantity) const override;
    void SetFieldText(int row, Instruments::Quantity quantity, const QString& text) override;
    void ShowState(int state, int row, bool meansWritten) override;
    void ClearLogBox() override;
    bool InFront() const override;
    QString ConditionsLine(int row) const override;

    // UnitestTarget
    void UnitestValues(const QString& voltage, const QString& rpm, const QString& current) override;
    void UnitestClosing() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* Field(int row, Instruments::Quantity quantity) const;
    void CheckWriteLog_Action(bool ticked);

    CaptureControls c_;
    Capture capture_;
    QPointer<UnitestWindow> wuni_;
    bool closing_ = false;
    int pressedOn_ = -1;   // the row whose button, on already, the user is clicking
};
