// The rules of the live drills, as pure functions: which characters come
// (the weak and the slow more often), the speed that follows the learner,
// the points of a callsign. Plain C++, no Qt, no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "profile.h"

namespace Course {

inline constexpr double kDrillMinWpm = 5.0;
inline constexpr double kDrillMaxWpm = 60.0;

// The character speed of a drill: up one step after `upAfter` right answers
// in a row, down one step after each miss, never outside [low, high].
struct SpeedRule {
    double wpm = 20.0;
    int upAfter = 3;
    double step = 1.0;
    double low = kDrillMinWpm;
    double high = kDrillMaxWpm;
    int streak = 0;  // right answers in a row since the last change
    double top = 0.0;

    void right();
    void wrong();
};

// Each of `characters`' results summed over `sessions` (in the order of
// `characters`).
std::vector<DrillChar> sumDrillChars(const std::vector<const DrillSession*>& sessions,
                                     const std::string& characters);

// How often each of `characters` comes, relative to the others: 1 for a
// character always right at the usual response time; up to 3 more for
// misses (1 - accuracy, times 3) and up to 2 more for slowness (its mean
// response time over the mean of all, less 1). A character not drilled yet
// counts as half right, so new characters come often.
std::vector<double> drillWeights(const std::vector<DrillChar>& recent);

// A group of `length` characters (symbols of `characters`) drawn by `weights`.
std::string pickGroup(const std::string& characters, const std::vector<double>& weights, int length,
                      std::mt19937_64& random);

// The points of a call copied right at `wpm`: its characters times the
// speed over 10 (K1ABC at 30 wpm: 15); a call copied wrong: none.
double callPoints(const std::string& call, double wpm);

// A fist as a learner reads it: the speed of its dots and every other
// length in those dots, beside standard timing (dash 3, the gap inside a
// character 1, between characters 3, between words 7). Nothing where none
// of that length was heard.
struct FistFigures {
    std::optional<double> wpm;             // 1200 / the mean dot, ms
    std::optional<double> dashDots;        // the mean dash over the mean dot
    std::optional<double> elementGapDots;  // the gap inside a character
    std::optional<double> characterGapDots;
    std::optional<double> wordGapDots;
};
FistFigures fistFigures(const SendFist& fist);

// The fists of several sending drills added up.
SendFist sumFists(const std::vector<const DrillSession*>& sessions);

}  // namespace Course
