// The key decoder's serial port (Qt SerialPort): opening it, the kind of a
// failed open, and turning what the decoder sends into text for the input
// box. The window reaches it through the module (keyport_module.cpp).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include "keytext.h"
#include "portlink.h"

namespace Serial {

// The line the decoder talks on: receive only, 1200 baud, 8N1, no flow control.
inline constexpr qint32 kBaudRate = 1200;

// The kind of a failed QSerialPort::open() from the port's error code.
OpenFailure classifyOpenError(QSerialPort::SerialPortError error);

// The window's one serial port. Reads what arrives as soon as it arrives and
// hands it on whole, one chunk per readyRead, on the thread that owns the
// object. When the decoder goes away while the port is open (the device is
// unplugged, the far end of a pseudo-terminal closes) the port is closed at
// the first read error and connectionLost() tells the window.
class KeyPort : public QObject, public Port {
    Q_OBJECT

public:
    explicit KeyPort(QObject* parent = nullptr);
    ~KeyPort() override;
    KeyPort(const KeyPort&) = delete;
    KeyPort& operator=(const KeyPort&) = delete;

    // The serial ports the system reports now (QSerialPortInfo's port
    // names, such as "ttyS0", which open() accepts as they are).
    static QStringList availablePortNames();

    // Opens `name` (a port name such as "ttyUSB0" or a path such as
    // "/dev/pts/3") for reading with the decoder's settings. An object that
    // is already open keeps its port and reports AlreadyOpen.
    OpenFailure open(const QString& name) override;
    // Closes the port; does nothing when it is not open.
    void close() override;
    bool isOpen() const override { return port_.isOpen(); }
    // The line settings, for inspection.
    const QSerialPort& device() const { return port_; }

signals:
    // One chunk as read, decoded (see TextDecoder); never empty.
    void dataReceived(const QString& chunk);
    // The open port failed to read and has been closed.
    void connectionLost();

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    KeyText::Decoder decoder_;
};

}  // namespace Serial
