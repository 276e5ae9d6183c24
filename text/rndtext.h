// The exercise text generator: composes a 300-character exercise text of one
// of seven kinds and has it rendered to "deda.wav". Part of the Qt-free core.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace RandomText {

inline constexpr int kTextLength = 300;  // characters in every exercise text
inline constexpr int kKinds = 7;         // 0..5 group kinds, 6 the word kind
inline constexpr int kWordCount = 890;

// Character sets of the group kinds. Repeated characters weight the draw;
// the terminating zero is never drawn.
extern const char numABC[47];    // kind 0
extern const char ABC[27];       // kind 1
extern const char num[11];       // kind 2
extern const char puncMark[16];  // kind 3
extern const char mix[47];       // kind 4
extern const char punctNum[16];  // kind 5

// The word and code list of kind 6, in draw order.
extern const char* const words[kWordCount];

class RndText {
public:
    std::int32_t size = 0;       // characters of `text` written by the last Compose/RText
    std::int32_t point_ms = 0;   // dot length, ms; passed on to the synthesiser
    std::int32_t frequency = 0;  // pitch, Hz; passed on to the synthesiser
    std::vector<char> stream;    // work buffer of the word kind
    // The exercise text in 0..299. Cleared at construction, and nothing past 299
    // is ever written, so the byte after the text is always 0.
    char text[kTextLength + 1] = {};
    std::string word;  // the last list entry drawn

    // Calendar time in whole seconds; every RText seeds the generator from it.
    std::function<std::int64_t()> clock = [] {
        return static_cast<std::int64_t>(std::time(nullptr));
    };

    RndText();
    ~RndText();

    // Seeds rand() from `clock` and composes the text of `rndGen` into `text`
    // and `size` (0 for a kind outside 0..6, leaving `text` as it was). No I/O.
    void Compose(std::int32_t rndGen);

    // Compose, then render the text (`size` characters) to "deda.wav".
    // Returns whether the file was written; `error` gets the reason if not.
    // Lives in rtext.cpp, so code that only composes links without the synthesiser.
    bool RText(std::int32_t rndGen, std::string* error = nullptr);
};

}  // namespace RandomText
