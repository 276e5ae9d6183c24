// How soon the tools' sound is heard (liveaudio/): the time from a play
// request to the first sound on the sink's monitor, for a request that
// opens its stream (a tool's first sound) and for one written to a stream
// kept open and idle (a drill's next sound), and from a stop to silence.
// 20 runs each at random moments; the median, the spread and the 90th
// percentile. Needs a sound server whose sink SINK is silent otherwise
// (scripts/bench.sh starts a private one with a null sink).
//   liveaudio_latency SINK [RUNS] [LATENCY_MS]
// The sound is seen on the monitor through the same layer (captured in
// 1 ms blocks), so each figure is an upper bound: it includes the
// monitor's own delay to this program. LATENCY_MS is the playback's target
// latency (default: the layer's).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "liveaudio.h"
#include "monitor_watch.h"

namespace {

using namespace MonitorWatch;
using namespace std::chrono_literals;

constexpr int kRate = 8000;  // the played tone's samples per second

std::vector<std::int16_t> tone(int ms) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(kRate) * ms / 1000);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::int16_t>(16384.0 *
                                           std::sin(2.0 * std::numbers::pi * 700.0 * i / kRate));
    }
    return out;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "liveaudio_latency: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return fail("usage: liveaudio_latency SINK [RUNS]");
    const std::string sink = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const int latencyMs = argc > 3 ? std::atoi(argv[3]) : LiveAudio::PlaybackSettings{}.latencyMs;

    auto capture = LiveAudio::Capture::open(monitorOf(sink, "liveaudio_latency"));
    if (!capture) return fail(capture.error().message);
    Watch watch(std::move(*capture));
    if (!watch.waitRunning()) return fail("the monitor gives no samples");

    LiveAudio::PlaybackSettings ps;
    ps.application = "liveaudio_latency";
    ps.sink = sink;
    ps.sampleRate = kRate;
    ps.latencyMs = latencyMs;
    const std::vector<std::int16_t> beep = tone(100);
    std::mt19937 random(1);
    std::uniform_int_distribution<int> pause(0, 30);
    // Between runs: the monitor silent, then a random pause, so that the
    // requests fall at any point of the server's cycle.
    const auto settle = [&]() -> bool {
        if (!watch.waitSilent(150ms)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        return true;
    };

    std::vector<double> cold, warm, estimate, stop;
    for (int i = 0; i < runs; ++i) {
        if (!settle()) return fail("the monitor did not fall silent");
        watch.arm();
        const std::int64_t t0 = nowNs();
        auto playback = LiveAudio::Playback::open(ps);
        if (!playback) return fail(playback.error().message);
        if (auto e = playback->play(beep)) return fail(e->message);
        const std::int64_t heard = watch.waitFirstLoud();
        if (heard == 0) return fail("the sound did not reach the monitor");
        cold.push_back(static_cast<double>(heard - t0) / 1e6);
        if (auto e = playback->drain()) return fail(e->message);
    }

    auto open = LiveAudio::Playback::open(ps);
    if (!open) return fail(open.error().message);
    LiveAudio::Playback& playback = *open;
    for (int i = 0; i < runs; ++i) {
        if (!settle()) return fail("the monitor did not fall silent");
        watch.arm();
        const std::int64_t t0 = nowNs();
        if (auto e = playback.play(beep)) return fail(e->message);
        const std::int64_t heard = watch.waitFirstLoud();
        if (heard == 0) return fail("the sound did not reach the monitor");
        warm.push_back(static_cast<double>(heard - t0) / 1e6);
        // The server's own figure for the last sample written: what a
        // device behind the sink would add to the figures above.
        if (const auto us = playback.latencyUs())
            estimate.push_back(static_cast<double>(*us) / 1e3);
        if (auto e = playback.drain()) return fail(e->message);
    }

    const std::vector<std::int16_t> longTone = tone(2000);
    for (int i = 0; i < runs; ++i) {
        if (!settle()) return fail("the monitor did not fall silent");
        watch.arm();
        std::int64_t stoppedAt = 0;
        const auto keepGoing = [&] {
            // Stop once the sound has been heard for a while.
            if (watch.firstLoud() == 0 || nowNs() - watch.firstLoud() < 200'000'000) {
                return true;
            }
            stoppedAt = nowNs();
            return false;
        };
        if (auto e = playback.play(longTone, keepGoing)) return fail(e->message);
        if (stoppedAt == 0) return fail("the long sound was not heard");
        if (!watch.waitSilent(150ms)) return fail("the stopped sound went on");
        stop.push_back(std::max(0.0, static_cast<double>(watch.lastLoud() - stoppedAt) / 1e6));
    }

    std::printf("sink %s, a 700 Hz tone at %d samples/s, target latency %d ms\n\n", sink.c_str(),
                kRate, ps.latencyMs);
    std::printf("| from | runs | median ms | min | 90th pct | max |\n|---|---|---|---|---|---|\n");
    report("open and play to sound on the monitor (a tool's first sound)", cold);
    report("play on an open, idle stream to sound (a drill's next sound)", warm);
    report("stop (flush) to silence on the monitor", stop);
    if (!estimate.empty()) {
        report(
            "the server's latency for the last sample written (the sink's and the stream's buffer)",
            estimate);
    }
    return 0;
}
