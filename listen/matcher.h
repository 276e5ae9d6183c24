// The character that best fits what was heard, for signals deep in noise:
// where the marks found one by one spell no character (a burst of noise
// taken for a mark, a dot lost under the threshold, a dash split in two),
// every code of the alphabet, keyed at the sender's speed, is laid over the
// box filter's output from the character's first mark on, and the one that
// fits best is read. A whole code weighs every tick of the character at
// once, where the marks were each decided on their own.
// Plain C++, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "alphabet.h"

namespace Listen {

class CodeMatcher {
public:
    // The codes of `alphabet`'s characters and of the prosigns; at most
    // `maxTicks` values held (the oldest are dropped).
    CodeMatcher(Alphabet::Name alphabet, std::size_t maxTicks);

    // One value of the box's output, at the tick after the last one (the
    // first at tick `first` after clear).
    void push(float a);
    // Forgets the values; the next one pushed is at tick `first`.
    void clear(std::int64_t first);
    // Forgets the values before tick `tick`.
    void keepFrom(std::int64_t tick);
    // The tick of the first value held.
    std::int64_t first() const { return first_; }
    // The tick of the next value pushed.
    std::int64_t next() const { return first_ + static_cast<std::int64_t>(sums_.size()) - 1; }

    // How the character was heard: its first mark rose past `onRatio` of
    // the mark level at tick `start`; the sender's dot as keyed and the
    // box's length, in ticks; the box's output in the spaces.
    struct Shape {
        std::int64_t start = 0;
        double dotTicks = 0;
        double boxTicks = 0;
        double onRatio = 0.7;
        double space = 0;
    };
    struct Choice {
        std::string code;  // "." and "-"; empty when nothing is held
        double score = 0;
    };
    // The code whose keying, seen through the box, fits the values since
    // the character's first mark best. A keyed element [t0, t1) makes the
    // box's output rise in a straight line from t0, stay, and fall from t1;
    // that shape's correlation with the values above the space level, over
    // its own energy, is the likelihood of the code with its amplitude
    // fitted (least squares). The code may begin a little before the first
    // mark or up to two and a half dots after it (a burst of noise before
    // the character), at a speed up to 10 % off, each element a little off
    // where the one before puts it.
    Choice best(const Shape& shape) const;
    // The score `code` reaches at its best start and speed, as best() weighs
    // it; 0 when it does not fit within what was heard.
    double fitOf(const Shape& shape, const std::string& code) const;
    // The code to read for a character whose marks, each decided on its
    // own, spell `heard` (empty: they spell nothing). Nothing spelt: the
    // best code. Else `heard`, unless the best code is clearly the likelier:
    // by a factor of e^kMarginNats, the noise judged from the space level
    // (see read() in matcher.cpp). Empty when nothing is held.
    std::string read(const Shape& shape, const std::string& heard) const;
    static constexpr double kMarginNats = 2.0;

private:
    Choice bestOf(const Shape& shape, const std::string* codes, std::size_t count) const;
    void element(double t0, double length, const Shape& shape, double* fit, double* energy) const;
    double weighed(std::int64_t p, std::int64_t q, double intercept, double slope,
                   double space) const;

    std::vector<std::string> codes_;
    std::size_t maxTicks_;
    // sums_[i], moments_[i]: the sum of the values, and of the values
    // times their tick counted from first_, before tick first_ + i.
    std::vector<double> sums_{0.0};
    std::vector<double> moments_{0.0};
    std::int64_t first_ = 0;
};

}  // namespace Listen
