/*
 * Turns serial bytes into field texts, sums and log lines for one selected row. Port data enters
 * at OnData and goes to the logger sink if one is set; otherwise Receive cuts it into lines, and
 * each line passes through EvalRS232 (fields and sums) and then WriteLog (log, end of the
 * quiescent phase, line count). The buttons change the state through StartStopRecording, which
 * checks the port before calling Enter. The sums are divided by entryCount_, so adding, counting
 * and entering a state depend on their order. SetSource has to come before OpenPort, which uses
 * the rate it stored.
 */
#include "devices/Capture.h"

#include "core/DialogHost.h"
#include "core/Globals.h"

using Instruments::Quantity;
using Instruments::Source;

namespace {
// Shared by all Capture objects; a new value is picked up by the constructor or the next
// WatchdogOn, not by a timer already running.
int watchdogPeriod = 3000;

const QString PortMissing = QStringLiteral("Serial port not available");
const QString RepeatMessage = QStringLiteral("Click select radio button to repeat this measurement");
const QString NoData = QStringLiteral("No serial data. Please connect and switch on the measuring device before recording.");

// Ready counts as running: the fields hold single readings there and no means, so losing the port
// must still restore the row. In Idle and Done, OnLost and Tick do not call Abort.
bool Running(int state)
{
    return state == Capture::Quiescent || state == Capture::Ready || state == Capture::Recording;
}

// Gives the slot in rowBefore_, which has three entries; a further quantity would land in slot 2
// and share it with Current.
int IndexOf(Quantity quantity)
{
    return quantity == Quantity::Voltage ? 0 : quantity == Quantity::Speed ? 1 : 2;
}

constexpr Quantity Quantities[] = {Quantity::Voltage, Quantity::Speed, Quantity::Current};
}

Capture::Capture(CaptureView& view, QObject* parent)
    : QObject(parent)
    , view_(view)
{
    time_.setInterval(watchdogPeriod);
    connect(&time_, &QTimer::timeout, this, &Capture::Tick);
    connect(&port_, &InstrumentPort::DataAvailable, this, &Capture::OnData);
    connect(&port_, &InstrumentPort::Lost, this, &Capture::OnLost);
}

Capture::~Capture() = default;

void Capture::SetPortCheck(std::function<bool()> check)
{
    portCheck_ = std::move(check);
}

void Capture::SetWatchdogPeriod(int ms)
{
    watchdogPeriod = ms;
}

int Capture::WatchdogPeriod()
{
    return watchdogPeriod;
}

void Capture::SetSource(Instruments::Source source)
{
    source_ = source;
    if (const auto settings = Instruments::SettingsOf(source)) {
        setDelimiter_ = settings->delimiter;
        baudrate_ = settings->baud;
    }
    switch (source) {
    case Source::Manually:
        port_.Close();
        time_.stop();
        break;
    case Source::EMeter:
    case Source::Unitest1:
    case Source::Unitest2:
        recording_ = Idle;
        entryCount_ = 0;
        oldEntryCount_ = 0;
        break;
    case Source::DataLogger:
        break;
    }
}

bool Capture::OpenPort(const QString& name)
{
    if (port_.Open(name, baudrate_))
        return true;
    Dialogs().Message(PortMissing);
    return false;
}

void Capture::SelectRow(int row)
{
    if (source_ == Source::Manually || row < 0 || row >= Rows)
        return;
    // The saved texts belong to the old row; if kept, Abort would restore them into the new one.
    if (row != selectedRadio_)
        ForgetRowBefore();
    selectedRadio_ = row;
    // On the same row the saved texts go only once Idle is entered: when the port check fails, a
    // recording under way keeps its state and Abort still needs them.
    if (StartStopRecording(Idle))
        ForgetRowBefore();
}

void Capture::RecordButton()
{
    if (recording_ == Done) {
        Dialogs().Message(RepeatMessage);
        return;
    }
    StartStopRecording(recording_ + 1);
    // The odd states, Quiescent (1) and Recording (3), wait for lines, so the timer runs from the
    // press even if no line ever comes. recording_ is read afresh because a failed port check
    // leaves it unchanged.
    if (recording_ % 2 == 1)
        WatchdogOn();
    else
        time_.stop();
}

void Capture::ReturnKey()
{
    if (source_ == Source::Manually)
        return;
    if (recording_ == Done) {
        Dialogs().Message(RepeatMessage);
        return;
    }
    // Return does not start the timer itself: Enter restarts one that is running, and a stopped
    // one starts with the next line in EvalRS232.
    StartStopRecording(recording_ + 1);
}

bool Capture::StartStopRecording(int state)
{
    if (state < Idle || state > Done)
        return false;
    if (!(portCheck_ ? portCheck_() : port_.EnsureOpen())) {
        Dialogs().Message(PortMissing);
        view_.ClearLogBox();
        CloseLog();
        return false;
    }
    Enter(state);
    return true;
}

