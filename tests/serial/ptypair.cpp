// A pseudo-terminal pair for the tests.
#include "ptypair.h"

#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

PtyPair::PtyPair() {
    char name[256] = {};
    termios raw{};
    // Raw mode: no echo or line-ending translation, so bytes written to the master reach the
    // reader unchanged.
    cfmakeraw(&raw);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
        error_ = QStringLiteral("openpty() failed: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        // With path_ left empty, ok() reports the failure.
        master_ = slave_ = -1;
        return;
    }
    path_ = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair() {
    closeMaster();
    if (slave_ >= 0) {
        ::close(slave_);
    }
}

bool PtyPair::send(const QByteArray& bytes) {
    qsizetype done = 0;
    // Stops once the master is closed; a partial write resumes at done and EINTR retries.
    while (master_ >= 0 && done < bytes.size()) {
        const ssize_t n =
            ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += n;
    }
    return done == bytes.size();
}

std::thread PtyPair::sendLater(const QByteArray& bytes) {
    // The thread uses this pair, which must outlive it.
    return std::thread([this, bytes] { send(bytes); });
}

void PtyPair::closeMaster() {
    if (master_ >= 0) {
        ::close(master_);
        // Reset so later calls and the destructor do not close it twice.
        master_ = -1;
    }
}
