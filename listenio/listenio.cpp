// The decoding loops over files, streams and sound inputs.
#include "listenio.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

#include "liveaudio.h"

namespace ListenIO {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStopEvery = std::chrono::milliseconds(100);  // wall time between Hooks::stop
// Frames read at once from a file: few calls, and the block's samples and
// the decoder's buffers for them stay in the processor's cache (65536 was
// slower, and its buffers went back to the system at every run's end).
constexpr sf_count_t kFileBlock = 32768;

// Asks Hooks::stop at most every kStopEvery of wall time.
class StopCheck {
public:
    explicit StopCheck(const Hooks& hooks) : hooks_(hooks) {}
    bool operator()() {
        if (!hooks_.stop) return false;
        const auto now = Clock::now();
        if (now < next_) return false;
        next_ = now + kStopEvery;
        return hooks_.stop();
    }

private:
    const Hooks& hooks_;
    Clock::time_point next_{};
};

// Hands the decoder's new text on; false with the outcome set when a hook failed.
bool deliver(Listen::Decoder& decoder, const Hooks& hooks, Outcome& outcome) {
    const std::string text = decoder.take();
    if (text.empty() || !hooks.text) return true;
    std::string error;
    if (hooks.text(text, &error)) return true;
    outcome.kind = Outcome::Kind::Failed;
    outcome.message = "standard output: " + error;
    return false;
}

bool flush(const Hooks& hooks, Outcome& outcome) {
    std::string error;
    if (!hooks.flush || hooks.flush(&error)) return true;
    outcome.kind = Outcome::Kind::Failed;
    outcome.message = "standard output: " + error;
    return false;
}

Outcome failed(std::string message) {
    Outcome o;
    o.kind = Outcome::Kind::Failed;
    o.message = std::move(message);
    return o;
}

// The end of every run: the last character decoded and delivered.
void finish(Listen::Decoder& decoder, const Hooks& hooks, Outcome& outcome) {
    decoder.finish();
    if (outcome.kind == Outcome::Kind::Done && deliver(decoder, hooks, outcome)) {
        flush(hooks, outcome);
    }
    outcome.readout = decoder.readout();
}

// The first channel of `n` frames of `channels` each into the decoder.
template <typename Sample>
void feedFirstChannel(Listen::Decoder& decoder, const std::vector<Sample>& frames, sf_count_t n,
                      int channels, std::vector<Sample>& mono) {
    const Sample* samples = frames.data();
    if (channels > 1) {
        for (sf_count_t i = 0; i < n; ++i) {
            mono[static_cast<std::size_t>(i)] = frames[static_cast<std::size_t>(i * channels)];
        }
        samples = mono.data();
    }
    decoder.feed(samples, static_cast<std::size_t>(n));
}

}  // namespace

