// Gap clustering: the best split of the recent gap lengths into two groups
// (on their logarithms), kept only when the groups stand clearly apart.
#include "gaps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Listen {

namespace {

// Standard timing's character gap is three dots, its word gap seven; a
// cluster of gaps shorter than this is character gaps.
constexpr double kShortGapDots = 4.5;
// Two clusters must be at least this far apart (ratio of their means)...
constexpr double kMinClusterRatio = 1.12;
// ...and the step between them wider than this share of the wider cluster's
// own spread (in the logarithm): one cluster of a loose fist is no two.
constexpr double kMinSeparation = 0.6;
// Two clusters this far apart count from one gap each; closer ones need
// this many gaps each.
constexpr double kClearRatio = 1.6;
constexpr std::size_t kMinMembers = 3;
// ...unless they are sharp (an electronic keyer's): the step between them
// this many times the spread within.
constexpr double kSharpSeparation = 3.0;
// A gap this much longer than a single cluster of gaps is a word gap, this
// much shorter a character gap.
constexpr double kClearlyApart = 1.8;

}  // namespace

void GapClusters::add(double dots) {
    if (!(dots > 0) || !std::isfinite(dots)) return;
    gaps_.push_back(dots);
    if (gaps_.size() > kHistory) gaps_.pop_front();
    stale_ = true;
}

const GapClusters::Clusters& GapClusters::clusters() const {
    if (stale_) {
        cached_ = split();
        stale_ = false;
    }
    return cached_;
}

GapClusters::Clusters GapClusters::split() const {
    Clusters c;
    if (gaps_.empty()) return c;
    std::vector<double> logs;
    logs.reserve(gaps_.size());
    for (double g : gaps_) logs.push_back(std::log(g));
    std::sort(logs.begin(), logs.end());
    const std::size_t n = logs.size();
    double total = 0;
    for (double l : logs) total += l;
    // In one dimension the best split into two clusters lies between two
    // neighbours of the sorted values: the one that sets the means furthest
    // apart, weighted by the sizes (Otsu's criterion).
    double best = -1;
    std::size_t split = 0;
    double left = 0;
    for (std::size_t i = 1; i < n; ++i) {
        left += logs[i - 1];
        const double ml = left / static_cast<double>(i);
        const double mr = (total - left) / static_cast<double>(n - i);
        const double score =
            static_cast<double>(i) * static_cast<double>(n - i) * (mr - ml) * (mr - ml);
        if (score > best) {
            best = score;
            split = i;
        }
    }
    if (split > 0) {
        double sumLow = 0;
        for (std::size_t i = 0; i < split; ++i) sumLow += logs[i];
        const double low = sumLow / static_cast<double>(split);
        const double high = (total - sumLow) / static_cast<double>(n - split);
        const double step = logs[split] - logs[split - 1];
        const double spread = std::max(logs[split - 1] - logs[0], logs[n - 1] - logs[split]);
        const std::size_t fewest = std::min(split, n - split);
        if (std::exp(high) >= kShortGapDots && high - low >= std::log(kMinClusterRatio) &&
            step >= kMinSeparation * spread &&
            (fewest >= kMinMembers || high - low >= std::log(kClearRatio) ||
             (n >= 5 && step >= kSharpSeparation * spread))) {
            c.low = std::exp(low);
            c.high = std::exp(high);
            return c;
        }
    }
    c.low = std::exp(total / static_cast<double>(n));
    return c;
}

GapClusters::Kind GapClusters::judge(double dots) const {
    const bool word = dots >= wordFrom();
    // Nothing heard yet: a short gap ends a character; a long one cannot
    // tell yet.
    if (gaps_.empty()) return word ? Kind::Unsure : Kind::Character;
    if (word) return Kind::Word;
    const Clusters& c = clusters();
    if (c.high > 0 || c.low < kShortGapDots) return Kind::Character;
    // One cluster of long gaps: only a gap clearly shorter is a character gap.
    return dots * kClearlyApart <= c.low ? Kind::Character : Kind::Unsure;
}

// Between two clusters; with one cluster of character gaps, a word after
// five dots or so, as standard timing has it; beyond one cluster of long
// gaps.
double GapClusters::wordFrom() const {
    if (gaps_.empty()) return 5.0;
    const Clusters& c = clusters();
    if (c.high > 0) return std::sqrt(c.low * c.high);
    if (c.low < kShortGapDots) return std::clamp(c.low * 5.0 / 3.0, 4.5, 6.0);
    return kClearlyApart * c.low;
}

double GapClusters::wordDots() const { return clusters().high; }

double GapClusters::longestDots() const {
    const Clusters& c = clusters();
    return std::max(c.low, c.high);
}

GapClusters::Kind GapClusters::decide(double dots) const {
    const Kind k = judge(dots);
    if (k != Kind::Unsure) return k;
    return dots >= 5.0 ? Kind::Word : Kind::Character;
}

}  // namespace Listen
