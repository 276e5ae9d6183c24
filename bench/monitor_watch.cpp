#include "monitor_watch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace MonitorWatch {

using namespace std::chrono_literals;

LiveAudio::CaptureSettings monitorOf(const std::string& sink, const char* application) {
    LiveAudio::CaptureSettings cs;
    cs.application = application;
    cs.source = sink + ".monitor";
    cs.sampleRate = kMonitorRate;
    cs.fragmentMs = 1;
    return cs;
}

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

Watch::Watch(LiveAudio::Capture capture) : capture_(std::move(capture)) {
    thread_ = std::thread([this] { run(); });
}

Watch::~Watch() {
    quit_ = true;
    thread_.join();
}

bool Watch::waitRunning() const {
    const auto end = Clock::now() + 10s;
    while (!running_ && Clock::now() < end) std::this_thread::sleep_for(1ms);
    return running_;
}

bool Watch::waitSilent(std::chrono::milliseconds quiet) const {
    const auto end = Clock::now() + 10s;
    while (Clock::now() < end) {
        if (nowNs() - lastLoud_ >= std::chrono::nanoseconds(quiet).count() && !failed_) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

std::int64_t Watch::waitFirstLoud() const {
    const auto end = Clock::now() + 5s;
    while (firstLoud_ == 0 && Clock::now() < end && !failed_) {
        std::this_thread::sleep_for(100us);
    }
    return firstLoud_;
}

void Watch::run() {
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

}  // namespace MonitorWatch
