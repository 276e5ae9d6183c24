// The exact edit distance by bit vectors with a cut-off, and its alignment by
// halving (see levenshtein.h).
#include "levenshtein.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <future>
#include <iterator>
#include <thread>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Practice {

namespace {

constexpr std::int64_t kWord = 64;
// Columns computed side by side (see sweep).
constexpr int kLanes = 8;
// Columns of more rows than this (1 MB of differences) are not kept for the
// parts of a split, and a pass keeps at most kKeptColumns (see solve): the
// memory kept stays small beside the texts' however many errors a copy has.
// A part that takes over a column needs one pass instead of two, at the
// same time as the part beside it: less time, and half the passes' tables.
constexpr std::int64_t kKeptRows = std::int64_t{1} << 22;
constexpr std::size_t kKeptColumns = 4;
// Parts with at most this many cells are aligned by the full table.
constexpr std::int64_t kSmallCells = 1 << 14;
// Parts of at least this many cells (about 100,000 characters against as
// many) use a second core for the two halves of a split, and align the two
// parts of the split side by side, with at most kThreads threads at a time.
constexpr std::int64_t kParallelCells = std::int64_t{1} << 33;
constexpr unsigned kThreads = 8;

// a[0, n), forwards or backwards.
template <class Sym>
struct View {
    const Sym* p;
    std::int64_t n;
    bool reversed;
    Sym operator[](std::int64_t i) const { return reversed ? p[n - 1 - i] : p[i]; }
};

#if defined(__x86_64__)
bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Which rows of a block of 64 hold a symbol: bit t of mask(block, c) is set
// when row 64 * block + t + 1 (rows count from 1: row r holds a[r - 1])
// holds c. Kept for a sliding window of blocks, since the computed rows move
// down the table with the columns.
//
// A narrow window holds each symbol's masks side by side (a word a block
// and symbol: one load a step). Past kSymbolTableBytes, the rows' symbols
// are held as bit planes instead: word b of a block has bit t set when bit
// b of row t's symbol is, so that a block takes one word for each bit of
// the largest symbol (6 for the 38 characters of a text of words) rather
// than one for each symbol, and the window as tall as the band of a long
// copy with many errors stays small; a symbol's mask is then the rows
// whose planes all agree with its bits. (The rows past the end of a, in
// its last block, read as symbol 0 there: no score of the table's rows
// depends on them.)
constexpr std::size_t kSymbolTableBytes = std::size_t{128} << 10;

// f(std::integral_constant<int, n>()) for a count of planes n of 1 to 8,
// for which the steps are unrolled; f(std::integral_constant<int, 0>())
// for any other, which reads the count as it runs.
template <class F>
void withPlaneCount(int n, F&& f) {
    switch (n) {
        case 1:
            return f(std::integral_constant<int, 1>());
        case 2:
            return f(std::integral_constant<int, 2>());
        case 3:
            return f(std::integral_constant<int, 3>());
        case 4:
            return f(std::integral_constant<int, 4>());
        case 5:
            return f(std::integral_constant<int, 5>());
        case 6:
            return f(std::integral_constant<int, 6>());
        case 7:
            return f(std::integral_constant<int, 7>());
        case 8:
            return f(std::integral_constant<int, 8>());
        default:
            return f(std::integral_constant<int, 0>());
    }
}

template <class Sym>
class MatchMasks {
public:
    MatchMasks(View<Sym> a, std::uint32_t sigma)
        : a_(a),
          sigma_(sigma),
          planes_(std::max(1, static_cast<int>(std::bit_width(std::max(sigma, 1U) - 1)))) {}

    // Blocks [first, last] at hand; `first` never goes down between calls.
    void prepare(std::int64_t first, std::int64_t last) {
        if (built_ < first - 1) built_ = first - 1;
        // Blocks built below the band once reached, and cut off since, are
        // built again when reached again, rather than kept in a larger table.
        if (built_ > last && built_ - first + 1 > slots_) built_ = last;
        if (std::max(built_, last) - first + 1 > slots_) grow(first, std::max(built_, last));
        while (built_ < last) build(++built_);
    }

    // Whether a row can hold c at all (every symbol of a can).
    bool holdable(Sym c) const {
        return bySymbol_ ? c < sigma_ : (static_cast<std::uint64_t>(c) >> planes_) == 0;
    }

    std::uint64_t mask(std::int64_t block, Sym c) const {
        if (!holdable(c)) return 0;
        if (bySymbol_) return table_[static_cast<std::size_t>(c) * stride_ + slot(block)];
        const std::uint64_t* w = table_.data() + slot(block);
        std::uint64_t differ = 0;
        for (int b = 0; b < planes_; ++b, w += stride_) {
            differ |= *w ^ (std::uint64_t{0} - ((static_cast<std::uint64_t>(c) >> b) & 1));
        }
        return ~differ;
    }

    // Calls f(k, mask(k, c)) for the blocks k in [from, to], in order.
    template <class F>
    void forEachMask(std::int64_t from, std::int64_t to, Sym c, F&& f) const {
        if (!holdable(c)) {
            for (std::int64_t k = from; k <= to; ++k) f(k, std::uint64_t{0});
            return;
        }
        if (bySymbol_) {
            const std::uint64_t* masks = table_.data() + static_cast<std::size_t>(c) * stride_;
            for (std::int64_t k = from; k <= to; ++k) f(k, masks[slot(k)]);
            return;
        }
        withPlaneCount(planes_,
                       [&](auto planes) { masksOf<decltype(planes)::value>(from, to, c, f); });
    }

