// Practice recordings in five formats, each file replaced in one step.
#include "audiofile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "wav.h"

namespace Practice {

namespace {

bool endsWith(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) return false;
    for (std::size_t k = 0; k < tail.size(); ++k) {
        char c = text[text.size() - tail.size() + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[k]) return false;
    }
    return true;
}

constexpr std::array<std::int32_t, 5> kOpusRates{8000, 12000, 16000, 24000, 48000};
constexpr std::array<std::int32_t, 9> kMp3Rates{8000,  11025, 12000, 16000, 22050,
                                                24000, 32000, 44100, 48000};

template <std::size_t N>
std::string listOf(const std::array<std::int32_t, N>& rates) {
    std::string s;
    for (std::size_t k = 0; k < N; ++k) {
        if (k > 0) s += k + 1 == N ? " or " : ", ";
        s += std::to_string(rates[k]);
    }
    return s;
}

// libsndfile, loaded when a compressed format is first written: linked
// into the program it would load seven codec libraries at every start, a
// third of the time the trainer's WAV takes to render.
struct Sndfile {
    decltype(&sf_open_virtual) open_virtual = nullptr;
    decltype(&sf_command) command = nullptr;
    decltype(&sf_write_short) write_short = nullptr;
    decltype(&sf_close) close = nullptr;
    decltype(&sf_strerror) strerror = nullptr;
    decltype(&sf_error_number) error_number = nullptr;
};

const Sndfile* sndfile(std::string* error) {
    static Sndfile api;
    static std::string problem;
    static const bool loaded = [] {
        void* lib = ::dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = ::dlerror();
            problem = why ? why : "libsndfile.so.1 cannot be loaded";
            return false;
        }
        auto load = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            return fn != nullptr;
        };
        if (load(api.open_virtual, "sf_open_virtual") && load(api.command, "sf_command") &&
            load(api.write_short, "sf_write_short") && load(api.close, "sf_close") &&
            load(api.strerror, "sf_strerror") && load(api.error_number, "sf_error_number")) {
            return true;
        }
        problem = "libsndfile.so.1 lacks a function this program needs";
        return false;
    }();
    if (!loaded && error) *error = problem + " (install the package libsndfile1)";
    return loaded ? &api : nullptr;
}

