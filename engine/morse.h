// The Morse code table: the 41 characters the synthesiser can send, the
// start-of-transmission prefix and the end pattern.
#pragma once

#include <string_view>

namespace SoundBld {

inline constexpr int kMorseKeys = 41;

// Keys of the table, in lookup order. Exactly 41 bytes, no terminator.
extern const char mix[kMorseKeys];
// codeMix[k] is the pattern ("." and "-", in sending order) of mix[k].
extern const std::string_view codeMix[kMorseKeys];
// Opens every recording: V V V and the equals sign.
extern const std::string_view bgnTx[4];
// Closes every recording; not the pattern of any key.
inline constexpr std::string_view endPattern = ".-.-.";

// The pattern of `c` (byte for byte, case-sensitive, keys tried in index
// order), or an empty view when `c` is not a key. The space is not a key.
std::string_view patternOf(char c);

}  // namespace SoundBld
