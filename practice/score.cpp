// Scoring a copy: the texts folded for comparison, their exact alignment
// and its error counts.
#include "score.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "alphabet.h"

namespace Practice {

namespace {

// Calls emit(c) for each code point of `utf8`; a byte that is not UTF-8
// gives U+FFFD.
template <class Emit>
void forEachCodePoint(std::string_view utf8, Emit&& emit) {
    // Walks the bytes with i at the lead byte of each sequence; every branch either emits and
    // moves past a whole sequence or emits U+FFFD and moves past the lead byte alone.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        int need = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b < 0x80) {
            emit(static_cast<char32_t>(b));
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            // A two-byte lead is C2 to DF because C0 and C1 could only give values below 0x80.
            // `min` is the least code point each length may carry, so a shorter form of a smaller
            // value is rejected below.
            need = 1, c = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, c = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            // An F4 lead can reach 0x13FFFF, so values past U+10FFFF are rejected after decoding.
            need = 3, c = b & 0x07, min = 0x10000;
        } else {
            emit(char32_t{0xFFFD});
            ++i;
            continue;
        }
        std::size_t k = 1;
        // k ends at need + 1 only if every continuation byte is present and has the 10xxxxxx form;
        // it stops short at a foreign byte or at the end of the text.
        for (; k <= static_cast<std::size_t>(need) && i + k < utf8.size(); ++k) {
            const auto cb = static_cast<unsigned char>(utf8[i + k]);
            if ((cb & 0xC0) != 0x80) break;
            c = (c << 6) | (cb & 0x3F);
        }
        if (k != static_cast<std::size_t>(need) + 1 || c < min || c > 0x10FFFF ||
            (c >= 0xD800 && c <= 0xDFFF)) {
            emit(char32_t{0xFFFD});
            // Only the lead byte is replaced and skipped, so the bytes after it are read again.
            // For example E2 41 gives U+FFFD, then 'A'.
            ++i;
            continue;
        }
        emit(c);
        i += k;
    }
}

// Prosigns and any other unit of more than one code point, as numbers
// past kNothing (kNothing + 1, + 2 ...) for the life of the process.
class Units {
public:
    // The first new unit gets kNothing + 1, the next kNothing + 2, and so on. A unit already seen
    // returns its old id, so equal units always compare equal. The mutex lets threads share the
    // one table.
    char32_t idOf(const std::string& unit) {
        const std::lock_guard lock(mutex_);
        const auto [it, added] =
            ids_.try_emplace(unit, kNothing + 1 + static_cast<char32_t>(units_.size()));
        if (added) units_.push_back(unit);
        return it->second;
    }
    std::string textOf(char32_t id) {
        const std::lock_guard lock(mutex_);
        // The subtraction is unsigned, so an id at or below kNothing wraps to a huge k and falls
        // to the fallback text, as does an id never handed out.
        const std::size_t k = id - kNothing - 1;
        return k < units_.size() ? units_[k] : std::string("\xef\xbf\xbd");
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, char32_t> ids_;
    std::vector<std::string> units_;
};
Units& units() {
    // Built on first use and shared by every caller, so ids stay fixed for the life of the
    // process.
    static Units u;
    return u;
}

}  // namespace

std::u32string decodeUtf8(std::string_view utf8);

namespace {

// '\t' through '\r' covers tab, line feed, vertical tab, form feed and carriage return.
bool isAsciiBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the character at byte `i` never joins the one before it and is
// no blank: an ASCII letter or digit, a CJK ideograph, kana, a Hangul
// syllable.
bool standsAlone(std::string_view t, std::size_t i) {
    const auto b = static_cast<unsigned char>(t[i]);
    if (b < 0x80) return std::isalnum(b) != 0;
    // All four ranges tested below lie in three-byte sequences with leads E3 to ED; any other lead
    // byte, or too few bytes left, counts as not standing alone.
    if (b < 0xE3 || b > 0xED || i + 2 >= t.size()) return false;
    const char32_t c = (char32_t{b} & 0x0F) << 12 |
                       (char32_t{static_cast<unsigned char>(t[i + 1])} & 0x3F) << 6 |
                       (char32_t{static_cast<unsigned char>(t[i + 2])} & 0x3F);
    return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3);
}

// Whether a text may be cut before byte `i` (not a blank) without changing
// how it is compared: between two characters that stand alone, with no "<"
// close enough before to open a prosign.
bool cutsCleanly(std::string_view t, std::size_t i) {
    // The search looks back only 48 bytes, so a '<' further back is taken as unable to open a
    // prosign that spans the cut.
    const std::size_t from = i > 48 ? i - 48 : 0;
    if (t.substr(from, i - from).find('<') != std::string_view::npos) return false;
    if (!standsAlone(t, i)) return false;
    // If the byte before the cut is not ASCII, the character before it is taken to be a three-byte
    // one starting at i - 3.
    const bool afterAscii = static_cast<unsigned char>(t[i - 1]) < 0x80;
    return afterAscii ? standsAlone(t, i - 1) : i >= 3 && standsAlone(t, i - 3);
}

