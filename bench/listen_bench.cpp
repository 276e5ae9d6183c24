// bench_listen: what listening costs. CPU share of one core while decoding
// at 48000 and 4000 samples/s; resident memory over an hour of input fed in
// 20 ms blocks, as live capture feeds it; and how late each character comes
// out after its last element ends, in dots (a word gap is seven).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "decoder.h"
#include "fist.h"

namespace {

const char* kText =
    "CQ CQ CQ DE N0CALL N0CALL PSE K = R TNX FER CALL UR RST 599 599 NAME IS JOHN QTH "
    "BERLIN HW CPY? AR N0CALL DE DL1ABC KN";

// A minute of keyed text at `rate`, at 20 dB over white noise.
std::vector<float> minuteAt(int rate) {
    Fist::Style style;
    style.sampleRate = rate;
    style.snrDb = 20.0;
    style.elementSpread = style.gapSpread = 0.15;
    std::vector<float> samples = Fist::key(kText, style).samples;
    samples.resize(static_cast<std::size_t>(rate) * 60, 0.0f);
    return samples;
}

// A minute of sound decoded in 20 ms blocks: seconds of work per second of
// sound, as a share of one core.
void BM_ListenCorePercent(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const std::vector<float> minute = minuteAt(rate);
    const std::size_t block = static_cast<std::size_t>(rate / 50);
    Listen::Settings settings;
    settings.sampleRate = rate;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Listen::Decoder d(settings);
        for (std::size_t at = 0; at < minute.size(); at += block) {
            d.feed(minute.data() + at, std::min(block, minute.size() - at));
        }
        d.finish();
        benchmark::DoNotOptimize(d.take());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["core_pct"] = seconds / (60.0 * static_cast<double>(state.iterations())) * 100.0;
}
BENCHMARK(BM_ListenCorePercent)->Arg(48000)->Arg(4000)->Unit(benchmark::kMillisecond);

long residentKb() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// An hour at 48000 samples/s in 20 ms blocks: the same minute sixty times.
// Resident memory after the first minute and after the hour.
void BM_ListenHourMemory(benchmark::State& state) {
    const std::vector<float> minute = minuteAt(48000);
    const std::size_t block = 960;
    long afterMinute = 0, afterHour = 0;
    for (auto _ : state) {
        Listen::Decoder d({48000, 300, 1200, 0, 20});
        for (int m = 0; m < 60; ++m) {
            for (std::size_t at = 0; at < minute.size(); at += block) {
                d.feed(minute.data() + at, std::min(block, minute.size() - at));
            }
            benchmark::DoNotOptimize(d.take());
            if (m == 0) afterMinute = residentKb();
        }
        afterHour = residentKb();
    }
    state.counters["rss_kb_after_1_min"] = static_cast<double>(afterMinute);
    state.counters["rss_kb_after_60_min"] = static_cast<double>(afterHour);
    state.counters["growth_kb"] = static_cast<double>(afterHour - afterMinute);
}
BENCHMARK(BM_ListenHourMemory)->Iterations(1)->Unit(benchmark::kSecond);

// Fed in 10 ms blocks: the latest any character came out after its last
// element ended, in dots, once the first second of tone was heard.
void BM_ListenLatency(benchmark::State& state) {
    const double wpm = static_cast<double>(state.range(0));
    Fist::Style style;
    style.wpm = wpm;
    style.elementSpread = style.gapSpread = 0.2;
    const Fist::Keyed k = Fist::key(kText, style);
    double worst = 0;
    for (auto _ : state) {
        Listen::Decoder d({});
        std::size_t next = 0;
        for (std::size_t at = 0; at < k.samples.size(); at += 40) {
            d.feed(k.samples.data() + at, std::min<std::size_t>(40, k.samples.size() - at));
            for (char c : d.take()) {
                if (c == ' ' || c == '\n' || next >= k.charEnds.size()) continue;
                if (k.charEnds[next] > k.charEnds[0] + 8000) {
                    const double late = static_cast<double>(d.samplesFed() - k.charEnds[next]);
                    worst = std::max(worst, late / (4.0 * 1200.0 / wpm));
                }
                ++next;
            }
        }
    }
    state.counters["worst_dots"] = worst;
}
BENCHMARK(BM_ListenLatency)->Arg(10)->Arg(20)->Arg(40)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
