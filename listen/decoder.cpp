// The decoder's signal chain; see decoder.h for the overview.
#include "decoder.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "envelope.h"
#include "timing.h"

namespace Listen {

namespace {

using cfloat = std::complex<float>;
constexpr double kPi = 3.14159265358979323846;

// The working rate aimed at: room for the band, little work per second.
constexpr double kWorkingRate = 4000.0;
// Samples held while no tone is known yet, replayed once its pitch is found.
constexpr double kHistorySeconds = 5.5;
// Levels and speed are learned from the tone heard and this much before it.
constexpr double kLeadSeconds = 2.3;
// How long a tone is heard before decoding starts: enough elements to learn
// the levels and the speed from.
constexpr double kAcquireSeconds = 1.2;
// ...or longer, up to this, until eight mark and space lengths were heard.
constexpr double kMaxAcquireSeconds = 4.0;
// The envelope's rate: one complex sum per millisecond or so.
constexpr double kEnvelopeRate = 1000.0;
// The longest box filter, seconds (0.8 of the slowest dot).
constexpr double kMaxBoxSeconds = 0.3;
// Samples are clipped to this many times full scale.
constexpr float kMaxSample = 4.0f;

// Windowed-sinc low-pass filter (Blackman window) that keeps every
// factor-th output: 48000 samples/s in, 4000 out, without folding the noise
// above the working band into it.
class Decimator {
public:
    Decimator(int factor, double rate, double passHz, double stopHz) : factor_(factor) {
        if (factor_ <= 1) return;
        const double width = std::max(stopHz - passHz, 100.0) / rate;
        const int n = static_cast<int>(std::ceil(5.5 / width)) | 1;
        const double fc = 0.5 * (passHz + stopHz) / rate;
        taps_.resize(static_cast<std::size_t>(n));
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            const double x = i - (n - 1) / 2.0;
            const double sinc = x == 0 ? 2 * fc : std::sin(2 * kPi * fc * x) / (kPi * x);
            const double w = 0.42 - 0.5 * std::cos(2 * kPi * i / (n - 1)) +
                             0.08 * std::cos(4 * kPi * i / (n - 1));
            taps_[static_cast<std::size_t>(i)] = static_cast<float>(sinc * w);
            sum += sinc * w;
        }
        for (float& t : taps_) t = static_cast<float>(t / sum);
        ring_.assign(2 * taps_.size(), 0.0f);
        padded_ = (taps_.size() + 7) / 8 * 8;
        taps_.resize(padded_, 0.0f);
        ring_.resize(2 * (padded_ - 0) + 8, 0.0f);
    }

    // Takes one input sample; true with `out` set when an output is due.
    bool push(float x, float& out) {
        if (factor_ <= 1) {
            out = x;
            return true;
        }
        const std::size_t n = taps_.size();
        ring_[pos_] = x;
        ring_[pos_ + n] = x;
        pos_ = pos_ + 1 == n ? 0 : pos_ + 1;  // ring_[pos_ .. pos_+n-1]: oldest to newest
        if (++phase_ < factor_) return false;
        phase_ = 0;
        // Eight sums side by side (the taps are padded to a multiple of
        // eight with zeros), so the compiler can use vector instructions.
        const float* r = &ring_[pos_];
        const float* t = taps_.data();
        float acc[8] = {};
        for (std::size_t i = 0; i < padded_; i += 8) {
            for (std::size_t k = 0; k < 8; ++k) acc[k] += t[i + k] * r[i + k];
        }
        out = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
        return true;
    }

private:
    int factor_;
    int phase_ = 0;
    std::size_t pos_ = 0;
    std::vector<float> taps_;
    std::size_t padded_ = 0;   // taps, padded to a multiple of eight
    std::vector<float> ring_;  // each sample twice, so the window is contiguous
};

// In-place radix-2 FFT of a power-of-two length.
class Fft {
public:
    explicit Fft(std::size_t n) : n_(n), twiddle_(n / 2) {
        for (std::size_t k = 0; k < n / 2; ++k) {
            twiddle_[k] = std::polar(1.0f, static_cast<float>(-2 * kPi * k / n));
        }
    }

