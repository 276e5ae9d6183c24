// Fuzz target: the synthesiser with any text and any settings. A refused call
// makes nothing; an accepted one makes exactly SampleCount samples, none above
// the amplitude, and its byte stream carries the same values.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_check.h"
#include "sound.h"

namespace {

// Longer recordings are counted but not rendered, to keep each run short.
constexpr std::int64_t kMostRendered = std::int64_t{1} << 16;

// Mostly a value around the accepted range, sometimes any value at all.
std::int32_t pick(FuzzedDataProvider& in, std::int32_t lo, std::int32_t hi) {
    return in.ConsumeBool() ? in.ConsumeIntegral<std::int32_t>()
                            : in.ConsumeIntegralInRange(lo, hi);
}

void setUp(SoundBld::Sound& s, std::int32_t sampleRate, std::int32_t rampMs, std::int16_t amplitude,
           double phase) {
    s.sampleRate = sampleRate;
    s.rampMs = rampMs;
    s.amplitude = amplitude;
    s.phase = phase;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::int32_t sampleRate = pick(in, 990, 193000);
    const std::int32_t rampMs = pick(in, -1, 40);
    const auto amplitude = in.ConsumeIntegral<std::int16_t>();
    // Any bit pattern, NaN and the infinities included.
    const double phase =
        in.ConsumeBool() ? std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>()) : 0.0;
    const std::int32_t point_ms = pick(in, -1, 10010);
    const std::int32_t frequency = pick(in, -1, 100000);
    const bool nullText = in.ConsumeIntegralInRange(0, 15) == 0;
    const bool oddSize = in.ConsumeIntegralInRange(0, 15) == 0;
    const std::int32_t anySize = in.ConsumeIntegral<std::int32_t>();
    const std::string text = in.ConsumeRemainingBytesAsString();
    const char* cwData = nullText ? nullptr : text.data();
    // Any size the caller could pass without handing over unreadable bytes:
    // the text's own, or a negative one, or any with a null text.
    std::int32_t sizeTxt = static_cast<std::int32_t>(text.size());
    if (oddSize && (nullText || anySize < 0)) sizeTxt = anySize;
    if (nullText && !oddSize) sizeTxt = 0;

    SoundBld::Sound s;
    setUp(s, sampleRate, rampMs, amplitude, phase);
    const bool accepted = s.Accepts(cwData, sizeTxt, point_ms, frequency);
    const std::int64_t count = s.SampleCount(cwData, sizeTxt, point_ms);
    // The pitch plays no part in the length.
    require((count == -1) == !s.Accepts(cwData, sizeTxt, point_ms, 1));

    if (!accepted) {
        s.samples.assign(3, 1);
        require(!s.Render(cwData, sizeTxt, point_ms, frequency));
        require(s.samples.empty());
        bool sinkCalled = false;
        require(!s.RenderPcm16(cwData, sizeTxt, point_ms, frequency,
                               [&](const char*, std::size_t) { return sinkCalled = true; }));
        require(!sinkCalled);
        return 0;
    }
    require(count > 0);
    if (count > kMostRendered) return 0;

    require(s.Render(cwData, sizeTxt, point_ms, frequency));
    require(static_cast<std::int64_t>(s.samples.size()) == count);
    for (const std::int32_t v : s.samples) require(std::abs(v) <= amplitude);

    SoundBld::Sound bytes;
    setUp(bytes, sampleRate, rampMs, amplitude, phase);
    std::string pcm;
    require(
        bytes.RenderPcm16(cwData, sizeTxt, point_ms, frequency, [&](const char* b, std::size_t n) {
            pcm.append(b, n);
            return true;
        }));
    require(pcm.size() == 2 * s.samples.size());
    for (std::size_t i = 0; i < s.samples.size(); ++i) {
        const auto u = static_cast<std::uint16_t>(s.samples[i]);
        require(static_cast<unsigned char>(pcm[2 * i]) == (u & 0xff));
        require(static_cast<unsigned char>(pcm[2 * i + 1]) == (u >> 8));
    }
    return 0;
}
