// Fuzz target: the WAV bytes for any length and rate. The header's sizes are
// exact and consistent, its 44 bytes say what its fields hold, and the file is
// the header followed by each value's low 16 bits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_check.h"
#include "wav.h"

namespace {

std::uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The header's fields for `length` samples at `sampleRate`, and its bytes.
void checkHeader(const WaveBld::WAVHEADER& h, std::int64_t length, std::int32_t sampleRate) {
    const std::int64_t samples = std::clamp<std::int64_t>(length, 0, WaveBld::kMaxWavSamples);
    require(h.dataSize == static_cast<std::uint64_t>(samples) * 2);
    require(std::uint64_t{h.riffSize} == std::uint64_t{h.dataSize} + 36);  // never wraps
    require(h.sampleRate == static_cast<std::uint32_t>(sampleRate));
    if (sampleRate > 0) require(std::uint64_t{h.bytesPerSecond} == 2 * std::uint64_t{h.sampleRate});
    require(h.fmtSize == 16 && h.formatTag == 1 && h.channels == 1);
    require(h.blockAlign == 2 && h.bitsPerSample == 16);

    unsigned char b[WaveBld::kWavHeaderBytes];
    WaveBld::headerBytes(h, b);
    require(std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WAVEfmt ", 8) == 0);
    require(std::memcmp(b + 36, "data", 4) == 0);
    require(le32(b + 4) == h.riffSize && le32(b + 16) == 16 && le16(b + 20) == 1);
    require(le16(b + 22) == 1 && le32(b + 24) == h.sampleRate);
    require(le32(b + 28) == h.bytesPerSecond && le16(b + 32) == 2 && le16(b + 34) == 16);
    require(le32(b + 40) == h.dataSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto anyLength = in.ConsumeIntegral<std::int64_t>();
    const auto sampleRate = in.ConsumeIntegral<std::int32_t>();
    const bool negativeLength = in.ConsumeIntegralInRange(0, 7) == 0;
    std::vector<std::int32_t> values(in.remaining_bytes() / 4);
    for (auto& v : values) v = in.ConsumeIntegral<std::int32_t>();

    WaveBld::WAVHEADER h{};
    WaveBld::fillHeader(h, anyLength, sampleRate);
    checkHeader(h, anyLength, sampleRate);

    // A file of the values (or of none, for a negative length).
    const auto length = negativeLength
                            ? std::min<std::int32_t>(-1, static_cast<std::int32_t>(anyLength))
                            : static_cast<std::int32_t>(values.size());
    const std::size_t n = length < 0 ? 0 : static_cast<std::size_t>(length);
    const std::vector<char> file = WaveBld::wavBytes(values.data(), length, sampleRate);
    require(file.size() == WaveBld::kWavHeaderBytes + 2 * n);
    WaveBld::WAVHEADER own{};
    WaveBld::fillHeader(own, length, sampleRate);
    checkHeader(own, length, sampleRate);
    unsigned char head[WaveBld::kWavHeaderBytes];
    WaveBld::headerBytes(own, head);
    require(std::memcmp(file.data(), head, sizeof head) == 0);
    for (std::size_t i = 0; i < n; ++i) {
        const auto u = static_cast<std::uint16_t>(values[i]);
        const auto* p = reinterpret_cast<const unsigned char*>(file.data()) + 44 + 2 * i;
        require(le16(p) == u);
    }

    // The same values under a header filled for any other length.
    const std::vector<char> withHeader = WaveBld::wavBytes(h, values.data(), length);
    unsigned char given[WaveBld::kWavHeaderBytes];
    WaveBld::headerBytes(h, given);
    require(withHeader.size() == file.size());
    require(std::memcmp(withHeader.data(), given, sizeof given) == 0);
    require(std::equal(file.begin() + 44, file.end(), withHeader.begin() + 44));
    return 0;
}
