// morvik-render: renders an exercise of one kind, or a given text, to a WAV
// file with the same bytes the trainer writes to "deda.wav"; and practice
// files for learning away from the trainer: Koch lessons, groups, callsigns
// or a whole book, with Farnsworth or extra spacing, noise, at any sample
// rate, as WAV, FLAC, Ogg Vorbis, Ogg Opus or MP3. Qt-free: the core and
// POSIX I/O only, so it starts at once. Memory does not grow with the text:
// the text is read twice (once to learn the recording's length, once to
// render it) and rendered in pieces.
//
// main() reads the options into one Settings (each option one row of the
// table below: its range, its error text and its help); then one of the two
// outputs is written: the trainer's recording, or a practice file.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alphabet.h"
#include "audiofile.h"
#include "cli.h"
#include "interrupt.h"
#include "keyer.h"
#include "morse.h"
#include "options.h"
#include "rndtext.h"
#include "selectors.h"
#include "sound.h"
#include "text.h"
#include "textplan.h"
#include "wav.h"

namespace {

constexpr const char* kTool = "morvik-render";

// Longest recording the tool makes: 24 hours (at 4000 samples per second
// for the trainer's recording).
constexpr std::int64_t kMaxSeconds = std::int64_t{24} * 3600;
// Most bytes kept of an input that can be read only once (standard input,
// a pipe, a device) when it never passes 24 hours of Morse: characters
// without a code, say.
constexpr std::int64_t kMaxKeptBytes = std::int64_t{256} << 20;

using Kind = cli::OptionRow::Kind;
using Practice::TextSource;

std::vector<std::string> alphabetChoices() {
    std::vector<std::string> list;
    for (const Alphabet::Name n : Alphabet::names()) list.emplace_back(Alphabet::nameOf(n));
    return list;
}

std::vector<std::string> wpmChoices() {
    std::vector<std::string> list;
    for (const auto& s : Selectors::kSpeeds) list.emplace_back(s.wpm);
    return list;
}

// Every option: its range or values, what the error says is allowed, and its help.
const cli::OptionTable& options() {
    static const cli::OptionTable table({
        {"kind",
         "K",
         Kind::Whole,
         "a text kind",
         0,
         RandomText::kKinds - 1,
         {},
         ": 0 ABC & Numbers, 1 ABC, 2 Numbers, 3 Punctuation Marks, 4 Mixed, 5 Punctuation & "
         "Numbers, 6 Words & Codes (default 0); the 300-character text is printed",
         ""},
        {"text",
         "TEXT",
         Kind::Text,
         "the text to render",
         0,
         0,
         {},
         "; letters of every alphabet count as upper case, <AR> and any letters in angle "
         "brackets are one prosign, characters without a Morse code are skipped, counted and "
         "named; a text the trainer cannot send whole is rendered as a practice file",
         ""},
        {"alphabet", "NAME", Kind::Choice, "an alphabet", 0, 0, alphabetChoices(),
         ": which one sends a character that more than one alphabet has (default latin)", ""},
        {"list-alphabet", "NAME", Kind::Choice, "an alphabet", 0, 0, alphabetChoices(),
         ": print its table (character, code, source) and the prosigns, and exit", ""},
        {"wpm", "W", Kind::Choice, "a speed in words per minute", 0, 0, wpmChoices(),
         " (default 20)", ""},
        {"dot-ms",
         "MS",
         Kind::Whole,
         "a dot length in milliseconds",
         10,
         2000,
         {},
         ", instead of --wpm",
         ""},
        {"hz", "F", Kind::Whole, "a pitch in hertz", 100, 1900, {}, " (default 700)", ""},
        {"seed",
         "S",
         Kind::Whole,
         "a seed of the text generator",
         0,
         4294967295.0,
         {},
         " (default: the clock)",
         ""},
        {"o",
         "FILE",
         Kind::Text,
         "the name of the file to write, or - for standard output",
         0,
         0,
         {},
         " (default deda.wav; with -, the text of --kind goes to standard error); the format "
         "follows the name: .flac, .ogg (Vorbis), .opus, .mp3, any other name WAV",
         ""},
        {"koch",
         "N",
         Kind::Whole,
         "a Koch lesson of the first N characters",
         2,
         41,
         {},
         " of K M U R E S N A P T L W I . J Z = F O Y , V G 5 / Q 9 2 H 3 8 B ? 4 7 C 1 D 6 0 X: "
         "random groups",
         "Practice texts (printed like the text of --kind, except --file):"},
        {"chars",
         "SET",
         Kind::Text,
         "characters with a Morse code and prosigns such as <AR>",
         0,
         0,
         {},
         ": random groups of the characters of SET (\"K M <AR>\")",
         ""},
        {"groups",
         "G",
         Kind::Whole,
         "a number of groups",
         1,
         100000,
         {},
         " of --koch or --chars (default 50)",
         ""},
        {"group-len",
         "L",
         Kind::Text,
         "a group length from 1 to 20, or a range A-B within it",
         0,
         0,
         {},
         " (default 5; a range gives random lengths)",
         ""},
        {"calls", "N", Kind::Whole, "a number of random amateur callsigns", 1, 100000, {}, "", ""},
        {"file",
         "TEXT",
         Kind::Text,
         "a readable UTF-8 text file, or - for standard input",
         0,
         0,
         {},
         ": letters upper-cased, letters with a code of their own kept (\u00c4 stays \u00c4), "
         "others reduced to their base letter, line breaks and blanks as word gaps, other "
         "characters without a code skipped; both counted and named",
         ""},
        {"repeat",
         "K",
         Kind::Whole,
         "a number of times to send each group or word",
         1,
         20,
         {},
         "",
         ""},
        {"farnsworth",
         "W",
         Kind::Decimal,
         "an overall speed in wpm",
         1,
         1000,
         {},
         ", at most the character speed: the characters keep their speed, the gaps stretch "
         "(ARRL)",
         "Timing:"},
        {"char-space", "X", Kind::Decimal, "extra dots between characters", 0, 100, {}, "", ""},
        {"word-space", "X", Kind::Decimal, "extra dots between words", 0, 100, {}, "", ""},
        {"rate",
         "R",
         Kind::Whole,
         "a sample rate",
         8000,
         48000,
         {},
         " (default: 4000 for WAV, 8000 for the others; Ogg Opus 8000, 12000, 16000, 24000 or "
         "48000; MP3 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000)",
         "Sound:"},
        {"volume", "DB", Kind::Decimal, "a peak level in dB", -60, 0, {}, " (default 0)", ""},
        {"noise",
         "SNR",
         Kind::Decimal,
         "a signal-to-noise ratio in dB",
         -30,
         60,
         {},
         ": white noise",
         ""},
        {"fade",
         "MS",
         Kind::Decimal,
         "a keying ramp in ms",
         0,
         20,
         {},
         ", at most half a dot (default 2)",
         ""},
        {"text-out",
         "FILE",
         Kind::Text,
         "the name of a file for the sent text, or - for standard output",
         0,
         0,
         {},
         " (for morvik-score)",
         ""},
    });
    return table;
}

std::string usage() {
    return "Usage: morvik-render [--kind K | --text TEXT] [--wpm W | --dot-ms MS] [--hz F]\n"
           "                     [--seed S] [-o FILE]\n"
           "       morvik-render [--koch N | --chars SET | --calls N | --file TEXT.txt]\n"
           "                     [--groups G] [--group-len L | A-B] [--repeat K]\n"
           "                     [--farnsworth W] [--char-space X] [--word-space X]\n"
           "                     [--rate R] [--volume DB] [--noise SNR] [--fade MS]\n"
           "                     [--text-out FILE] [--alphabet NAME] [other options as above]\n"
           "       morvik-render --list-alphabet NAME\n"
           "\n"
           "Renders a Morse exercise as the trainer does and writes it as a 16-bit mono\n"
           "WAV file at 4000 samples per second; or makes a practice file.\n"
           "\n" +
           options().help() +
           "\n"
           "  -h, --help       show this help\n"
           "      --version    show the version\n"
           "\n"
           "Exit status: 0 when the file is written, 2 on bad input, on a text with\n"
           "nothing to send or on an output that cannot be written (an existing output\n"
           "file is then left as it was).\n";
}

// Length in bytes of the UTF-8 sequence that starts with `lead` (1 for a
// byte that starts none, which then counts as a character of its own).
std::size_t utf8Length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// The text as the synthesiser reads it: a-z as A-Z (the same in every
// locale), everything else byte for byte. `skipped` counts the characters
// the synthesiser will skip: neither a space nor a key of the table.
std::string prepareText(std::string_view given, Alphabet::Report* skipped) {
    std::string text(given);
    *skipped = {};
    auto count = [&](std::string character) {
        ++skipped->unknownTotal;
        for (Alphabet::CharCount& k : skipped->unknown) {
            if (k.character == character) {
                ++k.count;
                return;
            }
        }
        skipped->unknown.push_back({std::move(character), {}, 1});
    };
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 'a' && c <= 'z') text[i] = static_cast<char>(c - 'a' + 'A');
        const std::size_t n = std::min(c < 0x80 ? 1 : utf8Length(c), text.size() - i);
        if (n > 1 || (text[i] != ' ' && SoundBld::patternOf(text[i]).empty())) {
            count(text.substr(i, n));
        }
        i += n;
    }
    return text;
}

