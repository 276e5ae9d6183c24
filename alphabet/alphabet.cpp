// The Morse alphabets: lookups over the tables, the text encoder, the code
// decoder, case folding, Koch orders and listings.
#include "alphabet.h"

#include <algorithm>
#include <array>
#include <utility>

#include "tables.h"

namespace Alphabet {

namespace {

constexpr std::array<Name, 8> kNames = {Name::Latin,  Name::Greek,   Name::Cyrillic, Name::Hebrew,
                                        Name::Arabic, Name::Persian, Name::Wabun,    Name::Skats};
constexpr std::array<std::string_view, 8> kNameTexts = {"latin",  "greek",   "cyrillic", "hebrew",
                                                        "arabic", "persian", "wabun",    "skats"};

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string utf8(char32_t c) {
    std::string s;
    appendUtf8(s, c);
    return s;
}

// Reads UTF-8 a byte at a time; calls `ok` for each character and `bad`
// for each byte that is not part of one.
class Utf8Reader {
public:
    template <class Ok, class Bad>
    void byte(unsigned char b, Ok&& ok, Bad&& bad) {
        if (need_ > 0) {
            if ((b & 0xC0) == 0x80) {
                partial_ = (partial_ << 6) | (b & 0x3F);
                bytes_.push_back(static_cast<char>(b));
                if (--need_ == 0) {
                    if (partial_ >= min_ && partial_ <= 0x10FFFF &&
                        !(partial_ >= 0xD800 && partial_ <= 0xDFFF)) {
                        ok(partial_);
                    } else {
                        for (const char x : bytes_) bad(x);
                    }
                }
                return;
            }
            for (const char x : bytes_) bad(x);  // the sequence broke off
            need_ = 0;
        }
        if (b < 0x80) {
            ok(b);
            return;
        }
        bytes_.assign(1, static_cast<char>(b));
        if (b >= 0xC2 && b <= 0xDF) {
            partial_ = b & 0x1F, need_ = 1, min_ = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            partial_ = b & 0x0F, need_ = 2, min_ = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            partial_ = b & 0x07, need_ = 3, min_ = 0x10000;
        } else {
            bad(static_cast<char>(b));
        }
    }
    template <class Bad>
    void finish(Bad&& bad) {
        if (need_ > 0) {
            for (const char x : bytes_) bad(x);
        }
        need_ = 0;
    }

private:
    char32_t partial_ = 0;
    char32_t min_ = 0;
    int need_ = 0;
    std::string bytes_;
};

std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    Utf8Reader reader;
    for (const char ch : text) {
        reader.byte(
            static_cast<unsigned char>(ch), [&](char32_t c) { out.push_back(c); },
            [&](char) { out.push_back(0xFFFD); });
    }
    reader.finish([&](char) { out.push_back(0xFFFD); });
    return out;
}

struct Index {
    std::vector<Entry> table;
    std::unordered_map<std::string_view, std::size_t> byText;
    std::unordered_map<std::string_view, std::size_t> byCode;  // entries read back
};

const Index& indexOf(Name name) {
    static const std::array<Index, kNames.size()> all = [] {
        std::array<Index, kNames.size()> built;
        for (std::size_t n = 0; n < kNames.size(); ++n) {
            Index& index = built[n];
            const auto own = Data::own(kNames[n]);
            index.table.assign(own.begin(), own.end());
            for (const Entry& e : Data::shared()) {
                const bool taken = std::any_of(own.begin(), own.end(),
                                               [&](const Entry& o) { return o.code == e.code; });
                if (!taken) index.table.push_back(e);
            }
            for (std::size_t i = 0; i < index.table.size(); ++i) {
                const Entry& e = index.table[i];
                index.byText.emplace(e.text, i);
                if (e.readsAs.empty()) index.byCode.emplace(e.code, i);
            }
        }
        return built;
    }();
    return all[static_cast<std::size_t>(name)];
}

struct ProsignIndex {
    std::unordered_map<std::string_view, const Prosign*> byCode;  // read back
};

const ProsignIndex& prosignIndex() {
    static const ProsignIndex index = [] {
        ProsignIndex built;
        for (const Prosign& p : Data::prosigns()) {
            if (p.readsAs.empty()) built.byCode.emplace(p.code, &p);
        }
        return built;
    }();
    return index;
}

struct Found {
    const Entry* entry;
    Name alphabet;
};

// For each character (one code point) with a code: its row in each
// alphabet's table, -1 where it has none.
using Rows = std::array<std::int16_t, kNames.size()>;
const std::unordered_map<char32_t, Rows>& rowsByCharacter() {
    static const std::unordered_map<char32_t, Rows> all = [] {
        std::unordered_map<char32_t, Rows> built;
        for (std::size_t n = 0; n < kNames.size(); ++n) {
            const auto& table = indexOf(kNames[n]).table;
            for (std::size_t i = 0; i < table.size(); ++i) {
                const std::u32string c = decodeUtf8(table[i].text);
                if (c.size() != 1) continue;  // CH: C and H in a text
                auto [it, added] = built.try_emplace(c[0]);
                if (added) it->second.fill(-1);
                it->second[n] = static_cast<std::int16_t>(i);
            }
        }
        return built;
    }();
    return all;
}

// The entry of a folded character: the chosen alphabet first, then the
// others in order.
std::optional<Found> lookup(char32_t c, Name chosen) {
    const auto& all = rowsByCharacter();
    const auto it = all.find(c);
    if (it == all.end()) return std::nullopt;
    const Rows& rows = it->second;
    const auto first = static_cast<std::size_t>(chosen);
    for (std::size_t k = 0; k <= kNames.size(); ++k) {
        const std::size_t n = k == 0 ? first : k - 1;
        if (k > 0 && n == first) continue;
        if (rows[n] >= 0) {
            return Found{&indexOf(kNames[n]).table[static_cast<std::size_t>(rows[n])], kNames[n]};
        }
    }
    return std::nullopt;
}

Symbol characterSymbol(const Found& found) {
    return {Symbol::Kind::Character, std::string(found.entry->text), std::string(found.entry->code),
            found.alphabet};
}

bool isBlank(char32_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Formatting characters that carry no text: the soft hyphen, zero-width and
// direction marks, the byte order mark, the Arabic tatweel.
bool isSilent(char32_t c) {
    return c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           c == 0x2060 || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || c == 0x61C || c == 0x640;
}

bool isCombining(char32_t c) { return c >= 0x300 && c <= 0x36F; }

std::optional<char32_t> compose(char32_t base, char32_t mark) {
    const auto table = Data::compositions();
    const auto it =
        std::lower_bound(table.begin(), table.end(), std::pair{base, mark},
                         [](const Data::Composition& x, const std::pair<char32_t, char32_t>& key) {
                             return std::pair{x.base, x.mark} < key;
                         });
    if (it != table.end() && it->base == base && it->mark == mark) return it->composed;
    return std::nullopt;
}

std::optional<std::string_view> reductionOf(char32_t c) {
    const auto table = Data::reductions();
    const auto it =
        std::lower_bound(table.begin(), table.end(), c,
                         [](const Data::Reduction& r, char32_t key) { return r.from < key; });
    if (it != table.end() && it->from == c) return it->to;
    return std::nullopt;
}

// The letters a Hangul syllable, a compound jamo or a voiced kana is keyed
// as (recursively), or false when `c` is none of them.
bool decompose(char32_t c, std::u32string& out) {
    if (c >= 0xAC00 && c <= 0xD7A3) {
        static constexpr char32_t kLead[19] = {
            0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
            0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
        static constexpr char32_t kTail[28] = {
            0,      0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136, 0x3137, 0x3139, 0x313A,
            0x313B, 0x313C, 0x313D, 0x313E, 0x313F, 0x3140, 0x3141, 0x3142, 0x3144, 0x3145,
            0x3146, 0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
        const char32_t s = c - 0xAC00;
        for (const char32_t part :
             {kLead[s / 588], static_cast<char32_t>(0x314F + (s % 588) / 28), kTail[s % 28]}) {
            if (part == 0) continue;
            if (!decompose(part, out)) out.push_back(part);
        }
        return true;
    }
    const auto table = Data::decompositions();
    const auto it =
        std::lower_bound(table.begin(), table.end(), c,
                         [](const Data::Decomposition& d, char32_t key) { return d.from < key; });
    if (it == table.end() || it->from != c) return false;
    out.append(it->parts);
    return true;
}

// The prosign of the characters between "<" and ">": each folded one must
// have a code of its own (no reduction), and there are 1 to
// Encoder::kMaxProsignLetters of them.
std::optional<Symbol> prosignOf(std::u32string_view letters, Name chosen) {
    if (letters.empty() || letters.size() > Encoder::kMaxProsignLetters) return std::nullopt;
    std::string name, code;
    for (const char32_t b : letters) {
        const auto found = lookup(foldChar(b), chosen);
        if (!found) return std::nullopt;
        name += found->entry->text;
        code += found->entry->code;
    }
    return Symbol{Symbol::Kind::Prosign, "<" + name + ">", std::move(code), chosen};
}

}  // namespace

std::span<const Name> names() { return kNames; }

std::string_view nameOf(Name name) { return kNameTexts[static_cast<std::size_t>(name)]; }

std::optional<Name> parseName(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        const std::string_view n = kNameTexts[i];
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                return a == ((b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : b);
            })) {
            return kNames[i];
        }
    }
    return std::nullopt;
}

