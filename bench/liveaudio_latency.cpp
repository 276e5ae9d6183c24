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

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRate = 8000;  // the played tone's samples per second
constexpr int kMonitorRate = 48000;
constexpr int kLoud = 2000;  // a sample above this is sound, not silence

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

std::vector<std::int16_t> tone(int ms) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(kRate) * ms / 1000);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::int16_t>(16384.0 *
                                           std::sin(2.0 * std::numbers::pi * 700.0 * i / kRate));
    }
    return out;
}

// Watches the sink's monitor on its own thread: when sound was first seen
// since it was armed, and when it was last seen.
class Watch {
public:
    explicit Watch(LiveAudio::Capture capture) : capture_(std::move(capture)) {
        thread_ = std::thread([this] { run(); });
    }
    ~Watch() {
        quit_ = true;
        thread_.join();
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    bool waitRunning() const {
        const auto end = Clock::now() + 10s;
        while (!running_ && Clock::now() < end) std::this_thread::sleep_for(1ms);
        return running_;
    }
    // Waits until the monitor has been silent for `quiet`.
    bool waitSilent(std::chrono::milliseconds quiet) const {
        const auto end = Clock::now() + 10s;
        while (Clock::now() < end) {
            if (nowNs() - lastLoud_ >= std::chrono::nanoseconds(quiet).count() && !failed_) {
                return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    void arm() { firstLoud_ = 0; }
    // When sound was first seen after arm(); 0 when not within 5 s.
    std::int64_t waitFirstLoud() const {
        const auto end = Clock::now() + 5s;
        while (firstLoud_ == 0 && Clock::now() < end && !failed_) {
            std::this_thread::sleep_for(100us);
        }
        return firstLoud_;
    }
    std::int64_t firstLoud() const { return firstLoud_; }
    std::int64_t lastLoud() const { return lastLoud_; }

private:
    void run() {
        std::vector<std::int16_t> block(kMonitorRate / 1000);  // 1 ms
        while (!quit_) {
            if (capture_.read(block)) {
                failed_ = true;
                return;
            }
            running_ = true;
            const bool loud = std::any_of(block.begin(), block.end(),
                                          [](std::int16_t v) { return std::abs(v) > kLoud; });
            if (loud) {
                const std::int64_t t = nowNs();
                lastLoud_ = t;
                if (firstLoud_ == 0) firstLoud_ = t;
            }
        }
    }

    LiveAudio::Capture capture_;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> failed_{false};
    std::atomic<std::int64_t> firstLoud_{0};
    std::atomic<std::int64_t> lastLoud_{0};
};

void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms[static_cast<std::size_t>(std::lround(q * static_cast<double>(ms.size() - 1)))];
    };
    const double median =
        ms.size() % 2 == 1 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2.0;
    std::printf("| %s | %zu | %.1f | %.1f | %.1f | %.1f |\n", what, ms.size(), median, ms.front(),
                at(0.9), ms.back());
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

    LiveAudio::CaptureSettings cs;
    cs.application = "liveaudio_latency";
    cs.source = sink + ".monitor";
    cs.sampleRate = kMonitorRate;
    cs.fragmentMs = 1;
    auto capture = LiveAudio::Capture::open(cs);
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
