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
#include <unistd.h>

#include "capture.h"
#include "cli.h"
#include "decoder.h"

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

constexpr std::size_t kMaxPending = 64 * 1024;  // bytes held for a pty nobody reads

// The pseudo-terminal side: chunks written without blocking the decoding,
// held while the terminal's buffer is full.
class PtyLink {
public:
    bool open(std::string* error) { return cli::openDecoderPty(&master_, &slave_, &path_, error); }
    ~PtyLink() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    const std::string& path() const { return path_; }
    bool isOpen() const { return master_ >= 0; }

    // One chunk as a key decoder sends it.
    void send(char c) {
        chunks_.push_back(c == '\n' ? std::string("\r\n") : std::string(1, c));
        pendingBytes_ += chunks_.back().size();
        while (pendingBytes_ > kMaxPending && !chunks_.empty()) {
            pendingBytes_ -= chunks_.front().size();
            chunks_.erase(chunks_.begin());
            if (!warned_) {
                std::fprintf(stderr, "%s: nobody reads %s; the oldest text is dropped\n", kTool,
                             path_.c_str());
                warned_ = true;
            }
        }
        flush();
    }

    // Writes what the terminal takes now.
    void flush() {
        while (!chunks_.empty()) {
            const std::string& chunk = chunks_.front();
            const ssize_t n = ::write(master_, chunk.data(), chunk.size());
            if (n == static_cast<ssize_t>(chunk.size())) {
                pendingBytes_ -= chunk.size();
                chunks_.erase(chunks_.begin());
            } else if (n > 0) {
                pendingBytes_ -= static_cast<std::size_t>(n);
                chunks_.front().erase(0, static_cast<std::size_t>(n));
            } else {
                return;  // full (EAGAIN) or no reader: tried again later
            }
        }
    }

    // Before closing (which discards what is unread): waits until the
    // reader took everything, at most a few seconds. The kernel hands bytes
    // on a moment later, so the queue is looked at after 100 ms.
    void drain() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (;;) {
            flush();
            int waiting = 0;
            if (chunks_.empty() && (::ioctl(slave_, FIONREAD, &waiting) != 0 || waiting == 0))
                return;
            if (std::chrono::steady_clock::now() > deadline) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;  // held open, so chunks written before the trainer opens it are kept
    std::string path_;
    std::vector<std::string> chunks_;
    std::size_t pendingBytes_ = 0;
    bool warned_ = false;
};

// Where decoded text goes: standard output (unless --json) and the pty.
class Output {
public:
    Output(PtyLink* pty, bool json) : pty_(pty), json_(json) {}

    bool deliver(const std::string& text, std::string* error) {
        if (text.empty()) return true;
        all_ += text;
        if (pty_ && pty_->isOpen()) {
            for (char c : text) pty_->send(c);
        }
        if (json_) return true;
        endsLine_ = text.back() == '\n';
        return cli::writeStdout(text.data(), text.size(), error) && std::fflush(stdout) == 0;
    }

    // The last line ends with a line break.
    bool end(std::string* error) {
        if (json_ || endsLine_ || all_.empty()) return true;
        endsLine_ = true;
        return cli::writeStdout("\n", 1, error);
    }

    const std::string& all() const { return all_; }

private:
    PtyLink* pty_;
    bool json_;
    bool endsLine_ = false;
    std::string all_;
};

// The readout line on standard error, when it is a terminal.
class ReadoutLine {
public:
    ReadoutLine() : terminal_(::isatty(2) == 1) {}
    ~ReadoutLine() { clear(); }

    void show(const Listen::Readout& r) {
        if (!terminal_) return;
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
        std::fprintf(stderr, "\r\033[K%s", line);
        std::fflush(stderr);
        shown_ = true;
    }

    void clear() {
        if (!shown_) return;
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        shown_ = false;
    }

private:
    bool terminal_;
    bool shown_ = false;
};

// libsndfile reading a whole standard input held in memory (a pipe cannot seek).
struct Memory {
    std::vector<char> bytes;
    sf_count_t at = 0;
};
sf_count_t memLength(void* user) {
    return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes.size());
}
sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<Memory*>(user);
    const sf_count_t size = static_cast<sf_count_t>(m->bytes.size());
    sf_count_t to = whence == SEEK_SET   ? offset
                    : whence == SEEK_CUR ? m->at + offset
                                         : size + offset;
    m->at = std::clamp<sf_count_t>(to, 0, size);
    return m->at;
}
sf_count_t memRead(void* out, sf_count_t count, void* user) {
    auto* m = static_cast<Memory*>(user);
    const sf_count_t n =
        std::clamp<sf_count_t>(static_cast<sf_count_t>(m->bytes.size()) - m->at, 0, count);
    if (n > 0) std::memcpy(out, m->bytes.data() + m->at, static_cast<std::size_t>(n));
    m->at += n;
    return n;
}
sf_count_t memWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t memTell(void* user) { return static_cast<Memory*>(user)->at; }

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

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

