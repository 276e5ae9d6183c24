// The exact edit distance (substitution, omission, insertion, each costing
// one) of two texts coded as small numbers, and one of its optimal
// alignments, in memory that grows with the lengths, not with their product.
//
// The table is computed 64 cells at a time (Myers' bit-vector algorithm in
// Hyyrö's form, one machine word for 64 rows of a column) and only where it
// can matter: a cell whose value plus the least cost to the end from there
// (the difference of the remaining lengths) exceeds a threshold t cannot be
// on a path of cost t or less, so the computed rows of each column shrink to
// those that can (Ukkonen's cut-off, applied per word). With t at least the
// distance the result is exact; t starts small and grows (doubling, or the
// cost of a path already found, including one a failed try found) until
// the distance is found within it.
// Time: about (length) * (distance) / 64 word steps; eight columns are
// computed side by side, a block apart, so that their steps overlap (four
// to an instruction where the processor has AVX2, chosen as it runs).
// Each pass holds which rows of its band hold each character: a word for
// each character and 64 rows while that is small, and past it a word for
// each bit of the character's code (bit planes), so that a tall band (a
// long copy with many errors) costs little beside the texts.
//
// The alignment splits the copy at its middle column, finds the row where
// an optimal path crosses it from the scores of both halves (forward and
// backward), and recurses on the two parts, each with its own known
// distance as the threshold (Hirschberg). The passes keep the columns at
// the middles of the parts to come, so that a part needs only one pass of
// its own (the other half's column is kept from the pass before); large
// parts are aligned side by side on up to eight threads, each marking its
// own characters, so the result does not depend on them. Small parts are
// solved by the full table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Practice {

// One column of an alignment.
enum class Edit : unsigned char {
    kMatch,         // the sent character copied as it was
    kSubstitution,  // copied as another character
    kOmission,      // a sent character missing from the copy
    kInsertion,     // a copied character that was not sent
};

// An alignment of a[0, n) with b[0, m) in one bit a character: which
// characters of a are omitted (missing from b) and which of b are inserted
// (not in a). Every other character of a is paired, in order, with the
// next one of b not inserted: a match where they are equal, a substitution
// where they differ. An optimal alignment never has an omission next to an
// insertion (one substitution would cost less), so the marks give its
// columns in one order. Two bits where a list of Edits takes a byte a
// column, and filled in place: parts aligned at the same time mark
// different bits.
class EditMarks {
public:
    EditMarks() = default;
    EditMarks(std::size_t n, std::size_t m);
    std::size_t sentSize() const { return n_; }
    std::size_t copySize() const { return m_; }
    bool omitted(std::size_t i) const { return ((omitted_[i / 64] >> (i % 64)) & 1) != 0; }
    bool inserted(std::size_t j) const { return ((inserted_[j / 64] >> (j % 64)) & 1) != 0; }
    // Safe from several threads at once (for different characters).
    void omit(std::size_t i);
    void insert(std::size_t j);

    // The columns in order: from i characters of a and j of b, what the
    // next column does (kMatch for a pair, which is a substitution where
    // the characters differ); false at the end. Advances i and j.
    bool next(std::size_t& i, std::size_t& j, Edit& e) const {
        if (i < n_ && (j == m_ || omitted(i))) {
            e = Edit::kOmission, ++i;
        } else if (j < m_ && (i == n_ || inserted(j))) {
            e = Edit::kInsertion, ++j;
        } else if (i < n_) {
            e = Edit::kMatch, ++i, ++j;
        } else {
            return false;
        }
        return true;
    }

private:
    std::size_t n_ = 0;
    std::size_t m_ = 0;
    std::vector<std::uint64_t> omitted_;
    std::vector<std::uint64_t> inserted_;
};

// The distance between a[0, n) and b[0, m); every symbol is below `sigma`.
template <class Sym>
std::int64_t levenshtein(const Sym* a, std::size_t n, const Sym* b, std::size_t m,
                         std::uint32_t sigma);

// One optimal alignment of the same, appended to `out` in order; returns
// its cost, the distance.
template <class Sym>
std::int64_t levenshteinEdits(const Sym* a, std::size_t n, const Sym* b, std::size_t m,
                              std::uint32_t sigma, std::vector<Edit>& out);

// The same as marks; returns the distance.
template <class Sym>
std::int64_t levenshteinMarks(const Sym* a, std::size_t n, const Sym* b, std::size_t m,
                              std::uint32_t sigma, EditMarks& marks);

extern template std::int64_t levenshtein(const std::uint8_t*, std::size_t, const std::uint8_t*,
                                         std::size_t, std::uint32_t);
extern template std::int64_t levenshtein(const std::uint32_t*, std::size_t, const std::uint32_t*,
                                         std::size_t, std::uint32_t);
extern template std::int64_t levenshteinEdits(const std::uint8_t*, std::size_t, const std::uint8_t*,
                                              std::size_t, std::uint32_t, std::vector<Edit>&);
extern template std::int64_t levenshteinEdits(const std::uint32_t*, std::size_t,
                                              const std::uint32_t*, std::size_t, std::uint32_t,
                                              std::vector<Edit>&);
extern template std::int64_t levenshteinMarks(const std::uint8_t*, std::size_t, const std::uint8_t*,
                                              std::size_t, std::uint32_t, EditMarks&);
extern template std::int64_t levenshteinMarks(const std::uint32_t*, std::size_t,
                                              const std::uint32_t*, std::size_t, std::uint32_t,
                                              EditMarks&);

}  // namespace Practice
