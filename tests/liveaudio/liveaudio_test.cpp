// The audio layer against the private sound server of scripts/test.sh: a
// tone played through it is found on the sink's monitor (recorded with
// parec) at its pitch and length; a stop silences it at once; a keyed text
// played into the microphone sink is captured from the test source and
// decoded back; the inputs are listed; a missing server or device is one
// clear error.
#include "liveaudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "decoder.h"
#include "fist.h"
#include "keyer.h"
#include "monitor.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using Monitor::amplitudeAt;
using Monitor::kRecordRate;
using MonitorRecording = Monitor::Recording;

const std::string kApp = "morvik-liveaudio-test";

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

// The test's sound server names, or a failure saying how to get them.
struct Server {
    std::string sink = env("MORVIK_TEST_SINK");
    std::string micSink = env("MORVIK_TEST_MIC_SINK");
    std::string source = env("MORVIK_TEST_SOURCE");
    bool ready() const { return !sink.empty() && !micSink.empty() && !source.empty(); }
};
#define REQUIRE_SERVER(server)                                                                \
    ASSERT_TRUE((server).ready()) << "MORVIK_TEST_SINK, MORVIK_TEST_MIC_SINK and "            \
                                     "MORVIK_TEST_SOURCE are not set: run the suite through " \
                                     "scripts/test.sh, which starts the sound server"

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "liveaudio.XXXXXX");
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Starts `argv` with standard output into `outPath` (when given); 0 when it
// could not start.
pid_t spawn(const std::vector<std::string>& args, const std::string& outPath = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

// What a command prints on standard output.
std::string output(const std::string& command) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Runs of 10 ms windows that carry the tone at `hz`: each run's first
// window and its length in windows.
struct ToneRun {
    std::size_t first = 0;
    std::size_t windows = 0;
};
constexpr std::size_t kWindow = kRecordRate / 100;
std::vector<ToneRun> toneRuns(const std::vector<std::int16_t>& s, double hz) {
    std::vector<ToneRun> runs;
    bool in = false;
    for (std::size_t w = 0; (w + 1) * kWindow <= s.size(); ++w) {
        const bool tone = amplitudeAt(s, w * kWindow, kWindow, hz, kRecordRate) > 0.1;
        if (tone && !in) runs.push_back({w, 0});
        if (tone) ++runs.back().windows;
        in = tone;
    }
    return runs;
}

// The pitch of a stretch from the median time between rising zero crossings
// (placed between samples by interpolation): one cycle broken by a gap, when
// a busy server let the stream run dry, does not move it the way it moves a
// spectrum's peak on a short tone.
double pitchHz(const std::vector<std::int16_t>& s, std::size_t from, std::size_t n) {
    std::vector<double> crossings;
    for (std::size_t i = from + 1; i < std::min(from + n, s.size()); ++i)
        if (s[i - 1] < 0 && s[i] >= 0)
            crossings.push_back(static_cast<double>(i - 1) +
                                static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]));
    if (crossings.size() < 3) return 0.0;
    std::vector<double> periods;
    for (std::size_t i = 1; i < crossings.size(); ++i)
        periods.push_back(crossings[i] - crossings[i - 1]);
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return kRecordRate / periods[periods.size() / 2];
}

// The signal's power summed over its length, in full-scale seconds: a whole
// sound has the same on the monitor as when it was written, however the
// server broke it up (a stream that ran dry on a busy machine goes on after
// a gap, nothing lost).
double powerSeconds(const std::vector<std::int16_t>& s, int rate, std::size_t from = 0,
                    std::size_t to = SIZE_MAX) {
    const std::size_t end = std::min(to, s.size());
    double sum = 0.0;
    for (auto it = s.begin() + static_cast<std::ptrdiff_t>(std::min(from, end));
         it != s.begin() + static_cast<std::ptrdiff_t>(end); ++it) {
        const double v = *it / 32768.0;
        sum += v * v;
    }
    return sum / rate;
}
// A steady tone at half full scale has a power of 1/8.
constexpr double kTonePower = 0.125;