// A character as a warning names it: printable as it is, a control or a
// byte that is not UTF-8 as its number.
std::string shown(const std::string& character) {
    const auto c = static_cast<unsigned char>(character.empty() ? 0 : character[0]);
    if (character.size() == 1 && (c < 0x20 || c >= 0x7F)) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", c);
        return code;
    }
    return "'" + character + "'";
}

// The warnings of a text's report: what was skipped and what was sent as
// other characters, each named with its count (the first twenty of each).
void warnAbout(const Alphabet::Report& r) {
    auto list = [](const std::vector<Alphabet::CharCount>& counts) {
        std::string names;
        std::size_t n = 0;
        for (const Alphabet::CharCount& k : counts) {
            if (++n > 20) {
                names += ", ...";
                break;
            }
            names += (n > 1 ? ", " : "") + shown(k.character);
            if (!k.becomes.empty()) names += " as '" + k.becomes + "'";
            names += " (" + std::to_string(k.count) + ")";
        }
        return names;
    };
    if (r.unknownTotal > 0) {
        std::fprintf(stderr, "%s: skipped %lld character(s) without a Morse code: %s\n", kTool,
                     static_cast<long long>(r.unknownTotal), list(r.unknown).c_str());
    }
    if (r.reducedTotal > 0) {
        std::fprintf(stderr,
                     "%s: sent %lld character(s) without a code of their own as others: %s\n",
                     kTool, static_cast<long long>(r.reducedTotal), list(r.reduced).c_str());
    }
}