    void run(std::vector<cfloat>& a) const {
        for (std::size_t i = 1, j = 0; i < n_; ++i) {
            std::size_t bit = n_ >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            if (i < j) std::swap(a[i], a[j]);
        }
        for (std::size_t len = 2; len <= n_; len <<= 1) {
            const std::size_t step = n_ / len;
            for (std::size_t i = 0; i < n_; i += len) {
                for (std::size_t k = 0; k < len / 2; ++k) {
                    const cfloat t = a[i + k + len / 2] * twiddle_[k * step];
                    a[i + k + len / 2] = a[i + k] - t;
                    a[i + k] += t;
                }
            }
        }
    }

private:
    std::size_t n_;
    std::vector<cfloat> twiddle_;
};

// Finds the keyed tone: the strongest peak of a running average of power
// spectra (Hann window, about 4 Hz per bin, a new spectrum every 1/8 s), if it
// stands well above the median of the band. The peak is refined between bins
// (parabola through the logarithms), so a drifting oscillator is followed to
// within a hertz.
class PitchTracker {
public:
    PitchTracker(double rate, double minHz, double maxHz, double pinnedHz)
        : rate_(rate), pinnedHz_(pinnedHz) {
        n_ = 256;
        while (static_cast<double>(n_) < rate / 4.0) n_ *= 2;
        hop_ = n_ / 2;
        fft_ = std::make_unique<Fft>(n_);
        buffer_.assign(n_, 0.0f);
        work_.resize(n_);
        window_.resize(n_);
        for (std::size_t i = 0; i < n_; ++i) {
            window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * i / n_));
        }
        const double binHz = rate / n_;
        if (pinnedHz > 0) minHz = maxHz = pinnedHz;
        lo_ = std::clamp<std::size_t>(static_cast<std::size_t>(std::floor(minHz / binHz)), 2,
                                      n_ / 2 - 3);
        hi_ = std::clamp<std::size_t>(static_cast<std::size_t>(std::ceil(maxHz / binHz)), lo_,
                                      n_ / 2 - 3);
        // The median is taken over a band at least 60 bins wide.
        mlo_ = lo_ > 30 ? lo_ - 30 : 2;
        mhi_ = std::min(hi_ + 30, n_ / 2 - 1);
        average_.assign(n_ / 2, 0.0f);
        if (pinnedHz > 0) hz_ = pinnedHz;
    }

    // Takes one sample; true when a new spectrum was analysed.
    bool push(float x) {
        buffer_[fill_++] = x;
        if (fill_ < n_) return false;
        analyse();
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(hop_), buffer_.end(),
                  buffer_.begin());
        fill_ = n_ - hop_;
        return true;
    }

    // At the end of input: analyses what a last, partial block holds.
    void flush() {
        if (fill_ <= hop_) return;
        std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(fill_), buffer_.end(), 0.0f);
        analyse();
        fill_ = 0;
    }

    bool present() const { return present_; }
    double hz() const { return hz_; }

private:
    void analyse() {
        for (std::size_t i = 0; i < n_; ++i) work_[i] = buffer_[i] * window_[i];
        fft_->run(work_);
        for (std::size_t k = mlo_; k <= mhi_; ++k) {
            const float p = std::norm(work_[k]);
            average_[k] = first_ ? p : average_[k] + (p - average_[k]) * 0.3f;
        }
        first_ = false;
        std::size_t peak = lo_;
        for (std::size_t k = lo_; k <= hi_; ++k) {
            if (average_[k] > average_[peak]) peak = k;
        }
        scratch_.assign(average_.begin() + static_cast<std::ptrdiff_t>(mlo_),
                        average_.begin() + static_cast<std::ptrdiff_t>(mhi_ + 1));
        auto mid = scratch_.begin() + static_cast<std::ptrdiff_t>(scratch_.size() / 2);
        std::nth_element(scratch_.begin(), mid, scratch_.end());
        const double median = std::max(static_cast<double>(*mid), 1e-20);
        const double ratio = average_[peak] / median;
        present_ = ratio >= (present_ ? 5.0 : 10.0);
        if (present_ && pinnedHz_ <= 0) {
            const double l = std::log(std::max(average_[peak - 1], 1e-30f));
            const double c = std::log(std::max(average_[peak], 1e-30f));
            const double r = std::log(std::max(average_[peak + 1], 1e-30f));
            const double denominator = l - 2 * c + r;
            const double delta =
                denominator < 0 ? std::clamp(0.5 * (l - r) / denominator, -0.5, 0.5) : 0.0;
            hz_ = (static_cast<double>(peak) + delta) * rate_ / static_cast<double>(n_);
        }
    }

    double rate_;
    double pinnedHz_;
    std::size_t n_ = 0;
    std::size_t hop_ = 0;
    std::size_t fill_ = 0;
    std::size_t lo_ = 0, hi_ = 0, mlo_ = 0, mhi_ = 0;
    std::unique_ptr<Fft> fft_;
    std::vector<float> buffer_;
    std::vector<float> window_;
    std::vector<cfloat> work_;
    std::vector<float> average_;
    std::vector<float> scratch_;
    bool first_ = true;
    bool present_ = false;
    double hz_ = 0;
};

}  // namespace

