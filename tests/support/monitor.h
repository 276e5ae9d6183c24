// A sink's monitor recorded by parec for the tests that play sound, and the
// strength of a tone in the recording. Plain C++, no Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace Monitor {

constexpr int kRecordRate = 8000;  // the monitor is recorded at this rate

// A sink's monitor recorded by parec into a file, 16-bit mono at kRecordRate.
// The server keeps half a second of it before handing it on: when the sink
// is rewound to mix a sound in early (a stream that starts, or one that ran
// dry on a busy machine and goes on), the monitor's copy that was not handed
// on yet is rewritten too, so the file holds what was played, once.
class Recording {
public:
    Recording(const std::string& sink, const std::string& dir);
    ~Recording() { stop(); }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Samples recorded so far.
    std::int64_t samples() const;
    // Waits (30 s at most: the machine may be busy) until at least `count`
    // samples are in the file: the recorder's readiness, and the sign that
    // whatever came before has passed.
    bool waitForSamples(std::int64_t count) const;
    // Waits for `seconds` more of recording after what is there now.
    bool waitForMore(double seconds) const;
    bool started() const { return pid_ != 0; }

    // Ends the recording and returns it.
    std::vector<std::int16_t> stop();

private:
    std::string path_;
    pid_t pid_ = 0;
};

// The amplitude of the component at `hz` in samples[from, from + n), full
// scale 1 (Goertzel).
double amplitudeAt(const std::vector<std::int16_t>& s, std::size_t from, std::size_t n, double hz,
                   int rate);

}  // namespace Monitor