    // For the eight-column step, valid until the next prepare(). By symbol:
    // the masks of holdable symbol c, of block k at bySymbol(c)[k & wrap()].
    // As planes: plane b of block k at planes()[b * stride() + (k &
    // wrap())], the first kMirror blocks of the window repeated after its
    // end, so that a few consecutive blocks are consecutive words wherever
    // they are.
    bool bySymbol() const { return bySymbol_; }
    const std::uint64_t* bySymbol(Sym c) const {
        return table_.data() + static_cast<std::size_t>(c) * stride_;
    }
    const std::uint64_t* planes() const { return table_.data(); }
    std::size_t stride() const { return stride_; }
    int planeCount() const { return planes_; }
    std::size_t wrap() const { return static_cast<std::size_t>(slots_ - 1); }

private:
    static constexpr std::size_t kMirror = 8;
    std::size_t slot(std::int64_t block) const {
        return static_cast<std::size_t>(block) & static_cast<std::size_t>(slots_ - 1);
    }
    // forEachMask for kPlanes planes (0: planes_, read as it runs).
    template <int kPlanes, class F>
    void masksOf(std::int64_t from, std::int64_t to, Sym c, F& f) const {
        const int count = kPlanes > 0 ? kPlanes : planes_;
        std::array<std::uint64_t, 32> bits{};  // plane b: all ones where c has bit b
        for (int b = 0; b < count; ++b) {
            bits[static_cast<std::size_t>(b)] =
                std::uint64_t{0} - ((static_cast<std::uint64_t>(c) >> b) & 1);
        }
        for (std::int64_t k = from; k <= to; ++k) {
            const std::uint64_t* w = table_.data() + slot(k);
            std::uint64_t differ = 0;
            for (int b = 0; b < count; ++b) {
                differ |=
                    w[static_cast<std::size_t>(b) * stride_] ^ bits[static_cast<std::size_t>(b)];
            }
            f(k, ~differ);
        }
    }
    void build(std::int64_t block) {
        const std::int64_t base = block * kWord;
        const std::int64_t end = std::min(kWord, a_.n - base);
        const std::size_t at = slot(block);
        if (bySymbol_) {
            for (std::uint32_t c = 0; c < sigma_; ++c) table_[c * stride_ + at] = 0;
            for (std::int64_t t = 0; t < end; ++t) {
                const Sym c = a_[base + t];
                if (c < sigma_)
                    table_[static_cast<std::size_t>(c) * stride_ + at] |= std::uint64_t{1} << t;
            }
            return;
        }
        std::array<std::uint64_t, 64> words{};
        for (std::int64_t t = 0; t < end; ++t) {
            const auto c = static_cast<std::uint64_t>(a_[base + t]);
            for (int b = 0; b < planes_; ++b)
                words[static_cast<std::size_t>(b)] |= ((c >> b) & 1) << t;
        }
        for (int b = 0; b < planes_; ++b) {
            const std::size_t row = static_cast<std::size_t>(b) * stride_;
            table_[row + at] = words[static_cast<std::size_t>(b)];
            if (at < kMirror)
                table_[row + at + static_cast<std::size_t>(slots_)] =
                    words[static_cast<std::size_t>(b)];
        }
    }
    void grow(std::int64_t first, std::int64_t last) {
        std::int64_t slots = std::max<std::int64_t>(slots_, 16);
        while (slots < last - first + 1) slots *= 2;
        slots_ = slots;
        stride_ = static_cast<std::size_t>(slots_) + kMirror;
        bySymbol_ = stride_ * sigma_ * sizeof(std::uint64_t) <= kSymbolTableBytes;
        table_.assign(stride_ * (bySymbol_ ? sigma_ : static_cast<std::size_t>(planes_)), 0);
        for (std::int64_t b = first; b <= built_; ++b) build(b);
    }

    View<Sym> a_;
    std::uint32_t sigma_;
    int planes_;
    bool bySymbol_ = false;
    std::int64_t slots_ = 0;
    std::size_t stride_ = 0;
    std::int64_t built_ = -1;
    std::vector<std::uint64_t> table_;
};

// The horizontal difference between two columns on the row below a block
// (+1, 0 or -1), as two bits: plus and minus.
struct Carry {
    std::uint64_t plus = 1;  // row 0 of the table, or the row above a cut-off top
    std::uint64_t minus = 0;
    int value() const { return static_cast<int>(plus) - static_cast<int>(minus); }
};

// One column step of 64 rows (Hyyrö's form of Myers' algorithm): p and m
// hold the rows' vertical differences (+1, -1), eq the rows that match the
// column's character, h the horizontal difference entering from above; on
// return h is the one leaving at the bottom.
// Without branches: their outcomes follow the text and cannot be foreseen.
inline void step(std::uint64_t& p, std::uint64_t& m, std::uint64_t eq, Carry& h) {
    const std::uint64_t xv = eq | m;
    eq |= h.minus;
    const std::uint64_t xh = (((eq & p) + p) ^ p) | eq;
    std::uint64_t ph = m | ~(xh | p);
    std::uint64_t mh = p & xh;
    const std::uint64_t plusIn = h.plus;
    const std::uint64_t minusIn = h.minus;
    h.plus = ph >> 63;
    h.minus = mh >> 63;
    ph = (ph << 1) | plusIn;
    mh = (mh << 1) | minusIn;
    p = mh | ~(xv | ph);
    m = ph & xv;
}

// The steady part of eight columns side by side (see sweep): for each block
// k in [from, to], column g (0-7) steps block k - g, reading the vertical
// differences column g - 1 left there one block earlier; syms[g] is column
// g's symbol, matched against the planes of MatchMasks (planes, stride,
// count, wrap as it gives them), and `holdable` has bit g set when the
// planes can hold syms[g]. The same steps as step(), four at a time
// in each of two 256-bit registers (columns 0-3 and 4-7), whose work within
// one block is independent; the blocks' differences pass from one column's
// lane to the next inside the registers. P and M hold block k's vertical
// differences at [k - base].
#if defined(__x86_64__)
// The lanes of v moved one down (lane 0 dropped), lane 0 of `in` at the top.
__attribute__((target("avx2"))) inline __m256i shift(__m256i v, __m256i in) {
    return _mm256_blend_epi32(_mm256_permute4x64_epi64(v, _MM_SHUFFLE(0, 3, 2, 1)),
                              _mm256_permute4x64_epi64(in, _MM_SHUFFLE(0, 0, 0, 0)), 0xC0);
}

// The eight columns' steps for blocks from..to; eq.at(k, r) gives the
// match bits of register r's four columns at block k (lane e: column
// 4r + 3 - e, block k - 4r - 3 + e).
template <class Eq>
__attribute__((target("avx2"))) void eightColumnsWith(std::uint64_t* P, std::uint64_t* M,
                                                      std::int64_t base, const Eq& eqs,
                                                      std::int64_t from, std::int64_t to,
                                                      std::array<Carry, 8>& lane) {
    // Lane e of the first register belongs to column 3 - e, of the second
    // to column 7 - e, so that a load from block k - 3 (k - 7) on gives
    // every column its block.
    const auto word = [](std::uint64_t v) { return static_cast<long long>(v); };
    __m256i plus[2];
    __m256i minus[2];
    __m256i p[2];
    __m256i m[2];
    for (std::size_t r = 0; r < 2; ++r) {
        const std::size_t g = 4 * r;
        plus[r] = _mm256_set_epi64x(word(lane[g].plus), word(lane[g + 1].plus),
                                    word(lane[g + 2].plus), word(lane[g + 3].plus));
        minus[r] = _mm256_set_epi64x(word(lane[g].minus), word(lane[g + 1].minus),
                                     word(lane[g + 2].minus), word(lane[g + 3].minus));
        const std::int64_t at = from - 3 - 4 * static_cast<std::int64_t>(r);
        p[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + (at - base)));
        m[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(M + (at - base)));
    }
    const __m256i ones = _mm256_set1_epi64x(-1);
    for (std::int64_t k = from;; ++k) {
        const auto ks = static_cast<std::size_t>(k);
        for (std::size_t r = 0; r < 2; ++r) {
            __m256i eq = eqs.at(ks, r);
            const __m256i xv = _mm256_or_si256(eq, m[r]);
            eq = _mm256_or_si256(eq, minus[r]);
            const __m256i xh = _mm256_or_si256(
                _mm256_xor_si256(_mm256_add_epi64(_mm256_and_si256(eq, p[r]), p[r]), p[r]), eq);
            __m256i ph = _mm256_or_si256(m[r], _mm256_xor_si256(_mm256_or_si256(xh, p[r]), ones));
            __m256i mh = _mm256_and_si256(p[r], xh);
            const __m256i plusOut = _mm256_srli_epi64(ph, 63);
            const __m256i minusOut = _mm256_srli_epi64(mh, 63);
            ph = _mm256_or_si256(_mm256_slli_epi64(ph, 1), plus[r]);
            mh = _mm256_or_si256(_mm256_slli_epi64(mh, 1), minus[r]);
            p[r] = _mm256_or_si256(mh, _mm256_xor_si256(_mm256_or_si256(xv, ph), ones));
            m[r] = _mm256_and_si256(ph, xv);
            plus[r] = plusOut;
            minus[r] = minusOut;
        }
        if (k == to) break;
        // Column 7 is done with block k - 7; the others move one lane
        // down, column 4 taking what column 3 left, and column 0 takes
        // block k + 1 as the column before left it.
        P[k - 7 - base] = static_cast<std::uint64_t>(_mm256_extract_epi64(p[1], 0));
        M[k - 7 - base] = static_cast<std::uint64_t>(_mm256_extract_epi64(m[1], 0));
        p[1] = shift(p[1], p[0]);
        m[1] = shift(m[1], m[0]);
        p[0] = shift(p[0], _mm256_set1_epi64x(word(P[k + 1 - base])));
        m[0] = shift(m[0], _mm256_set1_epi64x(word(M[k + 1 - base])));
    }
    for (std::size_t r = 0; r < 2; ++r) {
        const std::int64_t at = to - 3 - 4 * static_cast<std::int64_t>(r);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(P + (at - base)), p[r]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(M + (at - base)), m[r]);
        alignas(32) std::array<std::uint64_t, 4> out{};
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.data()), plus[r]);
        for (std::size_t g = 0; g < 4; ++g) lane[4 * r + g].plus = out[3 - g];
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.data()), minus[r]);
        for (std::size_t g = 0; g < 4; ++g) lane[4 * r + g].minus = out[3 - g];
    }
}

