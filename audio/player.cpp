// Finding the player module, once.
#include "player.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include "modules.h"
#include "playermodule.h"

namespace WaveBld::player {

namespace {

PlayerModule* loaded = nullptr;

PlayerModule* module(QString* error) {
    static QString failure;
    static PlayerModule* const entry = [] {
        QObject* plugin = Modules::load("morvik-player.so", &failure);
        auto* player = qobject_cast<PlayerModule*>(plugin);
        if (plugin && !player)
            failure = QStringLiteral("the player module is not one of this program's.");
        return player;
    }();
    if (!entry && error) *error = failure;
    loaded = entry;
    return entry;
}

}  // namespace

void preload() { Modules::preload("morvik-player.so"); }

bool ready(QString* error) {
    if (!QCoreApplication::instance()) {
        if (error) *error = QStringLiteral("there is no application object.");
        return false;
    }
    return module(error) != nullptr;
}

void play(const QString& path) {
    if (!QCoreApplication::instance()) return;
    if (PlayerModule* player = module(nullptr)) player->play(path);
}

void stop() {
    if (loaded) loaded->stop();
}

}  // namespace WaveBld::player
