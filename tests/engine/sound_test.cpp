// The keying tone synthesiser: lengths, sample values, gaps and the phase.
#include "sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "morse.h"
#include "wav.h"

namespace {

std::vector<std::int32_t> render(const std::string& text, int point_ms = 60, int frequency = 700) {
    SoundBld::Sound s;
    s.Render(text.data(), static_cast<std::int32_t>(text.size()), point_ms, frequency);
    return s.samples;
}

}  // namespace

TEST(Synth, WorkedExampleHasTheListedLengthsAndValues) {
    SoundBld::Sound s;
    s.Render("E ", 2, 60, 700);
    EXPECT_EQ(s.pointLen, 240);
    EXPECT_EQ(s.dashLen, 720);
    EXPECT_EQ(s.rampLen, 8);
    EXPECT_EQ(s.ampStep, 4095);
    EXPECT_EQ(s.amplitude, 32760);
    EXPECT_EQ(s.wordGap, 1440);
    EXPECT_EQ(s.charGap, 480);
    ASSERT_EQ(s.samples.size(), 20640u);

    const std::vector<std::int32_t> start(s.samples.begin(), s.samples.begin() + 12);
    EXPECT_EQ(start, (std::vector<std::int32_t>{0, 3312, -1281, -11683, -11582, 6327, 24267, 16848,
                                                -14872, -32760, -14872, 19255}));
    const std::vector<std::int32_t> fadeOut(s.samples.begin() + 232, s.samples.begin() + 240);
    EXPECT_EQ(fadeOut,
              (std::vector<std::int32_t>{-32356, -8857, 17373, 19472, 2562, -9938, -7297, 0}));
    for (int i = 240; i < 480; ++i) ASSERT_EQ(s.samples[i], 0) << "sample " << i;
}

// Sample counts at 60 ms (dot 240, character gap 480, word gap 1440). The
// empty text is the prefix, 1440 of silence and the end pattern.
TEST(Synth, GapsFollowTheText) {
    const struct {
        const char* name;
        std::string text;
        int size;  // characters rendered; -1: all of `text`
        std::size_t samples;
    } cases[] = {
        {"empty text", "", -1, 18720},
        {"worked example", "E ", -1, 20640},
        {"two spaces add two word gaps", "E  ", -1, 22080},
        {"a leading space adds a word gap", " E ", -1, 22080},
        {"characters of a word are a character gap apart", "EE ", -1, 21600},
        {"the last character gets a character gap", "E", -1, 19680},
        {"a character outside the table adds nothing", "e", -1, 18720},
        {"signs outside the table add nothing", "\t\n!+-", -1, 18720},
        {"the character before an unknown one keeps its gap", "Ee ", -1, 21120},
        {"the byte after the text is not read", "E ", 1, 19680},
    };
    for (const auto& c : cases) {
        const int size = c.size < 0 ? static_cast<int>(c.text.size()) : c.size;
        SoundBld::Sound s;
        s.Render(c.text.data(), size, 60, 700);
        EXPECT_EQ(s.samples.size(), c.samples) << c.name;
        EXPECT_EQ(s.SampleCount(c.text.data(), size, 60), static_cast<std::int64_t>(c.samples))
            << c.name;
    }
    // An unknown character changes nothing but the test for a following space.
    EXPECT_EQ(render("Ee"), render("E"));
    EXPECT_EQ(render("E+"), render("E"));
    // Past the end counts as "not a space": the same as reading the zero byte
    // the exercise text generator leaves after its 300 characters.
    EXPECT_EQ(render(std::string("PARIS\0", 6)), render("PARIS"));
}

TEST(Synth, EveryKeyIsRenderedWithItsPattern) {
    const std::string keys(SoundBld::mix, SoundBld::kMorseKeys);
    std::size_t expected = 18720;
    for (std::string_view p : SoundBld::codeMix) {
        for (char e : p) expected += (e == '.' ? 240 : 720) + 240;
        expected += 480;  // no space follows any of them
    }
    EXPECT_EQ(render(keys).size(), expected);
}

TEST(Synth, FastestSpeedKeepsNominalToneLengths) {
    SoundBld::Sound s;
    s.Render("", 0, 17, 700);
    EXPECT_EQ(s.pointLen, 68);
    // The first dot of the prefix: 68 samples of tone, then 68 of silence.
    EXPECT_NE(s.samples[67], 0);
    for (int i = 68; i < 136; ++i) ASSERT_EQ(s.samples[i], 0) << "sample " << i;
    EXPECT_EQ(s.samples[136], 0);  // a new tone starts with a zero envelope
    EXPECT_NE(s.samples[137], 0);
    // "E": dot 68 + silence 68 + character gap 136.
    EXPECT_EQ(render("E", 17).size() - render("", 17).size(), 272u);
}