// The prosign "<inner>" stands for, as Alphabet::splitForComparing reads
// it, or 0 when it is none.
char32_t asciiProsign(std::string_view inner) {
    // The cache is per thread, so a hit needs no lock. It stores at most 4096 inner texts; past
    // that, results are computed each time. A 0 (not a prosign) is cached too.
    thread_local std::unordered_map<std::string, char32_t> known;
    const std::string key(inner);
    const auto it = known.find(key);
    if (it != known.end()) return it->second;
    const std::vector<std::string> split = Alphabet::splitForComparing("<" + key + ">");
    // Only when the whole bracket splits into one unit of more than one byte is it a prosign.
    const char32_t id = split.size() == 1 && split[0].size() > 1 ? units().idOf(split[0]) : 0;
    if (known.size() < 4096) known.emplace(key, id);
    return id;
}

// The units of an ASCII block, as Alphabet::splitForComparing gives them
// (without its cost): a-z upper-cased, runs of blanks as one gap (`put`
// adds none at the block's start), prosigns as one.
template <class Put, class Emit>
void asciiUnits(std::string_view t, Put&& put, Emit&& emit) {
    // A gap is emitted only when a non-blank follows and something was already put, so leading and
    // trailing blanks of the block give none.
    bool gap = false;
    bool started = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (isAsciiBlank(c)) {
            gap = true;
            continue;
        }
        if (gap && started) emit(U' ');
        gap = false;
        started = true;
        if (c == '<') {
            // If a '<' comes before the next '>', this '<' is unclosed and is kept as an ordinary
            // character.
            const std::size_t close = t.find_first_of("<>", i + 1);
            if (close != std::string_view::npos && t[close] == '>') {
                const std::string_view inner = t.substr(i + 1, close - i - 1);
                if (std::none_of(inner.begin(), inner.end(), isAsciiBlank)) {
                    if (const char32_t id = asciiProsign(inner)) {
                        put(id);
                        // Setting i to the '>' lets the loop's ++i step past the whole prosign.
                        i = close;
                        continue;
                    }
                }
            }
        }
        put(c >= 'a' && c <= 'z' ? static_cast<char32_t>(c - ('a' - 'A'))
                                 : static_cast<char32_t>(static_cast<unsigned char>(c)));
    }
}

// Calls emit(c) for each character of `utf8` as it is compared (see
// score.h), a block of about 4 KB at a time (its units stay small enough for
// the heap), so that a long text is never
// held as units whole.
template <class Emit>
void forEachScoredCharacter(std::string_view utf8, Emit&& emit) {
    constexpr std::size_t kBlock = 4 * 1024;
    bool any = false;
    for (std::size_t at = 0; at < utf8.size();) {
        std::size_t end = utf8.size();
        // Cut points are searched back from each limit to `at`, blanks first. If there is none in
        // that span, the limit moves one block on, so a block without a cut point grows past 4 KB.
        for (std::size_t limit = at + kBlock; limit < utf8.size(); limit += kBlock) {
            std::size_t cut = 0;
            for (std::size_t i = limit; i > at && cut == 0; --i) {
                // Cutting at a blank makes the blank start the next block, where gapBefore records
                // it.
                if (isAsciiBlank(utf8[i])) cut = i;
            }
            for (std::size_t i = limit; i > at && cut == 0; --i) {
                if (cutsCleanly(utf8, i)) cut = i;
            }
            // Since i > at, a cut is never 0, so 0 can mark "none found".
            if (cut != 0) {
                end = cut;
                break;
            }
        }
        const std::string_view block = utf8.substr(at, end - at);
        // Both paths drop a block's leading blanks, so put emits the gap before the block's first
        // unit, but only if an earlier block emitted something. For example "AB  CD" cut at byte 2
        // gives A, B, gap, C, D.
        const bool gapBefore = isAsciiBlank(utf8[at]);
        bool first = true;
        const auto put = [&](char32_t c) {
            if (first && gapBefore && any) emit(U' ');
            first = false;
            any = true;
            emit(c);
        };
        if (std::all_of(block.begin(), block.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            asciiUnits(block, put, emit);
        } else {
            for (const std::string& unit : Alphabet::splitForComparing(block)) {
                const std::u32string c = decodeUtf8(unit);
                // A unit of one code point is itself; a longer one, like a prosign, becomes an id
                // from units().
                put(c.size() == 1 ? c[0] : units().idOf(unit));
            }
        }
        at = end;
    }
}

// Both texts coded as 0, 1, 2 ... in order of first appearance.
struct Coded {
    // Codes run over sent, then copy, in order of first appearance. sigma is the number of
    // distinct characters, so every code is below it. For example, sent "ABA" and copy "BC" give 0
    // 1 0 and 1 2, with sigma 3.
    std::vector<std::uint32_t> sent;
    std::vector<std::uint32_t> copy;
    std::uint32_t sigma = 0;
};
Coded codeBoth(std::u32string_view sent, std::u32string_view copy) {
    Coded coded;
    std::unordered_map<char32_t, std::uint32_t> codes;
    const auto code = [&](char32_t c) {
        const auto [it, added] = codes.try_emplace(c, coded.sigma);
        if (added) ++coded.sigma;
        return it->second;
    };
    coded.sent.reserve(sent.size());
    coded.copy.reserve(copy.size());
    for (const char32_t c : sent) coded.sent.push_back(code(c));
    for (const char32_t c : copy) coded.copy.push_back(code(c));
    return coded;
}

}  // namespace

