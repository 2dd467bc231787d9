// The capture controls as the motor editor lays them out, wired by MotorCapture, on a
// socat pseudo-terminal with an emulated instrument: the user picks the source, the
// port opens, readings reach the row, Record and Stop average them.

#include "InstrumentEmulator.h"
#include "TestEnvironment.h"

#include "editors/MotorCapture.h"

#include "app/Prefs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// The capture controls of the motor editor on a window of their own.
struct CaptureHost : QWidget {
    CaptureHost()
    {
        c.window = this;
        c.PopupAcq = new QComboBox(this);
        c.PopupAcq->addItems({"manually", "EMeter", "Unitest 1", "Unitest 2", "Unitest Data Logger"});
        c.serialLabel = new QLabel("Serial port", this);
        c.PopupSerial = new QComboBox(this);
        for (int r = 0; r < 6; ++r) {
            c.RadioMot.push_back(new QRadioButton(this));
            c.noLoad.push_back(new QCheckBox(this));
            c.propellers.push_back(new QComboBox(this));
            c.propellers.back()->addItem("APC 10x7");
        }
        c.RadioMot[0]->setChecked(true);
        c.StartStopButton = new QPushButton("Record", this);
        c.RecLight = new QWidget(this);
        c.recText = new QLabel(this);
        c.CheckWriteLog = new QCheckBox("Write log file", this);
        c.EditF.resize(41, nullptr);
        for (int k = 1; k <= 40; ++k)
            c.EditF[k] = new QLineEdit(this);
        c.motorName = [this] { return name; };
        for (QWidget* w : {(QWidget*)c.serialLabel, (QWidget*)c.PopupSerial, (QWidget*)c.StartStopButton, c.RecLight,
                           (QWidget*)c.recText, (QWidget*)c.CheckWriteLog})
            w->hide();
        capture = new MotorCapture(c, this);
    }
    QString U(int r = 0) const { return c.EditF[11 + r]->text(); }
    QString N(int r = 0) const { return c.EditF[17 + r]->text(); }
    QString I(int r = 0) const { return c.EditF[23 + r]->text(); }

    CaptureControls c;
    MotorCapture* capture = nullptr;
    QString name = "Motor 1";
};

}

class MotorCaptureTest : public QuarnelTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ok()) << "socat did not start";
        ASSERT_TRUE(instrument.Ok());
        SerialPorts::SetExtra({pty.ProgramEnd()});
        Prefs::SetInt(Prefs::Key::Serial, int(SerialPorts::Names().size()) - 1);
        host.show();
        host.activateWindow();
    }
    void TearDown() override { SerialPorts::SetExtra({}); }

    PtyPair pty;
    InstrumentEmulator instrument{pty.InstrumentEnd()};
    CaptureHost host;
};

TEST_F(MotorCaptureTest, EMeterRecordingThroughTheControls)
{
    EXPECT_FALSE(host.c.StartStopButton->isVisible());
    host.c.PopupAcq->setCurrentIndex(1);   // "EMeter"
    EXPECT_TRUE(host.c.PopupSerial->isVisible());
    EXPECT_TRUE(host.c.StartStopButton->isVisible());
    EXPECT_EQ(host.c.PopupSerial->currentText(), pty.ProgramEnd());
    ASSERT_TRUE(host.capture->capture().Port().IsOpen());
    EXPECT_EQ(host.capture->capture().Port().Baud(), 19200);
    EXPECT_TRUE(dialogs.Messages().isEmpty());

    host.c.RadioMot[2]->setChecked(true);
    host.c.EditF[31]->setText("500");
    host.c.EditF[37]->setText("20");
    dialogs.files.push_back(TempPath("log.txt"));
    host.c.CheckWriteLog->setChecked(true);
    EXPECT_TRUE(host.capture->capture().LogOpen());
    host.c.StartStopButton->click();
    EXPECT_EQ(host.c.recText->text(), "Please wait ...");
    for (int k = 0; k < 6; ++k)
        instrument.Send("V:12.0 A:0.5 R:0|");
    ASSERT_TRUE(WaitFor([&] { return host.capture->capture().state() == Capture::Ready; }));
    EXPECT_EQ(host.c.recText->text(), "Run motor, then click 'Record");
    host.c.StartStopButton->click();
    EXPECT_EQ(host.c.StartStopButton->text(), "Stop");
    EXPECT_TRUE(host.c.EditF[13]->font().bold());
    instrument.Send("V:11.0 A:10.0 R:8000|V:11.2 A:10.5 R:8100|");
    instrument.Send("V:11.4 A:11.0 R:8200|");
    ASSERT_TRUE(WaitFor([&] { return host.N(2) == "8200"; }));
    host.c.StartStopButton->click();
    EXPECT_EQ(host.U(2), "11.2");
    EXPECT_EQ(host.N(2), "8100.0");
    EXPECT_EQ(host.I(2), "10.0");
    EXPECT_FALSE(host.c.StartStopButton->isEnabled());
    EXPECT_EQ(host.c.recText->text(), "Select row for recording");

    // Return in a field in state 4 asks for a row; the next row's button starts over.
    QTest::keyClick(host.c.EditF[5], Qt::Key_Return);
    EXPECT_EQ(dialogs.Messages(), QStringList({"Click select radio button to repeat this measurement"}));
    host.c.RadioMot[3]->setChecked(true);
    EXPECT_TRUE(host.c.StartStopButton->isEnabled());
    EXPECT_EQ(host.capture->capture().SelectedRow(), 3);

    // Back to "manually": controls hidden, port closed; the log stays until its box is cleared.
    host.c.PopupAcq->setCurrentIndex(0);
    EXPECT_FALSE(host.c.StartStopButton->isVisible());
    EXPECT_FALSE(host.capture->capture().Port().IsOpen());
    host.c.CheckWriteLog->setChecked(false);
    const QString log = QString::fromUtf8(Bytes(TempPath("log.txt")));
    EXPECT_TRUE(log.contains("\nAPC 10x7, Altitude 500 m, Temperature 20 degrees(C)\n"
                             "ESC quiescent current @ 12.0V: .5A \n0000: 11V;8000rpm;10A\n"))
        << log.toStdString();
    EXPECT_TRUE(log.endsWith("0002: 11.4V;8200rpm;11A\n")) << log.toStdString();
}