TEST(Synth, PhaseRunsOnAcrossTonesAndStopsDuringSilence) {
    // At 710 Hz a dot of 240 samples is not a whole number of periods, so a
    // phase restarted at each tone would repeat the first tone's values.
    const auto samples = render("", 60, 710);
    double phase = 0.0;
    auto expect = [&](int first, int count) {
        for (int j = 0; j < count; ++j) {
            const int env = j < 8 ? j * 4095 : j >= count - 8 ? (count - j) * 4095 : 32760;
            phase = ((static_cast<double>(710 * 2)) * 3.141592653589793) / 4000 + phase;
            ASSERT_EQ(samples[first + j],
                      static_cast<std::int16_t>(static_cast<std::int32_t>(std::sin(phase) * env)))
                << "sample " << first + j;
        }
    };
    expect(0, 240);    // first dot of V
    expect(480, 240);  // second dot, after 240 of silence
    EXPECT_NE(std::vector<std::int32_t>(samples.begin() + 1, samples.begin() + 240),
              std::vector<std::int32_t>(samples.begin() + 481, samples.begin() + 720));
}

TEST(Synth, StaysWithinTheReducedPeak) {
    for (int point_ms : {17, 120}) {
        for (int frequency : {500, 950}) {
            for (std::int32_t v : render("PARIS 73 ?/=., ", point_ms, frequency)) {
                ASSERT_LE(std::abs(v), 32760);
            }
        }
    }
}

// ---- the settings the synthesiser accepts ----

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// One call's settings: the fields first, then the arguments.
struct Settings {
    const char* name;
    std::int32_t sampleRate = 4000;
    std::int32_t rampMs = 2;
    std::int32_t amplitude = 32767;  // held as int16 by Sound
    double phase = 0.0;
    const char* text = "PARIS 73";
    std::int32_t sizeTxt = 8;
    std::int32_t point_ms = 60;
    std::int32_t frequency = 700;
    bool pitchOnly = false;  // refused for the pitch alone, which SampleCount does not take
};

SoundBld::Sound soundFor(const Settings& c) {
    SoundBld::Sound s;
    s.sampleRate = c.sampleRate;
    s.rampMs = c.rampMs;
    s.amplitude = static_cast<std::int16_t>(c.amplitude);
    s.phase = c.phase;
    return s;
}

// Runs SoundGen in a fresh folder of its own and reports what it left there.
struct SoundGenRun {
    bool ok = false;
    std::string error;
    std::int64_t fileSize = -1;  // of deda.wav; -1 when there is none
};

SoundGenRun soundGenIn(const Settings& c) {
    char dir[] = "/tmp/morvik-sound-test.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder";
        return {};
    }
    const std::string dedaPath = std::string(dir) + "/deda.wav";
    const int back = open(".", O_RDONLY | O_DIRECTORY);
    SoundGenRun run;
    if (back >= 0 && chdir(dir) == 0) {
        SoundBld::Sound s = soundFor(c);
        run.ok = s.SoundGen(c.text, c.sizeTxt, c.point_ms, c.frequency, &run.error);
        EXPECT_TRUE(s.samples.empty()) << c.name;
        EXPECT_EQ(fchdir(back), 0);
    } else {
        ADD_FAILURE() << "cannot enter " << dir;
    }
    if (back >= 0) close(back);
    struct stat st {};
    if (stat(dedaPath.c_str(), &st) == 0) run.fileSize = st.st_size;
    unlink(dedaPath.c_str());
    rmdir(dir);
    return run;
}

}  // namespace