std::span<const Entry> entries(Name name) { return indexOf(name).table; }

std::optional<Entry> find(std::string_view character, Name name) {
    const Index& index = indexOf(name);
    if (auto it = index.byText.find(character); it != index.byText.end()) {
        return index.table[it->second];
    }
    return std::nullopt;
}

std::span<const Prosign> prosigns() { return Data::prosigns(); }

char32_t foldChar(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c < 0xE0) return c;
    if (c <= 0xFE) return c == 0xF7 ? c : c - 0x20;
    if (c == 0xFF) return 0x178;
    if (c <= 0x17F) {
        if (c == 0x131) return 'I';
        if (c == 0x17F) return 'S';
        if (c <= 0x137 || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c - 1 : c;
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
            return (c & 1) ? c : c - 1;
        }
        return c;
    }
    if (c >= 0x3AC && c <= 0x3CE) {
        if (c == 0x3AC) return 0x386;
        if (c <= 0x3AF) return c - 0x25;  // έ ή ί
        if (c == 0x3B0) return c;
        if (c == 0x3C2) return 0x3A3;  // final sigma
        if (c <= 0x3CB) return c - 0x20;
        if (c == 0x3CC) return 0x38C;
        return c - 0x3F;  // ύ ώ
    }
    if (c >= 0x400 && c <= 0x52F) {
        if (c >= 0x430 && c <= 0x44F) return c - 0x20;
        if (c >= 0x450 && c <= 0x45F) return c - 0x50;
        if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) ||
            (c >= 0x4D0 && c <= 0x52F)) {
            return (c & 1) ? c - 1 : c;
        }
        if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? c : c - 1;
        if (c == 0x4CF) return 0x4C0;
        return c;
    }
    switch (c) {
        case 0x5DA:
            return 0x5DB;  // final kaf
        case 0x5DD:
            return 0x5DE;  // final mem
        case 0x5DF:
            return 0x5E0;  // final nun
        case 0x5E3:
            return 0x5E4;  // final pe
        case 0x5E5:
            return 0x5E6;  // final tsadi
        case 0x1E9E:
            return 0xDF;  // capital sharp s
        case 0x3099:
            return 0x309B;
        case 0x309A:
            return 0x309C;
        default:
            break;
    }
    if ((c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E) return c + 0x60;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
    return c;
}

