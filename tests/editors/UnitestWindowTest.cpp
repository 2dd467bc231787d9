// The data logger's read-out window on a socat pseudo-terminal with an emulated
// "Unitest Data Logger" on the other end, through its buttons and list.

#include "../devices/CaptureFixture.h"
#include "InstrumentEmulator.h"

#include "editors/UnitestWindow.h"

#include "devices/LoggerRecord.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using Instruments::Source;

namespace {

class FakeTarget : public UnitestTarget {
public:
    QStringList values;
    int closings = 0;
    void UnitestValues(const QString& u, const QString& n, const QString& i) override { values = {u, n, i}; }
    void UnitestClosing() override { ++closings; }
};

// A record: time in tenths, voltage and current in hundredths, speed in rpm.
QByteArray Record(quint32 tenths, int centivolts, int centiamps, int rpm, unsigned char first = 0)
{
    QByteArray b(Logger::RecordSize, '\0');
    b[0] = char(first);
    b[1] = char(tenths >> 16);
    b[2] = char(tenths >> 8);
    b[3] = char(tenths);
    b[4] = 1;
    b[5] = char(centivolts & 0xFF);
    b[6] = char(centivolts >> 8);
    b[7] = char(centiamps & 0xFF);
    b[8] = char(centiamps >> 8);
    b[9] = char(rpm & 0xFF);
    b[10] = char(rpm >> 8);
    return b;
}

}

class UnitestWindowTest : public CaptureTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ok()) << "socat did not start";
        ASSERT_TRUE(instrument.Ok());
        capture.SetPortCheck({});
        Choose(Source::DataLogger);
        ASSERT_TRUE(capture.OpenPort(pty.ProgramEnd()));
        window = new UnitestWindow(target, 100, 10, capture);
        capture.SetLoggerSink([this](const QByteArray& r) { window->EvalUnitest(r); });
        window->show();
    }
    void TearDown() override
    {
        if (window)
            window->close();
    }
    QStringList Column(int c) const
    {
        QStringList texts;
        for (int r = 0; r < window->box->topLevelItemCount(); ++r)
            texts << window->box->topLevelItem(r)->text(c);
        return texts;
    }

    PtyPair pty;
    InstrumentEmulator instrument{pty.InstrumentEnd()};
    FakeTarget target;
    QPointer<UnitestWindow> window;
};

TEST_F(UnitestWindowTest, ReadsListsAveragesAndHandsBack)
{
    EXPECT_EQ(window->pos(), QPoint(420, 40));
    EXPECT_TRUE(WaitFor([&] { return instrument.received == "r"; }));   // "r" on opening, no "l"

    instrument.ServeLogger({Record(36610, 1000, 1200, 12345), Record(5, 999, 1, 1, 0x12), Record(600, 1100, 1300, 12000)});
    window->PushAll->click();
    ASSERT_TRUE(WaitFor([&] { return window->box->topLevelItemCount() == 2 && instrument.received.count('l') == 4; }));
    EXPECT_EQ(instrument.received, "rrllll");
    EXPECT_EQ(Column(0), QStringList({"01:01:01.0", "00:01:00.0"}));
    EXPECT_EQ(Column(2), QStringList({"10.00", "11.00"}));
    EXPECT_EQ(Column(3), QStringList({"12345", "12000"}));
    EXPECT_EQ(Column(4), QStringList({"12.00", "13.00"}));
    EXPECT_FALSE(window->BevelSet->isEnabled());

    // Both rows: the means; the idle current taken over and subtracted on Apply.
    window->box->selectAll();
    EXPECT_EQ(window->EditF_U->text(), "10.50");
    EXPECT_EQ(window->EditF_n->text(), "12172.5");
    EXPECT_EQ(window->EditF_I->text(), "12.50");
    ASSERT_TRUE(window->BevelSet->isEnabled());
    window->box->clearSelection();
    EXPECT_FALSE(window->BevelSet->isEnabled());
    EXPECT_FALSE(window->BevelQuiescentCurrent->isEnabled());
    EXPECT_EQ(window->EditF_U->text(), "0.00");

    window->box->topLevelItem(0)->setSelected(true);
    window->BevelQuiescentCurrent->click();
    EXPECT_EQ(window->EditF_qc->text(), "12.00");
    window->EditF_qc->setText("0.50");
    window->BevelSet->click();
    EXPECT_EQ(target.values, QStringList({"10.00", "12345.0", "11.50"}));
    window->EditF_qc->clear();   // an empty idle current counts as 0
    window->BevelSet->click();
    EXPECT_EQ(target.values[2], "12.00");
}

TEST_F(UnitestWindowTest, StopListsTheLastAnswerAndAsksNoMore)
{
    instrument.ServeLogger({Record(1, 1000, 100, 100), Record(2, 1000, 100, 100), Record(3, 1000, 100, 100)});
    window->PushStop->click();   // before reading: "Read logged data" starts again
    window->PushAll->click();
    window->PushStop->click();
    // The answer to the request already sent still arrives and is listed.
    ASSERT_TRUE(WaitFor([&] { return window->box->topLevelItemCount() == 1; }));
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(window->box->topLevelItemCount(), 1);
    EXPECT_EQ(instrument.received.count('l'), 1);
}

TEST_F(UnitestWindowTest, BytesThatAreNoRecordAreDroppedAndTheReadOutKeepsStep)
{
    // An answer longer than a record: the record is listed, the rest dropped, said once,
    // and the next record is asked for and listed.
    instrument.ServeLogger({Record(1, 1000, 100, 100) + "xyz", Record(2, 1100, 100, 100) + "xyz"});
    window->PushAll->click();
    ASSERT_TRUE(WaitFor([&] { return window->box->topLevelItemCount() == 2; }));
    EXPECT_EQ(Column(2), QStringList({"10.00", "11.00"}));
    const QStringList told{"The data logger sent bytes that are no record of its read-out; they were dropped."};
    EXPECT_TRUE(WaitFor([&] { return capture.LoggerAnswers().Dropped() == 6; }));
    EXPECT_EQ(dialogs.Messages(), told);
    // "Read logged data" starts over: said again only when it happens again.
    ASSERT_TRUE(WaitFor([&] { return instrument.received.count('l') == 3; }));   // the last request, unanswered
    instrument.ServeLogger({Record(1, 1000, 100, 100)});
    window->PushAll->click();
    EXPECT_TRUE(WaitFor([&] { return window->box->topLevelItemCount() == 1; }));
    EXPECT_EQ(dialogs.Messages(), told);
}

TEST_F(UnitestWindowTest, ClosingTellsTheEditor)
{
    window->close();
    EXPECT_EQ(target.closings, 1);
    EXPECT_TRUE(WaitFor([&] { return window.isNull(); }, 500) || window->isHidden());
}
