// The Morse alphabets: one table of characters and prosigns with their codes
// and sources, UTF-8 text read into symbols, codes read back into symbols,
// case folding for comparing, a Koch order per alphabet and a listing.
//
// Data flow: text (UTF-8) -> Encoder -> Symbols (character, prosign or word
// gap, each with its code) plus a Report of what had no code or was reduced;
// a code ("." and "-") -> decode() -> Symbol. The tables are data (table.cpp);
// everything here takes values and returns values, with no I/O.
//
// Codes overlap between alphabets (".-" is A, Alpha, Alef, I in Wabun), so
// reading a code needs an alphabet. Reading text does not: every character
// belongs to a script; where one character has a code in more than one
// alphabet (Arabic and Persian share letters), the chosen alphabet wins, then
// the others in the order of Name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Alphabet {

enum class Name : std::uint8_t { Latin, Greek, Cyrillic, Hebrew, Arabic, Persian, Wabun, Skats };
inline constexpr Name kDefault = Name::Latin;

// Every alphabet, in the order above.
std::span<const Name> names();
// "latin", "greek", "cyrillic", "hebrew", "arabic", "persian", "wabun", "skats".
std::string_view nameOf(Name name);
// The alphabet of that name (ASCII case ignored), or nothing.
std::optional<Name> parseName(std::string_view name);

// One row of a table. `text` is one character in its folded (upper-case)
// form, UTF-8; "CH" is the one digraph. `readsAs` is empty, or the entry
// whose code this one shares: such a character is sent with that code and
// read back as that entry (Æ is sent as Ä and read as Ä).
struct Entry {
    std::string_view text;
    std::string_view code;
    std::string_view source;
    std::string_view readsAs = {};
};

// An alphabet's table: its own letters and signs, then the figures and
// punctuation it shares with the others (those whose code none of its own
// letters takes). Every code of an entry with an empty `readsAs` is unique
// within the alphabet.
std::span<const Entry> entries(Name name);
// The entry of one folded character in an alphabet's table, or nothing.
std::optional<Entry> find(std::string_view character, Name name);

// Known prosigns: `name` is the letters, `code` those letters' codes with no
// gap between them. `readsAs` names the prosign read back for the same code
// (VA is read as SK).
struct Prosign {
    std::string_view name;
    std::string_view code;
    std::string_view source;
    std::string_view readsAs = {};
};
std::span<const Prosign> prosigns();

struct Symbol {
    enum class Kind : std::uint8_t { Character, Prosign, WordGap };
    Kind kind = Kind::Character;
    // Character: the folded character ("Ä", "Σ", "カ"); prosign: "<AR>";
    // word gap: " ".
    std::string text;
    // The code, dots and dashes; empty for a word gap.
    std::string code;
    // The alphabet whose table gave the code (for a prosign: the chosen one).
    Name alphabet = kDefault;

    bool operator==(const Symbol&) const = default;
};

// A character the text held and the symbols did not: either no code at all
// (`becomes` empty), or sent as other characters (`becomes`, e.g. Ā as A).
struct CharCount {
    std::string character;  // as found (UTF-8); invalid UTF-8 is U+FFFD
    std::string becomes;
    std::int64_t count = 0;
};
struct Report {
    std::int64_t unknownTotal = 0;
    std::int64_t reducedTotal = 0;
    std::vector<CharCount> unknown;  // in order of first appearance
    std::vector<CharCount> reduced;  // in order of first appearance
};

