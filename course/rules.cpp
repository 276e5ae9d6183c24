// The rules of a Koch course (rules.h).
#include "rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "text.h"

namespace Course {

std::string levelCharacters(int level) {
    return Practice::kochCharacters(std::clamp(level, kFirstLevel, kLastLevel));
}

char newCharacter(int level) { return levelCharacters(level).back(); }

namespace {

// Position in the Koch order (characters outside it after all of them).
std::size_t kochIndex(std::string_view c) {
    if (c.size() != 1) return Practice::kKochOrder.size() + (c.empty() ? 1 : 2);
    const std::size_t at = Practice::kKochOrder.find(c[0]);
    return at == std::string_view::npos ? Practice::kKochOrder.size() : at;
}

std::string textOf(char32_t c) { return c == Practice::kNothing ? "" : Practice::utf8Of(c); }

}  // namespace

Scored scoreCopy(std::string_view sentText, std::string_view copy) {
    Scored s;
    const std::u32string sent = Practice::scoringText(sentText);
    s.alignment = Practice::align(sent, Practice::scoringText(copy));
    s.sentCharacters = static_cast<std::int64_t>(sent.size());
    s.accuracy = Practice::accuracyPercent(s.sentCharacters, s.alignment.errors());
    std::map<std::size_t, CharCount> counts;  // by Koch index
    for (std::size_t k = 0; k < s.alignment.sent.size(); ++k) {
        const char32_t c = s.alignment.sent[k];
        if (c == Practice::kNothing || c == U' ' || c > 0x7F) continue;
        const auto ch = static_cast<char>(c);
        CharCount& count =
            counts[kochIndex(std::string(1, ch)) * 128 + static_cast<std::size_t>(c)];
        count.character = ch;
        ++count.sent;
        if (s.alignment.copy[k] == c) ++count.correct;
    }
    for (const auto& [index, count] : counts) s.characters.push_back(count);
    for (const Practice::Confusion& c :
         Practice::confusions(s.alignment, std::numeric_limits<std::size_t>::max())) {
        s.confusions.push_back({textOf(c.sent), textOf(c.copied), c.count});
    }
    return s;
}

bool passes(std::int64_t sentCharacters, std::int64_t errors, double passMark) {
    if (sentCharacters <= 0) return false;
    const auto right = static_cast<double>(std::max<std::int64_t>(0, sentCharacters - errors));
    // Whole-number marks compare exactly: 100 * right >= mark * sent.
    return 100.0 * right >= passMark * static_cast<double>(sentCharacters);
}

int levelAfter(int level, int lessonLevel, bool passed) {
    if (passed && lessonLevel == level) return std::min(level + 1, kLastLevel);
    return level;
}

int weightedCount(int level) {
    const int n = std::clamp(level, kFirstLevel, kLastLevel);
    return std::min(3, (n - 1) / 2);
}

std::vector<CharCount> sumCounts(const std::vector<std::vector<CharCount>>& counts,
                                 const std::string& characters) {
    std::vector<CharCount> sum;
    for (const char c : characters) sum.push_back({c, 0, 0});
    for (const auto& lesson : counts) {
        for (const CharCount& c : lesson) {
            const std::size_t at = characters.find(c.character);
            if (at == std::string::npos) continue;
            sum[at].sent += c.sent;
            sum[at].correct += c.correct;
        }
    }
    return sum;
}

double accuracyOf(std::int64_t sent, std::int64_t correct) {
    return sent > 0 ? 100.0 * static_cast<double>(correct) / static_cast<double>(sent) : 0.0;
}

std::string weakest(int level, const std::vector<CharCount>& recent) {
    const std::string characters = levelCharacters(level);
    std::vector<CharCount> all = sumCounts({recent}, characters);
    auto accuracy = [](const CharCount& c) {
        return c.sent > 0 ? accuracyOf(c.sent, c.correct) : 100.0;
    };
    std::stable_sort(all.begin(), all.end(), [&](const CharCount& a, const CharCount& b) {
        const double x = accuracy(a);
        const double y = accuracy(b);
        if (x != y) return x < y;
        if (a.sent != b.sent) return a.sent < b.sent;
        return characters.find(a.character) > characters.find(b.character);
    });
    std::string weak;
    for (int k = 0; k < weightedCount(level); ++k)
        weak += all[static_cast<std::size_t>(k)].character;
    return weak;
}

std::string lessonText(int level, const std::string& weak, int groupLength, std::int64_t groups,
                       std::uint64_t seed) {
    const std::string characters = levelCharacters(level);
    const auto n = static_cast<std::int64_t>(characters.size());
    const int length = std::max(1, groupLength);
    std::string weighted;
    for (const char c : weak) {
        if (characters.find(c) != std::string::npos && weighted.find(c) == std::string::npos) {
            weighted += c;
        }
    }
    const auto m = static_cast<std::int64_t>(weighted.size());
    std::int64_t letters = std::max<std::int64_t>(1, groups) * length;
    std::int64_t each = 0;  // each weak character's count
    for (;;) {
        const std::int64_t total = letters + kIntroductions;
        // More than twice the even share, so that it holds however the share is counted.
        each = (2 * total + n - 1) / n + 1;
        const std::int64_t needed = m * each + (n - m);
        if (letters >= needed) break;
        letters = (needed + length - 1) / length * length;
    }
    std::mt19937_64 random(seed);
    std::string pool;
    pool.reserve(static_cast<std::size_t>(letters));
    std::string others;
    for (const char c : characters) {
        if (weighted.find(c) == std::string::npos) others += c;
    }
    for (const char c : weighted) pool.append(static_cast<std::size_t>(each), c);
    const std::int64_t rest = letters - m * each;
    const auto k = static_cast<std::int64_t>(others.size());
    if (k > 0) {
        for (const char c : others) pool.append(static_cast<std::size_t>(rest / k), c);
        std::string extra = others;
        std::shuffle(extra.begin(), extra.end(), random);
        pool.append(extra, 0, static_cast<std::size_t>(rest % k));
    } else {
        // Every character is weighted: share what is left among them.
        for (std::int64_t i = 0; i < rest; ++i) pool += weighted[static_cast<std::size_t>(i % m)];
    }
    std::shuffle(pool.begin(), pool.end(), random);

    std::string text;
    const char fresh = newCharacter(level);
    for (int i = 0; i < kIntroductions; ++i) {
        if (!text.empty()) text += ' ';
        text += fresh;
    }
    for (std::size_t at = 0; at < pool.size(); at += static_cast<std::size_t>(length)) {
        text += ' ';
        text.append(pool, at, static_cast<std::size_t>(length));
    }
    return text;
}

std::string fitLesson(int level, const std::string& weak, int groupLength,
                      std::int64_t targetSamples, std::uint64_t seed,
                      const std::function<std::int64_t(std::string_view)>& samplesOf) {
    auto distance = [&](std::int64_t groups, std::string* text) {
        *text = lessonText(level, weak, groupLength, groups, seed);
        const std::int64_t d = samplesOf(*text) - targetSamples;
        return d < 0 ? -d : d;
    };
    // A first guess from ten groups, then whole groups either way while it
    // comes nearer.
    std::string text;
    const std::int64_t ten = samplesOf(lessonText(level, weak, groupLength, 10, seed));
    std::int64_t groups = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(
               std::llround(10.0 * static_cast<double>(targetSamples) /
                            static_cast<double>(std::max<std::int64_t>(1, ten)))));
    std::int64_t best = distance(groups, &text);
    for (int step = 0; step < 200; ++step) {
        std::string up;
        std::string down;
        const std::int64_t dUp = distance(groups + 1, &up);
        const std::int64_t dDown = groups > 1 ? distance(groups - 1, &down) : best + 1;
        if (dUp < best && dUp <= dDown) {
            best = dUp;
            text = std::move(up);
            ++groups;
        } else if (dDown < best) {
            best = dDown;
            text = std::move(down);
            --groups;
        } else {
            break;
        }
    }
    return text;
}

std::vector<ConfusionCount> sumConfusions(const std::vector<std::vector<ConfusionCount>>& lessons,
                                          std::size_t most) {
    std::map<std::pair<std::string, std::string>, std::int64_t> sum;
    for (const auto& lesson : lessons) {
        for (const ConfusionCount& c : lesson) {
            if (c.sent.empty() || c.copied.empty()) continue;
            sum[{c.sent, c.copied}] += c.count;
        }
    }
    std::vector<ConfusionCount> out;
    for (const auto& [pair, count] : sum) out.push_back({pair.first, pair.second, count});
    std::stable_sort(out.begin(), out.end(), [](const ConfusionCount& a, const ConfusionCount& b) {
        if (a.count != b.count) return a.count > b.count;
        const std::size_t x = kochIndex(a.sent);
        const std::size_t y = kochIndex(b.sent);
        if (x != y) return x < y;
        return kochIndex(a.copied) < kochIndex(b.copied);
    });
    if (out.size() > most) out.resize(most);
    return out;
}

}  // namespace Course
