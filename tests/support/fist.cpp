// Human-fist Morse, noise, WAV files and the character error rate.
#include "fist.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "alphabet.h"
#include "morse.h"
#include "sound.h"

namespace Fist {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Keys text into `out`, one tone at a time.
class Keyer {
public:
    // The style and the output vector are held by reference, so both must outlive the Keyer.
    Keyer(const Style& s, std::vector<float>& out)
        : s_(s), out_(out), rng_(s.seed), uniform_(-1.0, 1.0) {
        amplitude_ = s.amplitude > 0 ? s.amplitude : 0.5;
        // With noise and no set amplitude, the tone is scaled so a peak plus 4.5 noise sigmas is
        // 1, sigma being amplitude times sqrt(0.5 / 10^(snr/10)); at 10 dB that factor is 0.224,
        // giving 1 / (1 + 1.006) = 0.499, while at 20 dB the result 0.759 is capped to 0.5.
        if (s.amplitude <= 0 && std::isfinite(s.snrDb)) {
            // Room for the noise: peaks of tone plus 4.5 sigma stay within full scale.
            amplitude_ = 1.0 / (1.0 + 4.5 * std::sqrt(0.5 / std::pow(10.0, s.snrDb / 10.0)));
            amplitude_ = std::min(amplitude_, 0.5);
        }
    }

    // Zeros appended, their count rounded through samples() like the tones.
    void silence(double ms) { out_.resize(out_.size() + samples(ms), 0.0f); }

    // Where the keying is, 0 to 1, for the pitch drift.
    void progress(double p) { progress_ = p; }

    void tone(double ms) {
        const std::size_t n = samples(ms);
        // Ramp length in samples, at least 1: the default 4 ms at 4000 samples/s is 16.
        const double ramp = std::max(1.0, s_.rampMs * s_.sampleRate / 1000.0);
        // Phase advance per sample; the pitch is fixed for a whole element, moved by hzDrift times
        // the progress set before it.
        const double step = 2 * kPi * (s_.hz + s_.hzDrift * progress_) / s_.sampleRate;
        for (std::size_t i = 0; i < n; ++i) {
            const double fromEdge =
                std::min<double>(static_cast<double>(i), static_cast<double>(n - 1 - i));
            const double env = fromEdge < ramp ? 0.5 - 0.5 * std::cos(kPi * fromEdge / ramp) : 1.0;
            out_.push_back(static_cast<float>(amplitude_ * env * std::sin(phase_)));
            // phase_ is never reset, so each element's sine starts where the last one stopped.
            phase_ += step;
        }
    }

    // A length varied by +- spread, uniform.
    double vary(double ms, double spread) { return ms * (1.0 + spread * uniform_(rng_)); }

    double amplitude() const { return amplitude_; }
    std::mt19937& rng() { return rng_; }

private:
    std::size_t samples(double ms) {
        // Whole samples, carrying the fractions so the timing does not creep.
        carry_ += ms * s_.sampleRate / 1000.0;
        // The fraction carries over: 0.375 ms at 4000/s is 1.5 samples, so the first call gives 1
        // and the second 2.
        const double whole = std::floor(carry_);
        carry_ -= whole;
        return static_cast<std::size_t>(whole);
    }

    const Style& s_;
    std::vector<float>& out_;
    std::mt19937 rng_;
    std::uniform_real_distribution<double> uniform_;
    double amplitude_ = 0.5;
    double phase_ = 0.0;
    double carry_ = 0.0;
    double progress_ = 0.0;
};

}  // namespace

void fade(std::vector<float>* x, double hz, double db, int rate) {
    // depth is the gain at the bottom of the fade: 20 dB gives 0.1, and the gain swings as a
    // raised cosine from 1 at sample 0 down to 0.1 and back, once per 1/hz seconds.
    const double depth = std::pow(10.0, -db / 20.0);
    for (std::size_t i = 0; i < x->size(); ++i) {
        const double phase = 2 * kPi * hz * static_cast<double>(i) / rate;
        (*x)[i] *= static_cast<float>(depth + (1 - depth) * 0.5 * (1 + std::cos(phase)));
    }
}

void addQrm(std::vector<float>* x, std::string_view text, const Style& other) {
    // The other station is keyed with its own lead, timing and seed; only the overlap is mixed in,
    // so samples of x past the end of q stay as they are and any of q past x is dropped.
    const std::vector<float> q = key(text, other).samples;
    for (std::size_t i = 0; i < x->size() && i < q.size(); ++i) (*x)[i] += q[i];
}

