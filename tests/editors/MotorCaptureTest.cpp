// The serial capture in the motor editor, opened as the user opens it (the motor
// picker's "New motor" row, Edit > Motor), on a socat pseudo-terminal with an
// emulated instrument: the user picks the source, the port opens, readings reach
// the selected line's fields and the motor's points, Record and Stop average them,
// the save ends the log, and closing the editor closes port and read-out window.

#include "EditorFixture.h"
#include "InstrumentEmulator.h"
#include "LayoutCheck.h"

#include "editors/MotDialog.h"
#include "editors/MotorCapture.h"
#include "editors/MotorFields.h"

#include "core/Prefs.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTreeWidget>

#include <cmath>

using namespace MotorFields;

class MotorCaptureTest : public EditorTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ok()) << "socat did not start";
        ASSERT_TRUE(instrument.Ok());
        SerialPorts::SetExtra({pty.ProgramEnd()});
        EXPECT_TRUE(Prefs::Set(Prefs::Key::Serial, QString::number(int(SerialPorts::Names().size()) - 1)));
        Open();
    }
    void TearDown() override { SerialPorts::SetExtra({}); }

    MotDialog* FromNewMotorRow()
    {
        auto* e = NewFromPicker<MotDialog>(w->PopupMotors, "New motor", w->MotDia);
        if (e)
            Activate(e);
        return e;
    }
    MotDialog* FromEditMenu()
    {
        Activate(w);
        EXPECT_TRUE(app->Dispatch("EditMotor"));
        auto* e = qobject_cast<MotDialog*>(w->MotDia.data());
        if (e)
            Activate(e);
        return e;
    }
    // Record, the quiescent phase of six lines from the instrument, Record again: the
    // editor records.
    static void StartRecording(MotDialog* e, InstrumentEmulator& from)
    {
        QTest::mouseClick(e->StartStopButton, Qt::LeftButton);
        for (int k = 0; k < 6; ++k)
            from.Send("V:12.0 A:0.5 R:0|");
        ASSERT_TRUE(WaitFor([&] { return e->capture->capture().state() == Capture::Ready; }));
        QTest::mouseClick(e->StartStopButton, Qt::LeftButton);
        ASSERT_EQ(e->capture->capture().state(), Capture::Recording);
    }
    static QString U(MotDialog* e, int r) { return e->EditF[Voltage(r)]->text(); }
    static QString N(MotDialog* e, int r) { return e->EditF[Speed(r)]->text(); }
    static QString I(MotDialog* e, int r) { return e->EditF[Current(r)]->text(); }

    PtyPair pty;
    InstrumentEmulator instrument{pty.InstrumentEnd()};
};

