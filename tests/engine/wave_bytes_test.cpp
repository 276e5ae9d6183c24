// The WAV file's bytes: header fields and samples, little-endian.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sound.h"
#include "wav.h"

namespace {

std::string hex(const std::vector<char>& bytes, std::size_t from, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = from; i < from + count; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<char> fileOf(const char* text, int size) {
    SoundBld::Sound s;
    s.Render(text, size, 60, 700);
    return WaveBld::wavBytes(s.samples.data(), static_cast<std::int32_t>(s.samples.size()), 4000);
}

}  // namespace

TEST(WaveBytes, WorkedExampleFile) {
    const auto bytes = fileOf("E ", 2);
    ASSERT_EQ(bytes.size(), 41324u);
    // clang-format off
    EXPECT_EQ(hex(bytes, 0, 44),
              "52494646" "64a10000" "57415645" "666d7420" "10000000" "0100" "0100" "a00f0000"
              "401f0000" "0200" "1000" "64617461" "40a10000");
    // clang-format on
    EXPECT_EQ(hex(bytes, 44, 8), "0000f00cfffa5dd2");
}

TEST(WaveBytes, EmptyTextStillHasPrefixAndEnd) {
    const auto bytes = fileOf("", 0);
    EXPECT_EQ(bytes.size(), 37484u);
    EXPECT_EQ(hex(bytes, 40, 4), "40920000");  // 18720 samples, 37440 bytes
}

TEST(WaveBytes, KeepsTheLowSixteenBitsOfEachValue) {
    const std::int32_t values[] = {0x12345678, -1, 32767, -32768, 0x10000, -32760};
    const auto bytes = WaveBld::wavBytes(values, 6, 4000);
    ASSERT_EQ(bytes.size(), 44u + 12u);
    EXPECT_EQ(hex(bytes, 44, 12), "7856ffffff7f008000000880");
}

TEST(WaveBytes, HeaderFollowsLengthAndRate) {
    WaveBld::WAVHEADER h{};
    WaveBld::fillHeader(h, 3, 8000);
    EXPECT_EQ(h.riffSize, 42u);
    EXPECT_EQ(h.sampleRate, 8000u);
    EXPECT_EQ(h.bytesPerSecond, 16000u);
    EXPECT_EQ(h.dataSize, 6u);
    EXPECT_EQ(hex(WaveBld::wavBytes(h, nullptr, 0), 24, 8), "401f0000803e0000");
}

// The sizes stay exact for long recordings: length * 16 / 8 in 32 bits
// would wrap from 2^28 samples (18.6 hours at 4000 per second).
TEST(WaveBytes, HeaderSizesOfLongRecordingsDoNotWrap) {
    const struct {
        std::int64_t length;
        std::uint32_t dataSize;
    } cases[] = {
        {(std::int64_t{1} << 28) - 1, 0x1FFFFFFEu},
        {std::int64_t{1} << 28, 0x20000000u},
        {std::int64_t{24} * 3600 * 4000, 691200000u},  // a whole day
        {WaveBld::kMaxWavSamples, 0xFFFFFFFFu - 36u - 1u},
    };
    for (const auto& c : cases) {
        WaveBld::WAVHEADER h{};
        WaveBld::fillHeader(h, c.length, 4000);
        EXPECT_EQ(h.dataSize, c.dataSize) << c.length;
        EXPECT_EQ(h.riffSize, c.dataSize + 36u) << c.length;
        // what a player computes as the duration
        EXPECT_EQ(h.dataSize / 2 / h.sampleRate, static_cast<std::uint32_t>(c.length / 4000))
            << c.length;
    }
}
