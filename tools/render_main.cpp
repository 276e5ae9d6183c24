// morvik-render: renders an exercise of one kind, or a given text, to a WAV
// file with the same bytes the trainer writes to "deda.wav"; and practice
// files for learning away from the trainer: Koch lessons, groups, callsigns
// or a whole book, with Farnsworth or extra spacing, noise, at any sample
// rate, as WAV, FLAC, Ogg Vorbis, Ogg Opus or MP3. Qt-free: the core and
// POSIX I/O only, so it starts at once. Memory does not grow with the text:
// the text is read twice (once to learn the recording's length, once to
// render it) and rendered in pieces.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "audiofile.h"
#include "cli.h"
#include "keyer.h"
#include "morse.h"
#include "rndtext.h"
#include "selectors.h"
#include "sound.h"
#include "text.h"
#include "wav.h"

namespace {

constexpr const char* kTool = "morvik-render";

// Longest recording the tool makes: 24 hours at 4000 samples per second.
constexpr std::int64_t kMaxSamples = std::int64_t{24} * 3600 * 4000;

constexpr char kUsage[] =
    "Usage: morvik-render [--kind K | --text TEXT] [--wpm W | --dot-ms MS] [--hz F]\n"
    "                     [--seed S] [-o FILE]\n"
    "       morvik-render [--koch N | --chars SET | --calls N | --file TEXT.txt]\n"
    "                     [--groups G] [--group-len L | A-B] [--repeat K]\n"
    "                     [--farnsworth W] [--char-space X] [--word-space X]\n"
    "                     [--rate R] [--volume DB] [--noise SNR] [--fade MS]\n"
    "                     [--text-out FILE] [other options as above]\n"
    "\n"
    "Renders a Morse exercise as the trainer does and writes it as a 16-bit mono\n"
    "WAV file at 4000 samples per second; or makes a practice file.\n"
    "\n"
    "  --kind K     text kind, 0 to 6 (default 0): 0 ABC & Numbers, 1 ABC,\n"
    "               2 Numbers, 3 Punctuation Marks, 4 Mixed, 5 Punctuation & Numbers,\n"
    "               6 Words & Codes; the 300-character text is printed\n"
    "  --text TEXT  render TEXT; letters a-z count as A-Z, characters without a\n"
    "               Morse code are skipped and counted\n"
    "  --wpm W      speed in words per minute: 10, 15, 17, 20, 25, 30, 35, 40, 45, 50,\n"
    "               55, 60, 65 or 70 (default 20)\n"
    "  --dot-ms MS  dot length in milliseconds, 10 to 2000, instead of --wpm\n"
    "  --hz F       pitch in hertz, 100 to 1900 (default 700)\n"
    "  --seed S     seed of the text generator, 0 to 4294967295 (default: the clock)\n"
    "  -o FILE      output file (default deda.wav); - writes the WAV to standard\n"
    "               output (the text of --kind then goes to standard error)\n"
    "\n"
    "Practice texts (printed like the text of --kind, except --file):\n"
    "  --koch N       random groups of the first N characters of the Koch order\n"
    "                 K M U R E S N A P T L W I . J Z = F O Y , V G 5 / Q 9 2 H 3 8\n"
    "                 B ? 4 7 C 1 D 6 0 X, N = 2 to 41\n"
    "  --chars SET    random groups of the characters of SET\n"
    "  --groups G     groups of --koch or --chars, 1 to 100000 (default 50)\n"
    "  --group-len L  characters in a group, 1 to 20 (default 5); A-B: random\n"
    "                 lengths from A to B\n"
    "  --calls N      N random amateur callsigns, 1 to 100000\n"
    "  --file TEXT    any UTF-8 text file (- reads standard input): letters\n"
    "                 upper-cased, accents dropped, line breaks and blanks as\n"
    "                 word gaps, other characters without a code skipped\n"
    "  --repeat K     send each group or word K times, 1 to 20\n"
    "Timing:\n"
    "  --farnsworth W overall speed in wpm, up to the character speed: the\n"
    "                 characters keep their speed, the gaps stretch (ARRL)\n"
    "  --char-space X, --word-space X\n"
    "                 dots added to each gap between characters or words, 0 to 100\n"
    "Sound:\n"
    "  --rate R       samples per second, 8000 to 48000 (default: 4000 for WAV,\n"
    "                 8000 for the others; Ogg Opus 8000, 12000, 16000, 24000 or\n"
    "                 48000; MP3 8000, 11025, 12000, 16000, 22050, 24000, 32000,\n"
    "                 44100 or 48000)\n"
    "  --volume DB    peak level in dB, -60 to 0 (default 0)\n"
    "  --noise SNR    white noise at that signal-to-noise ratio in dB, -30 to 60\n"
    "  --fade MS      keying ramp in ms, 0 to 20, at most half a dot (default 2)\n"
    "  --text-out F   write the sent text to F as well, for morvik-score\n"
    "The format follows the name of -o: .flac, .ogg (Vorbis), .opus, .mp3;\n"
    "any other name is WAV.\n"
    "\n"
    "  -h, --help   show this help\n"
    "      --version  show the version\n"
    "\n"
    "Exit status: 0 when the file is written, 2 on bad input or an output that\n"
    "cannot be written (an existing output file is then left as it was).\n";

std::string wpmList() {
    std::string list;
    for (std::size_t i = 0; i < Selectors::kSpeeds.size(); ++i) {
        if (i > 0) list += i + 1 == Selectors::kSpeeds.size() ? " or " : ", ";
        list += Selectors::kSpeeds[i].wpm;
    }
    return list;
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
std::string prepareText(std::string_view given, std::int64_t* skipped) {
    std::string text(given);
    *skipped = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 'a' && c <= 'z') text[i] = static_cast<char>(c - 'a' + 'A');
        const std::size_t n = c < 0x80 ? 1 : utf8Length(c);
        if (n == 1 && text[i] != ' ' && SoundBld::patternOf(text[i]).empty()) ++*skipped;
        if (n > 1) ++*skipped;
        i += std::min(n, text.size() - i);
    }
    return text;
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

// ---- the text of a practice file --------------------------------------

enum class Source { Kind, Text, Koch, Chars, Calls, File };

struct TextPlan {
    Source source = Source::Kind;
    std::string given;       // the composed kind text, the --text, or the characters of groups
    std::int64_t count = 0;  // groups or callsigns
    int minLength = 5;
    int maxLength = 5;
    int fd = -1;  // --file: read from the start in each pass
    std::string fileName;
    int repeat = 1;
    std::uint64_t seed = 0;
};

// Hands the sendable text on in pieces; false with `error` when the file
// cannot be read, or false when the sink stops. Run once per pass; the same
// plan gives the same text each time.
bool runText(const TextPlan& plan, const std::function<bool(std::string_view)>& sink,
             std::int64_t* skipped, std::string* error) {
    Practice::Normaliser normaliser;
    Practice::Repeater repeater(plan.repeat);
    std::string clean;
    std::string out;
    auto pass = [&](std::string_view raw, bool last) {
        clean.clear();
        out.clear();
        normaliser.feed(raw, clean);
        if (last) normaliser.finish(clean);
        repeater.feed(clean, out);
        if (last) repeater.finish(out);
        return out.empty() || sink(out);
    };
    bool ok = true;
    switch (plan.source) {
        case Source::Kind:
        case Source::Text:
            ok = pass(plan.given, true);
            break;
        case Source::Koch:
        case Source::Chars: {
            Practice::GroupGenerator g(plan.given, plan.count, plan.minLength, plan.maxLength,
                                       plan.seed);
            std::string group;
            while (ok && g.next(group)) ok = pass(group + ' ', false);
            ok = ok && pass({}, true);
            break;
        }
        case Source::Calls: {
            Practice::CallsignGenerator g(plan.count, plan.seed);
            std::string call;
            while (ok && g.next(call)) ok = pass(call + ' ', false);
            ok = ok && pass({}, true);
            break;
        }
        case Source::File: {
            if (::lseek(plan.fd, 0, SEEK_SET) != 0 && errno != ESPIPE) {
                *error = "cannot read " + plan.fileName + ": " + std::strerror(errno);
                return false;
            }
            std::string buffer(64 * 1024, '\0');
            for (;;) {
                const ssize_t n = ::read(plan.fd, buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    *error = "cannot read " + plan.fileName + ": " + std::strerror(errno);
                    return false;
                }
                if (n == 0) break;
                if (!pass(std::string_view(buffer.data(), static_cast<std::size_t>(n)), false)) {
                    return false;
                }
            }
            ok = pass({}, true);
            break;
        }
    }
    if (skipped) *skipped = normaliser.skipped();
    return ok;
}

// The sent text as it is printed and saved: words separated by blanks, a
// line break at the first gap after `width` characters (never, for 0).
class TextPrinter {
public:
    using Out = std::function<bool(const std::string&)>;
    TextPrinter(std::size_t width, Out out) : width_(width), out_(std::move(out)) {}
    bool feed(std::string_view text) {
        for (const char c : text) {
            if (c == ' ') {
                gap_ = true;
                continue;
            }
            if (gap_ && column_ > 0) {
                const bool wrap = width_ > 0 && column_ >= width_;
                buffer_.push_back(wrap ? '\n' : ' ');
                column_ = wrap ? 0 : column_ + 1;
            }
            gap_ = false;
            buffer_.push_back(c);
            ++column_;
        }
        return buffer_.size() < (64 << 10) || flush();
    }
    bool finish() {
        if (column_ > 0) buffer_.push_back('\n');
        return flush();
    }

private:
    bool flush() {
        const bool ok = buffer_.empty() || out_(buffer_);
        buffer_.clear();
        return ok;
    }
    std::size_t width_;
    Out out_;
    std::string buffer_;
    std::size_t column_ = 0;
    bool gap_ = false;
};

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

}  // namespace

