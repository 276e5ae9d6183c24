// The sender's spaces between characters and between words, learned from
// what is heard. A sender's gaps that end a character fall into one or two
// clusters (character gaps and word gaps); Farnsworth and extra spacing
// stretch each of them by any amount, independently of the dot, so a fixed
// count of dots cannot tell them apart. Lengths are in dots of the speed
// heard when the gap ended.
#pragma once

#include <cstddef>
#include <deque>

namespace Listen {

class GapClusters {
public:
    enum class Kind { Character, Word, Unsure };

    // A gap that ended a character (at least two dots long).
    void add(double dots);
    void clear() {
        gaps_.clear();
        stale_ = true;
    }
    std::size_t size() const { return gaps_.size(); }

    // What a gap of `dots` is, judged by the gaps heard so far: two clusters
    // are split between them; one cluster of short gaps (standard timing's
    // three dots) by the dot count as always (a word after five dots); a
    // gap the clusters cannot place (a long gap, and only long ones heard:
    // Farnsworth character gaps or single-letter words) is Unsure.
    Kind judge(double dots) const;
    // The shortest gap judged a word gap (dots): between two clusters, or
    // as standard timing has it; beyond the cluster of long gaps.
    double wordFrom() const;
    // The cluster of the gaps between characters (the shorter one, or the
    // one heard), dots; 0 while none was heard.
    double characterDots() const { return gaps_.empty() ? 0.0 : clusters().low; }
    // The word gap's cluster, dots; 0 while not known.
    double wordDots() const;
    // The longest cluster: the word gaps, or the one cluster heard.
    double longestDots() const;
    // The same, but never Unsure: by the dot count of standard timing.
    Kind decide(double dots) const;

private:
    static constexpr std::size_t kHistory = 24;

    struct Clusters {
        double low = 0;   // mean of the shorter cluster (log domain), dots
        double high = 0;  // mean of the longer one; 0 when there is one cluster
    };
    // The clusters of the gaps heard, worked out again only after a change.
    const Clusters& clusters() const;
    Clusters split() const;

    std::deque<double> gaps_;
    mutable Clusters cached_;
    mutable bool stale_ = true;
};

}  // namespace Listen
