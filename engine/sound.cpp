// The keying tone synthesiser: Morse text to 16-bit tone samples, no I/O.
#include "sound.h"

#include <cassert>
#include <cmath>
#include <string_view>

#include "morse.h"

namespace SoundBld {

namespace {

// The lengths that follow from the dot length. All 32-bit signed integer
// arithmetic with truncating division, in the order the recording depends on.
struct Lengths {
    std::int32_t pointLen;
    std::int32_t dashLen;
    std::int32_t rampLen;
    std::int32_t ampStep;
    std::int32_t wordGap;
    std::int32_t charGap;
    std::int16_t peak;       // amplitude reduced to a whole number of steps
    std::int32_t fadeCount;  // samples in each fade: peak / ampStep
};

Lengths lengthsOf(std::int32_t sampleRate, std::int32_t point_ms, std::int32_t rampMs,
                  std::int16_t amplitude) {
    Lengths l{};
    l.pointLen = sampleRate * point_ms / 1000;
    l.dashLen = l.pointLen * 3;
    l.rampLen = rampMs * sampleRate / 1000;
    l.ampStep = amplitude / l.rampLen;
    l.wordGap = l.pointLen * 6;
    l.charGap = l.pointLen * 2;
    l.peak = static_cast<std::int16_t>(l.ampStep * (amplitude / l.ampStep));
    l.fadeCount = l.peak == 0 ? 0 : l.peak / l.ampStep;
    return l;
}

// Samples of one tone of nominal length `len`: the two fades always, the
// steady part only where the nominal length leaves room for it.
std::int64_t toneLength(const Lengths& l, std::int32_t len) {
    const std::int32_t steady = len - 2 * l.rampLen;
    return 2 * std::int64_t{l.fadeCount} + (steady > 0 ? steady : 0);
}

// Samples of one pattern: each element's tone and one dot of silence.
std::int64_t patternLength(const Lengths& l, std::string_view pattern) {
    std::int64_t n = 0;
    for (char element : pattern) {
        n += toneLength(l, element == '.' ? l.pointLen : l.dashLen) + l.pointLen;
    }
    return n;
}

// The character after position i, or "not a space" past the end.
char nextChar(const char* cwData, std::int32_t sizeTxt, std::int32_t i) {
    return i + 1 < sizeTxt ? cwData[i + 1] : '\0';
}

// Writes tones into a buffer already filled with zeros, so silences only move
// the write position. Keeps the oscillator's phase across tones.
class Writer {
public:
    Writer(std::int32_t* out, const Lengths& l, double& phase, std::int32_t frequency,
           std::int32_t sampleRate)
        : out_(out), l_(l), phase_(phase), frequency_(frequency), sampleRate_(sampleRate) {}

    void silence(std::int32_t n) { out_ += n; }
    const std::int32_t* position() const { return out_; }

    void pattern(std::string_view p) {
        for (char element : p) {
            tone(element == '.' ? l_.pointLen : l_.dashLen);
            silence(l_.pointLen);
        }
    }

private:
    // One sample: advance the phase, then the sine at envelope value a.
    void sample(std::int32_t a) {
        phase_ = ((static_cast<double>(frequency_ * 2)) * 3.141592653589793) / sampleRate_ + phase_;
        const auto v = static_cast<std::int32_t>(std::sin(phase_) * a);  // truncates toward zero
        *out_++ = static_cast<std::int16_t>(v);
    }

    void tone(std::int32_t len) {
        std::int32_t a = 0;
        for (std::int32_t k = 0; k < l_.fadeCount; ++k, a += l_.ampStep) sample(a);
        for (std::int32_t k = len - 2 * l_.rampLen; k > 0; --k) sample(l_.peak);
        a = l_.peak;
        for (std::int32_t k = 0; k < l_.fadeCount; ++k, a -= l_.ampStep) sample(a);
    }

    std::int32_t* out_;
    const Lengths& l_;
    double& phase_;
    const std::int32_t frequency_;
    const std::int32_t sampleRate_;
};

}  // namespace

Sound::Sound() = default;
Sound::~Sound() = default;

std::int64_t Sound::SampleCount(const char* cwData, std::int32_t sizeTxt,
                                std::int32_t point_ms) const {
    const Lengths l = lengthsOf(sampleRate, point_ms, rampMs, amplitude);
    std::int64_t n = 0;
    for (std::string_view p : bgnTx) n += patternLength(l, p) + l.charGap;
    n += l.wordGap;
    for (std::int32_t i = 0; i < sizeTxt; ++i) {
        if (cwData[i] == ' ') {
            n += l.wordGap;
            continue;
        }
        const std::string_view p = patternOf(cwData[i]);
        if (p.empty()) continue;
        n += patternLength(l, p);
        if (nextChar(cwData, sizeTxt, i) != ' ') n += l.charGap;
    }
    n += l.wordGap;
    n += patternLength(l, endPattern);
    return n;
}

void Sound::Render(const char* cwData, std::int32_t sizeTxt, std::int32_t point_ms,
                   std::int32_t frequency) {
    const Lengths l = lengthsOf(sampleRate, point_ms, rampMs, amplitude);
    pointLen = l.pointLen;
    dashLen = l.dashLen;
    rampLen = l.rampLen;
    ampStep = l.ampStep;
    wordGap = l.wordGap;
    charGap = l.charGap;
    amplitude = l.peak;

    // The exact length is known beforehand: one allocation, zeros for every
    // silence, and the tones written in place.
    samples.assign(static_cast<std::size_t>(SampleCount(cwData, sizeTxt, point_ms)), 0);
    Writer w(samples.data(), l, phase, frequency, sampleRate);

    for (std::string_view p : bgnTx) {
        pattern.assign(p);
        w.pattern(p);
        w.silence(charGap);
    }
    w.silence(wordGap);

    for (std::int32_t i = 0; i < sizeTxt; ++i) {
        curChar = cwData[i];
        if (curChar == ' ') {
            w.silence(wordGap);
            continue;
        }
        const std::string_view p = patternOf(curChar);
        if (p.empty()) continue;  // not in the table: no tone and no gap
        pattern.assign(p);
        w.pattern(p);
        if (nextChar(cwData, sizeTxt, i) != ' ') w.silence(charGap);
    }

    w.silence(wordGap);
    pattern.assign(endPattern);
    w.pattern(endPattern);
    assert(w.position() == samples.data() + samples.size());
}

}  // namespace SoundBld
