// WaveBld::Wave: the recording of the current exercise, "deda.wav", written
// by the core and played through the platform's sound service.
#pragma once

#include <cstdint>
#include <string>

#include "wav.h"

namespace WaveBld {

class Wave {
public:
    using WAVHEADER = WaveBld::WAVHEADER;

    Wave();
    ~Wave();

    // Writes "deda.wav" atomically (WaveBld::saveWaveFile): on any failure
    // the previous file stays whole and `error` (when given) gets the reason.
    bool SaveWave(const std::int32_t* data, std::int32_t length, std::int32_t sampleRate,
                  std::string* error = nullptr);
    // Whether sounds can be played: loads the player at the first call.
    // False, with the reason in `error` (when given), when it cannot be.
    static bool PlayerReady(std::string* error = nullptr);
    // Loads the player's libraries ahead of the first play, on any thread.
    static void PreloadPlayer();
    // Starts playing what "deda.wav" holds now and returns at once; replaces
    // a sound that is playing. A missing or unplayable file plays nothing,
    // and so does a program whose player cannot be loaded (see PlayerReady).
    void PlayWave();
    // Stops whatever this process plays; does nothing when nothing plays.
    void StopWave();
};

}  // namespace WaveBld