// Values outside the settings' ranges once made Render write before or past
// its buffer (a negative dot moved the write position back) or overflow the
// 32-bit lengths. Each is refused before a sample is made, by every entry.
TEST(Synth, SettingsOutsideTheRangesAreRefusedByEveryEntry) {
    const double inf = std::numeric_limits<double>::infinity();
    const Settings cases[] = {
        {.name = "negative dot", .point_ms = -60},
        {.name = "zero dot", .point_ms = 0},
        {.name = "dot one past the longest", .point_ms = SoundBld::Sound::kMaxPointMs + 1},
        {.name = "dot near 2^30", .point_ms = 1 << 30},
        {.name = "dot INT32_MAX", .point_ms = kMax},
        {.name = "dot INT32_MIN", .point_ms = kMin},
        {.name = "negative pitch", .frequency = -700, .pitchOnly = true},
        {.name = "zero pitch", .frequency = 0, .pitchOnly = true},
        {.name = "pitch at half the rate", .frequency = 2000, .pitchOnly = true},
        {.name = "pitch above half the rate", .frequency = 3999, .pitchOnly = true},
        {.name = "pitch at an odd rate's half",
         .sampleRate = 4001,
         .frequency = 2000,
         .pitchOnly = true},
        {.name = "pitch near 2^30", .frequency = 1 << 30, .pitchOnly = true},
        {.name = "pitch INT32_MAX", .frequency = kMax, .pitchOnly = true},
        {.name = "pitch INT32_MIN", .frequency = kMin, .pitchOnly = true},
        {.name = "zero rate", .sampleRate = 0},
        {.name = "negative rate", .sampleRate = -4000},
        {.name = "rate below 1000", .sampleRate = 999, .frequency = 100},
        {.name = "rate above the highest", .sampleRate = SoundBld::Sound::kMaxSampleRate + 1},
        {.name = "rate INT32_MAX", .sampleRate = kMax},
        {.name = "rate INT32_MIN", .sampleRate = kMin},
        {.name = "zero fade", .rampMs = 0},
        {.name = "negative fade", .rampMs = -2},
        {.name = "fade longer than the dot", .rampMs = 61},
        {.name = "fade INT32_MAX", .rampMs = kMax},
        {.name = "zero amplitude", .amplitude = 0},
        {.name = "negative amplitude", .amplitude = -1},
        {.name = "amplitude INT16_MIN", .amplitude = -32768},
        {.name = "amplitude below the fade's samples", .amplitude = 7},  // fade: 8 samples
        {.name = "phase not a number", .phase = std::numeric_limits<double>::quiet_NaN()},
        {.name = "phase infinite", .phase = inf},
        {.name = "phase minus infinite", .phase = -inf},
        {.name = "negative size", .sizeTxt = -1},
        {.name = "size INT32_MIN", .sizeTxt = kMin},
        {.name = "null text with a size", .text = nullptr, .sizeTxt = 5},
    };
    for (const Settings& c : cases) {
        SoundBld::Sound s = soundFor(c);
        EXPECT_FALSE(s.Accepts(c.text, c.sizeTxt, c.point_ms, c.frequency)) << c.name;
        if (!c.pitchOnly) {
            EXPECT_EQ(s.SampleCount(c.text, c.sizeTxt, c.point_ms), -1) << c.name;
        }

        // A render refused after a good one leaves no samples behind.
        s.samples.assign(100, 1);
        EXPECT_FALSE(s.Render(c.text, c.sizeTxt, c.point_ms, c.frequency)) << c.name;
        EXPECT_TRUE(s.samples.empty()) << c.name;

        bool sinkCalled = false;
        EXPECT_FALSE(s.RenderPcm16(c.text, c.sizeTxt, c.point_ms, c.frequency,
                                   [&](const char*, std::size_t) { return sinkCalled = true; }))
            << c.name;
        EXPECT_FALSE(sinkCalled) << c.name;

        const SoundGenRun run = soundGenIn(c);
        EXPECT_FALSE(run.ok) << c.name;
        EXPECT_EQ(run.error, "the speed or pitch is outside what the synthesiser accepts")
            << c.name;
        EXPECT_EQ(run.fileSize, -1) << c.name << ": deda.wav written";
    }
}

