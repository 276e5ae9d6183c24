// The listening decoder driven by sound: an audio file, a WAV streamed on
// standard input, or a sound input of the sound server (the tools' audio
// layer, liveaudio/). What it decodes goes to the caller's hooks as it
// comes; nothing here writes to a terminal, so any tool (morvik-listen, a
// course's sending drill) can run the same loops.
//
//   decodeFile: libsndfile in large blocks (small ones on a stream or when
//   paced, so the text follows the sound) -> Listen::Decoder -> Hooks::text.
//   listenLive: LiveAudio::Capture in 20 ms blocks -> Listen::Decoder ->
//   Hooks::text; Hooks::started once the first samples arrived.
// Both ask Hooks::stop a few times a second of wall time (never per block
// of a file), and end with the decoder's last character delivered.
#pragma once

#include <functional>
#include <string>

#include "decoder.h"

namespace ListenIO {

struct Hooks {
    // Decoded text (UTF-8, see Listen::Decoder::take). False ends the run
    // with `*error` as the reason (a failed write).
    std::function<bool(const std::string& text, std::string* error)> text;
    // At least twice a second of a stream or of live sound: what is pending
    // may be written now. False ends the run as `text` does.
    std::function<bool(std::string* error)> flush;
    // About five times a second of paced or live sound: the readout.
    std::function<void(const Listen::Readout&)> tick;
    // Asked a few times a second of wall time; true stops the run.
    std::function<bool()> stop;
    // A file of known length: frames decoded of the total.
    std::function<void(double done, double total)> progress;
    // Live: the capture delivers sound now (the source's name, or empty for
    // the default input, and the sample rate).
    std::function<void(const std::string& source, int sampleRate)> started;
};

struct Outcome {
    enum class Kind {
        Done,        // the input ended (or a stop was asked): everything decoded was delivered
        Incomplete,  // decoded to the end, but the input was cut short: `message` says how
        Failed,      // nothing or not all could be decoded: `message` says why (one line)
        NoServer,    // live: no sound server answers (`message` says so)
    };
    Kind kind = Kind::Done;
    std::string message;
    bool stopped = false;     // ended by Hooks::stop
    double seconds = 0;       // of sound decoded
    Listen::Readout readout;  // the decoder's at the end
};

struct FileOptions {
    bool realtime = false;  // read at the pace the sound would play
};

// Decodes the audio file `name` ("-": a WAV on standard input, read as it
// arrives) with `settings` (its sampleRate is the file's). A file that ends
// before its declared length, or inside a character, is Incomplete.
Outcome decodeFile(const std::string& name, Listen::Settings settings, const FileOptions& options,
                   const Hooks& hooks);

struct LiveOptions {
    std::string application;  // the tool's name, shown by the sound settings
    std::string source;       // a source's name (LiveAudio::listSources); empty: the default
    int sampleRate = 8000;    // asked of the server, samples per second
};

// Listens to a sound input until Hooks::stop says so (or a hook fails, or
// the server goes away).
Outcome listenLive(const LiveOptions& options, Listen::Settings settings, const Hooks& hooks);

}  // namespace ListenIO