int main(int argc, char* argv[]) {
    cli::ensureStandardDescriptors();
    cli::ignoreFileSizeSignal();

    cli::Parser p(
        kTool,
        {
            {"kind", "K", "a text kind from 0 to 6"},
            {"text", "TEXT", "the text to render"},
            {"wpm", "W", wpmList()},
            {"dot-ms", "MS", "a dot length from 10 to 2000 ms"},
            {"hz", "F", "a pitch from 100 to 1900 Hz"},
            {"seed", "S", "a seed from 0 to 4294967295"},
            {"o", "FILE", "the name of the file to write, or - for standard output"},
            {"koch", "N", "a Koch lesson from 2 to 41 characters"},
            {"chars", "SET", "letters, digits and . , ? / ="},
            {"groups", "G", "a number of groups from 1 to 100000"},
            {"group-len", "L", "a group length from 1 to 20, or a range A-B within it"},
            {"calls", "N", "a number of callsigns from 1 to 100000"},
            {"file", "TEXT", "a readable UTF-8 text file, or - for standard input"},
            {"repeat", "K", "a number of times from 1 to 20"},
            {"farnsworth", "W", "an overall speed in wpm from 1 up to the character speed"},
            {"word-space", "X", "extra dots from 0 to 100"},
            {"char-space", "X", "extra dots from 0 to 100"},
            {"rate", "R", "a sample rate from 8000 to 48000"},
            {"volume", "DB", "a level from -60 to 0 dB"},
            {"noise", "SNR", "a signal-to-noise ratio from -30 to 60 dB"},
            {"fade", "MS", "a ramp from 0 to 20 ms, at most half a dot"},
            {"text-out", "FILE", "the name of a file for the sent text, or - for standard output"},
        },
        0);
    std::string error;
    if (!p.parse(argc, argv, &error)) return cli::fail(kTool, error);
    if (const auto status = cli::helpOrVersion(p, kTool, kUsage)) return *status;
    {
        const char* sources[] = {"kind", "text", "koch", "chars", "calls", "file"};
        const char* first = nullptr;
        for (const char* s : sources) {
            if (!p.has(s)) continue;
            if (first) {
                return cli::fail(kTool, cli::Parser::dashed(first) + " and " +
                                            cli::Parser::dashed(s) +
                                            " are both given; allowed: one of them");
            }
            first = s;
        }
    }
    if (p.has("wpm") && p.has("dot-ms")) {
        return cli::fail(kTool, "--wpm and --dot-ms are both given; allowed: one of them");
    }

    std::int32_t kind = 0;
    if (p.has("kind")) {
        const auto k = cli::integer(p.value("kind"), 0, RandomText::kKinds - 1, &error);
        if (!k) return cli::badValue(p, kTool, "kind", error);
        kind = static_cast<std::int32_t>(*k);
    }
    std::int32_t pointMs = Selectors::kSpeeds[Selectors::kStartSpeed].pointMs;
    if (p.has("wpm")) {
        const auto w = cli::integer(p.value("wpm"), 0, 1000, &error);
        if (!w) return cli::badValue(p, kTool, "wpm", error);
        pointMs = 0;
        for (const auto& s : Selectors::kSpeeds) {
            if (std::to_string(*w) == s.wpm) pointMs = s.pointMs;
        }
        if (pointMs == 0) return cli::badValue(p, kTool, "wpm", "is not a speed of the table");
    } else if (p.has("dot-ms")) {
        const auto d = cli::integer(p.value("dot-ms"), 10, 2000, &error);
        if (!d) return cli::badValue(p, kTool, "dot-ms", error);
        pointMs = static_cast<std::int32_t>(*d);
    }
    std::int32_t hz = Selectors::kPitches[Selectors::kStartPitch].frequency;
    if (p.has("hz")) {
        const auto f = cli::integer(p.value("hz"), 100, 1900, &error);
        if (!f) return cli::badValue(p, kTool, "hz", error);
        hz = static_cast<std::int32_t>(*f);
    }
    std::optional<std::int64_t> seed;
    if (p.has("seed")) {
        seed = cli::integer(p.value("seed"), 0, 4294967295LL, &error);
        if (!seed) return cli::badValue(p, kTool, "seed", error);
    }
    const std::string output = p.has("o") ? p.value("o") : WaveBld::kWaveFileName;
    if (output.empty()) return cli::badValue(p, kTool, "o", "is empty");
    const bool toStdout = output == "-";

    // ---- the practice options, each checked before anything is written ----
    TextPlan plan;
    plan.seed = seed ? static_cast<std::uint64_t>(*seed) : std::random_device{}();
    auto wholeNumber = [&](const char* name, std::int64_t low, std::int64_t high,
                           std::int64_t* value) {
        const auto v = cli::integer(p.value(name), low, high, &error);
        if (!v) return false;
        *value = *v;
        return true;
    };
    auto number = [&](const char* name, double low, double high, double* value) {
        const auto v = cli::decimal(p.value(name), low, high, &error);
        if (!v) return false;
        *value = *v;
        return true;
    };
    std::int64_t n = 0;
    if (p.has("text")) plan.source = Source::Text;
    if (p.has("koch")) {
        if (!wholeNumber("koch", Practice::kKochMin, Practice::kKochMax, &n)) {
            return cli::badValue(p, kTool, "koch", error);
        }
        plan.source = Source::Koch;
        plan.given = Practice::kochCharacters(static_cast<int>(n));
    }
    if (p.has("chars")) {
        plan.source = Source::Chars;
        Practice::Normaliser normaliser;
        std::string set;
        normaliser.feed(p.value("chars"), set);
        normaliser.finish(set);
        if (normaliser.skipped() > 0) {
            return cli::badValue(p, kTool, "chars", "holds characters without a Morse code");
        }
        for (const char c : set) {
            if (c != ' ' && plan.given.find(c) == std::string::npos) plan.given.push_back(c);
        }
        if (plan.given.empty()) return cli::badValue(p, kTool, "chars", "has no characters");
    }
    const bool groups = plan.source == Source::Koch || plan.source == Source::Chars;
    for (const char* o : {"groups", "group-len"}) {
        if (p.has(o) && !groups) {
            return cli::fail(kTool,
                             cli::Parser::dashed(o) +
                                 " is given without groups; allowed: with --koch or --chars");
        }
    }
    plan.count = 50;
    if (p.has("groups") && !wholeNumber("groups", 1, 100000, &plan.count)) {
        return cli::badValue(p, kTool, "groups", error);
    }
    if (p.has("group-len")) {
        const std::string& v = p.value("group-len");
        const std::size_t dash = v.find('-', 1);
        std::optional<std::int64_t> a = cli::integer(v.substr(0, dash), 1, 20, &error);
        std::optional<std::int64_t> b = a;
        if (a && dash != std::string::npos) b = cli::integer(v.substr(dash + 1), 1, 20, &error);
        if (!a || !b) return cli::badValue(p, kTool, "group-len", error);
        if (*b < *a) return cli::badValue(p, kTool, "group-len", "is a range that runs backwards");
        plan.minLength = static_cast<int>(*a);
        plan.maxLength = static_cast<int>(*b);
    }
    if (p.has("calls")) {
        if (!wholeNumber("calls", 1, 100000, &plan.count)) {
            return cli::badValue(p, kTool, "calls", error);
        }
        plan.source = Source::Calls;
    }
    if (p.has("file")) {
        plan.source = Source::File;
        plan.fileName = p.value("file");
        if (plan.fileName.empty()) return cli::badValue(p, kTool, "file", "is empty");
    }
    std::int64_t repeat = 1;
    if (p.has("repeat") && !wholeNumber("repeat", 1, 20, &repeat)) {
        return cli::badValue(p, kTool, "repeat", error);
    }
    plan.repeat = static_cast<int>(repeat);

    Practice::KeyerSettings keyer;
    keyer.dotMs = pointMs;
    keyer.frequencyHz = hz;
    keyer.noiseSeed = plan.seed ^ 0x6e6f697365ULL;
    const double charWpm = Practice::characterWpm(pointMs);
    if (p.has("farnsworth")) {
        if (!number("farnsworth", 1.0, 1000.0, &keyer.farnsworthWpm)) {
            return cli::badValue(p, kTool, "farnsworth", error);
        }
        if (keyer.farnsworthWpm > charWpm + 1e-9) {
            return cli::badValue(
                p, kTool, "farnsworth",
                "is above the character speed of " + decimalText(charWpm) + " wpm");
        }
    }
    if (p.has("char-space") && !number("char-space", 0.0, 100.0, &keyer.extraCharDots)) {
        return cli::badValue(p, kTool, "char-space", error);
    }
    if (p.has("word-space") && !number("word-space", 0.0, 100.0, &keyer.extraWordDots)) {
        return cli::badValue(p, kTool, "word-space", error);
    }
    if (p.has("volume") && !number("volume", -60.0, 0.0, &keyer.volumeDb)) {
        return cli::badValue(p, kTool, "volume", error);
    }
    if (p.has("noise")) {
        if (!number("noise", -30.0, 60.0, &keyer.snrDb))
            return cli::badValue(p, kTool, "noise", error);
        keyer.noise = true;
    }
    if (p.has("fade")) {
        if (!number("fade", 0.0, 20.0, &keyer.fadeMs))
            return cli::badValue(p, kTool, "fade", error);
        if (keyer.fadeMs > pointMs / 2.0) {
            return cli::badValue(
                p, kTool, "fade",
                "is longer than half a dot (" + decimalText(pointMs / 2.0) + " ms)");
        }
    }
    const Practice::AudioFormat format = Practice::formatOfName(output);
    std::int32_t rate = format == Practice::AudioFormat::Wav ? 4000 : 8000;
    if (p.has("rate")) {
        std::int64_t r = 0;
        if (!wholeNumber("rate", 8000, 48000, &r)) return cli::badValue(p, kTool, "rate", error);
        rate = static_cast<std::int32_t>(r);
    }
    {
        std::string allowed;
        if (rate != 4000 && !Practice::rateAllowed(format, rate, &allowed)) {
            return cli::fail(kTool, "--rate: " + std::string(Practice::formatName(format)) +
                                        " cannot be written at " + std::to_string(rate) +
                                        " samples per second; allowed: " + allowed);
        }
    }
    keyer.sampleRate = rate;
    std::string textOut;
    if (p.has("text-out")) {
        textOut = p.value("text-out");
        if (textOut.empty()) return cli::badValue(p, kTool, "text-out", "is empty");
        if (textOut == output) {
            return cli::badValue(p, kTool, "text-out",
                                 "is the audio output too; allowed: another file");
        }
    }

    bool practice = format != Practice::AudioFormat::Wav;
    for (const char* o : kPracticeOptions) practice = practice || p.has(o);

    // The text: given, or composed as the trainer's Generate does.
    std::string text;
    std::int64_t skipped = 0;
    if (p.has("text")) {
        if (practice) {
            plan.given = p.value("text");
        } else {
            text = prepareText(p.value("text"), &skipped);
            if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
                return cli::fail(kTool, "--text: the text is too long; allowed: at most 24 hours");
            }
            if (skipped > 0) {
                std::fprintf(stderr, "%s: skipped %lld character(s) without a Morse code\n", kTool,
                             static_cast<long long>(skipped));
            }
        }
    } else if (plan.source == Source::Kind) {
        RandomText::RndText generator;
        if (seed) generator.clock = [s = *seed] { return s; };
        generator.point_ms = pointMs;
        generator.frequency = hz;
        generator.Compose(kind);
        text.assign(generator.text, static_cast<std::size_t>(generator.size));
        plan.given = text;
    }
    // Generated texts are printed, as the text of --kind always was.
    std::FILE* textStream = toStdout ? stderr : stdout;
    if (textOut == "-" && toStdout) {
        return cli::badValue(p, kTool, "text-out",
                             "is standard output, which the audio goes to; allowed: a file");
    }
    // --text-out - is the printed text itself.
    const bool printText = (plan.source == Source::Kind || plan.source == Source::Koch ||
                            plan.source == Source::Chars || plan.source == Source::Calls) &&
                           textOut != "-";

    // The sent text saved beside the audio, in one step like it.
    std::unique_ptr<WaveBld::AtomicFile> textFile;
    auto openTextFile = [&]() -> bool {
        if (textOut.empty() || textOut == "-") return true;
        textFile = std::make_unique<WaveBld::AtomicFile>(textOut);
        if (!textFile->open(&error)) {
            cli::fail(kTool, "--text-out: " + error +
                                 "; allowed: a regular file in an existing, writable folder");
            return false;
        }
        return true;
    };

    if (!practice) {
        // ---- the trainer's recording, byte for byte ----
        const auto size = static_cast<std::int32_t>(text.size());
        SoundBld::Sound sound;
        const std::int64_t samples = sound.SampleCount(text.data(), size, pointMs);
        if (samples > kMaxSamples) {
            return cli::fail(kTool, std::string(p.has("text") ? "--text" : "--dot-ms") +
                                        ": the recording would last " +
                                        hoursOf(samples, sound.sampleRate) +
                                        " hours; allowed: at most 24 hours");
        }

        WaveBld::WAVHEADER header{};
        WaveBld::fillHeader(header, samples, sound.sampleRate);
        unsigned char headerBytes[WaveBld::kWavHeaderBytes];
        WaveBld::headerBytes(header, headerBytes);

        // The samples go out as they are made: to the new file, or to standard output.
        std::unique_ptr<WaveBld::AtomicFile> file;
        std::string writeError;
        SoundBld::Sound::ByteSink sink;
        cli::Progress progress(kTool, static_cast<double>(samples));
        double done = 0;
        if (toStdout) {
            sink = [&](const char* bytes, std::size_t n) {
                progress.update(done += static_cast<double>(n) / 2);
                return cli::writeStdout(bytes, n, &writeError);
            };
        } else {
            file = std::make_unique<WaveBld::AtomicFile>(output);
            if (!file->open(&writeError)) {
                return cli::fail(kTool,
                                 "-o: " + writeError +
                                     "; allowed: a regular file in an existing, writable folder");
            }
            sink = [&](const char* bytes, std::size_t n) {
                progress.update(done += static_cast<double>(n) / 2);
                return file->write(bytes, n, &writeError);
            };
        }
        if (!openTextFile()) return cli::kBadInput;
        if (!sink(reinterpret_cast<const char*>(headerBytes), sizeof headerBytes) ||
            !sound.RenderPcm16(text.data(), size, pointMs, hz, sink)) {
            if (toStdout) return cli::fail(kTool, "standard output: " + writeError);
            return cli::fail(kTool,
                             "-o: " + writeError + "; allowed: a file on a disk with room for it");
        }
        progress.finish();

        // The exercise text is half of the result: a failure to print it fails
        // the run, and the output file is then left as it was.
        if (!p.has("text") && textOut != "-" && !writeStream(textStream, text + '\n', &error)) {
            return cli::fail(kTool, "cannot print the exercise text: " + error);
        }
        if (!textOut.empty()) {
            // What was sent: the characters with a code, the spaces as given.
            std::string sent;
            for (const char c : text) {
                if (c == ' ' || !SoundBld::patternOf(c).empty()) sent.push_back(c);
            }
            sent.push_back('\n');
            const bool ok = textFile ? textFile->write(sent.data(), sent.size(), &error) &&
                                           textFile->commit(&error)
                                     : writeStream(stdout, sent, &error);
            if (!ok) return cli::fail(kTool, "--text-out: " + error);
        }
        if (toStdout) {
            if (!cli::finishStdout(&writeError))
                return cli::fail(kTool, "standard output: " + writeError);
        } else if (!file->commit(&writeError)) {
            return cli::fail(kTool, "-o: " + writeError + "; allowed: a file in a writable folder");
        }
        return 0;
    }

    // ---- a practice file ----
    // Standard input is read once, into an unnamed scratch file, so that
    // both passes can read it.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> spool(nullptr, std::fclose);
    if (plan.source == Source::File) {
        if (plan.fileName == "-") {
            spool.reset(std::tmpfile());
            if (!spool) {
                return cli::fail(kTool, "--file: cannot keep standard input: " +
                                            std::string(std::strerror(errno)));
            }
            std::string buffer(64 * 1024, '\0');
            for (;;) {
                const ssize_t got = ::read(0, buffer.data(), buffer.size());
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) {
                    return cli::fail(kTool, "--file: cannot read standard input: " +
                                                std::string(std::strerror(errno)));
                }
                if (got == 0) break;
                if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), spool.get()) !=
                        static_cast<std::size_t>(got) ||
                    std::fflush(spool.get()) != 0) {
                    return cli::fail(kTool, "--file: cannot keep standard input: " +
                                                std::string(std::strerror(errno)));
                }
            }
            plan.fd = ::fileno(spool.get());
            plan.fileName = "standard input";
        } else {
            plan.fd = ::open(plan.fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
            if (plan.fd < 0) {
                return cli::fail(kTool, "--file: cannot open " + plan.fileName + ": " +
                                            std::strerror(errno) +
                                            "; allowed: a readable UTF-8 text file");
            }
        }
    }
    struct FdCloser {
        int fd;
        bool own;
        ~FdCloser() {
            if (own && fd >= 0) ::close(fd);
        }
    } closer{plan.fd, plan.source == Source::File && !spool};

    // First pass: the recording's length, before any output.
    std::int64_t samples = 0;
    {
        Practice::Keyer counter(keyer);
        if (!runText(
                plan, [&](std::string_view piece) { return counter.feed(piece); }, &skipped,
                &error)) {
            return cli::fail(kTool, "--file: " + error + "; allowed: a readable UTF-8 text file");
        }
        counter.finish();
        samples = counter.samples();
    }
    const char* sourceName = plan.source == Source::Kind    ? "--kind"
                             : plan.source == Source::Text  ? "--text"
                             : plan.source == Source::Koch  ? "--koch"
                             : plan.source == Source::Chars ? "--chars"
                             : plan.source == Source::Calls ? "--calls"
                                                            : "--file";
    if (samples > std::int64_t{24} * 3600 * rate) {
        return cli::fail(kTool, std::string(sourceName) + ": the recording would last " +
                                    hoursOf(samples, rate) + " hours; allowed: at most 24 hours");
    }
    if (format == Practice::AudioFormat::Wav && samples > WaveBld::kMaxWavSamples) {
        return cli::fail(kTool, "-o: the recording would last " + hoursOf(samples, rate) +
                                    " hours, and a WAV file holds at most " +
                                    hoursOf(WaveBld::kMaxWavSamples, rate) + " hours at " +
                                    std::to_string(rate) +
                                    " samples per second; allowed: a lower --rate, a shorter "
                                    "text or a compressed format (.flac, .ogg, .opus, .mp3)");
    }
    if (skipped > 0) {
        std::fprintf(stderr, "%s: skipped %lld character(s) without a Morse code\n", kTool,
                     static_cast<long long>(skipped));
    }

    // Second pass: render, print and save the text as it comes.
    Practice::AudioWriter writer(output, format, rate, samples);
    if (!writer.open(&error)) {
        return cli::fail(kTool, (toStdout ? "standard output: " : "-o: ") + error +
                                    "; allowed: a regular file in an existing, writable folder");
    }
    if (!openTextFile()) return cli::kBadInput;
    std::string writeError;
    cli::Progress progress(kTool, static_cast<double>(samples));
    std::int64_t done = 0;
    Practice::Keyer sender(keyer, [&](const std::int16_t* block, std::size_t count) {
        done += static_cast<std::int64_t>(count);
        progress.update(static_cast<double>(done));
        return writer.write(block, count, &writeError);
    });
    // Kind texts are printed on one line, as the trainer shows them.
    const std::size_t width = plan.source == Source::Kind ? 0 : 60;
    std::string printError;
    TextPrinter printer(width, [&](const std::string& bytes) {
        return writeStream(textStream, bytes, &printError);
    });
    TextPrinter saver(width, [&](const std::string& bytes) {
        if (textFile) return textFile->write(bytes.data(), bytes.size(), &error);
        return writeStream(stdout, bytes, &error);
    });
    bool printed = true;
    bool saved = true;
    const bool rendered = runText(
        plan,
        [&](std::string_view piece) {
            if (printText) printed = printed && printer.feed(piece);
            if (!textOut.empty()) saved = saved && saver.feed(piece);
            return sender.feed(piece) && printed && saved;
        },
        nullptr, &error);
    const bool finished = rendered && sender.finish();
    progress.finish();
    if (!finished) {
        if (!writeError.empty()) {
            if (toStdout) return cli::fail(kTool, "standard output: " + writeError);
            return cli::fail(kTool,
                             "-o: " + writeError + "; allowed: a file on a disk with room for it");
        }
        if (!printed) return cli::fail(kTool, "cannot print the exercise text: " + printError);
        if (!saved) return cli::fail(kTool, "--text-out: " + error);
        return cli::fail(kTool, "--file: " + error + "; allowed: a readable UTF-8 text file");
    }
    if (printText && !printer.finish()) {
        return cli::fail(kTool, "cannot print the exercise text: " + printError);
    }
    if (!textOut.empty() && (!saver.finish() || (textFile && !textFile->commit(&error)))) {
        return cli::fail(kTool, "--text-out: " + error);
    }
    if (!writer.commit(&error)) {
        return cli::fail(kTool, (toStdout ? "standard output: " : "-o: ") + error);
    }
    return 0;
}
