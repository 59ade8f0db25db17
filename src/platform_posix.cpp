// POSIX implementation of platform.h (Linux and macOS).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <utility>

#include "keys.h"
#include "platform.h"
#include "text.h"

extern char** environ;

namespace vorlan {

const Os kNativeOs = Os::kPosix;
#if defined(__linux__) && defined(__x86_64__)
const Machine kElfMachine = Machine::kX64;
#elif defined(__linux__) && defined(__aarch64__)
const Machine kElfMachine = Machine::kArm64;
#else
const Machine kElfMachine = Machine::kOther;  // no program of the package runs here
#endif

namespace {

Error systemError(const char* op, const std::string& path, int code) {
    return std::string(op) + " " + path + ": " + std::strerror(code);
}

// A descriptor another program left non-blocking (the flag is shared by every program on the terminal)
// fails with EAGAIN instead of waiting: wait for it here, as a blocking one would.
void waitUntilReady(int fd, short events) {
    pollfd p{fd, events, 0};
    ::poll(&p, 1, -1);
}

bool actOnStops();

bool retryable(int code) {
    return code == EINTR || code == EAGAIN || code == EWOULDBLOCK;
}

// The error number of a failed write, 0 once all is written.
int writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && retryable(errno)) {
            // With tostop set, a write in the background raises SIGTTOU: stop, and write once continued.
            if (errno == EINTR) {
                actOnStops();
            } else {
                waitUntilReady(fd, POLLOUT);
            }
            continue;
        }
        if (n <= 0) { return n < 0 ? errno : EIO; }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

std::string signalName(int sig) {
    std::string name = strsignal(sig);
    if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') {
        name[0] = static_cast<char>(name[0] - 'A' + 'a');
    }
    return name;
}

// pipe2 is not on macOS; nothing else runs in this process meanwhile, so the window before FD_CLOEXEC is
// harmless. On failure nothing stays open and errno tells why.
bool makePipe(int fds[2]) {
    if (::pipe(fds) != 0) { return false; }
    if (::fcntl(fds[0], F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(fds[1], F_SETFD, FD_CLOEXEC) == 0) {
        return true;
    }
    int code = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    fds[0] = fds[1] = -1;
    errno = code;
    return false;
}

bool isExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Reads both pipes until each reaches its end, so a child writing much to either never blocks.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    char buffer[16384];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) { continue; }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) { continue; }
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) { continue; }
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            ::close(fds[i].fd);
            fds[i].fd = -1;
            --open;
        }
    }
    for (pollfd& p : fds) {
        if (p.fd >= 0) { ::close(p.fd); }
    }
}

}  // namespace

void resetInheritedSignals() {
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &byDefault, nullptr);
}

// Nowhere to report a failing console: the text is lost like the stream.
void writeStream(Stream stream, std::string_view text) {
    writeAll(stream == Stream::kOut ? STDOUT_FILENO : STDERR_FILENO, text);
}

Error writeResult(std::string_view text, bool& readerGone) {
    int code = writeAll(STDOUT_FILENO, text);
    readerGone = code == EPIPE;
    return code == 0 ? Error() : systemError("write", "standard output", code);
}

std::vector<std::string> environmentEntries() {
    std::vector<std::string> entries;
    for (char** e = environ; e && *e; ++e) { entries.emplace_back(*e); }
    return entries;
}

std::optional<std::string> getEnv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) { return std::nullopt; }
    return std::string(value);
}

std::string homeDir() {
    return getEnv("HOME").value_or("");
}

Error makeDirs(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? Error() : systemError("mkdir", path, ENOTDIR);
    }
    std::size_t slash = path.find_last_of('/');
    while (slash != std::string::npos && slash > 0 && path[slash - 1] == '/') { --slash; }
    if (slash != std::string::npos && slash > 0) {
        if (Error parent = makeDirs(path.substr(0, slash))) { return parent; }
    }
    if (::mkdir(path.c_str(), 0700) == 0) { return {}; }
    int code = errno;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return {};  // made meanwhile by another run
    }
    return systemError("mkdir", path, code);
}