std::string checkSettings(const Settings& s) {
    auto hz = [](double v) { return std::to_string(static_cast<long>(std::lround(v))) + " Hz"; };
    if (!(s.sampleRate >= 1000.0 && s.sampleRate <= 1'000'000.0)) {
        return "the sample rate must be 1000 to 1000000 per second";
    }
    if (!(s.startWpm >= kMinWpm && s.startWpm <= kMaxWpm)) {
        return "the speed must be 5 to 60 wpm";
    }
    if (s.pinnedHz > 0) {
        if (!(s.pinnedHz >= kMinHz && s.pinnedHz <= kMaxHz))
            return "the pitch must be 100 to 3000 Hz";
        if (s.sampleRate < 2 * s.pinnedHz) {
            return "a sample rate of " + std::to_string(static_cast<long>(s.sampleRate)) +
                   " per second is below twice the pitch (" + hz(s.pinnedHz) + ")";
        }
        return {};
    }
    if (!(s.minHz >= kMinHz && s.maxHz <= kMaxHz && s.minHz + 50 <= s.maxHz)) {
        return "the pitch range must lie within 100 to 3000 Hz and span at least 50 Hz";
    }
    if (s.sampleRate < 2 * s.maxHz) {
        return "a sample rate of " + std::to_string(static_cast<long>(s.sampleRate)) +
               " per second is below twice the highest pitch searched (" + hz(s.maxHz) +
               "; lower it with --max-hz)";
    }
    return {};
}

struct Decoder::Impl {
    explicit Impl(const Settings& s)
        : settings(s),
          factor(
              std::max(1, static_cast<int>(s.sampleRate / std::max(kWorkingRate, 3.0 * topHz(s))))),
          rate(s.sampleRate / factor),
          decimator(factor, s.sampleRate, topHz(s) + 100.0, rate - topHz(s) - 100.0),
          tracker(rate, s.minHz, s.maxHz, s.pinnedHz),
          sumLength(std::max(1, static_cast<int>(std::lround(rate / kEnvelopeRate)))),
          tickMs(1000.0 * sumLength / rate),
          timing(1200.0 / s.startWpm, s.alphabet),
          box(static_cast<std::size_t>(kMaxBoxSeconds * 1000.0 / tickMs) + 1) {
        setBox(true);
        historyCap = static_cast<std::size_t>(kHistorySeconds * rate);
        levelWindow = static_cast<std::int64_t>(s.sampleRate / 10);
    }

    static double topHz(const Settings& s) { return s.pinnedHz > 0 ? s.pinnedHz : s.maxHz; }

    // The box filter: most of a dot long (half a dot until the speed is
    // known, so that a faster sender is still resolved, and on a strong
    // signal, which needs no matched filter's gain: a sender who doubles the
    // speed is still resolved). `anew`: set whatever it was.
    void setBox(bool anew = false) {
        const bool strong = levels.strong();
        timing.setClean(strong);
        const double units = timing.settled() && !strong ? 0.9 : 0.5;
        // A heavy key's short gaps between elements must still show through
        // the box: it is no longer than they are.
        const double dotMs = timing.shortestMs();
        const int want = std::clamp(static_cast<int>(std::lround(units * dotMs / tickMs)), 2,
                                    static_cast<int>(box.capacity()));
        if (anew || std::abs(want - box.length()) * 10 > box.length()) box.setLength(want);
        guard.setGuard(std::max<std::int64_t>(
            2, std::lround((timing.settled() ? 0.35 : 0.2) * dotMs / tickMs)));
    }