// Whether the trainer's recording sends all of `text` that has a code:
// no prosign, no character beyond its table, none reduced.
bool trainerSends(std::string_view text, Alphabet::Name alphabet) {
    const Alphabet::Encoded e = Alphabet::encode(text, alphabet);
    if (e.report.reducedTotal > 0) return false;
    return std::all_of(e.symbols.begin(), e.symbols.end(), [](const Alphabet::Symbol& s) {
        return s.kind == Alphabet::Symbol::Kind::WordGap ||
               (s.kind == Alphabet::Symbol::Kind::Character && s.text.size() == 1 &&
                !SoundBld::patternOf(s.text[0]).empty());
    });
}

std::string hoursOf(std::int64_t samples, std::int32_t rate) {
    char hours[32];
    std::snprintf(hours, sizeof hours, "%.1f", static_cast<double>(samples) / (3600.0 * rate));
    return hours;
}

std::string decimalText(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

// Writes to a FILE*, with the system's reason on failure.
bool writeStream(std::FILE* f, const std::string& bytes, std::string* error) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

// The options that make a practice file rather than the trainer's recording.
constexpr const char* kPracticeOptions[] = {
    "koch",       "chars",      "groups",     "group-len", "calls",  "file",  "repeat",
    "farnsworth", "word-space", "char-space", "rate",      "volume", "noise", "fade",
};

// Everything the options say, checked.
struct Settings {
    bool practice = false;  // a practice file, not the trainer's recording
    Practice::TextPlan plan;
    std::optional<std::int64_t> seed;
    std::int32_t kind = 0;
    std::int32_t pointMs = 0;
    std::int32_t hz = 0;
    std::string output;
    bool toStdout = false;
    std::string textOut;
    Practice::AudioFormat format = Practice::AudioFormat::Wav;
    std::int32_t rate = 4000;
    Practice::KeyerSettings keyer;
};

// The name as the folder resolves it: the real path of its folder and its
// last part (for files that do not exist yet).
std::string resolvedName(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : name.substr(0, slash);
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr) return name;
    std::string path = real;
    std::free(real);
    return path + "/" + last;
}

