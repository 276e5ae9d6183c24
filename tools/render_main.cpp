// morvik-render: renders an exercise of one kind, or a given text, to a WAV
// file with the same bytes the trainer writes to "deda.wav".
#include <cstdint>
#include <cstdio>
#include <optional>

#include <QByteArray>
#include <QCommandLineParser>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "morse.h"
#include "rndtext.h"
#include "sound.h"
#include "wave.h"

namespace {

constexpr int kBadInput = 2;

// The trainer's speed table: words per minute and the dot length in ms.
constexpr struct {
    int wpm;
    int pointMs;
} kSpeeds[] = {{10, 120}, {15, 80}, {17, 70}, {20, 60}, {25, 48}, {30, 40}, {35, 34},
               {40, 30},  {45, 27}, {50, 24}, {55, 22}, {60, 20}, {65, 18}, {70, 17}};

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
    "  --text TEXT  render TEXT as given; characters without a Morse code are skipped\n"
    "  --wpm W      speed in words per minute: 10, 15, 17, 20, 25, 30, 35, 40, 45, 50,\n"
    "               55, 60, 65 or 70 (default 20)\n"
    "  --dot-ms MS  dot length in milliseconds, 10 to 2000, instead of --wpm\n"
    "  --hz F       pitch in hertz, 100 to 1900 (default 700)\n"
    "  --seed S     seed of the text generator, 0 to 4294967295 (default: the clock)\n"
    "  -o FILE      output file (default deda.wav)\n"
    "  -h, --help   show this help\n"
    "\n"
    "Exit status: 0 when the file is written, 2 on bad input or an output that\n"
    "cannot be written (an existing output file is then left as it was).\n";

// What each option allows, for the error messages.
QString allowedFor(const QString& name) {
    if (name == "kind") return "a text kind from 0 to 6";
    if (name == "text") return "the text to render";
    if (name == "wpm") return "10, 15, 17, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65 or 70";
    if (name == "dot-ms") return "a dot length from 10 to 2000 ms";
    if (name == "hz") return "a pitch from 100 to 1900 Hz";
    if (name == "seed") return "a seed from 0 to 4294967295";
    if (name == "o") return "the name of the file to write";
    return "--kind, --text, --wpm, --dot-ms, --hz, --seed, -o, --help";
}

QString dashed(const QString& name) { return (name.size() == 1 ? "-" : "--") + name; }

int badInput(const QString& message) {
    std::fprintf(stderr, "morvik-render: %s\n", message.toLocal8Bit().constData());
    return kBadInput;
}

int badValue(const QString& name, const QString& value, const QString& problem) {
    return badInput(
        QString("%1: '%2' %3; allowed: %4").arg(dashed(name), value, problem, allowedFor(name)));
}

// A whole decimal number within [low, high], or the error already reported.
std::optional<std::int64_t> number(const QCommandLineParser& p, const QString& name,
                                   std::int64_t low, std::int64_t high, int* status) {
    const QString value = p.value(name);
    static const QRegularExpression digits("^-?[0-9]{1,18}$");
    if (!digits.match(value).hasMatch()) {
        *status = badValue(name, value, "is not a whole number");
        return std::nullopt;
    }
    const std::int64_t n = value.toLongLong();
    if (n < low || n > high) {
        *status = badValue(name, value, "is out of range");
        return std::nullopt;
    }
    return n;
}

// Characters the synthesiser skips: neither a space nor a key of the table.
qsizetype skippedCharacters(const QString& text) {
    qsizetype n = 0;
    for (char32_t c : text.toUcs4()) {
        n += c != U' ' && (c > 0x7f || SoundBld::patternOf(static_cast<char>(c)).empty());
    }
    return n;
}

}  // namespace