    void setPitch(double hz) {
        pitchHz = hz;
        rotation = std::polar(1.0, -2 * kPi * hz / rate);
    }

    // One working-rate sample into the mixer.
    void demodulate(float x) {
        sum += phasor * static_cast<double>(x);
        phasor *= rotation;
        if (++sumCount < sumLength) return;
        phasor /= std::abs(phasor);
        const cfloat c(static_cast<float>(sum.real()), static_cast<float>(sum.imag()));
        sum = {};
        sumCount = 0;
        envelope(c);
    }

    // The box filter's output, as the tone's amplitude would be.
    float amplitudeOf(cfloat c) {
        return 2.0f * std::abs(box.push(c)) / static_cast<float>(box.length() * sumLength);
    }

    // One envelope tick: the thresholds from the levels, the hysteresis
    // with its glitch guard (a change counts once it held for a third of a
    // dot, dated back to its start, so lengths stay exact), the timing.
    void envelope(cfloat c) {
        const float a = amplitudeOf(c);
        if (calibrating) {
            calibration.push_back(a);
            return;
        }
        if (const auto change = guard.step(a, levels.on(), levels.off())) {
            // The box's output rises and falls over its length: a mark is
            // seen from its rise past on() to its fall below off().
            if (levels.mark() > 0) {
                const double l = box.length() * tickMs;
                timing.setEdgeBias(l * ((levels.on() + levels.off()) / levels.mark() - 1.0));
            }
            const double ms = static_cast<double>(change->length) * tickMs;
            if (!change->mark) {
                lastMarkEnd = change->since;
                timing.markEnded(ms);
                levels.markEnded();
                setBox();
            } else {
                timing.markStarted(ms);
            }
        }
        if (guard.mark()) {
            levels.inMark(a);
        } else {
            const double ms = static_cast<double>(guard.spaceTicks()) * tickMs;
            timing.spaceGrew(ms);
            levels.inSpace(a, guard.raw(), ms, tickMs);
            // A long silence: the timing starts afresh, so the box shortens.
            if (ms > 2000.0) setBox();
        }
    }

    // The value at quantile `q` of `v` (reorders it).
    static double quantile(std::vector<float>& v, double q) {
        auto it = v.begin() + static_cast<std::ptrdiff_t>(q * static_cast<double>(v.size() - 1));
        std::nth_element(v.begin(), it, v.end());
        return static_cast<double>(*it);
    }

    // The dot from the lengths of at least eight marks and spaces: their
    // lower quartile, unless clearly shorter lengths stand below it (a
    // text of dashes alone, "M M M", has one dot-long gap in four lengths,
    // a little under a quarter of the first few): their median then; only
    // on a `clean` signal (noise splits marks into short pieces), two at
    // least and a seventh of all.
    static double dotOf(std::vector<float>& lengths, bool clean) {
        const double quartile = quantile(lengths, 0.25);
        if (!clean) return quartile;
        std::vector<float> shorter;
        for (float l : lengths) {
            if (l < 0.6 * quartile) shorter.push_back(l);
        }
        if (shorter.size() >= 2 && shorter.size() * 7 >= lengths.size()) {
            return quantile(shorter, 0.5);
        }
        return quartile;
    }

    // Where the held samples worth decoding begin: the tone heard and a
    // little before it.
    std::size_t heldFrom() const {
        const double heard =
            firstHeard < 0 ? 0.0 : static_cast<double>(workSamples - firstHeard) / rate;
        const auto span = static_cast<std::size_t>((heard + kLeadSeconds) * rate);
        return history.size() > span ? history.size() - span : 0;
    }

