// What loading the player on first use adds to the first Start: the time
// WaveBld::Wave::PlayerReady takes in a fresh process (the player module
// and Qt Multimedia with what it pulls in, loaded and relocated), printed
// in microseconds. Each run is a new process, so the libraries are loaded
// as at a user's first click; bench/startup-damage.sh takes the median of
// several runs. The rest of the way from the click to the sound is the
// same as when the libraries were loaded at start-up. With --preloaded, the
// libraries are loaded first as the window loads them after its first paint
// (WaveBld::Wave::PreloadPlayer), and only what is left is timed.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <string>

#include "wave.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--preloaded") WaveBld::Wave::PreloadPlayer();
    QElapsedTimer timer;
    timer.start();
    std::string error;
    const bool ready = WaveBld::Wave::PlayerReady(&error);
    const long long us = timer.nsecsElapsed() / 1000;
    if (!ready) {
        std::fprintf(stderr, "startup_firstplay: %s\n", error.c_str());
        return 1;
    }
    std::printf("%lld\n", us);
    return 0;
}
