#pragma once
// The serial port of the capture, behind a small interface over Qt SerialPort:
// 8 data bits, no parity, 1 stop bit, no handshake; bytes without a text encoding.

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QStringList>

namespace SerialPorts {

// The ports the user can choose: the system's serial ports in the system's order,
// then the ports added through SetExtra.
QStringList Names();
// Test seam: ports (such as a pseudo-terminal's path) listed after the system's.
void SetExtra(const QStringList& names);

}

class InstrumentPort : public QObject {
    Q_OBJECT
public:
    explicit InstrumentPort(QObject* parent = nullptr);
    ~InstrumentPort() override;

    // Closes the port, then opens the named one at the rate; false when it cannot be
    // opened (missing, or held by another program).
    bool Open(const QString& name, int baud);
    // Opens the port chosen last again unless it is open: true when it is open.
    bool EnsureOpen();
    void Close();
    bool IsOpen() const;
    const QString& Name() const { return name_; }
    int Baud() const { return baud_; }

    qint64 BytesAvailable() const;
    QByteArray ReadAll();
    QByteArray Read(qint64 count);
    // Drops the bytes waiting in either direction.
    void Clear();
    // Writes the bytes and waits (bounded) until they are handed to the system.
    void Write(const QByteArray& bytes);

signals:
    // Bytes have arrived.
    void DataAvailable();
    // The open port went away (unplugged, or its other end closed): it is closed now.
    void Lost();

private:
    void OnError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    QString name_;
    int baud_ = 0;
};