TEST_F(MotorCaptureTest, StoredPortMissingOrNotANumber)
{
    // Not a number: the first port is chosen.
    Prefs::Set(Prefs::Key::Serial, "x");
    host.c.PopupAcq->setCurrentIndex(2);
    EXPECT_EQ(host.c.PopupSerial->currentIndex(), 0);
    host.c.PopupAcq->setCurrentIndex(0);

    // A port that is not there (any more): the stored index selects nothing and opens nothing.
    Prefs::Set(Prefs::Key::Serial, "99");
    host.c.PopupAcq->setCurrentIndex(3);
    EXPECT_EQ(host.c.PopupSerial->currentIndex(), -1);
    EXPECT_FALSE(host.capture->capture().Port().IsOpen());
    EXPECT_EQ(Prefs::Text(Prefs::Key::Serial), "99");
    // The port chosen cannot be opened: said, the preference keeps its value.
    SerialPorts::SetExtra({"/dev/quarnel-no-such-port"});
    host.c.PopupAcq->setCurrentIndex(2);
    host.c.PopupSerial->setCurrentIndex(host.c.PopupSerial->count() - 1);
    EXPECT_EQ(dialogs.Messages(), QStringList({"Serial port not available"}));
    EXPECT_EQ(Prefs::Text(Prefs::Key::Serial), "99");
    // Recording with no open port: refused, the state stays.
    dialogs.Clear();
    host.c.StartStopButton->click();
    EXPECT_EQ(dialogs.Messages(), QStringList({"Serial port not available"}));
    EXPECT_EQ(host.capture->capture().state(), Capture::Idle);
}

TEST_F(MotorCaptureTest, DataLoggerWindowHandsBackAndCloses)
{
    host.c.PopupAcq->setCurrentIndex(4);
    host.c.RadioMot[5]->setChecked(true);
    UnitestWindow* window = host.capture->wuni();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(host.c.StartStopButton->isVisible());
    EXPECT_TRUE(WaitFor([&] { return instrument.received == "r"; }));
    // Chosen again while open: no second window.
    host.c.PopupAcq->setCurrentIndex(1);
    host.c.PopupAcq->setCurrentIndex(4);
    EXPECT_EQ(host.capture->wuni(), window);

    QByteArray record(21, '\0');
    record[5] = char(0xE8);
    record[6] = char(0x03);
    record[7] = char(0xB0);
    record[8] = char(0x04);
    record[9] = char(0x39);
    record[10] = char(0x30);
    instrument.ServeLogger({record});
    window->PushAll->click();
    ASSERT_TRUE(WaitFor([&] { return window->box->topLevelItemCount() == 1; }));
    window->box->selectAll();
    window->BevelSet->click();
    EXPECT_EQ(host.U(5), "10.00");
    EXPECT_EQ(host.N(5), "12345.0");
    EXPECT_EQ(host.I(5), "12.00");
    EXPECT_TRUE(host.c.RadioMot[5]->isChecked());   // the last row stays selected

    window->close();
    EXPECT_EQ(host.c.PopupAcq->currentIndex(), 0);
    EXPECT_EQ(host.capture->wuni(), nullptr);

    // The editor goes away with a read-out window open and a record on its way.
    host.c.PopupAcq->setCurrentIndex(4);
    ASSERT_NE(host.capture->wuni(), nullptr);
    instrument.Send(record);
}