// The match bits from the masks by symbol: tables[g] holds those of column
// g's symbol, block k's at [k & wrap].
struct BySymbol {
    const std::array<const std::uint64_t*, 8>& tables;
    std::size_t wrap;
    __attribute__((target("avx2"))) __m256i at(std::size_t ks, std::size_t r) const {
        const auto word = [](std::uint64_t v) { return static_cast<long long>(v); };
        const std::size_t g = 4 * r;
        return _mm256_set_epi64x(
            word(tables[g][(ks - g) & wrap]), word(tables[g + 1][(ks - g - 1) & wrap]),
            word(tables[g + 2][(ks - g - 2) & wrap]), word(tables[g + 3][(ks - g - 3) & wrap]));
    }
};

__attribute__((target("avx2"))) void eightColumnsBySymbolAvx2(
    std::uint64_t* P, std::uint64_t* M, std::int64_t base,
    const std::array<const std::uint64_t*, 8>& tables, std::size_t wrap, std::int64_t from,
    std::int64_t to, std::array<Carry, 8>& lane) {
    eightColumnsWith(P, M, base, BySymbol{tables, wrap}, from, to, lane);
}

struct Planes {
    const std::uint64_t* words;
    std::size_t stride;
    int count;
    std::size_t wrap;
};

// The match bits from the planes: each column's symbol as the planes read
// it (plane b all ones where bit b of the symbol is set), and the columns
// whose symbol any row can hold. kPlanes is the number of planes, or 0 for
// planes.count read as it runs.
template <int kPlanes>
struct ByPlanes {
    static constexpr int kMost = kPlanes > 0 ? kPlanes : 32;
    const Planes& planes;
    int count;
    __m256i bits[2][kMost];
    __m256i held[2];

    __attribute__((target("avx2")))
    ByPlanes(const Planes& planes, const std::array<std::uint64_t, 8>& syms, unsigned holdable)
        : planes(planes), count(kPlanes > 0 ? kPlanes : planes.count) {
        const auto all = [](bool set) { return set ? -1LL : 0LL; };
        for (std::size_t r = 0; r < 2; ++r) {
            const std::size_t g = 4 * r;
            for (int b = 0; b < count; ++b) {
                const auto bit = [&](std::size_t x) { return all(((syms[x] >> b) & 1) != 0); };
                bits[r][b] = _mm256_set_epi64x(bit(g), bit(g + 1), bit(g + 2), bit(g + 3));
            }
            const auto in = [&](std::size_t x) { return all(((holdable >> x) & 1) != 0); };
            held[r] = _mm256_set_epi64x(in(g), in(g + 1), in(g + 2), in(g + 3));
        }
    }

    __attribute__((target("avx2"))) __m256i at(std::size_t ks, std::size_t r) const {
        // Blocks k - 3 - 4r to k - 4r, one a lane.
        const std::uint64_t* w = planes.words + ((ks - 3 - 4 * r) & planes.wrap);
        __m256i differ = _mm256_setzero_si256();
        for (int b = 0; b < (kPlanes > 0 ? kPlanes : count); ++b, w += planes.stride) {
            differ = _mm256_or_si256(
                differ, _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)),
                                         bits[r][b]));
        }
        return _mm256_andnot_si256(differ, held[r]);
    }
};