// The order matters: the means need the old entryCount_, so it is zeroed only after the switch,
// and oldEntryCount_ is levelled with it at the end so that the next tick measures silence from
// this entry.
void Capture::Enter(int state)
{
    bool meansWritten = false;
    switch (state) {
    case Quiescent:
        // sumn_ is left alone because EvalRS232 adds no speed in this state.
        sumU_ = 0;
        sumI_ = 0;
        break;
    case Recording:
        sumU_ = sumn_ = sumI_ = 0;
        break;
    case Done:
        // Without a line there is nothing to divide by, and the row keeps what it shows. With 12
        // lines, sumI_ at 50.4 and a quiescent current of 0.2, the row gets 50.4 / 12 - 0.2 = 4.0.
        if (entryCount_ > 0) {
            const int r = selectedRadio_;
            view_.SetFieldText(r, Quantity::Voltage, Globals::Format(sumU_ / entryCount_, "###.0#"));
            view_.SetFieldText(r, Quantity::Speed, Globals::Format(sumn_ / entryCount_, "#####.0"));
            view_.SetFieldText(r, Quantity::Current,
                               Globals::Format(sumI_ / entryCount_ - quiescentCurrent_, "###.0#"));
            meansWritten = true;
            ForgetRowBefore();   // the means are the row's values now
        }
        break;
    default:
        break;
    }
    entryCount_ = 0;
    view_.ShowState(state, selectedRadio_, meansWritten);
    recording_ = state;
    WatchdogRestartPeriod();
    oldEntryCount_ = entryCount_;
}

void Capture::Abort()
{
    // Stopped first, because Enter would restart a timer still active. Enter is called directly
    // below, so the return to Idle does not depend on the port.
    time_.stop();
    const int r = selectedRadio_;
    for (Quantity q : Quantities) {
        const Before& before = rowBefore_[IndexOf(q)];
        // A field the user typed into since keeps what was typed.
        if (before.taken && view_.FieldText(r, q) == before.written)
            view_.SetFieldText(r, q, before.shown);
    }
    ForgetRowBefore();
    Enter(Idle);
}

void Capture::WriteField(int row, Quantity quantity, const QString& text)
{
    Before& before = rowBefore_[IndexOf(quantity)];
    // Later writes change only `written`, so Abort goes back to the text before the capture and
    // not to the previous reading.
    if (!before.taken) {
        before.taken = true;
        before.shown = view_.FieldText(row, quantity);
    }
    before.written = text;
    view_.SetFieldText(row, quantity, text);
}

void Capture::ForgetRowBefore()
{
    rowBefore_ = {};
}

void Capture::Receive(const QByteArray& bytes)
{
    for (const QByteArray& line : readbuffer_.Append(bytes, setDelimiter_)) {
        // WriteLog reads the fields and sums that EvalRS232 has just updated, so the two cannot be
        // swapped.
        EvalRS232(line);
        WriteLog();
    }
}

void Capture::SetLoggerSink(std::function<void(const QByteArray&)> sink)
{
    loggerSink_ = std::move(sink);
    loggerAnswers_.Reset();
    droppedTold_ = false;
}

void Capture::LoggerCommand(const QByteArray& command)
{
    if (command == Logger::NextCommand) {
        // What came before the request is no answer to it.
        loggerAnswers_.Requested(port_.ReadAll());
    } else {
        port_.Clear();
        loggerAnswers_.Reset();
        droppedTold_ = false;
    }
    port_.Write(command);
    TellDropped();
}

void Capture::TellDropped()
{
    if (droppedTold_ || loggerAnswers_.Dropped() == 0)
        return;
    // Set before the message, so that data handled while it is showing cannot raise a second one.
    droppedTold_ = true;
    Dialogs().Message(QStringLiteral("The data logger sent bytes that are no record of its read-out; they were dropped."));
}

void Capture::OnData()
{
    if (!loggerSink_) {
        Receive(port_.ReadAll());
        return;
    }
    // The logger's answer to the last request, taken as it comes; the buffer holds one
    // record at most.
    if (const auto record = loggerAnswers_.Append(port_.ReadAll()))
        loggerSink_(*record);
    TellDropped();
}

void Capture::OnLost()
{
    // Nothing more can come: a recording under way ends here, without means.
    if (Running(recording_)) {
        Abort();
        Dialogs().Message(PortMissing + QStringLiteral(": the recording was stopped."));
        return;
    }
    time_.stop();
    Dialogs().Message(PortMissing);
}

