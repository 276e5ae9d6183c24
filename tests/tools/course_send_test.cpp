// morvik-course send as a learner meets it: the tool on a real
// pseudo-terminal, the keying played into the private sound server's
// microphone (scripts/test.sh: MORVIK_TEST_MIC_SINK, whose monitor is the
// default source MORVIK_TEST_SOURCE) or written by the test into a pty that
// plays the key decoder on the serial port. The text the tool shows is read
// off its screen, rendered by morvik-render (right, or with three letters
// wrong) and keyed; the copy is scored and the session, its characters and
// the fist land in the profile (checked with SQLite itself).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <pty.h>
#include <unistd.h>

#include "course_pty.h"
#include "text.h"

namespace {

using namespace coursepty;

#define NEED_MICROPHONE()                                                                    \
    ASSERT_FALSE(env("MORVIK_TEST_MIC_SINK").empty() || env("MORVIK_TEST_SOURCE").empty())   \
        << "MORVIK_TEST_MIC_SINK and MORVIK_TEST_SOURCE are not set: run the suite through " \
           "scripts/test.sh, which starts the sound server and its microphone"

// The text the drill shows: its indented lines after the heading, joined.
std::string shownText(const std::string& screen) {
    const std::size_t heading = screen.find("Enter or q ends:\r\n");
    const std::size_t end = screen.find("listening to ");
    if (heading == std::string::npos || end == std::string::npos) return {};
    std::string text;
    std::size_t at = heading + 18;
    while (at < end) {
        const std::size_t eol = screen.find("\r\n", at);
        std::string line = screen.substr(at + 2, eol - at - 2);  // after the indent
        text += (text.empty() ? "" : " ") + line;
        at = eol + 2;
    }
    return text;
}

// The text with its 2nd, 9th and 16th letters turned (K and M, U and R
// for each other): three substitutions.
std::string threeWrong(std::string text) {
    int letter = 0;
    for (char& c : text) {
        if (c == ' ') continue;
        ++letter;
        if (letter == 2 || letter == 9 || letter == 16) {
            c = c == 'K' ? 'M' : c == 'M' ? 'K' : c == 'U' ? 'R' : 'U';
        }
    }
    return text;
}

std::string value(const std::string& profile, const std::string& sql) {
    return one(profile, sql.c_str());
}

double number(const std::string& profile, const std::string& sql) {
    const std::string v = value(profile, sql);
    return v.empty() ? std::nan("") : std::stod(v);
}

struct SoundCase {
    const char* name;
    bool wrong;          // three letters keyed wrong
    int farnsworthWpm;   // overall speed of the keying (20: none)
    double charGapDots;  // what the fist's gaps should measure, in its dots
    double wordGapDots;
};

// Keying played into the microphone is heard, echoed and scored; the fist
// measured from it matches how it was keyed: standard timing, or the
// Farnsworth gaps of 10 wpm at 20 (3t/19 and 7t/19 of t = (60c - 37.2W) /
// cW seconds a word: 10.9 and 25.4 dots).
TEST(CourseSend, KeyingHeardThroughTheMicrophoneIsScoredWithItsFist) {
    NEED_MICROPHONE();
    const SoundCase cases[] = {
        {"right", false, 20, 3.0, 7.0},
        {"three wrong", true, 20, 3.0, 7.0},
        {"Farnsworth 10 wpm", false, 10, 10.9, 25.4},
    };
    for (const SoundCase& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir dir;
        const std::string profile = dir.path() + "/course.sqlite";
        // Level 4 (K M U R): the text opens with R, a dot among dashes.
        // (At level 2 it opens with M five times, lone dashes with no dot to
        // tell them from: the decoder reads them as I.)
        ASSERT_EQ(run({MORVIK_COURSE_BIN, "--profile", profile, "level", "4"}), 0);
        DrillOnPty pty(dir.path());
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(pty.start({MORVIK_COURSE_BIN, "--profile", profile, "send", "--groups", "4",
                               "--seed", "3", "--json"}));
        ASSERT_TRUE(pty.waitFor("\r\nheard: ")) << pty.screen();
        const std::string text = shownText(pty.screen());
        ASSERT_GE(text.size(), 20u) << pty.screen();
        const std::string keyed = k.wrong ? threeWrong(text) : text;
        const std::string wav = dir.path() + "/keyed.wav";
        ASSERT_EQ(run({MORVIK_RENDER_BIN, "--text", keyed, "--wpm", "20", "--farnsworth",
                       std::to_string(k.farnsworthWpm), "--hz", "650", "-o", wav}),
                  0);
        ASSERT_EQ(run({"paplay", "-d", env("MORVIK_TEST_MIC_SINK"), wav}), 0)
            << "paplay could not play into " << env("MORVIK_TEST_MIC_SINK");
        // Echoed as it is heard; Enter then scores it.
        ASSERT_TRUE(pty.waitFor("heard: " + keyed)) << pty.screen();
        pty.type("\r");
        ASSERT_EQ(pty.finish(), 0) << pty.screen();
        const std::string out = pty.stdoutText();
        const int errors = k.wrong ? 3 : 0;
        EXPECT_NE(out.find("\"errors\":" + std::to_string(errors) +
                           ",\"substitutions\":" + std::to_string(errors) + ","),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("\"heard\":\"" + keyed + "\""), std::string::npos) << out;

        EXPECT_EQ(value(profile, "SELECT kind || ' ' || items || ' ' || right FROM drills"),
                  "send " + std::to_string(text.size()) + " " +
                      std::to_string(text.size() - static_cast<std::size_t>(errors)));
        EXPECT_EQ(value(profile, "SELECT sum(sent) - sum(correct) FROM drill_chars"),
                  std::to_string(errors));
        const double dot = number(profile, "SELECT dot_ms / dots FROM send_fists");
        EXPECT_NEAR(1200.0 / dot, 20.0, 2.0);
        EXPECT_NEAR(number(profile, "SELECT dash_ms / dashes FROM send_fists") / dot, 3.0, 0.3);
        EXPECT_NEAR(number(profile, "SELECT element_gap_ms / element_gaps FROM send_fists") / dot,
                    1.0, 0.2);
        EXPECT_NEAR(
            number(profile, "SELECT character_gap_ms / character_gaps FROM send_fists") / dot,
            k.charGapDots, 0.1 * k.charGapDots + 0.2);
        EXPECT_NEAR(number(profile, "SELECT word_gap_ms / word_gaps FROM send_fists") / dot,
                    k.wordGapDots, 0.1 * k.wordGapDots);
    }
}

// A key decoder on a serial port (here a pty the test writes to): each
// character it sends is echoed and scored, in the alphabet of the course
// too; it measures no fist.
TEST(CourseSend, AKeyDecoderOnAPortIsReadAndScored) {
    const struct {
        const char* alphabet;
        bool wrong;
    } cases[] = {{"latin", false}, {"latin", true}, {"cyrillic", false}};
    for (const auto& c : cases) {
        const bool wrong = c.wrong;
        SCOPED_TRACE(std::string(c.alphabet) + (wrong ? ", three wrong" : ", right"));
        TempDir dir;
        const std::string profile = dir.path() + "/course.sqlite";
        ASSERT_EQ(run({MORVIK_COURSE_BIN, "--profile", profile, "set", "--alphabet", c.alphabet}),
                  0);
        int master = -1;
        int slave = -1;
        char name[128] = {};
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        DrillOnPty pty(dir.path());
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(pty.start({MORVIK_COURSE_BIN, "--profile", profile, "send", "--port", name,
                               "--groups", "4", "--seed", "5"}));
        ASSERT_TRUE(pty.waitFor("\r\nheard: ")) << pty.screen();
        const std::string text = shownText(pty.screen());
        const std::string keyed = wrong ? threeWrong(text) : text;
        for (const char c : keyed) ASSERT_EQ(::write(master, &c, 1), 1);
        ASSERT_TRUE(pty.waitFor("heard: " + keyed)) << pty.screen();
        pty.type("q");
        ASSERT_EQ(pty.finish(), 0) << pty.screen();
        ::close(master);
        ::close(slave);
        const std::string out = pty.stdoutText();
        const std::string errors = wrong ? "3 errors in " : "0 errors in ";
        const std::size_t characters =
            Practice::unitsOf(text).size() +
            static_cast<std::size_t>(std::count(text.begin(), text.end(), ' '));
        EXPECT_NE(out.find(errors + std::to_string(characters) + " characters"), std::string::npos)
            << out;
        EXPECT_NE(out.find("fist: not measured"), std::string::npos) << out;
        EXPECT_EQ(value(profile, "SELECT right || ' ' || alphabet FROM drills WHERE kind = 'send'"),
                  std::to_string(characters - (wrong ? 3 : 0)) + " " + c.alphabet);
        EXPECT_EQ(value(profile, "SELECT count(*) FROM send_fists"), "0");
    }
}

// An input that is not there: one line, status 2, the terminal untouched and
// nothing stored.
TEST(CourseSend, AMissingInputIsOneLineAndStatusTwo) {
    TempDir dir;
    const std::string profile = dir.path() + "/course.sqlite";
    EXPECT_EQ(run({MORVIK_COURSE_BIN, "--profile", profile, "send", "--port",
                   dir.path() + "/no-such-port"}) >>
                  8,
              2);
    EXPECT_EQ(run({MORVIK_COURSE_BIN, "--profile", profile, "send", "--port", "/dev/null"}) >> 8,
              2);
    if (!env("MORVIK_TEST_SINK").empty()) {
        EXPECT_EQ(
            run({MORVIK_COURSE_BIN, "--profile", profile, "send", "--input", "no_such_source"}) >>
                8,
            2);
    }
    EXPECT_NE(::access(profile.c_str(), F_OK), 0) << "nothing was stored";
}

}  // namespace