    // Levels and speed from the held samples, through a short box filter
    // (0.3 dot at the start speed) that resolves speeds up to three and a
    // half times faster. A quarter of all mark and space lengths are one dot long
    // or less in any text (dots and gaps between elements are most of them),
    // so that quantile is the dot. Returns how many lengths were measured; `apply`: the levels and
    // the speed are taken from them.
    std::size_t calibrate(bool apply) {
        calibrating = true;
        calibration.clear();
        box.setLength(
            std::clamp(static_cast<int>(std::lround(0.3 * 1200.0 / settings.startWpm / tickMs)), 2,
                       static_cast<int>(box.capacity())));
        box.clear();
        phasor = 1.0;
        sum = {};
        sumCount = 0;
        // The tone heard and a little before it: its levels, not a long
        // silence's.
        for (std::size_t i = heldFrom(); i < history.size(); ++i) demodulate(history[i]);
        calibrating = false;
        if (calibration.size() < 8) return 0;
        std::vector<float> sorted = calibration;
        const double space = quantile(sorted, 0.2);
        const double peak = std::max(0.9 * quantile(sorted, 0.99), 2.5 * space);
        // Runs above and below the middle, a change counted once it held
        // for half the box (noise makes shorter ones).
        const double threshold = 0.5 * (space + peak);
        const std::size_t hold = static_cast<std::size_t>(std::max(2, box.length() / 2));
        std::vector<float> lengths;
        bool on = calibration[0] > threshold;
        bool rawOn = on;
        std::size_t since = 0;
        std::size_t rawSinceAt = 0;
        bool first = true;
        for (std::size_t i = 1; i < calibration.size(); ++i) {
            const bool now = calibration[i] > threshold;
            if (now != rawOn) {
                rawOn = now;
                rawSinceAt = i;
            }
            if (rawOn == on || i - rawSinceAt < hold) continue;
            if (!first) {
                lengths.push_back(
                    static_cast<float>(static_cast<double>(rawSinceAt - since) * tickMs));
            }
            first = false;
            on = rawOn;
            since = rawSinceAt;
        }
        if (!apply) return lengths.size();
        levels.start(space, peak);
        // From a few lengths only (a slow sender, long Farnsworth gaps, mostly
        // dashes) the quarter may well be a dash: the shortest is the dot then.
        if (lengths.size() >= 8) {
            timing.restart(dotOf(lengths, peak > 20.0 * space), true);
        } else if (lengths.size() >= 4) {
            timing.restart(*std::min_element(lengths.begin(), lengths.end()), false);
        }
        return lengths.size();
    }

    // Whether the held samples hold eight lengths to learn from; looked at
    // on every second spectrum (a quarter of a second).
    bool enoughHeard() {
        if (acquireChecks++ % 2 != 0) return false;
        setPitch(tracker.hz());
        return calibrate(false) >= 8;
    }

    // The tone was found and heard for a while: levels and speed from the
    // held samples, then the held samples decoded.
    void acquire() {
        listening = true;
        setPitch(tracker.hz());
        calibrate(true);
        setBox(true);
        box.clear();
        phasor = 1.0;
        sum = {};
        sumCount = 0;
        for (std::size_t i = heldFrom(); i < history.size(); ++i) demodulate(history[i]);
        history.clear();
        history.shrink_to_fit();
        firstHeard = -1;
    }

    // No tone for a while: what was keyed is complete; hold samples again
    // until a tone is found, so its first characters are not lost.
    void lose() {
        listening = false;
        heardSince = -1;
        if (guard.mark()) {
            timing.markEnded(static_cast<double>(guard.tick() - guard.segmentStart()) * tickMs);
        }
        guard.reset();
        timing.finish();
        levels.forgetMarks();
    }