// Whether two names are one file: the same device and inode when both
// exist, the same resolved name when neither does.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    const bool hasA = ::stat(a.c_str(), &sa) == 0;
    const bool hasB = ::stat(b.c_str(), &sb) == 0;
    if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (hasA || hasB) return false;
    return resolvedName(a) == resolvedName(b);
}

// The options read into Settings; false with `error` (the line to print).
bool readSettings(const cli::Parser& p, Settings* s, std::string* error) {
    const cli::OptionTable& table = options();
    const char* sources[] = {"kind", "text", "koch", "chars", "calls", "file"};
    const char* first = nullptr;
    for (const char* name : sources) {
        if (!p.has(name)) continue;
        if (first) {
            *error = cli::Parser::dashed(first) + " and " + cli::Parser::dashed(name) +
                     " are both given; allowed: one of them";
            return false;
        }
        first = name;
    }
    if (p.has("wpm") && p.has("dot-ms")) {
        *error = "--wpm and --dot-ms are both given; allowed: one of them";
        return false;
    }
    // A whole number of a row's range into `out`.
    auto whole = [&](const char* name, auto* out) {
        if (!p.has(name)) return true;
        const auto v = table.whole(p, name, error);
        if (v) *out = static_cast<std::remove_pointer_t<decltype(out)>>(*v);
        return v.has_value();
    };
    auto decimal = [&](const char* name, double* out) {
        if (!p.has(name)) return true;
        const auto v = table.decimal(p, name, error);
        if (v) *out = *v;
        return v.has_value();
    };

    if (!whole("kind", &s->kind)) return false;
    s->pointMs = Selectors::kSpeeds[Selectors::kStartSpeed].pointMs;
    if (p.has("wpm")) {
        const auto w = table.choice(p, "wpm", error);
        if (!w) return false;
        for (const auto& speed : Selectors::kSpeeds) {
            if (*w == speed.wpm) s->pointMs = speed.pointMs;
        }
    }
    if (!whole("dot-ms", &s->pointMs)) return false;
    s->hz = Selectors::kPitches[Selectors::kStartPitch].frequency;
    if (!whole("hz", &s->hz)) return false;
    if (p.has("seed")) {
        s->seed = table.whole(p, "seed", error);
        if (!s->seed) return false;
    }
    s->output = p.has("o") ? p.value("o") : WaveBld::kWaveFileName;
    if (s->output.empty()) {
        *error = table.badValue(p, "o", "is empty");
        return false;
    }
    s->toStdout = s->output == "-";

    Practice::TextPlan& plan = s->plan;
    plan.seed = s->seed ? static_cast<std::uint64_t>(*s->seed) : std::random_device{}();
    if (p.has("text")) plan.source = TextSource::Text;
    if (p.has("alphabet")) {
        const auto name = table.choice(p, "alphabet", error);
        if (!name) return false;
        plan.alphabet = *Alphabet::parseName(*name);
    }
    std::int32_t lesson = 0;
    if (!whole("koch", &lesson)) return false;
    if (p.has("koch")) {
        plan.source = TextSource::Koch;
        plan.given = Practice::kochCharacters(lesson);
    }
    if (p.has("chars")) {
        plan.source = TextSource::Chars;
        Practice::Normaliser normaliser(plan.alphabet);
        std::string set;
        normaliser.feed(p.value("chars"), set);
        normaliser.finish(set);
        if (normaliser.skipped() > 0) {
            *error =
                table.badValue(p, "chars",
                               "holds " + shown(normaliser.report().unknown.front().character) +
                                   ", which has no Morse code");
            return false;
        }
        std::vector<std::string> units;
        for (std::string& u : Practice::unitsOf(set)) {
            if (std::find(units.begin(), units.end(), u) == units.end()) {
                plan.given += u;
                units.push_back(std::move(u));
            }
        }
        if (plan.given.empty()) {
            *error = table.badValue(p, "chars", "has no characters");
            return false;
        }
    }
    const bool groups = plan.source == TextSource::Koch || plan.source == TextSource::Chars;
    for (const char* o : {"groups", "group-len"}) {
        if (p.has(o) && !groups) {
            *error = cli::Parser::dashed(o) +
                     " is given without groups; allowed: with --koch or --chars";
            return false;
        }
    }
    plan.count = 50;
    if (!whole("groups", &plan.count)) return false;
    if (p.has("group-len")) {
        const std::string& v = p.value("group-len");
        const std::size_t dash = v.find('-', 1);
        std::string problem;
        std::optional<std::int64_t> a = cli::integer(v.substr(0, dash), 1, 20, &problem);
        std::optional<std::int64_t> b = a;
        if (a && dash != std::string::npos) b = cli::integer(v.substr(dash + 1), 1, 20, &problem);
        if (a && b && *b < *a) problem = "is a range that runs backwards";
        if (!a || !b || *b < *a) {
            *error = table.badValue(p, "group-len", problem);
            return false;
        }
        plan.minLength = static_cast<int>(*a);
        plan.maxLength = static_cast<int>(*b);
    }
    if (p.has("calls")) {
        if (!whole("calls", &plan.count)) return false;
        plan.source = TextSource::Calls;
    }
    if (p.has("file")) {
        plan.source = TextSource::File;
        plan.fileName = p.value("file");
        if (plan.fileName.empty()) {
            *error = table.badValue(p, "file", "is empty");
            return false;
        }
    }
    if (!whole("repeat", &plan.repeat)) return false;

    Practice::KeyerSettings& keyer = s->keyer;
    keyer.dotMs = s->pointMs;
    keyer.frequencyHz = s->hz;
    keyer.noiseSeed = plan.seed ^ 0x6e6f697365ULL;
    keyer.alphabet = plan.alphabet;
    const double charWpm = Practice::characterWpm(s->pointMs);
    if (!decimal("farnsworth", &keyer.farnsworthWpm)) return false;
    if (p.has("farnsworth") && keyer.farnsworthWpm > charWpm + 1e-9) {
        *error = table.badValue(p, "farnsworth",
                                "is above the character speed of " + decimalText(charWpm) + " wpm");
        return false;
    }
    if (!decimal("char-space", &keyer.extraCharDots) ||
        !decimal("word-space", &keyer.extraWordDots) || !decimal("volume", &keyer.volumeDb) ||
        !decimal("noise", &keyer.snrDb) || !decimal("fade", &keyer.fadeMs)) {
        return false;
    }
    keyer.noise = p.has("noise");
    if (p.has("fade") && keyer.fadeMs > s->pointMs / 2.0) {
        *error = table.badValue(
            p, "fade", "is longer than half a dot (" + decimalText(s->pointMs / 2.0) + " ms)");
        return false;
    }
    s->format = Practice::formatOfName(s->output);
    s->rate = s->format == Practice::AudioFormat::Wav ? 4000 : 8000;
    if (!whole("rate", &s->rate)) return false;
    std::string allowedRates;
    if (s->rate != 4000 && !Practice::rateAllowed(s->format, s->rate, &allowedRates)) {
        *error = "--rate: " + std::string(Practice::formatName(s->format)) +
                 " cannot be written at " + std::to_string(s->rate) +
                 " samples per second; allowed: " + allowedRates;
        return false;
    }
    keyer.sampleRate = s->rate;

    if (p.has("text-out")) {
        s->textOut = p.value("text-out");
        if (s->textOut.empty()) {
            *error = table.badValue(p, "text-out", "is empty");
            return false;
        }
        if (s->textOut == "-" && s->toStdout) {
            *error =
                "--text-out: '-' is standard output, which the audio goes to; allowed: "
                "a file";
            return false;
        }
        if (s->textOut != "-" && !s->toStdout && sameFile(s->textOut, s->output)) {
            *error = "--text-out: '" + s->textOut + "' is the audio output '" + s->output +
                     "' too; allowed: another file";
            return false;
        }
    }
    s->practice = s->format != Practice::AudioFormat::Wav;
    for (const char* o : kPracticeOptions) s->practice = s->practice || p.has(o);
    if (p.has("text")) {
        plan.given = p.value("text");
        // Prosigns and characters beyond the trainer's table need the practice keyer.
        s->practice = s->practice || !trainerSends(plan.given, plan.alphabet);
    }
    return true;
}

