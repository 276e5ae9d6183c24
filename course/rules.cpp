// The rules of a Koch course (rules.h).
#include "rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "text.h"

namespace Course {

// Cuts the text with Practice::unitsOf, so a multi-byte letter or a prosign stays one entry; every
// count in this namespace goes by these symbols, not by bytes.
std::vector<std::string> symbolsOf(std::string_view characters) {
    return Practice::unitsOf(characters);
}

// The highest level holds the whole Koch order, so it equals the order's length (41 for Latin).
int lastLevel(Alphabet::Name alphabet) {
    return static_cast<int>(Alphabet::kochOrder(alphabet).size());
}

std::string levelCharacters(int level, Alphabet::Name alphabet) {
    const std::vector<std::string> order = Alphabet::kochOrder(alphabet);
    // The level is clamped to [kFirstLevel, order size], and the max keeps clamp's bounds ordered
    // if an order were shorter than kFirstLevel. For example, level 0 gives the first two
    // characters, and level 99 on Latin gives all 41.
    const auto n = static_cast<std::size_t>(
        std::clamp(level, kFirstLevel, std::max(kFirstLevel, static_cast<int>(order.size()))));
    std::string out;
    for (std::size_t k = 0; k < n && k < order.size(); ++k) out += order[k];
    return out;
}

std::string newCharacter(int level, Alphabet::Name alphabet) {
    // Empty only when the level has no characters at all.
    const std::vector<std::string> chars = symbolsOf(levelCharacters(level, alphabet));
    return chars.empty() ? std::string() : chars.back();
}

namespace {

// Position in an alphabet's Koch order: characters outside it after all of
// them, nothing (an omission) last.
std::size_t kochIndex(std::string_view c, Alphabet::Name alphabet) {
    // Each thread builds the Koch orders once and reuses them. They are looked up by the Name's
    // integer value, taken as its position in names().
    static thread_local std::vector<std::vector<std::string>> orders;
    if (orders.empty()) {
        for (const Alphabet::Name n : Alphabet::names()) orders.push_back(Alphabet::kochOrder(n));
    }
    const std::vector<std::string>& order = orders[static_cast<std::size_t>(alphabet)];
    // An omission ranks one past an unknown character (size + 1 against size), so it sorts after
    // everything.
    if (c.empty()) return order.size() + 1;
    const auto at = std::find(order.begin(), order.end(), c);
    return at == order.end() ? order.size() : static_cast<std::size_t>(at - order.begin());
}

// kNothing marks a gap in the alignment and becomes "", the text ConfusionCount uses for nothing.
std::string textOf(char32_t c) { return c == Practice::kNothing ? "" : Practice::utf8Of(c); }

// Where `c` is among `symbols`, or npos.
std::size_t indexOf(const std::vector<std::string>& symbols, std::string_view c) {
    const auto at = std::find(symbols.begin(), symbols.end(), c);
    return at == symbols.end() ? std::string::npos : static_cast<std::size_t>(at - symbols.begin());
}

}  // namespace

Scored scoreCopy(std::string_view sentText, std::string_view copy, Alphabet::Name alphabet) {
    Scored s;
    const std::u32string sent = Practice::scoringText(sentText);
    s.alignment = Practice::align(sent, Practice::scoringText(copy));
    s.sentCharacters = static_cast<std::int64_t>(sent.size());
    // Word spaces count in sentCharacters and so in the accuracy, though they get no CharCount
    // below.
    s.accuracy = Practice::accuracyPercent(s.sentCharacters, s.alignment.errors());
    // By Koch index, then by the symbol's text.
    std::map<std::pair<std::size_t, std::string>, CharCount> counts;
    for (std::size_t k = 0; k < s.alignment.sent.size(); ++k) {
        const char32_t c = s.alignment.sent[k];
        if (c == Practice::kNothing || c == U' ') continue;
        const std::string text = Practice::utf8Of(c);
        // The key sorts by Koch index first. All characters outside the order share one index, so
        // their text then orders them.
        CharCount& count = counts[{kochIndex(text, alphabet), text}];
        count.character = text;
        ++count.sent;
        // A character counts as right only where the copy holds the same code point at the same
        // aligned position.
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
    // An empty lesson fails rather than passing through 0 >= 0.
    if (sentCharacters <= 0) return false;
    // More errors than characters clamp to zero right. For example, with 50 sent and a mark of 90,
    // 5 errors give 4500 >= 4500 and pass, while 6 errors give 4400 and fail.
    const auto right = static_cast<double>(std::max<std::int64_t>(0, sentCharacters - errors));
    // Whole-number marks compare exactly: 100 * right >= mark * sent.
    return 100.0 * right >= passMark * static_cast<double>(sentCharacters);
}

int levelAfter(int level, int lessonLevel, bool passed, Alphabet::Name alphabet) {
    // Only a passed lesson of the current level raises it, and the rise stops at the last level.
    if (passed && lessonLevel == level) return std::min(level + 1, lastLevel(alphabet));
    return level;
}

int weightedCount(int level, Alphabet::Name alphabet) {
    const int n = std::clamp(level, kFirstLevel, lastLevel(alphabet));
    // n - 1 leaves at least one unweighted character. Level 2 gives 0, levels 3 and 4 give 1,
    // levels 5 and 6 give 2, and level 7 or more gives 3.
    return std::min(3, (n - 1) / 2);
}

std::vector<CharCount> sumCounts(const std::vector<std::vector<CharCount>>& counts,
                                 const std::string& characters) {
    const std::vector<std::string> symbols = symbolsOf(characters);
    std::vector<CharCount> sum;
    // There is one entry per symbol of `characters`, in that order, at zero until counted. A
    // symbol listed twice collects only in its first entry.
    for (const std::string& c : symbols) sum.push_back({c, 0, 0});
    for (const auto& lesson : counts) {
        for (const CharCount& c : lesson) {
            const std::size_t at = indexOf(symbols, c.character);
            // Counts for characters outside the set are dropped.
            if (at == std::string::npos) continue;
            sum[at].sent += c.sent;
            sum[at].correct += c.correct;
        }
    }
    return sum;
}

double accuracyOf(std::int64_t sent, std::int64_t correct) {
    // Returns 0 when nothing was sent; weakest() treats an unheard character as 100 instead.
    return sent > 0 ? 100.0 * static_cast<double>(correct) / static_cast<double>(sent) : 0.0;
}

std::string weakest(int level, const std::vector<CharCount>& recent, Alphabet::Name alphabet) {
    const std::string characters = levelCharacters(level, alphabet);
    const std::vector<std::string> symbols = symbolsOf(characters);
    // The recent counts are summed as a one-lesson window, over the level's characters only.
    std::vector<CharCount> all = sumCounts({recent}, characters);
    auto accuracy = [](const CharCount& c) {
        return c.sent > 0 ? accuracyOf(c.sent, c.correct) : 100.0;
    };
    std::stable_sort(all.begin(), all.end(), [&](const CharCount& a, const CharCount& b) {
        const double x = accuracy(a);
        const double y = accuracy(b);
        if (x != y) return x < y;
        if (a.sent != b.sent) return a.sent < b.sent;
        // The higher index in Koch order sorts first, so on a tie the later-learned character
        // counts as weaker.
        return indexOf(symbols, a.character) > indexOf(symbols, b.character);
    });
    std::string weak;
    // Takes the first weightedCount entries; at level 2 that is none, and the result is empty.
    for (int k = 0; k < weightedCount(level, alphabet) && k < static_cast<int>(all.size()); ++k)
        weak += all[static_cast<std::size_t>(k)].character;
    return weak;
}

std::string lessonText(int level, const std::string& weak, int groupLength, std::int64_t groups,
                       std::uint64_t seed, Alphabet::Name alphabet) {
    const std::vector<std::string> characters = symbolsOf(levelCharacters(level, alphabet));
    const auto n = static_cast<std::int64_t>(characters.size());
    // A group length below 1 is treated as 1.
    const int length = std::max(1, groupLength);
    std::vector<std::string> weighted;
    // Weak characters outside the level are ignored and repeats are dropped; the first occurrence
    // keeps its place.
    for (const std::string& c : symbolsOf(weak)) {
        if (indexOf(characters, c) != std::string::npos &&
            indexOf(weighted, c) == std::string::npos) {
            weighted.push_back(c);
        }
    }
    const auto m = static_cast<std::int64_t>(weighted.size());
    std::int64_t letters = std::max<std::int64_t>(1, groups) * length;
    std::int64_t each = 0;  // each weak character's count
    // The weighted share `each` grows with the lesson, so the lesson is lengthened to whole groups
    // until it holds m * each plus one of every other character. For example, with n = 10, m = 3,
    // length 5 and 10 groups, there are 50 letters and a total of 55. That gives each = 119 / 10 +
    // 1 = 12 and needed = 36 + 7 = 43, so 50 letters suffice.
    for (;;) {
        const std::int64_t total = letters + kIntroductions;
        // More than twice the even share, so that it holds however the share is counted.
        each = (2 * total + n - 1) / n + 1;
        const std::int64_t needed = m * each + (n - m);
        if (letters >= needed) break;
        letters = (needed + length - 1) / length * length;
    }
    // The same seed and inputs give the same text with the same standard library.
    std::mt19937_64 random(seed);
    // The pool holds indexes into `characters`.
    std::vector<std::size_t> pool;
    pool.reserve(static_cast<std::size_t>(letters));
    std::vector<std::size_t> others;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (indexOf(weighted, characters[i]) == std::string::npos) others.push_back(i);
    }
    for (const std::string& c : weighted)
        pool.insert(pool.end(), static_cast<std::size_t>(each), indexOf(characters, c));
    // The loop above ensures rest >= k, so every other character appears at least once. In the
    // example, rest = 14 and k = 7 give 2 each, with no extras.
    const std::int64_t rest = letters - m * each;
    const auto k = static_cast<std::int64_t>(others.size());
    if (k > 0) {
        for (const std::size_t c : others)
            pool.insert(pool.end(), static_cast<std::size_t>(rest / k), c);
        std::vector<std::size_t> extra = others;
        std::shuffle(extra.begin(), extra.end(), random);
        // rest % k distinct characters, picked at random, get one more.
        pool.insert(pool.end(), extra.begin(), extra.begin() + rest % k);
    } else {
        // Every character is weighted: share what is left among them.
        for (std::int64_t i = 0; i < rest; ++i)
            pool.push_back(indexOf(characters, weighted[static_cast<std::size_t>(i % m)]));
    }
    // The counts are fixed before this point; only their order is random.
    std::shuffle(pool.begin(), pool.end(), random);

    std::string text;
    const std::string fresh = characters.back();
    for (int i = 0; i < kIntroductions; ++i) {
        if (!text.empty()) text += ' ';
        text += fresh;
    }
    for (std::size_t at = 0; at < pool.size(); ++at) {
        // A space opens every group, including the first, which separates it from the
        // introductions.
        if (at % static_cast<std::size_t>(length) == 0) text += ' ';
        text += characters[pool[at]];
    }
    return text;
}

std::string fitLesson(int level, const std::string& weak, int groupLength,
                      std::int64_t targetSamples, std::uint64_t seed,
                      const std::function<std::int64_t(std::string_view)>& samplesOf,
                      Alphabet::Name alphabet) {
    // The distance is the absolute difference, and the candidate lesson is left in *text.
    auto distance = [&](std::int64_t groups, std::string* text) {
        *text = lessonText(level, weak, groupLength, groups, seed, alphabet);
        const std::int64_t d = samplesOf(*text) - targetSamples;
        return d < 0 ? -d : d;
    };
    // A first guess from ten groups, then whole groups either way while it
    // comes nearer.
    std::string text;
    // Ten groups give a rate per group. For example, if 10 groups take 480000 samples and the
    // target is 1200000, the first guess is 25 groups.
    const std::int64_t ten = samplesOf(lessonText(level, weak, groupLength, 10, seed, alphabet));
    std::int64_t groups = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(
               std::llround(10.0 * static_cast<double>(targetSamples) /
                            static_cast<double>(std::max<std::int64_t>(1, ten)))));
    std::int64_t best = distance(groups, &text);
    // The search climbs for at most 200 steps, preferring up on a tie. It stops once neither
    // neighbour is strictly nearer.
    for (int step = 0; step < 200; ++step) {
        std::string up;
        std::string down;
        const std::int64_t dUp = distance(groups + 1, &up);
        // At one group there is no down step; best + 1 can never win.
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
                                          std::size_t most, Alphabet::Name alphabet) {
    std::map<std::pair<std::string, std::string>, std::int64_t> sum;
    for (const auto& lesson : lessons) {
        for (const ConfusionCount& c : lesson) {
            // A pair with either side empty is skipped, which leaves out omissions.
            if (c.sent.empty() || c.copied.empty()) continue;
            sum[{c.sent, c.copied}] += c.count;
        }
    }
    std::vector<ConfusionCount> out;
    for (const auto& [pair, count] : sum) out.push_back({pair.first, pair.second, count});
    // Sorted by count, highest first, then by the sent character's Koch index, then by the copied
    // one's; characters outside the order come after those in it.
    std::stable_sort(out.begin(), out.end(),
                     [alphabet](const ConfusionCount& a, const ConfusionCount& b) {
                         if (a.count != b.count) return a.count > b.count;
                         const std::size_t x = kochIndex(a.sent, alphabet);
                         const std::size_t y = kochIndex(b.sent, alphabet);
                         if (x != y) return x < y;
                         return kochIndex(a.copied, alphabet) < kochIndex(b.copied, alphabet);
                     });
    // With `most` at 0 the result is empty.
    if (out.size() > most) out.resize(most);
    return out;
}

}  // namespace Course
