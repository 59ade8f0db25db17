/*
 * Starts a program on a pseudo-terminal and lets a test play the user in front of it. The
 * constructor opens both ends and forks; type writes to the master, and output_ grows only in
 * pump, which waitFor, waitForMode and wait call while they wait. As the test holds the slave open
 * too, the master sees no hangup when the program ends: reap finds the end of the process, and 200
 * ms of silence stands for the end of its output. status_ stays -1 until reap has collected the
 * process.
 */
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, since poll takes a negative time as a wait without end.
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

Pty::Pty(const ProcessOptions& options, int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    }
    // Read before the program starts: once it runs, it may have changed the mode already.
    tcgetattr(slave_, &initial_);
    // The test keeps the terminal's own end open too, to read its mode and what was left in it.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);

    // Both arrays are filled before the fork, so the child allocates nothing for them. They point
    // into the strings of options and end with the null pointer execve requires.
    std::vector<char*> argv, envp;
    for (const std::string& a : options.argv) { argv.push_back(const_cast<char*>(a.c_str())); }
    argv.push_back(nullptr);
    for (const std::string& e : options.env) { envp.push_back(const_cast<char*>(e.c_str())); }
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) { throw std::runtime_error(std::string("fork: ") + std::strerror(errno)); }
    if (pid_ == 0) {
        // Only a session leader without a terminal can take one as its controlling terminal, so
        // setsid comes before TIOCSCTTY.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        // dup2 copies do not carry the close-on-exec flag: the three streams survive execve while
        // the two original descriptors close.
        for (int fd = 0; fd < 3; ++fd) { dup2(slave_, fd); }
        // An ignored signal stays ignored across execve, so whatever the test runner ignores is
        // reset here. The :: is needed because the member signal hides the system's function.
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) { ::signal(sig, SIG_DFL); }
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) { _exit(127); }
        if (options.inChild) { options.inChild(); }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

Pty::~Pty() {
    // Once reap has collected the process its id may belong to another one, so the kill is limited
    // to a status not yet known.
    if (status_ < 0 && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
}

void Pty::type(std::string_view keys) {
    while (!keys.empty()) {
        ssize_t n = ::write(master_, keys.data(), keys.size());
        if (n < 0 && errno == EINTR) { continue; }
        if (n <= 0) {
            throw std::runtime_error(std::string("write to the terminal: ") + std::strerror(errno));
        }
        keys.remove_prefix(static_cast<std::size_t>(n));
    }
}

// False covers silence, an interrupted poll and a failed read alike; callers decide by their
// deadline or by reap whether to go on.
bool Pty::pump(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) { return false; }
    char buffer[65536];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) { return false; }
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

bool Pty::reap() {
    int raw = 0;
    if (status_ < 0 && waitpid(pid_, &raw, WNOHANG) == pid_) {
        // A program ended by SIGKILL (9) gives 137, as a shell reports it.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    return status_ >= 0;
}

bool Pty::waitFor(std::string_view text, std::size_t from, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The search starts at `from` each time, not at the newest bytes, so a text split over two
        // reads is found.
        if (output_.size() >= from && output_.find(text, from) != std::string::npos) { return true; }
        if (status_ >= 0 || msLeft(deadline) == 0) { return false; }
        // The program's end is looked for only when nothing arrived. What it wrote just before
        // ending is then drained and searched once more, so a last message still counts.
        if (!pump(std::min(msLeft(deadline), 50)) && reap()) {
            while (pump(200)) {}
            return output_.size() >= from && output_.find(text, from) != std::string::npos;
        }
    }
}

bool Pty::waitForMode(const std::function<bool(const termios&)>& test, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!test(mode())) {
        if (msLeft(deadline) == 0) { return false; }
        // Reading goes on during the wait, since a program whose output fills the terminal's
        // buffer would block before it changes the mode.
        pump(10);
    }
    return true;
}

int Pty::wait(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!reap()) {
        if (msLeft(deadline) == 0) { return -1; }
        pump(std::min(msLeft(deadline), 20));
    }
    // A pseudo-terminal hands written bytes on a little later; stop once it has been quiet for a while.
    while (pump(200)) {}
    return status_;
}

void Pty::signal(int sig) const {
    kill(pid_, sig);
}

void Pty::signalForeground(int sig) const {
    pid_t group = tcgetpgrp(master_);
    // A negative id addresses a whole process group. The check matters: 0 would signal the test's
    // own group, and an error's -1 would turn into process 1.
    if (group > 0) { kill(-group, sig); }
}

termios Pty::mode() const {
    termios mode{};
    if (tcgetattr(slave_, &mode) != 0) {
        throw std::runtime_error(std::string("tcgetattr: ") + std::strerror(errno));
    }
    return mode;
}

std::string Pty::unread() {
    // A line not yet ended is input too: in line mode the kernel would hold it back from a read.
    termios mode{}, open{};
    tcgetattr(slave_, &mode);
    open = mode;
    // The mode is altered just for the reads and put back at the end, so mode() still shows what
    // the program left.
    open.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    tcsetattr(slave_, TCSANOW, &open);
    int flags = fcntl(slave_, F_GETFL);
    // Without O_NONBLOCK the last read would wait for keys that never come. The flag belongs to
    // the open file the program's streams share, so a running program would see it too.
    fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
    std::string rest;
    char buffer[4096];
    for (ssize_t n; (n = read(slave_, buffer, sizeof buffer)) > 0;) {
        rest.append(buffer, static_cast<std::size_t>(n));
    }
    fcntl(slave_, F_SETFL, flags);
    tcsetattr(slave_, TCSANOW, &mode);
    return rest;
}

bool isRaw(const termios& mode) {
    // ISIG may stay on if both characters are disabled; either one still active means the mode is
    // not raw.
    bool signalKeys =
        (mode.c_lflag & ISIG) && (mode.c_cc[VINTR] != _POSIX_VDISABLE || mode.c_cc[VQUIT] != _POSIX_VDISABLE);
    return (mode.c_lflag & (ECHO | ICANON)) == 0 && !signalKeys;
}

bool sameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string describeMode(const termios& mode) {
    std::ostringstream text;
    // The flags print in hex. The control characters are converted to int, as they are of a
    // character type and would print as raw bytes.
    text << std::hex << "iflag " << mode.c_iflag << " oflag " << mode.c_oflag << " cflag " << mode.c_cflag
         << " lflag " << mode.c_lflag << std::dec << " VMIN " << int(mode.c_cc[VMIN]) << " VTIME "
         << int(mode.c_cc[VTIME]);
    return text.str();
}

}  // namespace e2e