std::string fold(std::string_view utf8Text) {
    std::string out;
    out.reserve(utf8Text.size());
    Utf8Reader reader;
    auto keep = [&](char byte) { out.push_back(byte); };
    for (const char ch : utf8Text) {
        reader.byte(
            static_cast<unsigned char>(ch), [&](char32_t c) { appendUtf8(out, foldChar(c)); },
            keep);
    }
    reader.finish(keep);
    return out;
}

Encoder::Encoder(Name alphabet) : alphabet_(alphabet) {}

void Encoder::countUnknown(std::string character) {
    ++report_.unknownTotal;
    auto [it, added] = unknownAt_.try_emplace(character, report_.unknown.size());
    if (added) report_.unknown.push_back({std::move(character), {}, 0});
    ++report_.unknown[it->second].count;
}

void Encoder::countReduced(std::string character, std::string becomes) {
    ++report_.reducedTotal;
    auto [it, added] = reducedAt_.try_emplace(character, report_.reduced.size());
    if (added) report_.reduced.push_back({std::move(character), std::move(becomes), 0});
    ++report_.reduced[it->second].count;
}

void Encoder::put(Symbol symbol, std::vector<Symbol>& out) {
    if (gapPending_ && started_) out.push_back({Symbol::Kind::WordGap, " ", {}, alphabet_});
    gapPending_ = false;
    started_ = true;
    out.push_back(std::move(symbol));
}

