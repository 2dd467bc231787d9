/*
 * Runs socat as a child process, reads from its messages which two pseudo-terminals it made, and
 * gives one a link name. The emulator opens the other by its path, so the pair must be up first;
 * bytes then arrive through readyRead, which needs a running event loop.
 */
#include "InstrumentEmulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

PtyPair::PtyPair()
{
    socat_.setProcessChannelMode(QProcess::SeparateChannels);
    socat_.start("socat", {"-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"});
    if (!socat_.waitForStarted(3000))
        return;
    QByteArray text;
    QElapsedTimer clock;
    clock.start();
    const QRegularExpression pty("PTY is (\\S+)");
    QStringList ends;
    while (ends.size() < 2 && clock.elapsed() < 5000) {
        socat_.waitForReadyRead(100);
        text += socat_.readAllStandardError();
        // The whole text is matched afresh each round, so a line split over two reads is still
        // found and none counts twice.
        ends.clear();
        for (auto it = pty.globalMatch(QString::fromLocal8Bit(text)); it.hasNext();)
            ends << it.next().captured(1);
    }
    if (ends.size() >= 2 && names_.isValid()) {
        const QString name = names_.filePath(QStringLiteral("ttyQuarnel"));
        // If the link cannot be made, programEnd_ stays empty and Ok() is false.
        if (QFile::link(ends[0], name))
            programEnd_ = name;
        instrumentEnd_ = ends[1];
    }
}

PtyPair::~PtyPair()
{
    Stop();
}

void PtyPair::Stop()
{
    if (!programEnd_.isEmpty())
        QFile::remove(programEnd_);
    // A second call, such as the destructor's after a test's own, ends here.
    if (socat_.state() == QProcess::NotRunning)
        return;
    socat_.terminate();
    if (!socat_.waitForFinished(3000)) {
        socat_.kill();
        socat_.waitForFinished(3000);
    }
}

InstrumentEmulator::InstrumentEmulator(const QString& path)
{
    port_.setPortName(path);
    port_.setBaudRate(115200);
    if (port_.open(QIODevice::ReadWrite))
        connect(&port_, &QSerialPort::readyRead, this, &InstrumentEmulator::OnData);
}

InstrumentEmulator::~InstrumentEmulator()
{
    port_.disconnect(this);
    port_.close();
}

void InstrumentEmulator::Send(const QByteArray& bytes)
{
    port_.write(bytes);
    port_.waitForBytesWritten(1000);
}

void InstrumentEmulator::ServeLogger(std::deque<QByteArray> records)
{
    logger_ = true;
    records_ = std::move(records);
}

void InstrumentEmulator::OnData()
{
    const QByteArray bytes = port_.readAll();
    received += bytes;
    if (!logger_)
        return;
    for (char c : bytes) {
        // Each "l" uses up one record: "lrl" with three queued sends two and leaves one. Once the
        // queue is empty, "l" gets no answer.
        if (c == 'l' && !records_.empty()) {
            Send(records_.front());
            records_.pop_front();
        }
    }
}
