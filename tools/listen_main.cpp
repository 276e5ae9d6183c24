// morvik-listen: a Morse decoder that listens to sound (the default audio
// input, a named one, or an audio file) and prints what it reads; with --pty
// it also plays the key decoder of the trainer's transmission drill on a
// pseudo-terminal: one chunk per character, a word gap as a chunk of one
// space, a line break as CR LF.
//
//   morvik-listen [--input DEVICE | FILE] [--pty] [--hz F] [--wpm W]
//                 [--min-hz A --max-hz B] [--realtime] [--json]
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "capture.h"
#include "cli.h"
#include "decoder.h"
#include "json.h"
#include "ptylink.h"

namespace {

constexpr const char* kTool = "morvik-listen";
constexpr const char* kUsage =
    "usage: morvik-listen [--input DEVICE | FILE] [--pty] [--hz F] [--wpm W]\n"
    "                     [--min-hz A --max-hz B] [--realtime] [--json]\n"
    "Decodes Morse from sound and prints the text as it goes.\n"
    "  FILE          an audio file (WAV, FLAC, OGG, MP3; any rate; the first\n"
    "                channel), decoded as fast as it can; - reads a WAV from\n"
    "                standard input. Without FILE: the default audio input.\n"
    "  --input DEVICE  the audio input to listen to (its name or id)\n"
    "  --pty         open a pseudo-terminal, print its path and send the text\n"
    "                there as a key decoder does (type the path into the\n"
    "                trainer's port list, Enter, Open)\n"
    "  --hz F        listen at F Hz only (100-3000); default: found in the range\n"
    "  --min-hz A, --max-hz B  the range searched (default 300-1200 Hz)\n"
    "  --wpm W       the speed to start from (5-60, default 20); then learned\n"
    "  --realtime    read FILE at the pace it would play\n"
    "  --json        with FILE: one JSON object at the end instead of the text\n";

// Standard output and the readout line. On a terminal the text is written
// as it comes; otherwise a line at a time (and what is pending at least
// every half second of input, so a stream shows its words as they come).
// The readout line lives on standard error only when that is a terminal;
// when standard output is the same terminal it is drawn on the line below
// the text, so the text is never written over.
class Screen {
public:
    explicit Screen(bool json) : json_(json) {
        struct stat out {};
        struct stat err {};
        outTerminal_ = ::isatty(1) == 1;
        errTerminal_ = ::isatty(2) == 1;
        shared_ = outTerminal_ && errTerminal_ && ::fstat(1, &out) == 0 && ::fstat(2, &err) == 0 &&
                  out.st_rdev == err.st_rdev;
    }
    ~Screen() { hideReadout(); }

    // Decoded text; false with `error` set when standard output fails.
    bool text(const std::string& text, std::string* error) {
        if (text.empty() || json_) return true;
        pending_ += text;
        if (outTerminal_) return write(pending_.size(), error);
        const std::size_t line = pending_.rfind('\n');
        return line == std::string::npos || write(line + 1, error);
    }

    // Writes what is pending (a stream's text, at least twice a second).
    bool flush(std::string* error) { return write(pending_.size(), error); }

    // The last line ends with a line break.
    bool end(std::string* error) {
        hideReadout();
        if (!flush(error)) return false;
        if (json_ || endsLine_) return true;
        endsLine_ = true;
        return cli::writeStdout("\n", 1, error) && cli::finishStdout(error);
    }

    void showReadout(const Listen::Readout& r) {
        if (!errTerminal_) return;
        constexpr int kWidth = 20;
        const int filled =
            std::clamp(static_cast<int>((r.levelDb + 60.0) / 60.0 * kWidth), 0, kWidth);
        char line[160];
        if (r.noSignal) {
            std::snprintf(line, sizeof line, "level %4.0f dB [%s%s]  no signal%s", r.levelDb,
                          std::string(filled, '#').c_str(),
                          std::string(kWidth - filled, '.').c_str(),
                          r.levelDb < -55.0 ? ": is the input muted?" : "");
        } else {
            std::snprintf(line, sizeof line, "level %4.0f dB [%s%s]  pitch %4.0f Hz  %2.0f wpm  %s",
                          r.levelDb, std::string(filled, '#').c_str(),
                          std::string(kWidth - filled, '.').c_str(), r.pitchHz, r.wpm,
                          r.tone ? "key down" : "");
        }
        readout_ = line;
        drawReadout();
    }

