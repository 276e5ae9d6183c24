// Finds the keyed tone: the strongest peak of a running average of power
// spectra (Hann window, about 4 Hz per bin at 4000 samples/s, a new spectrum
// every 1/8 s), if it stands well above the median of the band. The peak is
// refined between bins (parabola through the logarithms), so a drifting
// oscillator is followed to within a hertz.
// Plain C++, no I/O.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Listen {

// The power spectrum of a block of real samples: a complex FFT of half the
// length (even samples as real parts, odd ones as imaginary parts), then
// the two halves told apart. Radix 2, the arrays of real and imaginary
// parts apart so the butterflies run as vector code.
class RealFft {
public:
    // Blocks of `n` samples, a power of two of at least 8.
    explicit RealFft(std::size_t n);

    // |X[k]|^2 of the n samples `x` (times `window`, if given) for the bins
    // k = from..to (to <= n/2), into power[0 .. to-from].
    void power(const float* x, std::size_t from, std::size_t to, float* power) {
        this->power(x, nullptr, from, to, power);
    }
    void power(const float* x, const float* window, std::size_t from, std::size_t to, float* power);

private:
    void run();

    std::size_t half_;
    std::vector<std::uint32_t> reversed_;       // each index's bit-reversed place
    std::vector<float> twiddleRe_, twiddleIm_;  // each stage's at offset half its span
    std::vector<float> splitRe_, splitIm_;      // e^(-2 pi i k / n), k = 0..n/2
    std::vector<float> re_, im_;
};

// The value of rank n/2 among `values` (the upper median, as
// std::nth_element finds it): the floats counted by their sign, exponent
// and highest fraction bits first, so that only the few of the median's
// range are compared.
float medianOf(const float* values, std::size_t n, std::vector<std::uint32_t>& scratch);

class PitchTracker {
public:
    // Samples at `rate`; the pitch is searched in [minHz, maxHz], or is
    // `pinnedHz` when that is above 0.
    PitchTracker(double rate, double minHz, double maxHz, double pinnedHz);

    // Takes one sample; true when a new spectrum was analysed.
    bool push(float x) {
        buffer_[fill_++] = x;
        if (fill_ < n_) return false;
        return next();
    }

    // How many samples push() takes before the next spectrum is due (1 or more).
    std::size_t room() const { return n_ - fill_; }
    // Takes `count` samples, fewer than room(): no spectrum is due among them.
    void take(const float* x, std::size_t count) {
        std::copy(x, x + count, buffer_.begin() + static_cast<std::ptrdiff_t>(fill_));
        fill_ += count;
    }

    // Analyses only every `hops`-th spectrum (1: all) while the peak stands
    // far out, the average following as fast in time: once a clear station
    // is heard, half as often follows its drift as well.
    void setEvery(int hops) { every_ = hops; }

    // At the end of input: analyses what a last, partial block holds.
    void flush();

    // A tone stands out of the band now.
    bool present() const { return present_; }
    // Its pitch; 0 until one was found (the pinned pitch when pinned).
    double hz() const { return hz_; }
    // Samples per spectrum analysed.
    std::size_t hop() const { return hop_; }

private:
    bool next();
    void analyse(int hops);

    double rate_;
    double pinnedHz_;
    std::size_t n_ = 0;
    std::size_t hop_ = 0;
    std::size_t fill_ = 0;
    std::size_t lo_ = 0, hi_ = 0, mlo_ = 0, mhi_ = 0;
    RealFft fft_;
    std::vector<float> buffer_;
    std::vector<float> window_;
    std::vector<float> power_;
    std::vector<float> average_;
    std::vector<std::uint32_t> scratch_;
    int every_ = 1;
    int skipped_ = 0;
    double ratio_ = 0;  // the last peak over the median
    bool first_ = true;
    bool present_ = false;
    double hz_ = 0;
};

}  // namespace Listen
