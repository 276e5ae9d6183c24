// Writing "deda.wav" through the core and playing it.
#include "wave.h"

#include <QDir>
#include <QString>

#include "player.h"

namespace WaveBld {

Wave::Wave() = default;
Wave::~Wave() = default;

bool Wave::SaveWave(const std::int32_t* data, std::int32_t length, std::int32_t sampleRate,
                    std::string* error) {
    return saveWaveFile(kWaveFileName, data, length, sampleRate, error);
}

bool Wave::PlayerReady(std::string* error) {
    QString why;
    // Copies the player's reason into `error` only on failure and only when the caller passed
    // somewhere to put it.
    if (player::ready(&why)) return true;
    if (error) *error = why.toStdString();
    return false;
}

void Wave::PreloadPlayer() { player::preload(); }

void Wave::PlayWave() {
    // Resolves the same name SaveWave writes against the current directory at the moment of
    // playing, so the two calls must agree on that directory.
    player::play(QDir::current().absoluteFilePath(QString::fromLatin1(kWaveFileName)));
}

void Wave::StopWave() { player::stop(); }

}  // namespace WaveBld