// A sound heard whole: its power over time on the monitor is what was
// written, less at most 8 ms of tone or 15 % (the server's resampling and
// the sound's edges; on a machine whose cores are all busy, as in the
// sanitized suite, the 30 ms buffer may run dry within a sound, which then
// goes on after a gap less some milliseconds: 13 ms of a 150 ms tone once),
// and nothing is heard twice. A larger buffer does not help: the server
// then skips more of a sound's start.
void expectWhole(double heard, double sent) {
    const double heardMs = heard / kTonePower * 1000.0;
    const double sentMs = sent / kTonePower * 1000.0;
    EXPECT_GE(heardMs, std::min(sentMs - 8.0, sentMs * 0.85)) << "a part of the sound is missing";
    EXPECT_LE(heardMs, sentMs * 1.03) << "a part of the sound came twice";
}

// A tone at half full scale with 5 ms raised-cosine edges.
std::vector<std::int16_t> tone(double hz, int ms, int rate) {
    const std::size_t n = static_cast<std::size_t>(rate) * ms / 1000;
    const std::size_t ramp = static_cast<std::size_t>(rate) * 5 / 1000;
    std::vector<std::int16_t> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        double gain = 1.0;
        const std::size_t edge = std::min(i, n - 1 - i);
        if (edge < ramp) gain = 0.5 - 0.5 * std::cos(std::numbers::pi * edge / ramp);
        out[i] = static_cast<std::int16_t>(16384.0 * gain *
                                           std::sin(2.0 * std::numbers::pi * hz * i / rate));
    }
    return out;
}

LiveAudio::PlaybackSettings playbackOn(const std::string& sink, int rate) {
    LiveAudio::PlaybackSettings s;
    s.application = kApp;
    s.sink = sink;
    s.sampleRate = rate;
    return s;
}

// ---- playback ----

struct ToneCase {
    int rate;
    double hz;
    int ms;
};

void PrintTo(const ToneCase& c, std::ostream* os) {
    *os << c.ms << " ms at " << c.hz << " Hz, " << c.rate << " samples/s";
}

class PlaysTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(PlaysTone, HeardOnTheSinkAtItsPitchAndLength) {
    const ToneCase c = GetParam();
    const Server server;
    REQUIRE_SERVER(server);
    TempDir dir;
    MonitorRecording rec(server.sink, dir.path());
    ASSERT_TRUE(rec.started()) << "parec could not start";
    ASSERT_TRUE(rec.waitForSamples(1)) << "parec recorded nothing from " << server.sink;

    auto playback = LiveAudio::Playback::open(playbackOn(server.sink, c.rate));
    ASSERT_TRUE(playback) << playback.error().message;
    EXPECT_EQ(playback->sampleRate(), c.rate);
    const std::vector<std::int16_t> t = tone(c.hz, c.ms, c.rate);
    ASSERT_FALSE(playback->write(t));
    ASSERT_FALSE(playback->drain());
    ASSERT_TRUE(rec.waitForMore(0.5));
    const std::vector<std::int16_t> s = rec.stop();
    // All of it, and nothing else.
    expectWhole(powerSeconds(s, kRecordRate), powerSeconds(t, c.rate));
    const std::vector<ToneRun> runs = toneRuns(s, c.hz);
    ASSERT_FALSE(runs.empty()) << "no tone at " << c.hz << " Hz";
    const std::size_t from = runs.front().first * kWindow;
    const std::size_t to = (runs.back().first + runs.back().windows) * kWindow;
    // Its length to the window (plus the edges, which may fall either way)
    // when the stream never ran dry; a busy machine may add gaps.
    EXPECT_GE(static_cast<double>(to - from) * 1000.0 / kRecordRate, c.ms - 20.0);
    EXPECT_NEAR(pitchHz(s, from, to - from), c.hz, 2.0);
}

