// The sound player module's entry: the window loads it the first time a
// sound is to be played (see player.h), so that starting the window does not
// load Qt Multimedia and what it pulls in (libpulse, libsndfile and codecs).
#pragma once

#include <QtPlugin>

class QString;

namespace WaveBld {

class PlayerModule {
public:
    virtual ~PlayerModule() = default;
    // Plays the WAV file at `path` as it is now, replacing a sound that
    // plays; returns at once. A missing or bad file plays nothing.
    virtual void play(const QString& path) = 0;
    // Stops the sound at once; does nothing when nothing plays.
    virtual void stop() = 0;
};

}  // namespace WaveBld

#define MORVIK_PLAYER_MODULE_IID "org.example.morvik.PlayerModule/1"
Q_DECLARE_INTERFACE(WaveBld::PlayerModule, MORVIK_PLAYER_MODULE_IID)