int main(int argc, char* argv[]) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser p;
    p.addOptions({
        {"kind", "", "K"},
        {"text", "", "TEXT"},
        {"wpm", "", "W"},
        {"dot-ms", "", "MS"},
        {"hz", "", "F"},
        {"seed", "", "S"},
        {"o", "", "FILE"},
        {{"h", "help"}, ""},
    });
    if (!p.parse(args)) {
        if (!p.unknownOptionNames().isEmpty()) {
            const QString name = dashed(p.unknownOptionNames().first());
            return badInput(QString("unknown option '%1'; allowed: %2").arg(name, allowedFor("")));
        }
        // A value-taking option given last, without its value.
        QString name = args.last();
        name.remove(QRegularExpression("^-+"));
        static const QStringList valued{"kind", "text", "wpm", "dot-ms", "hz", "seed", "o"};
        if (valued.contains(name)) {
            return badInput(
                QString("%1 needs a value; allowed: %2").arg(dashed(name), allowedFor(name)));
        }
        // Anything else, such as a value given to --help: the parser's own words.
        QString error = p.errorText();
        if (error.endsWith('.')) error.chop(1);
        return badInput(QString("%1; allowed: %2").arg(error, allowedFor("")));
    }
    if (p.isSet("help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!p.positionalArguments().isEmpty()) {
        return badInput(QString("unexpected argument '%1'; allowed: %2")
                            .arg(p.positionalArguments().first(), allowedFor("")));
    }
    for (const char* name : {"kind", "text", "wpm", "dot-ms", "hz", "seed", "o"}) {
        if (p.values(name).size() > 1) {
            return badInput(QString("%1 is given more than once; allowed: once").arg(dashed(name)));
        }
    }
    if (p.isSet("kind") && p.isSet("text")) {
        return badInput("--kind and --text are both given; allowed: one of them");
    }
    if (p.isSet("wpm") && p.isSet("dot-ms")) {
        return badInput("--wpm and --dot-ms are both given; allowed: one of them");
    }

    int status = 0;
    std::int32_t kind = 0;
    if (p.isSet("kind")) {
        const auto k = number(p, "kind", 0, RandomText::kKinds - 1, &status);
        if (!k) return status;
        kind = static_cast<std::int32_t>(*k);
    }
    std::int32_t pointMs = 60;  // 20 wpm
    if (p.isSet("wpm")) {
        const auto w = number(p, "wpm", 0, 1000, &status);
        if (!w) return status;
        pointMs = 0;
        for (const auto& s : kSpeeds) {
            if (s.wpm == *w) pointMs = s.pointMs;
        }
        if (pointMs == 0) return badValue("wpm", p.value("wpm"), "is not a speed of the table");
    } else if (p.isSet("dot-ms")) {
        const auto d = number(p, "dot-ms", 10, 2000, &status);
        if (!d) return status;
        pointMs = static_cast<std::int32_t>(*d);
    }
    std::int32_t hz = 700;
    if (p.isSet("hz")) {
        const auto f = number(p, "hz", 100, 1900, &status);
        if (!f) return status;
        hz = static_cast<std::int32_t>(*f);
    }
    std::optional<std::int64_t> seed;
    if (p.isSet("seed")) {
        seed = number(p, "seed", 0, 4294967295LL, &status);
        if (!seed) return status;
    }
    const QString output =
        p.isSet("o") ? p.value("o") : QString::fromLatin1(WaveBld::kWaveFileName);
    if (output.isEmpty()) return badValue("o", output, "is empty");

    // The text: given, or composed as the trainer's Generate does.
    RandomText::RndText generator;
    QByteArray given;
    const char* text = nullptr;
    std::int32_t size = 0;
    if (p.isSet("text")) {
        const QString value = p.value("text");
        given = value.toLocal8Bit();
        text = given.constData();
        size = static_cast<std::int32_t>(given.size());
        if (const qsizetype skipped = skippedCharacters(value); skipped > 0) {
            std::fprintf(stderr, "morvik-render: skipped %lld character(s) without a Morse code\n",
                         static_cast<long long>(skipped));
        }
    } else {
        if (seed) generator.clock = [s = *seed] { return s; };
        generator.point_ms = pointMs;
        generator.frequency = hz;
        generator.Compose(kind);
        text = generator.text;
        size = generator.size;
    }

    SoundBld::Sound sound;
    const std::int64_t samples = sound.SampleCount(text, size, pointMs);
    if (samples > kMaxSamples) {
        return badInput(
            QString("--text: the recording would last %1 hours; allowed: at most 24 hours")
                .arg(static_cast<double>(samples) / (3600.0 * sound.sampleRate), 0, 'f', 1));
    }
    sound.Render(text, size, pointMs, hz);
    QString error;
    if (!WaveBld::saveWaveFile(output, sound.samples.data(),
                               static_cast<std::int32_t>(sound.samples.size()), sound.sampleRate,
                               &error)) {
        return badInput(
            QString("-o: %1; allowed: a file in an existing, writable folder").arg(error));
    }
    if (!p.isSet("text")) {
        std::fwrite(text, 1, static_cast<std::size_t>(size), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
