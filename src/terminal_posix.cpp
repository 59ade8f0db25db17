// POSIX implementation of terminal.h.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "escape_sequences.h"
#include "key_input.h"
#include "posix_system.h"
#include "terminal.h"
#include "text.h"

namespace vorlan {

namespace {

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
}  // namespace

// Nowhere to report a failing console: the text is lost like the stream.
void writeStream(Stream stream, std::string_view text) {
    writeAll(stream == Stream::kOut ? STDOUT_FILENO : STDERR_FILENO, text);
}

Error writeResult(std::string_view text, bool& readerGone) {
    int code = writeAll(STDOUT_FILENO, text);
    readerGone = code == EPIPE;
    return code == 0 ? Error() : systemError("write", "standard output", code);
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
    [[maybe_unused]] ssize_t ignored = ::write(fd, kShowAgain.data(), kShowAgain.size());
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
}  // namespace vorlan
