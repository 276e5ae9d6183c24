// Texts for practice files: Koch lessons, groups from any character set,
// amateur callsigns, and any UTF-8 text (a book) reduced to what Morse can
// send. Every source hands its text on in pieces, so a long book is never
// held whole. Plain C++, no Qt, no I/O.
//
// The sendable text is made of units and single spaces, one for each word
// gap, never at the start or the end. A unit is one character with a Morse
// code in one of the alphabets (alphabet.h), in its folded form as UTF-8
// ("K", "Ä", "Σ"), or a prosign in angle brackets ("<AR>"), sent with no gap
// between its letters.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "alphabet.h"

namespace Practice {

// The Koch order: the order in which a Koch course adds characters.
inline constexpr std::string_view kKochOrder = "KMURESNAPTLWI.JZ=FOY,VG5/Q92H38B?47C1D60X";
inline constexpr int kKochMin = 2;
inline constexpr int kKochMax = 41;

// The first `n` characters of the Koch order (n clamped to 2..41).
std::string kochCharacters(int n);

// Any UTF-8 text made sendable, in pieces of any size (a UTF-8 sequence or
// a prosign may be split across pieces), as Alphabet::Encoder reads it:
//   - letters of every alphabet folded to upper case; a letter with a code
//     of its own keeps it (Ä stays Ä), one without is reduced to its base
//     letter (Ā as A) and counted as reduced;
//   - letters in angle brackets are one prosign ("<AR>");
//   - blanks, tabs and line breaks (and the Unicode spaces) separate words:
//     any run of them is one word gap;
//   - every other character without a Morse code (and every byte that is not
//     UTF-8) is skipped and counted, by name; it separates nothing.
// `alphabet` decides a character that more than one alphabet sends.
class Normaliser {
public:
    explicit Normaliser(Alphabet::Name alphabet = Alphabet::kDefault) : encoder_(alphabet) {}
    // Appends the sendable form of `bytes` to `out`.
    void feed(std::string_view bytes, std::string& out);
    // Ends the text: a sequence left incomplete counts as skipped.
    void finish(std::string& out);
    // Characters skipped so far.
    std::int64_t skipped() const { return encoder_.report().unknownTotal; }
    // What was skipped and what was reduced, by character.
    const Alphabet::Report& report() const { return encoder_.report(); }

private:
    void append(std::string& out);
    Alphabet::Encoder encoder_;
    std::vector<Alphabet::Symbol> symbols_;
};

// The units of a sendable text, in order, without its word gaps.
std::vector<std::string> unitsOf(std::string_view sendable);
// How many units a sendable text holds (word gaps not counted). `text` must
// end with a whole unit.
std::int64_t unitCount(std::string_view sendable);

// Hands each word of a sendable text on `times` times ("AB CD" twice:
// "AB AB CD CD"). Holds one word at a time.
class Repeater {
public:
    explicit Repeater(int times) : times_(times) {}
    void feed(std::string_view text, std::string& out);
    void finish(std::string& out);

private:
    void flushWord(std::string& out);
    int times_;
    std::string word_;
    bool started_ = false;
};

// Random groups: `groups` groups of `minLength`..`maxLength` units (each
// length equally likely) drawn with equal chances from the units of the
// sendable text `characters` ("KMR", "KM<AR>Ä").
class GroupGenerator {
public:
    GroupGenerator(std::string_view characters, std::int64_t groups, int minLength, int maxLength,
                   std::uint64_t seed);
    // The next group, or false when all have been given.
    bool next(std::string& group);

private:
    std::vector<std::string> units_;
    std::int64_t left_;
    int minLength_;
    int maxLength_;
    std::mt19937_64 random_;
};

// Random amateur callsigns in the usual shapes: a prefix of one or two
// letters or of a digit and a letter, one digit, a suffix of one to three
// letters, and now and then "/P" (portable) or "/M" (mobile).
class CallsignGenerator {
public:
    CallsignGenerator(std::int64_t count, std::uint64_t seed);
    bool next(std::string& call);

private:
    std::int64_t left_;
    std::mt19937_64 random_;
};

}  // namespace Practice
