// SoundGen: render the text and hand the samples to the WAV writer.
#include <utility>
#include <vector>

#include <QString>

#include "sound.h"
#include "wave.h"

namespace SoundBld {

bool Sound::SoundGen(const char* cwData, std::int32_t sizeTxt, std::int32_t point_ms,
                     std::int32_t frequency, QString* error) {
    Render(cwData, sizeTxt, point_ms, frequency);
    // The block handed over is the rendered buffer itself; `samples` is empty
    // from here on and the block goes when this call ends.
    const std::vector<std::int32_t> block = std::exchange(samples, {});
    WaveBld::Wave wave;
    return wave.SaveWave(block.data(), static_cast<std::int32_t>(block.size()), sampleRate, error);
}

}  // namespace SoundBld