void Capture::EvalRS232(const QByteArray& line)
{
    const int r = selectedRadio_;
    for (const Instruments::LineValue& v : Instruments::ParseLine(source_, line)) {
        // In Done the fields hold the means, which lines still arriving must not overwrite.
        if (recording_ != Done && v.raw.compare(view_.FieldText(r, v.quantity), Qt::CaseInsensitive) != 0)
            WriteField(r, v.quantity, v.shown);
        const bool summed = v.quantity == Quantity::Speed ? recording_ == Recording
                                                          : recording_ == Quiescent || recording_ == Recording;
        if (!summed)
            continue;
        if (v.quantity == Quantity::Voltage)
            sumU_ += v.number;
        else if (v.quantity == Quantity::Current)
            sumI_ += v.number;
        else
            sumn_ += v.number;
    }
    // Each line, even one without values, starts the period anew, so a tick comes only after a
    // full period without lines.
    WatchdogOn();
}

void Capture::WriteLog()
{
    // Going one past the limit keeps this branch from repeating its message at every later line;
    // StartLog sets the count back to 0.
    if (logEntryCount_ == MotorLog::MaxReadings) {
        view_.ClearLogBox();
        CloseLog();
        Dialogs().Message(QStringLiteral("Log file too long"));
        logEntryCount_ = MotorLog::MaxReadings + 1;
    }
    const bool logging = log_.IsOpen() && logEntryCount_ < MotorLog::MaxReadings;
    const int r = selectedRadio_;
    switch (recording_) {
    case Quiescent:
        // entryCount_ is raised only at the end of this method, so at the sixth line it is 5: 5 >
        // 4 holds, and the sums cover 5 + 1 = 6 lines.
        if (entryCount_ > QuiescentLines - 2) {
            quiescentCurrent_ = sumI_ / (entryCount_ + 1);
            quiescentVoltage_ = sumU_ / (entryCount_ + 1);
            StartStopRecording(Ready);
            // Asked again instead of using `logging`, because StartStopRecording closes the log
            // when its port check fails.
            if (log_.IsOpen() && logEntryCount_ < MotorLog::MaxReadings) {
                log_.WriteLine(QString());
                log_.WriteLine(view_.ConditionsLine(r));
                log_.WriteLine(MotorLog::QuiescentLine(quiescentVoltage_, quiescentCurrent_));
            }
        }
        break;
    case Recording:
        if (logging) {
            log_.WriteLine(MotorLog::ReadingLine(logEntryCount_, view_.FieldText(r, Quantity::Voltage),
                                                 view_.FieldText(r, Quantity::Speed),
                                                 view_.FieldText(r, Quantity::Current)));
            ++logEntryCount_;
        }
        break;
    case Done:
        // Only the first line after entering Done writes the result; Enter has put any means into
        // the fields by then.
        if (entryCount_ == 0 && logging)
            log_.WriteLine(MotorLog::ResultLine(view_.FieldText(r, Quantity::Voltage),
                                                view_.FieldText(r, Quantity::Speed),
                                                view_.FieldText(r, Quantity::Current)));
        break;
    default:
        break;
    }
    // After the change to Ready above, this counts the line that ended the quiescent phase as the
    // first of Ready.
    ++entryCount_;
}

void Capture::Tick()
{
    // If lines stop at a count of 7 while oldEntryCount_ is 0, the first tick stores 7 and the
    // second, one period later, finds 7 == 7 and alarms. Behind another window the count is only
    // stored.
    if (view_.InFront() && entryCount_ == oldEntryCount_) {
        if (Running(recording_)) {
            // The recording ends without means, whether or not the port is still there.
            Abort();
            Dialogs().Message(QStringLiteral("No serial data: the recording was stopped. Please check that the "
                                             "measuring device is connected and switched on."));
            return;
        }
        Dialogs().Message(NoData);
        StartStopRecording(Idle);
        // Comes after the state change, since Enter keeps a running timer going.
        time_.stop();
        return;
    }
    oldEntryCount_ = entryCount_;
}

void Capture::WatchdogOn()
{
    time_.setInterval(watchdogPeriod);
    time_.start();
}

void Capture::WatchdogRestartPeriod()
{
    if (time_.isActive())
        WatchdogOn();
}

bool Capture::StartLog(const QString& motorName)
{
    // Taken before the file dialog, so the log's date does not depend on how long the choice
    // takes.
    const QDateTime when = Globals::Now();
    if (motorName.isEmpty()) {
        Dialogs().Message(QStringLiteral("Please name motor before recording"));
        return false;
    }
    const QString chosen = Dialogs().SaveFile(QStringLiteral("Save log file as"), QString(), MotorLog::FileName(motorName));
    if (chosen.isEmpty())
        return false;
    QString error;
    if (!log_.Start(MotorLog::TargetPath(chosen), when, &error)) {
        Dialogs().Message(QStringLiteral("The log file cannot be written: ") + error);
        return false;
    }
    logEntryCount_ = 0;
    return true;
}

void Capture::CloseLog()
{
    if (log_.IsOpen() && !log_.Close())
        Dialogs().Message(QStringLiteral("The log file cannot be written: ") + log_.Path()
                          + QStringLiteral(". The lines recorded are in ") + log_.WrittenPath());
}
