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

#include "monitor.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kTimeout = 30s;  // generous: the machine may be busy
constexpr int kRate = Monitor::kRecordRate;
using MonitorRecording = Monitor::Recording;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "course-drill.XXXXXX");
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

int waitFor(pid_t pid, std::chrono::milliseconds timeout, int* signal = nullptr) {
    const auto end = Clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(5ms);
    }
    if (signal != nullptr) *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// morvik-course on a pty that is its controlling terminal; standard output
// into a file.
class DrillOnPty {
public:
    explicit DrillOnPty(const std::string& dir) : dir_(dir) {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        path_ = name;
        termios t{};
        ::tcgetattr(slave_, &t);
        t.c_cc[VERASE] = 0x08;  // not the default: only an exact restore passes
        cfsetspeed(&t, B9600);
        ::tcsetattr(slave_, TCSANOW, &t);
    }
    ~DrillOnPty() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    bool ok() const { return master_ >= 0; }
    const std::string& path() const { return path_; }

    bool start(const std::vector<std::string>& args) {
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(slave_, TIOCSCTTY, 0);
            const int out = ::open((dir_ + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(slave_, 0);
            ::dup2(out, 1);
            ::dup2(slave_, 2);
            ::close(master_);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return true;
    }
    // Reads the terminal until `text` shows after `from`; false on timeout.
    bool waitFor(const std::string& text, std::size_t from = 0) {
        const auto end = Clock::now() + kTimeout;
        while (screen_.find(text, from) == std::string::npos) {
            if (Clock::now() > end) return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buf[512];
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n <= 0) return false;
                screen_.append(buf, static_cast<std::size_t>(n));
            }
        }
        return true;
    }
    void type(const std::string& keys) { (void)!::write(master_, keys.data(), keys.size()); }
    const std::string& screen() const { return screen_; }
    int finish(int* signal = nullptr) {
        const int rc = ::waitFor(pid_, kTimeout, signal);
        pid_ = 0;
        return rc;
    }
    pid_t pid() const { return pid_; }
    std::string stdoutText() const {
        std::ifstream in(dir_ + "/stdout");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string stty() const {
        std::string out;
        if (std::FILE* p = ::popen(("stty -a < " + path_).c_str(), "r")) {
            char buf[4096];
            std::size_t n = 0;
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            ::pclose(p);
        }
        return out;
    }

private:
    std::string dir_;
    std::string path_;
    std::string screen_;
    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = 0;
};

std::string one(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return "cannot open";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        out = t != nullptr ? t : "";
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

int run(const std::vector<std::string>& args) {
    std::string command;
    for (const std::string& a : args) command += "'" + a + "' ";
    return std::system((command + ">/dev/null").c_str());
}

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

#define NEED_SOUND_SERVER()                                                             \
    ASSERT_FALSE(env("MORVIK_TEST_SINK").empty())                                       \
        << "MORVIK_TEST_SINK is not set: run the suite through scripts/test.sh, which " \
           "starts the sound server"

// Each sound is answered with K (at level 2, K or M is played): the terminal
// says right, or wrong with the answer; the monitor carries exactly those
// characters at the set pitch and speed; the session is stored.
TEST(CourseDrill, PlaysScoresAndStores) {
    NEED_SOUND_SERVER();
    TempDir dir;
    const std::string profile = dir.path() + "/course.sqlite";
    ASSERT_EQ(run({MORVIK_COURSE_BIN, "--profile", profile, "set", "--hz", "600", "--wpm", "24"}),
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
        // A gap shorter than any the keyer makes is the sound server
        // running dry for a moment on a busy machine: the element goes on.
        if (i > 0 && tones[i].startMs - tones[i - 1].endMs() < 35.0 && !sounds.back().empty()) {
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
              std::to_string(kCount) + " " + std::to_string(right) + " 24.0");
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
