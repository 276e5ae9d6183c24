// Writing a practice recording as WAV, FLAC, Ogg Vorbis, Ogg Opus or MP3
// (libsndfile for all but WAV), streamed a block at a time, and replacing
// the file in one step (WaveBld::AtomicFile). Plain C++ and POSIX, no Qt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace WaveBld {
class AtomicFile;
}
struct sf_private_tag;

namespace Practice {

enum class AudioFormat { Wav, Flac, Vorbis, Opus, Mp3 };

// The format a file name asks for: ".flac", ".ogg", ".opus" or ".mp3" (in
// any case); every other name, and "-", is WAV.
AudioFormat formatOfName(std::string_view path);
const char* formatName(AudioFormat format);

// Whether the format can be written at `rate` samples per second; `allowed`
// gets the rates it can be written at.
bool rateAllowed(AudioFormat format, std::int32_t rate, std::string* allowed);

// One recording of a known number of 16-bit mono samples. A WAV file gets
// its 44-byte header first and its samples as they come; "-" writes the WAV
// to standard output. The other formats are encoded by libsndfile into an
// unnamed scratch file beside the target (the encoders go back to finish
// their headers), which commit() copies into the new file. Until commit()
// succeeds an existing file stays as it was.
class AudioWriter {
public:
    AudioWriter(std::string path, AudioFormat format, std::int32_t rate, std::int64_t samples);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    bool open(std::string* error);
    bool write(const std::int16_t* samples, std::size_t count, std::string* error);
    bool commit(std::string* error);

    bool toStdout() const { return path_ == "-"; }

private:
    bool put(const void* bytes, std::size_t size, std::string* error);

    std::string path_;
    AudioFormat format_;
    std::int32_t rate_;
    std::int64_t samples_;
    std::int64_t written_ = 0;
    std::unique_ptr<WaveBld::AtomicFile> file_;

public:
    // The encoders' scratch file, which libsndfile reaches through the
    // writer's own reads and writes; `error` keeps the first failure (errno)
    // of a write, which some encoders (MP3's) would not report.
    struct Scratch {
        int fd = -1;
        int error = 0;
    };

private:
    Scratch scratch_;
    sf_private_tag* sound_ = nullptr;
};

}  // namespace Practice
