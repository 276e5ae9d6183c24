// Rendering a 300-character exercise to a WAV file, and beside it the lower
// bound for the same recording: one std::sin per tone sample, zeros for the
// silences and one write of the file's bytes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "morse.h"
#include "rndtext.h"
#include "sound.h"
#include "wav.h"

namespace {

constexpr int kPitch = 700;

// A folder of its own for the files written, removed at the end.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/morvik-bench-XXXXXX";
        if (::mkdtemp(name)) path_ = name;
    }
    ~TempDir() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A fixed kind-0 exercise ("ABC & Numbers").
struct Exercise {
    char text[RandomText::kTextLength + 1] = {};
    std::int32_t size = 0;
};

Exercise exercise() {
    RandomText::RndText generator;
    generator.clock = [] { return std::int64_t{1700000000}; };
    generator.Compose(0);
    Exercise e;
    std::memcpy(e.text, generator.text, sizeof e.text);
    e.size = generator.size;
    return e;
}

// The recording as runs of tone and of silence, in samples.
struct Run {
    bool tone;
    std::int32_t length;
};

std::vector<Run> runsOf(const Exercise& e, std::int32_t pointMs) {
    const std::int32_t point = 4000 * pointMs / 1000;
    const std::int32_t ramps = 16;  // two fades of 8 samples
    std::vector<Run> runs;
    auto pattern = [&](std::string_view p) {
        for (char element : p) {
            const std::int32_t len = element == '.' ? point : 3 * point;
            runs.push_back({true, len > ramps ? len : ramps});
            runs.push_back({false, point});
        }
    };
    for (std::string_view p : SoundBld::bgnTx) {
        pattern(p);
        runs.push_back({false, 2 * point});
    }
    runs.push_back({false, 6 * point});
    for (std::int32_t i = 0; i < e.size; ++i) {
        if (e.text[i] == ' ') {
            runs.push_back({false, 6 * point});
            continue;
        }
        const std::string_view p = SoundBld::patternOf(e.text[i]);
        if (p.empty()) continue;
        pattern(p);
        if (i + 1 >= e.size || e.text[i + 1] != ' ') runs.push_back({false, 2 * point});
    }
    runs.push_back({false, 6 * point});
    pattern(SoundBld::endPattern);
    return runs;
}

// As morvik-render writes its file: the header, then the samples streamed
// into a new file that replaces the old one.
void RenderToWavFile(benchmark::State& state) {
    const auto pointMs = static_cast<std::int32_t>(state.range(0));
    const Exercise e = exercise();
    TempDir dir;
    const std::string path = dir.file("deda.wav");
    std::size_t samples = 0;
    for (auto _ : state) {
        SoundBld::Sound sound;
        const std::int64_t count = sound.SampleCount(e.text, e.size, pointMs);
        samples = static_cast<std::size_t>(count);
        WaveBld::WAVHEADER h{};
        WaveBld::fillHeader(h, count, sound.sampleRate);
        unsigned char header[WaveBld::kWavHeaderBytes];
        WaveBld::headerBytes(h, header);
        std::string error;
        WaveBld::AtomicFile file(path);
        const auto sink = [&](const char* bytes, std::size_t n) {
            return file.write(bytes, n, &error);
        };
        if (!file.open(&error) || !file.write(header, sizeof header, &error) ||
            !sound.RenderPcm16(e.text, e.size, pointMs, kPitch, sink) || !file.commit(&error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["samples"] = static_cast<double>(samples);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples));
}

void LowerBound(benchmark::State& state) {
    const auto pointMs = static_cast<std::int32_t>(state.range(0));
    const Exercise e = exercise();
    const std::vector<Run> runs = runsOf(e, pointMs);
    std::size_t samples = 0;
    for (const Run& r : runs) samples += static_cast<std::size_t>(r.length);
    if (static_cast<std::int64_t>(samples) !=
        SoundBld::Sound().SampleCount(e.text, e.size, pointMs)) {
        state.SkipWithError("the runs do not add up to the recording's length");
        return;
    }
    TempDir dir;
    const std::string path = dir.file("bound.wav");
    const double step = (kPitch * 2 * 3.141592653589793) / 4000;
    for (auto _ : state) {
        std::vector<std::int16_t> file(22 + samples);  // header room, then the samples
        std::int16_t* out = file.data() + 22;
        double phase = 0.0;
        for (const Run& r : runs) {
            if (r.tone) {
                for (std::int32_t k = 0; k < r.length; ++k) {
                    phase += step;
                    *out++ = static_cast<std::int16_t>(std::sin(phase) * 32760);
                }
            } else {
                out += r.length;
            }
        }
        std::FILE* f = std::fopen(path.c_str(), "wb");
        const bool ok = f != nullptr && std::fwrite(file.data(), 2, file.size(), f) == file.size();
        if (f == nullptr || std::fclose(f) != 0 || !ok) {
            state.SkipWithError("cannot write the file");
            break;
        }
    }
    state.counters["samples"] = static_cast<double>(samples);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples));
}

}  // namespace

// 10 wpm (dot 120 ms, about 1.7 million samples) and 70 wpm (dot 17 ms).
BENCHMARK(RenderToWavFile)->ArgName("dot_ms")->Arg(120)->Arg(17)->Unit(benchmark::kMillisecond);
BENCHMARK(LowerBound)->ArgName("dot_ms")->Arg(120)->Arg(17)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