std::string nothingToSend(const char* option) {
    return std::string(option) +
           ": nothing to send: no character with a Morse code; allowed: a text with at least "
           "one letter, digit or sign of the Morse table";
}

// The sent text saved beside the audio, in one step like it; nothing to
// open for none or for standard output.
bool openTextFile(const Settings& s, std::unique_ptr<WaveBld::AtomicFile>* file,
                  std::string* error) {
    if (s.textOut.empty() || s.textOut == "-") return true;
    *file = std::make_unique<WaveBld::AtomicFile>(s.textOut);
    if (!(*file)->open(error)) {
        *error =
            "--text-out: " + *error + "; allowed: a regular file in an existing, writable folder";
        return false;
    }
    return true;
}

constexpr const char* kRoomEnding = "; allowed: a file on a disk with room for it";

// The trainer's recording, byte for byte: the composed kind text or --text.
bool writeTrainerRecording(const Settings& s, bool givenText, std::string* error) {
    std::string text;
    Alphabet::Report skipped;
    if (givenText) {
        text = prepareText(s.plan.given, &skipped);
        if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
            *error = "--text: the text is too long; allowed: at most 24 hours";
            return false;
        }
        if (std::none_of(text.begin(), text.end(),
                         [](char c) { return !SoundBld::patternOf(c).empty(); })) {
            *error = nothingToSend("--text");
            return false;
        }
        warnAbout(skipped);
    } else {
        RandomText::RndText generator;
        if (s.seed) generator.clock = [seed = *s.seed] { return seed; };
        generator.point_ms = s.pointMs;
        generator.frequency = s.hz;
        generator.Compose(s.kind);
        text.assign(generator.text, static_cast<std::size_t>(generator.size));
    }
    const auto size = static_cast<std::int32_t>(text.size());
    SoundBld::Sound sound;
    const std::int64_t samples = sound.SampleCount(text.data(), size, s.pointMs);
    if (samples > kMaxSeconds * sound.sampleRate) {
        *error = std::string(givenText ? "--text" : "--dot-ms") + ": the recording would last " +
                 hoursOf(samples, sound.sampleRate) + " hours; allowed: at most 24 hours";
        return false;
    }

    WaveBld::WAVHEADER header{};
    WaveBld::fillHeader(header, samples, sound.sampleRate);
    unsigned char headerBytes[WaveBld::kWavHeaderBytes];
    WaveBld::headerBytes(header, headerBytes);

    // The samples go out as they are made: to the new file, or to standard output.
    std::unique_ptr<WaveBld::AtomicFile> file;
    std::string writeError;
    cli::Progress progress(kTool, static_cast<double>(samples));
    double done = 0;
    if (!s.toStdout) {
        file = std::make_unique<WaveBld::AtomicFile>(s.output);
        if (!file->open(&writeError)) {
            *error =
                "-o: " + writeError + "; allowed: a regular file in an existing, writable folder";
            return false;
        }
    }
    const SoundBld::Sound::ByteSink sink = [&](const char* bytes, std::size_t n) {
        if (cli::stopSignal() != 0) return false;
        progress.update(done += static_cast<double>(n) / 2);
        return file ? file->write(bytes, n, &writeError) : cli::writeStdout(bytes, n, &writeError);
    };
    std::unique_ptr<WaveBld::AtomicFile> textFile;
    if (!openTextFile(s, &textFile, error)) return false;
    if (!sink(reinterpret_cast<const char*>(headerBytes), sizeof headerBytes) ||
        !sound.RenderPcm16(text.data(), size, s.pointMs, s.hz, sink)) {
        *error = s.toStdout ? "standard output: " + writeError : "-o: " + writeError + kRoomEnding;
        return false;
    }
    progress.finish();

    // The exercise text is half of the result: a failure to print it fails
    // the run, and the output file is then left as it was.
    std::FILE* textStream = s.toStdout ? stderr : stdout;
    if (!givenText && s.textOut != "-" && !writeStream(textStream, text + '\n', error)) {
        *error = "cannot print the exercise text: " + *error;
        return false;
    }
    if (!s.textOut.empty()) {
        // What was sent: the characters with a code, the spaces as given.
        std::string sent;
        for (const char c : text) {
            if (c == ' ' || !SoundBld::patternOf(c).empty()) sent.push_back(c);
        }
        sent.push_back('\n');
        const bool ok =
            textFile ? textFile->write(sent.data(), sent.size(), error) && textFile->commit(error)
                     : writeStream(stdout, sent, error);
        if (!ok) {
            *error = "--text-out: " + *error;
            return false;
        }
    }
    if (s.toStdout) {
        if (!cli::finishStdout(&writeError)) {
            *error = "standard output: " + writeError;
            return false;
        }
    } else if (!file->commit(&writeError)) {
        *error = "-o: " + writeError + kRoomEnding;
        return false;
    }
    return true;
}

