// morvik-render: renders an exercise of one kind, or a given text, to a WAV
// file with the same bytes the trainer writes to "deda.wav". Qt-free: the
// core and POSIX I/O only, so it starts at once.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "cli.h"
#include "morse.h"
#include "rndtext.h"
#include "selectors.h"
#include "sound.h"
#include "wav.h"

namespace {

constexpr const char* kTool = "morvik-render";

// Longest recording the tool makes: 24 hours at 4000 samples per second.
constexpr std::int64_t kMaxSamples = std::int64_t{24} * 3600 * 4000;

constexpr char kUsage[] =
    "Usage: morvik-render [--kind K | --text TEXT] [--wpm W | --dot-ms MS] [--hz F]\n"
    "                     [--seed S] [-o FILE]\n"
    "\n"
    "Renders a Morse exercise as the trainer does and writes it as a 16-bit mono\n"
    "WAV file at 4000 samples per second.\n"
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

}  // namespace

int main(int argc, char* argv[]) {
    cli::ensureStandardDescriptors();
    cli::ignoreFileSizeSignal();

    cli::Parser p(kTool,
                  {
                      {"kind", "K", "a text kind from 0 to 6"},
                      {"text", "TEXT", "the text to render"},
                      {"wpm", "W", wpmList()},
                      {"dot-ms", "MS", "a dot length from 10 to 2000 ms"},
                      {"hz", "F", "a pitch from 100 to 1900 Hz"},
                      {"seed", "S", "a seed from 0 to 4294967295"},
                      {"o", "FILE", "the name of the file to write, or - for standard output"},
                  },
                  0);
    std::string error;
    if (!p.parse(argc, argv, &error)) return cli::fail(kTool, error);
    if (p.has("help")) {
        std::fputs(kUsage, stdout);
        return cli::finishStdout(&error) ? 0 : cli::fail(kTool, "standard output: " + error);
    }
    if (p.has("version")) {
        cli::printVersion(kTool);
        return cli::finishStdout(&error) ? 0 : cli::fail(kTool, "standard output: " + error);
    }
    if (p.has("kind") && p.has("text")) {
        return cli::fail(kTool, "--kind and --text are both given; allowed: one of them");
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

    // The text: given, or composed as the trainer's Generate does.
    std::string text;
    if (p.has("text")) {
        std::int64_t skipped = 0;
        text = prepareText(p.value("text"), &skipped);
        if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
            return cli::fail(kTool, "--text: the text is too long; allowed: at most 24 hours");
        }
        if (skipped > 0) {
            std::fprintf(stderr, "%s: skipped %lld character(s) without a Morse code\n", kTool,
                         static_cast<long long>(skipped));
        }
    } else {
        RandomText::RndText generator;
        if (seed) generator.clock = [s = *seed] { return s; };
        generator.point_ms = pointMs;
        generator.frequency = hz;
        generator.Compose(kind);
        text.assign(generator.text, static_cast<std::size_t>(generator.size));
    }
    const auto size = static_cast<std::int32_t>(text.size());

    SoundBld::Sound sound;
    const std::int64_t samples = sound.SampleCount(text.data(), size, pointMs);
    if (samples > kMaxSamples) {
        char hours[32];
        std::snprintf(hours, sizeof hours, "%.1f",
                      static_cast<double>(samples) / (3600.0 * sound.sampleRate));
        return cli::fail(kTool, std::string(p.has("text") ? "--text" : "--dot-ms") +
                                    ": the recording would last " + hours +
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
    if (toStdout) {
        sink = [&](const char* bytes, std::size_t n) {
            return cli::writeStdout(bytes, n, &writeError);
        };
    } else {
        file = std::make_unique<WaveBld::AtomicFile>(output);
        if (!file->open(&writeError)) {
            return cli::fail(
                kTool,
                "-o: " + writeError + "; allowed: a regular file in an existing, writable folder");
        }
        sink = [&](const char* bytes, std::size_t n) { return file->write(bytes, n, &writeError); };
    }
    if (!sink(reinterpret_cast<const char*>(headerBytes), sizeof headerBytes) ||
        !sound.RenderPcm16(text.data(), size, pointMs, hz, sink)) {
        if (toStdout) return cli::fail(kTool, "standard output: " + writeError);
        return cli::fail(kTool,
                         "-o: " + writeError + "; allowed: a file on a disk with room for it");
    }

    // The exercise text is half of the result: a failure to print it fails
    // the run, and the output file is then left as it was.
    if (!p.has("text")) {
        std::FILE* out = toStdout ? stderr : stdout;
        text.push_back('\n');
        if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
            return cli::fail(
                kTool, "cannot print the exercise text: " + std::string(std::strerror(errno)));
        }
    }
    if (toStdout) {
        if (!cli::finishStdout(&writeError))
            return cli::fail(kTool, "standard output: " + writeError);
    } else if (!file->commit(&writeError)) {
        return cli::fail(kTool, "-o: " + writeError + "; allowed: a file in a writable folder");
    }
    return 0;
}