TEST_F(MotorCaptureTest, EMeterRecordingFillsTheMotorsPointWhichIsSavedAndEndsTheLog)
{
    MotDialog* e = FromNewMotorRow();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->PopupAcq->isEnabled());
    EXPECT_EQ(e->PopupAcq->currentText(), "manually");
    EXPECT_FALSE(e->StartStopButton->isVisible());
    EXPECT_FALSE(e->PopupSerial->isVisible());
    TypeName(e, "Capture 1");
    Type(e->EditF[Voltage(0)], "12");
    Type(e->EditF[Speed(0)], "11500");
    Type(e->EditF[Current(0)], "0.8");

    e->PopupAcq->setCurrentIndex(1);   // "EMeter"
    EXPECT_TRUE(e->PopupSerial->isVisible());
    EXPECT_TRUE(e->StaticT[22]->isVisible());
    EXPECT_TRUE(e->RadioMot[1]->isVisible());
    EXPECT_TRUE(e->StartStopButton->isVisible());
    EXPECT_TRUE(e->CheckWriteLog->isVisible());
    EXPECT_EQ(e->PopupSerial->currentText(), pty.ProgramEnd());
    ASSERT_TRUE(e->capture->capture().Port().IsOpen());
    EXPECT_EQ(e->capture->capture().Port().Baud(), 19200);
    EXPECT_TRUE(dialogs.Messages().isEmpty());

    // Line 1, loaded with a propeller at 500 m and 20 degrees.
    e->RadioMot[1]->setChecked(true);
    e->PopupProps[1]->setCurrentIndex(e->PopupProps[1]->findText("Sport", Qt::MatchStartsWith));
    const QString propeller = e->PopupProps[1]->currentText();
    Type(e->EditF[Altitude(1)], "500");
    Type(e->EditF[Temperature(1)], "20");
    dialogs.files.push_back(TempPath("log.txt"));
    e->CheckWriteLog->setChecked(true);
    EXPECT_TRUE(e->capture->capture().LogOpen());

    e->StartStopButton->click();
    EXPECT_EQ(e->recText->text(), "Please wait ...");
    for (int k = 0; k < 6; ++k)
        instrument.Send("V:12.0 A:0.5 R:0|");
    ASSERT_TRUE(WaitFor([&] { return e->capture->capture().state() == Capture::Ready; }));
    EXPECT_EQ(e->recText->text(), "Run motor, then click 'Record");
    e->StartStopButton->click();
    EXPECT_EQ(e->StartStopButton->text(), "Stop");
    EXPECT_TRUE(e->EditF[Current(1)]->font().bold());
    instrument.Send("V:11.0 A:10.0 R:8000|V:11.2 A:10.5 R:8100|");
    instrument.Send("V:11.4 A:11.0 R:8200|");
    ASSERT_TRUE(WaitFor([&] { return N(e, 1) == "8200"; }));
    // The capture's controls show their texts whole while recording.
    EXPECT_EQ(LayoutCheck::Faults(e), QStringList());
    e->StartStopButton->click();
    EXPECT_EQ(LayoutCheck::Faults(e), QStringList());
    EXPECT_EQ(U(e, 1), "11.2");
    EXPECT_EQ(N(e, 1), "8100.0");
    EXPECT_EQ(I(e, 1), "10.0");
    EXPECT_FALSE(e->StartStopButton->isEnabled());
    EXPECT_EQ(e->recText->text(), "Select row for recording");
    // The means stand in the motor's point as typed values would.
    EXPECT_DOUBLE_EQ(e->m.a.Um[1], 11.2);
    EXPECT_NEAR(e->m.a.Om[1], 8100 * M_PI / 30, 1e-9);
    EXPECT_DOUBLE_EQ(e->m.a.Im[1], 10.0);

    // Return in a field in state 4 asks for a row; the next row's button starts over.
    QTest::keyClick(e->EditF[Weight], Qt::Key_Return);
    EXPECT_EQ(dialogs.Messages(), QStringList({"Click select radio button to repeat this measurement"}));
    e->RadioMot[2]->setChecked(true);
    EXPECT_TRUE(e->StartStopButton->isEnabled());
    EXPECT_EQ(e->capture->capture().SelectedRow(), 2);

    // The save stores the captured point and ends the log.
    ASSERT_TRUE(e->PushB[2]->isEnabled());
    Click(e, 2);
    const int id = IdOf("Motors", "Capture 1");
    ASSERT_GT(id, 0);
    EXPECT_EQ(db->Count("select * from MData where motor_id=? and abs(U-11.2)<1e-9 and abs(I-10)<1e-9", {id}), 1);
    EXPECT_FALSE(e->capture->capture().LogOpen());
    const QString log = QString::fromUtf8(Bytes(TempPath("log.txt")));
    EXPECT_TRUE(log.contains("\n" + propeller + ", Altitude 500 m, Temperature 20 degrees(C)\n"
                             "ESC quiescent current @ 12.0V: 0.5A \n0000: 11V;8000rpm;10A\n"))
        << log.toStdString();
    EXPECT_TRUE(log.endsWith("0002: 11.4V;8200rpm;11A\n")) << log.toStdString();

    // Back to "manually": controls hidden, port closed.
    e->PopupAcq->setCurrentIndex(0);
    EXPECT_FALSE(e->StartStopButton->isVisible());
    EXPECT_FALSE(e->RadioMot[1]->isVisible());
    EXPECT_FALSE(e->capture->capture().Port().IsOpen());
}