void addHum(std::vector<float>* x, double amplitude, double db, double hz, int rate) {
    // The hum's level is amplitude lowered by db: 0.5 at 40 dB gives 0.005.
    const double hum = amplitude * std::pow(10.0, -db / 20.0);
    for (std::size_t i = 0; i < x->size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0;
        // Odd harmonics 1 to 19 at 1/h, a truncated square-wave series; hum sets the fundamental's
        // level, and the sum's peak differs from it.
        for (int h = 1; h <= 20; h += 2) v += std::sin(2 * kPi * hz * h * t) / h;
        (*x)[i] += static_cast<float>(hum * v);
    }
}

void addNoise(std::vector<float>* x, double snrDb, double amplitude, std::uint32_t seed) {
    Style noise;
    noise.snrDb = snrDb;
    noise.amplitude = amplitude;
    noise.seed = seed;
    // Keying empty text yields only this lead silence, sized to cover x, plus the noise key() adds
    // for snrDb; with amplitude set, sigma follows that amplitude rather than a keyed tone's.
    noise.leadMs = 1000.0 * static_cast<double>(x->size()) / noise.sampleRate;
    noise.tailMs = 0;
    const std::vector<float> n = key("", noise).samples;
    for (std::size_t i = 0; i < x->size() && i < n.size(); ++i) (*x)[i] += n[i];
}

Keyed key(std::string_view text, const Style& style) {
    Keyed k;
    Keyer keyer(style, k.samples);
    keyer.silence(style.leadMs);
    // The keys and single spaces, without spaces at the ends.
    for (char c : text) {
        // A space is added only after a key, so leading spaces and runs collapse and unkeyable
        // characters are dropped: "  CQ   DE " becomes "CQ DE" once the trailing space is removed
        // below.
        if (c == ' ') {
            if (!k.sent.empty() && k.sent.back() != ' ') k.sent += ' ';
        } else if (!SoundBld::patternOf(c).empty()) {
            k.sent += c;
        }
    }
    while (!k.sent.empty() && k.sent.back() == ' ') k.sent.pop_back();

    // A random starting point on the speed swing, drawn from the seed before any timing, so each
    // seed gives its own swing.
    const double phase = 2 * kPi * std::uniform_real_distribution<double>(0, 1)(keyer.rng());
    int index = 0;
    for (std::size_t i = 0; i < k.sent.size(); ++i) {
        const char c = k.sent[i];
        // Spaces key nothing themselves; their gap is laid after the preceding character.
        if (c == ' ') continue;
        // index counts only keyed characters, so one swing spans kLineChars of them, spaces aside.
        const double speed = 1.0 + style.drift * std::sin(2 * kPi * index / kLineChars + phase);
        // At 20 wpm with no drift the dot is 60 ms; with drift 0.1 at the crest speed is 1.1 and
        // the dot 54.5 ms.
        const double dot = 1200.0 / (style.wpm * speed);
        ++index;
        // Progress is the position in sent, spaces included, so it stays below 1 and the last
        // character gets slightly less than the full hzDrift.
        keyer.progress(static_cast<double>(i) / static_cast<double>(k.sent.size()));
        const std::string_view pattern = SoundBld::patternOf(c);
        for (std::size_t e = 0; e < pattern.size(); ++e) {
            // A one-dot gap between elements, none before the first.
            if (e > 0) keyer.silence(keyer.vary(dot, style.gapSpread));
            keyer.tone(keyer.vary(pattern[e] == '.' ? dot : 3 * dot, style.elementSpread));
        }
        // Recorded before the following gap, so it marks where the last element's tone ends.
        k.charEnds.push_back(static_cast<std::int64_t>(k.samples.size()));
        if (i + 1 < k.sent.size()) {
            const bool word = k.sent[i + 1] == ' ';
            // No gap follows the last character; the tail comes instead. A word gap is 7 dots, a
            // letter gap 3.
            keyer.silence(keyer.vary((word ? 7 : 3) * dot, style.gapSpread));
        }
    }
    keyer.silence(style.tailMs);

    if (std::isfinite(style.snrDb)) {
        // A sine of peak A has mean power A²/2, and sigma puts the noise power snrDb below it:
        // amplitude 0.5 at 10 dB gives power 0.125 and sigma sqrt(0.0125) = 0.112.
        const double tonePower = keyer.amplitude() * keyer.amplitude() / 2.0;
        const double sigma = std::sqrt(tonePower / std::pow(10.0, style.snrDb / 10.0));
        std::normal_distribution<double> noise(0.0, sigma);
        // Noise covers lead and tail too, drawn from the same generator after all timing draws, so
        // the seed fixes both.
        for (float& x : k.samples) x += static_cast<float>(noise(keyer.rng()));
    }
    return k;
}

