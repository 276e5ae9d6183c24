// The serial port module: the window loads it the first time it searches
// for ports or opens one, so that starting the window does not load Qt
// SerialPort and what it pulls in (libudev).
#include <QObject>
#include <QtPlugin>

#include "keyport.h"
#include "portlink.h"

namespace Serial {

class KeyPortModule : public QObject, public PortModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MORVIK_PORT_MODULE_IID)
    Q_INTERFACES(Serial::PortModule)

public:
    QStringList availablePortNames() override { return KeyPort::availablePortNames(); }

    Port* createPort(QObject* parent, PortHandlers handlers) override {
        auto* port = new KeyPort(parent);
        if (handlers.received) {
            connect(port, &KeyPort::dataReceived, port, std::move(handlers.received));
        }
        if (handlers.lost) connect(port, &KeyPort::connectionLost, port, std::move(handlers.lost));
        return port;
    }
};

}  // namespace Serial

#include "keyport_module.moc"