template <int kPlanes>
__attribute__((target("avx2"))) void eightColumnsAvx2(std::uint64_t* P, std::uint64_t* M,
                                                      std::int64_t base, const Planes& planes,
                                                      const std::array<std::uint64_t, 8>& syms,
                                                      unsigned holdable, std::int64_t from,
                                                      std::int64_t to, std::array<Carry, 8>& lane) {
    const ByPlanes<kPlanes> eqs(planes, syms, holdable);
    eightColumnsWith(P, M, base, eqs, from, to, lane);
}

// The kernel for the planes at hand: unrolled for up to 8 (256 symbols).
void eightColumns(std::uint64_t* P, std::uint64_t* M, std::int64_t base, const Planes& planes,
                  const std::array<std::uint64_t, 8>& syms, unsigned holdable, std::int64_t from,
                  std::int64_t to, std::array<Carry, 8>& lane) {
    withPlaneCount(planes.count, [&](auto count) {
        eightColumnsAvx2<decltype(count)::value>(P, M, base, planes, syms, holdable, from, to,
                                                 lane);
    });
}
#endif

// The scores of one column for the rows first..last, as the sweep holds
// them: the score of row `base` (a multiple of 64, at most `first`) and the
// differences from each row to the next, +1 and -1 as a bit each (row base
// + r + 1 has bit r of up and of down): two bits a row instead of a score's
// 32. None (first -1) for a column not kept; no row when last < first.
struct Column {
    std::int64_t first = 0;
    std::int64_t last = -1;
    std::int64_t base = 0;
    std::int64_t baseScore = 0;
    std::vector<std::uint64_t> up;
    std::vector<std::uint64_t> down;

    bool kept() const { return first >= 0; }
    bool has(std::int64_t row) const { return row >= first && row <= last; }
    // The difference from row - 1 to row (base < row <= last).
    std::int64_t rise(std::int64_t row) const {
        const auto r = static_cast<std::size_t>(row - base - 1);
        return static_cast<std::int64_t>((up[r / 64] >> (r % 64)) & 1) -
               static_cast<std::int64_t>((down[r / 64] >> (r % 64)) & 1);
    }
    std::int64_t at(std::int64_t row) const {
        const auto r = static_cast<std::size_t>(row - base);
        std::int64_t v = baseScore;
        for (std::size_t k = 0; k < r / 64; ++k) v += std::popcount(up[k]) - std::popcount(down[k]);
        if (r % 64 != 0) {
            const std::uint64_t low = (std::uint64_t{1} << (r % 64)) - 1;
            v += std::popcount(up[r / 64] & low) - std::popcount(down[r / 64] & low);
        }
        return v;
    }
    // Calls f(row, score) for each row, in order.
    template <class F>
    void forEach(F&& f) const {
        if (last < first) return;
        std::int64_t v = at(first);
        for (std::int64_t row = first;; ++row) {
            f(row, v);
            if (row == last) break;
            v += rise(row + 1);
        }
    }
};