void Encoder::plain(char32_t raw, std::vector<Symbol>& out) {
    if (isBlank(raw)) {
        gapPending_ = true;
        return;
    }
    const char32_t c = foldChar(raw);
    if (const auto found = lookup(c, alphabet_)) {
        put(characterSymbol(*found), out);
        return;
    }
    std::u32string parts;
    if (decompose(c, parts)) {
        // Every part is a letter of the table (Hangul jamo, kana, marks).
        for (const char32_t p : parts) {
            if (const auto found = lookup(p, alphabet_)) put(characterSymbol(*found), out);
        }
        return;
    }
    if (const auto to = reductionOf(c)) {
        for (const char32_t p : decodeUtf8(*to)) {
            if (const auto found = lookup(p, alphabet_)) put(characterSymbol(*found), out);
        }
        countReduced(utf8(raw), std::string(*to));
        return;
    }
    countUnknown(utf8(raw));
}

void Encoder::flushBracket(std::vector<Symbol>& out, bool withClose) {
    inBracket_ = false;
    std::u32string held;
    held.swap(bracket_);
    plain('<', out);
    for (const char32_t c : held) plain(c, out);
    if (withClose) plain('>', out);
}

void Encoder::bracketed(char32_t c, std::vector<Symbol>& out) {
    if (c == '<') {
        if (inBracket_) flushBracket(out, false);
        inBracket_ = true;
        return;
    }
    if (!inBracket_) {
        plain(c, out);
        return;
    }
    if (c == '>') {
        auto prosign = prosignOf(bracket_, alphabet_);
        if (!prosign) {
            flushBracket(out, true);
            return;
        }
        inBracket_ = false;
        bracket_.clear();
        put(std::move(*prosign), out);
        return;
    }
    if (isBlank(c) || bracket_.size() >= kMaxProsignLetters) {
        flushBracket(out, false);
        bracketed(c, out);
        return;
    }
    bracket_.push_back(c);
}

void Encoder::codePoint(char32_t c, std::vector<Symbol>& out) {
    if (isSilent(c)) return;
    if (isCombining(c)) {
        if (hasPending_) {
            if (const auto letter = compose(pending_, c)) {
                pending_ = *letter;
                return;
            }
        }
        countUnknown(utf8(c));
        return;
    }
    if (hasPending_) bracketed(pending_, out);
    pending_ = c;
    hasPending_ = true;
}

void Encoder::feed(std::string_view text, std::vector<Symbol>& out) {
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (need_ > 0) {
            if ((b & 0xC0) == 0x80) {
                partial_ = (partial_ << 6) | (b & 0x3F);
                ++length_;
                if (--need_ == 0) {
                    if (partial_ >= min_ && partial_ <= 0x10FFFF &&
                        !(partial_ >= 0xD800 && partial_ <= 0xDFFF)) {
                        codePoint(partial_, out);
                    } else {
                        for (int i = 0; i < length_; ++i) countUnknown(utf8(0xFFFD));
                    }
                }
                continue;
            }
            for (int i = 0; i < length_; ++i) countUnknown(utf8(0xFFFD));
            need_ = 0;
        }
        if (b < 0x80) {
            codePoint(b, out);
        } else if (b >= 0xC2 && b <= 0xDF) {
            partial_ = b & 0x1F, need_ = 1, length_ = 1, min_ = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            partial_ = b & 0x0F, need_ = 2, length_ = 1, min_ = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            partial_ = b & 0x07, need_ = 3, length_ = 1, min_ = 0x10000;
        } else {
            countUnknown(utf8(0xFFFD));
        }
    }
}

void Encoder::finish(std::vector<Symbol>& out) {
    if (need_ > 0) {
        for (int i = 0; i < length_; ++i) countUnknown(utf8(0xFFFD));
        need_ = 0;
    }
    if (hasPending_) {
        hasPending_ = false;
        bracketed(pending_, out);
    }
    if (inBracket_) flushBracket(out, false);
}

Encoded encode(std::string_view utf8Text, Name alphabet) {
    Encoder encoder(alphabet);
    Encoded result;
    encoder.feed(utf8Text, result.symbols);
    encoder.finish(result.symbols);
    result.report = encoder.report();
    return result;
}

