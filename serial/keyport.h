// The key decoder's serial port: opening it, the status text of a failed
// open, and turning what the decoder sends into text for the input box.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>

#include "keytext.h"

namespace Serial {

// The line the decoder talks on: receive only, 1200 baud, 8N1, no flow control.
inline constexpr qint32 kBaudRate = 1200;

// The kinds an open can fail in, each with its own status text.
enum class OpenFailure {
    None,               // opened
    AccessDenied,       // "Access is denied."
    InvalidProperties,  // "Invalid properties."
    InvalidName,        // "Invalid name."
    AlreadyOpen,        // "Port is open."
    InvalidState,       // "an invalid state."
};

// The kind of a failed QSerialPort::open() from the port's error code.
OpenFailure classifyOpenError(QSerialPort::SerialPortError error);
// The status line's text for a failed open (empty for OpenFailure::None).
QString openFailureText(OpenFailure failure);

// The window's one serial port. Reads what arrives as soon as it arrives and
// hands it on whole, one chunk per readyRead, on the thread that owns the
// object. When the decoder goes away while the port is open (the device is
// unplugged, the far end of a pseudo-terminal closes) the port is closed at
// the first read error and connectionLost() tells the window.
class KeyPort : public QObject {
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
    OpenFailure open(const QString& name);
    // Closes the port; does nothing when it is not open.
    void close();
    bool isOpen() const { return port_.isOpen(); }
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

// Passes received text on in order, at once while it comes at keying pace.
// Text that comes faster, within `interval` of the last hand-over (a burst
// from a pseudo-terminal or from a decoder emptying its buffer), waits and
// goes on in one piece when the interval ends: each hand-over re-lays out
// the input box's paragraph, so a burst of many reads costs one layout per
// interval instead of one per read.
class ChunkBatcher : public QObject {
    Q_OBJECT

public:
    explicit ChunkBatcher(std::chrono::milliseconds interval, QObject* parent = nullptr);

    void add(const QString& text);
    // Hands on what waits, now (before the port closes).
    void flush();
    bool hasPending() const { return !pending_.isEmpty(); }
    // Characters waiting to be handed on.
    qsizetype pendingLength() const { return pending_.size(); }

signals:
    void ready(const QString& text);

private:
    void onInterval();

    QString pending_;
    QTimer interval_;
};

}  // namespace Serial
