// morvik-course: a Koch course that remembers the learner. The profile (an
// SQLite database) holds the settings, every lesson and every scored copy;
// each lesson is made at the learner's level with the weakest characters
// weighted up, written as a file in any format morvik-render writes, and
// scored against the copy with the exact alignment. The command line only:
// the course's rules are in course/, the chart in course/chart/.
//
//   morvik-course [lesson | score | stats | set | level | history] ...
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "audiofile.h"
#include "chart.h"
#include "cli.h"
#include "decoder.h"
#include "drill.h"
#include "json.h"
#include "keyer.h"
#include "liveaudio.h"
#include "profile.h"
#include "rules.h"
#include "score.h"
#include "terminal.h"
#include "text.h"

namespace {

using cli::jsonString;

constexpr const char* kTool = "morvik-course";
constexpr std::size_t kMaxCopyBytes = 1u << 20;
constexpr std::int32_t kRate = 8000;
constexpr std::size_t kLineWidth = 72;
constexpr std::int64_t kDefaultLast = 10;
constexpr int kLessonLatencyMs = 200;
constexpr int kDrillLatencyMs = 50;
// The longest silence kept between one drill sound and the next, us.
constexpr std::int64_t kMaxGapBetweenSoundsUs = 400000;
constexpr const char* kNextLesson = "morvik-course lesson -o today.mp3";

constexpr char kUsage[] =
    "Usage: morvik-course [--profile FILE]\n"
    "       morvik-course lesson [-o FILE] [--seed S]\n"
    "       morvik-course score [--json] COPY.txt | -\n"
    "       morvik-course stats [--json] [--last N] [--chart FILE.png | FILE.svg]\n"
    "       morvik-course set [--wpm W] [--farnsworth W] [--minutes M] [--pass-mark P]\n"
    "                         [--hz F] [--group-len L]\n"
    "       morvik-course level N\n"
    "       morvik-course history [--json]\n"
    "       morvik-course drill [--group N] [--count N | --minutes M] [--up-after N]\n"
    "       morvik-course calls [--count N]\n"
    "       morvik-course send [--input NAME | --port PATH] [--groups N] [--json]\n"
    "\n"
    "A Koch course that remembers the learner. Alone, it says where the learner\n"
    "stands and what to do next.\n"
    "\n"
    "  lesson    make today's lesson at the learner's level: the newest character\n"
    "            on its own first, then groups of the level's characters with the\n"
    "            three weakest weighted up, at the learner's speeds. -o FILE writes\n"
    "            it as WAV, FLAC (.flac), Ogg Vorbis (.ogg), Ogg Opus (.opus) or\n"
    "            MP3 (.mp3); - writes WAV to standard output. The text is kept in\n"
    "            the profile, never shown. Without -o it is played through the\n"
    "            sound server: Space pauses and goes on, q stops (a lesson\n"
    "            stopped is not kept).\n"
    "  score     score a copy of the waiting lesson (- reads standard input): the\n"
    "            alignment with the errors marked, each character's errors and the\n"
    "            verdict; at the pass mark or above the next character joins.\n"
    "  stats     the level and the days at it, accuracy per lesson, each\n"
    "            character's accuracy over the last N scored lessons (default 10)\n"
    "            and its change from the N before, the most confused characters;\n"
    "            --chart draws them as PNG or SVG.\n"
    "  set       change the settings (none given: show them): --wpm character\n"
    "            speed, 5 to 60 (default 20); --farnsworth overall speed, 2 to the\n"
    "            character speed (default 10); --minutes lesson length, 0.5 to 60\n"
    "            (default 5); --pass-mark accuracy in %, 50 to 100 (default 90);\n"
    "            --hz pitch, 100 to 1900 (default 700); --group-len characters in\n"
    "            a group, 1 to 20 (default 5)\n"
    "  level N   go to level N, the first N characters of the Koch order (2 to 41)\n"
    "  history   every lesson with its score\n"
    "  drill     instant recognition, live in the terminal: a character (or a\n"
    "            group of --group 2 to 5) of the level is played, type it at\n"
    "            once; right or wrong shows at once with the answer and the\n"
    "            response time. Weak and slow characters come more often; the\n"
    "            speed goes up 1 wpm after --up-after right answers in a row\n"
    "            (default 3) and down 1 wpm after a miss (5 to 60 wpm). Ends\n"
    "            after --count sounds (default 50), --minutes M or Esc; the\n"
    "            session is stored with each character's accuracy and times.\n"
    "  calls     a callsign run: --count calls (default 50), each played once;\n"
    "            type it and Enter. Right: +1 wpm and the call's characters\n"
    "            times the speed over 10 as points; wrong: -1 wpm. Whole runs\n"
    "            are stored; stats shows the best.\n"
    "  send      the sending drill with any key: groups of the level (--groups,\n"
    "            default 10) are shown; key them. The tool listens through the\n"
    "            sound input (--input NAME, see pactl list sources short; default\n"
    "            the default input) or reads a key decoder on a serial port\n"
    "            (--port PATH, 1200 baud 8N1). Enter or q ends (or the text's\n"
    "            length and half again, plus 10 s). The copy is scored as a\n"
    "            lesson is; the accuracy per character and, heard through a\n"
    "            sound input, the fist (speed, dash and gaps in dots beside the\n"
    "            standard 3, 1, 3, 7) are stored and shown.\n"
    "\n"
    "  --profile FILE  the profile (default $XDG_DATA_HOME/morvik/course.sqlite,\n"
    "                  or ~/.local/share/morvik/course.sqlite)\n"
    "  --json          print the result as JSON (score, stats, history, send)\n"
    "  --seed S        seed of the lesson's groups, 0 to 4294967295 (default: random)\n"
    "  -h, --help      show this help\n"
    "      --version   show the version\n"
    "\n"
    "Exit status: 0 on success (score: a pass), 1 when a scored copy does not\n"
    "pass yet, 2 on bad input or a profile that cannot be read or written\n"
    "(nothing is then changed).\n";

// ---- small helpers -------------------------------------------------------

std::string fixed(double x, int decimals) {
    char s[40];
    std::snprintf(s, sizeof s, "%.*f", decimals, x);
    return s;
}

std::string jsonNumber(double x) { return fixed(x, 2); }

std::string spaced(const std::string& characters) {
    std::string out;
    for (const std::string& c : Course::symbolsOf(characters)) {
        if (!out.empty()) out += ' ';
        out += c;
    }
    return out;
}

std::string isoNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    char s[32];
    std::strftime(s, sizeof s, "%Y-%m-%dT%H:%M:%SZ", &t);
    return s;
}