TEST_F(MotorCaptureTest, ReadingsGoIntoTheFieldsInTheFormOfAGermanDesktop)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto english = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    MotDialog* e = FromNewMotorRow();
    ASSERT_TRUE(e);
    e->PopupAcq->setCurrentIndex(1);   // "EMeter"
    e->RadioMot[1]->setChecked(true);
    StartRecording(e, instrument);
    instrument.Send("V:11.25 A:3.125 R:8000|");
    ASSERT_TRUE(WaitFor([&] { return N(e, 1) == "8000"; }));
    // As the instrument sends them, and read back as the editor reads what is typed.
    EXPECT_EQ(U(e, 1), "11,25");
    EXPECT_EQ(Globals::ValTyped(U(e, 1)), std::optional(11.25));
    EXPECT_EQ(Globals::ValTyped(I(e, 1)), std::optional(3.125)) << I(e, 1).toStdString();
    e->StartStopButton->click();
    EXPECT_EQ(e->capture->capture().state(), Capture::Done);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
}

TEST_F(MotorCaptureTest, PortPulledDuringARecordingKeepsTheLineThenANewPortRecordsIt)
{
    MotDialog* e = FromNewMotorRow();
    ASSERT_TRUE(e);
    TypeName(e, "Capture 2");
    Type(e->EditF[Voltage(1)], "12");
    Type(e->EditF[Speed(1)], "11500");
    Type(e->EditF[Current(1)], "0.8");
    e->PopupAcq->setCurrentIndex(1);   // "EMeter"
    QTest::mouseClick(e->RadioMot[1], Qt::LeftButton);
    ASSERT_EQ(e->capture->capture().SelectedRow(), 1);
    StartRecording(e, instrument);
    instrument.Send("V:11.0 A:10.0 R:8000|V:11.2 A:10.5 R:8100|");
    ASSERT_TRUE(WaitFor([&] { return N(e, 1) == "8100"; }));
    ASSERT_EQ(e->recText->text(), "Recording ... until you click 'Stop'");

    // The port goes away: said once; idle again, the line as it was before the recording.
    pty.Stop();
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Messages().isEmpty(); }));
    EXPECT_EQ(dialogs.Messages(), QStringList({"Serial port not available: the recording was stopped."}));
    EXPECT_EQ(e->capture->capture().state(), Capture::Idle);
    EXPECT_EQ(e->recText->text(), "Click 'Record' for quiescent current");
    EXPECT_EQ(e->StartStopButton->text(), "Record");
    EXPECT_TRUE(e->StartStopButton->isEnabled());
    EXPECT_EQ(U(e, 1) + " " + N(e, 1) + " " + I(e, 1), "12 11500 0.8");
    EXPECT_FALSE(e->EditF[Voltage(1)]->font().bold());
    EXPECT_DOUBLE_EQ(e->m.a.Um[1], 12);
    EXPECT_NEAR(e->m.a.Om[1], 11500 * M_PI / 30, 1e-9);
    EXPECT_DOUBLE_EQ(e->m.a.Im[1], 0.8);
    // No watchdog alarm follows; Record says the port is missing, once, and stays idle.
    dialogs.Clear();
    QTest::mouseClick(e->StartStopButton, Qt::LeftButton);
    EXPECT_EQ(dialogs.Messages(), QStringList({"Serial port not available"}));
    EXPECT_EQ(e->capture->capture().state(), Capture::Idle);
    EXPECT_FALSE(e->capture->capture().WatchdogRunning());

    // The instrument on another port: the source chosen again lists it, and the line is recorded.
    PtyPair second;
    ASSERT_TRUE(second.Ok());
    InstrumentEmulator other(second.InstrumentEnd());
    SerialPorts::SetExtra({second.ProgramEnd()});
    e->PopupAcq->setCurrentIndex(0);
    e->PopupAcq->setCurrentIndex(1);
    ASSERT_EQ(e->PopupSerial->currentText(), second.ProgramEnd());
    ASSERT_TRUE(e->capture->capture().Port().IsOpen());
    dialogs.Clear();
    StartRecording(e, other);
    other.Send("V:11.0 A:10.0 R:8000|V:11.4 A:11.0 R:8200|");
    ASSERT_TRUE(WaitFor([&] { return N(e, 1) == "8200"; }));
    QTest::mouseClick(e->StartStopButton, Qt::LeftButton);
    EXPECT_EQ(U(e, 1) + " " + N(e, 1) + " " + I(e, 1), "11.2 8100.0 10.0");
    EXPECT_EQ(e->recText->text(), "Select row for recording");
    EXPECT_FALSE(e->StartStopButton->isEnabled());
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
}

