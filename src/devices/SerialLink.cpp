/*
 * Wraps one QSerialPort and keeps the name and rate chosen last, so a port that was closed or lost
 * can be reopened without asking again. Open stores both and leaves the opening to EnsureOpen. On
 * a closed port the reads give empty results, and Write and Clear do nothing. A port error closes
 * the port and then emits Lost.
 */
#include "devices/SerialLink.h"

#include <QSerialPortInfo>

namespace SerialPorts {

namespace {
QStringList& Extra()
{
    static QStringList extra;
    return extra;
}
}

QStringList Names()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.append(info.portName());
    names.append(Extra());
    return names;
}

void SetExtra(const QStringList& names)
{
    Extra() = names;
}

}

InstrumentPort::InstrumentPort(QObject* parent)
    : QObject(parent)
{
    connect(&port_, &QSerialPort::readyRead, this, &InstrumentPort::DataAvailable);
    connect(&port_, &QSerialPort::errorOccurred, this, &InstrumentPort::OnError);
}

InstrumentPort::~InstrumentPort()
{
    // Cut first, so that closing the port cannot call handlers of an object already being
    // destroyed.
    port_.disconnect(this);
    if (port_.isOpen())
        port_.close();
}

bool InstrumentPort::Open(const QString& name, int baud)
{
    Close();
    // Stored before the attempt: after a failed Open, EnsureOpen can still try the same port
    // later.
    name_ = name;
    baud_ = baud;
    return EnsureOpen();
}

bool InstrumentPort::EnsureOpen()
{
    if (port_.isOpen())
        return true;
    if (name_.isEmpty())
        return false;
    port_.setPortName(name_);
    port_.setBaudRate(baud_ > 0 ? baud_ : 19200);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite))
        return false;
    port_.clearError();
    return true;
}

void InstrumentPort::Close()
{
    if (port_.isOpen())
        port_.close();
}

bool InstrumentPort::IsOpen() const
{
    return port_.isOpen();
}

qint64 InstrumentPort::BytesAvailable() const
{
    return port_.isOpen() ? port_.bytesAvailable() : 0;
}

QByteArray InstrumentPort::ReadAll()
{
    return port_.isOpen() ? port_.readAll() : QByteArray();
}

QByteArray InstrumentPort::Read(qint64 count)
{
    return port_.isOpen() ? port_.read(count) : QByteArray();
}

void InstrumentPort::Clear()
{
    if (port_.isOpen())
        port_.clear();
}

void InstrumentPort::Write(const QByteArray& bytes)
{
    if (!port_.isOpen())
        return;
    port_.write(bytes);
    // Blocks the calling thread for at most 100 ms.
    port_.waitForBytesWritten(100);
}

void InstrumentPort::OnError(QSerialPort::SerialPortError error)
{
    // A pseudo-terminal whose other end closed reports a read error, a device that is
    // unplugged a resource error: either way the port is gone.
    if ((error != QSerialPort::ResourceError && error != QSerialPort::ReadError) || !port_.isOpen())
        return;
    // Closed before the signal, so a slot on Lost sees IsOpen() false and may call EnsureOpen at
    // once.
    port_.close();
    emit Lost();
}
