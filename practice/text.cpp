// Practice texts: Koch lessons, groups, callsigns and any UTF-8 text made sendable.
#include "text.h"

#include <algorithm>
#include <array>

#include "morse.h"

namespace Practice {

namespace {

// Base letters of U+0100..U+017F (Latin Extended-A), as runs of one base.
struct Run {
    int count;
    const char* base;
};
constexpr std::array<Run, 22> kExtendedA{{
    {6, "A"}, {8, "C"},  {4, "D"},  {10, "E"}, {8, "G"}, {4, "H"},  {10, "I"}, {2, "IJ"},
    {2, "J"}, {3, "K"},  {10, "L"}, {9, "N"},  {6, "O"}, {2, "OE"}, {6, "R"},  {8, "S"},
    {6, "T"}, {12, "U"}, {2, "W"},  {3, "Y"},  {6, "Z"}, {1, "S"},
}};

// The base letters of a Latin letter with an accent (upper or lower case),
// or null when `c` is not one.
const char* baseLetters(char32_t c) {
    // U+00C0..U+00FF, both cases; 0 marks the two signs among them (× ÷)
    static constexpr const char* kLatin1[32] = {
        "A", "A", "A", "A", "A", "A", "AE", "C",     "E", "E", "E", "E", "I", "I", "I",  "I",
        "D", "N", "O", "O", "O", "O", "O",  nullptr, "O", "U", "U", "U", "U", "Y", "TH", "SS",
    };
    if (c >= 0xC0 && c <= 0xFF) {
        if (c == 0xFF) return "Y";
        return kLatin1[(c - 0xC0) % 32];
    }
    if (c >= 0x100 && c <= 0x17F) {
        char32_t at = 0x100;
        for (const Run& r : kExtendedA) {
            if (c < at + static_cast<char32_t>(r.count)) return r.base;
            at += static_cast<char32_t>(r.count);
        }
    }
    return nullptr;
}

bool isBlank(char32_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Marks that belong to the character before them or to nothing: combining
// accents, the soft hyphen, zero-width characters and the byte order mark.
bool isSilent(char32_t c) {
    return (c >= 0x300 && c <= 0x36F) || c == 0xAD || (c >= 0x200B && c <= 0x200D) || c == 0x2060 ||
           c == 0xFEFF;
}

}  // namespace

std::string kochCharacters(int n) {
    n = std::clamp(n, kKochMin, kKochMax);
    return std::string(kKochOrder.substr(0, static_cast<std::size_t>(n)));
}

void Normaliser::letter(char c, std::string& out) {
    if (gapPending_ && started_) out.push_back(' ');
    gapPending_ = false;
    started_ = true;
    out.push_back(c);
}

void Normaliser::codePoint(char32_t c, std::string& out) {
    if (isBlank(c)) {
        gapPending_ = true;
        return;
    }
    if (isSilent(c)) return;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c < 0x80) {
        if (!SoundBld::patternOf(static_cast<char>(c)).empty()) {
            letter(static_cast<char>(c), out);
        } else {
            ++skipped_;
        }
        return;
    }
    if (const char* base = baseLetters(c)) {
        for (const char* b = base; *b; ++b) letter(*b, out);
        return;
    }
    ++skipped_;
}

void Normaliser::feed(std::string_view bytes, std::string& out) {
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (need_ > 0) {
            if ((b & 0xC0) == 0x80) {
                partial_ = (partial_ << 6) | (b & 0x3F);
                ++length_;
                if (--need_ == 0) {
                    const bool valid = partial_ >= min_ && partial_ <= 0x10FFFF &&
                                       !(partial_ >= 0xD800 && partial_ <= 0xDFFF);
                    if (valid) {
                        codePoint(partial_, out);
                    } else {
                        skipped_ += length_;  // not UTF-8: every byte counts
                    }
                }
                continue;
            }
            // The sequence broke off: its bytes count, this one starts anew.
            skipped_ += length_;
            need_ = 0;
        }
        if (b < 0x80) {
            codePoint(b, out);
        } else if (b >= 0xC2 && b <= 0xDF) {
            partial_ = b & 0x1F, need_ = 1, length_ = 1, min_ = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            partial_ = b & 0x0F, need_ = 2, length_ = 1, min_ = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            partial_ = b & 0x07, need_ = 3, length_ = 1, min_ = 0x10000;
        } else {
            ++skipped_;
        }
    }
}

void Normaliser::finish(std::string&) {
    if (need_ > 0) skipped_ += length_;
    need_ = 0;
}

void Repeater::flushWord(std::string& out) {
    if (word_.empty()) return;
    for (int k = 0; k < times_; ++k) {
        if (started_) out.push_back(' ');
        started_ = true;
        out += word_;
    }
    word_.clear();
}

void Repeater::feed(std::string_view text, std::string& out) {
    if (times_ <= 1) {
        out.append(text);
        return;
    }
    for (const char c : text) {
        if (c == ' ') {
            flushWord(out);
        } else {
            word_.push_back(c);
        }
    }
}

void Repeater::finish(std::string& out) {
    if (times_ > 1) flushWord(out);
}

GroupGenerator::GroupGenerator(std::string characters, std::int64_t groups, int minLength,
                               int maxLength, std::uint64_t seed)
    : characters_(std::move(characters)),
      left_(characters_.empty() ? 0 : groups),
      minLength_(minLength),
      maxLength_(std::max(minLength, maxLength)),
      random_(seed) {}

bool GroupGenerator::next(std::string& group) {
    if (left_ <= 0) return false;
    --left_;
    std::uniform_int_distribution<int> length(minLength_, maxLength_);
    std::uniform_int_distribution<std::size_t> pick(0, characters_.size() - 1);
    group.clear();
    for (int n = length(random_); n > 0; --n) group.push_back(characters_[pick(random_)]);
    return true;
}

CallsignGenerator::CallsignGenerator(std::int64_t count, std::uint64_t seed)
    : left_(count), random_(seed) {}

bool CallsignGenerator::next(std::string& call) {
    if (left_ <= 0) return false;
    --left_;
    // Q is kept for the Q-codes and is no prefix's first letter.
    static constexpr std::string_view kFirst = "ABCDEFGHIJKLMNOPRSTUVWXYZ";
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    auto draw = [&](std::string_view from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random_)];
    };
    auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random_) < percent;
    };
    call.clear();
    const int shape = std::uniform_int_distribution<int>(0, 99)(random_);
    if (shape < 35) {
        call.push_back(draw(kFirst));  // K1ABC
    } else if (shape < 85) {
        call.push_back(draw(kFirst));  // DL1ABC
        call.push_back(draw(kLetters));
    } else {
        call.push_back(draw("23456789"));  // 9A1ABC
        call.push_back(draw(kLetters));
    }
    call.push_back(draw("0123456789"));
    const int suffix = std::uniform_int_distribution<int>(0, 99)(random_);
    const int letters = suffix < 10 ? 1 : suffix < 50 ? 2 : 3;
    for (int k = 0; k < letters; ++k) call.push_back(draw(kLetters));
    if (chance(8)) call += chance(60) ? "/P" : "/M";
    return true;
}

}  // namespace Practice
