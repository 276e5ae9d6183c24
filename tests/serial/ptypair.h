// A pseudo-terminal pair for the tests: the test writes to the master end as
// the key decoder would; the program opens the slave end by its path.
#pragma once

#include <QByteArray>
#include <QString>

#include <thread>

class PtyPair {
public:
    // Opens a pair in raw mode. On failure ok() is false and error() says why.
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return !path_.isEmpty(); }
    QString error() const { return error_; }
    // The slave end's path, such as "/dev/pts/3".
    QString path() const { return path_; }
    int masterFd() const { return master_; }
    int slaveFd() const { return slave_; }

    // Writes all of `bytes` to the master end (blocking). Returns whether all went.
    bool send(const QByteArray& bytes);
    // Writes `bytes` on a thread of its own, so that a burst larger than the
    // terminal's buffer cannot block the event loop that reads it. Join the
    // thread (sendLater().join()) once the reader has everything.
    std::thread sendLater(const QByteArray& bytes);
    // The decoder goes away: the master end closes.
    void closeMaster();

private:
    int master_ = -1;
    int slave_ = -1;  // held open so that data written early is kept
    QString path_;
    QString error_;
};