// Columns 1..cols of the table of a (the rows) against b (a problem of
// a.n x m; b[0, cols) is read), computing only cells that can lie on a path
// of cost t or less. Returns the computed scores of column `cols`: every
// value is the cost of some path, and every cell of an optimal path is
// there with its true score when the distance is at most t. Empty when
// nothing is left within t.
//
// With maxBlocks > 0 (and t beyond reach) it keeps instead at most that
// many blocks a column, dropping the end whose last row is further from
// the end: a quick path whose cost bounds the distance from above.
//
// With `keep`, the scores of the columns listed there (below cols, in
// rising order) are kept on the way into `kept`, one each, with the same
// guarantee; a column of more than kKeptRows rows is not kept (first -1).
template <class Sym>
Column sweep(View<Sym> a, View<Sym> b, std::int64_t m, std::int64_t cols, std::int64_t t,
             std::uint32_t sigma, std::int64_t maxBlocks = 0,
             const std::vector<std::int64_t>* keep = nullptr, std::vector<Column>* kept = nullptr) {
    const std::int64_t n = a.n;
    const std::int64_t blocks = (n + kWord - 1) / kWord;
    // The least cost from cell (i, j) to the end.
    const auto rest = [&](std::int64_t i, std::int64_t j) {
        return static_cast<std::int64_t>(std::llabs((n - i) - (m - j)));
    };
    // The vertical differences of the column at hand (+1 in pv, -1 in mv)
    // for blocks [base, base + pv.size()): the band and room below it,
    // moved up once the band has left half of it behind (a pass over a
    // tall text needs the band's height, not the text's).
    std::vector<std::uint64_t> pv;
    std::vector<std::uint64_t> mv;
    std::int64_t base = 0;
    std::uint64_t* P = nullptr;  // pv.data(), mv.data()
    std::uint64_t* M = nullptr;
    // Room for block `to`, the blocks from `from` on kept.
    const auto reach = [&](std::int64_t from, std::int64_t to) {
        const auto size = static_cast<std::int64_t>(pv.size());
        if (to - base < size) return;
        const std::int64_t used = to - from + 1;
        const auto keep = [&](std::vector<std::uint64_t>& v, std::vector<std::uint64_t>& into) {
            std::copy(v.begin() + (from - base), v.begin() + (to - base < size ? to - base : size),
                      into.begin());
        };
        if (2 * used <= size) {
            keep(pv, pv);
            keep(mv, mv);
        } else {
            const auto grown =
                static_cast<std::size_t>(std::min(blocks, std::max(2 * used, size * 2)));
            std::vector<std::uint64_t> p(grown);
            std::vector<std::uint64_t> q(grown);
            if (size > 0) {
                keep(pv, p);
                keep(mv, q);
            }
            pv.swap(p);
            mv.swap(q);
        }
        base = from;
        P = pv.data();
        M = mv.data();
    };
    MatchMasks<Sym> masks(a, sigma);
    // The column's score on the row above block `first` (row 0 while first
    // is 0) and on the last row of block `last`; the rows between are summed
    // from the vertical differences where needed.
    std::int64_t top = 0;
    std::int64_t bottom = 0;
    // A block's sum of vertical differences.
    const auto rise = [&](std::int64_t k) {
        const auto ks = static_cast<std::size_t>(k - base);
        return static_cast<std::int64_t>(std::popcount(pv[ks])) - std::popcount(mv[ks]);
    };

    // Column 0: row i costs i. Blocks down to the last whose first row is
    // within t (i + rest(i, 0) grows with i).
    std::int64_t first = 0;
    std::int64_t last = 0;
    while (last + 1 < blocks && (maxBlocks == 0 || last + 1 < maxBlocks) &&
           (last + 1) * kWord + 1 + rest((last + 1) * kWord + 1, 0) <= t) {
        ++last;
    }
    reach(0, last);
    for (std::int64_t k = 0; k <= last; ++k) pv[static_cast<std::size_t>(k)] = ~std::uint64_t{0};
    bottom = (last + 1) * kWord;

    // Whether every row of block k (its last row scoring `score`) in column
    // j is past t, read from its first row down (fromTop) or from its last
    // row up.
    const auto beyond = [&](std::int64_t k, std::int64_t score, std::int64_t j, bool fromTop) {
        const auto ks = static_cast<std::size_t>(k - base);
        const std::uint64_t p = pv[ks];
        const std::uint64_t q = mv[ks];
        if (score - kWord > t) return true;
        if (fromTop) {
            std::int64_t v = score - std::popcount(p) + std::popcount(q);
            for (int bit = 0; bit < kWord; ++bit) {
                const std::int64_t row = k * kWord + bit + 1;
                if (row > n) break;
                v += static_cast<std::int64_t>((p >> bit) & 1) -
                     static_cast<std::int64_t>((q >> bit) & 1);
                if (v + rest(row, j) <= t) return false;
            }
        } else {
            std::int64_t v = score;
            for (int bit = kWord - 1; bit >= 0; --bit) {
                const std::int64_t row = k * kWord + bit + 1;
                if (row <= n && v + rest(row, j) <= t) return false;
                v -= static_cast<std::int64_t>((p >> bit) & 1) -
                     static_cast<std::int64_t>((q >> bit) & 1);
            }
        }
        return true;
    };

    // Blocks [from, to] of one column, whose symbol is c; h enters at the
    // top of block `from` and leaves at the bottom of block `to`.
    const auto run = [&](std::int64_t from, std::int64_t to, Sym c, Carry& h) {
        masks.forEachMask(from, to, c, [&](std::int64_t k, std::uint64_t eq) {
            const auto ks = static_cast<std::size_t>(k - base);
            step(P[ks], M[ks], eq, h);
        });
    };
    // Rows below the last block of column j: reached diagonally from the
    // last computed row of the column before (whose last row scored
    // lastBefore), or straight down from this column's last row; h leaves
    // the column's last block.
    const auto extend = [&](std::int64_t j, Sym c, std::int64_t lastBefore, Carry h) {
        std::int64_t below = (last + 1) * kWord;
        if (last + 1 >= blocks ||
            (lastBefore + rest(below, j - 1) > t && bottom + 1 + rest(below + 1, j) > t)) {
            return;
        }
        std::int64_t before = lastBefore;  // the new rows' column before: straight down
        do {
            ++last;
            masks.prepare(first, last);
            reach(first, last);
            const auto ks = static_cast<std::size_t>(last - base);
            pv[ks] = ~std::uint64_t{0};
            mv[ks] = 0;
            before += kWord;
            run(last, last, c, h);
            bottom = before + h.value();
            below += kWord;
        } while (last + 1 < blocks && (maxBlocks == 0 || last - first + 1 < maxBlocks) &&
                 bottom + 1 + rest(below + 1, j) <= t);
    };
    // Cuts off the blocks at both ends of column j that are past t (the top
    // one only when row 0 is too: later rows may start from it); false when
    // nothing is left.
    const auto cut = [&](std::int64_t j) {
        while (maxBlocks > 0 && last - first + 1 > maxBlocks) {
            const std::int64_t topEnd =
                top + rise(first) + rest(std::min(n, (first + 1) * kWord), j);
            const std::int64_t bottomEnd = bottom + rest(std::min(n, (last + 1) * kWord), j);
            if (topEnd > bottomEnd) {
                top += rise(first);
                ++first;
            } else {
                bottom -= rise(last);
                --last;
            }
        }
        const bool rowZeroPast = first > 0 || j + rest(0, j) > t;
        while (last > first && beyond(last, bottom, j, true)) {
            bottom -= rise(last);
            --last;
        }
        while (first < last && rowZeroPast && beyond(first, top + rise(first), j, false)) {
            top += rise(first);
            ++first;
        }
        return !(first == last && rowZeroPast && beyond(first, bottom, j, false));
    };

    // The scores of column j as they stand.
    // (Row 0 scores j; above a cut-off top, `top` is the cost of a path
    // along the cut, not a score of this column.)
    const auto scores = [&](std::int64_t j) {
        Column column;
        column.first = first == 0 ? 0 : first * kWord + 1;
        column.last = std::min(n, (last + 1) * kWord);
        column.base = first * kWord;
        column.baseScore = first == 0 ? j : top;
        column.up.assign(pv.begin() + (first - base), pv.begin() + (last - base + 1));
        column.down.assign(mv.begin() + (first - base), mv.begin() + (last - base + 1));
        return column;
    };
    // The next column to keep, if any.
    std::size_t keeping = 0;
    const auto nextKept = [&] {
        return keep != nullptr && keeping < keep->size() ? (*keep)[keeping] : cols + 1;
    };
    const auto keepColumn = [&](std::int64_t j) {
        while (nextKept() == j) {
            if ((last - first + 1) * kWord <= kKeptRows) {
                kept->push_back(scores(j));
            } else {
                kept->emplace_back().first = -1;
            }
            ++keeping;
        }
    };

    for (std::int64_t j = 1; j <= cols;) {
        masks.prepare(first, last);
        const Sym c = b[j - 1];
        const std::int64_t lastBefore = bottom;
        // Row 0 grows by one a column; above a cut-off top, a path along it.
        Carry h;
        if (j + kLanes - 1 > cols || nextKept() < j + kLanes - 1) {
            run(first, last, c, h);
            ++top;
            bottom = lastBefore + h.value();
            extend(j, c, lastBefore, h);
            if (!cut(j)) return {};
            keepColumn(j);
            ++j;
            continue;
        }
        // kLanes columns at once, each a block behind the one before: the
        // steps of one block are independent, so the processor overlaps
        // them (and with AVX2 takes four in one instruction). The cut-off
        // waits for the last column; blocks kept a few columns longer only
        // hold the scores of more paths, and the computed rows below are
        // added column by column as before.
        const std::int64_t end = last;
        std::array<Carry, kLanes> lane;
        // The first blocks, where the later columns have not started.
        for (std::int64_t k = first; k <= end && k < first + kLanes - 1; ++k) {
            for (std::int64_t g = 0; g <= k - first; ++g) {
                const auto ks = static_cast<std::size_t>(k - g - base);
                step(P[ks], M[ks], masks.mask(k - g, b[j - 1 + g]), lane[g]);
            }
        }
        std::int64_t k = first + kLanes - 1;
#if defined(__x86_64__)
        bool allHoldable = true;
        for (int g = 0; g < kLanes; ++g) allHoldable = allHoldable && masks.holdable(b[j - 1 + g]);
        if constexpr (kLanes == 8) {
            if (k <= end && hasAvx2() && masks.bySymbol() && allHoldable) {
                std::array<const std::uint64_t*, kLanes> tables{};
                for (int g = 0; g < kLanes; ++g) tables[g] = masks.bySymbol(b[j - 1 + g]);
                eightColumnsBySymbolAvx2(P, M, base, tables, masks.wrap(), k, end, lane);
                k = end + 1;
            } else if (k <= end && hasAvx2() && !masks.bySymbol()) {
                std::array<std::uint64_t, kLanes> syms{};
                unsigned holdable = 0;
                for (int g = 0; g < kLanes; ++g) {
                    syms[g] = static_cast<std::uint64_t>(b[j - 1 + g]);
                    holdable |= static_cast<unsigned>(masks.holdable(b[j - 1 + g])) << g;
                }
                const Planes planes{masks.planes(), masks.stride(), masks.planeCount(),
                                    masks.wrap()};
                eightColumns(P, M, base, planes, syms, holdable, k, end, lane);
                k = end + 1;
            }
        }
#endif
        for (; k <= end; ++k) {
            for (int g = 0; g < kLanes; ++g) {
                const auto ks = static_cast<std::size_t>(k - g - base);
                step(P[ks], M[ks], masks.mask(k - g, b[j - 1 + g]), lane[g]);
            }
        }
        ++top;
        bottom = lastBefore + lane[0].value();
        extend(j, c, lastBefore, lane[0]);
        for (int g = 1; g < kLanes; ++g) {
            const std::int64_t before = bottom;
            run(std::max(first, end - g + 1), last, b[j - 1 + g], lane[g]);
            ++top;
            bottom = before + lane[g].value();
            extend(j + g, b[j - 1 + g], before, lane[g]);
        }
        if (!cut(j + kLanes - 1)) return {};
        keepColumn(j + kLanes - 1);
        j += kLanes;
    }

    return scores(cols);
}

