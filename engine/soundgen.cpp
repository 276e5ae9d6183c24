// SoundGen: render the text and hand the samples to the WAV writer.
#include <utility>
#include <vector>

#include "sound.h"
#include "wav.h"

namespace SoundBld {

bool Sound::SoundGen(const char* cwData, std::int32_t sizeTxt, std::int32_t point_ms,
                     std::int32_t frequency, std::string* error) {
    if (!Accepts(cwData, sizeTxt, point_ms, frequency)) {
        if (error) *error = "the speed or pitch is outside what the synthesiser accepts";
        return false;
    }
    if (SampleCount(cwData, sizeTxt, point_ms) > WaveBld::kMaxWavSamples) {
        if (error) *error = "the recording is too long for a WAV file";
        return false;
    }
    Render(cwData, sizeTxt, point_ms, frequency);
    // The block handed over is the rendered buffer itself; `samples` is empty
    // from here on and the block goes when this call ends.
    const std::vector<std::int32_t> block = std::exchange(samples, {});
    return WaveBld::saveWaveFile(WaveBld::kWaveFileName, block.data(),
                                 static_cast<std::int32_t>(block.size()), sampleRate, error);
}

}  // namespace SoundBld