// Whole days from an ISO time to now.
std::int64_t daysSince(const std::string& iso) {
    std::tm t{};
    if (iso.empty() || ::strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%SZ", &t) == nullptr) return 0;
    const std::time_t then = ::timegm(&t);
    return std::max<std::int64_t>(0, (std::time(nullptr) - then) / 86400);
}

std::string minutesOf(double seconds) {
    const auto s = static_cast<std::int64_t>(std::llround(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
    return text;
}

bool print(const std::string& text, std::FILE* to = stdout) {
    std::string error;
    if (to == stderr) {
        std::fputs(text.c_str(), stderr);
        return true;
    }
    if (!cli::writeStdout(text.data(), text.size(), &error) || !cli::finishStdout(&error)) {
        cli::fail(kTool, "standard output: " + error);
        return false;
    }
    return true;
}

std::string shown(char32_t c) { return c == Practice::kNothing ? "_" : Practice::utf8Of(c); }

// Both aligned texts, two lines at a time, the errors marked (as morvik-score).
std::string alignedLines(const Practice::Alignment& a, bool colour) {
    constexpr const char* kSentMark = "\033[1;32m";
    constexpr const char* kCopyMark = "\033[1;31m";
    constexpr const char* kPlain = "\033[0m";
    std::string out;
    std::string sentLine = "sent  ";
    std::string copyLine = "copy  ";
    std::size_t width = 0;
    bool open = false;
    auto endLines = [&] {
        if (open) {
            sentLine += colour ? kPlain : "]";
            copyLine += colour ? kPlain : "]";
        }
        out += sentLine + "\n" + copyLine + "\n\n";
        sentLine = "sent  ";
        copyLine = "copy  ";
        width = 0;
        open = false;
    };
    for (std::size_t k = 0; k < a.sent.size(); ++k) {
        const bool error = a.sent[k] != a.copy[k];
        if (width >= kLineWidth) endLines();
        if (error != open) {
            const char* mark = error ? "[" : "]";
            sentLine += colour ? (error ? kSentMark : kPlain) : mark;
            copyLine += colour ? (error ? kCopyMark : kPlain) : mark;
            width += colour ? 0 : 1;
            open = error;
        }
        sentLine += shown(a.sent[k]);
        copyLine += shown(a.copy[k]);
        ++width;
    }
    if (width > 0 || open) endLines();
    return out;
}

// ---- the profile -----------------------------------------------------------

struct Context {
    std::string path;
    bool json = false;
};

// Opens the profile for a change and reads it, inside one transaction that
// the caller commits; false (with the transaction rolled back) on an error.
bool openToChange(const Context& c, Course::Profile* profile, Course::History* h,
                  std::string* error) {
    if (!profile->openToWrite(c.path, error) || !profile->begin(error)) return false;
    if (profile->load(h, error)) return true;
    profile->rollback();
    return false;
}

// Reads the profile; a missing one reads as a new learner's.
bool readHistory(const Context& c, Course::History* h, std::string* error) {
    Course::Profile profile;
    bool missing = false;
    if (!profile.openToRead(c.path, &missing, error)) {
        if (missing) {
            *h = Course::History{};
            return true;
        }
        return false;
    }
    return profile.load(h, error);
}

std::vector<const Course::ScoreRecord*> lastScores(const Course::History& h, std::int64_t n,
                                                   std::int64_t skip = 0) {
    std::vector<const Course::ScoreRecord*> out;
    const auto count = static_cast<std::int64_t>(h.scores.size());
    const std::int64_t end = std::max<std::int64_t>(0, count - skip);
    for (std::int64_t i = std::max<std::int64_t>(0, end - n); i < end; ++i) {
        out.push_back(&h.scores[static_cast<std::size_t>(i)]);
    }
    return out;
}

std::vector<Course::CharCount> recentCounts(const Course::History& h, std::int64_t n,
                                            const std::string& characters, std::int64_t skip = 0) {
    std::vector<std::vector<Course::CharCount>> lessons;
    for (const Course::ScoreRecord* s : lastScores(h, n, skip)) lessons.push_back(s->characters);
    return Course::sumCounts(lessons, characters);
}

const Course::Lesson* lessonById(const Course::History& h, std::int64_t id) {
    for (const Course::Lesson& l : h.lessons) {
        if (l.id == id) return &l;
    }
    return nullptr;
}

// The alphabet's name as the learner reads it ("" for Latin, the default).
std::string alphabetNote(Alphabet::Name a) {
    return a == Alphabet::Name::Latin ? std::string() : ", " + std::string(Alphabet::nameOf(a));
}

std::string levelLine(int level, Alphabet::Name a) {
    const std::string chars = Course::levelCharacters(level, a);
    return "level " + std::to_string(level) + alphabetNote(a) + ": " + spaced(chars) +
           " (new: " + Course::newCharacter(level, a) + ")";
}

// ---- commands --------------------------------------------------------------

int whereNow(const Context& c) {
    Course::History h;
    std::string error;
    if (!readHistory(c, &h, &error)) return cli::fail(kTool, error);
    std::string out;
    // A lesson of another level (the level was set since) is not today's.
    const Course::Lesson* w = h.waiting();
    const Alphabet::Name a = h.settings.alphabet;
    if (w != nullptr && w->level == h.level() && w->settings.alphabet == a) {
        out += "lesson " + std::to_string(w->id) + " is waiting for its copy (" +
               levelLine(w->level, a) + ").\n";
        out +=
            "Copy it on paper, type the copy into a file and score it with:\n"
            "  morvik-course score COPY.txt\n";
        out += "(or make a new one with: " + std::string(kNextLesson) + ")\n";
    } else {
        const std::int64_t next = h.lessons.empty() ? 1 : h.lessons.back().id + 1;
        const int level = h.level();
        out += "lesson " + std::to_string(next) + ": " + spaced(Course::levelCharacters(level, a)) +
               " (level " + std::to_string(level) + alphabetNote(a) +
               ", new: " + Course::newCharacter(level, a) + ")\n";
        if (!h.scores.empty()) {
            const Course::ScoreRecord& last = h.scores.back();
            out += "last lesson: " + fixed(last.accuracy, 1) + " % (" +
                   (last.passed ? "a pass" : "not yet a pass") + "; " + fixed(last.passMark, 0) +
                   " % passes)\n";
        }
        out += "Make today's lesson with: " + std::string(kNextLesson) + "\n";
    }
    return print(out) ? 0 : cli::kBadInput;
}

std::optional<std::uint64_t> seedOf(const cli::Parser& p, int* status) {
    std::uint64_t seed = std::random_device{}();
    seed = (seed << 32) ^ std::random_device{}();
    if (p.has("seed")) {
        std::string problem;
        const auto s = cli::integer(p.value("seed"), 0, 4294967295LL, &problem);
        if (!s) {
            *status = cli::badValue(p, kTool, "seed", problem);
            return std::nullopt;
        }
        seed = static_cast<std::uint64_t>(*s);
    }
    return seed;
}

Practice::KeyerSettings keyerOf(double charWpm, double overallWpm, double pitchHz,
                                Alphabet::Name alphabet) {
    Practice::KeyerSettings keyer;
    keyer.alphabet = alphabet;
    keyer.sampleRate = kRate;
    keyer.dotMs = 1200.0 / charWpm;
    keyer.frequencyHz = pitchHz;
    keyer.farnsworthWpm = overallWpm < charWpm ? overallWpm : 0.0;
    return keyer;
}

// How many samples `text` keys to, counted without keeping them.
std::int64_t sampleCount(const Practice::KeyerSettings& keyer, std::string_view text) {
    Practice::Keyer counter(keyer);
    counter.feed(text);
    counter.finish();
    return counter.samples();
}

// Today's lesson at the learner's level, its groups fitted to the set length.
Course::Lesson planLesson(const Course::History& h, const Practice::KeyerSettings& keyer,
                          std::uint64_t seed) {
    const Course::Settings& s = h.settings;
    const int level = h.level();
    const std::string characters = Course::levelCharacters(level, s.alphabet);
    const std::string weak =
        Course::weakest(level, recentCounts(h, kDefaultLast, characters), s.alphabet);
    auto samplesOf = [&](std::string_view text) { return sampleCount(keyer, text); };
    const auto target = static_cast<std::int64_t>(std::llround(s.minutes * 60.0 * kRate));
    Course::Lesson l;
    l.created = isoNow();
    l.level = level;
    l.characters = characters;
    l.weak = weak;
    l.settings = s;
    l.seed = seed;
    l.text = Course::fitLesson(level, weak, s.groupLength, target, seed, samplesOf, s.alphabet);
    return l;
}

// What a lesson made says: its number, level and weighted characters, its
// length and speeds, `where` it went ("played", "written to ...") and how to
// score it (`first` the step before the score).
std::string lessonSummary(const Course::Lesson& l, const std::string& where,
                          const std::string& first) {
    const Course::Settings& s = l.settings;
    std::string out =
        "lesson " + std::to_string(l.id) + ", " + levelLine(l.level, s.alphabet) + "\n";
    if (!l.weak.empty()) out += "weighted up: " + spaced(l.weak) + "\n";
    out += minutesOf(l.seconds) + " at " + fixed(s.charWpm, 0) + " wpm characters, " +
           fixed(std::min(s.overallWpm, s.charWpm), 0) + " wpm overall, " + where + "\n";
    out += first + " and score it with:\n  morvik-course score COPY.txt\n";
    return out;
}

int playLesson(const Context& c, const cli::Parser& p);

int lesson(const Context& c, const cli::Parser& p) {
    if (!p.has("o")) return playLesson(c, p);
    const std::string output = p.value("o");
    if (output.empty()) return cli::fail(kTool, "-o: the file name is empty; allowed: a file or -");
    int status = 0;
    const auto seed = seedOf(p, &status);
    if (!seed) return status;
    const Practice::AudioFormat format = Practice::formatOfName(output);
    std::string allowed;
    if (!Practice::rateAllowed(format, kRate, &allowed)) {
        return cli::fail(kTool, "-o: " + std::string(Practice::formatName(format)) +
                                    " cannot be written; allowed: WAV, FLAC, Ogg Vorbis, MP3");
    }

    Course::Profile profile;
    std::string error;
    Course::History h;
    if (!openToChange(c, &profile, &h, &error)) return cli::fail(kTool, error);
    const Course::Settings& s = h.settings;
    const Practice::KeyerSettings keyer = keyerOf(s.charWpm, s.overallWpm, s.pitchHz, s.alphabet);
    Course::Lesson l = planLesson(h, keyer, *seed);
    const std::int64_t samples = sampleCount(keyer, l.text);
    l.seconds = static_cast<double>(samples) / kRate;

    if (!profile.addLesson(&l, &error)) {
        profile.rollback();
        return cli::fail(kTool, error);
    }
    Practice::AudioWriter writer(output, format, kRate, samples);
    bool ok = writer.open(&error);
    if (ok) {
        Practice::Keyer sender(keyer, [&](const std::int16_t* block, std::size_t count) {
            return writer.write(block, count, &error);
        });
        ok = sender.feed(l.text) && sender.finish();
    }
    ok = ok && writer.commit(&error);
    if (!ok) {
        profile.rollback();
        return cli::fail(kTool, "-o: " + error + "; no lesson was stored");
    }
    if (!profile.commit(&error))
        return cli::fail(kTool, error + " (the lesson's file was written)");

    const std::string out = lessonSummary(
        l, "written to " + (writer.toStdout() ? std::string("standard output") : output),
        "Listen and copy it on paper, type the copy into a file");
    if (writer.toStdout()) {
        std::fputs(out.c_str(), stderr);
        return 0;
    }
    return print(out) ? 0 : cli::kBadInput;
}

// ---- live: the lesson played through the sound server -----------------------

std::vector<std::int16_t> samplesOfText(const Practice::KeyerSettings& keyer,
                                        std::string_view text) {
    std::vector<std::int16_t> out;
    Practice::Keyer k(keyer, [&](const std::int16_t* block, std::size_t count) {
        out.insert(out.end(), block, block + count);
        return true;
    });
    k.feed(text);
    k.finish();
    return out;
}

// The sound server's playback stream, or the line saying why not (status 2).
// `latencyMs`: a drill's next sound must come at once; a lesson plays long
// texts and is better off with a deeper buffer, which a busy machine does
// not let run dry.
std::optional<LiveAudio::Playback> openPlayback(int latencyMs, std::string* error) {
    LiveAudio::PlaybackSettings settings;
    settings.application = kTool;
    settings.sampleRate = kRate;
    settings.latencyMs = latencyMs;
    auto playback = LiveAudio::Playback::open(settings);
    if (!playback) {
        *error = playback.error().message + "; nothing was played or stored";
        if (playback.error().kind == LiveAudio::ErrorKind::NoServer) {
            *error += "; allowed: a running sound server (PulseAudio or PipeWire)";
            if (latencyMs == kLessonLatencyMs) *error += ", or -o FILE to write the lesson";
        }
        return std::nullopt;
    }
    return std::move(*playback);
}

int playLesson(const Context& c, const cli::Parser& p) {
    int status = 0;
    const auto seed = seedOf(p, &status);
    if (!seed) return status;
    std::string error;
    // No sound: nothing is made. Then the profile is checked (and made)
    // before anything is played.
    auto playback = openPlayback(kLessonLatencyMs, &error);
    if (!playback) return cli::fail(kTool, error);
    Course::History h;
    {
        Course::Profile profile;
        if (!profile.openToWrite(c.path, &error) || !profile.load(&h, &error)) {
            return cli::fail(kTool, error);
        }
    }

    const Course::Settings& s = h.settings;
    const Practice::KeyerSettings keyer = keyerOf(s.charWpm, s.overallWpm, s.pitchHz, s.alphabet);
    Course::Lesson l = planLesson(h, keyer, *seed);
    const std::vector<std::int16_t> sound = samplesOfText(keyer, l.text);
    l.seconds = static_cast<double>(sound.size()) / kRate;

    // Keys and the progress line only on a terminal; else it just plays.
    std::unique_ptr<cli::RawTerminal> term;
    if (::isatty(0) == 1) term = cli::RawTerminal::open(&error);
    const bool progress = ::isatty(2) == 1;
    std::size_t at = 0;
    bool paused = false;
    bool quit = false;
    const std::string total = minutesOf(l.seconds);
    std::string lastLine;
    auto show = [&] {
        if (!progress) return;
        const std::string line =
            "\rlesson: " + minutesOf(static_cast<double>(at) / kRate) + " / " + total +
            (paused ? "  paused (Space: go on, q: quit) " : "  (Space: pause, q: quit)         ");
        if (line != lastLine) std::fputs(line.c_str(), stderr);
        lastLine = line;
    };
    constexpr std::size_t kPiece = kRate / 2;  // half a second between looks at the keys
    auto keepGoing = [&] {
        if (!term) return true;
        for (;;) {
            const cli::Key k = term->readKey(paused ? 200 : 0);
            if (k.kind == cli::Key::Kind::Closed) {
                quit = true;
                return false;
            }
            if (k.kind == cli::Key::Kind::Char && (k.text == "q" || k.text == "Q")) {
                quit = true;
                return false;
            }
            if (k.kind == cli::Key::Kind::Char && k.text == " ") paused = !paused;
            show();
            if (!paused) return true;
        }
    };
    show();
    while (at < sound.size() && !quit) {
        const std::size_t n = std::min(kPiece, sound.size() - at);
        bool stopped = false;
        if (const auto e = playback->play(std::span(sound).subspan(at, n), keepGoing, &stopped)) {
            if (progress) std::fputs("\n", stderr);
            return cli::fail(kTool, "cannot play: " + e->message + "; no lesson was stored");
        }
        if (stopped) break;
        at += n;
        show();
    }
    if (!quit) playback->drain();
    if (progress) std::fputs("\n", stderr);
    term.reset();
    if (quit) {
        playback->flush();
        return print("lesson stopped at " + minutesOf(static_cast<double>(at) / kRate) + " of " +
                     total + "; it was not stored (make a new one with: morvik-course lesson)\n")
                   ? 0
                   : cli::kBadInput;
    }
    Course::Profile profile;
    if (!profile.openToWrite(c.path, &error) || !profile.begin(&error) ||
        !profile.addLesson(&l, &error) || !profile.commit(&error)) {
        return cli::fail(kTool, error);
    }
    return print(lessonSummary(l, "played", "Type the copy into a file")) ? 0 : cli::kBadInput;
}

// ---- live drills: a sound, the answer typed at once ------------------------

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The sound of `text` at `wpm` without the silence before it, so that it
// starts as soon as it is asked for.
std::vector<std::int16_t> promptSound(std::string_view text, double wpm, double pitchHz,
                                      Alphabet::Name alphabet) {
    std::vector<std::int16_t> out = samplesOfText(keyerOf(wpm, wpm, pitchHz, alphabet), text);
    const auto first = std::find_if(out.begin(), out.end(), [](std::int16_t x) { return x != 0; });
    out.erase(out.begin(), first);
    return out;
}

// What a drill needs: the profile read, the terminal raw, the sound open.
struct Live {
    Course::History history;
    std::unique_ptr<cli::RawTerminal> term;
    std::optional<LiveAudio::Playback> playback;
    std::mt19937_64 random;
    Clock::time_point started = Clock::now();
    std::string startedIso = isoNow();
    // The next sound starts no sooner: the last tone's end and a gap.
    Clock::time_point quietUntil{};
};

int openLive(const Context& c, const cli::Parser& p, Live* live) {
    int status = 0;
    const auto seed = seedOf(p, &status);
    if (!seed) return status;
    live->random.seed(*seed);
    std::string error;
    cli::RawTerminal::Options options;
    live->term = cli::RawTerminal::open(options, &error);
    if (!live->term) {
        return cli::fail(kTool, error + "; allowed: a drill runs in a terminal (ssh and tmux too)");
    }
    live->playback = openPlayback(kDrillLatencyMs, &error);
    if (!live->playback) {
        live->term.reset();
        return cli::fail(kTool, error);
    }
    Course::Profile profile;
    if (!profile.openToWrite(c.path, &error) || !profile.load(&live->history, &error)) {
        live->term.reset();
        return cli::fail(kTool, error);
    }
    return 0;
}

bool storeDrill(const Context& c, Course::DrillSession* d, std::string* error) {
    Course::Profile profile;
    return profile.openToWrite(c.path, error) && profile.begin(error) &&
           profile.addDrill(d, error) && profile.commit(error);
}

std::optional<std::int64_t> countOption(const cli::Parser& p, const char* name, std::int64_t low,
                                        std::int64_t high, std::int64_t fallback, int* status) {
    if (!p.has(name)) return fallback;
    std::string problem;
    const auto n = cli::integer(p.value(name), low, high, &problem);
    if (!n) *status = cli::badValue(p, kTool, name, problem);
    return n;
}

// The last session of a kind, or none.
const Course::DrillSession* lastDrill(const Course::History& h, const std::string& kind) {
    for (auto it = h.drills.rbegin(); it != h.drills.rend(); ++it) {
        if (it->kind == kind) return &*it;
    }
    return nullptr;
}

// Plays `text` while the keys typed meanwhile are kept (with the time they
// came); false when the learner ended the drill (Esc, or the terminal went).
struct Typed {
    std::string text;               // the keys one after another
    std::vector<std::string> keys;  // each key's character, folded
    std::vector<Clock::time_point> when;
};

enum class Asked { Answered, Ended, SoundFailed };

Asked play(Live& live, const std::vector<std::int16_t>& sound, Typed* typed, bool untilEnter,
           std::size_t length, Clock::time_point* soundEnd, std::string* error) {
    bool ended = false;
    auto take = [&](const cli::Key& k) {
        if (k.kind == cli::Key::Kind::Escape || k.kind == cli::Key::Kind::Closed ||
            (k.kind == cli::Key::Kind::Control && k.control == 'D')) {
            ended = true;
            return;
        }
        if (k.kind == cli::Key::Kind::Backspace && untilEnter && !typed->keys.empty()) {
            typed->text.resize(typed->text.size() - typed->keys.back().size());
            typed->keys.pop_back();
            typed->when.pop_back();
            live.term->write("\b \b");
            return;
        }
        if (k.kind == cli::Key::Kind::Char && k.text != " ") {
            const std::string key = Alphabet::fold(k.text);
            typed->text += key;
            typed->keys.push_back(key);
            typed->when.push_back(Clock::now());
            live.term->write(key);
        }
    };
    auto done = [&] { return ended || (!untilEnter && typed->keys.size() >= length); };
    bool entered = false;
    auto keepGoing = [&] {
        for (;;) {
            // Keys after a whole answer are the next sound's.
            if (done() || entered) return !ended;
            const cli::Key k = live.term->readKey(0);
            if (k.kind == cli::Key::Kind::Timeout) return !ended;
            if (k.kind == cli::Key::Kind::Enter && untilEnter) entered = true;
            take(k);
        }
    };
    // The tone alone is played: the silence after it would hold back the
    // next sound when the learner answers at once. It stands between two
    // sounds instead, up to a gap clearly longer than a character's (so two
    // sounds never run together when the answer came during the tone).
    const auto tail =
        std::find_if(sound.rbegin(), sound.rend(), [](std::int16_t x) { return x != 0; }) -
        sound.rbegin();
    const auto tone = std::span(sound).first(sound.size() - static_cast<std::size_t>(tail));
    const auto gap = std::min<std::int64_t>(tail * 1000000 / kRate, kMaxGapBetweenSoundsUs);
    std::vector<std::int16_t> withPause;
    if (const auto now = Clock::now(); now < live.quietUntil) {
        const auto pause =
            std::chrono::duration_cast<std::chrono::microseconds>(live.quietUntil - now).count();
        withPause.assign(static_cast<std::size_t>(pause * kRate / 1000000), 0);
        withPause.insert(withPause.end(), tone.begin(), tone.end());
    }
    bool stopped = false;
    if (const auto e = live.playback->play(withPause.empty() ? tone : std::span(withPause),
                                           keepGoing, &stopped)) {
        *error = "cannot play: " + e->message;
        return Asked::SoundFailed;
    }
    if (!stopped) live.playback->drain();
    *soundEnd = Clock::now();
    live.quietUntil = *soundEnd + std::chrono::microseconds(gap);
    while (!done() && !entered) {
        const cli::Key k = live.term->readKey(-1);
        if (k.kind == cli::Key::Kind::Enter && untilEnter) {
            entered = true;
            break;
        }
        take(k);
    }
    return ended ? Asked::Ended : Asked::Answered;
}

// Whether a live drill goes on after a prompt: Esc ends the line, a sound
// that could not play sets `failed`.
bool goesOn(Asked a, Live& live, bool* failed) {
    if (a == Asked::SoundFailed) {
        *failed = true;
        return false;
    }
    if (a == Asked::Ended) {
        live.term->write("\n");
        return false;
    }
    return true;
}

// Counts an answer in a live drill and moves the speed by it.
void countAnswer(bool right, Course::DrillSession* d, Course::SpeedRule* speed) {
    ++d->items;
    if (right) {
        ++d->right;
        speed->right();
    } else {
        speed->wrong();
    }
}

// Closes a live drill: its last and top speed and its length; the terminal
// and the sound are given back.
void finishLive(Live* live, const Course::SpeedRule& speed, Course::DrillSession* d) {
    d->endWpm = speed.wpm;
    d->topWpm = std::max(speed.top, speed.wpm);
    d->seconds = msSince(live->started) / 1000.0;
    live->term.reset();
    live->playback.reset();
}

int drill(const Context& c, const cli::Parser& p) {
    int status = 0;
    const auto group = countOption(p, "group", 1, 5, 1, &status);
    if (!group) return status;
    const auto count = countOption(p, "count", 1, 10000, 50, &status);
    if (!count) return status;
    const auto upAfter = countOption(p, "up-after", 1, 100, 3, &status);
    if (!upAfter) return status;
    double minutes = 0.0;
    if (p.has("minutes")) {
        std::string problem;
        const auto m = cli::decimal(p.value("minutes"), 0.5, 60, &problem);
        if (!m) return cli::badValue(p, kTool, "minutes", problem);
        minutes = *m;
    }
    Live live;
    if (const int s = openLive(c, p, &live); s != 0) return s;
    const Course::History& h = live.history;
    const int level = h.level();
    const Alphabet::Name alphabet = h.settings.alphabet;
    const std::string characters = Course::levelCharacters(level, alphabet);
    std::vector<const Course::DrillSession*> recent;
    for (const Course::DrillSession& d : h.drills) {
        if (d.kind == "drill" && d.alphabet == alphabet) recent.push_back(&d);
    }
    if (recent.size() > 10) recent.erase(recent.begin(), recent.end() - 10);
    std::vector<Course::DrillChar> results = Course::sumDrillChars(recent, characters);

    Course::SpeedRule speed;
    const Course::DrillSession* last = lastDrill(h, "drill");
    speed.wpm = std::clamp(last ? last->endWpm : h.settings.charWpm, Course::kDrillMinWpm,
                           Course::kDrillMaxWpm);
    speed.upAfter = static_cast<int>(*upAfter);
    Course::DrillSession d;
    d.started = live.startedIso;
    d.kind = "drill";
    d.level = level;
    d.alphabet = alphabet;
    d.groupLength = static_cast<int>(*group);
    d.startWpm = speed.wpm;
    for (const std::string& ch : Course::symbolsOf(characters))
        d.characters.push_back({ch, 0, 0, 0.0, 0});

    live.term->write(
        "drill: level " + std::to_string(level) + " (" + spaced(characters) + "), " +
        (minutes > 0 ? fixed(minutes, 1) + " minutes" : std::to_string(*count) + " sounds") +
        "; type what you hear, Esc ends\n");
    std::string error;
    bool failed = false;
    while ((minutes > 0 ? msSince(live.started) < minutes * 60000.0 : d.items < *count)) {
        const std::string answer = Course::pickGroup(characters, Course::drillWeights(results),
                                                     static_cast<int>(*group), live.random);
        const double wpm = speed.wpm;
        live.term->write(std::to_string(d.items + 1) + "  " + fixed(wpm, 0) + " wpm  ");
        Typed typed;
        Clock::time_point end;
        const std::vector<std::string> symbols = Course::symbolsOf(answer);
        const Asked a = play(live, promptSound(answer, wpm, h.settings.pitchHz, alphabet), &typed,
                             false, symbols.size(), &end, &error);
        if (!goesOn(a, live, &failed)) break;
        const bool right = typed.keys == symbols;
        countAnswer(right, &d, &speed);
        Clock::time_point from = end;
        double firstMs = 0.0;
        for (std::size_t k = 0; k < symbols.size(); ++k) {
            const double ms = std::max(
                0.0, std::chrono::duration<double, std::milli>(typed.when[k] - from).count());
            from = std::max(from, typed.when[k]);
            if (k == 0) firstMs = ms;
            for (Course::DrillChar& r : results) {
                if (r.character != symbols[k]) continue;
                ++r.sent;
                r.correct += typed.keys[k] == symbols[k];
                r.totalMs += ms;
                ++r.timed;
            }
            for (Course::DrillChar& r : d.characters) {
                if (r.character != symbols[k]) continue;
                ++r.sent;
                r.correct += typed.keys[k] == symbols[k];
                r.totalMs += ms;
                ++r.timed;
            }
        }
        live.term->write(std::string(right ? "  right" : "  wrong: " + answer) + "  " +
                         fixed(firstMs / 1000.0, 2) + " s\n");
    }
    finishLive(&live, speed, &d);
    std::erase_if(d.characters, [](const Course::DrillChar& x) { return x.sent == 0; });
    if (failed) {
        error += d.items > 0 ? "; the drill so far was stored" : "";
        if (d.items > 0) {
            std::string e2;
            if (!storeDrill(c, &d, &e2)) error += " (" + e2 + ")";
        }
        return cli::fail(kTool, error);
    }
    if (d.items == 0)
        return print("drill ended before the first answer; nothing was stored\n") ? 0
                                                                                  : cli::kBadInput;
    if (!storeDrill(c, &d, &error)) return cli::fail(kTool, error);
    std::string out =
        "drill " + std::to_string(d.id) + ": " + std::to_string(d.right) + " of " +
        std::to_string(d.items) + " right (" +
        fixed(100.0 * static_cast<double>(d.right) / static_cast<double>(d.items), 1) + " %), " +
        fixed(d.startWpm, 0) + " to " + fixed(d.endWpm, 0) + " wpm (top " + fixed(d.topWpm, 0) +
        ")\n";
    for (const Course::DrillChar& x : d.characters) {
        out += "  " + x.character + "  " + std::to_string(x.correct) + "/" +
               std::to_string(x.sent) + "  " +
               fixed(x.timed > 0 ? x.totalMs / static_cast<double>(x.timed) / 1000.0 : 0.0, 2) +
               " s\n";
    }
    return print(out) ? 0 : cli::kBadInput;
}

int calls(const Context& c, const cli::Parser& p) {
    int status = 0;
    const auto count = countOption(p, "count", 1, 1000, 50, &status);
    if (!count) return status;
    Live live;
    if (const int s = openLive(c, p, &live); s != 0) return s;
    const Course::History& h = live.history;
    Course::SpeedRule speed;
    speed.wpm = std::clamp(h.settings.charWpm, Course::kDrillMinWpm, Course::kDrillMaxWpm);
    speed.upAfter = 1;
    Course::DrillSession d;
    d.started = live.startedIso;
    d.kind = "calls";
    d.level = h.level();
    d.groupLength = 0;
    d.startWpm = speed.wpm;
    Practice::CallsignGenerator calls(*count, live.random());
    live.term->write("calls: " + std::to_string(*count) +
                     " calls, each played once; type it and Enter, Esc ends\n");
    std::string error;
    std::string call;
    bool failed = false;
    while (calls.next(call)) {
        const double wpm = speed.wpm;
        char head[40];
        std::snprintf(head, sizeof head, "%2lld  %2.0f wpm  ", static_cast<long long>(d.items + 1),
                      wpm);
        live.term->write(head);
        Typed typed;
        Clock::time_point end;
        const Asked a = play(live, promptSound(call, wpm, h.settings.pitchHz, Alphabet::kDefault),
                             &typed, true, call.size(), &end, &error);
        if (!goesOn(a, live, &failed)) break;
        const bool right = typed.text == call;
        countAnswer(right, &d, &speed);
        const double points = right ? Course::callPoints(call, wpm) : 0.0;
        d.score += points;
        const std::string pad(typed.text.size() < 10 ? 10 - typed.text.size() : 0, ' ');
        live.term->write(pad + (right ? "right  +" + fixed(points, 1) : "wrong: " + call) +
                         "  score " + fixed(d.score, 1) + "\n");
    }
    finishLive(&live, speed, &d);
    if (failed) return cli::fail(kTool, error + "; the run was not stored");
    if (d.items < *count) {
        return print("run ended after " + std::to_string(d.items) + " of " +
                     std::to_string(*count) +
                     " calls; a run counts only whole, nothing was stored\n")
                   ? 0
                   : cli::kBadInput;
    }
    if (!storeDrill(c, &d, &error)) return cli::fail(kTool, error);
    int rank = 1;
    for (const Course::DrillSession& x : h.drills) {
        if (x.kind == "calls" && x.items == d.items && x.score > d.score) ++rank;
    }
    return print("run " + std::to_string(d.id) + ": score " + fixed(d.score, 1) + ", " +
                 std::to_string(d.right) + " of " + std::to_string(d.items) + " right, " +
                 fixed(d.startWpm, 0) + " to " + fixed(d.endWpm, 0) + " wpm (top " +
                 fixed(d.topWpm, 0) + "); #" + std::to_string(rank) + " of your runs of " +
                 std::to_string(d.items) + " calls\n")
               ? 0
               : cli::kBadInput;
}

// ---- a copy scored: shared by the lesson's score and the sending drill ------

// The figures, both aligned texts with the errors marked, and each character
// copied wrong with what it was copied as.
std::string scoredText(const Course::Scored& scored, bool colour) {
    const Practice::Alignment& a = scored.alignment;
    const std::int64_t errors = a.errors();
    std::string out =
        fixed(scored.accuracy, 1) + " % (" + std::to_string(errors) +
        (errors == 1 ? " error in " : " errors in ") + std::to_string(scored.sentCharacters) +
        " characters: " + std::to_string(a.substitutions) + " substituted, " +
        std::to_string(a.omissions) + " missed, " + std::to_string(a.insertions) + " extra)\n\n";
    out += alignedLines(a, colour);
    bool header = false;
    for (const Course::CharCount& x : scored.characters) {
        if (x.correct == x.sent) continue;
        if (!header) out += "characters with errors:\n";
        header = true;
        std::string line = "  " + x.character + "  " + std::to_string(x.correct) + " of " +
                           std::to_string(x.sent) + " right";
        std::string as;
        for (const Course::ConfusionCount& f : scored.confusions) {
            if (f.sent != x.character) continue;
            as += std::string(as.empty() ? "" : ", ") +
                  (f.copied.empty() ? std::string("missed") : "as " + f.copied) + " " +
                  std::to_string(f.count) + "x";
        }
        out += line + (as.empty() ? "" : " (" + as + ")") + "\n";
    }
    if (header) out += "\n";
    return out;
}

// The same as JSON members (after others: each starts with a comma).
std::string scoredJson(const Course::Scored& scored) {
    const Practice::Alignment& a = scored.alignment;
    std::string out;
    out += ",\"sent_characters\":" + std::to_string(scored.sentCharacters);
    out += ",\"errors\":" + std::to_string(a.errors());
    out += ",\"substitutions\":" + std::to_string(a.substitutions);
    out += ",\"omissions\":" + std::to_string(a.omissions);
    out += ",\"insertions\":" + std::to_string(a.insertions);
    std::string sent;
    std::string got;
    for (std::size_t k = 0; k < a.sent.size(); ++k) {
        sent += shown(a.sent[k]);
        got += shown(a.copy[k]);
    }
    out += ",\"aligned\":{\"sent\":" + jsonString(sent) + ",\"copy\":" + jsonString(got) + "}";
    out += ",\"per_character\":[";
    for (std::size_t k = 0; k < scored.characters.size(); ++k) {
        const Course::CharCount& x = scored.characters[k];
        out += std::string(k ? "," : "") + "{\"character\":" + jsonString(x.character) +
               ",\"sent\":" + std::to_string(x.sent) + ",\"correct\":" + std::to_string(x.correct) +
               ",\"accuracy\":" + jsonNumber(Course::accuracyOf(x.sent, x.correct)) + "}";
    }
    out += "],\"confusions\":[";
    for (std::size_t k = 0; k < scored.confusions.size(); ++k) {
        const Course::ConfusionCount& x = scored.confusions[k];
        out += std::string(k ? "," : "") + "{\"sent\":" + jsonString(x.sent) +
               ",\"copied\":" + jsonString(x.copied) + ",\"count\":" + std::to_string(x.count) +
               "}";
    }
    return out + "]";
}

int noLessonWaiting() {
    return cli::fail(kTool,
                     "no lesson is waiting to be scored; allowed: a copy of a lesson made "
                     "first with: " +
                         std::string(kNextLesson));
}

int score(const Context& c, const cli::Parser& p) {
    const auto& args = p.arguments();
    if (args.size() != 2 || args[1].empty()) {
        return cli::fail(kTool,
                         "score needs the copy; allowed: morvik-course score COPY.txt (- "
                         "for standard input)");
    }
    std::string copy;
    std::string error;
    if (!cli::readInput(args[1], kMaxCopyBytes, &copy, &error)) {
        return cli::fail(kTool, error + "; allowed: a readable text file or -");
    }
    const std::u32string typed = Practice::scoringText(copy);
    if (typed.empty()) {
        return cli::fail(kTool, (args[1] == "-" ? std::string("standard input") : args[1]) +
                                    " holds no text; allowed: the copy of the lesson as typed");
    }
    // A learner with no profile has no lesson waiting: nothing is created.
    if (::access(c.path.c_str(), F_OK) != 0 && errno == ENOENT) return noLessonWaiting();
    Course::Profile profile;
    Course::History h;
    if (!openToChange(c, &profile, &h, &error)) return cli::fail(kTool, error);
    for (const Course::ScoreRecord& r : h.scores) {
        if (Practice::scoringText(r.copy) == typed) {
            profile.rollback();
            return cli::fail(kTool, "this copy was scored already (lesson " +
                                        std::to_string(r.lessonId) + ", " + fixed(r.accuracy, 1) +
                                        " %); allowed: the copy of a lesson not scored yet");
        }
    }
    const Course::Lesson* waiting = h.waiting();
    if (waiting == nullptr) {
        profile.rollback();
        return cli::fail(kTool,
                         "no lesson is waiting to be scored; allowed: a copy of a lesson "
                         "made first with: " +
                             std::string(kNextLesson));
    }
    // The lesson counts for its own alphabet's level (the alphabet set may
    // have changed since it was made).
    const Alphabet::Name alphabet = waiting->settings.alphabet;
    const Course::Scored scored = Course::scoreCopy(waiting->text, copy, alphabet);
    Course::ScoreRecord r;
    r.lessonId = waiting->id;
    r.scored = isoNow();
    r.copy = copy;
    r.sentCharacters = scored.sentCharacters;
    r.errors = scored.alignment.errors();
    r.substitutions = scored.alignment.substitutions;
    r.omissions = scored.alignment.omissions;
    r.insertions = scored.alignment.insertions;
    r.accuracy = scored.accuracy;
    r.passMark = h.settings.passMark;
    r.passed = Course::passes(r.sentCharacters, r.errors, r.passMark);
    r.levelBefore = h.levelIn(alphabet);
    r.levelAfter = Course::levelAfter(r.levelBefore, waiting->level, r.passed, alphabet);
    r.characters = scored.characters;
    r.confusions = scored.confusions;
    if (!profile.addScore(r, &error) ||
        (r.levelAfter != r.levelBefore &&
         !profile.addLevel({r.scored, r.levelAfter, "passed", alphabet}, &error)) ||
        !profile.commit(&error)) {
        profile.rollback();
        return cli::fail(kTool, error);
    }

    std::string out;
    if (c.json) {
        out += "{\"lesson\":" + std::to_string(r.lessonId);
        out += ",\"accuracy\":" + jsonNumber(r.accuracy);
        out += ",\"pass\":" + std::string(r.passed ? "true" : "false");
        out += ",\"pass_mark\":" + jsonNumber(r.passMark);
        out += ",\"level_before\":" + std::to_string(r.levelBefore);
        out += ",\"level_after\":" + std::to_string(r.levelAfter);
        out += ",\"characters\":" + jsonString(Course::levelCharacters(r.levelAfter, alphabet));
        out += scoredJson(scored) + "}\n";
    } else {
        const char* noColour = std::getenv("NO_COLOR");
        const bool colour = ::isatty(1) == 1 && (noColour == nullptr || *noColour == '\0');
        out += "lesson " + std::to_string(r.lessonId) + ": " + scoredText(scored, colour);
        if (r.passed) {
            out += "A pass (" + fixed(r.passMark, 0) + " % passes). ";
            if (r.levelAfter != r.levelBefore) {
                out += Course::newCharacter(r.levelAfter, alphabet) +
                       " joins: " + levelLine(r.levelAfter, alphabet) + ".\n";
            } else {
                out += "Level " + std::to_string(r.levelBefore) + " stays.\n";
            }
        } else {
            out += "Not yet a pass (" + fixed(r.passMark, 0) + " % passes): level " +
                   std::to_string(r.levelAfter) + " again, with new groups.\n";
        }
        out += "Next lesson: " + std::string(kNextLesson) + "\n";
    }
    if (!print(out)) return cli::kBadInput;
    return r.passed ? 0 : 1;
}

// ---- the drills in stats -----------------------------------------------------

// The last `n` sessions of a kind (skipping the `skip` newest), oldest first.
std::vector<const Course::DrillSession*> lastDrills(const Course::History& h,
                                                    const std::string& kind, std::int64_t n,
                                                    std::int64_t skip = 0) {
    std::vector<const Course::DrillSession*> all;
    for (const Course::DrillSession& d : h.drills) {
        if (d.kind == kind) all.push_back(&d);
    }
    const auto count = static_cast<std::int64_t>(all.size());
    const std::int64_t end = std::max<std::int64_t>(0, count - skip);
    const std::int64_t begin = std::max<std::int64_t>(0, end - n);
    return {all.begin() + begin, all.begin() + end};
}

// The best callsign runs, the highest score first.
std::vector<const Course::DrillSession*> bestRuns(const Course::History& h, std::size_t n) {
    std::vector<const Course::DrillSession*> runs = lastDrills(h, "calls", 1 << 30);
    std::stable_sort(runs.begin(), runs.end(),
                     [](const auto* a, const auto* b) { return a->score > b->score; });
    if (runs.size() > n) runs.resize(n);
    return runs;
}

double meanSeconds(const Course::DrillChar& x) {
    return x.timed > 0 ? x.totalMs / static_cast<double>(x.timed) / 1000.0 : 0.0;
}

// Every character of the alphabet set, in its Koch order.
std::string allCharacters(const Course::History& h) {
    const Alphabet::Name a = h.settings.alphabet;
    return Course::levelCharacters(Course::lastLevel(a), a);
}

// The sending drills in stats (defined with the drill).
std::string sendingText(const Course::History& h, std::int64_t last);
std::string sendingJson(const Course::History& h, std::int64_t last);

// The first `n` sessions of a kind, oldest first.
std::vector<const Course::DrillSession*> firstDrills(const Course::History& h,
                                                     const std::string& kind, std::int64_t n) {
    std::vector<const Course::DrillSession*> out;
    for (const Course::DrillSession& d : h.drills) {
        if (d.kind == kind && static_cast<std::int64_t>(out.size()) < n) out.push_back(&d);
    }
    return out;
}

// The recognition drills week by week (ISO weeks, as 2026-W50): sessions,
// answers, right answers and the response times.
struct Week {
    std::string name;
    std::int64_t drills = 0;
    Course::DrillChar all;  // every character together
};

std::vector<Week> drillWeeks(const Course::History& h) {
    std::vector<Week> weeks;
    for (const Course::DrillSession& d : h.drills) {
        if (d.kind != "drill") continue;
        std::tm t{};
        char name[16] = "?";
        if (::strptime(d.started.c_str(), "%Y-%m-%dT%H:%M:%SZ", &t) != nullptr)
            std::strftime(name, sizeof name, "%G-W%V", &t);
        if (weeks.empty() || weeks.back().name != name) weeks.push_back({name, 0, {}});
        Week& w = weeks.back();
        ++w.drills;
        for (const Course::DrillChar& x : d.characters) {
            w.all.sent += x.sent;
            w.all.correct += x.correct;
            w.all.totalMs += x.totalMs;
            w.all.timed += x.timed;
        }
    }
    return weeks;
}

std::string drillText(const Course::History& h, std::int64_t last) {
    std::string out;
    const auto recent = lastDrills(h, "drill", last);
    if (!recent.empty()) {
        const std::string characters = allCharacters(h);
        const auto now = Course::sumDrillChars(recent, characters);
        const auto before = Course::sumDrillChars(lastDrills(h, "drill", last, last), characters);
        const auto first = Course::sumDrillChars(firstDrills(h, "drill", last), characters);
        // The first drills are others than the last: there were more.
        const bool older = lastDrills(h, "drill", last + 1).size() > recent.size();
        out += "\nrecognition over the last " + std::to_string(recent.size()) +
               " drills (response time; change from the drills before" +
               (older ? "; in the first " + std::to_string(last) + " drills" : std::string()) +
               "):\n";
        for (std::size_t k = 0; k < now.size(); ++k) {
            const Course::DrillChar& x = now[k];
            if (x.sent == 0) continue;
            std::string line = "  " + x.character + "  " + fixed(meanSeconds(x), 2) + " s  " +
                               fixed(Course::accuracyOf(x.sent, x.correct), 1) + " % of " +
                               std::to_string(x.sent);
            if (before[k].timed > 0) {
                const double d = meanSeconds(x) - meanSeconds(before[k]);
                line += "  (" + std::string(d >= 0 ? "+" : "") + fixed(d, 2) + " s)";
            }
            if (older && first[k].timed > 0)
                line += "  first " + fixed(meanSeconds(first[k]), 2) + " s";
            out += line + "\n";
        }
        out += "drill speed now: " + fixed(recent.back()->endWpm, 0) + " wpm\n";
        const std::vector<Week> weeks = drillWeeks(h);
        if (weeks.size() > 1) {
            out += "recognition week by week (mean response time, accuracy):\n";
            for (const Week& w : weeks) {
                out += "  " + w.name + "  " + fixed(meanSeconds(w.all), 2) + " s  " +
                       fixed(Course::accuracyOf(w.all.sent, w.all.correct), 1) + " % of " +
                       std::to_string(w.all.sent) + " in " + std::to_string(w.drills) +
                       (w.drills == 1 ? " drill\n" : " drills\n");
            }
        }
    }
    out += sendingText(h, last);
    const auto best = bestRuns(h, 5);
    if (!best.empty()) {
        out += "\nbest callsign runs:\n";
        for (const Course::DrillSession* r : best) {
            char line[160];
            std::snprintf(line, sizeof line, "  %7.1f  %-10.10s  %lld/%lld right, top %.0f wpm\n",
                          r->score, r->started.c_str(), static_cast<long long>(r->right),
                          static_cast<long long>(r->items), r->topWpm);
            out += line;
        }
    }
    return out;
}

std::string drillJson(const Course::History& h, std::int64_t last) {
    const auto recent = lastDrills(h, "drill", last);
    const auto now = Course::sumDrillChars(recent, allCharacters(h));
    const auto early = Course::sumDrillChars(firstDrills(h, "drill", last), allCharacters(h));
    std::string out = ",\"drills\":{\"sessions\":" + std::to_string(recent.size()) +
                      ",\"wpm\":" + (recent.empty() ? "null" : jsonNumber(recent.back()->endWpm)) +
                      ",\"per_character\":[";
    bool first = true;
    for (std::size_t k = 0; k < now.size(); ++k) {
        const Course::DrillChar& x = now[k];
        if (x.sent == 0) continue;
        out += std::string(first ? "" : ",") + "{\"character\":" + jsonString(x.character) +
               ",\"sent\":" + std::to_string(x.sent) + ",\"correct\":" + std::to_string(x.correct) +
               ",\"seconds\":" + jsonNumber(meanSeconds(x)) + ",\"first_seconds\":" +
               (early[k].timed > 0 ? jsonNumber(meanSeconds(early[k])) : "null") + "}";
        first = false;
    }
    out += "],\"weeks\":[";
    first = true;
    for (const Week& w : drillWeeks(h)) {
        out += std::string(first ? "" : ",") + "{\"week\":" + jsonString(w.name) +
               ",\"drills\":" + std::to_string(w.drills) +
               ",\"answers\":" + std::to_string(w.all.sent) +
               ",\"correct\":" + std::to_string(w.all.correct) +
               ",\"seconds\":" + (w.all.timed > 0 ? jsonNumber(meanSeconds(w.all)) : "null") + "}";
        first = false;
    }
    out += "]},\"best_call_runs\":[";
    first = true;
    for (const Course::DrillSession* r : bestRuns(h, 5)) {
        out += std::string(first ? "" : ",") + "{\"score\":" + jsonNumber(r->score) +
               ",\"started\":" + jsonString(r->started) + ",\"calls\":" + std::to_string(r->items) +
               ",\"right\":" + std::to_string(r->right) + ",\"top_wpm\":" + jsonNumber(r->topWpm) +
               "}";
        first = false;
    }
    return out + "]" + sendingJson(h, last);
}

// ---- the sending drill: the learner keys, the tool listens -------------------

// After the text's length at the learner's speed (and half again), this long
// more before a sending drill ends by itself.
constexpr double kSendGraceSeconds = 10.0;
constexpr int kSendBlockMs = 20;

// A key decoder on a serial port, as the trainer's Tx drill reads one: 1200
// baud, 8 data bits, no parity, one stop bit, raw. -1 with `error` set.
int openKeyDecoder(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = "--port: cannot open " + path + ": " + std::strerror(errno) +
                 "; allowed: a serial port with a key decoder (1200 baud, 8N1)";
        return -1;
    }
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        *error = "--port: " + path + " is not a serial port (" + std::strerror(errno) +
                 "); allowed: a serial port with a key decoder (1200 baud, 8N1)";
        ::close(fd);
        return -1;
    }
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B1200);
    ::cfsetospeed(&t, B1200);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        *error = "--port: cannot set " + path + " to 1200 baud 8N1: " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    ::tcflush(fd, TCIFLUSH);  // what came before the drill is not the learner's
    return fd;
}

