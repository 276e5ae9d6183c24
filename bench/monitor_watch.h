// Shared by the latency benchmarks: a watch on a sink's monitor that tells
// when sound was first and last seen, and the table row they print.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "liveaudio.h"

namespace MonitorWatch {

using Clock = std::chrono::steady_clock;

constexpr int kMonitorRate = 48000;
constexpr int kLoud = 2000;  // a sample above this is sound, not silence

// The steady clock's time in nanoseconds.
std::int64_t nowNs();

// Capture settings for `sink`'s monitor, at kMonitorRate in 1 ms fragments.
LiveAudio::CaptureSettings monitorOf(const std::string& sink, const char* application);

// Watches the sink's monitor on its own thread: when sound was first seen
// since it was armed, and when it was last seen.
class Watch {
public:
    explicit Watch(LiveAudio::Capture capture);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    bool waitRunning() const;
    // Waits until the monitor has been silent for `quiet`.
    bool waitSilent(std::chrono::milliseconds quiet) const;
    void arm() { firstLoud_ = 0; }
    // When sound was first seen after arm(); 0 when not within 5 s.
    std::int64_t waitFirstLoud() const;
    std::int64_t firstLoud() const { return firstLoud_; }
    std::int64_t lastLoud() const { return lastLoud_; }

private:
    void run();

    LiveAudio::Capture capture_;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> failed_{false};
    std::atomic<std::int64_t> firstLoud_{0};
    std::atomic<std::int64_t> lastLoud_{0};
};

// Prints one table row: runs, median, fastest, 90th percentile, slowest (ms).
void report(const char* what, std::vector<double> ms);

}  // namespace MonitorWatch