namespace {

// What a path that is not a regular file is, in words.
std::string fileKind(mode_t mode) {
    if (S_ISFIFO(mode)) { return "a FIFO"; }
    if (S_ISCHR(mode)) { return "a character device"; }
    if (S_ISBLK(mode)) { return "a block device"; }
    if (S_ISSOCK(mode)) { return "a socket"; }
    return "no regular file";
}

Error refusedKind(const std::string& path, mode_t mode) {
    if (S_ISDIR(mode)) { return systemError("open", path, EISDIR); }
    return "open " + path + ": " + fileKind(mode) + ", not a regular file";
}

Error tooLarge(const std::string& path, std::size_t limit) {
    return "read " + path + ": larger than " + std::to_string(limit) + " bytes";
}

}  // namespace

Error readFile(const std::string& path, std::string& content, std::size_t limit) {
    content.clear();
    // Looked at before it is opened: opening a device may act on it, and a FIFO waits for a writer.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) { return refusedKind(path, st.st_mode); }
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) { return systemError("open", path, errno); }
    // What was opened is what counts: the path may have been replaced meanwhile.
    Error error;
    if (::fstat(fd, &st) != 0) {
        error = systemError("read", path, errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = refusedKind(path, st.st_mode);
    } else if (static_cast<unsigned long long>(st.st_size) > limit) {
        error = tooLarge(path, limit);
    }
    char buffer[16384];
    while (!error) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) { continue; }
        if (n < 0) { error = systemError("read", path, errno); }
        if (n <= 0) { break; }
        // A file that grows while it is read (or one whose size the system does not tell) stops at the limit.
        if (content.size() + static_cast<std::size_t>(n) > limit) {
            error = tooLarge(path, limit);
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (error) { content.clear(); }
    return error;
}

FileState fileState(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISREG(st.st_mode) ? FileState::kPresent : FileState::kNotAFile;
    }
    if (errno != ENOENT) { return FileState::kUnknown; }
    // A link that leads nowhere is there all the same, and can be removed.
    return ::lstat(path.c_str(), &st) == 0 ? FileState::kNotAFile : FileState::kMissing;
}

Error listDirectory(const std::string& path, std::vector<DirEntry>& entries) {
    entries.clear();
    DIR* dir = ::opendir(path.empty() ? "." : path.c_str());
    if (!dir) { return systemError("open", path, errno); }
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") { continue; }
        bool isDirectory = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            isDirectory =
                ::fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({std::move(name), isDirectory});
    }
    ::closedir(dir);
    return {};
}

