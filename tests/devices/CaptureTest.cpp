#include "CaptureFixture.h"

#include "core/Globals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

using Instruments::Quantity;
using Instruments::Source;

TEST_F(CaptureTest, RecordingAveragesIntoTheSelectedRow)
{
    Choose(Source::EMeter);
    capture.SelectRow(2);
    QuiescentPhase(0.5);
    EXPECT_EQ(capture.state(), Capture::Ready);
    EXPECT_DOUBLE_EQ(capture.QuiescentCurrent(), 0.5);
    EXPECT_DOUBLE_EQ(capture.QuiescentVoltage(), 12.0);

    capture.RecordButton();
    EXPECT_EQ(capture.state(), Capture::Recording);
    capture.Receive(EMeter(11.0, 8000, 10.0));
    EXPECT_EQ(view.U(2), "11");   // live readings in the row while recording
    capture.Receive(EMeter(11.2, 8100, 10.5));
    capture.Receive(EMeter(11.4, 8200, 11.0));
    EXPECT_EQ(capture.EntryCount(), 3);
    capture.RecordButton();   // Stop

    EXPECT_EQ(capture.state(), Capture::Done);
    EXPECT_EQ(capture.EntryCount(), 0) << "counted afresh in each state";
    EXPECT_EQ(view.U(2), "11.2");
    EXPECT_EQ(view.N(2), "8100.0");
    EXPECT_EQ(view.I(2), "10.0");
    EXPECT_TRUE(view.lastMeansWritten);
    EXPECT_EQ(view.U(0), "");

    // Done: lines no longer change the row; Record asks for a row choice.
    capture.Receive(EMeter(13, 9000, 12));
    EXPECT_EQ(view.U(2), "11.2");
    capture.RecordButton();
    capture.ReturnKey();
    EXPECT_EQ(dialogs.Messages(), QStringList(2, "Click select radio button to repeat this measurement"));
    capture.SelectRow(3);
    EXPECT_EQ(capture.state(), Capture::Idle);
    EXPECT_EQ(capture.SelectedRow(), 3);
}

TEST_F(CaptureTest, UnitestLinesAndEarlyStop)
{
    Choose(Source::Unitest1);
    // Record before the sixth line: ready with the quiescent current of before (0).
    capture.RecordButton();
    capture.Receive(Unitest(12, 0, 0.4));
    capture.ReturnKey();
    EXPECT_EQ(capture.state(), Capture::Ready);
    EXPECT_DOUBLE_EQ(capture.QuiescentCurrent(), 0);
    capture.ReturnKey();
    capture.Receive(Unitest(11.0, 8000, 0.2) + Unitest(11.0, 8000, 0.3));   // two lines in one read
    EXPECT_EQ(view.N(0), "8000");
    capture.ReturnKey();
    EXPECT_EQ(view.I(0), "0.25");   // a figure below 1 keeps its zero
    // A mean current below the quiescent current is written negative.
    Choose(Source::Unitest1);
    QuiescentPhase(0.5);
    capture.RecordButton();
    capture.Receive(Unitest(11, 8000, 0.25));
    EXPECT_DOUBLE_EQ(capture.QuiescentCurrent(), 0.5);
    capture.RecordButton();
    EXPECT_EQ(view.I(0), "-0.25");
    // Stop with no line since Record: nothing written, the fields keep what they had.
    capture.SelectRow(0);
    capture.RecordButton();
    capture.RecordButton();
    capture.RecordButton();
    capture.RecordButton();
    EXPECT_EQ(capture.state(), Capture::Done);
    EXPECT_FALSE(view.lastMeansWritten);
    EXPECT_EQ(view.I(0), "-0.25");
}

TEST_F(CaptureTest, ManualSourceIgnoresReturnAndRows)
{
    capture.ReturnKey();
    capture.SelectRow(4);
    EXPECT_EQ(capture.state(), Capture::Idle);
    EXPECT_EQ(capture.SelectedRow(), 0);
    EXPECT_TRUE(view.shownStates.empty());
    // Lines of a source that reads none still count; the fields stay.
    capture.Receive("V:11|");
    EXPECT_EQ(view.U(0), "");
}

TEST_F(CaptureTest, PortThatCannotOpenLeavesTheStateAndClosesTheLog)
{
    Choose(Source::EMeter);
    dialogs.files.push_back(TempPath("m.txt"));
    ASSERT_TRUE(capture.StartLog("m"));
    portOpens = false;
    capture.RecordButton();
    EXPECT_EQ(dialogs.Messages(), QStringList({"Serial port not available"}));
    EXPECT_EQ(capture.state(), Capture::Idle);
    EXPECT_FALSE(capture.WatchdogRunning());
    EXPECT_EQ(view.logBoxCleared, 1);
    EXPECT_FALSE(capture.LogOpen());

    // The sixth quiescent line while the port is gone: state 1 stays, each further line tries again.
    portOpens = true;
    capture.RecordButton();
    portOpens = false;
    for (int k = 0; k < 7; ++k)
        capture.Receive(EMeter(12, 0, 0.5));
    EXPECT_EQ(capture.state(), Capture::Quiescent);
    portOpens = true;
    capture.Receive(EMeter(12, 0, 0.5));
    EXPECT_EQ(capture.state(), Capture::Ready);
}

