// The POSIX terminal held for a prompt or the list: its modes, the signals caught meanwhile and the stops.
#include "terminal_hold_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix_system.h"

namespace vorlan {

// Set in the program's image, so starting does not zero it again.
constinit TerminalHold hold;

namespace {

// The use holding the terminal, or none, and our mode as it is set now.
const TerminalUse* holder = nullptr;
termios ours{};

// A descriptor another program left non-blocking (the flag is shared by every program on the terminal)
// fails with EAGAIN instead of waiting: wait for it here, as a blocking one would.
void waitUntilReady(int fd, short events) {
    pollfd p{fd, events, 0};
    ::poll(&p, 1, -1);
}

}  // namespace

bool retryable(int code) {
    return code == EINTR || code == EAGAIN || code == EWOULDBLOCK;
}

Error writeAll(int fd, std::string_view text, const std::string& name, bool& readerGone) {
    readerGone = false;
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
        if (n <= 0) {
            int code = n < 0 ? errno : EIO;
            readerGone = code == EPIPE;
            return systemError("write", name, code);
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

namespace {

// A fault (a stack overflow above all) may leave no stack for the handler: it runs on a stack of its own.
void ensureSignalStack() {
    static char stack[64 * 1024];
    stack_t now;
    if (::sigaltstack(nullptr, &now) != 0 || !(now.ss_flags & SS_DISABLE)) { return; }
    stack_t own = {};
    own.ss_sp = stack;
    own.ss_size = sizeof stack;
    ::sigaltstack(&own, nullptr);
}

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
    std::string_view farewell = hold.atForcedEnd;
    if (farewell.empty()) { return; }
    // To the terminal the keys come from: the output may be a pipe whose reader the same signal ended
    // (`vorlan | tee log`). Where that terminal was opened for reading only, as it was before: a closed
    // output pipe takes nothing more, and the terminal may still be on standard error.
    termios probe;
    if (::tcgetattr(STDIN_FILENO, &probe) == 0 &&
        ::write(STDIN_FILENO, farewell.data(), farewell.size()) >= 0) {
        return;
    }
    int fd = sig == SIGPIPE && ::tcgetattr(STDERR_FILENO, &probe) == 0 ? STDERR_FILENO : STDOUT_FILENO;
    [[maybe_unused]] ssize_t ignored = ::write(fd, farewell.data(), farewell.size());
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
        endBySignal(sig);
    }
    [[maybe_unused]] ssize_t ignored = ::write(hold.wake[1], "", 1);
    errno = savedErrno;
}

}  // namespace

bool caughtWhileHeld(int sig) {
    return sig > 0 && sig < kSignalLimit && sig != SIGKILL && sig != SIGSTOP && sig != SIGCHLD &&
           sig != SIGURG;
}

// In the background the change raises SIGTTOU and is refused; the stop is then acted on first.
bool setMode(const termios& mode) {
    for (;;) {
        if (::tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0) { return true; }
        if (errno != EINTR || hold.stop) { return errno == EINTR; }
    }
}

namespace {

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
    if (!afterStop && sameMode(now, ours)) { return; }
    // Not half written when a signal's handler puts it back.
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &hold.caught, &before);
    hold.user = now;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ours = holder->ourMode(now);
}

}  // namespace

