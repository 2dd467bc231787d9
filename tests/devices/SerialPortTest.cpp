// The capture on a real serial line: a socat pseudo-terminal pair, the program's side
// opened through Qt SerialPort, an emulated instrument on the other side.

#include "CaptureFixture.h"
#include "InstrumentEmulator.h"

#include "devices/LoggerRecord.h"

using Instruments::Source;

class SerialPortTest : public CaptureTest {
protected:
    SerialPortTest()
    {
        capture.SetPortCheck({});
        SerialPorts::SetExtra({pty.ProgramEnd()});
    }
    ~SerialPortTest() override { SerialPorts::SetExtra({}); }

    void SetUp() override
    {
        ASSERT_TRUE(pty.Ok()) << "socat did not start";
        ASSERT_TRUE(instrument.Ok());
    }

    PtyPair pty;
    InstrumentEmulator instrument{pty.InstrumentEnd()};
};

TEST_F(SerialPortTest, InstrumentLinesReachTheRow)
{
    EXPECT_TRUE(SerialPorts::Names().contains(pty.ProgramEnd()));
    Choose(Source::EMeter);
    ASSERT_TRUE(capture.OpenPort(pty.ProgramEnd()));
    EXPECT_EQ(capture.Port().Baud(), 19200);

    // Garbage and NUL bytes, then a line in two writes, then two lines in one write.
    instrument.Send(QByteArray("\0\x01garbage|", 10));
    instrument.Send("V:11.5 A:");
    instrument.Send("10.25 R:8000|");
    EXPECT_TRUE(WaitFor([&] { return view.N() == "8000"; }));
    EXPECT_EQ(view.U(), "11.5");
    instrument.Send("V:12 A:1 R:1|V:13 A:2 R:2|");
    EXPECT_TRUE(WaitFor([&] { return view.U() == "13"; }));

    // Another source reopens the same port at its rate.
    Choose(Source::Unitest1);
    ASSERT_TRUE(capture.OpenPort(pty.ProgramEnd()));
    EXPECT_EQ(capture.Port().Baud(), 57600);
    instrument.Send("1;2;11.8;9.5;7900\n");
    EXPECT_TRUE(WaitFor([&] { return view.N() == "7900"; }));
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(SerialPortTest, DataLoggerAnswersEachRequestWithOneRecord)
{
    QByteArray record(Logger::RecordSize, '\0');
    record[5] = char(0xE8);
    record[6] = char(0x03);
    instrument.ServeLogger({record, record + "surplus"});
    std::vector<QByteArray> got;
    capture.SetLoggerSink([&](const QByteArray& bytes) { got.push_back(bytes); });
    Choose(Source::DataLogger);
    ASSERT_TRUE(capture.OpenPort(pty.ProgramEnd()));
    capture.LoggerCommand(Logger::ResetCommand);
    EXPECT_TRUE(WaitFor([&] { return instrument.received == "r"; }));
    capture.LoggerCommand(Logger::NextCommand);
    ASSERT_TRUE(WaitFor([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0], record);
    EXPECT_DOUBLE_EQ(Logger::Decode(got[0])->voltage, 10.0);
    EXPECT_TRUE(view.U().isEmpty());   // no line reading while the logger window has the port
    EXPECT_TRUE(dialogs.Messages().isEmpty());

    // A longer answer: the record is taken, the rest dropped, and that is said once.
    capture.LoggerCommand(Logger::NextCommand);
    ASSERT_TRUE(WaitFor([&] { return got.size() == 2; }));
    EXPECT_EQ(got[1], record);
    EXPECT_TRUE(WaitFor([&] { return capture.LoggerAnswers().Dropped() == 7; }));
    const QStringList told{"The data logger sent bytes that are no record of its read-out; they were dropped."};
    EXPECT_EQ(dialogs.Messages(), told);

    // Another instrument's lines pouring in while nothing is asked for: read and dropped
    // as they come, nothing piles up, nothing more is said.
    const QByteArray lines = QByteArray("V:11.10 A:10.50 R:8000 T:25|").repeated(2000);
    for (int k = 0; k < 4; ++k)
        instrument.Send(lines);
    EXPECT_TRUE(WaitFor([&] { return capture.LoggerAnswers().Dropped() == 7 + 4 * lines.size(); }, 10000));
    EXPECT_EQ(capture.Port().BytesAvailable(), 0);
    EXPECT_EQ(capture.LoggerAnswers().Pending(), 0);
    EXPECT_EQ(got.size(), 2u);
    EXPECT_EQ(dialogs.Messages(), told);

    // The read-out starts over in step with the logger again.
    instrument.ServeLogger({record});
    capture.LoggerCommand(Logger::ResetCommand);
    capture.LoggerCommand(Logger::NextCommand);
    ASSERT_TRUE(WaitFor([&] { return got.size() == 3; }));
    EXPECT_EQ(got[2], record);
}

TEST_F(SerialPortTest, PortHeldOrGone)
{
    Choose(Source::EMeter);
    ASSERT_TRUE(capture.OpenPort(pty.ProgramEnd()));
    // Another program holding the port: it cannot be opened a second time.
    FakeCaptureView otherView;
    Capture other(otherView);
    other.SetSource(Source::EMeter);
    EXPECT_FALSE(other.OpenPort(pty.ProgramEnd()));
    EXPECT_EQ(dialogs.Messages(), QStringList({"Serial port not available"}));
    dialogs.Clear();
    // A port name that does not exist.
    EXPECT_FALSE(other.OpenPort("/dev/quarnel-no-such-port"));
    dialogs.Clear();

    // The port disappears in the middle of a recording: said once, the port is closed,
    // the capture is idle and the row shows what it showed before the recording.
    view.fields[0][Instruments::Quantity::Voltage] = "12.5";
    capture.RecordButton();
    for (int k = 0; k < 6; ++k)
        instrument.Send("V:12 A:0.5 R:0|");
    ASSERT_TRUE(WaitFor([&] { return capture.state() == Capture::Ready; }));
    capture.RecordButton();
    instrument.Send("V:11 A:10 R:8000|");
    ASSERT_TRUE(WaitFor([&] { return view.N() == "8000"; }));
    pty.Stop();
    EXPECT_TRUE(WaitFor([&] { return !dialogs.Messages().isEmpty(); }));
    EXPECT_EQ(dialogs.Messages(), QStringList({"Serial port not available: the recording was stopped."}));
    EXPECT_FALSE(capture.Port().IsOpen());
    EXPECT_EQ(capture.state(), Capture::Idle);
    EXPECT_FALSE(capture.WatchdogRunning());
    EXPECT_EQ(view.U() + "|" + view.N() + "|" + view.I(), "12.5||");
    // A state change now reports the missing port and keeps the state.
    dialogs.Clear();
    capture.RecordButton();
    EXPECT_EQ(dialogs.Messages(), QStringList({"Serial port not available"}));
    EXPECT_EQ(capture.state(), Capture::Idle);
}
