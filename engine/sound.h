// The keying tone synthesiser: renders a text as Morse tone samples
// (16-bit values held in 32-bit ints, 4000 samples per second).
//
// Part of the Qt-free core (engine/ and text/): plain C++ that takes values
// and returns values. It must never include a Qt header or link a Qt library;
// the window and the tools are thin shells around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

    // The settings the synthesiser accepts; anything else is refused before
    // a sample is made (the window and the tools check narrower ranges):
    //   1 <= point_ms <= kMaxPointMs, 1 <= frequency < sampleRate / 2,
    //   1000 <= sampleRate <= kMaxSampleRate, 1 <= rampMs <= point_ms,
    //   1 <= amplitude, a finite phase, sizeTxt >= 0 and cwData not null when
    // sizeTxt > 0, and a dot and a fade of at least one sample each.
    static constexpr std::int32_t kMaxPointMs = 10000;
    static constexpr std::int32_t kMaxSampleRate = 192000;
    bool Accepts(const char* cwData, std::int32_t sizeTxt, std::int32_t point_ms,
                 std::int32_t frequency) const;

    // Renders the prefix, the first `sizeTxt` characters of `cwData` and the
    // end pattern into `samples`. Pure: no I/O. Reads only cwData[0..sizeTxt-1];
    // past the end counts as "not a space". Returns false, with `samples`
    // empty, for settings it does not accept.
    bool Render(const char* cwData, std::int32_t sizeTxt, std::int32_t point_ms,
                std::int32_t frequency);

    // The same samples as 16-bit little-endian bytes, handed to `sink` in
    // blocks as they are made (the whole recording is never held). Stops and
    // returns false when the sink does, or for settings it does not accept.
    using ByteSink = std::function<bool(const char* bytes, std::size_t size)>;
    bool RenderPcm16(const char* cwData, std::int32_t sizeTxt, std::int32_t point_ms,
                     std::int32_t frequency, const ByteSink& sink);

    // The number of samples Render produces for these arguments, computed from
    // the lengths alone (64-bit: a long text at a slow speed may not fit 32);
    // -1 for settings it does not accept.
    std::int64_t SampleCount(const char* cwData, std::int32_t sizeTxt, std::int32_t point_ms) const;

    // Render, then write the samples to "deda.wav" (WaveBld::saveWaveFile);
    // `samples` is empty afterwards. Returns whether the file was written;
    // on failure `error` (when given) gets the reason.
    bool SoundGen(const char* cwData, std::int32_t sizeTxt, std::int32_t point_ms,
                  std::int32_t frequency, std::string* error = nullptr);
};

}  // namespace SoundBld
