// The decoder's signal chain; see decoder.h for the overview.
#include "decoder.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

#include "decimator.h"
#include "envelope.h"
#include "four.h"
#include "pitch.h"
#include "sequence.h"
#include "speed.h"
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
// Through the short box of the start, a tone whose peak stands more than this
// many times over the spaces is clean: its lengths are read as they are.
constexpr double kCleanRatio = 20.0;
// Anything less is heard until the keying's shape shows its dot (see
// speed.h), from this much tone on (less often lands on twice or half the
// dot), or for the longest wait.
constexpr double kShapeSeconds = 3.0;
// The envelope's rate: one complex sum per millisecond or so.
constexpr double kEnvelopeRate = 1000.0;
// The longest box filter, seconds (0.8 of the slowest dot).
constexpr double kMaxBoxSeconds = 0.3;
// The tick sums kept in noise at least: longer than any word at the
// slowest speed.
constexpr double kWordSeconds = 60.0;
// Reading a word whole in noise (see readWord): each mark summed in phase
// over at most this many dots (a dash in two halves: the phase wanders a
// little over a long mark, and dots and dashes are weighed alike; whole
// dashes read the −10 dB files worse, 21.4 against 18.7 %)...
constexpr double kCoherentDots = 2.5;
// ...what each character read costs, nats (without it, bursts of noise
// between characters were read as Es and Ts: 22.7 %)...
constexpr double kCharacterNats = 2.0;
// ...and a rare one (a national letter, a prosign) this much more: noise
// read as Ŝ, Ð or <DO> was a fair share of the errors (at 2: −10 dB 18.66
// -> 16.37 %; higher gains a little more on text of plain letters, at the
// price of rare characters sent)...
constexpr double kRareNats = 2.0;
// ...the noise judged this much above the power of the spaces found...
constexpr double kNoiseMargin = 1.2;
// ...and the powers followed over the last few words: each word's weight
// falls by this factor per word after it.
constexpr double kPowerKeep = 0.7;
// Samples are clipped to this many times full scale.
constexpr float kMaxSample = 4.0f;
// The level held for a fading signal decays in the gaps after a character
// ends (two of the shortest gaps, as the timing ends it) and before this
// many dots (past a word gap, or a pause); under a faded mark only before
// this many dots, too.
constexpr double kCharacterEndDots = 2.0;
constexpr double kHeldGapDots = 5.0;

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
          decimator(factor, s.sampleRate, topHz(s) + 100.0),
          tracker(rate, s.minHz, s.maxHz, s.pinnedHz),
          sumLength(std::max(1, static_cast<int>(std::lround(rate / kEnvelopeRate)))),
          tickMs(1000.0 * sumLength / rate),
          timing(1200.0 / s.startWpm, s.alphabet),
          box(static_cast<std::size_t>(kMaxBoxSeconds * 1000.0 / tickMs) + 1),
          sequence(s.alphabet),
          ticksCap(static_cast<std::size_t>(kWordSeconds * 1000.0 / tickMs)) {
        timing.setCharacterNoter([this] { noteCharacter(); });
        timing.setWordReader(
            [this](const std::vector<Timing::Character>& word) { return readWord(word); });
        setBox(true);
        setPitch(0.0);
        historyCap = static_cast<std::size_t>(kHistorySeconds * rate);
        levelWindow = static_cast<std::size_t>(s.sampleRate / 10);
    }

    static double topHz(const Settings& s) { return s.pinnedHz > 0 ? s.pinnedHz : s.maxHz; }

    // The box filter: most of a dot long (half a dot until the speed is
    // known, so that a faster sender is still resolved, and on a strong
    // signal, which needs no matched filter's gain: a sender who doubles the
    // speed is still resolved). `anew`: set whatever it was.
    void setBox(bool anew = false) {
        const bool strong = levels.strong();
        timing.setClean(strong);
        matching = !strong;
        const double units = timing.settled() && !strong ? 0.9 : 0.5;
        // A heavy key's short gaps between elements must still show through
        // the box: it is no longer than they are.
        const double dotMs = timing.shortestMs();
        const int want = std::clamp(static_cast<int>(std::lround(units * dotMs / tickMs)), 2,
                                    static_cast<int>(box.capacity()));
        if (anew || std::abs(want - box.length()) * 10 > box.length()) setBoxLength(want);
        guard.setGuard(std::max<std::int64_t>(
            2, std::lround((timing.settled() ? 0.35 : 0.2) * dotMs / tickMs)));
    }

    void setBoxLength(int n) {
        box.setLength(n);
        amplitudeScale = 2.0f / static_cast<float>(box.length() * sumLength);
    }

    void setPitch(double hz) {
        pitchHz = hz;
        turns.resize(static_cast<std::size_t>(sumLength) + 1);
        tickPhasors.resize(static_cast<std::size_t>(sumLength));
        for (int k = 0; k <= sumLength; ++k) turns[k] = std::polar(1.0, -2 * kPi * hz * k / rate);
    }

    // One working-rate sample into the mixer. The phasor of each sample of
    // a tick is worked out when the tick begins (from the pitch's rotations
    // over 0..sumLength samples), so the samples do not wait on each other.
    // The products are written out: every value is finite, so the checks
    // std::complex makes for infinities are not needed.
    void demodulate(float x) {
        if (sumCount == 0) {
            for (int k = 0; k < sumLength; ++k) tickPhasors[k] = rotated(turns[k]);
        }
        sum += tickPhasors[sumCount] * static_cast<double>(x);
        if (++sumCount < sumLength) return;
        endTick();
    }

    // The same for `n` samples: whole ticks in one go. The phasor moves on
    // by the same turn whatever the envelope makes of a tick, so the mixer
    // sums every whole tick first (each tick's sum on its own, free to
    // overlap the next), then the envelope takes them in order.
    void demodulate(const float* x, std::size_t n) {
        std::size_t i = 0;
        for (; i < n && sumCount != 0; ++i) demodulate(x[i]);
        const auto length = static_cast<std::size_t>(sumLength);
        const std::size_t whole = (n - i) / length;
        if (tickSums.size() < whole) tickSums.resize(whole);
        for (std::size_t t = 0; t < whole; ++t, i += length) {
            double re = 0, im = 0;
            for (std::size_t k = 0; k < length; ++k) {
                const std::complex<double> p = rotated(turns[k]);
                const double v = x[i + k];
                re += p.real() * v;
                im += p.imag() * v;
            }
            tickSums[t] = cfloat(static_cast<float>(re), static_cast<float>(im));
            turnPhasor();
        }
        for (std::size_t t = 0; t < whole; ++t) envelope(tickSums[t]);
        for (; i < n; ++i) demodulate(x[i]);
    }

    // The phasor turned by `t`.
    std::complex<double> rotated(std::complex<double> t) const {
        const double a = phasor.real(), b = phasor.imag();
        return {a * t.real() - b * t.imag(), a * t.imag() + b * t.real()};
    }

    // The phasor on by a tick.
    void turnPhasor() {
        phasor = rotated(turns[static_cast<std::size_t>(sumLength)]);
        // Rounding moves the phasor's length by some 1e-16 a tick: set
        // right now and then.
        if (++sinceNormal >= 64) {
            phasor /= std::sqrt(std::norm(phasor));
            sinceNormal = 0;
        }
    }

    // A tick's sum is complete: the phasor moves on, the envelope takes it.
    void endTick() {
        turnPhasor();
        const cfloat c(static_cast<float>(sum.real()), static_cast<float>(sum.imag()));
        sum = {};
        sumCount = 0;
        envelope(c);
    }

    // The box filter's output, as the tone's amplitude would be.
    float amplitudeOf(cfloat c) {
        const cfloat s = box.push(c);
        return std::sqrt(s.real() * s.real() + s.imag() * s.imag()) * amplitudeScale;
    }

    // One envelope tick: the thresholds from the levels, the hysteresis
    // with its glitch guard (a change counts once it held for a third of a
    // dot, dated back to its start, so lengths stay exact), the timing.
    [[gnu::always_inline]] void envelope(cfloat c) {
        const float a = amplitudeOf(c);
        if (calibrating) {
            calibration.push_back(a);
            calibrationTicks.push_back(c);
            return;
        }
        const double spaceMs =
            guard.mark() ? 0.0 : static_cast<double>(guard.spaceTicks()) * tickMs;
        levels.follow(a,
                      spaceMs > kCharacterEndDots * timing.shortestMs() &&
                          spaceMs < kHeldGapDots * timing.unitMs(),
                      spaceMs < kHeldGapDots * timing.unitMs(), timing.unitMs(), tickMs);
        const double on = levels.on();
        const double off = levels.off();
        const bool wasRaw = guard.raw();
        const auto change = guard.step(a, on, off);
        if (matching) keep(c);
        if (guard.raw() != wasRaw) [[unlikely]]
            crossed(on, off);
        if (change) [[unlikely]]
            changed(*change, on, off);
        if (guard.mark()) {
            levels.inMark(a);
        } else {
            const double ms = static_cast<double>(guard.spaceTicks()) * tickMs;
            timing.spaceGrew(ms + fallShift);
            levels.inSpace(a, guard.raw(), ms, tickMs);
            // A long silence: the timing starts afresh, so the box shortens.
            if (ms > 2000.0) setBox();
        }
    }

    // A threshold crossed by the box's output (rarely: at the edges of marks).
    [[gnu::noinline]] void crossed(double on, double off) {
        // Where a threshold followed a fade below the steady one, the
        // box's rise or fall crossed it that much earlier or later.
        crossing = {guard.raw() ? levels.steadyOn() : levels.steadyOff(), levels.mark(),
                    guard.raw() ? on : off, box.length() * tickMs};
    }

    // A mark or a space confirmed by the glitch guard.
    [[gnu::noinline]] void changed(const Hysteresis::Change& change, double on, double off) {
        // The box's output rises and falls over its length: a mark is
        // seen from its rise past on() to its fall below off().
        if (levels.level() > 0) {
            const double l = box.length() * tickMs;
            timing.setEdgeBias(l * ((on + off) / levels.level() - 1.0));
        }
        const double ms = static_cast<double>(change.length) * tickMs;
        if (!change.mark) {
            lastMarkEnd = change.since;
            levels.markEnded();
            const double startShift = riseShift;
            riseShift = 0;
            fallShift = crossing.shift(levels.lastPeak());
            timing.markEnded(std::max(tickMs, ms - startShift - fallShift));
            setBox();
        } else {
            if (!timing.characterOpen()) charStart = change.since;
            riseShift = crossing.shift(levels.lastPeak());
            timing.markStarted(ms + fallShift + riseShift);
            fallShift = 0;
        }
    }

    // The tick sums kept in noise for reading whole words, one per tick
    // in a row, with whether the decoder was in a mark then (called only
    // while `matching`: on a strong signal the tick costs no call).
    [[gnu::noinline]] void keep(cfloat c) {
        if (ticksFirst + static_cast<std::int64_t>(ticks.size()) != guard.tick()) {
            ticks.clear();
            marked.clear();
            ticksFirst = guard.tick();
        }
        if (ticks.size() >= 2 * ticksCap) {
            const auto drop = static_cast<std::ptrdiff_t>(ticksCap);
            ticks.erase(ticks.begin(), ticks.begin() + drop);
            marked.erase(marked.begin(), marked.begin() + drop);
            ticksFirst += static_cast<std::int64_t>(ticksCap);
        }
        ticks.push_back(c);
        marked.push_back(guard.mark());
    }

    // The tone's power and the noise's in one tick, followed over the last
    // words from the ticks in [from, to): the noise from those the decoder
    // took for spaces, the tone from those it took for marks (the box's
    // output crosses the thresholds some 0.6 of its length after the
    // keying). The spaces found are the quieter part of the noise (its
    // loudest stretches were taken for marks): their power is measured some
    // 10 % low, and the search is better for judging the noise a little
    // higher than that (a fifth, measured: at a tenth or a third the noise
    // rows read worse).
    void measurePowers(std::int64_t from, std::int64_t to) {
        const auto shift = static_cast<std::size_t>(0.6 * box.length());
        double markSum = 0, spaceSum = 0;
        long markN = 0, spaceN = 0;
        for (std::int64_t t = from; t < to; ++t) {
            const auto i = static_cast<std::size_t>(t - ticksFirst);
            const std::size_t j = std::min(i + shift, marked.size() - 1);
            const double p = std::norm(ticks[i]);
            if (marked[j]) markSum += p, ++markN;
            if (!marked[i] && !marked[j]) spaceSum += p, ++spaceN;
        }
        if (markN == 0 || spaceN == 0) return;
        const double noise = spaceSum / static_cast<double>(spaceN);
        noisePower = kPowerKeep * noisePower + noise;
        tonePower =
            kPowerKeep * tonePower + std::max(markSum / static_cast<double>(markN) - noise, 0.0);
        powerWeight = kPowerKeep * powerWeight + 1.0;
    }

    // The text of a word whose characters were read one by one as `word`:
    // in noise, the whole word read again from the tick sums kept, its
    // marks, character gaps and codes at once (see SequenceReader), at the
    // speed measured and 15 % either side (the likeliest reading wins: a
    // dot measured wrong makes the 1:3 structure unfittable). As it was
    // read when a character of it came while the signal was strong.
    std::string readWord(const std::vector<Timing::Character>& word) {
        std::string heard;
        for (const auto& c : word) heard += c.c;
        std::int64_t first = 0, last = 0;
        std::size_t found = 0, characters = 0;
        long lastIndex = -1;
        for (const auto& c : word) {
            if (c.index < 0) continue;
            ++characters;
            lastIndex = c.index;
            for (const Span& s : spans) {
                if (s.index != c.index) continue;
                first = found == 0 ? s.start : std::min(first, s.start);
                last = std::max(last, s.end);
                ++found;
                break;
            }
        }
        while (!spans.empty() && spans.front().index <= lastIndex) spans.pop_front();
        if (found != characters || found == 0 || !matching) return heard;
        const double dotTicks = timing.keyedDot() / tickMs;
        const double l = box.length();
        // The box's output crossed the thresholds some way into the first
        // mark and past the last: the keying began and ended before that.
        // A dot and a half either side, not before the word before ended.
        const double rise = LevelTracker::kOnRatio * l, fall = (1.0 - LevelTracker::kOffRatio) * l;
        const std::int64_t from = std::max(
            {first - static_cast<std::int64_t>(rise + 1.5 * dotTicks), ticksFirst, wordEnd});
        const std::int64_t to = std::min(last - static_cast<std::int64_t>(fall - 1.5 * dotTicks),
                                         ticksFirst + static_cast<std::int64_t>(ticks.size()));
        if (to - from < 2 * static_cast<std::int64_t>(dotTicks)) return heard;
        wordEnd = last - static_cast<std::int64_t>(fall);
        measurePowers(from, to);
        if (!(tonePower > 0)) return heard;
        SequenceReader::Signal signal;
        signal.noise = kNoiseMargin * noisePower / powerWeight;
        signal.amplitude = std::sqrt(tonePower / powerWeight);
        // Word gaps as the timing tells them, in dots as keyed (measured
        // spaces are longer by the edge bias).
        signal.wordDots = (timing.wordGapMs() - timing.edgeBias()) / timing.keyedDot();
        signal.characterDots = (timing.characterGapMs() - timing.edgeBias()) / timing.keyedDot();
        signal.coherentTicks = kCoherentDots * dotTicks;
        signal.characterNats = kCharacterNats;
        signal.rareNats = kRareNats;
        SequenceReader::Reading best;
        bool any = false;
        for (double scale : {0.85, 1.0, 1.15}) {
            signal.dotTicks = scale * dotTicks;
            SequenceReader::Reading r = sequence.read(ticks.data() + (from - ticksFirst),
                                                      static_cast<std::size_t>(to - from), signal);
            if (!any || r.score > best.score) best = std::move(r), any = true;
        }
        std::string text;
        for (const std::string& code : best.codes) {
            text += code == " " ? std::string(" ") : Timing::characterOf(code, settings.alphabet);
        }
        return text;
    }

    // A character just ended: in noise, where it began and ended is kept
    // for reading its word whole. Its marks' reading stands until then.
    void noteCharacter() {
        // Part of the character came while the signal was strong (no tick
        // sums kept then): its word is read as heard.
        if (ticks.empty() || ticksFirst > charStart) return;
        spans.push_back({timing.characterIndex(), charStart, lastMarkEnd});
    }

    // A threshold crossed by the box's output: the steady threshold, the
    // mark level it was taken from, the threshold used, and the box's length
    // then (ms).
    struct Crossing {
        double steady = 0;
        double mark = 0;
        double used = 0;
        double boxMs = 0;
        // How much earlier (a rise) or later (a fall) the output of a mark
        // peaking at `peak` crossed than at the steady threshold, ms: it
        // rises and falls in a straight line over the box's length. A mark
        // weaker than the mark level is measured as at the steady ratio of
        // its own peak.
        double shift(double peak) const {
            if (!(peak > 0) || used >= steady) return 0.0;
            return boxMs *
                   (std::min(steady / std::max(peak, mark), 1.0) - std::min(used / peak, 1.0));
        }
    };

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

    // How long the tone held has been heard, seconds.
    double heardSeconds() const {
        return firstHeard < 0 ? 0.0 : static_cast<double>(workSamples - firstHeard) / rate;
    }

    // Where the held samples worth decoding begin: the tone heard and a
    // little before it.
    std::size_t heldFrom() const {
        const auto span = static_cast<std::size_t>((heardSeconds() + kLeadSeconds) * rate);
        return history.size() > span ? history.size() - span : 0;
    }

    // The held samples through a box of `ms` into `calibration` (and the
    // mixer's sums into `calibrationTicks`): the tone heard and a little
    // before it, its levels, not a long silence's.
    void heldThrough(double ms) {
        calibrating = true;
        calibration.clear();
        calibrationTicks.clear();
        setBoxLength(std::clamp(static_cast<int>(std::lround(ms / tickMs)), 2,
                                static_cast<int>(box.capacity())));
        box.clear();
        phasor = 1.0;
        sum = {};
        sumCount = 0;
        for (std::size_t i = heldFrom(); i < history.size(); ++i) demodulate(history[i]);
        calibrating = false;
    }

    // The space level and the mark level of the box's output in
    // `calibration`: a low quantile, and close to the top (at least two and
    // a half times the space level).
    std::pair<double, double> heldLevels() const {
        std::vector<float> sorted = calibration;
        const double space = quantile(sorted, 0.2);
        return {space, std::max(0.9 * quantile(sorted, 0.99), 2.5 * space)};
    }

    // Levels and speed from the held samples, through a short box filter
    // (0.3 dot at the start speed) that resolves speeds up to three and a
    // half times faster. A quarter of all mark and space lengths are one dot long
    // or less in any text (dots and gaps between elements are most of them),
    // so that quantile is the dot. Returns how many lengths were measured; `apply`: the levels and
    // the speed are taken from them.
    std::size_t calibrate(bool apply) {
        heldThrough(0.3 * 1200.0 / settings.startWpm);
        if (calibration.size() < 8) return 0;
        const auto [space, peak] = heldLevels();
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
        const bool clean = peak > kCleanRatio * space;
        noisy = !clean;
        // In noise that short a box cuts marks and spaces into pieces, which
        // look like a far faster sender's: the dot from the keying's shape
        // over all the samples held, once enough was heard to tell it.
        shapeDot =
            !clean && heardSeconds() >= kShapeSeconds
                ? estimateDot(calibrationTicks, tickMs, 1200.0 / kMaxWpm, 1200.0 / kMinWpm).dotMs
                : 0.0;
        if (!apply) return lengths.size();
        if (shapeDot > 0) {
            // As the box most of a dot long will measure it: short by the
            // edge bias (see setBox and Timing::keyedDot).
            const double bias = 0.9 * (LevelTracker::kOnRatio + LevelTracker::kOffRatio - 1.0);
            const double dot = shapeDot / (1.0 + bias);
            // The levels as the box of 0.9 dot that decodes will show them
            // (see setBox): through the short box the noise stands higher,
            // and the marks' peaks with it.
            heldThrough(0.9 * dot);
            const auto [heldSpace, heldPeak] = heldLevels();
            levels.start(heldSpace, heldPeak);
            timing.restart(dot, true);
            return lengths.size();
        }
        levels.start(space, peak);
        // From a few lengths only (a slow sender, long Farnsworth gaps, mostly
        // dashes) the quarter may well be a dash: the shortest is the dot then.
        if (lengths.size() >= 8) {
            timing.restart(dotOf(lengths, clean), true);
        } else if (lengths.size() >= 4) {
            timing.restart(*std::min_element(lengths.begin(), lengths.end()), false);
        }
        return lengths.size();
    }

    // Whether the held samples hold eight lengths to learn from, and in
    // noise (where the pieces are many) the keying's shape its dot; looked
    // at on every second spectrum (a quarter of a second).
    bool enoughHeard() {
        if (acquireChecks++ % 2 != 0) return false;
        setPitch(tracker.hz());
        return calibrate(false) >= 8 && (!noisy || shapeDot > 0);
    }

    // The tone was found and heard for a while: levels and speed from the
    // held samples, then the held samples decoded.
    void acquire() {
        listening = true;
        tracker.setEvery(2);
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
        tracker.setEvery(1);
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

    // The working-rate samples of a block. While a tone is listened to, the
    // samples up to the next spectrum go through in one run (the tracker
    // copies them, the mixer sums whole ticks); the sample that completes a
    // spectrum, and every sample while no tone is known, one at a time.
    void work(const float* x, std::size_t n) {
        while (n > 0) {
            const std::size_t run = listening ? std::min(n, tracker.room() - 1) : 0;
            if (run == 0) {
                work(*x++);
                --n;
                continue;
            }
            tracker.take(x, run);
            workSamples += static_cast<std::int64_t>(run);
            demodulate(x, run);
            x += run;
            n -= run;
        }
    }

    // A block of samples (finite, clipped; or 16 bits): the input level,
    // then the working-rate samples.
    template <typename Sample>
    void input(const Sample* x, std::size_t n) {
        fed += static_cast<std::int64_t>(n);
        measureLevel(x, n);
        worked.clear();
        decimator.process(x, n, worked);
        work(worked.data(), worked.size());
    }

    static float valueOf(float x) { return x; }
    static float valueOf(std::int16_t x) { return static_cast<float>(x) / 32768.0f; }

    // Eight sums side by side, in two vectors of four
    // (the level is for the readout: single precision is plenty).
    template <typename Sample>
    static double sumOfSquares(const Sample* x, std::size_t n) {
        Four low = {}, high = {};  // sums 0-3 and 4-7
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const Four a = loadSamples(x + i), b = loadSamples(x + i + 4);
            low += a * a;
            high += b * b;
        }
        float acc[8];
        store(acc, low);
        store(acc + 4, high);
        for (; i < n; ++i) acc[0] += valueOf(x[i]) * valueOf(x[i]);
        return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
    }

    // The level of the last whole window of 0.1 s: of the windows that end
    // in this block only the last is summed.
    template <typename Sample>
    void measureLevel(const Sample* x, std::size_t n) {
        const std::size_t rest = levelWindow - levelCount;  // to end the window begun
        if (n < rest) {
            levelSum += sumOfSquares(x, n);
            levelCount += n;
            return;
        }
        const std::size_t whole = (n - rest) / levelWindow;  // windows wholly in the block
        const double sum = whole == 0
                               ? levelSum + sumOfSquares(x, rest)
                               : sumOfSquares(x + rest + (whole - 1) * levelWindow, levelWindow);
        levelDb = 10.0 * std::log10(std::max(sum / static_cast<double>(levelWindow), 1e-12));
        const std::size_t at = rest + whole * levelWindow;
        levelSum = sumOfSquares(x + at, n - at);
        levelCount = n - at;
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
    std::vector<std::complex<double>> turns;        // the pitch's rotation over k samples
    std::vector<std::complex<double>> tickPhasors;  // each sample's phasor in this tick
    std::vector<cfloat> tickSums;                   // the mixer's sums of a run of whole ticks
    std::complex<double> phasor{1.0, 0.0};
    int sinceNormal = 0;  // envelope ticks since the phasor was set to length 1
    std::complex<double> sum{};
    int sumCount = 0;

    BoxSum box;
    SequenceReader sequence;
    // The tick sums kept in noise (the first at tick ticksFirst), for
    // reading whole words; at most twice ticksCap.
    std::vector<cfloat> ticks;
    std::vector<bool> marked;  // ...and whether the decoder was in a mark then
    std::int64_t ticksFirst = 0;
    std::size_t ticksCap = 0;
    // Where each character read in noise began and ended (the ticks where
    // the box's output crossed the thresholds), by its index.
    struct Span {
        long index;
        std::int64_t start, end;
    };
    std::deque<Span> spans;
    std::int64_t wordEnd = 0;  // the last word read whole ended here
    // The noise's and the tone's power in one tick, summed over the words
    // read whole with falling weights (see measurePowers); powerWeight: the
    // sum of the weights.
    double noisePower = 0, tonePower = 0, powerWeight = 0;
    std::int64_t charStart = 0;   // the tick where the character's first mark was seen
    bool matching = true;         // not a strong signal: words are read whole
    float amplitudeScale = 1.0f;  // the box's sum to the tone's amplitude
    Hysteresis guard;
    LevelTracker levels;
    Crossing crossing;     // the last threshold crossed
    double riseShift = 0;  // the mark now keyed was seen this much early, ms
    double fallShift = 0;  // the last mark was seen ending this much late, ms
    bool calibrating = false;
    std::vector<float> calibration;
    std::vector<cfloat> calibrationTicks;  // the mixer's sums behind them
    bool noisy = false;                    // the last calibration found no clean signal
    double shapeDot = 0;                   // ...and the dot its keying's shape showed, ms; 0: none

    std::int64_t fed = 0;
    std::size_t levelWindow = 400;  // input samples per level measured
    double levelSum = 0;            // of the window begun
    std::size_t levelCount = 0;
    std::vector<float> worked;   // working-rate samples of one block
    std::vector<float> cleaned;  // a block's samples made finite and clipped
    double levelDb = -120.0;
};