Error writeFileAtomic(const std::string& path, std::string_view content, FileMode mode) {
    // A key file that is a symbolic link (into a dotfiles repository, say) is written through: the new
    // file replaces the link's target, beside it, and the link stays. A link to nothing is refused. A
    // program's link is the package's own entry, and what it leads to may be anybody's file.
    std::string target = path;
    struct stat st;
    if (mode != FileMode::kProgram && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) { return systemError("open", path, errno); }
        target = resolved;
        std::free(resolved);
        // Renaming over what is no file (a device, a FIFO) would put the key in its place: as root, a link
        // to /dev/null would replace the device itself.
        if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            return refusedKind(path, st.st_mode);
        }
    }
    static unsigned counter = 0;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temporaryFileBeside(Os::kPosix, target, static_cast<unsigned long long>(::getpid()), ++counter,
                                   static_cast<unsigned long long>(::time(nullptr)));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) { break; }
    }
    if (fd < 0) { return systemError("open", path, errno); }
    Error error;
    // Set whatever the umask took away: the owner must keep read and write, and a program is everyone's.
    ::fchmod(fd, mode == FileMode::kProgram ? 0755 : 0600);
    for (std::string_view rest = content; !rest.empty() && !error;) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) { continue; }
        if (n < 0) { error = systemError("write", path, errno); }
        if (n > 0) { rest.remove_prefix(static_cast<std::size_t>(n)); }
    }
    if (!error && ::fsync(fd) != 0) { error = systemError("write", path, errno); }
    if (::close(fd) != 0 && !error) { error = systemError("close", path, errno); }
    // The rename is where the new content takes the path: to the user, a refusal there is the key file
    // that could not be opened for writing, as it would be without the temporary file.
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0) { error = systemError("open", path, errno); }
    if (error) {
        ::unlink(temp.c_str());
        return error;
    }
    if (int dirFd = ::open(parentDir(Os::kPosix, target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dirFd >= 0) {
        ::fsync(dirFd);  // make the rename itself survive a crash
        ::close(dirFd);
    }
    return {};
}

Error removeFile(const std::string& path) {
    if (::unlink(path.c_str()) == 0) { return {}; }
    return systemError("remove", path, errno);
}

namespace {

// While a key prompt or the list holds the terminal these signals are caught, each unless it was ignored.
// A stop, the continue and a resize are only noted here and acted on where the program waits for input;
// every other one puts the terminal back and then ends the program by the same signal, as it would have
// ended without the handler.
constexpr int kCaughtSignals[] = {SIGALRM, SIGHUP,  SIGINT,  SIGPIPE, SIGQUIT, SIGTERM, SIGUSR1,
                                  SIGUSR2, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH};

struct TerminalHold {
    bool held = false;
    volatile sig_atomic_t userKnown = 0;  // the user's mode is read, so a signal can put it back
    bool list = false;    // the list also shows the cursor and turns wrap on when the program ends
    bool secret = false;  // a hidden answer: nothing typed meanwhile is left for the shell
    termios user{}, ours{};
    termios (*ourMode)(const termios& user) = nullptr;
    sigset_t inherited{};  // the signal mask the program was given, back on release
    struct sigaction previous[std::size(kCaughtSignals)]{};
    int wake[2] = {-1, -1};          // each caught signal writes a byte, so a wait for input ends at once
    volatile sig_atomic_t stop = 0;  // a stop signal not yet acted on
    volatile sig_atomic_t continued = 0, resized = 0;
    bool stopAnnounced = false;  // the list was told of the pending stop and has handed the screen back
    int outputError = 0;         // the list's output failed (a closed pipe): the list ends
    bool startOver = false;      // a prompt was continued and its answer starts over
    std::size_t lineLength = 0;  // bytes of the prompt's line read so far
};
TerminalHold hold;
constexpr char kShowAgain[] = "\x1b[?7h\x1b[?25h";  // the list's wrap on and show cursor

bool isStopSignal(int sig) {
    return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
}

bool inForeground() {
    pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
    return foreground < 0 || foreground == ::getpgrp();
}

// Async-signal-safe. What was typed and not read is dropped: half a key must not reach the shell. Only in
// the foreground: a stopped program gave the mode back at the stop, and the terminal is now the shell's
// (the end may come with the continue of a `kill %1`, whose SIGTERM is handled in the background, where
// the blocked SIGTTOU would let the change through over the shell's line editor).
void letGoOfTerminal(int sig) {
    if (!inForeground()) { return; }
    if (hold.userKnown) { ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hold.user); }
    if (!hold.list) { return; }
    // A closed output pipe takes nothing more; the terminal may still be on standard error.
    termios probe;
    int fd = sig == SIGPIPE && ::tcgetattr(STDERR_FILENO, &probe) == 0 ? STDERR_FILENO : STDOUT_FILENO;
    [[maybe_unused]] ssize_t ignored = ::write(fd, kShowAgain, sizeof kShowAgain - 1);
}

void onSignal(int sig) {
    int savedErrno = errno;
    if (isStopSignal(sig)) {
        hold.stop = sig;
    } else if (sig == SIGCONT) {
        hold.continued = 1;
    } else if (sig == SIGWINCH) {
        hold.resized = 1;
    } else {
        letGoOfTerminal(sig);
        ::signal(sig, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(sig);
    }
    [[maybe_unused]] ssize_t ignored = ::write(hold.wake[1], "", 1);
    errno = savedErrno;
}

// In the background the change raises SIGTTOU and is refused; the stop is then acted on first. Whether
// the mode is set or a stop is pending.
bool setMode(const termios& mode) {
    for (;;) {
        if (::tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0) { return true; }
        if (errno != EINTR || hold.stop) { return errno == EINTR; }
    }
}

void stopBy(int sig) {
    struct sigaction stopping = {}, mine;
    stopping.sa_handler = SIG_DFL;
    ::sigaction(sig, &stopping, &mine);
    ::raise(sig);  // stopped here until continued
    ::sigaction(sig, &mine, nullptr);
}

// In the background the terminal is the shell's, in the shell's mode (bash's line editor holds it raw):
// stopped, as any program that touches the terminal from the background is, until `fg`. A stop that does
// not take (an orphaned process group) brings no continue, and the program goes on. Whether it stopped.
bool waitForForeground() {
    bool stopped = false;
    while (!inForeground()) {
        hold.continued = 0;
        stopBy(SIGTTOU);
        if (!hold.continued) { break; }
        stopped = true;
    }
    hold.continued = 0;
    return stopped;
}

void releaseTerminal();

// The signals job control works by. A parent may hand them over blocked: a stop raised in the background
// would then stay pending and nothing would continue the program, and Ctrl-Z would do nothing.
constexpr int kJobControlSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};

bool sameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

// The user's mode as the terminal has it now, and ours made from it. After a stop it is always the
// user's (the program gave its own back, and the user may have changed it meanwhile, with stty say);
// after a continue without a stop it is the user's unless it is still ours, as nothing took it meanwhile.
void takeUserMode(bool afterStop) {
    termios now;
    if (!inForeground() || ::tcgetattr(STDIN_FILENO, &now) != 0) { return; }
    if (!afterStop && sameMode(now, hold.ours)) { return; }
    // Not half written when a signal's handler puts it back.
    sigset_t caught, before;
    sigemptyset(&caught);
    for (int sig : kCaughtSignals) { sigaddset(&caught, sig); }
    ::sigprocmask(SIG_BLOCK, &caught, &before);
    hold.user = now;
    hold.ours = hold.ourMode(now);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Takes standard input for a prompt or the list: the user's mode, read in the foreground, and ours made
// from it. False when it is no terminal; otherwise whether our mode is set or a stop is pending.
bool holdTerminal(termios (*ourMode)(const termios& user), bool list, bool secret = false) {
    if (!::isatty(STDIN_FILENO)) { return false; }
    if (hold.wake[0] < 0 && makePipe(hold.wake)) {
        ::fcntl(hold.wake[0], F_SETFL, O_NONBLOCK);
        ::fcntl(hold.wake[1], F_SETFL, O_NONBLOCK);
    }
    hold.list = list;
    hold.secret = secret;
    hold.ourMode = ourMode;
    hold.stop = 0;
    hold.continued = 0;
    hold.resized = 0;
    hold.stopAnnounced = false;
    hold.outputError = 0;
    hold.lineLength = 0;
    struct sigaction handler = {};
    handler.sa_handler = onSignal;  // no SA_RESTART: a blocked read or poll returns to look at the signal
    sigemptyset(&handler.sa_mask);
    for (int sig : kCaughtSignals) { sigaddset(&handler.sa_mask, sig); }
    for (std::size_t i = 0; i < std::size(kCaughtSignals); ++i) {
        ::sigaction(kCaughtSignals[i], nullptr, &hold.previous[i]);
        if (hold.previous[i].sa_handler != SIG_IGN) { ::sigaction(kCaughtSignals[i], &handler, nullptr); }
    }
    // Unblocked only while the terminal is held: the children (claude, npm) get the mask as it was given.
    // A stop or continue that was pending meanwhile is the parent's, not the user's, and is not acted on.
    sigset_t jobControl;
    sigemptyset(&jobControl);
    for (int sig : kJobControlSignals) { sigaddset(&jobControl, sig); }
    ::sigprocmask(SIG_UNBLOCK, &jobControl, &hold.inherited);
    hold.stop = 0;
    hold.continued = 0;
    hold.held = true;
    // With the continue caught, so that a stop that does not take is seen.
    hold.startOver = waitForForeground() && !list;
    termios user;
    if (::tcgetattr(STDIN_FILENO, &user) != 0) {
        releaseTerminal();
        return false;
    }
    hold.user = user;
    hold.ours = ourMode(user);
    hold.userKnown = 1;
    return setMode(hold.ours);
}

void releaseTerminal() {
    if (!hold.held) { return; }
    // As readpassphrase(3) does, nothing typed during a hidden prompt is left for the shell to read.
    if (hold.userKnown) { ::tcsetattr(STDIN_FILENO, hold.secret ? TCSAFLUSH : TCSANOW, &hold.user); }
    termios probe;
    if (hold.list && hold.outputError != 0 && ::tcgetattr(STDERR_FILENO, &probe) == 0) {
        writeAll(STDERR_FILENO, kShowAgain);
    }
    sigset_t blockedAgain;
    sigemptyset(&blockedAgain);
    for (int sig : kJobControlSignals) {
        if (sigismember(&hold.inherited, sig) == 1) { sigaddset(&blockedAgain, sig); }
    }
    ::sigprocmask(SIG_BLOCK, &blockedAgain, nullptr);
    for (std::size_t i = 0; i < std::size(kCaughtSignals); ++i) {
        ::sigaction(kCaughtSignals[i], &hold.previous[i], nullptr);
    }
    hold.held = false;
    hold.userKnown = 0;
}

// Acts on the stops and continues caught: the user's mode while stopped, read again once continued in the
// foreground and ours made anew from it (in the background the change raises SIGTTOU, which stops the
// program again). Whether it was continued.
bool actOnStops() {
    if (!hold.held) { return false; }
    bool continued = false;
    while (hold.stop || hold.continued) {
        bool stopped = false;
        if (int sig = hold.stop) {
            stopped = true;
            hold.stop = 0;
            setMode(hold.user);
            // A stop from outside leaves the typed half of a key queued, for the shell to read.
            if (!hold.list) { ::tcflush(STDIN_FILENO, TCIFLUSH); }
            stopBy(sig);
            waitForForeground();  // continued by `bg`
            hold.stop = 0;  // in the background the restore itself raised one more, which this stop took
        }
        hold.continued = 0;
        continued = true;
        if (!hold.list) {
            // The kernel dropped the half-typed line at the stop, and what was typed meanwhile was the
            // shell's: the answer starts over, from nothing.
            ::tcflush(STDIN_FILENO, TCIFLUSH);
            hold.startOver = true;
            hold.lineLength = 0;
        }
        takeUserMode(stopped);
        setMode(hold.ours);
    }
    return continued;
}

enum class Wait { kReady, kTimeout, kSignal };

// Until standard input has something to read (or fails, which the read then tells), or a caught signal
// wants acting on.
Wait waitForInput(int timeoutMs) {
    pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {hold.wake[0], POLLIN, 0}};
    int n = ::poll(p, 2, timeoutMs);
    if (n > 0 && p[1].revents != 0) {
        char sink[64];
        while (::read(hold.wake[0], sink, sizeof sink) > 0) {}
        return Wait::kSignal;
    }
    if (n < 0 && errno == EINTR) { return Wait::kSignal; }
    return n == 0 ? Wait::kTimeout : Wait::kReady;
}

// The longest line a terminal's line editing takes: Linux keeps 4095 bytes and then only the line end,
// so a longer paste arrives cut, with a line end.
#ifdef __linux__
constexpr std::size_t kLineLimit = 4095;
#else
constexpr std::size_t kLineLimit = MAX_CANON - 1;
#endif

// Whether text waits behind the line just read. In line mode the count covers whole lines only, so the
// mode turns to reading bytes for the look; what waits is then dropped, and our mode set again. Line ends
// and white space alone (an Enter typed ahead, a CRLF ending that icrnl made two) are no second line.
bool dropInputWaiting() {
    termios look = hold.ours;
    look.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    look.c_cc[VMIN] = 0;
    look.c_cc[VTIME] = 0;
    int waiting = 0;
    bool text = false;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &look) == 0 && ::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 &&
        waiting > 0) {
        // The terminal's queue is small (4 KiB on Linux): all of it is read, and judged whole.
        std::string rest;
        char chunk[512];
        ssize_t n;
        while ((n = ::read(STDIN_FILENO, chunk, sizeof chunk)) > 0) {
            rest.append(chunk, static_cast<std::size_t>(n));
        }
        text = !trimSpace(rest).empty();
        ::tcflush(STDIN_FILENO, TCIFLUSH);
    }
    setMode(hold.ours);
    return text;
}