    void hideReadout() {
        if (!shown_) return;
        // The readout's line is emptied; on a shared terminal the cursor goes
        // back to the end of the text above it.
        std::fputs("\r\033[K", stderr);
        if (shared_) std::fprintf(stderr, "\033[A\r%s", line_.c_str());
        std::fflush(stderr);
        shown_ = false;
    }

private:
    void drawReadout() {
        if (readout_.empty()) return;
        if (shown_) {
            std::fprintf(stderr, "\r\033[K%s", readout_.c_str());
        } else {
            std::fprintf(stderr, "%s%s", shared_ ? "\n" : "\r\033[K", readout_.c_str());
            shown_ = true;
        }
        std::fflush(stderr);
    }

    bool write(std::size_t n, std::string* error) {
        if (n == 0) return true;
        const bool redraw = shown_ && shared_;
        if (redraw) hideReadout();
        const bool ok = cli::writeStdout(pending_.data(), n, error) && cli::finishStdout(error);
        endsLine_ = pending_[n - 1] == '\n';
        const std::size_t lineStart = pending_.rfind('\n', n - 1);
        line_ = lineStart == std::string::npos ? line_ + pending_.substr(0, n)
                                               : pending_.substr(lineStart + 1, n - lineStart - 1);
        pending_.erase(0, n);
        if (redraw) drawReadout();
        return ok;
    }

    bool json_;
    bool outTerminal_ = false;
    bool errTerminal_ = false;
    bool shared_ = false;
    bool shown_ = false;
    bool endsLine_ = true;
    std::string pending_;
    std::string line_;  // the text line the cursor is on (shared terminal)
    std::string readout_;
};

// Where decoded text goes: the screen and the pty; all of it kept for --json.
class Output {
public:
    Output(cli::PtyLink* pty, bool json) : pty_(pty), screen_(json) {}

    bool deliver(const std::string& text, std::string* error) {
        if (text.empty()) return true;
        all_ += text;
        if (pty_ && pty_->isOpen()) {
            for (char c : text) pty_->send(c);
        }
        return screen_.text(text, error);
    }

