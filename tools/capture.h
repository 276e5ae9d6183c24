// The live audio input of morvik-listen behind a plain C interface. The
// capture (Qt Multimedia) is a module of its own, loaded only when the tool
// listens live, so that the tool itself links no Qt and decoding a file
// loads none.
#pragma once

#include <cstddef>

extern "C" {

struct MorvikCaptureCalls {
    void* user;
    // The input and its sample rate are chosen: 0 starts the capture; any
    // other value ends the run with that exit status (the tool said why).
    int (*ready)(void* user, const char* inputName, int sampleRate);
    // Captured samples of the first channel, in [-1, 1): 0 goes on; any
    // other value ends the capture (the tool keeps its own status).
    int (*samples)(void* user, const float* data, std::size_t count);
    // Every 200 ms while capturing.
    void (*tick)(void* user);
    // The capture has ended: failure is null after an end signal or a
    // stop asked by `samples`, else the line saying what failed. Returns
    // the program's exit status.
    int (*finish)(void* user, const char* failure);
};

// Listens to the input named `input` (its description or id; empty: the
// default input) until `endFd` becomes readable or a call ends it.
// When it cannot start it returns -1 with the reason in `error`; when
// `ready` refuses it returns that status. Once the capture has started it
// does not return: it ends the process with the status `finish` gives,
// without tearing Qt's sound objects down (Qt 6.4's PulseAudio backend now
// and then trips an assertion in libpulse in that teardown).
using MorvikCaptureRun = int(int argc, char** argv, const char* input, int endFd,
                             const MorvikCaptureCalls* calls, char* error, std::size_t errorSize);

}  // extern "C"

// The module's file name and its entry point.
inline constexpr char kMorvikCaptureModule[] = "morvik-listen-capture.so";
inline constexpr char kMorvikCaptureEntry[] = "morvik_capture_run";
