// The Morse decoder that listens to sound: sample blocks in, characters out.
// Plain C++, no I/O: the tool (live capture, files, a pseudo-terminal) and
// the tests all drive this one class.
//
// The chain, per input sample:
//   anti-alias FIR + decimation to a working rate of about 4000 samples/s
//   -> pitch tracker (averaged FFT spectrum, strongest peak in the band)
//   -> mixer to baseband at the tracked pitch, 1 ms sums
//   -> box filter as long as most of a dot (a filter matched to the dot)
//   -> envelope, adaptive threshold with hysteresis and a glitch guard
//   -> mark and space lengths -> timing by clustering (speed followed; in
//      noise the first dot from the keying's shape, see speed.h)
//   -> characters, word gaps, line breaks (in noise, the words are read
//      again whole from the mixer's sums: the likeliest marks, gaps and
//      codes at once, see sequence.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "timing.h"

namespace Listen {

inline constexpr double kMinWpm = 5.0;    // slowest speed followed
inline constexpr double kMaxWpm = 60.0;   // fastest speed followed
inline constexpr double kMinHz = 100.0;   // lowest pitch accepted in settings
inline constexpr double kMaxHz = 3000.0;  // highest pitch accepted in settings
// The signal is called lost after this long without a tone.
inline constexpr double kNoSignalSeconds = 5.0;

struct Settings {
    double sampleRate = 4000.0;  // input samples per second
    double minHz = 300.0;        // the pitch is searched in [minHz, maxHz]
    double maxHz = 1200.0;
    double pinnedHz = 0.0;   // > 0: listen at this pitch only, no search
    double startWpm = 20.0;  // the first speed assumed; then learned
    // Patterns are read as characters of this alphabet (codes overlap
    // between alphabets), or as prosigns.
    Alphabet::Name alphabet = Alphabet::kDefault;
};

// Empty when `s` can be decoded, else one line saying what is wrong (a sample
// rate below twice the highest pitch, a range out of bounds, ...).
std::string checkSettings(const Settings& s);

// What the readout line shows.
struct Readout {
    double levelDb = -120.0;  // input level, RMS over the last 0.1 s, dB full scale
    double pitchHz = 0.0;     // tracked pitch; 0 until a tone was found
    double wpm = 0.0;         // current speed estimate
    bool tone = false;        // a keyed tone is heard now (its spectral peak stands out)
    bool noSignal = false;    // no tone for kNoSignalSeconds (or since the start)
};

class Decoder {
public:
    // `settings` must pass checkSettings.
    explicit Decoder(const Settings& settings);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Samples at full scale +-1 (first channel only). Any block size.
    void feed(const float* samples, std::size_t count);
    void feed(const std::int16_t* samples, std::size_t count);
    // End of input: decodes what is still held (the last character).
    void finish();

    // The text decoded since the last call, UTF-8: upper-case characters of
    // the alphabet, prosigns in angle brackets ("<SK>"), '*' for a pattern
    // that is neither, ' ' for a word gap, '\n' after a long pause.
    std::string take();

    Readout readout() const;
    // Input samples fed so far.
    std::int64_t samplesFed() const;
    // After finish: the input ended inside a character (its tone still on),
    // so the last character may be wrong.
    bool endedInCharacter() const;
    // The sender's timing measured over everything decoded so far.
    Fist fist() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace Listen
