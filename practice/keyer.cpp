// The practice keyer: sendable text to tone samples at any rate and spacing.
#include "keyer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "morse.h"

namespace Practice {

namespace {

constexpr std::size_t kBlock = 16384;  // samples handed on at a time
constexpr std::size_t kNoiseTable = 1 << 16;

std::int64_t samplesOf(double seconds, std::int32_t rate) { return std::llround(seconds * rate); }

// splitmix64: a small, fast random source for the noise.
std::uint64_t nextRandom(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::int16_t clip(float v) {
    return static_cast<std::int16_t>(std::lrint(std::clamp(v, -32767.0f, 32767.0f)));
}

}  // namespace

KeyerTiming timingOf(const KeyerSettings& s) {
    KeyerTiming t;
    const double dotSeconds = s.dotMs / 1000.0;
    t.dot = samplesOf(dotSeconds, s.sampleRate);
    t.dash = 3 * t.dot;
    t.elementGap = t.dot;
    if (s.farnsworthWpm > 0) {
        const double c = characterWpm(s.dotMs);
        const double w = s.farnsworthWpm;
        const double spacing = (60.0 * c - 37.2 * w) / (c * w);  // seconds per word
        t.charGap = samplesOf(3.0 * spacing / 19.0, s.sampleRate);
        t.wordGap = samplesOf(7.0 * spacing / 19.0, s.sampleRate);
    } else {
        t.charGap = 3 * t.dot;
        t.wordGap = 7 * t.dot;
    }
    t.charGap += std::llround(s.extraCharDots * static_cast<double>(t.dot));
    t.wordGap += std::llround(s.extraWordDots * static_cast<double>(t.dot));
    t.fade = std::min(samplesOf(s.fadeMs / 1000.0, s.sampleRate), t.dot / 2);
    return t;
}

Keyer::Keyer(const KeyerSettings& settings) : settings_(settings), counting_(true) {
    timing_ = timingOf(settings_);
    pendingSilence_ = timing_.wordGap;
}

Keyer::Keyer(const KeyerSettings& settings, SampleSink sink)
    : settings_(settings), sink_(std::move(sink)), counting_(false) {
    timing_ = timingOf(settings_);
    pendingSilence_ = timing_.wordGap;
    block_.resize(kBlock);

    // The peak is shared by the tone and the noise: the tone's amplitude
    // plus four standard deviations of noise reach it, so the noise is
    // hardly ever clipped.
    const double peak = 32767.0 * std::pow(10.0, std::min(settings_.volumeDb, 0.0) / 20.0);
    if (settings_.noise) {
        const double ratio = std::sqrt(2.0 * std::pow(10.0, settings_.snrDb / 10.0));  // A / sigma
        amplitude_ = peak / (1.0 + 4.0 / ratio);
        sigma_ = amplitude_ / ratio;
        // Gaussian values by Box-Muller, then drawn at random while rendering.
        noiseState_ = settings_.noiseSeed;
        noiseTable_.resize(kNoiseTable);
        for (std::size_t k = 0; k < kNoiseTable; k += 2) {
            const double u1 = (static_cast<double>(nextRandom(noiseState_) >> 11) + 1.0) * 0x1p-53;
            const double u2 = static_cast<double>(nextRandom(noiseState_) >> 11) * 0x1p-53;
            const double r = std::sqrt(-2.0 * std::log(u1)) * sigma_;
            noiseTable_[k] = static_cast<float>(r * std::cos(2.0 * std::numbers::pi * u2));
            noiseTable_[k + 1] = static_cast<float>(r * std::sin(2.0 * std::numbers::pi * u2));
        }
    } else {
        amplitude_ = peak;
    }

    // Every element starts at the same phase, half a sample in, so a dot and
    // a dash are the same samples each time and are made once.
    auto wave = [&](std::int64_t length) {
        std::vector<float> w(static_cast<std::size_t>(length));
        const double step = 2.0 * std::numbers::pi * settings_.frequencyHz / settings_.sampleRate;
        for (std::int64_t k = 0; k < length; ++k) {
            double envelope = 1.0;
            const std::int64_t fromEnd = length - 1 - k;
            const std::int64_t edge = std::min(k, fromEnd);
            if (edge < timing_.fade) {
                envelope =
                    0.5 * (1.0 - std::cos(std::numbers::pi * (static_cast<double>(edge) + 0.5) /
                                          static_cast<double>(timing_.fade)));
            }
            w[static_cast<std::size_t>(k)] = static_cast<float>(
                amplitude_ * envelope * std::sin(step * (static_cast<double>(k) + 0.5)));
        }
        return w;
    };
    dotWave_ = wave(timing_.dot);
    dashWave_ = wave(timing_.dash);
    auto pcm = [](const std::vector<float>& w) {
        std::vector<std::int16_t> p(w.size());
        std::transform(w.begin(), w.end(), p.begin(), clip);
        return p;
    };
    dotPcm_ = pcm(dotWave_);
    dashPcm_ = pcm(dashWave_);
}

Keyer::~Keyer() = default;

void Keyer::flush() {
    if (ok_ && used_ > 0) ok_ = sink_(block_.data(), used_);
    used_ = 0;
}

void Keyer::put(const float* values, std::size_t n) {
    while (n > 0 && ok_) {
        if (used_ == kBlock) flush();
        const std::size_t k = std::min(n, kBlock - used_);
        std::int16_t* out = block_.data() + used_;
        if (settings_.noise) {
            const float* table = noiseTable_.data();
            std::uint64_t state = noiseState_;
            for (std::size_t i = 0; i < k; ++i) {
                const std::uint64_t r = nextRandom(state);
                const float v = values ? values[i] : 0.0f;
                out[i] = clip(v + table[r & (kNoiseTable - 1)]);
            }
            noiseState_ = state;
        } else {
            std::memset(out, 0, k * sizeof(std::int16_t));
        }
        used_ += k;
        n -= k;
        if (values) values += k;
    }
}

void Keyer::putPcm(const std::int16_t* values, std::size_t n) {
    while (n > 0 && ok_) {
        if (used_ == kBlock) flush();
        const std::size_t k = std::min(n, kBlock - used_);
        std::memcpy(block_.data() + used_, values, k * sizeof(std::int16_t));
        used_ += k;
        n -= k;
        values += k;
    }
}

void Keyer::silence(std::int64_t n) {
    if (n <= 0) return;
    samples_ += n;
    if (!counting_) put(nullptr, static_cast<std::size_t>(n));
}

void Keyer::tone(bool dash) {
    samples_ += dash ? timing_.dash : timing_.dot;
    if (counting_) return;
    if (settings_.noise) {
        const std::vector<float>& w = dash ? dashWave_ : dotWave_;
        put(w.data(), w.size());
    } else {
        const std::vector<std::int16_t>& p = dash ? dashPcm_ : dotPcm_;
        putPcm(p.data(), p.size());
    }
}

// The code of a unit the trainer's table does not hold, looked up once.
std::string_view Keyer::codeOf(const std::string& unit) {
    auto at = codes_.find(unit);
    if (at == codes_.end()) {
        const Alphabet::Encoded e = Alphabet::encode(unit, settings_.alphabet);
        std::string code;
        if (e.symbols.size() == 1) code = e.symbols.front().code;
        at = codes_.emplace(unit, std::move(code)).first;
    }
    return at->second;
}

void Keyer::send(std::string_view pattern) {
    if (pattern.empty()) return;  // the text is sendable; nothing else is sent
    if (sentChar_) pendingSilence_ += gapPending_ ? timing_.wordGap : timing_.charGap;
    gapPending_ = false;
    sentChar_ = true;
    bool first = true;
    for (const char element : pattern) {
        if (!first) pendingSilence_ += timing_.elementGap;
        first = false;
        silence(pendingSilence_);
        pendingSilence_ = 0;
        tone(element == '-');
    }
}

bool Keyer::feed(std::string_view text) {
    for (const char c : text) {
        if (!ok_) return false;
        const auto b = static_cast<unsigned char>(c);
        if (!unit_.empty()) {
            // A character of more than one byte, or a prosign up to its ">".
            unit_.push_back(c);
            if (unit_[0] == '<') {
                if (c == '>') {
                    send(codeOf(unit_));
                } else if (c != ' ' && unit_.size() <= 64) {
                    continue;
                }
            } else {
                const auto lead = static_cast<unsigned char>(unit_[0]);
                const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
                if ((b & 0xC0) == 0x80 && unit_.size() < length) continue;
                if ((b & 0xC0) == 0x80) send(codeOf(unit_));
            }
            unit_.clear();
            continue;
        }
        if (c == ' ') {
            gapPending_ = true;
            continue;
        }
        if (b >= 0x80 || c == '<') {
            if (b >= 0xC0 || c == '<') unit_.push_back(c);
            continue;
        }
        const std::string_view pattern = SoundBld::patternOf(c);
        send(pattern.empty() ? codeOf(std::string(1, c)) : pattern);
    }
    return ok_;
}

bool Keyer::finish() {
    silence(pendingSilence_ + timing_.wordGap);
    pendingSilence_ = 0;
    if (!counting_) flush();
    return ok_;
}

}  // namespace Practice
