// bench_practice: scoring a copy by its exact alignment (a 100 KB copy with
// up to 5 % errors, target: under 100 ms; 1 MB against 1 MB with 25 %
// errors, target: under 5 s), and the practice keyer and text normaliser on
// a 100 KB text. scripts/score-compare.sh times morvik-score as a whole
// process, and its memory on 10 MB texts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "keyer.h"
#include "rndtext.h"
#include "score.h"
#include "text.h"

namespace {

constexpr std::size_t kTextBytes = 100 * 1024;

// About `bytes` of words and codes from the trainer's list, a line break
// every ten words, as a --text-out file holds them.
std::string sentText(std::size_t bytes = kTextBytes) {
    std::mt19937 random(1);
    std::string text;
    int words = 0;
    while (text.size() < bytes) {
        text += RandomText::words[random() % RandomText::kWordCount];
        text += ++words % 10 == 0 ? '\n' : ' ';
    }
    return text;
}

// A copy with `perMille` errors per thousand characters, a third each
// missed, changed and added, and now and then a stretch missed or made up.
std::string copyOf(const std::string& sent, int perMille) {
    std::mt19937 random(2);
    std::uniform_int_distribution<int> roll(0, 999);
    std::string copy;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const int r = roll(random);
        if (r < perMille / 3) continue;
        copy.push_back(r < 2 * perMille / 3 ? static_cast<char>('A' + r % 26) : sent[i]);
        if (r >= 2 * perMille / 3 && r < perMille) copy.push_back('E');
        if (perMille > 0 && r == 999 && random() % 20 == 0) i += 30;
        if (perMille > 0 && r == 998 && random() % 20 == 0) copy.append(30, 'T');
    }
    return copy;
}

// Scored as morvik-score scores: both texts folded and coded, then aligned.
std::int64_t score(const std::string& sent, const std::string& copy) {
    Practice::ScoringTexts texts;
    texts.setSent(sent);
    texts.setCopy(copy);
    return Practice::countEdits(texts, texts.align()).errors();
}

void BM_ScoreCopy(benchmark::State& state) {
    const std::string sent = sentText();
    const std::string copy = copyOf(sent, static_cast<int>(state.range(0)));
    std::int64_t errors = 0;
    for (auto _ : state) {
        errors = score(sent, copy);
        benchmark::DoNotOptimize(errors);
    }
    state.counters["errors"] = static_cast<double>(errors);
    state.counters["chars"] = static_cast<double>(sent.size());
}
// 0, 2, 5, 10 and 25 errors per 100 characters
BENCHMARK(BM_ScoreCopy)
    ->Arg(0)
    ->Arg(20)
    ->Arg(50)
    ->Arg(100)
    ->Arg(250)
    ->UseRealTime()  // a long copy is aligned on several threads
    ->Unit(benchmark::kMillisecond);

// 1 MB against 1 MB with 25 errors per 100 characters: the hardest case
// the targets name (about 240,000 errors). One run takes seconds.
void BM_ScoreMegabyte(benchmark::State& state) {
    const std::string sent = sentText(1 << 20);
    const std::string copy = copyOf(sent, static_cast<int>(state.range(0)));
    std::int64_t errors = 0;
    for (auto _ : state) {
        errors = score(sent, copy);
        benchmark::DoNotOptimize(errors);
    }
    state.counters["errors"] = static_cast<double>(errors);
    state.counters["chars"] = static_cast<double>(sent.size());
}
BENCHMARK(BM_ScoreMegabyte)->Arg(250)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_NormaliseText(benchmark::State& state) {
    const std::string text = sentText();
    for (auto _ : state) {
        Practice::Normaliser n;
        std::string out;
        n.feed(text, out);
        n.finish(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NormaliseText)->Unit(benchmark::kMillisecond);

// The samples of a 100 KB text at 20 wpm and 8000 samples per second (about
// 14 hours), handed on and dropped: the keyer's own cost, without encoding.
void BM_KeyText(benchmark::State& state) {
    std::string text;
    Practice::Normaliser n;
    n.feed(sentText(), text);
    Practice::KeyerSettings s;
    s.sampleRate = 8000;
    s.dotMs = 60;
    s.noise = state.range(0) != 0;
    std::int64_t samples = 0;
    for (auto _ : state) {
        std::int64_t sum = 0;
        Practice::Keyer k(s, [&](const std::int16_t* v, std::size_t count) {
            sum += v[count / 2];
            return true;
        });
        k.feed(text);
        k.finish();
        samples = k.samples();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["samples"] = static_cast<double>(samples);
    state.counters["hours"] = static_cast<double>(samples) / 8000.0 / 3600.0;
}
BENCHMARK(BM_KeyText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