// The characters a key decoder sent: a line break is a word gap, other
// control bytes are dropped.
std::string keyedText(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n' || c == '\t') {
            out += ' ';
        } else if (b >= 0x20 && b != 0x7F) {
            out += c;
        }
    }
    return out;
}

// The decoder reads Latin (with the national letters); in another alphabet
// each character it read is read again by its code (Latin A, .-, is
// Cyrillic А; Ä, .-.-, is Я).
std::string readIn(std::string_view latin, Alphabet::Name alphabet) {
    if (alphabet == Alphabet::Name::Latin) return std::string(latin);
    std::string out;
    for (const char32_t c : Practice::decodeUtf8(latin)) {
        const std::string ch = Practice::utf8Of(c);
        const auto entry = Alphabet::find(ch, Alphabet::Name::Latin);
        const auto symbol = entry ? Alphabet::decode(entry->code, alphabet) : std::nullopt;
        out += symbol ? symbol->text : ch;
    }
    return out;
}

Course::SendFist sendFistOf(const Listen::Fist& f) {
    Course::SendFist out;
    out.dotMs = f.dotMs;
    out.dashMs = f.dashMs;
    out.elementGapMs = f.elementGapMs;
    out.characterGapMs = f.characterGapMs;
    out.wordGapMs = f.wordGapMs;
    out.dots = f.dots;
    out.dashes = f.dashes;
    out.elementGaps = f.elementGaps;
    out.characterGaps = f.characterGaps;
    out.wordGaps = f.wordGaps;
    return out;
}