// The edges of the ranges render exactly SampleCount samples in the 16-bit
// range and never above the amplitude; the byte stream carries the same values.
TEST(Synth, SettingsAtTheEdgesRenderTheCountedSamples) {
    using SoundBld::Sound;
    const Settings cases[] = {
        {.name = "defaults"},
        {.name = "shortest dot at the lowest rate: one sample",
         .sampleRate = 1000,
         .rampMs = 1,
         .point_ms = 1,
         .frequency = 499},
        {.name = "shortest dot at 4000 per second", .rampMs = 1, .point_ms = 1},
        {.name = "lowest pitch", .frequency = 1},
        {.name = "highest pitch", .frequency = 1999},
        {.name = "highest pitch at an odd rate", .sampleRate = 4001, .frequency = 1999},
        {.name = "highest pitch at the highest rate",
         .sampleRate = Sound::kMaxSampleRate,
         .rampMs = 1,
         .point_ms = 1,
         .frequency = Sound::kMaxSampleRate / 2 - 1},
        {.name = "longest dot at the lowest rate",
         .sampleRate = 1000,
         .text = "E",
         .sizeTxt = 1,
         .point_ms = Sound::kMaxPointMs,
         .frequency = 100},
        {.name = "longest fade",
         .sampleRate = 1000,
         .rampMs = Sound::kMaxPointMs,
         .text = "T",
         .sizeTxt = 1,
         .point_ms = Sound::kMaxPointMs,
         .frequency = 100},
        {.name = "fade as long as the dot", .rampMs = 60},
        {.name = "amplitude of one",
         .sampleRate = 1000,
         .rampMs = 1,
         .amplitude = 1,
         .frequency = 100},
        {.name = "amplitude equal to the fade's samples", .amplitude = 8},
        {.name = "phase far along", .phase = 1e12},
        {.name = "no text", .sizeTxt = 0},
        {.name = "null text of size 0", .text = nullptr, .sizeTxt = 0},
        {.name = "bytes of every kind", .text = "\x80\xff\x01 \t?", .sizeTxt = 6},
    };
    for (const Settings& c : cases) {
        SoundBld::Sound s = soundFor(c);
        ASSERT_TRUE(s.Accepts(c.text, c.sizeTxt, c.point_ms, c.frequency)) << c.name;
        const std::int64_t count = s.SampleCount(c.text, c.sizeTxt, c.point_ms);
        ASSERT_GT(count, 0) << c.name;
        ASSERT_TRUE(s.Render(c.text, c.sizeTxt, c.point_ms, c.frequency)) << c.name;
        ASSERT_EQ(static_cast<std::int64_t>(s.samples.size()), count) << c.name;
        for (std::int32_t v : s.samples) ASSERT_LE(std::abs(v), c.amplitude) << c.name;
        if (c.amplitude > 1) {  // a peak of 1 truncates every sine value to 0
            EXPECT_TRUE(std::any_of(s.samples.begin(), s.samples.end(),
                                    [](std::int32_t v) { return v != 0; }))
                << c.name << ": no tone";
        }

        SoundBld::Sound bytes = soundFor(c);
        std::string pcm;
        ASSERT_TRUE(bytes.RenderPcm16(c.text, c.sizeTxt, c.point_ms, c.frequency,
                                      [&](const char* b, std::size_t n) {
                                          pcm.append(b, n);
                                          return true;
                                      }))
            << c.name;
        std::string expected;
        for (std::int32_t v : s.samples) {
            const auto u = static_cast<std::uint16_t>(v);
            expected.push_back(static_cast<char>(u & 0xff));
            expected.push_back(static_cast<char>(u >> 8));
        }
        EXPECT_TRUE(pcm == expected) << c.name;
    }

    // The longest dot at the highest rate: counted, not rendered (600 MB).
    SoundBld::Sound s;
    s.sampleRate = Sound::kMaxSampleRate;
    const std::int64_t dot = std::int64_t{Sound::kMaxSampleRate} * Sound::kMaxPointMs / 1000;
    const std::int64_t empty = s.SampleCount("", 0, Sound::kMaxPointMs);
    EXPECT_GE(empty, 78 * dot);  // the prefix, two word gaps and the end pattern
    EXPECT_LT(empty, 79 * dot);
}

// SoundGen writes what it accepts, and refuses a recording longer than a WAV
// file can hold before rendering any of it.
TEST(Synth, SoundGenWritesAcceptedEdgesAndRefusesTooLongRecordings) {
    const Settings shortest{
        .name = "shortest dot", .sampleRate = 1000, .rampMs = 1, .point_ms = 1, .frequency = 499};
    const SoundGenRun written = soundGenIn(shortest);
    EXPECT_TRUE(written.ok) << written.error;
    EXPECT_EQ(written.fileSize,
              44 + 2 * soundFor(shortest).SampleCount(shortest.text, shortest.sizeTxt, 1));

    const std::string zeros(300, '0');
    const Settings longest{.name = "300 zeros at the longest dot and the highest rate",
                           .sampleRate = SoundBld::Sound::kMaxSampleRate,
                           .text = zeros.c_str(),
                           .sizeTxt = 300,
                           .point_ms = SoundBld::Sound::kMaxPointMs};
    ASSERT_GT(soundFor(longest).SampleCount(longest.text, longest.sizeTxt, longest.point_ms),
              WaveBld::kMaxWavSamples);
    const SoundGenRun refused = soundGenIn(longest);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "the recording is too long for a WAV file");
    EXPECT_EQ(refused.fileSize, -1);
}
