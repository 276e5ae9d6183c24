// The rules of a Koch course, as pure functions on values: which characters
// a level holds, which of them are weakest, the text of a lesson with the
// weak characters weighted up, the score of a copy character by character,
// the verdict, and the figures the progress shows. Plain C++, no Qt, no I/O.
//
// A level is the number of characters of an alphabet's Koch order the
// learner knows (Latin: 2 to 41, as morvik-render --koch N); its newest
// character is the last of them. A character is one symbol as UTF-8 text
// ("K", "Ж", "Σ"); a set of characters is their texts one after another
// ("KMUR", "АБВ"), cut into symbols by symbolsOf().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "alphabet.h"
#include "score.h"

namespace Course {

inline constexpr int kFirstLevel = 2;
inline constexpr int kLastLevel = 41;  // of the Latin course
// How often the newest character is sent on its own at the start of a lesson.
inline constexpr int kIntroductions = 5;

// What the learner set (the beginner's defaults).
struct Settings {
    double charWpm = 20.0;     // character speed
    double overallWpm = 10.0;  // Farnsworth (overall) speed, at most charWpm
    double minutes = 5.0;      // length of a lesson
    double passMark = 90.0;    // accuracy in % that moves the level up
    double pitchHz = 700.0;
    int groupLength = 5;  // characters in a group
    Alphabet::Name alphabet = Alphabet::Name::Latin;
    friend bool operator==(const Settings&, const Settings&) = default;
};

// The symbols of a set of characters (or of a text without word gaps), in order.
std::vector<std::string> symbolsOf(std::string_view characters);

// The highest level of an alphabet's course: all of its Koch order.
int lastLevel(Alphabet::Name alphabet = Alphabet::Name::Latin);
// The characters of a level, in Koch order.
std::string levelCharacters(int level, Alphabet::Name alphabet = Alphabet::Name::Latin);
// The character a level adds (the last of its characters).
std::string newCharacter(int level, Alphabet::Name alphabet = Alphabet::Name::Latin);

// How a character was copied: times sent and times copied right.
struct CharCount {
    std::string character;
    std::int64_t sent = 0;
    std::int64_t correct = 0;
    friend bool operator==(const CharCount&, const CharCount&) = default;
};

// A character sent and what was copied in its place ("" for nothing), and
// how often.
struct ConfusionCount {
    std::string sent;
    std::string copied;
    std::int64_t count = 0;
    friend bool operator==(const ConfusionCount&, const ConfusionCount&) = default;
};

// A copy scored against its lesson's text.
struct Scored {
    Practice::Alignment alignment;
    std::int64_t sentCharacters = 0;  // word gaps included, as morvik-score counts
    double accuracy = 0.0;
    std::vector<CharCount> characters;       // every character sent, in Koch order
    std::vector<ConfusionCount> confusions;  // most frequent first
};

// Letters of every alphabet compared in their folded (upper-case) form, a
// prosign as one symbol (Practice::align); the characters in `alphabet`'s
// Koch order, those outside it after them.
Scored scoreCopy(std::string_view sentText, std::string_view copy,
                 Alphabet::Name alphabet = Alphabet::Name::Latin);

// Whether an accuracy passes: (sent - errors) / sent >= passMark / 100.
bool passes(std::int64_t sentCharacters, std::int64_t errors, double passMark);

// The level after a scored lesson: one more character when a lesson of the
// current level passed; unchanged otherwise (an older lesson of another
// level moves nothing).
int levelAfter(int level, int lessonLevel, bool passed,
               Alphabet::Name alphabet = Alphabet::Name::Latin);

// How many characters of a level are weighted up: three, or fewer where
// three cannot each get twice their even share and leave room for the rest
// (at most (n - 1) / 2 of n characters).
int weightedCount(int level, Alphabet::Name alphabet = Alphabet::Name::Latin);

// Accuracy per character over a window of scored lessons (`counts`, one
// vector a lesson): characters of the level in Koch order.
std::vector<CharCount> sumCounts(const std::vector<std::vector<CharCount>>& counts,
                                 const std::string& characters);

// The weakest characters of a level: the lowest accuracy first (a character
// not heard yet counts as 100 %), ties to the character heard fewest times,
// then to the later in the Koch order; weightedCount(level) of them.
std::string weakest(int level, const std::vector<CharCount>& recent,
                    Alphabet::Name alphabet = Alphabet::Name::Latin);

// The characters of a lesson: each of `weak` at least twice its even share of
// the whole lesson (introduction included), every other character of the
// level at least once, the rest spread evenly; shuffled into groups of
// `groupLength` after the newest character sent on its own kIntroductions
// times. `groups` groups at least (more when the weighting needs them).
std::string lessonText(int level, const std::string& weak, int groupLength, std::int64_t groups,
                       std::uint64_t seed, Alphabet::Name alphabet = Alphabet::Name::Latin);

// A lesson whose recording, timed by `samplesOf` (samples of a text, the
// closing silence included), lasts as near `targetSamples` as whole groups
// allow.
std::string fitLesson(int level, const std::string& weak, int groupLength,
                      std::int64_t targetSamples, std::uint64_t seed,
                      const std::function<std::int64_t(std::string_view)>& samplesOf,
                      Alphabet::Name alphabet = Alphabet::Name::Latin);

// Accuracy in % of counts (0 when nothing was sent).
double accuracyOf(std::int64_t sent, std::int64_t correct);

// The most frequent confusions of several lessons together, most frequent
// first (ties in the order of the characters), at most `most`; omissions
// ("" copied) are left out: they are no confusion of two characters.
std::vector<ConfusionCount> sumConfusions(const std::vector<std::vector<ConfusionCount>>& lessons,
                                          std::size_t most,
                                          Alphabet::Name alphabet = Alphabet::Name::Latin);

}  // namespace Course