// A fist beside standard timing, one line; empty when nothing was measured.
std::string fistLine(const Course::SendFist& f) {
    const Course::FistFigures x = Course::fistFigures(f);
    if (!x.wpm) return {};
    auto figure = [](const std::optional<double>& v, const char* what, int standard) {
        return std::string(what) + " " + (v ? fixed(*v, 1) : std::string("-")) + " (" +
               std::to_string(standard) + ")";
    };
    return fixed(*x.wpm, 1) + " wpm; in its dots (standard timing in brackets):\n  " +
           figure(x.dashDots, "dash", 3) + ", " + figure(x.elementGapDots, "element gap", 1) +
           ", " + figure(x.characterGapDots, "character gap", 3) + ", " +
           figure(x.wordGapDots, "word gap", 7);
}

std::string fistJson(const std::optional<Course::SendFist>& f) {
    if (!f) return "null";
    const Course::FistFigures x = Course::fistFigures(*f);
    auto number = [](const std::optional<double>& v) { return v ? jsonNumber(*v) : "null"; };
    return "{\"wpm\":" + number(x.wpm) + ",\"dash_dots\":" + number(x.dashDots) +
           ",\"element_gap_dots\":" + number(x.elementGapDots) +
           ",\"character_gap_dots\":" + number(x.characterGapDots) +
           ",\"word_gap_dots\":" + number(x.wordGapDots) + ",\"dots\":" + std::to_string(f->dots) +
           ",\"dashes\":" + std::to_string(f->dashes) + "}";
}

