// WAV files of the recordings: the 44-byte header, the file's bytes, and
// writing a file in one step. Plain C++ and POSIX; no Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace WaveBld {

// Name of the trainer's recording, in the process's working directory.
inline constexpr const char* kWaveFileName = "deda.wav";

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

inline constexpr std::size_t kWavHeaderBytes = 44;
// The most samples a WAV file can describe: its sizes are 32-bit.
inline constexpr std::int64_t kMaxWavSamples = (std::int64_t{0xFFFFFFFF} - 36) / 2;

// The header of the file being written; SaveWave fills every field anew.
extern WAVHEADER f;

// Fills `h` for `length` samples at `sampleRate`. The sizes are exact for
// every length up to kMaxWavSamples; a negative length counts as 0. Pure.
void fillHeader(WAVHEADER& h, std::int64_t length, std::int32_t sampleRate);
// The header's 44 bytes as they are stored. Pure.
void headerBytes(const WAVHEADER& h, unsigned char out[kWavHeaderBytes]);
// The whole file's bytes: header, then each value's low 16 bits little-endian. Pure.
std::vector<char> wavBytes(const std::int32_t* data, std::int32_t length, std::int32_t sampleRate);
// The same with a header already filled. Pure.
std::vector<char> wavBytes(const WAVHEADER& h, const std::int32_t* data, std::int32_t length);

// A file that replaces `path` in one step: the bytes go to a new file in the
// same folder, which commit() renames over `path`. Until then, and on every
// failure, `path` stays as it was; a file never committed is removed.
//   - A symbolic link at `path` is replaced, never written through.
//   - An existing `path` that is not a regular file (a folder, a device, a
//     FIFO, a socket) is refused, and so is a file this process could not
//     open for writing (the mode bits protect it as they would a write in place).
//   - The name's bytes are used as given, in any encoding; the temporary
//     name is short and fixed in length, so it fits wherever `path` does.
// Errors are one line: what failed, the path and the system's reason.
class AtomicFile {
public:
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open(std::string* error);
    bool write(const void* bytes, std::size_t size, std::string* error);
    bool commit(std::string* error);

private:
    std::string path_;
    std::string tmpPath_;
    int fd_ = -1;
    unsigned mode_ = 0;  // the permissions the new file gets
};

// Writes all of `bytes` to the open descriptor `fd`, across short writes and
// interruptions. On failure `error` gets the system's reason.
bool writeAll(int fd, const void* bytes, std::size_t size, std::string* error);

// Replaces `path` with `size` bytes in one step (AtomicFile).
bool writeFileAtomically(const std::string& path, const char* bytes, std::size_t size,
                         std::string* error = nullptr);

// What SaveWave does, to any path: fills `f`, builds the bytes and writes them
// atomically. Refuses a length the header cannot hold.
bool saveWaveFile(const std::string& path, const std::int32_t* data, std::int32_t length,
                  std::int32_t sampleRate, std::string* error = nullptr);

}  // namespace WaveBld