INSTANTIATE_TEST_SUITE_P(LiveAudio, PlaysTone,
                         ::testing::Values(ToneCase{8000, 700.0, 300}, ToneCase{48000, 900.0, 150},
                                           ToneCase{16000, 500.0, 60}),
                         [](const auto& info) {
                             return std::to_string(info.param.rate) + "Hz_" +
                                    std::to_string(static_cast<int>(info.param.hz)) + "Hz_" +
                                    std::to_string(info.param.ms) + "ms";
                         });

// A drill keeps its stream open: after it ran dry, the next sound starts at
// once and is heard whole.
TEST(LiveAudioPlayback, TheNextSoundOnAnIdleStreamIsHeardWhole) {
    const Server server;
    REQUIRE_SERVER(server);
    TempDir dir;
    MonitorRecording rec(server.sink, dir.path());
    ASSERT_TRUE(rec.waitForSamples(1)) << "parec recorded nothing from " << server.sink;
    auto playback = LiveAudio::Playback::open(playbackOn(server.sink, 8000));
    ASSERT_TRUE(playback) << playback.error().message;
    const std::vector<std::int16_t> beep = tone(700.0, 80, 8000);
    // The stream's first sound (the sink may still be settling on the new
    // stream's latency); then the stream runs dry.
    ASSERT_FALSE(playback->play(beep));
    ASSERT_FALSE(playback->drain());
    ASSERT_TRUE(rec.waitForMore(0.5));
    // Each next sound lies between the recording's length when it was asked
    // for and the next one's: the monitor is recorded after the fact, and
    // half a second of recording passes after each sound has been played.
    std::vector<std::int64_t> marks;
    for (int i = 0; i < 3; ++i) {
        marks.push_back(rec.samples());
        ASSERT_FALSE(playback->play(beep));
        ASSERT_FALSE(playback->drain());
        ASSERT_TRUE(rec.waitForMore(0.5));  // silence: the stream runs dry
    }
    const std::vector<std::int16_t> s = rec.stop();
    marks.push_back(static_cast<std::int64_t>(s.size()));
    for (int i = 0; i < 3; ++i) {
        const double heard = powerSeconds(s, kRecordRate, static_cast<std::size_t>(marks[i]),
                                          static_cast<std::size_t>(marks[i + 1]));
        SCOPED_TRACE("sound " + std::to_string(i));
        expectWhole(heard, powerSeconds(beep, 8000));
    }
}

// Stopping a long sound silences it at once: what was written and not yet
// played is dropped.
TEST(LiveAudioPlayback, AStopDropsWhatWasNotPlayed) {
    const Server server;
    REQUIRE_SERVER(server);
    TempDir dir;
    MonitorRecording rec(server.sink, dir.path());
    ASSERT_TRUE(rec.waitForSamples(1)) << "parec recorded nothing from " << server.sink;
    // A quarter of a second of buffer, so that all 20 pieces below go in
    // without waiting.
    LiveAudio::PlaybackSettings settings = playbackOn(server.sink, 8000);
    settings.latencyMs = 250;
    auto playback = LiveAudio::Playback::open(settings);
    ASSERT_TRUE(playback) << playback.error().message;
    int asked = 0;
    bool stopped = false;
    // 20 pieces of 10 ms, then the stop.
    ASSERT_FALSE(playback->play(
        tone(700.0, 3000, 8000), [&] { return ++asked <= 20; }, &stopped));
    EXPECT_TRUE(stopped);
    ASSERT_TRUE(rec.waitForMore(0.5));
    const double heardMs = powerSeconds(rec.stop(), kRecordRate) / kTonePower * 1000.0;
    EXPECT_LT(heardMs, 120.0) << "of 200 ms written";

    // The stream plays on after a stop.
    bool stoppedAgain = true;
    ASSERT_FALSE(playback->play(tone(700.0, 20, 8000), {}, &stoppedAgain));
    EXPECT_FALSE(stoppedAgain);
    EXPECT_FALSE(playback->drain());
}

// ---- capture ----