std::vector<float> engineRender(std::string_view text, int pointMs, int hz) {
    SoundBld::Sound sound;
    // The size is passed with the pointer, since a string_view need not end in a null.
    sound.Render(text.data(), static_cast<std::int32_t>(text.size()), pointMs, hz);
    std::vector<float> out(sound.samples.size());
    std::transform(sound.samples.begin(), sound.samples.end(), out.begin(),
                   [](std::int32_t v) { return static_cast<float>(v) / 32768.0f; });
    return out;
}

std::string engineReading(std::string_view text) {
    std::string keys;
    for (char c : text) {
        // Spaces are kept with the keys here and collapsed by normalized.
        if (c == ' ' || !SoundBld::patternOf(c).empty()) keys += c;
    }
    // The space before "+" keeps the end pattern a separate word after normalizing.
    return normalized("VVV= " + keys + " +");
}

std::vector<std::int16_t> toInt16(const std::vector<float>& samples) {
    std::vector<std::int16_t> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), [](float x) {
        return static_cast<std::int16_t>(
            std::lround(std::clamp(x * 32768.0f, -32768.0f, 32767.0f)));
    });
    return out;
}

bool writeWav(const std::string& path, const std::vector<float>& samples, int sampleRate,
              std::string* error) {
    const std::vector<std::int16_t> pcm = toInt16(samples);
    // Two bytes per mono 16-bit sample.
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
    unsigned char h[44];
    // Fields are stored least significant byte first, as the WAV header requires.
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    auto put16 = [&](int at, std::uint32_t v) {
        h[at] = static_cast<unsigned char>(v);
        h[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after these first 8 bytes: the remaining 36 header bytes
    // plus the data.
    put32(4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    // Format 1 is PCM, then one channel.
    put16(20, 1);
    put16(22, 1);
    put32(24, static_cast<std::uint32_t>(sampleRate));
    // Byte rate and block align for one channel of 2 bytes: 4000/s gives 8000 bytes/s.
    put32(28, static_cast<std::uint32_t>(sampleRate) * 2);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(40, dataBytes);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr;
    if (ok) {
        ok = std::fwrite(h, 1, sizeof h, f) == sizeof h;
        // Each sample is written low byte first whatever the host's byte order; once a write
        // fails, the short-circuit skips the rest.
        for (std::int16_t v : pcm) {
            const unsigned char b[2] = {static_cast<unsigned char>(v & 0xff),
                                        static_cast<unsigned char>((v >> 8) & 0xff)};
            ok = ok && std::fwrite(b, 1, 2, f) == 2;
        }
        // fclose runs first so the file is closed even after a failed write, and its own failure
        // also counts.
        ok = std::fclose(f) == 0 && ok;
    }
    if (!ok && error) *error = "cannot write " + path + ": " + std::strerror(errno);
    return ok;
}

std::string normalized(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Converted through unsigned char, since toupper is undefined for negative char values
        // other than EOF.
        const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (u == ' ' || u == '\n' || u == '\r' || u == '\t') {
            // Only space, LF, CR and tab are breaks, and a break adds one space only after other
            // text, so leading ones vanish.
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += u;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

double charErrorRate(std::string_view sent, std::string_view decoded) {
    // Characters, not bytes: a national letter or a prosign read in place of
    // another character is one error, as a learner's copy is counted.
    const std::vector<std::string> a = Alphabet::splitForComparing(normalized(sent));
    const std::vector<std::string> b = Alphabet::splitForComparing(normalized(decoded));
    // One row of the edit-distance table: row[j] is the distance from the first i items of a to
    // the first j of b.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // diagonal carries the previous row's value at j-1, which the in-place update would
        // otherwise have overwritten.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    // "CQ" against "CO" is one substitution over 2, giving 0.5; extra decoded items can push the
    // rate above 1, as "K" against "KKK" gives 2; an empty sent text counts as 0 only if the
    // decode is empty too.
    return a.empty() ? (b.empty() ? 0.0 : 1.0) : static_cast<double>(row[b.size()]) / a.size();
}

}  // namespace Fist