// The option that names the practice text, for messages.
const char* sourceOption(TextSource source) {
    switch (source) {
        case TextSource::Kind:
            return "--kind";
        case TextSource::Text:
            return "--text";
        case TextSource::Koch:
            return "--koch";
        case TextSource::Chars:
            return "--chars";
        case TextSource::Calls:
            return "--calls";
        case TextSource::File:
            return "--file";
    }
    return "--file";
}

// Opens --file; an input that cannot be read twice (standard input, a pipe,
// a device) is copied to an unnamed scratch file as the first pass reads it.
struct FileInput {
    int fd = -1;
    bool own = false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> spool{nullptr, std::fclose};
    ~FileInput() {
        if (own && fd >= 0) ::close(fd);
    }
};
bool openFileInput(Practice::TextPlan& plan, FileInput* in, std::string* error) {
    if (plan.fileName == "-") {
        in->fd = 0;
        plan.fileName = "standard input";
    } else {
        in->fd = ::open(plan.fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (in->fd < 0) {
            *error = "--file: cannot open " + plan.fileName + ": " + std::strerror(errno) +
                     "; allowed: a readable UTF-8 text file";
            return false;
        }
        in->own = true;
    }
    plan.fd = in->fd;
    struct stat st {};
    if (::fstat(in->fd, &st) == 0 && S_ISREG(st.st_mode)) return true;
    in->spool.reset(std::tmpfile());
    if (!in->spool) {
        *error = "--file: cannot keep " + plan.fileName + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// A practice file: the first pass learns the recording's length (reading
// an input once, and stopping as soon as it passes 24 hours), the second
// renders, prints and saves the text as it comes.
bool writePracticeFile(Settings& s, std::string* error) {
    Practice::TextPlan& plan = s.plan;
    const char* source = sourceOption(plan.source);
    FileInput input;
    if (plan.source == TextSource::File && !openFileInput(plan, &input, error)) return false;
    const int copyTo = input.spool ? ::fileno(input.spool.get()) : -1;
    const std::int64_t limit = kMaxSeconds * s.rate;

    std::int64_t samples = 0;
    bool tooLong = false;
    bool tooBig = false;
    std::int64_t kept = 0;
    Practice::TextRun counted;
    {
        Practice::Keyer counter(s.keyer);
        counted = Practice::runText(
            plan,
            [&](std::string_view piece) {
                counter.feed(piece);
                tooLong = counter.samples() > limit;
                return !tooLong;
            },
            copyTo,
            [&] {
                if (copyTo >= 0) {
                    kept = ::lseek(copyTo, 0, SEEK_CUR);
                    tooBig = kept > kMaxKeptBytes;
                }
                return cli::stopSignal() != 0 || tooBig;
            });
        if (counted.end == Practice::TextEnd::Done) counter.finish();
        samples = counter.samples();
    }
    if (cli::stopSignal() != 0) return false;
    const std::string fileAllowed = "; allowed: a readable UTF-8 text file";
    if (counted.end == Practice::TextEnd::Failed) {
        *error = "--file: " + counted.error + fileAllowed;
        return false;
    }
    if (counted.end == Practice::TextEnd::Binary) {
        *error = "--file: " + plan.fileName + " holds NUL bytes, so it is not a text" + fileAllowed;
        return false;
    }
    if (tooLong || samples > limit) {
        *error = std::string(source) + ": the recording would last more than 24 hours" +
                 (tooLong ? std::string() : " (" + hoursOf(samples, s.rate) + ")") +
                 "; allowed: at most 24 hours";
        return false;
    }
    if (tooBig) {
        *error = "--file: " + plan.fileName + " is longer than " +
                 std::to_string(kMaxKeptBytes >> 20) +
                 " MiB and not a file that can be read twice" + fileAllowed;
        return false;
    }
    if (counted.sent == 0) {
        *error = nothingToSend(source);
        return false;
    }
    if (s.format == Practice::AudioFormat::Wav && samples > WaveBld::kMaxWavSamples) {
        *error = "-o: the recording would last " + hoursOf(samples, s.rate) +
                 " hours, and a WAV file holds at most " +
                 hoursOf(WaveBld::kMaxWavSamples, s.rate) + " hours at " + std::to_string(s.rate) +
                 " samples per second; allowed: a lower --rate, a shorter text or a compressed "
                 "format (.flac, .ogg, .opus, .mp3)";
        return false;
    }
    warnAbout(counted.report);
    if (copyTo >= 0) {
        plan.fd = copyTo;  // the second pass reads the copy
    }

    Practice::AudioWriter writer(s.output, s.format, s.rate, samples);
    if (!writer.open(error)) {
        *error = (s.toStdout ? "standard output: " : "-o: ") + *error +
                 "; allowed: a regular file in an existing, writable folder";
        return false;
    }
    std::unique_ptr<WaveBld::AtomicFile> textFile;
    if (!openTextFile(s, &textFile, error)) return false;
    std::string writeError;
    cli::Progress progress(kTool, static_cast<double>(samples));
    std::int64_t done = 0;
    Practice::Keyer sender(s.keyer, [&](const std::int16_t* block, std::size_t count) {
        if (cli::stopSignal() != 0) return false;
        done += static_cast<std::int64_t>(count);
        progress.update(static_cast<double>(done));
        return writer.write(block, count, &writeError);
    });
    // Generated texts are printed (kind texts on one line, as the trainer
    // shows them); --text-out - is the printed text itself.
    const bool printText =
        plan.source != TextSource::Text && plan.source != TextSource::File && s.textOut != "-";
    const std::size_t width = plan.source == TextSource::Kind ? 0 : 60;
    std::string printError;
    std::string saveError;
    Practice::TextPrinter printer(width, [&](const std::string& bytes) {
        return writeStream(s.toStdout ? stderr : stdout, bytes, &printError);
    });
    Practice::TextPrinter saver(width, [&](const std::string& bytes) {
        if (textFile) return textFile->write(bytes.data(), bytes.size(), &saveError);
        return writeStream(stdout, bytes, &saveError);
    });
    bool printed = true;
    bool saved = true;
    const Practice::TextRun rendered = Practice::runText(
        plan,
        [&](std::string_view piece) {
            if (printText) printed = printed && printer.feed(piece);
            if (!s.textOut.empty()) saved = saved && saver.feed(piece);
            return sender.feed(piece) && printed && saved;
        },
        -1, [] { return cli::stopSignal() != 0; });
    const bool finished = rendered.end == Practice::TextEnd::Done && sender.finish();
    progress.finish();
    if (!finished) {
        if (cli::stopSignal() != 0) return false;
        if (!writeError.empty()) {
            *error =
                s.toStdout ? "standard output: " + writeError : "-o: " + writeError + kRoomEnding;
        } else if (!printed) {
            *error = "cannot print the exercise text: " + printError;
        } else if (!saved) {
            *error = "--text-out: " + saveError;
        } else {
            *error = "--file: " + rendered.error + fileAllowed;
        }
        return false;
    }
    if (printText && !printer.finish()) {
        *error = "cannot print the exercise text: " + printError;
        return false;
    }
    if (!s.textOut.empty() && (!saver.finish() || (textFile && !textFile->commit(&saveError)))) {
        *error = "--text-out: " + saveError;
        return false;
    }
    if (!writer.commit(error)) {
        *error = s.toStdout ? "standard output: " + *error : "-o: " + *error + kRoomEnding;
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    cli::ensureStandardDescriptors();
    cli::ignoreFileSizeSignal();
    cli::Parser p(kTool, options().parserOptions(), 0);
    std::string error;
    if (!p.parse(argc, argv, &error)) return cli::fail(kTool, error);
    if (const auto status = cli::helpOrVersion(p, kTool, usage().c_str())) return *status;
    if (p.has("list-alphabet")) {
        const auto name = options().choice(p, "list-alphabet", &error);
        if (!name) return cli::fail(kTool, error);
        const std::string table = Alphabet::listing(*Alphabet::parseName(*name));
        if (!writeStream(stdout, table, &error)) {
            return cli::fail(kTool, "standard output: " + error);
        }
        return 0;
    }
    Settings settings;
    if (!readSettings(p, &settings, &error)) return cli::fail(kTool, error);

    // From here on a stop signal ends the run once its files are removed.
    cli::catchStopSignals();
    const bool written = settings.practice ? writePracticeFile(settings, &error)
                                           : writeTrainerRecording(settings, p.has("text"), &error);
    cli::dieIfStopped();
    return written ? 0 : cli::fail(kTool, error);
}