// Counts equal characters at the start (and at the end) of both.
template <class Sym>
std::int64_t commonStart(const Sym* a, std::int64_t n, const Sym* b, std::int64_t m) {
    std::int64_t k = 0;
    while (k < n && k < m && a[k] == b[k]) ++k;
    return k;
}
template <class Sym>
std::int64_t commonEnd(const Sym* a, std::int64_t n, const Sym* b, std::int64_t m) {
    std::int64_t k = 0;
    while (k < n && k < m && a[n - 1 - k] == b[m - 1 - k]) ++k;
    return k;
}

constexpr std::int64_t kFirstThreshold = 32;
constexpr std::int64_t kQuickBlocks = 32;  // 2048 rows: a missed page of about 1000 characters

// The cost of a quick path (an upper bound of the distance), from a narrow
// band that follows the better end.
template <class Sym>
std::int64_t quickBound(View<Sym> a, View<Sym> b, std::uint32_t sigma) {
    const Column last = sweep(a, b, b.n, b.n, std::int64_t{1} << 60, sigma, kQuickBlocks);
    std::int64_t best = a.n + b.n;
    last.forEach([&](std::int64_t row, std::int64_t score) {
        best = std::min(best, score + (a.n - row));  // then straight down
    });
    return best;
}

// The thresholds to try, rising: from a quarter of a quarter ... of the
// bound up to the bound itself, which holds the distance. A try below the
// distance ends where the cells run past it, at a cost that grows with the
// square of the threshold, so the tries before the last cost little.
std::vector<std::int64_t> thresholds(std::int64_t least, std::int64_t bound) {
    std::vector<std::int64_t> ts{bound};
    while (ts.back() / 4 > std::max(least, kFirstThreshold)) ts.push_back(ts.back() / 4);
    if (ts.back() > least && least < bound) ts.push_back(std::max(least, std::int64_t{0}));
    std::reverse(ts.begin(), ts.end());
    return ts;
}

// The distance by the full table with its path (a small part), marked
// from a[at.i], b[at.j] on.
struct Origin {
    std::int64_t i = 0;
    std::int64_t j = 0;
};
template <class Sym>
std::int64_t smallTable(const Sym* a, std::int64_t n, const Sym* b, std::int64_t m, EditMarks& out,
                        Origin at0) {
    const std::int64_t w = m + 1;
    std::vector<std::int32_t> d(static_cast<std::size_t>((n + 1) * w));
    const auto at = [&](std::int64_t i, std::int64_t j) -> std::int32_t& {
        return d[static_cast<std::size_t>(i * w + j)];
    };
    for (std::int64_t j = 0; j <= m; ++j) at(0, j) = static_cast<std::int32_t>(j);
    for (std::int64_t i = 1; i <= n; ++i) {
        at(i, 0) = static_cast<std::int32_t>(i);
        for (std::int64_t j = 1; j <= m; ++j) {
            at(i, j) = std::min({at(i - 1, j - 1) + (a[i - 1] == b[j - 1] ? 0 : 1),
                                 at(i - 1, j) + 1, at(i, j - 1) + 1});
        }
    }
    std::int64_t i = n;
    std::int64_t j = m;
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && at(i, j) == at(i - 1, j - 1) + (a[i - 1] == b[j - 1] ? 0 : 1)) {
            --i, --j;
        } else if (i > 0 && at(i, j) == at(i - 1, j) + 1) {
            out.omit(static_cast<std::size_t>(at0.i + i - 1));
            --i;
        } else {
            out.insert(static_cast<std::size_t>(at0.j + j - 1));
            --j;
        }
    }
    return at(n, m);
}