// A line recorded (state 4): a click on that line's own button, on already, takes the
// line again for another recording.
TEST_F(MotorCaptureTest, TheCurrentLinesButtonTakesTheLineAgainAfterARecording)
{
    MotDialog* e = FromNewMotorRow();
    ASSERT_TRUE(e);
    e->PopupAcq->setCurrentIndex(1);   // "EMeter"
    QTest::mouseClick(e->RadioMot[2], Qt::LeftButton);
    for (int recording = 0; recording < 2; ++recording) {
        SCOPED_TRACE(recording);
        QTest::mouseClick(e->StartStopButton, Qt::LeftButton);
        QTest::mouseClick(e->StartStopButton, Qt::LeftButton);   // ready before the sixth line
        QTest::mouseClick(e->StartStopButton, Qt::LeftButton);
        ASSERT_EQ(e->capture->capture().state(), Capture::Recording);
        instrument.Send(recording == 0 ? "V:11.0 A:10.0 R:8000|" : "V:12.0 A:11.0 R:9000|");
        ASSERT_TRUE(WaitFor([&] { return !N(e, 2).isEmpty() && N(e, 2) != "8000.0"; }));
        QTest::mouseClick(e->StartStopButton, Qt::LeftButton);
        ASSERT_EQ(e->capture->capture().state(), Capture::Done);
        EXPECT_FALSE(e->StartStopButton->isEnabled());
        EXPECT_EQ(N(e, 2), recording == 0 ? "8000.0" : "9000.0");

        QTest::mouseClick(e->RadioMot[2], Qt::LeftButton);
        EXPECT_TRUE(e->RadioMot[2]->isChecked());
        EXPECT_EQ(e->capture->capture().state(), Capture::Idle);
        EXPECT_EQ(e->capture->capture().SelectedRow(), 2);
        EXPECT_TRUE(e->StartStopButton->isEnabled());
        EXPECT_EQ(e->recText->text(), "Click 'Record' for quiescent current");
    }
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
}

// The editor closed in the middle of a recording: the log so far takes its name and
// replaces the older log; nothing is left under the name it was written under.
TEST_F(MotorCaptureTest, ClosingTheEditorDuringARecordingKeepsTheLogUnderItsName)
{
    MotDialog* e = FromNewMotorRow();
    ASSERT_TRUE(e);
    TypeName(e, "Capture 3");
    e->PopupAcq->setCurrentIndex(1);   // "EMeter"
    const QString chosen = WriteFile("Capture 3.txt", "older log\n");
    dialogs.files.push_back(chosen);
    e->CheckWriteLog->setChecked(true);
    ASSERT_TRUE(e->capture->capture().LogOpen());
    StartRecording(e, instrument);
    instrument.Send("V:11.0 A:10.0 R:8000|");
    ASSERT_TRUE(WaitFor([&] { return N(e, 0) == "8000"; }));
    EXPECT_EQ(Bytes(chosen), "older log\n");
    EXPECT_TRUE(QFileInfo::exists(TempPath("Capture 3 (recording).txt")));

    dialogs.answers.push_back(Answer::Alternate);   // "Don't save"
    ASSERT_TRUE(e->close());
    EXPECT_TRUE(QString::fromUtf8(Bytes(chosen)).endsWith("\n0000: 11V;8000rpm;10A\n")) << Bytes(chosen).toStdString();
    EXPECT_FALSE(QFileInfo::exists(TempPath("Capture 3 (recording).txt")));
}