// A text cut into lines of at most kLineWidth columns at its word gaps,
// each line indented by two.
std::string wrapped(const std::string& text) {
    std::string out;
    std::string line;
    std::size_t width = 0;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        const std::size_t columns = Practice::decodeUtf8(word).size();
        if (width > 0 && width + 1 + columns > kLineWidth) {
            out += "  " + line + "\n";
            line.clear();
            width = 0;
        }
        line += (width > 0 ? " " : "") + word;
        width += (width > 0 ? 1 : 0) + columns;
        at = end + 1;
    }
    if (!line.empty()) out += "  " + line + "\n";
    return out;
}

int send(const Context& c, const cli::Parser& p) {
    int status = 0;
    const auto groups = countOption(p, "groups", 1, 100, 10, &status);
    if (!groups) return status;
    if (p.has("input") && p.has("port")) {
        return cli::fail(kTool,
                         "--input and --port go not together; allowed: one of them (or neither: "
                         "the default sound input)");
    }
    if (p.has("port") && p.value("port").empty()) {
        return cli::fail(kTool,
                         "--port: the path is empty; allowed: a serial port such as "
                         "/dev/ttyUSB0");
    }
    const auto seed = seedOf(p, &status);
    if (!seed) return status;
    std::string error;
    Course::History h;
    if (!readHistory(c, &h, &error)) return cli::fail(kTool, error);
    const Course::Settings& s = h.settings;
    const int level = h.level();
    const Alphabet::Name alphabet = s.alphabet;
    const std::string characters = Course::levelCharacters(level, alphabet);
    std::vector<Course::CharCount> recent;
    for (const Course::DrillChar& x :
         Course::sumDrillChars(lastDrills(h, "send", kDefaultLast), characters)) {
        recent.push_back({x.character, x.sent, x.correct});
    }
    const std::string weak = Course::weakest(level, recent, alphabet);
    const std::string text =
        Course::lessonText(level, weak, s.groupLength, *groups, *seed, alphabet);
    const double textSeconds = static_cast<double>(sampleCount(
                                   keyerOf(s.charWpm, s.overallWpm, s.pitchHz, s.alphabet), text)) /
                               kRate;
    const double limitSeconds = 1.5 * textSeconds + kSendGraceSeconds;

    // The input first (a missing one ends it before the terminal changes).
    std::optional<LiveAudio::Capture> capture;
    int port = -1;
    std::string from;
    if (p.has("port")) {
        port = openKeyDecoder(p.value("port"), &error);
        if (port < 0) return cli::fail(kTool, error);
        from = "the key decoder on " + p.value("port");
    } else {
        LiveAudio::CaptureSettings settings;
        settings.application = kTool;
        settings.stream = "Morse keyed by the learner";
        settings.sampleRate = kRate;
        settings.source = p.has("input") ? p.value("input") : "";
        settings.fragmentMs = kSendBlockMs;
        auto opened = LiveAudio::Capture::open(settings);
        if (!opened) {
            std::string line = "--input: " + opened.error().message + "; nothing was stored";
            if (opened.error().kind == LiveAudio::ErrorKind::NoServer)
                line += "; allowed: a running sound server (PulseAudio or PipeWire), or --port";
            if (opened.error().kind == LiveAudio::ErrorKind::NoSuchDevice)
                line += "; allowed: a source that pactl list sources short lists";
            return cli::fail(kTool, line);
        }
        capture = std::move(*opened);
        from = settings.source.empty() ? std::string("the default sound input")
                                       : "the sound input " + settings.source;
    }
    struct PortCloser {
        int fd;
        ~PortCloser() {
            if (fd >= 0) ::close(fd);
        }
    } portCloser{port};
    cli::RawTerminal::Options options;
    auto term = cli::RawTerminal::open(options, &error);
    if (!term) {
        return cli::fail(kTool, error + "; allowed: a drill runs in a terminal (ssh and tmux too)");
    }

    Listen::Settings listening;
    listening.sampleRate = kRate;
    listening.startWpm = std::clamp(s.charWpm, Listen::kMinWpm, Listen::kMaxWpm);
    Listen::Decoder decoder(listening);
    term->write("send: level " + std::to_string(level) + " (" + spaced(characters) + "), " +
                std::to_string(*groups) + (*groups == 1 ? " group" : " groups") +
                "; key this text, Enter or q ends:\n" + wrapped(text));
    term->write("listening to " + from + "\nheard: ");
    const Clock::time_point started = Clock::now();
    const std::string startedIso = isoNow();
    std::optional<Clock::time_point> firstHeard;
    std::string heard;
    bool closed = false;
    bool timedOut = false;
    std::vector<std::int16_t> block(static_cast<std::size_t>(kRate * kSendBlockMs / 1000));
    auto hear = [&](const std::string& piece) {
        if (piece.empty()) return;
        if (!firstHeard) firstHeard = Clock::now();
        heard += piece;
        std::string shownPiece = piece;
        std::replace(shownPiece.begin(), shownPiece.end(), '\n', ' ');
        term->write(shownPiece);
    };
    for (;;) {
        const Clock::time_point since = firstHeard ? *firstHeard : started;
        if (std::chrono::duration<double>(Clock::now() - since).count() > limitSeconds) {
            timedOut = true;
            break;
        }
        if (capture) {
            if (const auto e = capture->read(block)) {
                term.reset();
                return cli::fail(kTool, "cannot listen: " + e->message + "; nothing was stored");
            }
            decoder.feed(block.data(), block.size());
            hear(readIn(decoder.take(), alphabet));
        } else {
            pollfd pf{port, POLLIN, 0};
            if (::poll(&pf, 1, kSendBlockMs) > 0) {
                char bytes[256];
                const ssize_t n = ::read(port, bytes, sizeof bytes);
                if (n > 0) {
                    hear(keyedText(std::string_view(bytes, static_cast<std::size_t>(n))));
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    // The decoder was unplugged (or its other end closed):
                    // what it sent is scored.
                    break;
                }
            }
        }
        const cli::Key k = term->readKey(0);
        if (k.kind == cli::Key::Kind::Closed) {
            closed = true;
            break;
        }
        if (k.kind == cli::Key::Kind::Enter || k.kind == cli::Key::Kind::Escape ||
            (k.kind == cli::Key::Kind::Char && (k.text == "q" || k.text == "Q"))) {
            break;
        }
    }
    if (capture) {
        decoder.finish();
        hear(readIn(decoder.take(), alphabet));
    }
    term->write(timedOut ? "\n(time is up)\n" : "\n");
    term.reset();
    capture.reset();
    if (closed) return cli::fail(kTool, "the terminal went away; the drill was not stored");
    // A word gap or a line break after the last character is no character.
    heard.erase(0, std::min(heard.size(), heard.find_first_not_of(" \n")));
    heard.erase(heard.find_last_not_of(" \n") + 1);
    if (Practice::scoringText(heard).empty()) {
        return print("nothing was heard from " + from +
                     "; nothing was stored (is it the right input? morvik-course send --input "
                     "NAME, see pactl list sources short; or --port PATH)\n")
                   ? 1
                   : cli::kBadInput;
    }

    const Course::Scored scored = Course::scoreCopy(text, heard, alphabet);
    Course::DrillSession d;
    d.started = startedIso;
    d.kind = "send";
    d.level = level;
    d.alphabet = alphabet;
    d.groupLength = s.groupLength;
    d.items = scored.sentCharacters;
    d.right = std::max<std::int64_t>(0, scored.sentCharacters - scored.alignment.errors());
    d.startWpm = s.charWpm;
    d.seconds = msSince(started) / 1000.0;
    d.score = scored.accuracy;
    for (const Course::CharCount& x : scored.characters)
        d.characters.push_back({x.character, x.sent, x.correct, 0.0, 0});
    if (port < 0) {
        const Course::SendFist f = sendFistOf(decoder.fist());
        if (f.dots > 0) d.fist = f;
    }
    const Course::FistFigures figures =
        d.fist ? Course::fistFigures(*d.fist) : Course::FistFigures{};
    d.endWpm = figures.wpm.value_or(0.0);
    d.topWpm = d.endWpm;
    if (!storeDrill(c, &d, &error)) return cli::fail(kTool, error);

    std::string out;
    if (c.json) {
        out += "{\"send\":" + std::to_string(d.id) + ",\"level\":" + std::to_string(level) +
               ",\"text\":" + jsonString(text) + ",\"heard\":" + jsonString(heard) +
               ",\"accuracy\":" + jsonNumber(scored.accuracy) + scoredJson(scored) +
               ",\"fist\":" + fistJson(d.fist) + "}\n";
    } else {
        const char* noColour = std::getenv("NO_COLOR");
        const bool colour = ::isatty(1) == 1 && (noColour == nullptr || *noColour == '\0');
        out += "send " + std::to_string(d.id) + ": " + scoredText(scored, colour);
        const std::string fist = d.fist ? fistLine(*d.fist) : std::string();
        out += fist.empty() ? "fist: not measured (a key decoder sends characters only)\n"
                            : "fist: " + fist + "\n";
    }
    return print(out) ? 0 : cli::kBadInput;
}

