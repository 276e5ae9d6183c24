// Test signals for the listening decoder: Morse keyed with a human fist
// (element and gap lengths varied at random around their nominal values, the
// speed drifting within a line), at any pitch, with white noise at a chosen
// signal-to-noise ratio; the engine's own renders as samples; WAV files;
// the character error rate. Plain C++, no Qt.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace Fist {

struct Style {
    double wpm = 20.0;           // nominal speed: a dot is 1200 / wpm ms
    double hz = 700.0;           // pitch at the start
    double hzDrift = 0.0;        // the pitch moves by this much, evenly, by the end
    int sampleRate = 4000;       // samples per second
    double elementSpread = 0.0;  // each dot and dash is (1 +- spread) times its length, uniform
    double gapSpread = 0.0;      // each gap is (1 +- spread) times its length, uniform
    double drift = 0.0;  // the speed swings by +- drift over each line (a sine, kLineChars long)
    // Tone power while keyed over the noise power in 0..sampleRate/2, dB;
    // infinity: no noise.
    double snrDb = std::numeric_limits<double>::infinity();
    double amplitude = 0.0;  // peak of the tone, full scale 1; 0: 0.5, less with noise
    double rampMs = 4.0;     // rise and fall of each element
    double leadMs = 500.0;   // silence before the first element
    double tailMs = 1000.0;  // silence after the last
    std::uint32_t seed = 1;
};

inline constexpr int kLineChars = 50;  // characters over which the speed swings once

struct Keyed {
    std::vector<float> samples;          // full scale +-1, not clipped
    std::string sent;                    // the text as keyed: keys and single spaces
    std::vector<std::int64_t> charEnds;  // per character of `sent` that is not a space:
                                         // the sample where its last element ends
};

// Keys `text` (upper-case keys of the Morse table; a run of spaces is one
// word gap; anything else is skipped) in `style`.
Keyed key(std::string_view text, const Style& style);

// The ills of a band, put on keyed samples at `rate` samples/s: a fade
// (QSB) of `db` at `hz` over the whole (noise included, as a receiver's AGC
// fades both); a second station keyed with `other` (its pitch, level and
// seed already set) mixed in; mains hum at `hz` (odd harmonics to the 19th)
// `db` below `amplitude`.
void fade(std::vector<float>* x, double hz, double db, int rate);
void addQrm(std::vector<float>* x, std::string_view text, const Style& other);
void addHum(std::vector<float>* x, double amplitude, double db, double hz, int rate);
// Steady white noise over the whole of `x` (at the style's 4000 samples/s),
// at `snrDb` for a tone of `amplitude`, from `seed`.
void addNoise(std::vector<float>* x, double snrDb, double amplitude, std::uint32_t seed);

// The engine's render of `text` (prefix, text, end pattern) at `pointMs` and
// `hz`, 4000 samples/s, as full-scale floats.
std::vector<float> engineRender(std::string_view text, int pointMs, int hz);
// What a decoder should read from that render: "VVV= ", the text's keys with
// runs of spaces as one space, "+" for the end pattern (.-.-.).
std::string engineReading(std::string_view text);

// 16-bit mono PCM WAV; samples clipped to full scale. Returns false with
// `error` set when the file cannot be written.
bool writeWav(const std::string& path, const std::vector<float>& samples, int sampleRate,
              std::string* error = nullptr);
std::vector<std::int16_t> toInt16(const std::vector<float>& samples);

// Upper case, line breaks as spaces, runs of spaces as one, no space at either end.
std::string normalized(std::string_view text);
// Edit distance between the two normalised texts, in characters (a prosign
// in angle brackets is one), over the length of `sent`.
double charErrorRate(std::string_view sent, std::string_view decoded);

}  // namespace Fist
