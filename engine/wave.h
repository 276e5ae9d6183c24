// WAV output and playback of "deda.wav", the recording of the current exercise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class QString;

namespace WaveBld {

// Name of the recording, in the process's working directory.
inline constexpr const char* kWaveFileName = "deda.wav";

class Wave {
public:
    // The 44-byte RIFF/WAVE header of a 16-bit mono PCM file; little-endian on disk.
    struct WAVHEADER {
        char riffTag[4];               // "RIFF"
        std::uint32_t riffSize;        // 2 * length + 36
        char waveTag[4];               // "WAVE"
        char fmtTag[4];                // "fmt "
        std::uint32_t fmtSize;         // 16
        std::uint16_t formatTag;       // 1 (PCM)
        std::uint16_t channels;        // 1
        std::uint32_t sampleRate;      // samples per second
        std::uint32_t bytesPerSecond;  // sampleRate * 2
        std::uint16_t blockAlign;      // 2
        std::uint16_t bitsPerSample;   // 16
        char dataTag[4];               // "data"
        std::uint32_t dataSize;        // length * 16 / 8
    };

    Wave();
    ~Wave();

    // Writes "deda.wav" atomically: on any failure the previous file stays
    // whole and `error` (when given) gets the reason. Never throws for I/O.
    bool SaveWave(const std::int32_t* data, std::int32_t length, std::int32_t sampleRate,
                  QString* error = nullptr);
    // Starts playing what "deda.wav" holds now and returns at once; replaces
    // a sound that is playing. A missing or unplayable file plays nothing.
    void PlayWave();
    // Stops whatever this process plays; does nothing when nothing plays.
    void StopWave();
};

// The header of the file being written; SaveWave fills every field anew.
extern Wave::WAVHEADER f;

// Fills `h` for `length` samples at `sampleRate`. Pure.
void fillHeader(Wave::WAVHEADER& h, std::int32_t length, std::int32_t sampleRate);
// The whole file's bytes: header, then each value's low 16 bits little-endian. Pure.
std::vector<char> wavBytes(const std::int32_t* data, std::int32_t length, std::int32_t sampleRate);
// The same with a header already filled (SaveWave writes `f`). Pure.
std::vector<char> wavBytes(const Wave::WAVHEADER& h, const std::int32_t* data, std::int32_t length);

// What SaveWave does, to any path: fills `f`, builds the bytes and writes them
// atomically. The render tool writes its -o file with it.
bool saveWaveFile(const QString& path, const std::int32_t* data, std::int32_t length,
                  std::int32_t sampleRate, QString* error = nullptr);
// Replaces `path` with `size` bytes in one step: the bytes go to a new file
// in the same folder, which is then renamed over `path`. A failure leaves
// `path` as it was; a symbolic link at `path` is replaced, never written through.
bool writeFileAtomically(const QString& path, const char* bytes, std::size_t size,
                         QString* error = nullptr);

}  // namespace WaveBld