int readInputByte() {
    for (;;) {
        if (hold.held && std::exchange(hold.startOver, false)) { return kStartOver; }
        if (waitForInput(kWaitForever) == Wait::kSignal) {
            actOnStops();
            continue;
        }
        unsigned char b;
        ssize_t n = ::read(STDIN_FILENO, &b, 1);
        if (n == 1 && hold.held && (hold.ours.c_lflag & ICANON)) {
            if (b != '\n') {
                ++hold.lineLength;
            } else if (std::exchange(hold.lineLength, 0) >= kLineLimit) {
                return kLineCut;
            }
        }
        // A paste of several lines at a hidden prompt: the rest is no answer of its own, and may be the
        // key's second half, which must not reach the shell.
        if (n == 1 && b == '\n' && hold.held && hold.secret && dropInputWaiting()) { return kMoreWaiting; }
        if (n == 1) { return b; }
        if (n < 0 && retryable(errno)) { continue; }
        return -1;
    }
}

}  // namespace

bool inputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

// Nothing is read ahead, so the reader keeps no state.
std::function<int()> lineInputReader() {
    return readInputByte;
}

bool readPromptAnswer(bool secret, const std::function<void()>& read) {
    auto quiet = [](const termios& user) {
        termios mode = user;
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        return mode;
    };
    auto asIs = [](const termios& user) { return user; };
    holdTerminal(secret ? +quiet : +asIs, false, secret);
    read();
    bool echoOff = secret && hold.held;
    releaseTerminal();
    return echoOff;
}