// The sending drills of `sessions` together: characters sent and right.
std::pair<std::int64_t, std::int64_t> sentAndRight(
    const std::vector<const Course::DrillSession*>& sessions) {
    std::int64_t sent = 0;
    std::int64_t right = 0;
    for (const Course::DrillSession* d : sessions) {
        sent += d->items;
        right += d->right;
    }
    return {sent, right};
}

std::string sendingText(const Course::History& h, std::int64_t last) {
    const auto recent = lastDrills(h, "send", last);
    if (recent.empty()) return {};
    const auto [sent, right] = sentAndRight(recent);
    std::string out = "\nsending over the last " + std::to_string(recent.size()) +
                      (recent.size() == 1 ? " drill: " : " drills: ") +
                      fixed(Course::accuracyOf(sent, right), 1) + " % of " + std::to_string(sent) +
                      " characters (first " + fixed(recent.front()->score, 1) + " %, last " +
                      fixed(recent.back()->score, 1) + " %)\n";
    for (const Course::DrillChar& x : Course::sumDrillChars(recent, allCharacters(h))) {
        if (x.sent == 0) continue;
        out += "  " + x.character + "  " + fixed(Course::accuracyOf(x.sent, x.correct), 1) +
               " % of " + std::to_string(x.sent) + "\n";
    }
    const std::string fist = fistLine(Course::sumFists(recent));
    if (!fist.empty()) out += "fist: " + fist + "\n";
    return out;
}

