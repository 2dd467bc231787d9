#pragma once
// The capture of one measured point from a serial instrument: the source and its
// port, the gathering of lines into the selected row's fields, the recording states
// with their sums and means, the no-data watchdog and the motor log. The motor
// editor is reached only through CaptureView, so the whole capture runs on byte
// strings in tests.
// The Record/Stop states average the lines of a recording into the selected row's
// measured point, its current less the speed controller's quiescent current measured
// first; a port lost or silent during a recording ends it with the row as it was.

#include "devices/InstrumentLines.h"
#include "devices/LoggerRecord.h"
#include "devices/MotorLog.h"
#include "devices/SerialLink.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <functional>

// What the capture needs of the window that shows it (the motor editor).
class CaptureView {
public:
    virtual ~CaptureView() = default;
    // The text of a measured row's field, and writing it as the user would type it.
    virtual QString FieldText(int row, Instruments::Quantity quantity) const = 0;
    virtual void SetFieldText(int row, Instruments::Quantity quantity, const QString& text) = 0;
    // Shows a recording state: lamp, record button, status text and the row's three fields.
    // `meansWritten`: entering state 4 wrote the means into the row.
    virtual void ShowState(int state, int row, bool meansWritten) = 0;
    // Clears the "Write log file" box (which closes the log).
    virtual void ClearLogBox() = 0;
    // Whether the window is the front window: the watchdog alarms only then.
    virtual bool InFront() const = 0;
    // The log's conditions line of a row: "No load", or propeller, altitude and temperature.
    virtual QString ConditionsLine(int row) const = 0;
};

class Capture : public QObject {
    Q_OBJECT
public:
    // Recording states: idle, quiescent phase, ready, recording, done.
    enum State { Idle = 0, Quiescent = 1, Ready = 2, Recording = 3, Done = 4 };
    static constexpr int QuiescentLines = 6;
    static constexpr int Rows = 6;

    explicit Capture(CaptureView& view, QObject* parent = nullptr);
    ~Capture() override;

    InstrumentPort& Port() { return port_; }
    // Whether the port is open or can be opened again, asked at every state change; by
    // default the instrument port. Tests on byte strings put a stand-in here.
    void SetPortCheck(std::function<bool()> check);

    // The source popup: delimiter and rate; a text instrument resets the state to 0
    // (without its look); "manually" closes the port and stops the watchdog.
    void SetSource(Instruments::Source source);
    Instruments::Source CurrentSource() const { return source_; }
    // Opens the named port at the source's rate; "Serial port not available" when it cannot.
    bool OpenPort(const QString& name);

    // A row radio button switched on: that row receives the values, state 0.
    void SelectRow(int row);
    int SelectedRow() const { return selectedRadio_; }
    // The record button and Return in a field: the next state.
    void RecordButton();
    void ReturnKey();
    // The entry step of a state; false (and nothing changed but the log box) when the
    // port cannot be opened.
    bool StartStopRecording(int state);

    // Bytes as the port delivers them: every complete line is evaluated and logged.
    void Receive(const QByteArray& bytes);
    // While set (the data-logger window is open) the port's bytes go there instead, one
    // 21-byte record at a time: the answer to the last "l". Bytes nobody asked for are
    // dropped as they come, with one message until the read-out starts over.
    void SetLoggerSink(std::function<void(const QByteArray&)> sink);
    // The data-logger window's commands: "r" starts the read-out over (what waits on the
    // port is dropped), "l" asks for the next record.
    void LoggerCommand(const QByteArray& command);
    const Logger::Answers& LoggerAnswers() const { return loggerAnswers_; }

    // The watchdog: a tick alarms when no line came since the last tick or state change.
    void Tick();
    bool WatchdogRunning() const { return time_.isActive(); }
    // Test seam: the watchdog's period (3000 ms).
    static void SetWatchdogPeriod(int ms);
    static int WatchdogPeriod();

    // The "Write log file" box ticked: asks for the file and starts the log; false when
    // there is none (the caller clears the box).
    bool StartLog(const QString& motorName);
    // The box cleared, the motor saved or the window closed.
    void CloseLog();
    bool LogOpen() const { return log_.IsOpen(); }
    const MotorLog& Log() const { return log_; }

    int state() const { return recording_; }
    // The readings received in the state since it was entered: the divisor of the means,
    // the count the watchdog compares at each tick.
    int EntryCount() const { return entryCount_; }
    int LogEntryCount() const { return logEntryCount_; }
    double QuiescentCurrent() const { return quiescentCurrent_; }
    double QuiescentVoltage() const { return quiescentVoltage_; }

private:
    // The entry step without the port: the state's look and counts.
    void Enter(int state);
    // A recording ended without its means (the port lost, no data): the row gets back
    // what it showed before the capture wrote into it, and the capture is idle again.
    void Abort();
    void WriteField(int row, Instruments::Quantity quantity, const QString& text);
    void ForgetRowBefore();
    void TellDropped();
    void OnData();
    void OnLost();
    void EvalRS232(const QByteArray& line);
    void WriteLog();
    void WatchdogOn();
    void WatchdogRestartPeriod();

    CaptureView& view_;
    InstrumentPort port_;
    QTimer time_;
    Instruments::LineBuffer readbuffer_;
    Instruments::Source source_ = Instruments::Source::Manually;
    char setDelimiter_ = 0;
    int baudrate_ = 0;
    std::function<void(const QByteArray&)> loggerSink_;
    Logger::Answers loggerAnswers_;
    bool droppedTold_ = false;
    std::function<bool()> portCheck_;
    MotorLog log_;

    int selectedRadio_ = 0;
    int recording_ = Idle;
    double sumU_ = 0, sumn_ = 0, sumI_ = 0;
    int entryCount_ = 0, oldEntryCount_ = 0, logEntryCount_ = 0;
    double quiescentCurrent_ = 0, quiescentVoltage_ = 0;

    // What the selected row's fields showed before the capture first wrote into them
    // (since the row was chosen or its means were written), and what it wrote last.
    struct Before {
        bool taken = false;
        QString shown, written;
    };
    std::array<Before, 3> rowBefore_{};
};
