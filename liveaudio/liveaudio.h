// The tools' one audio layer: playback of 16-bit mono blocks and capture
// from a sound input, through the PulseAudio simple API (which PipeWire's
// pipewire-pulse speaks too), and the list of the server's inputs. Plain
// C++, no Qt: values in, values out, errors as values, each stream an
// owning value that closes its connection when it goes.
//
//   Playback: open -> write/play as often as needed -> drain (let the
//   last sound finish) or flush (silence at once) -> destroyed.
//   Capture: open -> read blocks -> destroyed.
//   listSources(): the inputs' names and descriptions, as
//   `pactl list sources short` shows them.
//
// Every call blocks its caller and none may be made from two threads at
// once on the same object. A drill keeps one Playback open, so the next
// sound needs no new connection; play() writes in short pieces and asks
// between them whether to go on, so a caller can watch the keyboard while
// a sound plays and cut it short.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace LiveAudio {

enum class ErrorKind {
    NoServer,      // no sound server answers (none running, or PULSE_SERVER names a dead one)
    NoSuchDevice,  // the named sink or source does not exist
    BadSettings,   // a sample rate or size out of range
    Failed,        // anything else the server or the connection reports
};

// One line, ready for "tool: <message>".
struct Error {
    ErrorKind kind = ErrorKind::Failed;
    std::string message;
};

// Nothing when it went well, else what went wrong.
using Status = std::optional<Error>;

// A value or the error that prevented it.
template <class T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    explicit operator bool() const { return std::holds_alternative<T>(v_); }
    T& operator*() { return std::get<T>(v_); }
    const T& operator*() const { return std::get<T>(v_); }
    T* operator->() { return &std::get<T>(v_); }
    const T* operator->() const { return &std::get<T>(v_); }
    // Only when the operator bool is false.
    const Error& error() const { return std::get<Error>(v_); }

private:
    std::variant<T, Error> v_;
};

inline constexpr int kMinRate = 4000;    // samples per second
inline constexpr int kMaxRate = 192000;  // samples per second

struct PlaybackSettings {
    std::string application;       // the tool's name, shown by the sound settings ("morvik-course")
    std::string stream = "Morse";  // the stream's description
    int sampleRate = 8000;         // samples per second, mono, signed 16 bit
    std::string sink;              // a sink's name; empty: the default output
    // How far ahead of the speaker the server's buffer runs: short for a
    // prompt start; a machine whose cores are all busy may let a short
    // buffer run dry (a gap), so a tool playing a long text may ask for more.
    int latencyMs = 30;
};

struct CaptureSettings {
    std::string application;  // the tool's name ("morvik-listen")
    std::string stream = "Morse input";
    int sampleRate = 8000;  // samples per second, mono, signed 16 bit
    std::string source;     // a source's name (see listSources); empty: the default input
    int fragmentMs = 20;    // the server hands samples over in pieces this long
};

// Asked between the pieces of play(); false stops the sound at once.
using KeepGoing = std::function<bool()>;

class Playback {
public:
    // Connects to the sound server and opens a playback stream. Nothing is
    // heard until samples are written.
    static Result<Playback> open(const PlaybackSettings& settings);

    Playback(Playback&&) noexcept;
    Playback& operator=(Playback&&) noexcept;
    // Closes the stream: what was not played yet is dropped.
    ~Playback();

    // Hands `samples` to the server; returns once they are all in its buffer
    // (at most latencyMs ahead of the speaker), so a long block blocks for
    // about its own length less the latency. Sound starts with the first
    // write after silence; such a write (the stream's first, or one after
    // what was written has played out, or after drain or flush) is preceded
    // by 20 ms of silence, which the server often skips when it starts a
    // stream: without it, the sound's first milliseconds were lost.
    Status write(std::span<const std::int16_t> samples);
    // The same in pieces of about 10 ms, asking `keepGoing` before each:
    // when it says false the buffered sound is dropped (flush), `*stopped`
    // (when given) is set to true and play() returns. It never waits for
    // the sound's end: drain() does that.
    Status play(std::span<const std::int16_t> samples, const KeepGoing& keepGoing = {},
                bool* stopped = nullptr);
    // Waits until everything written has been played.
    Status drain();
    // Drops everything written that was not played yet: silence at once.
    Status flush();
    // How long a sample written now takes to be heard, in microseconds.
    std::optional<std::uint64_t> latencyUs();

    int sampleRate() const;

private:
    struct Impl;
    explicit Playback(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};

class Capture {
public:
    // Connects to the sound server and starts recording from the source.
    static Result<Capture> open(const CaptureSettings& settings);

    Capture(Capture&&) noexcept;
    Capture& operator=(Capture&&) noexcept;
    ~Capture();

    // Fills `samples` with the next samples recorded (blocks until they are there).
    Status read(std::span<std::int16_t> samples);
    // Drops what was recorded and not read yet.
    Status flush();

    int sampleRate() const;

private:
    struct Impl;
    explicit Capture(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};

struct Source {
    std::string name;         // what CaptureSettings::source takes
    std::string description;  // what the sound settings show
    bool monitor = false;     // the monitor of an output (what a sink plays)
};

// The server's sound inputs, in the server's order. `application` names the
// short connection made for it.
Result<std::vector<Source>> listSources(const std::string& application);

}  // namespace LiveAudio