Outcome decodeFile(const std::string& name, Listen::Settings settings, const FileOptions& options,
                   const Hooks& hooks) {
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
        return failed(shown + ": cannot be read as audio (" + reason +
                      (why != 0 && reason.find("System") != std::string::npos
                           ? std::string(": ") + std::strerror(why)
                           : std::string()) +
                      ")");
    }
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{file};
    if (info.channels < 1 || info.samplerate <= 0) return failed(shown + ": no audio channels");
    settings.sampleRate = info.samplerate;
    if (const std::string problem = Listen::checkSettings(settings); !problem.empty()) {
        return failed(shown + ": " + problem);
    }
    // The length the header declares; a stream of unknown length declares
    // none (or the largest a WAV can).
    const bool declared = info.frames > 0 && info.frames < SF_COUNT_MAX / 2 &&
                          static_cast<double>(info.frames) * info.channels * 2 < 4294900000.0;

    Listen::Decoder decoder(settings);
    Outcome outcome;
    StopCheck stop(hooks);
    // A file in large blocks; a stream or a paced file in small ones, so
    // the text follows the sound.
    const sf_count_t block = options.realtime
                                 ? std::max(1, info.samplerate / 50)
                                 : (stream ? std::max(1, info.samplerate / 10) : kFileBlock);
    // 16-bit samples are fed as they are stored: libsndfile's conversion
    // to float would cost more than the decoding.
    const bool pcm16 = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    const auto size = static_cast<std::size_t>(block * info.channels);
    std::vector<float> frames(pcm16 ? 0 : size), mono(pcm16 ? 0 : static_cast<std::size_t>(block));
    std::vector<std::int16_t> shorts(pcm16 ? size : 0),
        monoShorts(pcm16 ? static_cast<std::size_t>(block) : 0);
    const auto start = Clock::now();
    sf_count_t done = 0;
    sf_count_t lastFlush = 0;
    sf_count_t lastTick = 0;
    for (;;) {
        const sf_count_t n = pcm16 ? sf_readf_short(file, shorts.data(), block)
                                   : sf_readf_float(file, frames.data(), block);
        if (n <= 0) break;
        if (pcm16) {
            feedFirstChannel(decoder, shorts, n, info.channels, monoShorts);
        } else {
            feedFirstChannel(decoder, frames, n, info.channels, mono);
        }
        done += n;
        if (!deliver(decoder, hooks, outcome)) break;
        if ((stream || options.realtime) && done - lastFlush >= info.samplerate / 2) {
            lastFlush = done;
            if (!flush(hooks, outcome)) break;
        }
        if (stop()) {
            outcome.stopped = true;
            break;
        }
        if (options.realtime) {
            std::this_thread::sleep_until(
                start + std::chrono::microseconds(done * 1'000'000 / info.samplerate));
            if (hooks.tick && done - lastTick >= info.samplerate / 5) {
                lastTick = done;
                hooks.tick(decoder.readout());
            }
        } else if (declared && hooks.progress) {
            hooks.progress(static_cast<double>(done), static_cast<double>(info.frames));
        }
    }
    outcome.seconds = static_cast<double>(done) / info.samplerate;
    finish(decoder, hooks, outcome);
    if (outcome.kind != Outcome::Kind::Done) return outcome;
    // A read error, or a file that ends early: the text so far was delivered.
    if (sf_error(file) != SF_ERR_NO_ERROR) {
        outcome.kind = Outcome::Kind::Failed;
        outcome.message = shown + ": read error (" + std::string(sf_strerror(file)) + ")";
    } else if (!outcome.stopped && declared && done < info.frames) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "%s ends early: %.1f of %.1f s (the text so far is printed)", shown.c_str(),
                      outcome.seconds, static_cast<double>(info.frames) / info.samplerate);
        outcome.kind = Outcome::Kind::Incomplete;
        outcome.message = line;
    } else if (!outcome.stopped && decoder.endedInCharacter()) {
        outcome.kind = Outcome::Kind::Incomplete;
        outcome.message = shown + " ends inside a character (the last one may be wrong)";
    }
    return outcome;
}

Outcome listenLive(const LiveOptions& options, Listen::Settings settings, const Hooks& hooks) {
    settings.sampleRate = options.sampleRate;
    const std::string shown =
        options.source.empty() ? std::string("the default input") : "'" + options.source + "'";
    if (const std::string problem = Listen::checkSettings(settings); !problem.empty()) {
        return failed(shown + ": " + problem);
    }
    LiveAudio::CaptureSettings cs;
    cs.application = options.application;
    cs.source = options.source;
    cs.sampleRate = options.sampleRate;
    auto capture = LiveAudio::Capture::open(cs);
    if (!capture) {
        Outcome o = failed(capture.error().message);
        if (capture.error().kind == LiveAudio::ErrorKind::NoServer)
            o.kind = Outcome::Kind::NoServer;
        return o;
    }
    Listen::Decoder decoder(settings);
    Outcome outcome;
    // 20 ms blocks: a stop is seen at once, the text follows the sound.
    std::vector<std::int16_t> block(static_cast<std::size_t>(std::max(1, options.sampleRate / 50)));
    const auto perTick = static_cast<std::int64_t>(options.sampleRate / 5);
    std::int64_t done = 0;
    std::int64_t lastTick = 0;
    bool first = true;
    for (;;) {
        if (const auto status = capture->read(block)) {
            outcome.kind = status->kind == LiveAudio::ErrorKind::NoServer ? Outcome::Kind::NoServer
                                                                          : Outcome::Kind::Failed;
            outcome.message = status->message;
            break;
        }
        if (first) {
            first = false;
            if (hooks.started) hooks.started(options.source, options.sampleRate);
        }
        decoder.feed(block.data(), block.size());
        done += static_cast<std::int64_t>(block.size());
        if (!deliver(decoder, hooks, outcome)) break;
        if (done - lastTick >= perTick) {
            lastTick = done;
            if (!flush(hooks, outcome)) break;
            if (hooks.tick) hooks.tick(decoder.readout());
        }
        if (hooks.stop && hooks.stop()) {
            outcome.stopped = true;
            break;
        }
    }
    outcome.seconds = static_cast<double>(done) / options.sampleRate;
    // What was decoded before a failure is still delivered.
    const Outcome::Kind kind = outcome.kind;
    const std::string message = outcome.message;
    outcome.kind = Outcome::Kind::Done;
    finish(decoder, hooks, outcome);
    if (outcome.kind == Outcome::Kind::Done && kind != Outcome::Kind::Done) {
        outcome.kind = kind;
        outcome.message = message;
    }
    return outcome;
}

}  // namespace ListenIO
