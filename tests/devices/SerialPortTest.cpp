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
    instrument.ServeLogger({record, record});
    std::vector<QByteArray> got;
    capture.SetLoggerSink([&](const QByteArray& bytes) { got.push_back(bytes); });
    Choose(Source::DataLogger);
    ASSERT_TRUE(capture.OpenPort(pty.ProgramEnd()));
    capture.Port().Write(Logger::ResetCommand);
    EXPECT_TRUE(WaitFor([&] { return instrument.received == "r"; }));
    capture.Port().Write(Logger::NextCommand);
    ASSERT_TRUE(WaitFor([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0], record);
    EXPECT_DOUBLE_EQ(Logger::Decode(got[0])->voltage, 10.0);
    EXPECT_TRUE(view.U().isEmpty());   // no line reading while the logger window has the port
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

    // The port disappears mid-run: said once, the port is closed, nothing crashes.
    capture.RecordButton();
    instrument.Send("V:12 A:0.5|");
    EXPECT_TRUE(WaitFor([&] { return view.U() == "12"; }));
    pty.Stop();
    EXPECT_TRUE(WaitFor([&] { return !dialogs.Messages().isEmpty(); }));
    EXPECT_EQ(dialogs.Messages(), QStringList({"Serial port not available"}));
    EXPECT_FALSE(capture.Port().IsOpen());
    // A state change now reports the missing port and keeps the state.
    dialogs.Clear();
    capture.RecordButton();
    EXPECT_EQ(dialogs.Messages(), QStringList({"Serial port not available"}));
    EXPECT_EQ(capture.state(), Capture::Quiescent);
}
