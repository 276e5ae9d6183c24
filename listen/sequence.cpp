#include "sequence.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Listen {

namespace {

constexpr float kNone = -std::numeric_limits<float>::infinity();
// Steps of the search per dot: lengths are weighed to an eighth of a dot.
constexpr double kStepsPerDot = 8.0;
// The lengths allowed, in dots, and how far (standard deviation of the
// logarithm) each may lie from its keyed length before it costs a nat.
struct Span {
    double low, keyed, high, spread;
};
constexpr Span kDot{0.5, 1.0, 1.8, 0.25};
constexpr Span kDash{2.0, 3.0, 4.6, 0.2};
constexpr Span kElementGap{0.35, 1.0, 2.2, 0.2};
// A gap between characters: at least this long; under three dots (or the
// sender's character gap, if longer: see Signal) weighed as above, longer
// ones cost nothing.
constexpr Span kCharacterGap{1.6, 3.0, 3.0, 0.15};

// log I0(x) (the modified Bessel function), after Abramowitz and Stegun
// 9.8.1 and 9.8.2 (error under 2e-7 relative).
double logI0(double x) {
    if (x < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        return std::log(
            1.0 + t * (3.5156229 +
                       t * (3.0899424 +
                            t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
    }
    const double t = 3.75 / x;
    const double p =
        0.39894228 +
        t * (0.01328592 +
             t * (0.00225319 +
                  t * (-0.00157565 +
                       t * (0.00916281 +
                            t * (-0.02057706 +
                                 t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
    return x - 0.5 * std::log(x) + std::log(p);
}

// The log prior of a length of `d` steps for an element keyed `span`, a dot
// `dot` steps long: a Gaussian in the logarithm, 0 at the keyed length.
float prior(int d, const Span& span, double dot) {
    const double l = std::log(d / (span.keyed * dot));
    if (span.high <= span.keyed && l > 0) return 0.0f;
    return static_cast<float>(-l * l / (2.0 * span.spread * span.spread));
}

}  // namespace

SequenceReader::SequenceReader(Alphabet::Name alphabet) {
    // Each code and whether it is rare: a prosign, or a national letter
    // added to the Latin table; a code that is both a character and a
    // prosign reads as the character.
    std::vector<std::pair<std::string, bool>> codes;
    for (const Alphabet::Entry& e : Alphabet::entries(alphabet)) {
        if (e.readsAs.empty()) codes.emplace_back(e.code, e.source.starts_with("national"));
    }
    for (const Alphabet::Prosign& p : Alphabet::prosigns()) {
        if (std::none_of(codes.begin(), codes.end(),
                         [&](const auto& c) { return c.first == p.code; }))
            codes.emplace_back(p.code, true);
    }
    nodes_.emplace_back();
    // Parents come before their children, so a pass in order sees a node
    // after the one it extends.
    std::sort(codes.begin(), codes.end(),
              [](const auto& a, const auto& b) { return a.first.size() < b.first.size(); });
    for (const auto& [code, rare] : codes) {
        int at = 0;
        for (char e : code) {
            const int k = e == '-' ? 1 : 0;
            if (nodes_[static_cast<std::size_t>(at)].child[k] < 0) {
                Node n;
                n.parent = at;
                n.element = e;
                nodes_.push_back(n);
                nodes_[static_cast<std::size_t>(at)].child[k] = static_cast<int>(nodes_.size()) - 1;
            }
            at = nodes_[static_cast<std::size_t>(at)].child[k];
        }
        Node& n = nodes_[static_cast<std::size_t>(at)];
        n.character = true;
        n.rare = rare;
    }
}

SequenceReader::Reading SequenceReader::read(const std::complex<float>* ticks, std::size_t n,
                                             const Signal& signal) {
    Reading reading;
    const double stepTicks = std::max(1.0, std::floor(signal.dotTicks / kStepsPerDot));
    const double dot = signal.dotTicks / stepTicks;  // steps
    const auto h = static_cast<std::size_t>(stepTicks);
    const std::size_t points = n / h + 1;  // grid points 0 .. G
    const int G = static_cast<int>(points) - 1;
    if (G < 2 || !(signal.noise > 0) || !(signal.amplitude > 0)) return reading;

    prefix_.assign(points, {});
    for (std::size_t g = 1; g < points; ++g) {
        std::complex<double> s = prefix_[g - 1];
        for (std::size_t t = (g - 1) * h; t < g * h; ++t) s += std::complex<double>(ticks[t]);
        prefix_[g] = s;
    }

    auto steps = [&](double dots) {
        return std::max(1, static_cast<int>(std::lround(dots * dot)));
    };
    const int dotLo = steps(kDot.low), dotHi = steps(kDot.high);
    const int dashLo = std::max(dotHi + 1, steps(kDash.low)), dashHi = steps(kDash.high);
    const int gapLo = steps(kElementGap.low), gapHi = steps(kElementGap.high);
    Span characterGap = kCharacterGap;
    characterGap.keyed = characterGap.high = std::max(kCharacterGap.keyed, signal.characterDots);
    const int charLo = std::max(gapLo + 1, steps(characterGap.low));
    const int charFlat = std::max(charLo, steps(characterGap.keyed));
    const int wordAt = signal.wordDots > 0 ? std::max(charFlat + 1, steps(signal.wordDots))
                                           : std::numeric_limits<int>::max();

    // Every mark's score, by its start and length: the log-likelihood ratio
    // of a tone of unknown phase (in pieces of at most coherentTicks) against
    // noise, with the log prior of its length.
    const double a = signal.amplitude, var = signal.noise;
    const int piece = std::max(1, static_cast<int>(std::lround(signal.coherentTicks / stepTicks)));
    const int lengths = dashHi + 1;
    markLlr_.assign(static_cast<std::size_t>(lengths) * points, kNone);
    for (int d = dotLo; d <= dashHi; ++d) {
        if (d > dotHi && d < dashLo) continue;
        const float p = d <= dotHi ? prior(d, kDot, dot) : prior(d, kDash, dot);
        const int pieces = (d + piece - 1) / piece;
        float* row = &markLlr_[static_cast<std::size_t>(d) * points];
        for (int g0 = 0; g0 + d <= G; ++g0) {
            double llr = 0;
            int from = g0;
            for (int j = 1; j <= pieces; ++j) {
                const int to = g0 + (d * j) / pieces;
                const double m = std::abs(prefix_[static_cast<std::size_t>(to)] -
                                          prefix_[static_cast<std::size_t>(from)]);
                const double ticksIn = static_cast<double>(to - from) * stepTicks;
                llr += logI0(2.0 * a * m / var) - ticksIn * a * a / var;
                from = to;
            }
            row[g0] = static_cast<float>(llr) + p;
        }
    }
    std::vector<float> gapPrior(static_cast<std::size_t>(gapHi) + 1, kNone);
    for (int d = gapLo; d <= gapHi; ++d)
        gapPrior[static_cast<std::size_t>(d)] = prior(d, kElementGap, dot);
    std::vector<float> charPrior(static_cast<std::size_t>(charFlat) + 1, 0.0f);
    for (int d = charLo; d < charFlat; ++d)
        charPrior[static_cast<std::size_t>(d)] = prior(d, characterGap, dot);

    const auto cost = static_cast<float>(signal.characterNats);
    const auto rareCost = static_cast<float>(signal.rareNats);
    const std::size_t count = nodes_.size();
    markScore_.assign(count * points, kNone);
    gapScore_.assign(count * points, kNone);
    markLength_.assign(count * points, 0);
    gapLength_.assign(count * points, 0);
    boundary_.assign(points, kNone);
    boundaryFrom_.assign(points, -1);
    ended_.assign(points, kNone);
    endedNode_.assign(points, -1);

    // The best end of a character at least `wordAt` steps back, for word gaps.
    float wordBest = kNone;
    int wordFrom = -1;
    float bestEnd = 0;
    int bestAt = -1;
    for (int g = 0; g <= G; ++g) {
        const auto gi = static_cast<std::size_t>(g);
        // Marks ending here, from a boundary between characters (the root)
        // or from a gap between elements.
        for (std::size_t node = 0; node < count; ++node) {
            const float* source = node == 0 ? boundary_.data() : &gapScore_[node * points];
            for (int k = 0; k < 2; ++k) {
                const int child = nodes_[node].child[k];
                if (child < 0) continue;
                const int lo = k == 0 ? dotLo : dashLo, hi = std::min(k == 0 ? dotHi : dashHi, g);
                float best = kNone;
                int length = 0;
                for (int d = lo; d <= hi; ++d) {
                    const float s = source[g - d];
                    if (s == kNone) continue;
                    const float v = s + markLlr_[static_cast<std::size_t>(d) * points +
                                                 static_cast<std::size_t>(g - d)];
                    if (v > best) best = v, length = d;
                }
                const std::size_t at = static_cast<std::size_t>(child) * points + gi;
                markScore_[at] = best;
                markLength_[at] = static_cast<std::uint8_t>(length);
            }
        }
        // A character ends here.
        for (std::size_t node = 1; node < count; ++node) {
            if (!nodes_[node].character) continue;
            const float v =
                markScore_[node * points + gi] - cost - (nodes_[node].rare ? rareCost : 0.0f);
            if (v > ended_[gi]) ended_[gi] = v, endedNode_[gi] = static_cast<int>(node);
        }
        if (ended_[gi] > bestEnd) bestEnd = ended_[gi], bestAt = g;
        // Gaps between elements ending here.
        for (std::size_t node = 1; node < count; ++node) {
            if (nodes_[node].child[0] < 0 && nodes_[node].child[1] < 0) continue;
            const float* marks = &markScore_[node * points];
            float best = kNone;
            int length = 0;
            for (int d = gapLo; d <= std::min(gapHi, g); ++d) {
                const float s = marks[g - d];
                if (s == kNone) continue;
                const float v = s + gapPrior[static_cast<std::size_t>(d)];
                if (v > best) best = v, length = d;
            }
            gapScore_[node * points + gi] = best;
            gapLength_[node * points + gi] = static_cast<std::uint8_t>(length);
        }
        // A boundary between characters: silence before the first, or a
        // character gap, or a word gap after a character.
        float best = 0;
        int from = -1;
        for (int d = charLo; d <= g && d < wordAt; ++d) {
            const float s = ended_[static_cast<std::size_t>(g - d)];
            if (s == kNone) continue;
            const float v = s + (d < charFlat ? charPrior[static_cast<std::size_t>(d)] : 0.0f);
            if (v > best) best = v, from = 2 * (g - d);
        }
        if (g >= wordAt && wordAt < std::numeric_limits<int>::max()) {
            const auto w = static_cast<std::size_t>(g - wordAt);
            if (ended_[w] > wordBest) wordBest = ended_[w], wordFrom = g - wordAt;
            if (wordBest > best) best = wordBest, from = 2 * wordFrom + 1;
        }
        boundary_[gi] = best;
        boundaryFrom_[gi] = from;
    }

    if (bestAt < 0) return reading;
    reading.score = bestEnd;
    // Back from the best end: each mark to its start, each gap to its
    // mark, each character to the one before it.
    std::vector<std::string> codes;
    std::string code;
    int node = endedNode_[static_cast<std::size_t>(bestAt)];
    int g = bestAt;
    while (true) {
        const std::size_t at =
            static_cast<std::size_t>(node) * points + static_cast<std::size_t>(g);
        code += nodes_[static_cast<std::size_t>(node)].element;
        g -= markLength_[at];
        const int parent = nodes_[static_cast<std::size_t>(node)].parent;
        if (parent != 0) {
            const std::size_t gapAt =
                static_cast<std::size_t>(parent) * points + static_cast<std::size_t>(g);
            g -= gapLength_[gapAt];
            node = parent;
            continue;
        }
        std::reverse(code.begin(), code.end());
        codes.push_back(code);
        code.clear();
        const int from = boundaryFrom_[static_cast<std::size_t>(g)];
        if (from < 0) break;
        if (from % 2 == 1) codes.emplace_back(" ");
        g = from / 2;
        node = endedNode_[static_cast<std::size_t>(g)];
    }
    std::reverse(codes.begin(), codes.end());
    reading.codes = std::move(codes);
    return reading;
}

}  // namespace Listen
