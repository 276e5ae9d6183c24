// The data behind alphabet.h, inside the morvik_alphabet target only.
#pragma once

#include <span>
#include <string_view>

#include "alphabet.h"

namespace Alphabet::Data {

// An alphabet's own letters and signs (Latin: the ITU letters, ×, and the
// national letters).
std::span<const Entry> own(Name name);
// The figures and punctuation every alphabet shares (ITU, then common use).
std::span<const Entry> shared();
std::span<const Prosign> prosigns();

// A character with no code of its own, sent as others (reported).
struct Reduction {
    char32_t from;
    std::string_view to;
};
// Sorted by `from`.
std::span<const Reduction> reductions();

// A character keyed as its parts (not reported): voiced kana, compound jamo.
struct Decomposition {
    char32_t from;
    std::u32string_view parts;
};
// Sorted by `from`.
std::span<const Decomposition> decompositions();

// A letter and a combining mark that make one precomposed letter.
struct Composition {
    char32_t base;
    char32_t mark;
    char32_t composed;
};
// Sorted by (base, mark).
std::span<const Composition> compositions();

// The trainer's Koch order (one byte per character).
inline constexpr std::string_view kLatinKoch = "KMURESNAPTLWI.JZ=FOY,VG5/Q92H38B?47C1D60X";
// An alphabet's own letters from most to least frequent in running text
// (not Latin).
std::span<const std::string_view> byFrequency(Name name);

}  // namespace Alphabet::Data
