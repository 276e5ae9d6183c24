// The keying tone synthesiser: renders a text as Morse tone samples
// (16-bit values held in 32-bit ints, 4000 samples per second).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QString;

namespace SoundBld {

class Sound {
public:
    std::vector<std::int32_t> samples;  // produced so far; each in the 16-bit range
    char curChar = 0;                   // the text character being rendered
    std::string pattern;                // its Morse pattern
    double phase = 0.0;                 // oscillator phase in radians, never wrapped
    std::int32_t pointLen = 0;          // dot length, samples
    std::int32_t dashLen = 0;           // dash length, samples
    std::int32_t wordGap = 0;           // silence for a space, samples
    std::int32_t charGap = 0;           // extra silence between characters, samples
    std::int32_t rampLen = 0;           // fade length, samples
    std::int32_t ampStep = 0;           // envelope change per fade sample
    std::int32_t rampMs = 2;            // fade duration, ms
    std::int16_t amplitude = 32767;     // peak of a tone's steady part
    std::int32_t sampleRate = 4000;     // samples per second

    Sound();
    ~Sound();

    // Renders the prefix, the first `sizeTxt` characters of `cwData` and the
    // end pattern into `samples`. Pure: no I/O. Reads only cwData[0..sizeTxt-1];
    // past the end counts as "not a space".
    void Render(const char* cwData, std::int32_t sizeTxt, std::int32_t point_ms,
                std::int32_t frequency);

    // The number of samples Render produces for these arguments, computed from
    // the lengths alone (64-bit: a long text at a slow speed may not fit 32).
    std::int64_t SampleCount(const char* cwData, std::int32_t sizeTxt, std::int32_t point_ms) const;

    // Render, then write the samples to "deda.wav" (WaveBld::Wave::SaveWave);
    // `samples` is empty afterwards. Returns whether the file was written;
    // on failure `error` (when given) gets the reason.
    bool SoundGen(const char* cwData, std::int32_t sizeTxt, std::int32_t point_ms,
                  std::int32_t frequency, QString* error = nullptr);
};

}  // namespace SoundBld