std::u32string decodeUtf8(std::string_view utf8) {
    std::u32string out;
    // A code point takes at least a byte, so this is enough room.
    out.reserve(utf8.size());
    forEachCodePoint(utf8, [&](char32_t c) { out.push_back(c); });
    return out;
}

std::u32string scoringText(std::string_view utf8) {
    std::u32string out;
    forEachScoredCharacter(utf8, [&](char32_t c) { out.push_back(c); });
    return out;
}

Alignment align(std::u32string_view sent, std::u32string_view copy) {
    const Coded coded = codeBoth(sent, copy);
    std::vector<Edit> edits;
    levenshteinEdits(coded.sent.data(), coded.sent.size(), coded.copy.data(), coded.copy.size(),
                     coded.sigma, edits);
    Alignment a;
    a.sent.reserve(edits.size());
    a.copy.reserve(edits.size());
    // i and j walk sent and copy. Each edit uses one character from one side or both, and kNothing
    // fills the missing side, so a.sent and a.copy always have equal length.
    std::size_t i = 0;
    std::size_t j = 0;
    for (const Edit e : edits) {
        switch (e) {
            case Edit::kMatch:
            case Edit::kSubstitution:
                a.sent.push_back(sent[i++]);
                a.copy.push_back(copy[j++]);
                ++(e == Edit::kMatch ? a.matches : a.substitutions);
                break;
            case Edit::kOmission:
                a.sent.push_back(sent[i++]);
                a.copy.push_back(kNothing);
                ++a.omissions;
                break;
            case Edit::kInsertion:
                a.sent.push_back(kNothing);
                a.copy.push_back(copy[j++]);
                ++a.insertions;
                break;
        }
    }
    return a;
}

std::int64_t editDistance(std::u32string_view sent, std::u32string_view copy) {
    const Coded coded = codeBoth(sent, copy);
    return levenshtein(coded.sent.data(), coded.sent.size(), coded.copy.data(), coded.copy.size(),
                       coded.sigma);
}

std::uint32_t ScoringTexts::code(char32_t c) {
    // Codes are kept across texts, so a character keeps its code when a text is set again. The
    // alphabet only grows.
    const auto [it, added] = codes_.try_emplace(c, static_cast<std::uint32_t>(alphabet_.size()));
    if (added) {
        alphabet_.push_back(c);
        // The 257th distinct character gets code 256, which no byte holds. Both texts are widened
        // once, the byte vectors are freed, and wide_ never goes back.
        if (!wide_ && alphabet_.size() > 256) {
            wide_ = true;
            sent32_.assign(sent8_.begin(), sent8_.end());
            copy32_.assign(copy8_.begin(), copy8_.end());
            sent8_ = {};
            copy8_ = {};
        }
    }
    return it->second;
}

void ScoringTexts::set(std::string_view utf8, bool sent) {
    (sent ? sent8_ : copy8_).clear();
    (sent ? sent32_ : copy32_).clear();
    // At most a character a byte: room for all at once, nothing copied later.
    (wide_ ? (sent ? sent32_ : copy32_).reserve(utf8.size())
           : (sent ? sent8_ : copy8_).reserve(utf8.size()));
    // wide_ is read per character because code() may widen the texts partway through this one.
    forEachScoredCharacter(utf8, [&](char32_t c) {
        const std::uint32_t k = code(c);
        if (wide_) {
            (sent ? sent32_ : copy32_).push_back(k);
        } else {
            (sent ? sent8_ : copy8_).push_back(static_cast<std::uint8_t>(k));
        }
    });
}

void ScoringTexts::setSent(std::string_view utf8) { set(utf8, true); }
void ScoringTexts::setCopy(std::string_view utf8) { set(utf8, false); }