Decoder::Decoder(const Settings& settings) : d_(std::make_unique<Impl>(settings)) {}
Decoder::~Decoder() = default;

namespace {

// Samples that must be converted or cleaned are taken in blocks of this many
// (any block gives the same text).
constexpr std::size_t kBlock = 65536;

bool withinRange(const float* x, std::size_t n) {
    unsigned out = 0;
    for (std::size_t i = 0; i < n; ++i) out |= !(std::fabs(x[i]) <= kMaxSample);
    return out == 0;
}

}  // namespace

// A sample that is no number is silence; one far beyond full scale is
// clipped (a float file may go past +-1, but not by 12 dB), so no single
// sample can upset the filters and levels for long.
void Decoder::feed(const float* samples, std::size_t count) {
    if (withinRange(samples, count)) {
        d_->input(samples, count);
        return;
    }
    for (std::size_t at = 0; at < count; at += kBlock) {
        const std::size_t n = std::min(kBlock, count - at);
        const float* x = samples + at;
        if (!withinRange(x, n)) {
            d_->cleaned.assign(x, x + n);
            for (float& v : d_->cleaned)
                v = std::isfinite(v) ? std::clamp(v, -kMaxSample, kMaxSample) : 0.0f;
            x = d_->cleaned.data();
        }
        d_->input(x, n);
    }
}

void Decoder::feed(const std::int16_t* samples, std::size_t count) {
    for (std::size_t at = 0; at < count; at += kBlock) {
        d_->input(samples + at, std::min(kBlock, count - at));
    }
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
