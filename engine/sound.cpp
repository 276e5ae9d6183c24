// The keying tone synthesiser: Morse text to 16-bit tone samples, no I/O.
#include "sound.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>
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

// Where the samples go: 32-bit values in a buffer already filled with zeros
// (silence only moves the write position), or 16-bit little-endian bytes in
// a block handed on whenever it is full.
class Int32Out {
public:
    explicit Int32Out(std::int32_t* out) : out_(out) {}
    void put(std::int16_t v) { *out_++ = v; }
    void silence(std::int64_t n) { out_ += n; }
    const std::int32_t* position() const { return out_; }

private:
    std::int32_t* out_;
};

class Pcm16Out {
public:
    explicit Pcm16Out(const Sound::ByteSink& sink) : sink_(sink) {}
    void put(std::int16_t v) {
        if (used_ == kBlock) flush();
        const auto u = static_cast<std::uint16_t>(v);
        block_[used_] = static_cast<char>(u & 0xff);
        block_[used_ + 1] = static_cast<char>(u >> 8);
        used_ += 2;
    }
    void silence(std::int64_t n) {
        while (n > 0) {
            if (used_ == kBlock) flush();
            const auto k = std::min<std::int64_t>(n, static_cast<std::int64_t>(kBlock - used_) / 2);
            std::memset(block_ + used_, 0, static_cast<std::size_t>(k) * 2);
            used_ += static_cast<std::size_t>(k) * 2;
            n -= k;
        }
    }
    // Hands on what is left; false once the sink has refused anything.
    bool finish() {
        flush();
        return ok_;
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;  // bytes, an even number
    void flush() {
        if (ok_ && used_ > 0) ok_ = sink_(block_, used_);
        used_ = 0;
    }
    const Sound::ByteSink& sink_;
    char block_[kBlock];
    std::size_t used_ = 0;
    bool ok_ = true;
};

// Renders tones and silences into `Out`, keeping the oscillator's phase
// across tones.
template <typename Out>
class Writer {
public:
    Writer(Out& out, const Lengths& l, double& phase, std::int32_t frequency,
           std::int32_t sampleRate)
        : out_(out), l_(l), phase_(phase), frequency_(frequency), sampleRate_(sampleRate) {}

    void silence(std::int32_t n) { out_.silence(n); }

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
        out_.put(static_cast<std::int16_t>(v));
    }

    void tone(std::int32_t len) {
        std::int32_t a = 0;
        for (std::int32_t k = 0; k < l_.fadeCount; ++k, a += l_.ampStep) sample(a);
        for (std::int32_t k = len - 2 * l_.rampLen; k > 0; --k) sample(l_.peak);
        a = l_.peak;
        for (std::int32_t k = 0; k < l_.fadeCount; ++k, a -= l_.ampStep) sample(a);
    }

    Out& out_;
    const Lengths& l_;
    double& phase_;
    const std::int32_t frequency_;
    const std::int32_t sampleRate_;
};

// The whole recording: prefix, text, closing silence and end pattern.
template <typename Out>
void renderAll(Sound& s, Writer<Out>& w, const char* cwData, std::int32_t sizeTxt) {
    for (std::string_view p : bgnTx) {
        s.pattern.assign(p);
        w.pattern(p);
        w.silence(s.charGap);
    }
    w.silence(s.wordGap);

    for (std::int32_t i = 0; i < sizeTxt; ++i) {
        s.curChar = cwData[i];
        if (s.curChar == ' ') {
            w.silence(s.wordGap);
            continue;
        }
        const std::string_view p = patternOf(s.curChar);
        if (p.empty()) continue;  // not in the table: no tone and no gap
        s.pattern.assign(p);
        w.pattern(p);
        if (nextChar(cwData, sizeTxt, i) != ' ') w.silence(s.charGap);
    }

    w.silence(s.wordGap);
    s.pattern.assign(endPattern);
    w.pattern(endPattern);
}

}  // namespace

Sound::Sound() = default;
Sound::~Sound() = default;

bool Sound::Accepts(const char* cwData, std::int32_t sizeTxt, std::int32_t point_ms,
                    std::int32_t frequency) const {
    if (sizeTxt < 0 || (sizeTxt > 0 && cwData == nullptr)) return false;
    if (sampleRate < 1000 || sampleRate > kMaxSampleRate) return false;
    if (point_ms < 1 || point_ms > kMaxPointMs) return false;
    if (frequency < 1 || frequency >= sampleRate / 2) return false;
    if (rampMs < 1 || rampMs > point_ms || amplitude < 1) return false;
    // The oscillator carries on from `phase`: a non-finite one makes every
    // sine NaN, and turning NaN into a sample is undefined.
    if (!std::isfinite(phase)) return false;
    const std::int32_t rampLen = rampMs * sampleRate / 1000;
    return sampleRate * point_ms / 1000 >= 1 && rampLen >= 1 && rampLen <= amplitude;
}

std::int64_t Sound::SampleCount(const char* cwData, std::int32_t sizeTxt,
                                std::int32_t point_ms) const {
    // The pitch plays no part in the length; any accepted one will do.
    if (!Accepts(cwData, sizeTxt, point_ms, 1)) return -1;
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

// Derives the lengths into the fields, as every render starts.
static Lengths deriveLengths(Sound& s, std::int32_t point_ms) {
    const Lengths l = lengthsOf(s.sampleRate, point_ms, s.rampMs, s.amplitude);
    s.pointLen = l.pointLen;
    s.dashLen = l.dashLen;
    s.rampLen = l.rampLen;
    s.ampStep = l.ampStep;
    s.wordGap = l.wordGap;
    s.charGap = l.charGap;
    s.amplitude = l.peak;
    return l;
}

bool Sound::Render(const char* cwData, std::int32_t sizeTxt, std::int32_t point_ms,
                   std::int32_t frequency) {
    samples.clear();
    if (!Accepts(cwData, sizeTxt, point_ms, frequency)) return false;
    // The exact length is known beforehand: one allocation, zeros for every
    // silence, and the tones written in place.
    const std::int64_t count = SampleCount(cwData, sizeTxt, point_ms);
    const Lengths l = deriveLengths(*this, point_ms);
    samples.assign(static_cast<std::size_t>(count), 0);
    Int32Out out(samples.data());
    Writer<Int32Out> w(out, l, phase, frequency, sampleRate);
    renderAll(*this, w, cwData, sizeTxt);
    assert(out.position() == samples.data() + samples.size());
    return true;
}

bool Sound::RenderPcm16(const char* cwData, std::int32_t sizeTxt, std::int32_t point_ms,
                        std::int32_t frequency, const ByteSink& sink) {
    samples.clear();
    if (!Accepts(cwData, sizeTxt, point_ms, frequency)) return false;
    const Lengths l = deriveLengths(*this, point_ms);
    auto out = std::make_unique<Pcm16Out>(sink);  // its block is too big for the stack
    Writer<Pcm16Out> w(*out, l, phase, frequency, sampleRate);
    renderAll(*this, w, cwData, sizeTxt);
    return out->finish();
}

}  // namespace SoundBld
