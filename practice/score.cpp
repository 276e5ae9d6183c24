// Scoring a copy: banded edit-distance alignment and its error counts.
#include "score.h"

#include <algorithm>
#include <limits>
#include <map>

namespace Practice {

namespace {

constexpr std::int32_t kInf = std::numeric_limits<std::int32_t>::max() / 2;

enum Move : unsigned char { kDiagonal = 0, kUp = 1, kLeft = 2 };

bool isGap(char32_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x2028 ||
           c == 0x2029;
}

// Moves, two bits each, for `rows` rows of kBandWidth cells.
class MoveTable {
public:
    explicit MoveTable(std::size_t rows)
        : bytes_((rows * static_cast<std::size_t>(kBandWidth) + 3) / 4, 0) {}
    void set(std::size_t row, std::size_t k, Move m) {
        const std::size_t cell = row * static_cast<std::size_t>(kBandWidth) + k;
        bytes_[cell >> 2] |= static_cast<unsigned char>(m << ((cell & 3) * 2));
    }
    // The row's cells, four to a byte, the first in the low bits.
    unsigned char* row(std::size_t r) {
        return bytes_.data() + r * static_cast<std::size_t>(kBandWidth) / 4;
    }
    Move get(std::size_t row, std::size_t k) const {
        const std::size_t cell = row * static_cast<std::size_t>(kBandWidth) + k;
        return static_cast<Move>((bytes_[cell >> 2] >> ((cell & 3) * 2)) & 3);
    }

private:
    std::vector<unsigned char> bytes_;
};

}  // namespace

std::u32string decodeUtf8(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        int need = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            need = 1, c = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, c = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, c = b & 0x07, min = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k <= static_cast<std::size_t>(need) && i + k < utf8.size(); ++k) {
            const auto cb = static_cast<unsigned char>(utf8[i + k]);
            if ((cb & 0xC0) != 0x80) break;
            c = (c << 6) | (cb & 0x3F);
        }
        if (k != static_cast<std::size_t>(need) + 1 || c < min || c > 0x10FFFF ||
            (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += k;
    }
    return out;
}

std::u32string scoringText(std::string_view utf8) {
    std::u32string out;
    bool gap = false;
    for (char32_t c : decodeUtf8(utf8)) {
        if (isGap(c)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out.push_back(U' ');
        gap = false;
        out.push_back(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    }
    return out;
}

namespace {

// Aligns one stretch and appends its columns and counts to `a`: the band
// that follows the best path (see score.h), exact when the copy is shorter
// than the band.
void alignBanded(std::u32string_view sent, std::u32string_view copy, Alignment& a) {
    const auto n = static_cast<std::int64_t>(sent.size());
    const auto m = static_cast<std::int64_t>(copy.size());
    const std::int64_t w = kBandWidth;
    // The band of row i covers columns lo[i] .. lo[i] + w - 1 (and never
    // past m): never moving left, and never so far right that it could not
    // reach the end.
    const std::int64_t loMax = std::max<std::int64_t>(0, m + 1 - w);
    std::vector<std::int64_t> lo(static_cast<std::size_t>(n + 1), 0);
    MoveTable moves(static_cast<std::size_t>(n + 1));

    // prev[1 + k] is row i-1 at column lo[i-1] + k; prev[0] and everything
    // past the band is unreachable.
    std::vector<std::int32_t> prev(static_cast<std::size_t>(2 * w + 2), kInf);
    std::vector<std::int32_t> cur(static_cast<std::size_t>(2 * w + 2), kInf);
    const std::int64_t width0 = std::min(w, m + 1);
    for (std::int64_t k = 0; k < width0; ++k) {
        prev[static_cast<std::size_t>(1 + k)] = static_cast<std::int32_t>(k);
        if (k > 0) moves.set(0, static_cast<std::size_t>(k), kLeft);
    }
    std::int64_t best = 0;  // column of the smallest cost in the last row
    for (std::int64_t i = 1; i <= n; ++i) {
        const std::int64_t before = lo[static_cast<std::size_t>(i - 1)];
        const std::int64_t start = std::clamp(best + 1 - kBandLeft, before, loMax);
        lo[static_cast<std::size_t>(i)] = start;
        const std::int64_t shift = start - before;
        const std::int64_t width = std::min(w, m + 1 - start);
        const char32_t s = sent[static_cast<std::size_t>(i - 1)];
        // pv[k] is the last row at column start + k (pv[-1] one before);
        // the band never shifts by more than it is wide, so both stay
        // inside `prev`, whose cells past the last band are unreachable.
        const std::int32_t* pv = prev.data() + 1 + shift;
        std::int32_t* cv = cur.data() + 1;
        unsigned char* mv = moves.row(static_cast<std::size_t>(i));
        std::int32_t left = kInf;
        std::int32_t bestCost = kInf;
        std::int64_t k = 0;
        if (start == 0) {  // column 0: the sent text so far, all missed
            left = cv[0] = pv[0] + 1;
            bestCost = left, best = 0;
            k = 1;
        }
        // c[k] is the copy's character of column start + k.
        const char32_t* c = copy.data() + start - 1;
        unsigned packed = k == 1 ? kUp : 0;
        for (; k < width; ++k) {
            const std::int32_t diag = pv[k - 1] + (c[k] == s ? 0 : 1);
            const std::int32_t up = pv[k] + 1;
            const std::int32_t fromLeft = left + 1;
            std::int32_t v = diag;
            unsigned m2 = kDiagonal;
            if (up < v) v = up, m2 = kUp;
            if (fromLeft < v) v = fromLeft, m2 = kLeft;
            cv[k] = v;
            left = v;
            packed |= m2 << ((k & 3) * 2);
            if ((k & 3) == 3) {
                mv[k >> 2] = static_cast<unsigned char>(packed);
                packed = 0;
            }
            if (v < bestCost) bestCost = v, best = start + k;
        }
        if ((k & 3) != 0) mv[k >> 2] = static_cast<unsigned char>(packed);
        std::fill(cur.begin() + 1 + width, cur.end(), kInf);
        cur[0] = kInf;
        std::swap(prev, cur);
    }

    // The end: column m, or, when the band never reached it, the best
    // column of the last row followed by the rest of the copy as insertions.
    const std::int64_t lastLo = lo[static_cast<std::size_t>(n)];
    const std::int64_t lastWidth = std::min(w, m + 1 - lastLo);
    std::int64_t end = lastLo;
    std::int64_t endCost = std::numeric_limits<std::int64_t>::max();
    for (std::int64_t k = 0; k < lastWidth; ++k) {
        const std::int64_t c = prev[static_cast<std::size_t>(1 + k)];
        if (c >= kInf) continue;
        const std::int64_t total = c + (m - (lastLo + k));
        if (total <= endCost) endCost = total, end = lastLo + k;
    }

    std::u32string rs, rc;  // reversed
    for (std::int64_t j = m; j > end; --j) {
        rs.push_back(kNothing);
        rc.push_back(copy[static_cast<std::size_t>(j - 1)]);
        ++a.insertions;
    }
    std::int64_t i = n;
    std::int64_t j = end;
    while (i > 0 || j > 0) {
        const Move mv =
            i == 0 ? kLeft
                   : moves.get(static_cast<std::size_t>(i),
                               static_cast<std::size_t>(j - lo[static_cast<std::size_t>(i)]));
        if (mv == kDiagonal) {
            const char32_t s = sent[static_cast<std::size_t>(i - 1)];
            const char32_t c = copy[static_cast<std::size_t>(j - 1)];
            rs.push_back(s);
            rc.push_back(c);
            (s == c ? a.matches : a.substitutions) += 1;
            --i, --j;
        } else if (mv == kUp) {
            rs.push_back(sent[static_cast<std::size_t>(i - 1)]);
            rc.push_back(kNothing);
            ++a.omissions;
            --i;
        } else {
            rs.push_back(kNothing);
            rc.push_back(copy[static_cast<std::size_t>(j - 1)]);
            ++a.insertions;
            --j;
        }
    }
    a.sent.append(rs.rbegin(), rs.rend());
    a.copy.append(rc.rbegin(), rc.rend());
}

// Start positions of the k-grams that occur exactly once in `text`, with
// their hashes, in hash order.
struct Gram {
    std::uint64_t hash;
    std::int64_t at;
};
std::vector<Gram> uniqueGrams(std::u32string_view text) {
    std::vector<Gram> grams;
    const auto n = static_cast<std::int64_t>(text.size());
    if (n < kAnchorLength) return grams;
    grams.reserve(static_cast<std::size_t>(n - kAnchorLength + 1));
    constexpr std::uint64_t kBase = 0x100000001B3ULL;
    std::uint64_t top = 1;  // kBase^(k-1)
    for (std::int64_t k = 1; k < kAnchorLength; ++k) top *= kBase;
    std::uint64_t h = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        if (i >= kAnchorLength) h -= top * text[static_cast<std::size_t>(i - kAnchorLength)];
        h = h * kBase + text[static_cast<std::size_t>(i)];
        if (i >= kAnchorLength - 1) grams.push_back({h, i - kAnchorLength + 1});
    }
    // By hash: a radix sort, a byte at a time (the order within one hash
    // does not matter; only whether a hash comes once).
    std::vector<Gram> spare(grams.size());
    for (int shift = 0; shift < 64; shift += 8) {
        std::size_t count[257] = {};
        for (const Gram& g : grams) ++count[((g.hash >> shift) & 0xFF) + 1];
        for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
        for (const Gram& g : grams) spare[count[(g.hash >> shift) & 0xFF]++] = g;
        grams.swap(spare);
    }
    std::vector<Gram> unique;
    for (std::size_t k = 0; k < grams.size();) {
        std::size_t e = k + 1;
        while (e < grams.size() && grams[e].hash == grams[k].hash) ++e;
        if (e == k + 1) unique.push_back(grams[k]);
        k = e;
    }
    return unique;
}

}  // namespace

// Anchors first: stretches of kAnchorLength characters that occur once in
// each text, kept where they come in the same order in both (the longest
// such chain). They are matches on the best path in practice; only the
// stretches between them are aligned character by character.
Alignment align(std::u32string_view sent, std::u32string_view copy) {
    const std::vector<Gram> inSent = uniqueGrams(sent);
    const std::vector<Gram> inCopy = uniqueGrams(copy);
    // The copy position of each sent position's anchor, or -1.
    std::vector<std::int64_t> copyAt(sent.size(), -1);
    for (std::size_t x = 0, y = 0; x < inSent.size() && y < inCopy.size();) {
        if (inSent[x].hash < inCopy[y].hash) {
            ++x;
        } else if (inCopy[y].hash < inSent[x].hash) {
            ++y;
        } else {
            const std::int64_t i = inSent[x].at;
            const std::int64_t j = inCopy[y].at;
            if (sent.substr(static_cast<std::size_t>(i), kAnchorLength) ==
                copy.substr(static_cast<std::size_t>(j), kAnchorLength)) {
                copyAt[static_cast<std::size_t>(i)] = j;
            }
            ++x, ++y;
        }
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;  // (sent, copy), in sent order
    for (std::size_t i = 0; i < copyAt.size(); ++i) {
        if (copyAt[i] >= 0) pairs.emplace_back(static_cast<std::int64_t>(i), copyAt[i]);
    }
    // The longest chain with the copy positions rising too (patience sorting).
    std::vector<std::size_t> tails;  // index of the smallest tail of each length
    std::vector<std::ptrdiff_t> before(pairs.size(), -1);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const auto at =
            std::lower_bound(tails.begin(), tails.end(), pairs[k].second,
                             [&](std::size_t t, std::int64_t j) { return pairs[t].second < j; });
        if (at != tails.begin()) before[k] = static_cast<std::ptrdiff_t>(*(at - 1));
        if (at == tails.end()) {
            tails.push_back(k);
        } else {
            *at = k;
        }
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> chain;
    for (std::ptrdiff_t k = tails.empty() ? -1 : static_cast<std::ptrdiff_t>(tails.back()); k >= 0;
         k = before[static_cast<std::size_t>(k)]) {
        chain.push_back(pairs[static_cast<std::size_t>(k)]);
    }
    std::reverse(chain.begin(), chain.end());

    // Runs of anchors on one diagonal, as matched stretches [start, end)
    // of the sent text; a lone anchor is no run.
    struct Run {
        std::int64_t start;
        std::int64_t end;
        std::int64_t offset;  // copy position - sent position
    };
    std::vector<Run> runs;
    for (const auto& [ai, aj] : chain) {
        if (!runs.empty() && runs.back().offset == aj - ai && ai <= runs.back().end) {
            runs.back().end = ai + kAnchorLength;
        } else if (runs.empty() ||
                   (ai >= runs.back().end && aj >= runs.back().end + runs.back().offset)) {
            runs.push_back({ai, ai + kAnchorLength, aj - ai});
        }
    }

    Alignment a;
    std::int64_t i = 0;  // aligned so far
    std::int64_t j = 0;
    for (const Run& r : runs) {
        // The ends of a run are left to the character alignment, which
        // sees them with their neighbours.
        const std::int64_t start = r.start + kAnchorTrim;
        const std::int64_t end = r.end - kAnchorTrim;
        if (end - start < kAnchorLength || start < i || start + r.offset < j) continue;
        alignBanded(sent.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(start - i)),
                    copy.substr(static_cast<std::size_t>(j),
                                static_cast<std::size_t>(start + r.offset - j)),
                    a);
        for (i = start, j = start + r.offset; i < end; ++i, ++j) {
            a.sent.push_back(sent[static_cast<std::size_t>(i)]);
            a.copy.push_back(copy[static_cast<std::size_t>(j)]);
            ++a.matches;
        }
    }
    alignBanded(sent.substr(static_cast<std::size_t>(i)), copy.substr(static_cast<std::size_t>(j)),
                a);
    return a;
}

std::int64_t fullDistance(std::u32string_view sent, std::u32string_view copy) {
    std::vector<std::int64_t> row(copy.size() + 1);
    for (std::size_t j = 0; j <= copy.size(); ++j) row[j] = static_cast<std::int64_t>(j);
    for (std::size_t i = 1; i <= sent.size(); ++i) {
        std::int64_t diag = row[0];
        row[0] = static_cast<std::int64_t>(i);
        for (std::size_t j = 1; j <= copy.size(); ++j) {
            const std::int64_t up = row[j];
            row[j] =
                std::min({up + 1, row[j - 1] + 1, diag + (sent[i - 1] == copy[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[copy.size()];
}

double accuracyPercent(std::int64_t sentCharacters, std::int64_t errors) {
    if (sentCharacters <= 0) return 0.0;
    return std::max(0.0, 100.0 * static_cast<double>(sentCharacters - errors) /
                             static_cast<double>(sentCharacters));
}

std::vector<Confusion> confusions(const Alignment& a, std::size_t most) {
    std::map<std::pair<char32_t, char32_t>, std::int64_t> counts;
    for (std::size_t k = 0; k < a.sent.size(); ++k) {
        if (a.sent[k] != a.copy[k]) ++counts[{a.sent[k], a.copy[k]}];
    }
    std::vector<Confusion> list;
    list.reserve(counts.size());
    for (const auto& [pair, count] : counts) list.push_back({pair.first, pair.second, count});
    std::stable_sort(list.begin(), list.end(),
                     [](const Confusion& x, const Confusion& y) { return x.count > y.count; });
    if (list.size() > most) list.resize(most);
    return list;
}

std::string utf8Of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (c >> 6)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (c >> 12)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (c >> 18)));
        s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return s;
}

}  // namespace Practice