    Screen& screen() { return screen_; }
    const std::string& all() const { return all_; }

private:
    cli::PtyLink* pty_;
    Screen screen_;
    std::string all_;
};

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

struct Run {
    Listen::Settings settings;
    bool realtime = false;
    bool json = false;
    cli::PtyLink* pty = nullptr;
    int endSignals = -1;
};

// Text the pty could not deliver: said, and exit status 1.
int reportPty(const Run& run, int status) {
    if (!run.pty) return status;
    run.pty->drain();
    if (const std::size_t lost = run.pty->undelivered(); lost > 0) {
        std::fprintf(stderr, "%s: %zu characters were not taken from %s (nobody read them)\n",
                     kTool, lost, run.pty->path().c_str());
        return status == 0 ? 1 : status;
    }
    return status;
}

int decodeFile(const std::string& name, Run& run) {
    const bool stream = name == "-";
    const std::string shown = stream ? std::string("standard input") : name;
    SF_INFO info{};
    // Standard input is read as it arrives (libsndfile reads a pipe's WAV
    // header and then its data in order), never held whole.
    errno = 0;
    SNDFILE* file =
        stream ? sf_open_fd(0, SFM_READ, &info, SF_FALSE) : sf_open(name.c_str(), SFM_READ, &info);
    if (!file) {
        const int why = errno;
        const std::string reason = sf_strerror(nullptr);
        return cli::fail(kTool, shown + ": cannot be read as audio (" + reason +
                                    (why != 0 && reason.find("System") != std::string::npos
                                         ? std::string(": ") + std::strerror(why)
                                         : std::string()) +
                                    ")");
    }
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{file};
    if (info.channels < 1 || info.samplerate <= 0) {
        return cli::fail(kTool, shown + ": no audio channels");
    }
    run.settings.sampleRate = info.samplerate;
    if (const std::string problem = Listen::checkSettings(run.settings); !problem.empty()) {
        return cli::fail(kTool, shown + ": " + problem);
    }
    // The length the header declares; a stream of unknown length declares
    // none (or the largest a WAV can).
    const bool declared = info.frames > 0 && info.frames < SF_COUNT_MAX / 2 &&
                          static_cast<double>(info.frames) * info.channels * 2 < 4294900000.0;

    Listen::Decoder decoder(run.settings);
    Output output(run.pty, run.json);
    Screen& screen = output.screen();
    cli::Progress progress("decoding", declared ? static_cast<double>(info.frames) : 0.0);
    // A file in large blocks; a stream or a paced file in small ones, so
    // the text follows the sound.
    const sf_count_t block = run.realtime
                                 ? std::max(1, info.samplerate / 50)
                                 : (stream ? std::max(1, info.samplerate / 10) : sf_count_t{65536});
    std::vector<float> frames(static_cast<std::size_t>(block * info.channels));
    std::vector<float> mono(static_cast<std::size_t>(block));
    const auto start = std::chrono::steady_clock::now();
    sf_count_t done = 0;
    sf_count_t lastFlush = 0;
    std::string error;
    auto lastReadout = start;
    bool stopped = false;
    for (;;) {
        const sf_count_t n = sf_readf_float(file, frames.data(), block);
        if (n <= 0) break;
        float* samples = frames.data();
        if (info.channels > 1) {
            for (sf_count_t i = 0; i < n; ++i)
                mono[static_cast<std::size_t>(i)] =
                    frames[static_cast<std::size_t>(i * info.channels)];
            samples = mono.data();
        }
        decoder.feed(samples, static_cast<std::size_t>(n));
        done += n;
        if (!output.deliver(decoder.take(), &error))
            return cli::fail(kTool, "standard output: " + error);
        if (stream && done - lastFlush >= info.samplerate / 2) {
            lastFlush = done;
            if (!screen.flush(&error)) return cli::fail(kTool, "standard output: " + error);
        }
        if (signalled(run.endSignals)) {
            stopped = true;
            break;
        }
        if (run.realtime) {
            const auto due = start + std::chrono::microseconds(done * 1'000'000 / info.samplerate);
            std::this_thread::sleep_until(due);
            if (run.pty) run.pty->flush();
            if (due - lastReadout > std::chrono::milliseconds(200)) {
                screen.showReadout(decoder.readout());
                lastReadout = due;
            }
        } else if (declared) {
            progress.update(static_cast<double>(done));
        }
    }
    progress.finish();
    screen.hideReadout();
    decoder.finish();
    if (!output.deliver(decoder.take(), &error) || !screen.end(&error)) {
        return cli::fail(kTool, "standard output: " + error);
    }
    if (run.json) {
        const Listen::Readout r = decoder.readout();
        const std::string json =
            "{\"text\": " + cli::jsonString(output.all()) +
            ", \"pitch_hz\": " + std::to_string(std::lround(r.pitchHz)) +
            ", \"wpm\": " + std::to_string(std::lround(r.wpm)) +
            ", \"seconds\": " + std::to_string(static_cast<double>(done) / info.samplerate) + "}\n";
        if (!cli::writeStdout(json.data(), json.size(), &error)) {
            return cli::fail(kTool, "standard output: " + error);
        }
    }
    if (!cli::finishStdout(&error)) return cli::fail(kTool, "standard output: " + error);
    // A read error, or a file that ends early: the text so far is kept.
    if (sf_error(file) != SF_ERR_NO_ERROR) {
        return reportPty(
            run, cli::fail(kTool, shown + ": read error (" + std::string(sf_strerror(file)) + ")"));
    }
    int status = 0;
    if (!stopped && declared && done < info.frames) {
        std::fprintf(stderr, "%s: %s ends early: %.1f of %.1f s (the text so far is printed)\n",
                     kTool, shown.c_str(), static_cast<double>(done) / info.samplerate,
                     static_cast<double>(info.frames) / info.samplerate);
        status = 1;
    } else if (!stopped && decoder.endedInCharacter()) {
        std::fprintf(stderr, "%s: %s ends inside a character (the last one may be wrong)\n", kTool,
                     shown.c_str());
        status = 1;
    }
    return reportPty(run, status);
}

// The capture module, from the library folder's morvik/ beside the tool's
// own folder (the build tree has the same layout): the path is the
// program's own, never one taken from the environment.
MorvikCaptureRun* loadCapture(std::string* error) {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof exe)) {
        *error = std::string("cannot find the program's own folder: ") + std::strerror(errno);
        return nullptr;
    }
    std::string path(exe, static_cast<std::size_t>(n));
    path.erase(path.rfind('/') + 1);
    path += MORVIK_CAPTURE_DIR "/";
    path += kMorvikCaptureModule;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        *error = "cannot load the audio capture module (" + std::string(why ? why : path.c_str()) +
                 "); a FILE can still be decoded";
        return nullptr;
    }
    auto* run = reinterpret_cast<MorvikCaptureRun*>(::dlsym(module, kMorvikCaptureEntry));
    if (!run) *error = path + ": not the audio capture module";
    return run;
}

// Listening to an audio input: the module captures, the tool decodes.
class Live {
public:
    explicit Live(Run& run) : run_(run), output_(run.pty, false) {}

    int listen(int argc, char** argv, const std::string& inputName) {
        std::string error;
        MorvikCaptureRun* capture = loadCapture(&error);
        if (!capture) return cli::fail(kTool, error);
        const MorvikCaptureCalls calls{this, ready, samples, tick, finish};
        char why[512] = "";
        const int status =
            capture(argc, argv, inputName.c_str(), run_.endSignals, &calls, why, sizeof why);
        return status < 0 ? cli::fail(kTool, why) : status;
    }

private:
    static Live& self(void* user) { return *static_cast<Live*>(user); }

