// Texts for practice files: Koch lessons, groups from any character set,
// amateur callsigns, and any UTF-8 text (a book) reduced to what Morse can
// send. Every source hands its text on in pieces, so a long book is never
// held whole. Plain C++, no Qt, no I/O.
//
// The sendable text is made of the 41 characters of the Morse table
// (SoundBld::patternOf) and single spaces, one for each word gap, never at
// the start or the end.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

namespace Practice {

// The Koch order: the order in which a Koch course adds characters.
inline constexpr std::string_view kKochOrder = "KMURESNAPTLWI.JZ=FOY,VG5/Q92H38B?47C1D60X";
inline constexpr int kKochMin = 2;
inline constexpr int kKochMax = 41;

// The first `n` characters of the Koch order (n clamped to 2..41).
std::string kochCharacters(int n);

// Any UTF-8 text made sendable, in pieces of any size (a UTF-8 sequence may
// be split across pieces):
//   - a-z and the Latin letters with accents of Latin-1 and Latin
//     Extended-A upper-cased and reduced to their base letter (ß to SS, Æ
//     to AE, Œ to OE, Þ to TH), the same in every locale; combining accents
//     are dropped with the letter kept;
//   - blanks, tabs and line breaks (and the Unicode spaces) separate words:
//     any run of them is one word gap;
//   - every other character without a Morse code (and every byte that is not
//     UTF-8) is skipped and counted; it separates nothing ("DON'T" is sent
//     as "DONT").
class Normaliser {
public:
    // Appends the sendable form of `bytes` to `out`.
    void feed(std::string_view bytes, std::string& out);
    // Ends the text: a sequence left incomplete counts as skipped.
    void finish(std::string& out);
    // Characters skipped so far.
    std::int64_t skipped() const { return skipped_; }

private:
    void codePoint(char32_t c, std::string& out);
    void letter(char c, std::string& out);

    char32_t partial_ = 0;     // the code point being decoded
    int need_ = 0;             // continuation bytes still expected
    int length_ = 0;           // bytes of the sequence so far
    char32_t min_ = 0;         // smallest code point its length may hold
    bool gapPending_ = false;  // a word gap seen since the last character
    bool started_ = false;     // a character has been written
    std::int64_t skipped_ = 0;
};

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

// Random groups: `groups` groups of `minLength`..`maxLength` characters
// (each length equally likely) drawn with equal chances from `characters`.
class GroupGenerator {
public:
    GroupGenerator(std::string characters, std::int64_t groups, int minLength, int maxLength,
                   std::uint64_t seed);
    // The next group, or false when all have been given.
    bool next(std::string& group);

private:
    std::string characters_;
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
