#pragma once
// Instruments on a pseudo-terminal pair for tests: socat joins two pseudo-terminals,
// the program opens one like any serial port, and the emulator speaks on the other
// as an "EMeter", a "Unitest" or the "Unitest Data Logger" would.

#include <QByteArray>
#include <QProcess>
#include <QSerialPort>
#include <QString>
#include <QTemporaryDir>

#include "TestEnvironment.h"  // WaitFor

#include <deque>
#include <functional>

class PtyPair {
public:
    PtyPair();    // starts socat and waits (bounded) for its two pseudo-terminals
    ~PtyPair();   // stops socat
    bool Ok() const { return !programEnd_.isEmpty() && !instrumentEnd_.isEmpty(); }
    // The end the program opens, and the end the emulator speaks on. The program's end
    // is a name of the pair's own: a pseudo-terminal freed by Stop may soon be another
    // test's, but the name goes with the pair and never opens again.
    const QString& ProgramEnd() const { return programEnd_; }
    const QString& InstrumentEnd() const { return instrumentEnd_; }
    // Stops socat: both pseudo-terminals go away, and the program's end with them.
    void Stop();

private:
    QTemporaryDir names_;
    QProcess socat_;
    QString programEnd_, instrumentEnd_;
};

class InstrumentEmulator : public QObject {
    Q_OBJECT
public:
    explicit InstrumentEmulator(const QString& path);
    ~InstrumentEmulator() override;
    bool Ok() const { return port_.isOpen(); }

    // Sends bytes as they stand (a line, part of one, several, garbage).
    void Send(const QByteArray& bytes);
    // The data logger: answers each "l" with the next record, says nothing on "r".
    void ServeLogger(std::deque<QByteArray> records);
    // Every byte the program sent.
    QByteArray received;

private:
    void OnData();

    QSerialPort port_;
    bool logger_ = false;
    std::deque<QByteArray> records_;
};
