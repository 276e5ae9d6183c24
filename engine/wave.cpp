// Writing "deda.wav" in one atomic step and playing it.
#include "wave.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryFile>

#include <sys/stat.h>

#include "player.h"

namespace WaveBld {

Wave::WAVHEADER f{};

namespace {

bool fail(QString* error, const QString& reason) {
    if (error) *error = reason;
    return false;
}

// The mode a file created with fopen() would get: 0666 less the umask.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool writeFileAtomically(const QString& path, const char* bytes, std::size_t size, QString* error) {
    const QFileInfo target(path);
    // QSaveFile would follow a symbolic link and rewrite its target; the new
    // file is written beside the target name instead and renamed over it.
    QTemporaryFile tmp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                       QStringLiteral(".XXXXXX"));
    if (!tmp.open()) {
        return fail(error,
                    QStringLiteral("cannot create a file in %1: %2")
                        .arg(QDir::toNativeSeparators(target.absolutePath()), tmp.errorString()));
    }
    // The permissions the file had, else those of a newly created file
    // (QTemporaryFile makes it private to the owner).
    if (target.isFile() && !target.isSymLink()) {
        tmp.setPermissions(target.permissions());
    } else {
        ::fchmod(tmp.handle(), newFileMode());
    }
    const auto length = static_cast<qint64>(size);
    if (tmp.write(bytes, length) != length || !tmp.flush()) {
        return fail(error, QStringLiteral("cannot write %1: %2")
                               .arg(QDir::toNativeSeparators(path), tmp.errorString()));
    }
    tmp.close();
    if (tmp.error() != QFileDevice::NoError) {
        return fail(error, QStringLiteral("cannot write %1: %2")
                               .arg(QDir::toNativeSeparators(path), tmp.errorString()));
    }
    // rename(2) replaces the name in one step, a symbolic link included.
    if (std::rename(QFile::encodeName(tmp.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0) {
        const int err = errno;
        return fail(error, QStringLiteral("cannot replace %1: %2")
                               .arg(QDir::toNativeSeparators(path),
                                    QString::fromLocal8Bit(std::strerror(err))));
    }
    tmp.setAutoRemove(false);  // the name is the target's now
    return true;
}

bool saveWaveFile(const QString& path, const std::int32_t* data, std::int32_t length,
                  std::int32_t sampleRate, QString* error) {
    fillHeader(f, length, sampleRate);
    const std::vector<char> bytes = wavBytes(f, data, length);
    return writeFileAtomically(path, bytes.data(), bytes.size(), error);
}

Wave::Wave() = default;
Wave::~Wave() = default;

bool Wave::SaveWave(const std::int32_t* data, std::int32_t length, std::int32_t sampleRate,
                    QString* error) {
    return saveWaveFile(QString::fromLatin1(kWaveFileName), data, length, sampleRate, error);
}

void Wave::PlayWave() {
    player::play(QDir::current().absoluteFilePath(QString::fromLatin1(kWaveFileName)));
}

void Wave::StopWave() { player::stop(); }

}  // namespace WaveBld