namespace {

termios rawMode(const termios& user) {
    termios raw = user;
    // Output processing stays on: what follows the list must look as usual.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    // Ctrl-C and the quit key arrive as keys; the suspend key stops the program as anywhere else.
    raw.c_cc[VINTR] = raw.c_cc[VQUIT] = _POSIX_VDISABLE;
#ifdef VSTATUS
    raw.c_cc[VSTATUS] = _POSIX_VDISABLE;  // BSD's status line would land in the list
#endif
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

}  // namespace

bool enterRawInput() {
    // TCSANOW, not TCSAFLUSH: keys typed before the list appeared are meant for it.
    if (holdTerminal(rawMode, true)) { return true; }
    releaseTerminal();
    return false;
}

// Keys typed after the choice stay queued for the child, so nothing is flushed.
void leaveRawInput() {
    releaseTerminal();
}

namespace {

// What the list must do about the signals caught meanwhile, as a key code; kNoKey for nothing. A stop is
// told first, so that the list hands the screen back; the list's next read then stops the program.
int listEvent() {
    if (hold.stop && !hold.stopAnnounced) {
        hold.stopAnnounced = true;
        return kStopping;
    }
    hold.stopAnnounced = false;
    // A continue without a stop (SIGCONT from outside, or after SIGSTOP, which cannot be caught) finds the
    // frame still on screen: it is drawn again in place.
    bool handedBack = hold.stop != 0;
    if (actOnStops()) {
        hold.resized = 0;  // the list draws anew at the width of the moment
        return handedBack ? kContinued : kResized;
    }
    if (hold.resized) {
        hold.resized = 0;
        return kResized;
    }
    return kNoKey;
}

}  // namespace

Error readKeyPresses(std::vector<int>& codes) {
    codes.clear();
    if (hold.outputError != 0) {
        return std::string("write /dev/stdout: ") + std::strerror(hold.outputError);
    }
    for (;;) {
        if (int event = listEvent(); event != kNoKey) {
            codes.push_back(event);
            return {};
        }
        if (waitForInput(kWaitForever) == Wait::kReady) { break; }
    }
    Error error;
    auto readByte = [&](int timeoutMs) -> int {
        for (;;) {
            Wait wait = waitForInput(timeoutMs);
            if (wait == Wait::kTimeout) { return kTimeout; }
            // A stop cuts the key short (in the background every read raises one).
            if (wait == Wait::kSignal && (hold.stop || hold.continued)) { return kTimeout; }
            if (wait == Wait::kSignal) { continue; }
            unsigned char b;
            ssize_t n = ::read(STDIN_FILENO, &b, 1);
            if (n == 1) { return b; }
            if (n < 0 && retryable(errno)) { continue; }
            if (n < 0) { error = std::string("read /dev/stdin: ") + std::strerror(errno); }
            return kEndOfInput;
        }
    };
    int code = decodeKey(readByte);
    if (code != kNoKey) { codes.push_back(code); }
    return error;
}

// A failed write ends the list at its next read; what is left to draw goes nowhere.
void writeTerminal(std::string_view bytes) {
    if (hold.outputError == 0) { hold.outputError = writeAll(STDOUT_FILENO, bytes); }
}

std::size_t terminalColumns() {
    winsize size{};
    return ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

Error findExecutable(const std::string& name, std::string& path) {
    SearchFs fs{isExecutableFile, [](const std::string& a, const std::string& b) { return a == b; }};
    return searchExecutable(Os::kPosix, name, getEnv("PATH"), std::nullopt, false, fs, path);
}

namespace {

// The child's standard streams: the null device for input, or the pipes' writing ends for output. The
// error number of the call that failed, 0 when all succeeded.
int addStreamActions(posix_spawn_file_actions_t& actions, const ChildOptions& options, int out, int err) {
    int code = 0;
    if (options.nullInput) {
        code = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (code == 0 && options.captureOutput) {
        code = posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    }
    if (code == 0 && options.captureOutput) {
        code = posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    }
    return code;
}

// The child starts with the default reaction to the console interrupt whatever this process does.
int setInterruptDefaults(posix_spawnattr_t& attr) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    int code = posix_spawnattr_setsigdefault(&attr, &defaults);
    return code != 0 ? code : posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
}

// Starts the child with its streams and settings; the error number of the first call that failed, 0 once
// it started.
int spawn(const ChildOptions& options, int out, int err, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    if (int code = posix_spawn_file_actions_init(&actions)) { return code; }
    posix_spawnattr_t attr;
    int code = posix_spawnattr_init(&attr);
    if (code != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return code;
    }
    code = addStreamActions(actions, options, out, err);
    if (code == 0) { code = setInterruptDefaults(attr); }
    if (code == 0) {
        std::vector<char*> argv;
        for (const std::string& a : options.args) { argv.push_back(const_cast<char*>(a.c_str())); }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        if (options.env) {
            for (const std::string& e : *options.env) { envp.push_back(const_cast<char*>(e.c_str())); }
            envp.push_back(nullptr);
        }
        code = ::posix_spawn(&pid, options.program.c_str(), &actions, &attr, argv.data(),
                             options.env ? envp.data() : environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return code;
}

// Ignores the console interrupt and quit in this process, the previous reactions kept in `previous`. The
// error number when that failed, 0 otherwise.
int ignoreInterrupts(struct sigaction (&previous)[2]) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    if (::sigaction(SIGINT, &ignore, &previous[0]) != 0) { return errno; }
    if (::sigaction(SIGQUIT, &ignore, &previous[1]) == 0) { return 0; }
    int code = errno;
    ::sigaction(SIGINT, &previous[0], nullptr);
    return code;
}

}  // namespace

Error runChild(const ChildOptions& options, ChildResult& result) {
    result = {};
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    int code = 0;  // the error number of a start that failed
    if (options.captureOutput && (!makePipe(outPipe) || !makePipe(errPipe))) { code = errno; }
    struct sigaction previous[2] = {};
    bool ignoring = false;
    if (code == 0 && options.ignoreInterrupts) {
        code = ignoreInterrupts(previous);
        ignoring = code == 0;
    }
    pid_t pid = -1;
    if (code == 0) { code = spawn(options, outPipe[1], errPipe[1], pid); }
    for (int fd : {outPipe[1], errPipe[1]}) {
        if (fd >= 0) { ::close(fd); }
    }

    Error error;
    if (code != 0) {
        error = systemError("fork/exec", options.program, code);
        for (int fd : {outPipe[0], errPipe[0]}) {
            if (fd >= 0) { ::close(fd); }
        }
    } else {
        if (options.captureOutput) { drain(outPipe[0], errPipe[0], result.out, result.err); }
        int status = 0;
        pid_t waited;
        while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
        // A status never learnt is no success (the child may have been reaped by the system).
        if (waited < 0) {
            result.exitFailure = "wait: " + std::string(std::strerror(errno));
        } else if (WIFSIGNALED(status)) {
            result.exitFailure = "signal: " + signalName(WTERMSIG(status));
        } else if (WEXITSTATUS(status) != 0) {
            result.exitFailure =
                describeExitCode(Os::kPosix, static_cast<unsigned long>(WEXITSTATUS(status)));
        }
    }
    if (ignoring) {
        ::sigaction(SIGINT, &previous[0], nullptr);
        ::sigaction(SIGQUIT, &previous[1], nullptr);
    }
    return error;
}

// A running program's file may be replaced or removed here; the process keeps its own copy.
Error runReplacingSelf(const std::function<Error()>& replace) {
    return replace();
}

}  // namespace vorlan
