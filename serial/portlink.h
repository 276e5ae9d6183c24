// The window's side of the key decoder's serial port: the status texts of a
// failed open, the port as the window uses it, and the batcher between the
// port and the input box. The port itself (Qt SerialPort) is a module,
// loaded the first time the window searches for ports or opens one.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtPlugin>

#include <chrono>
#include <functional>

namespace Serial {

// The kinds an open can fail in, each with its own status text.
enum class OpenFailure {
    None,               // opened
    AccessDenied,       // "Access is denied."
    InvalidProperties,  // "Invalid properties."
    InvalidName,        // "Invalid name."
    AlreadyOpen,        // "Port is open."
    InvalidState,       // "an invalid state."
};

// The status line's text for a failed open (empty for OpenFailure::None).
QString openFailureText(OpenFailure failure);

// One serial port, opened for reading with the decoder's settings.
class Port {
public:
    virtual ~Port() = default;
    // Opens `name` (a port name such as "ttyUSB0" or a path such as
    // "/dev/pts/3"). A port that is already open keeps its device and
    // reports AlreadyOpen.
    virtual OpenFailure open(const QString& name) = 0;
    // Closes the port; does nothing when it is not open.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

// What the port hands on, on the thread that made it.
struct PortHandlers {
    // One chunk as read and decoded; never empty.
    std::function<void(const QString&)> received;
    // The open port failed to read (the decoder went away) and was closed.
    std::function<void()> lost;
};

// The serial port module's entry.
class PortModule {
public:
    virtual ~PortModule() = default;
    // The serial ports the system reports now (names such as "ttyS0",
    // which open() accepts as they are).
    virtual QStringList availablePortNames() = 0;
    // A closed port, a child of `parent` (which deletes it).
    virtual Port* createPort(QObject* parent, PortHandlers handlers) = 0;
};

// The module, loaded on the first call; null with the reason in `error`
// when it cannot be loaded (then every later call fails the same way).
PortModule* portModule(QString* error);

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

#define MORVIK_PORT_MODULE_IID "org.example.morvik.PortModule/1"
Q_DECLARE_INTERFACE(Serial::PortModule, MORVIK_PORT_MODULE_IID)
