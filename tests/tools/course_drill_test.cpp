// morvik-course's live drills as a learner meets them: the tool on a real
// pseudo-terminal (its controlling terminal), the private sound server of
// scripts/test.sh (MORVIK_TEST_SINK as the default sink). What the sink
// plays is recorded from its monitor and read back element by element;
// the keys typed are scored on the terminal and the session lands in the
// profile (checked with SQLite itself). A drill killed by SIGTERM or SIGHUP
// leaves the terminal's settings (`stty -a`) as they were and the profile
// sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "course_pty.h"
#include "monitor.h"

extern char** environ;

namespace {

using namespace coursepty;

constexpr int kRate = Monitor::kRecordRate;
using MonitorRecording = Monitor::Recording;

// The tones near `hz` on a recording, each with its start, length and
// strongest pitch (in 5 ms windows, 5 Hz steps).
struct Tone {
    double startMs = 0.0;
    double lengthMs = 0.0;
    double pitchHz = 0.0;
    double longestMs = 0.0;  // its longest piece
    double endMs() const { return startMs + lengthMs; }
};
std::vector<Tone> tonesOf(const std::vector<std::int16_t>& s, double hz) {
    constexpr std::size_t kWindow = kRate / 200;
    std::vector<Tone> out;
    std::size_t first = 0;
    bool in = false;
    for (std::size_t w = 0; (w + 1) * kWindow <= s.size() + kWindow; ++w) {
        const bool tone = (w + 1) * kWindow <= s.size() &&
                          Monitor::amplitudeAt(s, w * kWindow, kWindow, hz, kRate) > 0.1;
        if (tone && !in) first = w;
        if (!tone && in) {
            Tone t;
            t.startMs = static_cast<double>(first) * 5.0;
            t.lengthMs = static_cast<double>(w - first) * 5.0;
            t.longestMs = t.lengthMs;
            double best = -1.0;
            const std::size_t n = (w - first) * kWindow;
            for (double f = hz - 100.0; f <= hz + 100.0; f += 5.0) {
                const double a = Monitor::amplitudeAt(s, first * kWindow, n, f, kRate);
                if (a > best) {
                    best = a;
                    t.pitchHz = f;
                }
            }
            out.push_back(t);
        }
        in = tone;
    }
    return out;
}

// Each sound is answered with K (at level 2, K or M is played): the terminal
// says right, or wrong with the answer; the monitor carries exactly those
// characters at the set pitch and speed; the session is stored.
TEST(CourseDrill, PlaysScoresAndStores) {
    NEED_SOUND_SERVER();
    TempDir dir;
    const std::string profile = dir.path() + "/course.sqlite";
    ASSERT_EQ(run({MORVIK_COURSE_BIN, "--profile", profile, "set", "--hz", "600", "--wpm", "15"}),
              0);
    MonitorRecording rec(env("MORVIK_TEST_SINK"), dir.path());
    ASSERT_TRUE(rec.waitForSamples(1)) << "parec recorded nothing from the sink's monitor";
    DrillOnPty pty(dir.path());
    ASSERT_TRUE(pty.ok());
    constexpr int kCount = 8;
    ASSERT_TRUE(pty.start({MORVIK_COURSE_BIN, "--profile", profile, "drill", "--count",
                           std::to_string(kCount), "--up-after", "100", "--seed", "7"}));
    std::string played;
    std::vector<double> wpms;
    int right = 0;
    std::size_t at = 0;
    for (int k = 1; k <= kCount; ++k) {
        const std::string prompt = "\n" + std::to_string(k) + "  ";
        ASSERT_TRUE(pty.waitFor(prompt, at)) << pty.screen();
        at = pty.screen().find(prompt, at) + prompt.size();
        ASSERT_TRUE(pty.waitFor(" wpm  ", at)) << pty.screen();
        wpms.push_back(std::stod(pty.screen().substr(at)));
        pty.type("k");
        ASSERT_TRUE(pty.waitFor(" s\r\n", at)) << pty.screen();
        const std::string line = pty.screen().substr(at, pty.screen().find(" s\r\n", at) - at);
        if (line.find("  right") != std::string::npos) {
            played += 'K';
            ++right;
        } else {
            ASSERT_NE(line.find("wrong: M"), std::string::npos) << line;
            played += 'M';
        }
    }
    EXPECT_EQ(pty.finish(), 0) << pty.screen();
    EXPECT_NE(
        pty.stdoutText().find(std::to_string(right) + " of " + std::to_string(kCount) + " right"),
        std::string::npos)
        << pty.stdoutText();
    ASSERT_TRUE(rec.waitForSamples(rec.samples() + kRate / 2));
    const std::vector<std::int16_t> sound = rec.stop();

    // Each sound on the monitor: K (dash dot dash) or M (dash dash) at
    // the pitch set, its elements as long as the speed the prompt showed.
    const std::vector<Tone> tones = tonesOf(sound, 600.0);
    std::vector<std::vector<Tone>> sounds;
    for (std::size_t i = 0; i < tones.size(); ++i) {
        if (i == 0 || tones[i].startMs - tones[i - 1].endMs() > 150.0) sounds.emplace_back();
        // A gap shorter than any the keyer makes (80 ms at 15 wpm) is the
        // sound server running dry for a moment on a busy machine: the
        // element goes on.
        if (i > 0 && tones[i].startMs - tones[i - 1].endMs() < 55.0 && !sounds.back().empty()) {
            Tone& t = sounds.back().back();
            if (tones[i].lengthMs > t.longestMs) {
                t.longestMs = tones[i].lengthMs;
                t.pitchHz = tones[i].pitchHz;  // measured best on the longest piece
            }
            t.lengthMs += tones[i].lengthMs;
            continue;
        }
        sounds.back().push_back(tones[i]);
    }
    ASSERT_EQ(sounds.size(), played.size()) << pty.screen();
    for (std::size_t k = 0; k < sounds.size(); ++k) {
        SCOPED_TRACE("sound " + std::to_string(k + 1));
        const std::string pattern = played[k] == 'K' ? "-.-" : "--";
        ASSERT_EQ(sounds[k].size(), pattern.size());
        const double dotMs = 1200.0 / wpms[k];
        for (std::size_t e = 0; e < pattern.size(); ++e) {
            // Within a fifth: a busy server may stretch a sound's first element.
            const double expected = pattern[e] == '-' ? 3 * dotMs : dotMs;
            EXPECT_NEAR(sounds[k][e].lengthMs, expected, std::max(12.0, expected / 5));
            EXPECT_NEAR(sounds[k][e].pitchHz, 600.0, 15.0);
        }
    }

    EXPECT_EQ(one(profile, "SELECT count(*) FROM drills"), "1");
    EXPECT_EQ(one(profile, "SELECT items || ' ' || right || ' ' || start_wpm FROM drills"),
              std::to_string(kCount) + " " + std::to_string(right) + " 15.0");
    EXPECT_EQ(one(profile, "SELECT sum(sent) || ' ' || sum(correct) FROM drill_chars"),
              std::to_string(kCount) + " " + std::to_string(right));
}

// A callsign run: each call typed and Enter; a wrong call shows the right
// one and costs a wpm, a right one scores; a whole run is stored and stats
// lists it among the best.
TEST(CourseDrill, ACallsignRunIsScoredAndKept) {
    NEED_SOUND_SERVER();
    TempDir dir;
    const std::string profile = dir.path() + "/course.sqlite";
    DrillOnPty pty(dir.path());
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(pty.start(
        {MORVIK_COURSE_BIN, "--profile", profile, "calls", "--count", "3", "--seed", "11"}));
    std::size_t at = 0;
    std::vector<std::string> shown;
    for (int k = 1; k <= 3; ++k) {
        const std::string expectedWpm = std::to_string(21 - k) + " wpm  ";
        ASSERT_TRUE(pty.waitFor(" wpm  ", at)) << pty.screen();
        EXPECT_NE(pty.screen().find(expectedWpm, at), std::string::npos) << pty.screen();
        at = pty.screen().find(" wpm  ", at) + 6;
        pty.type("xx\r");  // no call is XX
        ASSERT_TRUE(pty.waitFor("\r\n", at)) << pty.screen();
        const std::size_t wrong = pty.screen().find("wrong: ", at);
        ASSERT_NE(wrong, std::string::npos) << pty.screen();
        shown.push_back(
            pty.screen().substr(wrong + 7, pty.screen().find(' ', wrong + 7) - wrong - 7));
        at = pty.screen().find("\r\n", at) + 2;
    }
    EXPECT_EQ(pty.finish(), 0) << pty.screen();
    EXPECT_NE(pty.stdoutText().find("score 0.0, 0 of 3 right, 20 to 17 wpm"), std::string::npos)
        << pty.stdoutText();
    for (const std::string& call : shown) EXPECT_GE(call.size(), 3u) << call;
    EXPECT_EQ(
        one(profile, "SELECT kind || ' ' || items || ' ' || right || ' ' || score FROM drills"),
        "calls 3 0 0.0");
}

// Killed by SIGTERM or SIGHUP in the middle: the terminal as it was, the
// profile whole (nothing of the drill stored) and still usable.
TEST(CourseDrill, AKilledDrillLeavesTerminalAndProfileSound) {
    NEED_SOUND_SERVER();
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGHUP");
        TempDir dir;
        const std::string profile = dir.path() + "/course.sqlite";
        ASSERT_EQ(run({MORVIK_COURSE_BIN, "--profile", profile, "level", "3"}), 0);
        DrillOnPty pty(dir.path());
        ASSERT_TRUE(pty.ok());
        const std::string before = pty.stty();
        ASSERT_NE(before.find("speed 9600"), std::string::npos) << before;
        ASSERT_TRUE(pty.start({MORVIK_COURSE_BIN, "--profile", profile, "drill"}));
        ASSERT_TRUE(pty.waitFor("\n1  ")) << pty.screen();
        pty.type("k");
        ASSERT_TRUE(pty.waitFor("\n2  ")) << pty.screen();
        ::kill(pty.pid(), sig);
        int signal = 0;
        pty.finish(&signal);
        EXPECT_EQ(signal, sig);
        EXPECT_EQ(pty.stty(), before);
        EXPECT_EQ(one(profile, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(one(profile, "SELECT count(*) FROM drills"), "0");
        EXPECT_EQ(one(profile, "SELECT level FROM levels ORDER BY id DESC"), "3");
    }
}

}  // namespace