// Columns kept for a part by a pass over the part it was split from (see
// solve): its forward scores (from its first cell) at its middle column,
// then at the middle of its left part, and so on down the left parts; or
// its backward scores (from its last cell) likewise down the right parts.
using Kept = std::vector<Column>;

// Where a pass over a part keeps columns for the parts of its split, in the
// order of the pass: a forward pass over [0, width) for the left parts
// (width / 2, width / 4 ..., the nearest kKeptColumns), a backward pass over
// the last `width` columns for the right parts (counted from the end).
constexpr std::int64_t kLeastKept = 4096;
std::vector<std::int64_t> leftMiddles(std::int64_t width) {
    std::vector<std::int64_t> at;
    for (std::int64_t w = width; w / 2 >= kLeastKept && at.size() < kKeptColumns; w /= 2) {
        at.push_back(w / 2);
    }
    std::reverse(at.begin(), at.end());
    return at;
}
std::vector<std::int64_t> rightMiddles(std::int64_t width) {
    std::vector<std::int64_t> at;
    for (std::int64_t w = width;
         w - w / 2 >= kLeastKept && w - w / 2 < w && at.size() < kKeptColumns; w -= w / 2) {
        at.push_back(w - w / 2);
    }
    std::reverse(at.begin(), at.end());
    return at;
}

// Marks the k characters of a (or of b) from `from` on omitted (inserted).
void omitRun(EditMarks& out, std::int64_t from, std::int64_t k) {
    for (std::int64_t x = 0; x < k; ++x) out.omit(static_cast<std::size_t>(from + x));
}
void insertRun(EditMarks& out, std::int64_t from, std::int64_t k) {
    for (std::int64_t x = 0; x < k; ++x) out.insert(static_cast<std::size_t>(from + x));
}

// One optimal alignment of a[0, n) and b[0, m), whose distance is known
// (or -1), marked in `out` from a[at.i] and b[at.j] on. A part takes over the columns a pass over
// the part before kept for it (forward, backward), so that it needs only the other half's pass;
// parts of a split are aligned side by side while `threads` allows.
template <class Sym>
void solve(const Sym* a, std::int64_t n, const Sym* b, std::int64_t m, std::int64_t distance,
           std::uint32_t sigma, EditMarks& out, Origin at0, Kept forwardKept, Kept backwardKept,
           int threads) {
    // Equal characters at both ends are matched at once, unless columns
    // were kept for this part: they are placed by its corners and middle.
    const bool keptFor = !forwardKept.empty() || !backwardKept.empty();
    const std::int64_t head = keptFor ? 0 : commonStart(a, n, b, m);
    a += head, b += head, n -= head, m -= head;
    at0.i += head, at0.j += head;
    const std::int64_t tail = keptFor ? 0 : commonEnd(a, n, b, m);
    n -= tail, m -= tail;

    if (n == 0 || m == 0) {
        omitRun(out, at0.i, n);
        insertRun(out, at0.j, m);
    } else if (m == 1 || n == 1) {
        // One character against many: matched where it occurs, if anywhere
        // (else substituted by the first), the others left over.
        const Sym* many = n == 1 ? b : a;
        const std::int64_t count = std::max(n, m);
        const Sym one = n == 1 ? a[0] : b[0];
        std::int64_t at = std::find(many, many + count, one) - many;
        if (at == count) at = 0;
        const std::int64_t start = n == 1 ? at0.j : at0.i;
        const auto other = n == 1 ? insertRun : omitRun;
        other(out, start, at);
        other(out, start + at + 1, count - at - 1);
    } else if ((n + 1) * (m + 1) <= kSmallCells) {
        smallTable(a, n, b, m, out, at0);
    } else {
        // The middle column of b, and the row where an optimal path crosses
        // it: the least sum of the scores of both halves. A kept column is
        // exact on every optimal path of this part (each is part of an
        // optimal path of the part it came from), and the cost of some path
        // elsewhere, as a computed one is.
        const std::int64_t middle = m / 2;
        const bool haveForward = !forwardKept.empty() && forwardKept.front().kept();
        const bool haveBackward =
            !haveForward && !backwardKept.empty() && backwardKept.front().kept();
        const std::vector<std::int64_t> forwardKeep = leftMiddles(middle);
        const std::vector<std::int64_t> backwardKeep = rightMiddles(m - middle);
        const std::int64_t least = static_cast<std::int64_t>(std::llabs(n - m));
        std::vector<std::int64_t> tries =
            distance >= 0 ? std::vector<std::int64_t>{distance}
                          : thresholds(least, quickBound(View<Sym>{a, n, false},
                                                         View<Sym>{b, m, false}, sigma));
        std::int64_t row = -1;
        std::int64_t before = 0;
        std::int64_t after = 0;
        Kept leftKept;
        Kept rightKept;
        for (std::size_t x = 0; x < tries.size(); ++x) {
            const std::int64_t t = tries[x];
            leftKept.clear();
            rightKept.clear();
            const auto forwardPass = [&] {
                return sweep(View<Sym>{a, n, false}, View<Sym>{b, m, false}, m, middle, t, sigma, 0,
                             &forwardKeep, &leftKept);
            };
            const auto backwardPass = [&] {
                return sweep(View<Sym>{a, n, true}, View<Sym>{b, m, true}, m, m - middle, t, sigma,
                             0, &backwardKeep, &rightKept);
            };
            Column forwardNew;
            Column backwardNew;
            if (haveForward) {
                backwardNew = backwardPass();
            } else if (haveBackward) {
                forwardNew = forwardPass();
            } else if (threads >= 2 && n * m >= kParallelCells) {
                // Both halves at once on a large part: each is a chain of
                // dependent steps, so two cores take half the time.
                std::future<Column> ahead = std::async(std::launch::async, forwardPass);
                backwardNew = backwardPass();
                forwardNew = ahead.get();
            } else {
                forwardNew = forwardPass();
                backwardNew = backwardPass();
            }
            const Column& forward = haveForward ? forwardKept.front() : forwardNew;
            const Column& backward = haveBackward ? backwardKept.front() : backwardNew;
            // Rows i of the forward column whose row n - i the backward one has.
            std::int64_t best = -1;
            const std::int64_t from = std::max(forward.first, n - backward.last);
            const std::int64_t to = std::min({forward.last, n - backward.first, n});
            if (forward.kept() && backward.kept() && from <= to) {
                std::int64_t f = forward.at(from);
                std::int64_t g = backward.at(n - from);
                for (std::int64_t i = from;; ++i) {
                    if (best < 0 || f + g < best) {
                        best = f + g, row = i;
                        before = f, after = g;
                    }
                    if (i == to) break;
                    f += forward.rise(i + 1);
                    g -= backward.rise(n - i);
                }
            }
            if (best >= 0 && best <= t) break;
            // A path found past t: its cost bounds the distance too.
            if (best >= 0 && x + 1 < tries.size()) tries[x + 1] = std::min(tries[x + 1], best);
        }
        // The kept columns in the order the parts take them: the nearest
        // middle first.
        if (haveForward) {
            leftKept.assign(std::make_move_iterator(forwardKept.begin() + 1),
                            std::make_move_iterator(forwardKept.end()));
        } else {
            std::reverse(leftKept.begin(), leftKept.end());
        }
        if (haveBackward) {
            rightKept.assign(std::make_move_iterator(backwardKept.begin() + 1),
                             std::make_move_iterator(backwardKept.end()));
        } else {
            std::reverse(rightKept.begin(), rightKept.end());
        }
        forwardKept.clear();
        backwardKept.clear();
        const Origin second{at0.i + row, at0.j + middle};
        if (threads >= 2 && n * m >= kParallelCells) {
            // The second part on other cores; it marks other characters.
            const int half = threads / 2;
            std::future<void> done = std::async(std::launch::async, [&] {
                solve(a + row, n - row, b + middle, m - middle, after, sigma, out, second, Kept{},
                      std::move(rightKept), half);
            });
            solve(a, row, b, middle, before, sigma, out, at0, std::move(leftKept), Kept{},
                  threads - half);
            done.get();
        } else {
            solve(a, row, b, middle, before, sigma, out, at0, std::move(leftKept), Kept{}, threads);
            solve(a + row, n - row, b + middle, m - middle, after, sigma, out, second, Kept{},
                  std::move(rightKept), threads);
        }
    }
}

}  // namespace