TEST_F(CaptureTest, WatchdogAlarmsOnlyAfterATickWithoutLines)
{
    const QString stopped = "No serial data: the recording was stopped. Please check that the measuring device is "
                            "connected and switched on.";
    Choose(Source::EMeter);
    capture.RecordButton();
    EXPECT_TRUE(capture.WatchdogRunning());
    capture.Receive(EMeter(12, 0, 0.5));
    capture.Tick();   // lines since the state change: the count is taken over
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    view.front = false;
    capture.Tick();   // another window in front: never alarms
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    view.front = true;
    capture.Tick();
    EXPECT_EQ(dialogs.Messages(), QStringList({stopped}));
    EXPECT_EQ(capture.state(), Capture::Idle);
    EXPECT_FALSE(capture.WatchdogRunning());
    // A line switches the watchdog on again; before any recording the message asks for
    // the device before recording.
    dialogs.Clear();
    capture.Receive(EMeter(12, 0, 0.5));
    EXPECT_TRUE(capture.WatchdogRunning());
    capture.Tick();
    capture.Tick();
    EXPECT_EQ(dialogs.Messages(),
              QStringList({"No serial data. Please connect and switch on the measuring device before recording."}));

    // Silent in the middle of a recording whose port is gone as well: idle all the same,
    // the row shows again what it showed before, and only that is said.
    dialogs.Clear();
    capture.SelectRow(1);
    view.fields[1][Quantity::Voltage] = "12";
    view.fields[1][Quantity::Current] = "0.8";
    QuiescentPhase(0.5);
    capture.RecordButton();
    capture.Receive(EMeter(11.0, 8000, 10.0));
    ASSERT_EQ(view.U(1), "11");
    portOpens = false;
    capture.Tick();
    capture.Tick();
    EXPECT_EQ(dialogs.Messages(), QStringList({stopped}));
    EXPECT_EQ(capture.state(), Capture::Idle);
    EXPECT_EQ(view.shownStates.back(), Capture::Idle);
    EXPECT_EQ(view.U(1) + " " + view.N(1) + " " + view.I(1), "12  0.8");
}

TEST_F(CaptureTest, WatchdogTimerFiresAfterItsPeriod)
{
    const int period = Capture::WatchdogPeriod();
    Capture::SetWatchdogPeriod(20);
    Choose(Source::EMeter);
    capture.RecordButton();
    QElapsedTimer waited;
    waited.start();
    while (dialogs.Messages().isEmpty() && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Capture::SetWatchdogPeriod(period);
    EXPECT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(capture.state(), Capture::Idle);
}

TEST_F(CaptureTest, LogFileOfOneRecording)
{
    const QDateTime when(QDate(2026, 3, 2), QTime(9, 5));
    Globals::SetClock([when] { return when; });
    Choose(Source::EMeter);
    capture.SelectRow(1);
    view.conditions = "APC 10x7, Altitude 500 m, Temperature 20 degrees(C)";
    dialogs.files.push_back(TempPath("chosen.txt"));
    ASSERT_TRUE(capture.StartLog("Motor 1"));
    EXPECT_EQ(dialogs.log.back().kind, "save");

    QuiescentPhase(0.5);
    capture.RecordButton();
    capture.Receive(EMeter(11.0, 8000, 10.0));
    capture.Receive(EMeter(11.2, 8100, 10.5));
    capture.Receive(EMeter(11.4, 8200, 11.0));
    capture.RecordButton();
    capture.Receive(EMeter(11.4, 8200, 11.0));
    capture.Receive(EMeter(11.4, 8200, 11.0));   // one result line only
    capture.CloseLog();
    Globals::SetClock({});

    const QString expected = MotorLog::DateLine(when) + "\n"
                             "\n"
                             "APC 10x7, Altitude 500 m, Temperature 20 degrees(C)\n"
                             "ESC quiescent current @ 12.0V: 0.5A \n"
                             "0000: 11V;8000rpm;10A\n"   // the field texts as they stand
                             "0001: 11.2V;8100rpm;10.5A\n"
                             "0002: 11.4V;8200rpm;11A\n"
                             "Reg.: 11.2V;8100.0rpm;10.0A\n";
    EXPECT_EQ(QString::fromUtf8(Bytes(TempPath("chosen.txt"))), expected);
}

TEST_F(CaptureTest, LogRefusals)
{
    Choose(Source::EMeter);
    EXPECT_FALSE(capture.StartLog(""));
    EXPECT_EQ(dialogs.Messages(), QStringList({"Please name motor before recording"}));
    EXPECT_TRUE(dialogs.Texts("save").isEmpty());
    dialogs.files.push_back("");   // the dialog cancelled
    EXPECT_FALSE(capture.StartLog("M"));
    EXPECT_FALSE(capture.LogOpen());
    // The dialog is offered the motor's name made safe.
    ASSERT_EQ(dialogs.log.size(), 2u);
}

TEST_F(CaptureTest, LogStopsAfter4000Readings)
{
    Choose(Source::EMeter);
    dialogs.files.push_back(TempPath("long.txt"));
    ASSERT_TRUE(capture.StartLog("long"));
    QuiescentPhase(0.5);
    capture.RecordButton();
    for (int k = 0; k < MotorLog::MaxReadings; ++k)
        capture.Receive("V:11 A:10 R:8000|");
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    capture.RecordButton();
    capture.Receive("V:11 A:10 R:8000|");   // would be the result line
    EXPECT_EQ(dialogs.Messages(), QStringList({"Log file too long"}));
    EXPECT_EQ(view.logBoxCleared, 1);
    EXPECT_FALSE(capture.LogOpen());
    EXPECT_EQ(capture.LogEntryCount(), MotorLog::MaxReadings + 1);

    const QStringList lines = QString::fromUtf8(Bytes(TempPath("long.txt"))).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 3 + MotorLog::MaxReadings);
    EXPECT_TRUE(lines.last().startsWith("3999: "));
    // The capture goes on without a log.
    capture.SelectRow(0);
    EXPECT_EQ(capture.state(), Capture::Idle);
}