// A text keyed by the practice keyer, played into the microphone sink by
// paplay, captured from the test source and decoded: the text comes back.
TEST(LiveAudioCapture, HearsAKeyedTextPlayedIntoTheSource) {
    const Server server;
    REQUIRE_SERVER(server);
    TempDir dir;
    const std::string text = "CQ DE N0CALL K";
    std::vector<float> keyed;
    Practice::KeyerSettings ks;
    ks.sampleRate = 8000;
    ks.dotMs = 60.0;
    ks.frequencyHz = 700.0;
    ks.volumeDb = -6.0;
    Practice::Keyer keyer(ks, [&](const std::int16_t* s, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) keyed.push_back(s[i] / 32768.0f);
        return true;
    });
    ASSERT_TRUE(keyer.feed(text));
    ASSERT_TRUE(keyer.finish());
    const std::string wav = dir.path() + "/keyed.wav";
    ASSERT_TRUE(Fist::writeWav(wav, keyed, 8000));

    LiveAudio::CaptureSettings cs;
    cs.application = kApp;
    cs.source = server.source;
    cs.sampleRate = 8000;
    auto capture = LiveAudio::Capture::open(cs);
    ASSERT_TRUE(capture) << capture.error().message;
    EXPECT_EQ(capture->sampleRate(), 8000);
    std::vector<std::int16_t> heard;
    std::vector<std::int16_t> block(400);  // 50 ms
    ASSERT_FALSE(capture->read(block));    // capturing
    heard.insert(heard.end(), block.begin(), block.end());

    const pid_t player = spawn({"paplay", "-d", server.micSink, wav});
    ASSERT_NE(player, 0) << "paplay could not start";
    int status = 0;
    const auto end = Clock::now() + 120s;
    while (::waitpid(player, &status, WNOHANG) == 0 && Clock::now() < end) {
        ASSERT_FALSE(capture->read(block));
        heard.insert(heard.end(), block.begin(), block.end());
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "paplay could not play into " << server.micSink;
    for (int i = 0; i < 20; ++i) {  // one more second
        ASSERT_FALSE(capture->read(block));
        heard.insert(heard.end(), block.begin(), block.end());
    }
    EXPECT_GE(heard.size(), keyed.size());

    Listen::Settings ls;
    ls.sampleRate = 8000;
    Listen::Decoder decoder(ls);
    decoder.feed(heard.data(), heard.size());
    decoder.finish();
    EXPECT_EQ(Fist::normalized(decoder.take()), text);
}

// ---- the server's inputs, names, errors ----

TEST(LiveAudioSources, ListsTheTestSourceAndTheMonitors) {
    const Server server;
    REQUIRE_SERVER(server);
    auto sources = LiveAudio::listSources(kApp);
    ASSERT_TRUE(sources) << sources.error().message;
    bool source = false, monitor = false;
    for (const LiveAudio::Source& s : *sources) {
        if (s.name == server.source) {
            source = true;
            EXPECT_FALSE(s.monitor);
            EXPECT_FALSE(s.description.empty());
        }
        if (s.name == server.sink + ".monitor") {
            monitor = true;
            EXPECT_TRUE(s.monitor);
        }
    }
    EXPECT_TRUE(source) << server.source << " is not listed";
    EXPECT_TRUE(monitor) << server.sink << ".monitor is not listed";
    // The same names as pactl's short list, in its order.
    std::string names;
    for (const LiveAudio::Source& s : *sources) names += s.name + "\n";
    EXPECT_EQ(names, output("pactl list sources short | cut -f2"));
}

// The sound settings show each stream under the tool's name.
TEST(LiveAudioSources, StreamsCarryTheApplicationName) {
    const Server server;
    REQUIRE_SERVER(server);
    const std::string named = "application.name = \"" + kApp + "\"";
    {
        auto playback = LiveAudio::Playback::open(playbackOn(server.sink, 8000));
        ASSERT_TRUE(playback) << playback.error().message;
        EXPECT_NE(output("pactl list sink-inputs").find(named), std::string::npos);
    }
    LiveAudio::CaptureSettings cs;
    cs.application = kApp;
    cs.source = server.source;
    auto capture = LiveAudio::Capture::open(cs);
    ASSERT_TRUE(capture) << capture.error().message;
    EXPECT_NE(output("pactl list source-outputs").find(named), std::string::npos);
}