    // One working-rate sample.
    void work(float x) {
        ++workSamples;
        if (tracker.push(x)) {
            if (tracker.present()) {
                lastTone = workSamples;
                if (listening && std::abs(tracker.hz() - pitchHz) > 0.05) setPitch(tracker.hz());
            } else if (listening && workSamples - lastTone > kNoSignalSeconds * rate) {
                lose();
            }
            if (!listening && tracker.present()) {
                if (heardSince < 0) heardSince = workSamples;
                if (firstHeard < 0) firstHeard = workSamples;
                const double heard = static_cast<double>(workSamples - heardSince) / rate;
                // Enough to learn from: eight lengths (more than a second at
                // the slowest speeds), looked at every quarter of a second.
                if (heard >= kAcquireSeconds && (heard >= kMaxAcquireSeconds || enoughHeard())) {
                    history.push_back(x);
                    acquire();
                    return;
                }
            } else if (!listening) {
                heardSince = -1;
            }
        }
        if (listening) {
            demodulate(x);
        } else {
            history.push_back(x);
            if (history.size() > historyCap + historyCap / 4) {
                history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(
                                                                     history.size() - historyCap));
            }
        }
    }

    void input(float x) {
        ++fed;
        levelSum += static_cast<double>(x) * x;
        if (++levelCount >= levelWindow) {
            levelDb = 10.0 * std::log10(std::max(levelSum / levelCount, 1e-12));
            levelSum = 0;
            levelCount = 0;
        }
        float y;
        if (decimator.push(x, y)) work(y);
    }

    void finish() {
        if (!listening) {
            tracker.flush();
            if ((tracker.present() || heardSince >= 0) && !history.empty()) acquire();
        }
        if (listening) {
            // Silence through the filter, long enough to end the last character.
            const std::int64_t end = guard.tick();
            const std::int64_t ticks = box.length() + guard.guard() +
                                       static_cast<std::int64_t>(3.0 * timing.unitMs() / tickMs) +
                                       2;
            for (std::int64_t i = 0; i < ticks; ++i) envelope(cfloat{});
            // Cut off inside a character: the tone was still on when the
            // input ended (a mark ends about half a box after its tone).
            cutShort = guard.mark() || (lastMarkEnd > end && lastMarkEnd - end >= box.length() / 3);
            lose();
        }
        timing.finish();
    }

    Settings settings;
    int factor;
    double rate;  // working samples per second
    Decimator decimator;
    PitchTracker tracker;
    int sumLength;  // working samples per envelope tick
    double tickMs;
    Timing timing;

    bool listening = false;
    bool cutShort = false;
    std::int64_t lastMarkEnd = 0;  // envelope tick where the last mark ended
    std::vector<float> history;
    std::size_t historyCap = 0;
    std::int64_t workSamples = 0;
    std::int64_t lastTone = 0;
    std::int64_t heardSince = -1;  // working sample where the tone was first found, -1: not yet
    // The first tone heard since the signal was lost, kept when the tone
    // flickers out for a moment (the held samples are replayed from before it).
    std::int64_t firstHeard = -1;
    int acquireChecks = 0;

    double pitchHz = 0;
    std::complex<double> rotation{1.0, 0.0};
    std::complex<double> phasor{1.0, 0.0};
    std::complex<double> sum{};
    int sumCount = 0;

    BoxSum box;
    Hysteresis guard;
    LevelTracker levels;
    bool calibrating = false;
    std::vector<float> calibration;

    std::int64_t fed = 0;
    std::int64_t levelWindow = 400;
    double levelSum = 0;
    std::int64_t levelCount = 0;
    double levelDb = -120.0;
};

Decoder::Decoder(const Settings& settings) : d_(std::make_unique<Impl>(settings)) {}
Decoder::~Decoder() = default;

// A sample that is no number is silence; one far beyond full scale is
// clipped (a float file may go past +-1, but not by 12 dB), so no single
// sample can upset the filters and levels for long.
void Decoder::feed(const float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const float x = samples[i];
        d_->input(std::isfinite(x) ? std::clamp(x, -kMaxSample, kMaxSample) : 0.0f);
    }
}

void Decoder::feed(const std::int16_t* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) d_->input(static_cast<float>(samples[i]) / 32768.0f);
}

void Decoder::finish() { d_->finish(); }

std::string Decoder::take() { return d_->timing.take(); }

Readout Decoder::readout() const {
    Readout r;
    r.levelDb = d_->levelDb;
    r.pitchHz = d_->pitchHz;
    r.wpm = 1200.0 / d_->timing.unitMs();
    r.tone = d_->listening && d_->guard.mark();
    r.noSignal = static_cast<double>(d_->workSamples - d_->lastTone) >= kNoSignalSeconds * d_->rate;
    return r;
}

std::int64_t Decoder::samplesFed() const { return d_->fed; }

bool Decoder::endedInCharacter() const { return d_->cutShort; }

Fist Decoder::fist() const { return d_->timing.fist(); }

}  // namespace Listen
