// The Morse code table (International Morse code for 41 characters).
#include "morse.h"

namespace SoundBld {

// The keys, looked up by position; codeMix holds each key's pattern at the same index.
const char mix[kMorseKeys] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N',
                              'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '0', '1',
                              '2', '3', '4', '5', '6', '7', '8', '9', '/', '?', '=', '.', ','};

const std::string_view codeMix[kMorseKeys] = {
    ".-",    "-...",   "-.-.",  "-..",    ".",     "..-.",  "--.",   "....",  "..",
    ".---",  "-.-",    ".-..",  "--",     "-.",    "---",   ".--.",  "--.-",  ".-.",
    "...",   "-",      "..-",   "...-",   ".--",   "-..-",  "-.--",  "--..",  "-----",
    ".----", "..---",  "...--", "....-",  ".....", "-....", "--...", "---..", "----.",
    "-..-.", "..--..", "-...-", ".-.-.-", "--..--"};

// The four patterns renderAll sends in this order before the text, each followed by a character
// gap.
const std::string_view bgnTx[4] = {"...-", "...-", "...-", "-...-"};

// A linear scan compares single bytes, so the first matching key wins. Lower-case letters and
// multi-byte characters find nothing.
std::string_view patternOf(char c) {
    for (int k = 0; k < kMorseKeys; ++k) {
        if (mix[k] == c) return codeMix[k];
    }
    // The empty view makes the renderer and SampleCount skip the byte, with no tone and no gap.
    return {};
}

}  // namespace SoundBld