HoldStart holdTerminal(const TerminalUse& use) {
    if (!::isatty(STDIN_FILENO)) { return {}; }
    if (hold.wake[0] < 0 && makePipe(hold.wake)) {
        ::fcntl(hold.wake[0], F_SETFL, O_NONBLOCK);
        ::fcntl(hold.wake[1], F_SETFL, O_NONBLOCK);
    }
    holder = &use;
    hold.atForcedEnd = use.atForcedEnd;
    hold.stop = 0;
    hold.continued = 0;
    hold.resized = 0;
    ensureSignalStack();
    struct sigaction handler = {};
    handler.sa_handler = onSignal;  // no SA_RESTART: a blocked read or poll returns to look at the signal
    handler.sa_flags = SA_ONSTACK;
    sigemptyset(&handler.sa_mask);
    for (int sig = 1; sig < kSignalLimit; ++sig) {
        if (caughtWhileHeld(sig)) { sigaddset(&handler.sa_mask, sig); }
    }
    // Each action is set with one call that also returns the one before, and an ignored signal gets its
    // action back at once. Blocked meanwhile, so that one meant to be ignored stays so: putting SIG_IGN
    // back drops it. The numbers the C library keeps for itself are refused, and stay as they are.
    ::sigprocmask(SIG_BLOCK, &handler.sa_mask, &hold.inherited);
    sigemptyset(&hold.caught);
    for (int sig = 1; sig < kSignalLimit; ++sig) {
        if (!caughtWhileHeld(sig) || ::sigaction(sig, &handler, &hold.previous[sig]) != 0) { continue; }
        if (hold.previous[sig].sa_handler == SIG_IGN) {
            ::sigaction(sig, &hold.previous[sig], nullptr);
        } else {
            sigaddset(&hold.caught, sig);
        }
    }
    // Job control's signals are unblocked only while the terminal is held: the children (claude, npm) get
    // the mask as it was given. A stop or continue that was pending meanwhile is the parent's, not the
    // user's, and is not acted on.
    sigset_t whileHeld = hold.inherited;
    for (int sig : kJobControlSignals) { sigdelset(&whileHeld, sig); }
    ::sigprocmask(SIG_SETMASK, &whileHeld, nullptr);
    hold.stop = 0;
    hold.continued = 0;
    HoldStart start;
    // With the continue caught, so that a stop that does not take is seen.
    start.stoppedFirst = waitForForeground();
    termios user;
    if (::tcgetattr(STDIN_FILENO, &user) != 0) {
        releaseTerminal();
        return {};
    }
    hold.user = user;
    ours = use.ourMode(user);
    hold.userKnown = 1;
    start.held = true;
    start.modeSet = setMode(ours);
    return start;
}

void releaseTerminal() {
    if (!holder) { return; }
    if (hold.userKnown) { ::tcsetattr(STDIN_FILENO, holder->releaseAction, &hold.user); }
    if (holder->afterRestore) { holder->afterRestore(); }
    sigset_t blockedAgain;
    sigemptyset(&blockedAgain);
    for (int sig : kJobControlSignals) {
        if (sigismember(&hold.inherited, sig) == 1) { sigaddset(&blockedAgain, sig); }
    }
    ::sigprocmask(SIG_BLOCK, &blockedAgain, nullptr);
    for (int sig = 1; sig < kSignalLimit; ++sig) {
        if (sigismember(&hold.caught, sig) == 1) { ::sigaction(sig, &hold.previous[sig], nullptr); }
    }
    sigemptyset(&hold.caught);
    holder = nullptr;
    hold.userKnown = 0;
    hold.atForcedEnd = {};
}

// Acts on the stops and continues caught: the user's mode while stopped, read again once continued in the
// foreground and ours made anew from it (in the background the change raises SIGTTOU, which stops the
// program again).
bool actOnStops() {
    if (!holder) { return false; }
    bool continued = false;
    while (hold.stop || hold.continued) {
        bool stopped = false;
        if (int sig = hold.stop) {
            stopped = true;
            hold.stop = 0;
            setMode(hold.user);
            if (holder->beforeStop) { holder->beforeStop(); }
            stopBy(sig);
            waitForForeground();  // continued by `bg`
            hold.stop = 0;  // in the background the restore itself raised one more, which this stop took
        }
        hold.continued = 0;
        continued = true;
        if (holder->afterContinue) { holder->afterContinue(stopped); }
        takeUserMode(stopped);
        setMode(ours);
    }
    return continued;
}

const termios& heldMode() {
    return ours;
}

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

}  // namespace vorlan