    static int ready(void* user, const char* inputName, int sampleRate) {
        Live& live = self(user);
        live.run_.settings.sampleRate = sampleRate;
        if (const std::string problem = Listen::checkSettings(live.run_.settings);
            !problem.empty()) {
            return cli::fail(kTool, std::string(inputName) + ": " + problem);
        }
        live.decoder_.emplace(live.run_.settings);
        return 0;
    }

    static int samples(void* user, const float* data, std::size_t count) {
        Live& live = self(user);
        live.decoder_->feed(data, count);
        if (!live.output_.deliver(live.decoder_->take(), &live.error_)) {
            live.status_ = cli::fail(kTool, "standard output: " + live.error_);
        }
        return live.status_;
    }

    static void tick(void* user) {
        Live& live = self(user);
        if (!live.output_.screen().flush(&live.error_)) {
            live.status_ = cli::fail(kTool, "standard output: " + live.error_);
        }
        live.output_.screen().showReadout(live.decoder_->readout());
        if (live.run_.pty) live.run_.pty->flush();
    }

    static int finish(void* user, const char* failure) {
        Live& live = self(user);
        live.output_.screen().hideReadout();
        if (live.status_ != 0) return live.status_;
        if (failure) return cli::fail(kTool, failure);
        std::string& error = live.error_;
        live.decoder_->finish();
        if (!live.output_.deliver(live.decoder_->take(), &error) ||
            !live.output_.screen().end(&error)) {
            return cli::fail(kTool, "standard output: " + error);
        }
        return reportPty(live.run_, 0);
    }

    Run& run_;
    std::optional<Listen::Decoder> decoder_;
    Output output_;
    int status_ = 0;
    std::string error_;
};

}  // namespace

int main(int argc, char* argv[]) {
    cli::ensureStandardDescriptors();
    cli::Parser p(kTool,
                  {
                      {"input", "DEVICE", "the name or id of an audio input"},
                      {"pty", "", ""},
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
    if (haveFile && p.has("input")) {
        return cli::fail(kTool, "--input and FILE are both given; allowed: one of them");
    }
    if (!haveFile && (p.has("realtime") || p.has("json"))) {
        return cli::fail(kTool, std::string(p.has("realtime") ? "--realtime" : "--json") +
                                    " needs a FILE; allowed: with a FILE only");
    }
    if (p.has("hz") && (p.has("min-hz") || p.has("max-hz"))) {
        return cli::fail(kTool, "--hz and --min-hz/--max-hz are both given; allowed: one of them");
    }

    Run run;
    auto number = [&](const char* name, double low, double high, double& into) {
        if (!p.has(name)) return true;
        const auto v = cli::decimal(p.value(name), low, high, &error);
        if (!v) return false;
        into = *v;
        return true;
    };
    for (const char* name : {"hz", "min-hz", "max-hz"}) {
        double* into = std::string(name) == "hz"       ? &run.settings.pinnedHz
                       : std::string(name) == "min-hz" ? &run.settings.minHz
                                                       : &run.settings.maxHz;
        if (!number(name, Listen::kMinHz, Listen::kMaxHz, *into))
            return cli::badValue(p, kTool, name, error);
    }
    if (!number("wpm", Listen::kMinWpm, Listen::kMaxWpm, run.settings.startWpm)) {
        return cli::badValue(p, kTool, "wpm", error);
    }
    if (run.settings.minHz + 50 > run.settings.maxHz) {
        return cli::fail(kTool,
                         "--min-hz must be at least 50 Hz below --max-hz (the range searched is " +
                             std::to_string(std::lround(run.settings.minHz)) + "-" +
                             std::to_string(std::lround(run.settings.maxHz)) + " Hz)");
    }
    run.realtime = p.has("realtime");
    run.json = p.has("json");
    run.endSignals = blockEndSignals();

    cli::PtyLink pty;
    if (p.has("pty")) {
        if (!pty.open(&error)) return cli::fail(kTool, error);
        run.pty = &pty;
        const std::string line = pty.path() + "\n";
        if (!cli::writeStdout(line.data(), line.size(), &error) || std::fflush(stdout) != 0) {
            return cli::fail(kTool, "standard output: " + error);
        }
        std::fprintf(stderr,
                     "Type %s into the trainer's port list, press Enter there and click Open.\n",
                     pty.path().c_str());
    }
    if (haveFile) return decodeFile(p.arguments().front(), run);
    Live live(run);
    return live.listen(argc, argv, p.value("input"));
}