// Reads UTF-8 text in chunks of any size (a character or a prosign may be
// cut anywhere) into symbols, appended to `out`:
// - letters of any case are folded (Greek, Cyrillic and Latin too);
// - a character with a code gives that code; a Hangul syllable, a compound
//   jamo and a voiced kana give their parts (as they are keyed);
// - a letter with no code of its own is reduced to its base letter (Ā as A,
//   Ő as O; Ä keeps its own code), a typographic sign to the plain one
//   (« as "), and both are counted in Report::reduced;
// - anything else is skipped and counted in Report::unknown (invalid UTF-8
//   byte by byte);
// - letters and characters with codes between angle brackets are one
//   prosign, sent with no gap between them: "<AR>", "<SOS>", "<ÄR>". A
//   bracket that is not one (empty, unclosed before a blank or the end,
//   longer than kMaxProsignLetters, or holding a character with no code of
//   its own) is read as plain text, so its "<" and ">" count as unknown;
// - runs of blanks are one word gap, never first or last.
// A book is best fed in blocks, `out` consumed and cleared between them.
class Encoder {
public:
    static constexpr std::size_t kMaxProsignLetters = 10;

    explicit Encoder(Name alphabet = kDefault);
    void feed(std::string_view utf8, std::vector<Symbol>& out);
    // Ends the text: an unfinished character or bracket is read as it is.
    void finish(std::vector<Symbol>& out);
    const Report& report() const { return report_; }

private:
    void codePoint(char32_t c, std::vector<Symbol>& out);
    void bracketed(char32_t c, std::vector<Symbol>& out);
    void flushBracket(std::vector<Symbol>& out, bool withClose);
    void plain(char32_t c, std::vector<Symbol>& out);
    void put(Symbol symbol, std::vector<Symbol>& out);
    void countUnknown(std::string character);
    void countReduced(std::string character, std::string becomes);

    Name alphabet_;
    Report report_;
    std::unordered_map<std::string, std::size_t> unknownAt_, reducedAt_;
    // UTF-8 being read.
    char32_t partial_ = 0;
    int need_ = 0, length_ = 0;
    char32_t min_ = 0;
    // A character held back for a combining mark that may follow.
    char32_t pending_ = 0;
    bool hasPending_ = false;
    // The characters after an open "<".
    bool inBracket_ = false;
    std::u32string bracket_;
    bool gapPending_ = false, started_ = false;
};

struct Encoded {
    std::vector<Symbol> symbols;
    Report report;
};
// The whole of `utf8` at once.
Encoded encode(std::string_view utf8, Name alphabet = kDefault);

// What a code that is both a character and a prosign reads as: "-...-" is
// "=" (Character) or <BT> (Prosign). A code that is only one of them always
// reads as that one.
enum class Prefer : std::uint8_t { Character, Prosign };
// The symbol of one code in an alphabet, or nothing when the code is neither
// a character of that alphabet nor a known prosign.
std::optional<Symbol> decode(std::string_view code, Name alphabet,
                             Prefer prefer = Prefer::Character);

// Case folding for comparing: the upper-case form of Latin (with Latin-1
// and Latin Extended-A), Greek (final sigma as Σ, accents kept) and
// Cyrillic letters, Hebrew final letters as their plain forms, hiragana as
// katakana, ſ as S and ẞ as ß. Anything else is returned as it is.
char32_t foldChar(char32_t c);
// The same over UTF-8 text; bytes that are not UTF-8 are kept as they are.
std::string fold(std::string_view utf8);

// A text cut into what a copy is compared by: each character folded (a
// letter and its combining marks as one), each prosign written in angle
// brackets as one ("<AR>", as the encoder reads it), runs of blanks as one
// " " and none at the ends. Nothing else is dropped or changed (characters
// with no code stay, so a wrong one counts); invalid UTF-8 is U+FFFD.
std::vector<std::string> splitForComparing(std::string_view utf8);

// The prosign a transmission in this alphabet opens with, where it has one:
// <DO> before Japanese text (Wabun), whose end is <SN>.
std::optional<std::string_view> openingProsign(Name name);

// The characters of an alphabet in the order a Koch course teaches them.
// Latin is the trainer's 41-character order; for the others see table.cpp.
std::vector<std::string> kochOrder(Name name);

// The table as text, one entry a line: character, code, source and, for a
// shared code, what it reads as; then the prosigns. Tab-separated.
std::string listing(Name name);

}  // namespace Alphabet
