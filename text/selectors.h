// The items of the three exercise selectors and the value behind each.
// The speed values are stored, not computed: no rounding of 1200 / wpm gives
// all of them (17 wpm is 70 ms, 45 wpm is 27 ms).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace Selectors {

struct Speed {
    const char* wpm;       // the item's text, words per minute
    std::int32_t pointMs;  // dot length
};

inline constexpr std::array<Speed, 14> kSpeeds{{
    {"10", 120},
    {"15", 80},
    {"17", 70},
    {"20", 60},
    {"25", 48},
    {"30", 40},
    {"35", 34},
    {"40", 30},
    {"45", 27},
    {"50", 24},
    {"55", 22},
    {"60", 20},
    {"65", 18},
    {"70", 17},
}};

struct Pitch {
    const char* hz;          // the item's text
    std::int32_t frequency;  // the same, in hertz
};

inline constexpr std::array<Pitch, 10> kPitches{{
    {"500", 500},
    {"550", 550},
    {"600", 600},
    {"650", 650},
    {"700", 700},
    {"750", 750},
    {"800", 800},
    {"850", 850},
    {"900", 900},
    {"950", 950},
}};

// The item index is the text kind passed to the generator.
inline constexpr std::array<const char*, 7> kKinds{
    "ABC & Numbers",         "ABC",           "Numbers", "Punctuation Marks", "Mixed",
    "Punctuation & Numbers", "Words & Codes",
};

// The start items: 20 wpm, 700 Hz, "ABC & Numbers"; they agree with the
// window's defaults point_ms 60, frequency 700, rndGen 0.
inline constexpr int kStartSpeed = 3;
inline constexpr int kStartPitch = 4;
inline constexpr int kStartKind = 0;

// The value behind a selector index, or nothing for an index outside the
// table (an editable selector can report -1).
template <typename Table>
constexpr auto at(const Table& table, int index) -> std::optional<typename Table::value_type> {
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return std::nullopt;
    return table[static_cast<std::size_t>(index)];
}

}  // namespace Selectors