TEST(LiveAudioErrors, AMissingDeviceIsNamed) {
    const Server server;
    REQUIRE_SERVER(server);
    auto playback = LiveAudio::Playback::open(playbackOn("no_such_sink", 8000));
    ASSERT_FALSE(playback);
    EXPECT_EQ(playback.error().kind, LiveAudio::ErrorKind::NoSuchDevice);
    EXPECT_EQ(playback.error().message, "no sound output named 'no_such_sink'");
    LiveAudio::CaptureSettings cs;
    cs.application = kApp;
    cs.source = "no_such_source";
    auto capture = LiveAudio::Capture::open(cs);
    ASSERT_FALSE(capture);
    EXPECT_EQ(capture.error().kind, LiveAudio::ErrorKind::NoSuchDevice);
    EXPECT_EQ(capture.error().message, "no sound input named 'no_such_source'");
}

TEST(LiveAudioErrors, RatesOutOfRangeAreRefusedBeforeConnecting) {
    for (const int rate : {0, 3999, 192001}) {
        auto playback = LiveAudio::Playback::open(playbackOn("", rate));
        ASSERT_FALSE(playback);
        EXPECT_EQ(playback.error().kind, LiveAudio::ErrorKind::BadSettings);
        LiveAudio::CaptureSettings cs;
        cs.sampleRate = rate;
        auto capture = LiveAudio::Capture::open(cs);
        ASSERT_FALSE(capture);
        EXPECT_EQ(capture.error().kind, LiveAudio::ErrorKind::BadSettings);
    }
}

// PULSE_SERVER set to a socket nobody listens on, for the life of the object.
class DeadServer {
public:
    DeadServer() {
        if (const char* old = std::getenv("PULSE_SERVER")) old_ = old;
        had_ = std::getenv("PULSE_SERVER") != nullptr;
        ::setenv("PULSE_SERVER", ("unix:" + dir_.path() + "/native").c_str(), 1);
    }
    ~DeadServer() {
        if (had_) {
            ::setenv("PULSE_SERVER", old_.c_str(), 1);
        } else {
            ::unsetenv("PULSE_SERVER");
        }
    }
    DeadServer(const DeadServer&) = delete;
    DeadServer& operator=(const DeadServer&) = delete;

private:
    TempDir dir_;
    std::string old_;
    bool had_ = false;
};

TEST(LiveAudioErrors, NoServerIsOneClearErrorAtOnce) {
    DeadServer dead;
    struct Case {
        const char* what;
        std::function<std::optional<LiveAudio::Error>()> run;
    };
    const Case cases[] = {
        {"playback",
         [] {
             auto p = LiveAudio::Playback::open(playbackOn("", 8000));
             return p ? std::nullopt : std::optional(p.error());
         }},
        {"capture",
         [] {
             LiveAudio::CaptureSettings cs;
             cs.application = kApp;
             auto c = LiveAudio::Capture::open(cs);
             return c ? std::nullopt : std::optional(c.error());
         }},
        {"list",
         [] {
             auto l = LiveAudio::listSources(kApp);
             return l ? std::nullopt : std::optional(l.error());
         }},
    };
    for (const Case& c : cases) {
        const auto start = Clock::now();
        const std::optional<LiveAudio::Error> e = c.run();
        const auto took = Clock::now() - start;
        ASSERT_TRUE(e) << c.what << " succeeded without a server";
        EXPECT_EQ(e->kind, LiveAudio::ErrorKind::NoServer) << c.what;
        EXPECT_EQ(e->message,
                  "no sound server answers (Connection refused): start PulseAudio or PipeWire's "
                  "pipewire-pulse")
            << c.what;
        // No waiting for a server that is not there (the bound is only a
        // guard against a hang; the call returns in milliseconds).
        EXPECT_LT(took, 10s) << c.what;
    }
}

}  // namespace
