#pragma once

// The program under test on a pseudo-terminal, as a user at a terminal runs it: keys in, the bytes it
// writes out, and the terminal's mode as it sets or leaves it.
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>

#include "child_run.h"

namespace e2e {

class Pty {
  public:
    // Starts options.argv with options.env in options.cwd, the terminal as its three streams and as its
    // controlling terminal. The terminal starts in the kernel's default (cooked) mode.
    explicit Pty(const ProcessOptions& options, int rows = 24, int columns = 80);
    ~Pty();  // kills the program if it still runs
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Types the bytes, as a terminal sends them for keys.
    void type(std::string_view keys);
    // Reads output until it holds `text` after byte `from`; false when the time is up or the program ended.
    bool waitFor(std::string_view text, std::size_t from = 0, int timeoutMs = 15000);
    // Waits until the terminal's mode satisfies `test`; false when the time is up.
    bool waitForMode(const std::function<bool(const termios&)>& test, int timeoutMs = 15000);
    // Waits for the program to end and reads the rest of its output. The status as runProcess gives it;
    // -1 when the time is up.
    int wait(int timeoutMs = 30000);
    void signal(int sig) const;
    // Sends the signal to the terminal's foreground process group, as the terminal's keys do.
    void signalForeground(int sig) const;

    // The terminal's mode as it is now: the program's while it runs, what it left once it has ended.
    termios mode() const;
    // The mode the terminal had before the program started, for comparing with what it leaves.
    const termios& initialMode() const { return initial_; }
    // Input the program left unread, a line not yet ended included; call after it has ended.
    std::string unread();
    const std::string& output() const { return output_; }
    // The program's process (the emulator's, for a program another machine's).
    pid_t pid() const { return pid_; }

  private:
    // Reads what arrives within timeoutMs; false when nothing did.
    bool pump(int timeoutMs);
    // Collects the exit status once the program has ended; whether it has.
    bool reap();

    int master_ = -1, slave_ = -1;
    termios initial_{};
    pid_t pid_ = -1;
    int status_ = -1;
    std::string output_;
};

// The mode a raw selection list needs: no echo, no line buffering, no key that interrupts or quits.
bool isRaw(const termios& mode);
// Whether two modes agree in every flag and in the control characters.
bool sameMode(const termios& a, const termios& b);
std::string describeMode(const termios& mode);

}  // namespace e2e
