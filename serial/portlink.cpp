// The window's side of the serial port: status texts, the module, the batcher.
#include "portlink.h"

#include <utility>

#include "modules.h"

namespace Serial {

QString openFailureText(OpenFailure failure) {
    switch (failure) {
        case OpenFailure::None:
            return {};
        case OpenFailure::AccessDenied:
            return QStringLiteral("Access is denied.");
        case OpenFailure::InvalidProperties:
            return QStringLiteral("Invalid properties.");
        case OpenFailure::InvalidName:
            return QStringLiteral("Invalid name.");
        case OpenFailure::AlreadyOpen:
            return QStringLiteral("Port is open.");
        case OpenFailure::InvalidState:
            return QStringLiteral("an invalid state.");
    }
    return QStringLiteral("an invalid state.");
}

PortModule* portModule(QString* error) {
    static QString failure;
    static PortModule* const module = [] {
        QObject* plugin = Modules::load("morvik-serialport.so", &failure);
        auto* entry = qobject_cast<PortModule*>(plugin);
        if (plugin && !entry)
            failure = QStringLiteral("the serial port module is not one of this program's.");
        return entry;
    }();
    if (!module) *error = failure;
    return module;
}

ChunkBatcher::ChunkBatcher(std::chrono::milliseconds interval, QObject* parent) : QObject(parent) {
    interval_.setSingleShot(true);
    interval_.setInterval(interval);
    connect(&interval_, &QTimer::timeout, this, &ChunkBatcher::onInterval);
}

void ChunkBatcher::add(const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    if (interval_.isActive()) {
        pending_ += text;
        return;
    }
    interval_.start();
    emit ready(text);
}

void ChunkBatcher::flush() {
    if (!pending_.isEmpty()) {
        emit ready(std::exchange(pending_, QString()));
    }
}

void ChunkBatcher::onInterval() {
    if (!pending_.isEmpty()) {
        interval_.start();  // still a burst: the next text waits again
        flush();
    }
}

}  // namespace Serial