std::string sendingJson(const Course::History& h, std::int64_t last) {
    const auto recent = lastDrills(h, "send", last);
    const auto [sent, right] = sentAndRight(recent);
    std::string out = ",\"sending\":{\"sessions\":" + std::to_string(recent.size()) +
                      ",\"characters\":" + std::to_string(sent) + ",\"accuracy\":" +
                      (recent.empty() ? "null" : jsonNumber(Course::accuracyOf(sent, right))) +
                      ",\"per_character\":[";
    bool first = true;
    for (const Course::DrillChar& x : Course::sumDrillChars(recent, allCharacters(h))) {
        if (x.sent == 0) continue;
        out += std::string(first ? "" : ",") + "{\"character\":" + jsonString(x.character) +
               ",\"sent\":" + std::to_string(x.sent) + ",\"correct\":" + std::to_string(x.correct) +
               ",\"accuracy\":" + jsonNumber(Course::accuracyOf(x.sent, x.correct)) + "}";
        first = false;
    }
    const Course::SendFist fist = Course::sumFists(recent);
    return out + "],\"fist\":" + fistJson(fist.dots > 0 ? std::optional(fist) : std::nullopt) + "}";
}

int stats(const Context& c, const cli::Parser& p) {
    std::int64_t last = kDefaultLast;
    if (p.has("last")) {
        std::string problem;
        const auto n = cli::integer(p.value("last"), 1, 1000, &problem);
        if (!n) return cli::badValue(p, kTool, "last", problem);
        last = *n;
    }
    if (p.has("chart") && p.value("chart").empty()) {
        return cli::fail(kTool, "--chart: the file name is empty; allowed: FILE.png or FILE.svg");
    }
    Course::History h;
    std::string error;
    if (!readHistory(c, &h, &error)) return cli::fail(kTool, error);
    const int level = h.level();
    const Alphabet::Name alphabet = h.settings.alphabet;
    const std::string characters = Course::levelCharacters(level, alphabet);
    const std::vector<Course::CharCount> now = recentCounts(h, last, characters);
    const std::vector<Course::CharCount> before = recentCounts(h, last, characters, last);
    std::vector<std::vector<Course::ConfusionCount>> confusionLessons;
    for (const Course::ScoreRecord* s : lastScores(h, last))
        confusionLessons.push_back(s->confusions);
    const auto confused = Course::sumConfusions(confusionLessons, 5, alphabet);
    const std::string weak = Course::weakest(level, now, alphabet);
    std::string since;
    if (!h.levels.empty()) {
        since = h.levels.back().when;
    } else if (!h.lessons.empty()) {
        since = h.lessons.front().created;
    }
    const std::int64_t days = daysSince(since);

    if (p.has("chart")) {
        Course::ChartData d;
        d.title = "Koch course: level " + std::to_string(level) + ", " +
                  std::to_string(h.scores.size()) + " lessons scored";
        d.passMark = h.settings.passMark;
        for (const Course::ScoreRecord& s : h.scores) {
            const Course::Lesson* l = lessonById(h, s.lessonId);
            d.lessons.push_back({s.accuracy, l ? l->level : s.levelBefore});
        }
        for (const Course::CharCount& x : now) {
            d.bars.push_back({x.character, Course::accuracyOf(x.sent, x.correct), x.sent > 0});
        }
        const bool drawn = Course::drawChart(d, p.value("chart"), &error);
        Course::releaseChartFonts();
        if (!drawn) return cli::fail(kTool, "--chart: " + error);
    }

    std::string out;
    if (c.json) {
        out += "{\"level\":" + std::to_string(level);
        out += ",\"characters\":" + jsonString(characters);
        out += ",\"alphabet\":" + jsonString(Alphabet::nameOf(alphabet));
        out += ",\"new_character\":" + jsonString(Course::newCharacter(level, alphabet));
        out += ",\"days_at_level\":" + std::to_string(days);
        out += ",\"lessons_made\":" + std::to_string(h.lessons.size());
        out += ",\"lessons_scored\":" + std::to_string(h.scores.size());
        out += ",\"pass_mark\":" + jsonNumber(h.settings.passMark);
        out += ",\"last\":" + std::to_string(last);
        out += ",\"lessons\":[";
        for (std::size_t k = 0; k < h.scores.size(); ++k) {
            const Course::ScoreRecord& s = h.scores[k];
            const Course::Lesson* l = lessonById(h, s.lessonId);
            out += std::string(k ? "," : "") + "{\"lesson\":" + std::to_string(s.lessonId) +
                   ",\"scored\":" + jsonString(s.scored) +
                   ",\"level\":" + std::to_string(l ? l->level : s.levelBefore) +
                   ",\"accuracy\":" + jsonNumber(s.accuracy) +
                   ",\"passed\":" + (s.passed ? "true" : "false") +
                   ",\"level_after\":" + std::to_string(s.levelAfter) + "}";
        }
        out += "],\"per_character\":[";
        for (std::size_t k = 0; k < now.size(); ++k) {
            const Course::CharCount& x = now[k];
            const Course::CharCount& y = before[k];
            const std::string acc =
                x.sent > 0 ? jsonNumber(Course::accuracyOf(x.sent, x.correct)) : "null";
            const std::string prev =
                y.sent > 0 ? jsonNumber(Course::accuracyOf(y.sent, y.correct)) : "null";
            const std::string trend = x.sent > 0 && y.sent > 0
                                          ? jsonNumber(Course::accuracyOf(x.sent, x.correct) -
                                                       Course::accuracyOf(y.sent, y.correct))
                                          : "null";
            out += std::string(k ? "," : "") + "{\"character\":" + jsonString(x.character) +
                   ",\"sent\":" + std::to_string(x.sent) +
                   ",\"correct\":" + std::to_string(x.correct) + ",\"accuracy\":" + acc +
                   ",\"previous_accuracy\":" + prev + ",\"trend\":" + trend + "}";
        }
        out += "],\"weakest\":" + jsonString(weak);
        out += ",\"confusions\":[";
        for (std::size_t k = 0; k < confused.size(); ++k) {
            out += std::string(k ? "," : "") + "{\"sent\":" + jsonString(confused[k].sent) +
                   ",\"copied\":" + jsonString(confused[k].copied) +
                   ",\"count\":" + std::to_string(confused[k].count) + "}";
        }
        out += "]" + drillJson(h, last) + "}\n";
    } else {
        out += levelLine(level, alphabet) + ", " + std::to_string(days) +
               (days == 1 ? " day" : " days") + " at it\n";
        out += "lessons: " + std::to_string(h.lessons.size()) + " made, " +
               std::to_string(h.scores.size()) + " scored; " + fixed(h.settings.passMark, 0) +
               " % passes\n";
        if (!h.scores.empty()) {
            out += "\naccuracy per lesson:\n  lesson  scored      level  accuracy\n";
            for (const Course::ScoreRecord& s : h.scores) {
                const Course::Lesson* l = lessonById(h, s.lessonId);
                char line[160];
                std::snprintf(line, sizeof line, "  %-6lld  %-10.10s  %-5d  %5.1f %%  %s\n",
                              static_cast<long long>(s.lessonId), s.scored.c_str(),
                              l ? l->level : s.levelBefore, s.accuracy,
                              s.passed ? "pass" : "not yet");
                out += line;
            }
            out += "\neach character over the last " + std::to_string(last) +
                   " scored lessons (change from the " + std::to_string(last) + " before):\n";
            for (std::size_t k = 0; k < now.size(); ++k) {
                const Course::CharCount& x = now[k];
                const Course::CharCount& y = before[k];
                std::string line = "  " + x.character + "  ";
                if (x.sent == 0) {
                    out += line + "not heard yet\n";
                    continue;
                }
                const double a = Course::accuracyOf(x.sent, x.correct);
                line += fixed(a, 1) + " % of " + std::to_string(x.sent);
                if (y.sent > 0) {
                    const double d = a - Course::accuracyOf(y.sent, y.correct);
                    line += " (" + std::string(d >= 0 ? "+" : "") + fixed(d, 1) + ")";
                }
                out += line + "\n";
            }
            if (!confused.empty()) {
                out += "\nmost confused:";
                for (const auto& x : confused) {
                    out += " " + x.sent + " as " + x.copied + " (" + std::to_string(x.count) + ")";
                }
                out += "\n";
            }
            if (!weak.empty()) out += "weighted up in the next lesson: " + spaced(weak) + "\n";
        }
        out += drillText(h, last);
        if (p.has("chart")) out += "chart written to " + p.value("chart") + "\n";
    }
    return print(out) ? 0 : cli::kBadInput;
}

int history(const Context& c) {
    Course::History h;
    std::string error;
    if (!readHistory(c, &h, &error)) return cli::fail(kTool, error);
    std::string out;
    if (c.json) {
        out += "[";
        for (std::size_t k = 0; k < h.lessons.size(); ++k) {
            const Course::Lesson& l = h.lessons[k];
            const Course::ScoreRecord* s = h.scoreOf(l.id);
            out +=
                std::string(k ? "," : "") + "{\"lesson\":" + std::to_string(l.id) +
                ",\"created\":" + jsonString(l.created) + ",\"level\":" + std::to_string(l.level) +
                ",\"characters\":" + jsonString(l.characters) + ",\"weak\":" + jsonString(l.weak) +
                ",\"char_wpm\":" + jsonNumber(l.settings.charWpm) +
                ",\"overall_wpm\":" + jsonNumber(l.settings.overallWpm) +
                ",\"seconds\":" + jsonNumber(l.seconds) + ",\"scored\":" +
                (s ? "{\"accuracy\":" + jsonNumber(s->accuracy) +
                         ",\"passed\":" + (s->passed ? "true" : "false") + "}"
                   : std::string("null")) +
                "}";
        }
        out += "]\n";
    } else if (h.lessons.empty()) {
        out += "no lessons yet; make the first with: " + std::string(kNextLesson) + "\n";
    } else {
        out += "lesson  made        level  speed   length  accuracy\n";
        for (const Course::Lesson& l : h.lessons) {
            const Course::ScoreRecord* s = h.scoreOf(l.id);
            char line[200];
            std::snprintf(
                line, sizeof line, "%-6lld  %-10.10s  %-5d  %2.0f/%-2.0f   %-6s  %s\n",
                static_cast<long long>(l.id), l.created.c_str(), l.level, l.settings.charWpm,
                std::min(l.settings.overallWpm, l.settings.charWpm), minutesOf(l.seconds).c_str(),
                s ? (fixed(s->accuracy, 1) + " % " + (s->passed ? "pass" : "not yet")).c_str()
                  : "not scored");
            out += line;
        }
    }
    return print(out) ? 0 : cli::kBadInput;
}