std::optional<Symbol> decode(std::string_view code, Name alphabet, Prefer prefer) {
    if (code.empty() || code.find_first_not_of(".-") != std::string_view::npos) {
        return std::nullopt;
    }
    std::optional<Symbol> character, prosign;
    const Index& index = indexOf(alphabet);
    if (auto it = index.byCode.find(code); it != index.byCode.end()) {
        const Entry& e = index.table[it->second];
        character =
            Symbol{Symbol::Kind::Character, std::string(e.text), std::string(e.code), alphabet};
    }
    const ProsignIndex& prosignsByCode = prosignIndex();
    if (auto it = prosignsByCode.byCode.find(code); it != prosignsByCode.byCode.end()) {
        std::string name;
        name.reserve(it->second->name.size() + 2);
        name.append(1, '<').append(it->second->name).append(1, '>');
        prosign = Symbol{Symbol::Kind::Prosign, std::move(name), std::string(code), alphabet};
    }
    if (prefer == Prefer::Prosign) return prosign ? prosign : character;
    return character ? character : prosign;
}

std::vector<std::string> kochOrder(Name name) {
    std::vector<std::string> order;
    if (name == Name::Latin) {
        for (const char c : Data::kLatinKoch) order.emplace_back(1, c);
        return order;
    }
    // The alphabet's letters from the most frequent to the least, except
    // that a letter of one element (E and T and their like) waits until
    // four longer ones are learnt: two one-element sounds are hard to tell
    // apart at the start. Letters missing from the frequency list follow in
    // table order. Then the figures and punctuation the alphabet shares with
    // Latin, in the order the Latin course teaches them.
    const Index& index = indexOf(name);
    std::vector<std::string_view> letters(Data::byFrequency(name).begin(),
                                          Data::byFrequency(name).end());
    for (const Entry& e : Data::own(name)) {
        if (e.readsAs.empty() && std::find(letters.begin(), letters.end(), e.text) == letters.end())
            letters.push_back(e.text);
    }
    std::vector<std::string_view> waiting;
    for (const std::string_view letter : letters) {
        const auto entry = find(letter, name);
        if (!entry || !entry->readsAs.empty()) continue;
        if (entry->code.size() == 1 && order.size() < 4) {
            waiting.push_back(letter);
            continue;
        }
        order.emplace_back(letter);
        if (order.size() >= 4) {
            for (const std::string_view w : waiting) order.emplace_back(w);
            waiting.clear();
        }
    }
    for (const std::string_view w : waiting) order.emplace_back(w);
    for (const char c : Data::kLatinKoch) {
        if (c >= 'A' && c <= 'Z') continue;
        const std::string text(1, c);
        if (index.byText.contains(text)) order.push_back(text);
    }
    return order;
}

std::vector<std::string> splitForComparing(std::string_view utf8Text) {
    // Letters and their combining marks as one character, format characters
    // dropped.
    std::u32string chars;
    for (const char32_t c : decodeUtf8(utf8Text)) {
        if (isSilent(c)) continue;
        if (isCombining(c) && !chars.empty()) {
            if (const auto letter = compose(chars.back(), c)) {
                chars.back() = *letter;
                continue;
            }
        }
        chars.push_back(c);
    }
    std::vector<std::string> tokens;
    bool gap = false;
    auto push = [&](std::string token) {
        if (gap && !tokens.empty()) tokens.emplace_back(" ");
        gap = false;
        tokens.push_back(std::move(token));
    };
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (isBlank(c)) {
            gap = true;
            continue;
        }
        if (c == '<') {
            const std::size_t close = chars.find_first_of(U"<>", i + 1);
            if (close != std::u32string::npos && chars[close] == '>') {
                const std::u32string_view inner =
                    std::u32string_view(chars).substr(i + 1, close - i - 1);
                const bool blank = std::any_of(inner.begin(), inner.end(), isBlank);
                if (!blank) {
                    if (auto prosign = prosignOf(inner, kDefault)) {
                        push(std::move(prosign->text));
                        i = close;
                        continue;
                    }
                }
            }
        }
        push(utf8(foldChar(c)));
    }
    return tokens;
}

std::optional<std::string_view> openingProsign(Name name) {
    if (name == Name::Wabun) return "<DO>";
    return std::nullopt;
}

std::string listing(Name name) {
    std::string out;
    for (const Entry& e : entries(name)) {
        out.append(e.text).append("\t").append(e.code).append("\t").append(e.source);
        if (!e.readsAs.empty()) out.append("\treads as ").append(e.readsAs);
        out.push_back('\n');
    }
    for (const Prosign& p : prosigns()) {
        out.append("<").append(p.name).append(">\t").append(p.code).append("\t").append(p.source);
        if (!p.readsAs.empty()) out.append("\treads as <").append(p.readsAs).append(">");
        out.push_back('\n');
    }
    return out;
}

}  // namespace Alphabet
