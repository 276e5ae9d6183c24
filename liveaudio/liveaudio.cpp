// The tools' audio layer on libpulse-simple, and the list of inputs through
// libpulse's introspection on a short-lived main loop.
#include "liveaudio.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>

namespace LiveAudio {

namespace {

constexpr int kPieceMs = 10;     // play() writes this much between its questions
constexpr int kPrebufferMs = 5;  // a stream starts once this much is written
// A sound that starts a stream, or follows silence (the stream ran dry),
// begins with this much silence: PulseAudio 16 may start such a stream some
// milliseconds into what was written (up to 19 ms of an 80 ms tone were
// missing from its start on a null sink's monitor; with 20 ms of silence
// before it, none).
constexpr int kLeadMs = 20;
constexpr int kListTimeoutMs = 5000;  // listSources() gives up after this long

std::uint32_t bytesFor(int sampleRate, int ms) {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(sampleRate) * ms / 1000) *
           static_cast<std::uint32_t>(sizeof(std::int16_t));
}

bool serverUnreachable(int code) {
    return code == PA_ERR_CONNECTIONREFUSED || code == PA_ERR_INVALIDSERVER ||
           code == PA_ERR_CONNECTIONTERMINATED || code == PA_ERR_TIMEOUT;
}

Error noServer(int code) {
    return {ErrorKind::NoServer, std::string("no sound server answers (") + pa_strerror(code) +
                                     "): start PulseAudio or PipeWire's pipewire-pulse"};
}

// The error of a failed pa_simple_new for the device `device` ("output" or "input").
Error openError(int code, const std::string& device, const char* what) {
    if (serverUnreachable(code)) return noServer(code);
    if (code == PA_ERR_NOENTITY && !device.empty()) {
        return {ErrorKind::NoSuchDevice,
                std::string("no sound ") + what + " named '" + device + "'"};
    }
    return {ErrorKind::Failed,
            std::string("the sound server refused the ") + what + " stream: " + pa_strerror(code)};
}

Error streamError(int code, const char* what) {
    if (serverUnreachable(code)) {
        return {ErrorKind::NoServer, std::string("the sound server went away while ") + what +
                                         " (" + pa_strerror(code) + ")"};
    }
    return {ErrorKind::Failed, std::string("sound ") + what + " failed: " + pa_strerror(code)};
}

Status checkRate(int sampleRate) {
    if (sampleRate < kMinRate || sampleRate > kMaxRate) {
        return Error{ErrorKind::BadSettings, "sample rate " + std::to_string(sampleRate) +
                                                 " out of range (" + std::to_string(kMinRate) +
                                                 "-" + std::to_string(kMaxRate) + ")"};
    }
    return std::nullopt;
}

pa_sample_spec monoFormat(int sampleRate) {
    pa_sample_spec format{};
    format.format = PA_SAMPLE_S16LE;
    format.rate = static_cast<std::uint32_t>(sampleRate);
    format.channels = 1;
    return format;
}

struct SimpleFree {
    void operator()(pa_simple* s) const { pa_simple_free(s); }
};
using SimplePtr = std::unique_ptr<pa_simple, SimpleFree>;

}  // namespace

// ---- Playback ----

struct Playback::Impl {
    SimplePtr stream;
    int sampleRate = 0;
    // When what was written will have been played, by the clock: a write
    // after that starts a sound after silence.
    std::chrono::steady_clock::time_point playedOut{};
    std::vector<std::int16_t> lead;  // kLeadMs of silence
};

