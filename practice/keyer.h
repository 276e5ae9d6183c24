// The practice keyer: sends a sendable text (practice/text.h) as Morse tone
// samples at any sample rate, with Farnsworth or extra spacing, a raised-
// cosine keying ramp, a volume and white noise, in blocks as the text comes.
// Plain C++, no Qt, no I/O.
//
// Timing, in samples at `sampleRate` (each rounded to the nearest sample):
//   dot = dotMs, dash = 3 dots, the gap inside a character = 1 dot;
//   between characters 3 dots, between words 7 dots; with Farnsworth spacing
//   at an overall speed of W wpm and a character speed of c = 1200 / dotMs
//   wpm, the spacing of a word lasts t = (60c - 37.2W) / (cW) seconds (the
//   ARRL formula): 3t/19 between characters and 7t/19 between words;
//   --char-space and --word-space add whole or part dots to those gaps.
// A file starts and ends with a word gap of silence. Each element is keyed
// for its full length, fading in over its first `fade` samples and out over
// its last.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "alphabet.h"

namespace Practice {

struct KeyerSettings {
    std::int32_t sampleRate = 8000;  // samples per second
    double dotMs = 60.0;             // dot length
    double frequencyHz = 700.0;      // pitch
    double farnsworthWpm = 0.0;      // overall speed; 0: gaps at the character speed
    double extraCharDots = 0.0;      // added to every gap between characters
    double extraWordDots = 0.0;      // added to every gap between words
    double fadeMs = 2.0;             // keying ramp
    double volumeDb = 0.0;           // peak level, at most 0 (full scale)
    bool noise = false;              // add white noise
    double snrDb = 20.0;             // tone power while keyed against the noise's power
    std::uint64_t noiseSeed = 1;
    // Where a character has a code in more than one alphabet, the one sent.
    Alphabet::Name alphabet = Alphabet::kDefault;
};

// The lengths the settings give, in samples.
struct KeyerTiming {
    std::int64_t dot = 0;
    std::int64_t dash = 0;
    std::int64_t elementGap = 0;
    std::int64_t charGap = 0;
    std::int64_t wordGap = 0;
    std::int64_t fade = 0;
};

// The character speed of a dot length, in wpm (PARIS: 50 dots a word).
inline double characterWpm(double dotMs) { return 1200.0 / dotMs; }

KeyerTiming timingOf(const KeyerSettings& s);

class Keyer {
public:
    // Where the samples go, a block at a time; returns false to stop.
    using SampleSink = std::function<bool(const std::int16_t* samples, std::size_t count)>;

    // A keyer that only counts (no sink): feed the text to learn its length.
    explicit Keyer(const KeyerSettings& settings);
    Keyer(const KeyerSettings& settings, SampleSink sink);
    ~Keyer();
    Keyer(const Keyer&) = delete;
    Keyer& operator=(const Keyer&) = delete;

    // Sends the next piece of the sendable text (text.h; a unit may be cut
    // between pieces). False once the sink has refused.
    bool feed(std::string_view text);
    // Ends the recording (the closing silence) and hands on what is left.
    bool finish();

    // Samples made (or counted) so far.
    std::int64_t samples() const { return samples_; }
    const KeyerTiming& timing() const { return timing_; }
    // Peak amplitude of the tone's steady part and the noise's standard deviation.
    double toneAmplitude() const { return amplitude_; }
    double noiseSigma() const { return sigma_; }

private:
    void silence(std::int64_t n);
    void tone(bool dash);
    void put(const float* values, std::size_t n);
    void putPcm(const std::int16_t* values, std::size_t n);
    void flush();
    void send(std::string_view pattern);
    std::string_view codeOf(const std::string& unit);

    KeyerSettings settings_;
    KeyerTiming timing_;
    SampleSink sink_;
    bool counting_;
    bool ok_ = true;
    std::int64_t samples_ = 0;
    std::int64_t pendingSilence_ = 0;
    bool sentChar_ = false;
    bool gapPending_ = false;
    double amplitude_ = 0.0;
    double sigma_ = 0.0;
    std::vector<float> dotWave_;
    std::vector<float> dashWave_;
    std::vector<std::int16_t> dotPcm_;  // the same as samples, when there is no noise
    std::vector<std::int16_t> dashPcm_;
    std::vector<float> noiseTable_;  // Gaussian values, picked at random
    std::uint64_t noiseState_ = 0;
    std::vector<std::int16_t> block_;
    std::size_t used_ = 0;
    std::string unit_;  // a unit cut off at the end of the last piece
    std::unordered_map<std::string, std::string> codes_;  // of the units beyond the trainer's
};

}  // namespace Practice
