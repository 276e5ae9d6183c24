// morvik-listen: a Morse decoder that listens to sound (the default sound
// input, a named one, or an audio file) and prints what it reads; with --pty
// it also plays the key decoder of the trainer's transmission drill on a
// pseudo-terminal. The command line only: the decoding loops are
// listenio/'s, the sound input liveaudio/'s.
//
//   morvik-listen [--input NAME | FILE] [--alphabet NAME] [--pty [--pty-utf8]]
//                 [--hz F] [--wpm W] [--min-hz A --max-hz B] [--realtime] [--json]
//   morvik-listen --list-inputs
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "alphabet.h"
#include "cli.h"
#include "json.h"
#include "listenio.h"
#include "liveaudio.h"
#include "ptylink.h"
#include "screen.h"

namespace {

constexpr const char* kTool = "morvik-listen";
constexpr const char* kUsage =
    "usage: morvik-listen [--input NAME | FILE] [--alphabet NAME] [--pty [--pty-utf8]]\n"
    "                     [--hz F] [--wpm W] [--min-hz A --max-hz B] [--realtime] [--json]\n"
    "       morvik-listen --list-inputs\n"
    "Decodes Morse from sound and prints the text as it goes.\n"
    "  FILE          an audio file (WAV, FLAC, OGG, MP3; any rate; the first\n"
    "                channel), decoded as fast as it can; - reads a WAV from\n"
    "                standard input as it comes. Without FILE: the default sound input.\n"
    "  --input NAME  the sound input to listen to, by its name (--list-inputs,\n"
    "                or pactl list sources short)\n"
    "  --list-inputs list the sound server's inputs: name, kind, description\n"
    "  --alphabet NAME  read the codes as latin (default, with the national\n"
    "                letters), greek, cyrillic, hebrew, arabic, persian, wabun\n"
    "                or skats; prosigns are printed as <SK>, <HH>, ...\n"
    "  --pty         open a pseudo-terminal, print its path and send the text\n"
    "                there as a key decoder does (type the path into the\n"
    "                trainer's port list, Enter, Open); a prosign or a character\n"
    "                that is no ASCII byte is sent as one '*'\n"
    "  --pty-utf8    ...sent as its UTF-8 bytes, a prosign as <SK>\n"
    "  --hz F        listen at F Hz only (100-3000); default: found in the range\n"
    "  --min-hz A, --max-hz B  the range searched (default 300-1200 Hz)\n"
    "  --wpm W       the speed to start from (5-60, default 20); then learned\n"
    "  --realtime    read FILE at the pace it would play\n"
    "  --json        with FILE: one JSON object at the end instead of the text\n"
    "Exit status: 0 done; 1 the input was cut short or text could not be\n"
    "delivered on the pty; 2 bad options, unreadable input or no sound server.\n";

// The sound input's sample rate: well above twice the highest pitch accepted.
constexpr int kLiveRate = 8000;

// Signals that end the program, read from a descriptor.
int blockEndSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    return ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

bool signalled(int fd) {
    signalfd_siginfo info{};
    return fd >= 0 && ::read(fd, &info, sizeof info) == sizeof info;
}

std::string alphabetList() {
    std::string list;
    for (const Alphabet::Name n : Alphabet::names()) {
        if (!list.empty()) list += ", ";
        list += Alphabet::nameOf(n);
    }
    return list;
}

int listInputs() {
    const auto sources = LiveAudio::listSources(kTool);
    if (!sources) return cli::fail(kTool, sources.error().message);
    std::string out;
    for (const LiveAudio::Source& s : *sources) {
        out += s.name + '\t' + (s.monitor ? "monitor" : "input") + '\t' + s.description + '\n';
    }
    std::string error;
    if (!cli::writeStdout(out.data(), out.size(), &error) || !cli::finishStdout(&error)) {
        return cli::fail(kTool, "standard output: " + error);
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    cli::ensureStandardDescriptors();
    cli::Parser p(kTool,
                  {
                      {"input", "NAME", "the name of a sound input (--list-inputs)"},
                      {"list-inputs", "", ""},
                      {"alphabet", "NAME", alphabetList()},
                      {"pty", "", ""},
                      {"pty-utf8", "", ""},
                      {"hz", "F", "a pitch from 100 to 3000 Hz"},
                      {"wpm", "W", "a speed from 5 to 60 wpm"},
                      {"min-hz", "A", "a pitch from 100 to 3000 Hz"},
                      {"max-hz", "B", "a pitch from 100 to 3000 Hz"},
                      {"realtime", "", ""},
                      {"json", "", ""},
                  },
                  1);
    std::string error;
    if (!p.parse(argc, argv, &error)) return cli::fail(kTool, error);
    if (const auto status = cli::helpOrVersion(p, kTool, kUsage)) return *status;
    const bool haveFile = !p.arguments().empty();
    if (p.has("list-inputs")) {
        if (argc > 2) return cli::fail(kTool, "--list-inputs takes no other option or FILE");
        return listInputs();
    }
    if (haveFile && p.has("input")) {
        return cli::fail(kTool, "--input and FILE are both given; allowed: one of them");
    }
    if (p.has("input") && p.value("input").empty()) {
        return cli::badValue(p, kTool, "input", "is empty");
    }
    if (!haveFile && (p.has("realtime") || p.has("json"))) {
        return cli::fail(kTool, std::string(p.has("realtime") ? "--realtime" : "--json") +
                                    " needs a FILE; allowed: with a FILE only");
    }
    if (p.has("pty-utf8") && !p.has("pty")) {
        return cli::fail(kTool, "--pty-utf8 needs --pty; allowed: with --pty only");
    }
    if (p.has("hz") && (p.has("min-hz") || p.has("max-hz"))) {
        return cli::fail(kTool, "--hz and --min-hz/--max-hz are both given; allowed: one of them");
    }

    Listen::Settings settings;
    if (p.has("alphabet")) {
        const auto name = Alphabet::parseName(p.value("alphabet"));
        if (!name) return cli::badValue(p, kTool, "alphabet", "is no alphabet");
        settings.alphabet = *name;
    }
    auto number = [&](const char* name, double low, double high, double& into) {
        if (!p.has(name)) return true;
        const auto v = cli::decimal(p.value(name), low, high, &error);
        if (!v) return false;
        into = *v;
        return true;
    };
    for (const char* name : {"hz", "min-hz", "max-hz"}) {
        double* into = std::string(name) == "hz"       ? &settings.pinnedHz
                       : std::string(name) == "min-hz" ? &settings.minHz
                                                       : &settings.maxHz;
        if (!number(name, Listen::kMinHz, Listen::kMaxHz, *into))
            return cli::badValue(p, kTool, name, error);
    }
    if (!number("wpm", Listen::kMinWpm, Listen::kMaxWpm, settings.startWpm)) {
        return cli::badValue(p, kTool, "wpm", error);
    }
    if (settings.minHz + 50 > settings.maxHz) {
        return cli::fail(kTool,
                         "--min-hz must be at least 50 Hz below --max-hz (the range searched is " +
                             std::to_string(std::lround(settings.minHz)) + "-" +
                             std::to_string(std::lround(settings.maxHz)) + " Hz)");
    }
    const bool json = p.has("json");
    const int endSignals = blockEndSignals();

    cli::PtyLink pty;
    const auto wide = p.has("pty-utf8") ? cli::PtyLink::Wide::Utf8 : cli::PtyLink::Wide::Star;
    if (p.has("pty")) {
        if (!pty.open(&error)) return cli::fail(kTool, error);
        const std::string line = pty.path() + "\n";
        if (!cli::writeStdout(line.data(), line.size(), &error) || std::fflush(stdout) != 0) {
            return cli::fail(kTool, "standard output: " + error);
        }
        std::fprintf(stderr,
                     "Type %s into the trainer's port list, press Enter there and click Open.\n",
                     pty.path().c_str());
    }

    // Decoded text goes to the screen and the pty; all of it is kept for --json.
    ListenIO::Screen screen(json);
    std::string all;
    std::optional<cli::Progress> progress;  // a file of known length
    ListenIO::Hooks hooks;
    hooks.text = [&](const std::string& text, std::string* why) {
        if (json) all += text;
        if (pty.isOpen()) pty.sendText(text, wide);
        return screen.text(text, why);
    };
    hooks.flush = [&](std::string* why) {
        if (pty.isOpen()) pty.flush();
        return screen.flush(why);
    };
    hooks.tick = [&](const Listen::Readout& r) { screen.showReadout(r); };
    hooks.stop = [&] { return signalled(endSignals); };
    hooks.progress = [&](double done, double total) {
        if (!progress) progress.emplace("decoding", total);
        progress->update(done);
    };
    hooks.started = [&](const std::string& source, int rate) {
        std::fprintf(stderr, "%s: listening to %s (%d samples/s); Ctrl-C ends\n", kTool,
                     source.empty() ? "the default input" : source.c_str(), rate);
        std::fflush(stderr);
    };

    ListenIO::Outcome outcome;
    if (haveFile) {
        ListenIO::FileOptions options;
        options.realtime = p.has("realtime");
        outcome = ListenIO::decodeFile(p.arguments().front(), settings, options, hooks);
        if (progress) progress->finish();
    } else {
        ListenIO::LiveOptions options;
        options.application = kTool;
        options.source = p.value("input");
        options.sampleRate = kLiveRate;
        outcome = ListenIO::listenLive(options, settings, hooks);
    }
    screen.hideReadout();
    int status = 0;
    if (outcome.kind == ListenIO::Outcome::Kind::Failed ||
        outcome.kind == ListenIO::Outcome::Kind::NoServer) {
        // What was decoded before the failure stays printed.
        screen.end(&error);
        status = cli::fail(kTool, outcome.message);
    } else if (!screen.end(&error)) {
        status = cli::fail(kTool, "standard output: " + error);
    } else {
        if (json) {
            const std::string line =
                "{\"text\": " + cli::jsonString(all) +
                ", \"pitch_hz\": " + std::to_string(std::lround(outcome.readout.pitchHz)) +
                ", \"wpm\": " + std::to_string(std::lround(outcome.readout.wpm)) +
                ", \"seconds\": " + std::to_string(outcome.seconds) + "}\n";
            if (!cli::writeStdout(line.data(), line.size(), &error) || !cli::finishStdout(&error)) {
                return cli::fail(kTool, "standard output: " + error);
            }
        }
        if (outcome.kind == ListenIO::Outcome::Kind::Incomplete) {
            std::fprintf(stderr, "%s: %s\n", kTool, outcome.message.c_str());
            status = 1;
        }
    }
    // Text the pty could not deliver: said, and exit status 1.
    if (pty.isOpen()) {
        pty.drain();
        if (const std::size_t lost = pty.undelivered(); lost > 0) {
            std::fprintf(stderr, "%s: %zu characters were not taken from %s (nobody read them)\n",
                         kTool, lost, pty.path().c_str());
            if (status == 0) status = 1;
        }
    }
    return status;
}