TEST_F(MotorCaptureTest, DataLoggerWindowDropsWhatIsNoRecordAndReadsOnInStep)
{
    MotDialog* e = FromEditMenu();
    ASSERT_TRUE(e);
    e->PopupAcq->setCurrentIndex(4);
    QPointer<UnitestWindow> window = e->capture->wuni();
    ASSERT_TRUE(window);
    const QString line0 = U(e, 0) + " " + N(e, 0) + " " + I(e, 0);
    // A text instrument pours its lines into the logger's port: read as they come and
    // dropped, nothing piles up, said once.
    const QByteArray lines = QByteArray("V:11.10 A:10.50 R:8000 T:25|").repeated(4000);
    for (int k = 0; k < 4; ++k)
        instrument.Send(lines);
    Capture& capture = e->capture->capture();
    ASSERT_TRUE(WaitFor([&] { return capture.LoggerAnswers().Dropped() == 4 * lines.size(); }, 10000));
    EXPECT_EQ(capture.Port().BytesAvailable(), 0);
    EXPECT_EQ(dialogs.Messages(),
              QStringList({"The data logger sent bytes that are no record of its read-out; they were dropped."}));
    EXPECT_EQ(U(e, 0) + " " + N(e, 0) + " " + I(e, 0), line0);

    // The logger itself then answers in step.
    QByteArray record(21, '\0');
    record[5] = char(0xE8);
    record[6] = char(0x03);
    instrument.ServeLogger({record, record});
    window->PushAll->click();
    ASSERT_TRUE(WaitFor([&] { return window->box->topLevelItemCount() == 2; }));
    EXPECT_EQ(window->box->topLevelItem(1)->text(2), "10.00");
    EXPECT_EQ(dialogs.Messages().size(), 1);
}

TEST_F(MotorCaptureTest, StoredPortMissingOrNotANumber)
{
    MotDialog* e = FromNewMotorRow();
    ASSERT_TRUE(e);
    // Not a number: the first port is chosen.
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Serial, QStringLiteral("x")));
    e->PopupAcq->setCurrentIndex(2);
    EXPECT_EQ(e->PopupSerial->currentIndex(), 0);
    e->PopupAcq->setCurrentIndex(0);

    // A port that is not there (any more): the stored index selects nothing and opens nothing.
    EXPECT_TRUE(Prefs::Set(Prefs::Key::Serial, QStringLiteral("99")));
    e->PopupAcq->setCurrentIndex(3);
    EXPECT_EQ(e->PopupSerial->currentIndex(), -1);
    EXPECT_FALSE(e->capture->capture().Port().IsOpen());
    EXPECT_EQ(Prefs::Text(Prefs::Key::Serial), "99");
    // The port chosen cannot be opened: said, the preference keeps its value.
    SerialPorts::SetExtra({"/dev/quarnel-no-such-port"});
    e->PopupAcq->setCurrentIndex(2);
    e->PopupSerial->setCurrentIndex(e->PopupSerial->count() - 1);
    EXPECT_EQ(dialogs.Messages(), QStringList({"Serial port not available"}));
    EXPECT_EQ(Prefs::Text(Prefs::Key::Serial), "99");
    // Recording with no open port: refused, the state stays.
    dialogs.Clear();
    e->StartStopButton->click();
    EXPECT_EQ(dialogs.Messages(), QStringList({"Serial port not available"}));
    EXPECT_EQ(e->capture->capture().state(), Capture::Idle);
}