EditMarks ScoringTexts::align() const {
    EditMarks marks;
    // sigma counts every character ever coded, including ones from earlier texts, so every code in
    // either text is below it.
    const auto sigma = static_cast<std::uint32_t>(alphabet_.size());
    if (wide_) {
        levenshteinMarks(sent32_.data(), sent32_.size(), copy32_.data(), copy32_.size(), sigma,
                         marks);
    } else {
        levenshteinMarks(sent8_.data(), sent8_.size(), copy8_.data(), copy8_.size(), sigma, marks);
    }
    return marks;
}

std::int64_t ScoringTexts::distance() const {
    const auto sigma = static_cast<std::uint32_t>(alphabet_.size());
    return wide_
               ? levenshtein(sent32_.data(), sent32_.size(), copy32_.data(), copy32_.size(), sigma)
               : levenshtein(sent8_.data(), sent8_.size(), copy8_.data(), copy8_.size(), sigma);
}

EditCounts countEdits(const ScoringTexts& texts, const EditMarks& marks) {
    EditCounts n;
    std::size_t i = 0;
    std::size_t j = 0;
    Edit e{};
    while (marks.next(i, j, e)) {
        if (e == Edit::kOmission) {
            ++n.omissions;
        } else if (e == Edit::kInsertion) {
            ++n.insertions;
        } else {
            // next() has already moved past the pair, so it is at i - 1 and j - 1. next() reports
            // a pair as kMatch either way, so the characters are compared here.
            ++(texts.sent(i - 1) == texts.copy(j - 1) ? n.matches : n.substitutions);
        }
    }
    return n;
}

// Keeps one row of the full table, in O(n·m) time and O(m) memory. diag holds the cell above-left
// before it is overwritten. For example "AB" against "B": the row is [0,1], then [1,1], then
// [2,1], giving 1.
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

// The result is in units of 10^-decimals percent, rounded down. For example 7 sent, 2 errors and 1
// decimal give 1000·5/7 = 714, that is 71.4%. Errors at or above the sent count give 0, not a
// negative value.
std::int64_t accuracyRoundedDown(std::int64_t sentCharacters, std::int64_t errors, int decimals) {
    if (sentCharacters <= 0 || errors >= sentCharacters) return 0;
    std::int64_t scale = 100;
    for (int k = 0; k < decimals; ++k) scale *= 10;
    // Texts are far shorter than 2^63 / 10^(2 + decimals) characters.
    return scale * (sentCharacters - errors) / sentCharacters;
}

double accuracyPercent(std::int64_t sentCharacters, std::int64_t errors) {
    // Clamped at 0 when there are more errors than sent characters.
    if (sentCharacters <= 0) return 0.0;
    return std::max(0.0, 100.0 * static_cast<double>(sentCharacters - errors) /
                             static_cast<double>(sentCharacters));
}

namespace {

std::vector<Confusion> mostFrequent(
    const std::map<std::pair<char32_t, char32_t>, std::int64_t>& counts, std::size_t most) {
    std::vector<Confusion> list;
    list.reserve(counts.size());
    for (const auto& [pair, count] : counts) list.push_back({pair.first, pair.second, count});
    // The map orders pairs, and the stable sort by count keeps that order among ties, so equal
    // counts always come out in the same order before the cut to `most`.
    std::stable_sort(list.begin(), list.end(),
                     [](const Confusion& x, const Confusion& y) { return x.count > y.count; });
    if (list.size() > most) list.resize(most);
    return list;
}

}  // namespace

std::vector<Confusion> confusions(const Alignment& a, std::size_t most) {
    std::map<std::pair<char32_t, char32_t>, std::int64_t> counts;
    for (std::size_t k = 0; k < a.sent.size(); ++k) {
        // Omissions and insertions count too, as pairs with kNothing.
        if (a.sent[k] != a.copy[k]) ++counts[{a.sent[k], a.copy[k]}];
    }
    return mostFrequent(counts, most);
}

std::vector<Confusion> confusions(const ScoringTexts& texts, const EditMarks& marks,
                                  std::size_t most) {
    std::map<std::pair<char32_t, char32_t>, std::int64_t> counts;
    std::size_t i = 0;
    std::size_t j = 0;
    Edit e{};
    while (marks.next(i, j, e)) {
        // kNothing stands for the missing side, so an omission and an insertion are counted as a
        // pair of the same kind as in the Alignment overload.
        const char32_t s = e == Edit::kInsertion ? kNothing : texts.sent(i - 1);
        const char32_t c = e == Edit::kOmission ? kNothing : texts.copy(j - 1);
        if (s != c) ++counts[{s, c}];
    }
    return mostFrequent(counts, most);
}

std::string utf8Of(char32_t c) {
    // Codes above kNothing are unit ids and turn back into their text; the rest are encoded by
    // length as UTF-8.
    if (c > kNothing) return units().textOf(c);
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