// The scratch file for libsndfile, through the descriptor's own offset.
using Scratch = AudioWriter::Scratch;
sf_count_t scratchLength(void* user) {
    struct stat st {};
    return ::fstat(static_cast<Scratch*>(user)->fd, &st) == 0 ? st.st_size : -1;
}
sf_count_t scratchSeek(sf_count_t offset, int whence, void* user) {
    return ::lseek(static_cast<Scratch*>(user)->fd, offset, whence);
}
sf_count_t scratchRead(void* bytes, sf_count_t count, void* user) {
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(static_cast<Scratch*>(user)->fd, static_cast<char*>(bytes) + done,
                                 static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}
sf_count_t scratchWrite(const void* bytes, sf_count_t count, void* user) {
    auto* scratch = static_cast<Scratch*>(user);
    if (scratch->error != 0) return 0;
    std::string why;
    if (!WaveBld::writeAll(scratch->fd, bytes, static_cast<std::size_t>(count), &why)) {
        scratch->error = errno != 0 ? errno : EIO;
        return 0;
    }
    return count;
}
sf_count_t scratchTell(void* user) { return ::lseek(static_cast<Scratch*>(user)->fd, 0, SEEK_CUR); }
SF_VIRTUAL_IO kScratchIo = {scratchLength, scratchSeek, scratchRead, scratchWrite, scratchTell};

int sndfileFormat(AudioFormat f) {
    switch (f) {
        case AudioFormat::Flac:
            return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        case AudioFormat::Vorbis:
            return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case AudioFormat::Opus:
            return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        case AudioFormat::Mp3:
            return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        case AudioFormat::Wav:
            break;
    }
    return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

AudioFormat formatOfName(std::string_view path) {
    if (endsWith(path, ".flac")) return AudioFormat::Flac;
    if (endsWith(path, ".ogg")) return AudioFormat::Vorbis;
    if (endsWith(path, ".opus")) return AudioFormat::Opus;
    if (endsWith(path, ".mp3")) return AudioFormat::Mp3;
    return AudioFormat::Wav;
}

const char* formatName(AudioFormat format) {
    switch (format) {
        case AudioFormat::Flac:
            return "FLAC";
        case AudioFormat::Vorbis:
            return "Ogg Vorbis";
        case AudioFormat::Opus:
            return "Ogg Opus";
        case AudioFormat::Mp3:
            return "MP3";
        case AudioFormat::Wav:
            break;
    }
    return "WAV";
}

bool rateAllowed(AudioFormat format, std::int32_t rate, std::string* allowed) {
    switch (format) {
        case AudioFormat::Opus:
            if (allowed) *allowed = listOf(kOpusRates);
            return std::find(kOpusRates.begin(), kOpusRates.end(), rate) != kOpusRates.end();
        case AudioFormat::Mp3:
            if (allowed) *allowed = listOf(kMp3Rates);
            return std::find(kMp3Rates.begin(), kMp3Rates.end(), rate) != kMp3Rates.end();
        default:
            if (allowed) *allowed = "8000 to 48000";
            return rate >= 8000 && rate <= 48000;
    }
}

AudioWriter::AudioWriter(std::string path, AudioFormat format, std::int32_t rate,
                         std::int64_t samples)
    : path_(std::move(path)), format_(format), rate_(rate), samples_(samples) {}

AudioWriter::~AudioWriter() {
    if (sound_) sndfile(nullptr)->close(sound_);
    if (scratch_.fd >= 0) ::close(scratch_.fd);
}

bool AudioWriter::put(const void* bytes, std::size_t size, std::string* error) {
    if (!toStdout()) return file_->write(bytes, size, error);
    if (size > 0 && std::fwrite(bytes, 1, size, stdout) != size) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

bool AudioWriter::open(std::string* error) {
    if (!toStdout()) {
        file_ = std::make_unique<WaveBld::AtomicFile>(path_);
        if (!file_->open(error)) return false;
    }
    if (format_ == AudioFormat::Wav) {
        WaveBld::WAVHEADER h{};
        WaveBld::fillHeader(h, samples_, rate_);
        unsigned char bytes[WaveBld::kWavHeaderBytes];
        WaveBld::headerBytes(h, bytes);
        return put(bytes, sizeof bytes, error);
    }
    // The encoders seek back to finish their headers: a scratch file beside
    // the target (same disk), unnamed at once so nothing is left behind.
    std::string name = folderOf(path_) + ".morvik-scratch-XXXXXX";
    scratch_.fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (scratch_.fd < 0) {
        *error = "cannot create a file in " + folderOf(path_) + ": " + std::strerror(errno);
        return false;
    }
    ::unlink(name.c_str());
    SF_INFO info{};
    info.samplerate = rate_;
    info.channels = 1;
    info.format = sndfileFormat(format_);
    const Sndfile* sf = sndfile(error);
    if (!sf) {
        *error = std::string("cannot encode ") + formatName(format_) + ": " + *error;
        return false;
    }
    sound_ = sf->open_virtual(&kScratchIo, SFM_WRITE, &info, &scratch_);
    if (!sound_) {
        *error = std::string("cannot encode ") + formatName(format_) + " at " +
                 std::to_string(rate_) + " samples per second: " + sf->strerror(nullptr);
        return false;
    }
    if (format_ == AudioFormat::Mp3) {
        // LAME's variable bit rate at its lowest setting: a keyed tone needs
        // few bits, and it encodes in half the time of a constant 16 kbps
        // (whose loop works hard on the keying clicks) with no loss the
        // decoder or the ear notices; players read the length from the info
        // header libsndfile completes when the file is closed.
        int mode = SF_BITRATE_MODE_VARIABLE;
        sf->command(sound_, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        double level = 0.9;
        sf->command(sound_, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }

    return true;
}

bool AudioWriter::write(const std::int16_t* samples, std::size_t count, std::string* error) {
    written_ += static_cast<std::int64_t>(count);
    if (format_ == AudioFormat::Wav) {
        if constexpr (std::endian::native == std::endian::little) {
            return put(samples, count * sizeof(std::int16_t), error);
        } else {
            std::vector<unsigned char> bytes(count * 2);
            for (std::size_t k = 0; k < count; ++k) {
                const auto u = static_cast<std::uint16_t>(samples[k]);
                bytes[2 * k] = static_cast<unsigned char>(u & 0xff);
                bytes[2 * k + 1] = static_cast<unsigned char>(u >> 8);
            }
            return put(bytes.data(), bytes.size(), error);
        }
    }
    const Sndfile* sf = sndfile(error);
    if (sf->write_short(sound_, samples, static_cast<sf_count_t>(count)) !=
            static_cast<sf_count_t>(count) ||
        scratch_.error != 0) {
        const int err = scratch_.error != 0 ? scratch_.error : errno;
        *error = std::string("cannot write ") + path_ + ": " +
                 (err != 0 ? std::strerror(err) : sf->strerror(sound_));
        return false;
    }
    return true;
}

bool AudioWriter::commit(std::string* error) {
    if (written_ != samples_) {
        *error = "the recording came out at " + std::to_string(written_) + " samples, not " +
                 std::to_string(samples_);
        return false;
    }
    if (format_ != AudioFormat::Wav) {
        errno = 0;
        const Sndfile* sf = sndfile(error);
        const int closed = sf->close(sound_);
        sound_ = nullptr;
        if (closed != 0) {
            *error = std::string("cannot finish ") + path_ + ": " + sf->error_number(closed);
            return false;
        }
        if (scratch_.error != 0) {
            *error = "cannot write " + path_ + ": " + std::strerror(scratch_.error);
            return false;
        }
        if (::lseek(scratch_.fd, 0, SEEK_SET) != 0) {
            *error = "cannot read back " + path_ + ": " + std::strerror(errno);
            return false;
        }
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t n = ::read(scratch_.fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                *error = "cannot read back " + path_ + ": " + std::strerror(errno);
                return false;
            }
            if (n == 0) break;
            if (!file_->write(buffer.data(), static_cast<std::size_t>(n), error)) return false;
        }
    }
    if (!toStdout()) return file_->commit(error);
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        *error = errno != 0 ? std::strerror(errno) : "write error";
        return false;
    }
    return true;
}

}  // namespace Practice
