// Writing files in one step (a temporary file renamed over the target), with
// the system's own reason for every failure. POSIX only.
#include "wav.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WaveBld {

WAVHEADER f{};

namespace {

bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

bool failErrno(std::string* error, const std::string& what, int err) {
    return fail(error, what + ": " + std::strerror(err));
}

// The folder of `path`, as a prefix for names beside it ("" for the current one).
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The mode a file created with fopen() would get: 0666 less the umask.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool writeAll(int fd, const void* bytes, std::size_t size, std::string* error) {
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            if (error) *error = std::strerror(err);
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!tmpPath_.empty()) ::unlink(tmpPath_.c_str());
}

bool AtomicFile::open(std::string* error) {
    if (path_.empty()) return fail(error, "cannot write a file without a name");
    struct stat st {};
    mode_ = newFileMode();
    if (::lstat(path_.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) {
            // A file that could not be opened for writing stays protected.
            const int probe = ::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
            if (probe < 0) return failErrno(error, "cannot open " + path_ + " for writing", errno);
            ::close(probe);
            mode_ = st.st_mode & 07777;
        } else if (!S_ISLNK(st.st_mode)) {
            return fail(error, "cannot replace " + path_ + ": it is not a regular file");
        } else {
            // A link is replaced, not followed; but a link to a device, a FIFO
            // or a terminal (such as /dev/stdout) is not a file to replace.
            struct stat target {};
            if (::stat(path_.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
                return fail(error, "cannot replace " + path_ +
                                       ": it links to something that is not a regular file");
            }
        }
    } else if (errno != ENOENT) {
        return failErrno(error, "cannot write " + path_, errno);
    }
    // Device and process folders hold no files of ours, whatever their names.
    {
        const std::string folder = folderOf(path_).empty() ? std::string(".") : folderOf(path_);
        if (char* real = ::realpath(folder.c_str(), nullptr)) {
            const std::string r(real);
            std::free(real);
            for (const char* system : {"/dev", "/proc", "/sys"}) {
                const std::string s(system);
                if ((r == s || r.starts_with(s + "/")) && !r.starts_with("/dev/shm")) {
                    return fail(error, "cannot write " + path_ + ": " + r +
                                           " is a system folder of devices, not of files");
                }
            }
        }
    }
    std::string tmpl = folderOf(path_) + ".morvik-XXXXXX";
    fd_ = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const std::string folder = folderOf(path_).empty() ? "." : folderOf(path_);
        return failErrno(error, "cannot create a file in " + folder, errno);
    }
    tmpPath_ = tmpl;
    if (::fchmod(fd_, mode_) != 0) return failErrno(error, "cannot write " + path_, errno);
    return true;
}

bool AtomicFile::write(const void* bytes, std::size_t size, std::string* error) {
    if (fd_ < 0) return fail(error, "cannot write " + path_ + ": the file is not open");
    std::string reason;
    if (!writeAll(fd_, bytes, size, &reason)) {
        return fail(error, "cannot write " + path_ + ": " + reason);
    }
    return true;
}

bool AtomicFile::commit(std::string* error) {
    if (fd_ < 0) return fail(error, "cannot write " + path_ + ": the file is not open");
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return failErrno(error, "cannot write " + path_, errno);
    // rename(2) replaces the name in one step, a symbolic link included.
    if (::rename(tmpPath_.c_str(), path_.c_str()) != 0) {
        return failErrno(error, "cannot replace " + path_, errno);
    }
    tmpPath_.clear();  // the name is the target's now
    return true;
}

bool writeFileAtomically(const std::string& path, const char* bytes, std::size_t size,
                         std::string* error) {
    AtomicFile file(path);
    return file.open(error) && file.write(bytes, size, error) && file.commit(error);
}

bool saveWaveFile(const std::string& path, const std::int32_t* data, std::int32_t length,
                  std::int32_t sampleRate, std::string* error) {
    if (length < 0 || (length > 0 && data == nullptr) || sampleRate <= 0) {
        return fail(error, "cannot write " + path + ": no valid recording to write");
    }
    fillHeader(f, length, sampleRate);
    const std::vector<char> bytes = wavBytes(f, data, length);
    return writeFileAtomically(path, bytes.data(), bytes.size(), error);
}

}  // namespace WaveBld