template <class Sym>
std::int64_t levenshtein(const Sym* a, std::size_t sizeA, const Sym* b, std::size_t sizeB,
                         std::uint32_t sigma) {
    auto n = static_cast<std::int64_t>(sizeA);
    auto m = static_cast<std::int64_t>(sizeB);
    const std::int64_t head = commonStart(a, n, b, m);
    a += head, b += head, n -= head, m -= head;
    const std::int64_t tail = commonEnd(a, n, b, m);
    n -= tail, m -= tail;
    if (n == 0 || m == 0) return n + m;
    const std::int64_t bound = quickBound(View<Sym>{a, n, false}, View<Sym>{b, m, false}, sigma);
    std::vector<std::int64_t> tries =
        thresholds(static_cast<std::int64_t>(std::llabs(n - m)), bound);
    for (std::size_t x = 0; x < tries.size(); ++x) {
        const std::int64_t t = tries[x];
        const Column last = sweep(View<Sym>{a, n, false}, View<Sym>{b, m, false}, m, m, t, sigma);
        if (last.has(n) && last.at(n) <= t) return last.at(n);
        // A path found past t: its cost bounds the distance too.
        if (last.has(n) && x + 1 < tries.size()) tries[x + 1] = std::min(tries[x + 1], last.at(n));
    }
    return bound;  // not reached: the last threshold is the bound, a path's cost
}

EditMarks::EditMarks(std::size_t n, std::size_t m)
    : n_(n), m_(m), omitted_(n / 64 + 1), inserted_(m / 64 + 1) {}

void EditMarks::omit(std::size_t i) {
    std::atomic_ref(omitted_[i / 64])
        .fetch_or(std::uint64_t{1} << (i % 64), std::memory_order_relaxed);
}
void EditMarks::insert(std::size_t j) {
    std::atomic_ref(inserted_[j / 64])
        .fetch_or(std::uint64_t{1} << (j % 64), std::memory_order_relaxed);
}

template <class Sym>
std::int64_t levenshteinMarks(const Sym* a, std::size_t n, const Sym* b, std::size_t m,
                              std::uint32_t sigma, EditMarks& marks) {
    marks = EditMarks(n, m);
    const int threads =
        static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, kThreads));
    solve(a, static_cast<std::int64_t>(n), b, static_cast<std::int64_t>(m), -1, sigma, marks,
          Origin{}, Kept{}, Kept{}, threads);
    std::int64_t errors = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    Edit e{};
    while (marks.next(i, j, e)) errors += e != Edit::kMatch || a[i - 1] != b[j - 1];
    return errors;
}

template <class Sym>
std::int64_t levenshteinEdits(const Sym* a, std::size_t n, const Sym* b, std::size_t m,
                              std::uint32_t sigma, std::vector<Edit>& out) {
    EditMarks marks;
    const std::int64_t errors = levenshteinMarks(a, n, b, m, sigma, marks);
    std::size_t i = 0;
    std::size_t j = 0;
    Edit e{};
    while (marks.next(i, j, e)) {
        out.push_back(e == Edit::kMatch && a[i - 1] != b[j - 1] ? Edit::kSubstitution : e);
    }
    return errors;
}

template std::int64_t levenshtein(const std::uint8_t*, std::size_t, const std::uint8_t*,
                                  std::size_t, std::uint32_t);
template std::int64_t levenshtein(const std::uint32_t*, std::size_t, const std::uint32_t*,
                                  std::size_t, std::uint32_t);
template std::int64_t levenshteinEdits(const std::uint8_t*, std::size_t, const std::uint8_t*,
                                       std::size_t, std::uint32_t, std::vector<Edit>&);
template std::int64_t levenshteinEdits(const std::uint32_t*, std::size_t, const std::uint32_t*,
                                       std::size_t, std::uint32_t, std::vector<Edit>&);
template std::int64_t levenshteinMarks(const std::uint8_t*, std::size_t, const std::uint8_t*,
                                       std::size_t, std::uint32_t, EditMarks&);
template std::int64_t levenshteinMarks(const std::uint32_t*, std::size_t, const std::uint32_t*,
                                       std::size_t, std::uint32_t, EditMarks&);

}  // namespace Practice
