#pragma once
// A capture on a stand-in of the motor editor: the six rows' fields as texts, the
// states shown, the log box. Bytes go in as the port would deliver them.

#include "TestEnvironment.h"

#include "devices/Capture.h"

#include <array>
#include <map>

class FakeCaptureView : public CaptureView {
public:
    std::array<std::map<Instruments::Quantity, QString>, Capture::Rows> fields;
    std::vector<int> shownStates;
    bool lastMeansWritten = false;
    int logBoxCleared = 0;
    bool front = true;
    QString conditions = QStringLiteral("No load");

    QString FieldText(int row, Instruments::Quantity q) const override
    {
        const auto it = fields[row].find(q);
        return it == fields[row].end() ? QString() : it->second;
    }
    void SetFieldText(int row, Instruments::Quantity q, const QString& text) override { fields[row][q] = text; }
    void ShowState(int state, int, bool meansWritten) override
    {
        shownStates.push_back(state);
        lastMeansWritten = meansWritten;
    }
    void ClearLogBox() override { ++logBoxCleared; }
    bool InFront() const override { return front; }
    QString ConditionsLine(int) const override { return conditions; }

    QString U(int row = 0) const { return FieldText(row, Instruments::Quantity::Voltage); }
    QString N(int row = 0) const { return FieldText(row, Instruments::Quantity::Speed); }
    QString I(int row = 0) const { return FieldText(row, Instruments::Quantity::Current); }
};

class CaptureTest : public QuarnelTest {
protected:
    CaptureTest()
    {
        capture.SetPortCheck([this] { return portOpens; });
    }
    // A text instrument chosen; the port counts as open.
    void Choose(Instruments::Source source)
    {
        capture.SetSource(source);
    }
    static QByteArray EMeter(double u, double n, double i)
    {
        return QStringLiteral("V:%1 A:%2 R:%3 T:25|").arg(u).arg(i).arg(n).toLatin1();
    }
    static QByteArray Unitest(double u, double n, double i)
    {
        return QStringLiteral("17;1;%1;%2;%3\n").arg(u).arg(i).arg(n).toLatin1();
    }
    // A line of the chosen source.
    QByteArray Line(double u, double n, double i) const
    {
        return capture.CurrentSource() == Instruments::Source::EMeter ? EMeter(u, n, i) : Unitest(u, n, i);
    }
    // The quiescent phase: Record, then six lines of the current.
    void QuiescentPhase(double current, double voltage = 12.0)
    {
        capture.RecordButton();
        for (int k = 0; k < Capture::QuiescentLines; ++k)
            capture.Receive(Line(voltage, 0, current));
    }

    bool portOpens = true;
    FakeCaptureView view;
    Capture capture{view};
};