Playback::Playback(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
Playback::Playback(Playback&&) noexcept = default;
Playback& Playback::operator=(Playback&&) noexcept = default;
Playback::~Playback() = default;

Result<Playback> Playback::open(const PlaybackSettings& settings) {
    if (auto bad = checkRate(settings.sampleRate)) return *bad;
    if (settings.latencyMs < 1 || settings.latencyMs > 2000) {
        return Error{ErrorKind::BadSettings,
                     "latency " + std::to_string(settings.latencyMs) + " ms out of range (1-2000)"};
    }
    const pa_sample_spec sampleFormat = monoFormat(settings.sampleRate);
    // A short target length keeps the sound close behind the request; a
    // small prebuffer lets a stream that ran dry start again with the
    // first piece written.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = bytesFor(settings.sampleRate, settings.latencyMs);
    attr.prebuf = std::min(attr.tlength, bytesFor(settings.sampleRate, kPrebufferMs));
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    int code = 0;
    pa_simple* s = pa_simple_new(nullptr, settings.application.c_str(), PA_STREAM_PLAYBACK,
                                 settings.sink.empty() ? nullptr : settings.sink.c_str(),
                                 settings.stream.c_str(), &sampleFormat, nullptr, &attr, &code);
    if (s == nullptr) return openError(code, settings.sink, "output");
    auto impl = std::make_unique<Impl>();
    impl->stream.reset(s);
    impl->sampleRate = settings.sampleRate;
    impl->lead.assign(static_cast<std::size_t>(settings.sampleRate) * kLeadMs / 1000, 0);
    return Playback(std::move(impl));
}

Status Playback::write(std::span<const std::int16_t> samples) {
    if (samples.empty()) return std::nullopt;
    using std::chrono::microseconds;
    const auto now = std::chrono::steady_clock::now();
    const auto lengthOf = [&](std::size_t n) {
        return microseconds(static_cast<std::int64_t>(n) * 1000000 / d_->sampleRate);
    };
    int code = 0;
    if (now >= d_->playedOut) {
        if (pa_simple_write(d_->stream.get(), d_->lead.data(),
                            d_->lead.size() * sizeof(std::int16_t), &code) < 0) {
            return streamError(code, "playing");
        }
        d_->playedOut = now + lengthOf(d_->lead.size());
    }
    if (pa_simple_write(d_->stream.get(), samples.data(), samples.size_bytes(), &code) < 0) {
        return streamError(code, "playing");
    }
    d_->playedOut += lengthOf(samples.size());
    return std::nullopt;
}

Status Playback::play(std::span<const std::int16_t> samples, const KeepGoing& keepGoing,
                      bool* stopped) {
    if (stopped != nullptr) *stopped = false;
    const std::size_t piece = static_cast<std::size_t>(d_->sampleRate) * kPieceMs / 1000;
    while (!samples.empty()) {
        if (keepGoing && !keepGoing()) {
            if (stopped != nullptr) *stopped = true;
            return flush();
        }
        const std::size_t n = std::min(piece, samples.size());
        if (auto e = write(samples.first(n))) return e;
        samples = samples.subspan(n);
    }
    return std::nullopt;
}

Status Playback::drain() {
    int code = 0;
    if (pa_simple_drain(d_->stream.get(), &code) < 0) return streamError(code, "playing");
    d_->playedOut = std::chrono::steady_clock::now();
    return std::nullopt;
}

Status Playback::flush() {
    int code = 0;
    if (pa_simple_flush(d_->stream.get(), &code) < 0) return streamError(code, "stopping");
    d_->playedOut = std::chrono::steady_clock::now();
    return std::nullopt;
}

std::optional<std::uint64_t> Playback::latencyUs() {
    int code = 0;
    const pa_usec_t us = pa_simple_get_latency(d_->stream.get(), &code);
    if (us == static_cast<pa_usec_t>(-1)) return std::nullopt;
    return us;
}

int Playback::sampleRate() const { return d_->sampleRate; }

// ---- Capture ----

struct Capture::Impl {
    SimplePtr stream;
    int sampleRate = 0;
};

Capture::Capture(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
Capture::Capture(Capture&&) noexcept = default;
Capture& Capture::operator=(Capture&&) noexcept = default;
Capture::~Capture() = default;

Result<Capture> Capture::open(const CaptureSettings& settings) {
    if (auto bad = checkRate(settings.sampleRate)) return *bad;
    if (settings.fragmentMs < 1 || settings.fragmentMs > 2000) {
        return Error{ErrorKind::BadSettings, "fragment " + std::to_string(settings.fragmentMs) +
                                                 " ms out of range (1-2000)"};
    }
    const pa_sample_spec sampleFormat = monoFormat(settings.sampleRate);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = bytesFor(settings.sampleRate, settings.fragmentMs);
    int code = 0;
    pa_simple* s = pa_simple_new(nullptr, settings.application.c_str(), PA_STREAM_RECORD,
                                 settings.source.empty() ? nullptr : settings.source.c_str(),
                                 settings.stream.c_str(), &sampleFormat, nullptr, &attr, &code);
    if (s == nullptr) return openError(code, settings.source, "input");
    auto impl = std::make_unique<Impl>();
    impl->stream.reset(s);
    impl->sampleRate = settings.sampleRate;
    return Capture(std::move(impl));
}

Status Capture::read(std::span<std::int16_t> samples) {
    if (samples.empty()) return std::nullopt;
    int code = 0;
    if (pa_simple_read(d_->stream.get(), samples.data(), samples.size_bytes(), &code) < 0) {
        return streamError(code, "recording");
    }
    return std::nullopt;
}

Status Capture::flush() {
    int code = 0;
    if (pa_simple_flush(d_->stream.get(), &code) < 0) return streamError(code, "recording");
    return std::nullopt;
}

int Capture::sampleRate() const { return d_->sampleRate; }

// ---- The list of inputs ----

namespace {

struct MainloopFree {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextFree {
    void operator()(pa_context* c) const {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};
struct OperationFree {
    void operator()(pa_operation* o) const { pa_operation_unref(o); }
};

struct Listing {
    std::vector<Source> sources;
    bool done = false;
};

void onSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* listing = static_cast<Listing*>(userdata);
    if (eol != 0 || info == nullptr) {
        listing->done = true;
        return;
    }
    Source s;
    s.name = info->name != nullptr ? info->name : "";
    s.description = info->description != nullptr ? info->description : "";
    s.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    listing->sources.push_back(std::move(s));
}

}  // namespace

Result<std::vector<Source>> listSources(const std::string& application) {
    std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
    if (!loop) return Error{ErrorKind::Failed, "cannot list the sound inputs: out of memory"};
    std::unique_ptr<pa_context, ContextFree> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), application.c_str()));
    if (!context) return Error{ErrorKind::Failed, "cannot list the sound inputs: out of memory"};
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        return noServer(pa_context_errno(context.get()));
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kListTimeoutMs);
    // One turn of the loop: waits at most 100 ms for the server.
    auto turn = [&]() -> bool {
        if (std::chrono::steady_clock::now() > deadline) return false;
        return pa_mainloop_prepare(loop.get(), 100000) >= 0 && pa_mainloop_poll(loop.get()) >= 0 &&
               pa_mainloop_dispatch(loop.get()) >= 0;
    };
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context.get());
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state)) return noServer(pa_context_errno(context.get()));
        if (!turn()) return noServer(PA_ERR_TIMEOUT);
    }
    Listing listing;
    std::unique_ptr<pa_operation, OperationFree> op(
        pa_context_get_source_info_list(context.get(), onSource, &listing));
    if (!op) return streamError(pa_context_errno(context.get()), "listing the inputs");
    while (!listing.done) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context.get()))) {
            return streamError(pa_context_errno(context.get()), "listing the inputs");
        }
        if (!turn()) return streamError(PA_ERR_TIMEOUT, "listing the inputs");
    }
    return listing.sources;
}

}  // namespace LiveAudio
