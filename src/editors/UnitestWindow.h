#pragma once
// "Unitest Data Logger": the read-out window of the data logger. It asks the logger
// for its stored records over the motor editor's port, lists them, averages the
// selected rows and hands the means to the motor editor's selected measured point.

#include <QPointer>
#include <QWidget>

class Capture;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class WindowMenuItem;

// The window that opened the read-out and receives its values (the motor editor).
class UnitestTarget {
public:
    virtual ~UnitestTarget() = default;
    // Voltage, speed in rpm and current texts for the selected measured point.
    virtual void UnitestValues(const QString& voltage, const QString& rpm, const QString& current) = 0;
    // The read-out window closes.
    virtual void UnitestClosing() = 0;
};

class UnitestWindow : public QWidget {
    Q_OBJECT
public:
    // Stands 320 pixels right of the editor's left edge (never closer than 40 to the
    // screen's edges) and sends "r" through the capture on its port (which it never
    // opens or closes).
    UnitestWindow(UnitestTarget& target, int left, int top, Capture& capture, QWidget* parent = nullptr);

    // One 21-byte record from the port: listed when it is one to list; then the next is
    // asked for unless the read-out was stopped.
    void EvalUnitest(const QByteArray& record);

    // "Read logged data", "Stop", "ESC idle current:", "Apply".
    void PushAll_Action();
    void PushStop_Action();
    void BevelQuiescentCurrent_Action();
    void BevelSet_Action();

    QTreeWidget* box = nullptr;
    QLineEdit* EditF_U = nullptr;
    QLineEdit* EditF_n = nullptr;
    QLineEdit* EditF_I = nullptr;
    QLineEdit* EditF_qc = nullptr;
    QPushButton* BevelSet = nullptr;
    QPushButton* BevelQuiescentCurrent = nullptr;
    QPushButton* PushAll = nullptr;
    QPushButton* PushStop = nullptr;
    QPointer<WindowMenuItem> mItem;

    bool done() const { return done_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void box_Change();

    UnitestTarget& target_;
    Capture& capture_;
    bool done_ = false;
    bool opened_ = false;
    bool closed_ = false;
};
