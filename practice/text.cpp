// Practice texts: Koch lessons, groups, callsigns and any UTF-8 text made sendable.
#include "text.h"

#include <algorithm>
#include <array>

namespace Practice {

std::string kochCharacters(int n) {
    n = std::clamp(n, kKochMin, kKochMax);
    return std::string(kKochOrder.substr(0, static_cast<std::size_t>(n)));
}

void Normaliser::append(std::string& out) {
    for (const Alphabet::Symbol& symbol : symbols_) out += symbol.text;
    symbols_.clear();
}

void Normaliser::feed(std::string_view bytes, std::string& out) {
    // In small steps, so that the symbols between them stay few.
    constexpr std::size_t kStep = 4096;
    for (std::size_t at = 0; at < bytes.size(); at += kStep) {
        encoder_.feed(bytes.substr(at, kStep), symbols_);
        append(out);
    }
}

void Normaliser::finish(std::string& out) {
    encoder_.finish(symbols_);
    append(out);
}

namespace {

// Bytes of the unit that starts with `lead`, or 0 for a prosign (up to its ">").
std::size_t unitBytes(unsigned char lead) {
    if (lead == '<') return 0;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

template <class Each>
void forEachUnit(std::string_view text, Each&& each) {
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t n = unitBytes(static_cast<unsigned char>(text[i]));
        if (n == 0) {
            const std::size_t close = text.find('>', i);
            n = close == std::string_view::npos ? text.size() - i : close + 1 - i;
        }
        n = std::min(n, text.size() - i);
        each(text.substr(i, n));
        i += n;
    }
}

}  // namespace

std::vector<std::string> unitsOf(std::string_view sendable) {
    std::vector<std::string> units;
    forEachUnit(sendable, [&](std::string_view u) { units.emplace_back(u); });
    return units;
}

std::int64_t unitCount(std::string_view sendable) {
    std::int64_t n = 0;
    forEachUnit(sendable, [&](std::string_view) { ++n; });
    return n;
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

GroupGenerator::GroupGenerator(std::string_view characters, std::int64_t groups, int minLength,
                               int maxLength, std::uint64_t seed)
    : units_(unitsOf(characters)),
      left_(units_.empty() ? 0 : groups),
      minLength_(minLength),
      maxLength_(std::max(minLength, maxLength)),
      random_(seed) {}

bool GroupGenerator::next(std::string& group) {
    if (left_ <= 0) return false;
    --left_;
    std::uniform_int_distribution<int> length(minLength_, maxLength_);
    std::uniform_int_distribution<std::size_t> pick(0, units_.size() - 1);
    group.clear();
    for (int n = length(random_); n > 0; --n) group += units_[pick(random_)];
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
