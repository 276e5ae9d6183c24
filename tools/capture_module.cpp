// morvik-listen's live audio input on Qt Multimedia: the default or a named
// input, captured as 16-bit mono at 48 kHz where the input allows it, else in
// its own format, handed to the tool as floats of the first channel.
#include "capture.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Converts a block of captured frames to the first channel as floats.
void firstChannel(const QAudioFormat& format, const char* data, qint64 bytes,
                  std::vector<float>& out) {
    // The block is cut into whole frames, dropping any trailing partial frame; a format reporting
    // zero bytes per frame gives no samples. For example, 10 bytes of 16-bit stereo (4 bytes a
    // frame) give 2 frames.
    const int frameBytes = format.bytesPerFrame();
    const qint64 frames = frameBytes > 0 ? bytes / frameBytes : 0;
    out.resize(static_cast<std::size_t>(frames));
    // Each step of `frameBytes` lands on the start of a frame, whose first sample is channel 0;
    // the other channels are skipped.
    for (qint64 i = 0; i < frames; ++i) {
        const char* p = data + i * frameBytes;
        float v = 0;
        switch (format.sampleFormat()) {
            case QAudioFormat::UInt8:
                // Unsigned 8-bit is centred on 128: byte 0 gives -1, 128 gives 0 and 255 gives
                // 127/128.
                v = (static_cast<float>(static_cast<unsigned char>(*p)) - 128.0f) / 128.0f;
                break;
            case QAudioFormat::Int16: {
                std::int16_t s;
                // memcpy reads the sample whatever the alignment of `p`; -32768 gives -1 and 32767
                // gives just under 1.
                std::memcpy(&s, p, 2);
                v = static_cast<float>(s) / 32768.0f;
                break;
            }
            case QAudioFormat::Int32: {
                std::int32_t s;
                std::memcpy(&s, p, 4);
                // The division by 2^31 is done in double, then narrowed to float.
                v = static_cast<float>(s / 2147483648.0);
                break;
            }
            case QAudioFormat::Float:
                std::memcpy(&v, p, 4);
                break;
            // Any other sample format yields 0 for every frame.
            default:
                break;
        }
        out[static_cast<std::size_t>(i)] = v;
    }
}

// `why` is cut to fit `errorSize` with its terminating zero; with size 0 nothing is written. The
// -1 is the cannot-start status the caller returns.
int refuse(const std::string& why, char* error, std::size_t errorSize) {
    if (errorSize > 0) std::snprintf(error, errorSize, "%s", why.c_str());
    return -1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int morvik_capture_run(
    int argc, char** argv, const char* input, int endFd, const MorvikCaptureCalls* calls,
    char* error, std::size_t errorSize) {
    // Fails the build if the entry point's signature drifts from the type the tool calls it
    // through.
    static_assert(std::is_same_v<decltype(morvik_capture_run), MorvikCaptureRun>);
    // The tool says what went wrong in its own one line; Qt's own warnings
    // (a sound server that cannot be reached, ...) would add more.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Created before any device query and needed for the event loop below.
    QCoreApplication app(argc, argv);
    const std::string inputName = input ? input : "";
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    QAudioDevice device;
    if (inputName.empty()) {
        device = QMediaDevices::defaultAudioInput();
    } else {
        // There is no break, so when several inputs match by description or id, the last one is
        // used.
        for (const QAudioDevice& d : inputs) {
            if (d.description() == QString::fromStdString(inputName) ||
                d.id() == QByteArray::fromStdString(inputName)) {
                device = d;
            }
        }
    }
    // Null when there is no default input or no name matched; the message lists every present
    // input's description.
    if (device.isNull()) {
        std::string names;
        for (const QAudioDevice& d : inputs)
            names += (names.empty() ? "" : ", ") + d.description().toStdString();
        return refuse(inputName.empty()
                          ? std::string("no audio input device")
                          : "--input: no audio input named \"" + inputName + "\"; allowed: " +
                                (names.empty() ? std::string("none is present") : names),
                      error, errorSize);
    }
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // The preferred format may have more channels or another sample type; firstChannel copes with
    // both.
    if (!device.isFormatSupported(format)) format = device.preferredFormat();
    const std::string deviceName = device.description().toStdString();
    // `ready` sees the rate actually used, and a nonzero answer returns before any capture starts.
    if (const int status = calls->ready(calls->user, deviceName.c_str(), format.sampleRate()))
        return status;

    QAudioSource source(device, format);
    // About 100 ms of audio: at 48 kHz mono 16-bit that is 9600 bytes.
    source.setBufferSize(format.bytesForDuration(100'000));
    QIODevice* io = source.start();
    if (!io || source.error() != QAudio::NoError) {
        return refuse("cannot capture from " + deviceName, error, errorSize);
    }
    std::string failure;
    std::vector<float> samples;
    // The lambdas capture locals by reference, which holds because they run only inside app.exec()
    // below; `samples` is reused for each block.
    QObject::connect(io, &QIODevice::readyRead, &app, [&] {
        const QByteArray bytes = io->readAll();
        firstChannel(format, bytes.constData(), bytes.size(), samples);
        if (calls->samples(calls->user, samples.data(), samples.size()) != 0) app.quit();
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        calls->tick(calls->user);
        // Underruns are tolerated; any other error sets `failure` and ends the loop.
        if (source.error() != QAudio::NoError && source.error() != QAudio::UnderrunError) {
            failure = "capture from " + deviceName + " failed";
            app.quit();
        }
    });
    tick.start(200);
    // The loop also ends once `endFd` is readable, whether a byte arrived or its write end closed.
    QSocketNotifier ending(endFd, QSocketNotifier::Read);
    QObject::connect(&ending, &QSocketNotifier::activated, &app, [&] { app.quit(); });
    app.exec();
    source.stop();
    // Everything of the run is written by `finish`; the process ends here,
    // without tearing the sound objects down.
    const int status = calls->finish(calls->user, failure.empty() ? nullptr : failure.c_str());
    // _Exit skips stdio's own flushing, so output written by `finish` would be lost without this.
    std::fflush(nullptr);
    std::_Exit(status);
}
