// The sender's dot heard through heavy noise, before any mark is measured.
//
// Marks measured through a short box in heavy noise are cut into pieces and
// look like a much faster sender's. The keying's power has a shape in time
// that noise cannot fake: the mixer's tick sums carry white noise, whose
// power is independent from tick to tick, so the autocovariance of the
// power at lags beyond the box holds the keying's alone. A keying on a grid
// of one dot has an autocovariance that falls steeply for a dot, then more
// slowly, with knees at whole dots. Each candidate dot is tried through a
// box of 0.4 of it, and the dot whose expected shape (a random text keyed
// at that dot, with standard or stretched gaps between characters) the
// measured one follows best wins, where the keying stands out of the noise
// at all. Plain C++, values in, values out.
#pragma once

#include <complex>
#include <vector>

namespace Listen {

struct DotEstimate {
    double dotMs = 0;  // the dot as keyed, ms; 0: no keying stands out of the noise
    double fit = 0;    // how well the shape fits there (a correlation, -1..1)
    // The power's correlation half a dot apart over the spread noise alone
    // gives it: a keying stands far above 1, noise alone does not.
    double strength = 0;
};

// The dot of the keying in `ticks` (the mixer's complex sums, one every
// `tickMs`), searched from `minDotMs` to `maxDotMs`.
DotEstimate estimateDot(const std::vector<std::complex<float>>& ticks, double tickMs,
                        double minDotMs, double maxDotMs);

}  // namespace Listen