int settings(const Context& c, const cli::Parser& p) {
    static const char* const kNames[] = {"wpm", "farnsworth", "minutes", "pass-mark",
                                         "hz",  "group-len",  "alphabet"};
    bool any = false;
    for (const char* n : kNames) any = any || p.has(n);
    std::string error;
    if (!any) {
        Course::History h;
        if (!readHistory(c, &h, &error)) return cli::fail(kTool, error);
        const Course::Settings& s = h.settings;
        std::string out;
        out += "--wpm " + fixed(s.charWpm, 1) + "  (character speed)\n";
        out += "--farnsworth " + fixed(s.overallWpm, 1) + "  (overall speed)\n";
        out += "--minutes " + fixed(s.minutes, 1) + "  (lesson length)\n";
        out += "--pass-mark " + fixed(s.passMark, 1) + "  (accuracy in % that passes)\n";
        out += "--hz " + fixed(s.pitchHz, 0) + "  (pitch)\n";
        out += "--group-len " + std::to_string(s.groupLength) + "  (characters in a group)\n";
        out += "--alphabet " + std::string(Alphabet::nameOf(s.alphabet)) + "  (level " +
               std::to_string(h.level()) + " of " + std::to_string(Course::lastLevel(s.alphabet)) +
               ")\n";
        return print(out) ? 0 : cli::kBadInput;
    }
    // Every value checked before the profile is touched.
    struct Range {
        const char* name;
        double low;
        double high;
    };
    static const Range kRanges[] = {{"wpm", 5, 60},       {"farnsworth", 2, 60},
                                    {"minutes", 0.5, 60}, {"pass-mark", 50, 100},
                                    {"hz", 100, 1900},    {"group-len", 1, 20}};
    double values[6] = {};
    for (std::size_t k = 0; k < 6; ++k) {
        if (!p.has(kRanges[k].name)) continue;
        std::string problem;
        std::optional<double> v;
        if (k == 5) {
            const auto n = cli::integer(p.value("group-len"), 1, 20, &problem);
            if (n) v = static_cast<double>(*n);
        } else {
            v = cli::decimal(p.value(kRanges[k].name), kRanges[k].low, kRanges[k].high, &problem);
        }
        if (!v) return cli::badValue(p, kTool, kRanges[k].name, problem);
        values[k] = *v;
    }
    std::optional<Alphabet::Name> alphabet;
    if (p.has("alphabet")) {
        alphabet = Alphabet::parseName(p.value("alphabet"));
        if (!alphabet) return cli::badValue(p, kTool, "alphabet", "is no alphabet");
    }
    Course::Profile profile;
    Course::History h;
    if (!openToChange(c, &profile, &h, &error)) return cli::fail(kTool, error);
    Course::Settings s = h.settings;
    if (alphabet) s.alphabet = *alphabet;
    if (p.has("wpm")) s.charWpm = values[0];
    if (p.has("farnsworth")) s.overallWpm = values[1];
    if (p.has("minutes")) s.minutes = values[2];
    if (p.has("pass-mark")) s.passMark = values[3];
    if (p.has("hz")) s.pitchHz = values[4];
    if (p.has("group-len")) s.groupLength = static_cast<int>(values[5]);
    if (s.overallWpm > s.charWpm) {
        profile.rollback();
        return cli::fail(kTool, "--farnsworth: the overall speed " + fixed(s.overallWpm, 1) +
                                    " wpm is above the character speed " + fixed(s.charWpm, 1) +
                                    " wpm; allowed: an overall speed up to the character speed");
    }
    if (!profile.saveSettings(s, &error) || !profile.commit(&error)) {
        profile.rollback();
        return cli::fail(kTool, error);
    }
    return print("settings saved: " + fixed(s.charWpm, 1) + " wpm characters, " +
                 fixed(s.overallWpm, 1) + " wpm overall, " + fixed(s.minutes, 1) +
                 " minutes, pass at " + fixed(s.passMark, 1) + " %, " + fixed(s.pitchHz, 0) +
                 " Hz, groups of " + std::to_string(s.groupLength) + ", " +
                 std::string(Alphabet::nameOf(s.alphabet)) + " (" +
                 levelLine(h.levelIn(s.alphabet), s.alphabet) + ")\n")
               ? 0
               : cli::kBadInput;
}

int setLevel(const Context& c, const cli::Parser& p) {
    const auto& args = p.arguments();
    Course::History h;
    std::string error;
    if (!readHistory(c, &h, &error)) return cli::fail(kTool, error);
    const Alphabet::Name a = h.settings.alphabet;
    const std::string allowed =
        "2 to " + std::to_string(Course::lastLevel(a)) +
        (a == Alphabet::Name::Latin ? std::string()
                                    : " (the " + std::string(Alphabet::nameOf(a)) + " course)");
    if (args.size() != 2) {
        return cli::fail(kTool,
                         "level needs a number; allowed: morvik-course level N, N = " + allowed);
    }
    std::string problem;
    const auto n = cli::integer(args[1], Course::kFirstLevel, Course::lastLevel(a), &problem);
    if (!n)
        return cli::fail(kTool, "level: '" + args[1] + "' " + problem + "; allowed: " + allowed);
    Course::Profile profile;
    if (!profile.openToWrite(c.path, &error) || !profile.begin(&error)) {
        return cli::fail(kTool, error);
    }
    if (!profile.addLevel({isoNow(), static_cast<int>(*n), "set", a}, &error) ||
        !profile.commit(&error)) {
        profile.rollback();
        return cli::fail(kTool, error);
    }
    return print(levelLine(static_cast<int>(*n), a) +
                 "\nMake today's lesson with: " + std::string(kNextLesson) + "\n")
               ? 0
               : cli::kBadInput;
}

}  // namespace

int main(int argc, char* argv[]) {
    cli::ensureStandardDescriptors();
    cli::ignoreFileSizeSignal();
    cli::Parser p(
        kTool,
        {
            {"profile", "FILE", "a profile file"},
            {"o", "FILE", "an audio file name or -"},
            {"seed", "S", "a whole number from 0 to 4294967295"},
            {"json", "", ""},
            {"chart", "FILE", "FILE.png or FILE.svg"},
            {"last", "N", "a whole number from 1 to 1000"},
            {"wpm", "W", "a speed from 5 to 60 wpm"},
            {"farnsworth", "W", "a speed from 2 wpm up to the character speed"},
            {"minutes", "M", "0.5 to 60 minutes"},
            {"pass-mark", "P", "an accuracy from 50 to 100 %"},
            {"hz", "F", "a pitch from 100 to 1900 Hz"},
            {"group-len", "L", "a whole number from 1 to 20"},
            {"group", "N", "a whole number from 1 to 5"},
            {"count", "N", "a whole number from 1 up"},
            {"up-after", "N", "a whole number from 1 to 100"},
            {"groups", "N", "a whole number from 1 to 100"},
            {"input", "NAME", "a sound input (pactl list sources short)"},
            {"port", "PATH", "a serial port such as /dev/ttyUSB0"},
            {"alphabet", "NAME", "latin, greek, cyrillic, hebrew, arabic, persian, wabun or skats"},
        },
        2);
    std::string error;
    if (!p.parse(argc, argv, &error)) return cli::fail(kTool, error);
    if (const auto status = cli::helpOrVersion(p, kTool, kUsage)) return *status;

    const auto& args = p.arguments();
    const std::string command = args.empty() ? "" : args[0];
    struct Command {
        const char* name;
        std::set<std::string> options;
        std::size_t arguments;
    };
    const Command commands[] = {
        {"", {"profile"}, 0},
        {"lesson", {"profile", "o", "seed"}, 1},
        {"score", {"profile", "json"}, 2},
        {"stats", {"profile", "json", "chart", "last"}, 1},
        {"set",
         {"profile", "wpm", "farnsworth", "minutes", "pass-mark", "hz", "group-len", "alphabet"},
         1},
        {"level", {"profile"}, 2},
        {"history", {"profile", "json"}, 1},
        {"drill", {"profile", "group", "count", "minutes", "up-after", "seed"}, 1},
        {"calls", {"profile", "count", "seed"}, 1},
        {"send", {"profile", "groups", "input", "port", "seed", "json"}, 1},
    };
    const Command* chosen = nullptr;
    for (const Command& c : commands) {
        if (command == c.name) chosen = &c;
    }
    if (chosen == nullptr) {
        return cli::fail(kTool, "unknown command '" + command +
                                    "'; allowed: lesson, score, stats, set, level, history, drill, "
                                    "calls, send");
    }
    static const char* const kAll[] = {"profile", "o",         "seed",       "json",    "chart",
                                       "last",    "wpm",       "farnsworth", "minutes", "pass-mark",
                                       "hz",      "group-len", "group",      "count",   "up-after",
                                       "groups",  "input",     "port",       "alphabet"};
    for (const char* o : kAll) {
        if (p.has(o) && chosen->options.count(o) == 0) {
            std::string allowed;
            for (const std::string& x : chosen->options) {
                allowed += (allowed.empty() ? "" : ", ") + cli::Parser::dashed(x);
            }
            return cli::fail(
                kTool, cli::Parser::dashed(o) + " does not go with " +
                           (command.empty() ? std::string("no command") : "'" + command + "'") +
                           "; allowed: " + allowed);
        }
    }
    if (args.size() > chosen->arguments && command != "score" && command != "level") {
        return cli::fail(kTool, "'" + args.back() + "' is not expected after '" + command +
                                    "'; allowed: options only");
    }
    if (command == "score" || command == "level") {
        if (args.size() > 2) return cli::fail(kTool, "too many arguments");
    }

    Context c;
    c.json = p.has("json");
    c.path = p.has("profile") ? p.value("profile") : Course::defaultProfilePath();
    if (c.path.empty()) {
        return cli::fail(kTool, p.has("profile")
                                    ? "--profile: the file name is empty; allowed: a file"
                                    : "neither XDG_DATA_HOME nor HOME is set; allowed: --profile "
                                      "FILE");
    }

    if (command.empty()) return whereNow(c);
    if (command == "lesson") return lesson(c, p);
    if (command == "score") return score(c, p);
    if (command == "stats") return stats(c, p);
    if (command == "set") return settings(c, p);
    if (command == "level") return setLevel(c, p);
    if (command == "drill") return drill(c, p);
    if (command == "calls") return calls(c, p);
    if (command == "send") return send(c, p);
    return history(c);
}
