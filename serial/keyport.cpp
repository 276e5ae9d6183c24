// The key decoder's serial port.
#include "keyport.h"

#include <QSerialPortInfo>

#include <string_view>

namespace Serial {

// How a failed open reads in the status line, by what Linux reports.
// clang-format off
//
//   cause                                    QSerialPort error          status text
//   ---------------------------------------  -------------------------  ---------------------
//   held by another process (its lock        PermissionError            "Access is denied."
//   file); no permission (EACCES, EPERM,
//   EBUSY)
//   a setting the port rejects               (none of its own)          "Invalid properties."
//   not a tty: /dev/null, a regular file,    UnsupportedOperationError  "Invalid name."
//   a directory, the empty name (ENOTTY,
//   EINVAL)
//   this object is open already              OpenError                  "Port is open."
//   no such path (ENOENT, ENODEV), a device  DeviceNotFoundError,       "an invalid state."
//   that fails to open (EIO), anything else  ResourceError, UnknownError
//
// clang-format on
// A rejected setting has no error of its own: the settings are fixed at 1200
// 8N1, which every tty takes, and a refusal from tcsetattr (EINVAL) comes
// back as UnsupportedOperationError, indistinguishable from "not a tty".
// Not a tty is "a device of a kind the serial service does not support",
// hence the name is invalid; a port that does not exist is "any other
// failure", hence the invalid state (and the window empties its list).
OpenFailure classifyOpenError(QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::NoError:
            return OpenFailure::None;
        case QSerialPort::PermissionError:
            return OpenFailure::AccessDenied;
        case QSerialPort::UnsupportedOperationError:
            return OpenFailure::InvalidName;
        case QSerialPort::OpenError:
            return OpenFailure::AlreadyOpen;
        default:
            return OpenFailure::InvalidState;
    }
}

KeyPort::KeyPort(QObject* parent) : QObject(parent) {
    port_.setBaudRate(kBaudRate);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    connect(&port_, &QSerialPort::readyRead, this, &KeyPort::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &KeyPort::onError);
}

KeyPort::~KeyPort() {
    // Nothing the port says while it closes may reach a half-destroyed object.
    port_.disconnect(this);
    port_.close();
}

QStringList KeyPort::availablePortNames() {
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        names.append(info.portName());
    }
    return names;
}

OpenFailure KeyPort::open(const QString& name) {
    if (!port_.isOpen()) {
        port_.setPortName(name);
    }
    if (!port_.open(QIODevice::ReadOnly)) {
        const OpenFailure failure = classifyOpenError(port_.error());
        port_.clearError();
        // A failure with no error code of its own is still a failure.
        return failure == OpenFailure::None ? OpenFailure::InvalidState : failure;
    }
    // Opening a tty raises DTR and RTS; the decoder's line keeps them low.
    // A device without modem lines (a pseudo-terminal) refuses both, which
    // is harmless: there is nothing to lower.
    port_.setDataTerminalReady(false);
    port_.setRequestToSend(false);
    port_.clearError();
    decoder_.reset();
    return OpenFailure::None;
}

void KeyPort::close() {
    port_.close();
    port_.clearError();
}

void KeyPort::onReadyRead() {
    const QByteArray bytes = port_.readAll();
    const QString chunk = QString::fromLatin1(decoder_.decode(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    if (!chunk.isEmpty()) {
        emit dataReceived(chunk);
    }
}

void KeyPort::onError(QSerialPort::SerialPortError error) {
    // A read that fails on an open port does not heal: Qt would report it
    // again on every turn of the event loop, so the port is closed now.
    if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) &&
        port_.isOpen()) {
        port_.close();
        emit connectionLost();
    }
}

}  // namespace Serial
