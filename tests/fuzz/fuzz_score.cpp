// Fuzz target: the scorer's count is the edit distance of the full table and
// its alignment a way through both texts, on short texts of 1 to 41
// characters with every mix of errors.
//
// Input: byte 0 chooses the alphabet (1-41 characters), byte 1 how often the
// sent text repeats (1-8, for parts long enough to be halved) and whether
// the copy is written out or made from the sent text by edits; then the
// sent text's bytes up to a 0xFF byte, then the copy's (or the edits: the
// top two bits of a byte copy, change, drop the next sent character or add
// one).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "score.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const char32_t alphabet = 1 + data[0] % 41;
    const int repeat = 1 + (data[1] & 7);
    const bool edits = (data[1] & 8) != 0;
    const auto letter = [&](std::uint8_t b) { return U'A' + static_cast<char32_t>(b % alphabet); };
    std::size_t k = 2;
    std::u32string once;
    for (; k < size && data[k] != 0xFF; ++k) once.push_back(letter(data[k]));
    ++k;
    std::u32string sent;
    for (int r = 0; r < repeat; ++r) sent += once;
    std::u32string copy;
    if (!edits) {
        for (; k < size; ++k) copy.push_back(letter(data[k]));
    } else {
        std::size_t i = 0;
        for (; k < size; ++k) {
            const int op = data[k] >> 6;
            const std::uint8_t arg = data[k] & 63;
            if (op == 0) {  // copied as sent, a run of up to 64
                for (int run = 0; run <= arg && i < sent.size(); ++run) copy.push_back(sent[i++]);
            } else if (op == 1 && i < sent.size()) {
                copy.push_back(letter(arg));
                ++i;
            } else if (op == 2) {  // missed, a run of up to 64
                i = std::min(sent.size(), i + arg + 1);
            } else {
                copy.push_back(letter(arg));
            }
        }
        copy += sent.substr(i);
    }
    if (sent.size() * copy.size() > 4'000'000) return 0;  // the reference's table stays small

    const Practice::Alignment a = Practice::align(sent, copy);
    const std::int64_t least = Practice::fullDistance(sent, copy);
    require(a.errors() == least);
    require(Practice::editDistance(sent, copy) == least);
    require(a.sent.size() == a.copy.size());
    std::u32string s, c;
    std::int64_t matches = 0;
    for (std::size_t x = 0; x < a.sent.size(); ++x) {
        require(a.sent[x] != Practice::kNothing || a.copy[x] != Practice::kNothing);
        if (a.sent[x] != Practice::kNothing) s.push_back(a.sent[x]);
        if (a.copy[x] != Practice::kNothing) c.push_back(a.copy[x]);
        matches += a.sent[x] == a.copy[x] ? 1 : 0;
    }
    require(s == sent && c == copy && matches == a.matches);
    return 0;
}
