// Brings a sound card's rate down to the decoder's working rate (about 4000
// samples/s): every later step then costs a twelfth at 48000 samples/s, and
// the noise above the working band is not folded into it.
//
// Two stages where the factor allows (48000 and 96000 samples/s): a triangle
// (two boxcars of four in a row) that keeps one sample in four, then a
// windowed-sinc low-pass that keeps one in m2. The triangle's zeros sit on
// the multiples of its output rate, where the bands that would fold onto the
// working band lie: a few additions per sample hold them 35 dB down at the
// band's edge (1300 Hz from a zero) and far more nearer the zeros; the sharp
// low-pass then works at a quarter of the input rate, and only where an
// output is kept (polyphase). Other factors (11 at 44100 samples/s) are done
// by the low-pass alone.
// Plain C++, no I/O. Blocks of any size give the same samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Listen {

class Decimator {
public:
    // Keeps one sample in `factor` of a signal at `rate` samples/s; the band
    // up to `passHz` passes, what would fold onto it is removed. A factor of
    // 1 passes the samples through.
    Decimator(int factor, double rate, double passHz);

    // Filters `count` samples and appends the outputs that became due to `out`.
    void process(const float* in, std::size_t count, std::vector<float>& out);
    // 16-bit samples as they are stored, read as x / 32768: the same outputs
    // as their floats, without a pass that converts them first.
    void process(const std::int16_t* in, std::size_t count, std::vector<float>& out);

    int factor() const { return m1_ * m2_; }

    // One phase of the low-pass over a block: its inputs from `from` on, and
    // its `n` taps (oldest first), or its one tap (`n` 0) at taps[0].
    struct PhaseView {
        const float* from;
        const float* taps;
        std::size_t n;
    };
    // The triangle's factor (1: none) and the low-pass's.
    int firstFactor() const { return m1_; }
    int secondFactor() const { return m2_; }

private:
    template <typename Sample>
    void triangle(const Sample* in, std::size_t count);
    template <typename Sample>
    void lowPass(const Sample* in, std::size_t count, std::vector<float>& out);
    void filter(std::size_t groups, float* y);

    int m1_ = 1;
    int m2_ = 1;
    // The triangle: samples of the group begun, and the previous group's
    // weighted sum (see triangle()).
    std::vector<float> group_;
    float lastWeighted_ = 0;
    // The triangle's outputs of one block (the first `staged_`), and room
    // for its sums; it grows to the largest block and is never cleared.
    std::vector<float> stage_;
    std::size_t staged_ = 0;
    // The low-pass, one phase for each place in a group of m2 inputs: its
    // taps, oldest first, or its one tap and how many groups back it lies;
    // and its inputs: the `kept` last of the block before, then this block's.
    struct Phase {
        std::vector<float> taps;
        float single = 0;
        std::size_t lag = 0;
        std::size_t kept = 0;
        std::vector<float> history;
    };
    std::vector<Phase> phases_;
    std::vector<PhaseView> views_;  // the phases over this block
    std::vector<float> pending_;    // a group begun
};

}  // namespace Listen
