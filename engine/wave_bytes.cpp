// The bytes of a 16-bit mono PCM WAV file; pure, no I/O.
#include "wav.h"

#include <algorithm>
#include <cstring>

namespace WaveBld {

static_assert(sizeof(WAVHEADER) == 44, "the header is written field by field, 44 bytes");

void fillHeader(WAVHEADER& h, std::int64_t length, std::int32_t sampleRate) {
    // length * 16 / 8 bytes of samples, computed so that it cannot wrap: the
    // 32-bit field holds the exact size for every length a WAV file can have.
    const std::int64_t samples = std::clamp<std::int64_t>(length, 0, kMaxWavSamples);
    const auto dataBytes = static_cast<std::uint32_t>(samples * 2);
    std::memcpy(h.riffTag, "RIFF", 4);
    h.riffSize = dataBytes + 36u;
    std::memcpy(h.waveTag, "WAVE", 4);
    std::memcpy(h.fmtTag, "fmt ", 4);
    h.fmtSize = 16;
    h.formatTag = 1;
    h.channels = 1;
    h.sampleRate = static_cast<std::uint32_t>(sampleRate);
    h.bytesPerSecond = static_cast<std::uint32_t>(sampleRate) * 2u;
    h.blockAlign = 2;
    h.bitsPerSample = 16;
    std::memcpy(h.dataTag, "data", 4);
    h.dataSize = dataBytes;
}

namespace {

// Little-endian on disk whatever the host's order.
char* put16(char* p, std::uint16_t v) {
    p[0] = static_cast<char>(v & 0xff);
    p[1] = static_cast<char>(v >> 8);
    return p + 2;
}

char* put32(char* p, std::uint32_t v) {
    p = put16(p, static_cast<std::uint16_t>(v & 0xffff));
    return put16(p, static_cast<std::uint16_t>(v >> 16));
}

char* putTag(char* p, const char (&tag)[4]) {
    std::memcpy(p, tag, 4);
    return p + 4;
}

}  // namespace

void headerBytes(const WAVHEADER& h, unsigned char out[kWavHeaderBytes]) {
    char* p = reinterpret_cast<char*>(out);
    p = putTag(p, h.riffTag);
    p = put32(p, h.riffSize);
    p = putTag(p, h.waveTag);
    p = putTag(p, h.fmtTag);
    p = put32(p, h.fmtSize);
    p = put16(p, h.formatTag);
    p = put16(p, h.channels);
    p = put32(p, h.sampleRate);
    p = put32(p, h.bytesPerSecond);
    p = put16(p, h.blockAlign);
    p = put16(p, h.bitsPerSample);
    p = putTag(p, h.dataTag);
    put32(p, h.dataSize);
}

std::vector<char> wavBytes(const WAVHEADER& h, const std::int32_t* data, std::int32_t length) {
    const auto n = static_cast<std::size_t>(std::max(length, 0));
    std::vector<char> bytes(kWavHeaderBytes + 2 * n);
    headerBytes(h, reinterpret_cast<unsigned char*>(bytes.data()));
    char* p = bytes.data() + kWavHeaderBytes;
    for (std::size_t i = 0; i < n; ++i) {
        p = put16(p, static_cast<std::uint16_t>(data[i]));  // the low 16 bits
    }
    return bytes;
}

std::vector<char> wavBytes(const std::int32_t* data, std::int32_t length, std::int32_t sampleRate) {
    WAVHEADER h{};
    fillHeader(h, length, sampleRate);
    return wavBytes(h, data, length);
}

}  // namespace WaveBld
