// Raw keys from the terminal for the drills: a guard that puts the
// controlling terminal in raw mode (no echo, no line editing, each key as it
// is pressed) and gives back exactly the settings it found on every way out:
// its destructor (a return, an exception), exit(), a terminating signal
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT: the terminal is restored, then the
// process dies by the signal as it would have), a crash (SIGSEGV, SIGABRT,
// SIGBUS, SIGFPE, SIGILL: restored, then the signal goes on to the handler
// that was there before, or kills the process with its core dump), and a
// suspension (SIGTSTP: restored while stopped, raw again on SIGCONT). A
// terminal that goes away (ssh or tmux closed) reads as Key::Kind::Closed
// when its SIGHUP has not ended the process first.
//
// Output is left as it was (a "\n" still starts a new line), so the drills
// print as usual, through fd() or standard output.
//
// One guard at a time per process: the terminal and the signal handlers are
// the process's own.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <termios.h>

namespace cli {

struct Key {
    enum class Kind {
        Timeout,    // no key within the time given
        Char,       // a character: `text` (letters, digits, punctuation, Space, any UTF-8)
        Enter,      // Return or Enter (CR or LF)
        Backspace,  // Backspace (DEL or ^H)
        Tab,
        Escape,  // Esc alone
        Up,
        Down,
        Right,
        Left,
        Home,
        End,
        Insert,
        Delete,
        PageUp,
        PageDown,
        Control,  // Ctrl with a letter: `control` ('D' for Ctrl-D)
        Other,    // an escape sequence not listed here (a function key, Alt with a key)
        Closed,   // the terminal went away (end of input, or EIO after a hang-up)
    };
    Kind kind = Kind::Timeout;
    std::string text;  // Char: the character, UTF-8
    char control = 0;  // Control: the letter, upper case ('@' for Ctrl-Space)
};

// A readable name for a key ("a", "Space", "Enter", "Up", "Ctrl-D", ...).
std::string keyName(const Key& key);

class RawTerminal {
public:
    struct Options {
        // Ctrl-C, Ctrl-\ and Ctrl-Z send their signals as in a shell (and
        // the guard restores the terminal for them). False: they arrive as
        // Control keys ('C', '\\', 'Z').
        bool signalKeys = true;
        // How long the rest of an escape sequence may take after the Esc.
        int escapeMs = 50;
    };

    // Opens `path` (the controlling terminal by default) and puts it in raw
    // mode. Empty with `error` set (one line) when it is no terminal, cannot
    // be opened or set, or another guard is active.
    static std::unique_ptr<RawTerminal> open(std::string* error);
    static std::unique_ptr<RawTerminal> open(const Options& options, std::string* error,
                                             const char* path = "/dev/tty");

    // Restores the settings found at open() and the signal handlers.
    ~RawTerminal();
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    // The next key. Waits at most `timeoutMs` (negative: as long as it
    // takes) and then returns Key::Kind::Timeout.
    Key readKey(int timeoutMs);

    // Writes all of `text` to the terminal; false when it went away.
    bool write(std::string_view text);
    // The terminal's descriptor, for output and for poll().
    int fd() const { return fd_; }
    // The settings found at open(): what every exit restores.
    const termios& saved() const { return saved_; }

private:
    RawTerminal(int fd, const termios& saved, const Options& options);
    // One byte within `timeoutMs`: 1, 0 on timeout, -1 when the terminal is gone.
    int readByte(unsigned char* byte, int timeoutMs);
    Key escape();

    int fd_;
    termios saved_;
    Options options_;
};

}  // namespace cli
