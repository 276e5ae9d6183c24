// Composing the exercise text: the six character sets and the draws.
#include "rndtext.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace RandomText {

const char numABC[47] = "1AB0C8D1E7F2G9H3I6J4KL5M0N6OP7Q5R8ST9U4VW3XY2Z";
const char ABC[27] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char num[11] = "0123456789";
const char puncMark[16] = "/?=.,/?=.,/?=.,";
const char mix[47] = "?AB=C0DE?F1G.H=I2JKL3M.NO4P,QR5ST/6UV7,WX8YZ9/";
const char punctNum[16] = "0/12?34=56.78,9";

namespace {

struct CharSet {
    const char* chars;
    int count;  // characters drawn from; the terminating zero is left out
};

template <std::size_t N>
constexpr CharSet charSet(const char (&chars)[N]) {
    return {chars, static_cast<int>(N - 1)};
}

// Indexed by the group kinds 0..5.
const CharSet kGroupSets[] = {charSet(numABC),   charSet(ABC), charSet(num),
                              charSet(puncMark), charSet(mix), charSet(punctNum)};

constexpr int kRows = 10;
constexpr int kGroupsPerRow = 5;
constexpr int kGroupLength = 5;
constexpr int kWordKind = 6;
constexpr int kWordsDrawn = 300;

}  // namespace

RndText::RndText() = default;
RndText::~RndText() = default;

void RndText::Compose(std::int32_t rndGen) {
    stream.clear();  // keeps its storage
    // The generator depends only on the second: two calls in the same second
    // draw the same numbers.
    std::srand(static_cast<unsigned>(static_cast<std::uint32_t>(clock())));
    size = 0;

    if (rndGen >= 0 && rndGen < kWordKind) {
        const CharSet& s = kGroupSets[rndGen];
        for (int row = 0; row < kRows; ++row) {
            for (int group = 0; group < kGroupsPerRow; ++group) {
                for (int i = 0; i < kGroupLength; ++i) {
                    text[size++] = s.chars[std::rand() % s.count];
                }
                text[size++] = ' ';
            }
        }
    } else if (rndGen == kWordKind) {
        // All entries are drawn even though the text takes only the first 300
        // characters; each entry is at least one character plus a space, so
        // the stream always holds more than 300.
        for (int i = 0; i < kWordsDrawn; ++i) {
            word = words[std::rand() % kWordCount];
            stream.insert(stream.end(), word.begin(), word.end());
            stream.push_back(' ');
        }
        std::copy_n(stream.begin(), kTextLength, text);
        stream.clear();
        size = kTextLength;
    }
    // Any other kind composes nothing: size stays 0 and text keeps what it held.
}

}  // namespace RandomText