struct Run {
    Listen::Settings settings;
    bool realtime = false;
    bool json = false;
    PtyLink* pty = nullptr;
    int endSignals = -1;
};

int decodeFile(const std::string& name, Run& run) {
    SF_INFO info{};
    Memory memory;
    SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    SNDFILE* file = nullptr;
    if (name == "-") {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(0, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) memory.bytes.insert(memory.bytes.end(), buffer, buffer + n);
        }
        file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    } else {
        file = sf_open(name.c_str(), SFM_READ, &info);
    }
    if (!file) {
        return cli::fail(kTool, (name == "-" ? std::string("standard input") : name) +
                                    ": cannot be read as audio (" + sf_strerror(nullptr) + ")");
    }
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{file};
    if (info.channels < 1 || info.samplerate <= 0) {
        return cli::fail(kTool, name + ": no audio channels");
    }
    run.settings.sampleRate = info.samplerate;
    if (const std::string problem = Listen::checkSettings(run.settings); !problem.empty()) {
        return cli::fail(kTool, name + ": " + problem);
    }

    Listen::Decoder decoder(run.settings);
    Output output(run.pty, run.json);
    ReadoutLine readout;
    cli::Progress progress("decoding", static_cast<double>(info.frames));
    const sf_count_t block = std::max(1, info.samplerate / 50);  // 20 ms
    std::vector<float> frames(static_cast<std::size_t>(block * info.channels));
    std::vector<float> mono(static_cast<std::size_t>(block));
    const auto start = std::chrono::steady_clock::now();
    sf_count_t done = 0;
    std::string error;
    auto lastReadout = start;
    for (;;) {
        const sf_count_t n = sf_readf_float(file, frames.data(), block);
        if (n <= 0) break;
        for (sf_count_t i = 0; i < n; ++i)
            mono[static_cast<std::size_t>(i)] = frames[static_cast<std::size_t>(i * info.channels)];
        decoder.feed(mono.data(), static_cast<std::size_t>(n));
        done += n;
        if (!output.deliver(decoder.take(), &error))
            return cli::fail(kTool, "standard output: " + error);
        if (signalled(run.endSignals)) break;
        if (run.realtime) {
            const auto due = start + std::chrono::microseconds(done * 1'000'000 / info.samplerate);
            std::this_thread::sleep_until(due);
            if (run.pty) run.pty->flush();
            if (due - lastReadout > std::chrono::milliseconds(200)) {
                readout.show(decoder.readout());
                lastReadout = due;
            }
        } else {
            progress.update(static_cast<double>(done));
        }
    }
    progress.finish();
    readout.clear();
    decoder.finish();
    if (!output.deliver(decoder.take(), &error) || !output.end(&error)) {
        return cli::fail(kTool, "standard output: " + error);
    }
    if (run.json) {
        const Listen::Readout r = decoder.readout();
        const std::string json =
            "{\"text\": " + jsonString(output.all()) +
            ", \"pitch_hz\": " + std::to_string(std::lround(r.pitchHz)) +
            ", \"wpm\": " + std::to_string(std::lround(r.wpm)) +
            ", \"seconds\": " + std::to_string(static_cast<double>(done) / info.samplerate) + "}\n";
        if (!cli::writeStdout(json.data(), json.size(), &error)) {
            return cli::fail(kTool, "standard output: " + error);
        }
    }
    if (run.pty) run.pty->drain();
    return cli::finishStdout(&error) ? 0 : cli::fail(kTool, "standard output: " + error);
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
        live.readout_.show(live.decoder_->readout());
        if (live.run_.pty) live.run_.pty->flush();
    }

    static int finish(void* user, const char* failure) {
        Live& live = self(user);
        live.readout_.clear();
        if (live.status_ != 0) return live.status_;
        if (failure) return cli::fail(kTool, failure);
        std::string& error = live.error_;
        live.decoder_->finish();
        if (!live.output_.deliver(live.decoder_->take(), &error) || !live.output_.end(&error)) {
            return cli::fail(kTool, "standard output: " + error);
        }
        if (live.run_.pty) live.run_.pty->drain();
        return cli::finishStdout(&error) ? 0 : cli::fail(kTool, "standard output: " + error);
    }

    Run& run_;
    std::optional<Listen::Decoder> decoder_;
    Output output_;
    ReadoutLine readout_;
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

    PtyLink pty;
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