TEST_F(MotorCaptureTest, DataLoggerWindowHandsBackAndClosesWithTheEditor)
{
    MotDialog* e = FromEditMenu();
    ASSERT_TRUE(e);
    e->PopupAcq->setCurrentIndex(4);
    e->RadioMot[5]->setChecked(true);
    QPointer<UnitestWindow> window = e->capture->wuni();
    ASSERT_TRUE(window);
    EXPECT_FALSE(e->StartStopButton->isVisible());
    EXPECT_TRUE(e->PopupSerial->isVisible());
    EXPECT_TRUE(WaitFor([&] { return instrument.received == "r"; }));
    // Chosen again while open: no second window.
    e->PopupAcq->setCurrentIndex(1);
    e->PopupAcq->setCurrentIndex(4);
    EXPECT_EQ(e->capture->wuni(), window);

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
    EXPECT_EQ(U(e, 5), "10.00");
    EXPECT_EQ(N(e, 5), "12345.0");
    EXPECT_EQ(I(e, 5), "12.00");
    EXPECT_TRUE(e->RadioMot[5]->isChecked());   // the last row stays selected
    EXPECT_DOUBLE_EQ(e->m.a.Um[5], 10.0);
    EXPECT_TRUE(e->PushB[2]->isEnabled());

    window->close();
    EXPECT_EQ(e->PopupAcq->currentIndex(), 0);
    EXPECT_EQ(e->capture->wuni(), nullptr);

    // Closing the editor, declined: port and read-out window stay. Closed without
    // saving: both close, with a record on its way.
    e->PopupAcq->setCurrentIndex(4);
    window = e->capture->wuni();
    ASSERT_TRUE(window);
    dialogs.answers.push_back(Answer::Cancel);
    EXPECT_FALSE(e->close());
    EXPECT_TRUE(e->capture->capture().Port().IsOpen());
    EXPECT_TRUE(window->isVisible());
    dialogs.answers.push_back(Answer::Alternate);   // "Don't save"
    QPointer<MotDialog> editor = e;
    EXPECT_TRUE(e->close());
    EXPECT_FALSE(editor->capture->capture().Port().IsOpen());
    instrument.Send(record);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_FALSE(editor);
    EXPECT_FALSE(w->MotDia);
    EXPECT_EQ(Column("Motors", "meas", 1).toInt(), 6);
}

TEST_F(MotorCaptureTest, DataLoggerWindowShowsThreeDigitReadingsWhole)
{
    MotDialog* e = FromEditMenu();
    ASSERT_TRUE(e);
    e->PopupAcq->setCurrentIndex(4);
    QPointer<UnitestWindow> window = e->capture->wuni();
    ASSERT_TRUE(window);
    // 125.50 V, 150.25 A and 45000 rpm, logged at 9:59:59.9.
    QByteArray record(21, '\0');
    const quint32 tenths = 359999;
    record[1] = char(tenths >> 16);
    record[2] = char(tenths >> 8);
    record[3] = char(tenths);
    for (const auto& [at, value] : {std::pair{5, 12550}, {7, 15025}, {9, 45000}}) {
        record[at] = char(value & 0xFF);
        record[at + 1] = char(value >> 8);
    }
    instrument.ServeLogger({record, record});
    window->PushAll->click();
    ASSERT_TRUE(WaitFor([&] { return window->box->topLevelItemCount() == 2; }));
    window->box->selectAll();
    window->BevelQuiescentCurrent->click();
    EXPECT_EQ(window->EditF_U->text() + " " + window->EditF_n->text() + " " + window->EditF_qc->text(),
              "125.50 45000.0 150.25");
    Activate(window);
    EXPECT_EQ(LayoutCheck::Faults(window), QStringList());
}
