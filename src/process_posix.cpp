// POSIX implementation of process.h (Linux and macOS).
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "exe_search.h"
#include "exit_status.h"
#include "files.h"
#include "posix_system.h"
#include "process.h"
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

std::string signalName(int sig) {
    std::string name = strsignal(sig);
    name.replace(0, 1, asciiLower(std::string_view(name).substr(0, 1)));
    return name;
}

bool isExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Whether the child has ended, its status left for waitpid to collect.
bool hasEnded(pid_t pid) {
    siginfo_t info = {};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
        if (errno != EINTR) { return true; }  // nothing left to wait for
    }
    return info.si_pid != 0;
}

// Appends to `sink` what fits within `limit` (0: no limit); the rest is dropped.
void keep(std::string& sink, const char* data, std::size_t n, std::size_t limit) {
    if (limit != 0) { n = std::min(n, limit - std::min(limit, sink.size())); }
    sink.append(data, n);
}

// Appends to `sink` what the pipe holds now, without waiting for more.
void takeWhatIsHeld(int fd, std::string& sink, std::size_t limit) {
    int held = 0;
    if (::ioctl(fd, FIONREAD, &held) < 0) { return; }
    char buffer[16384];
    while (held > 0) {
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, static_cast<std::size_t>(held)));
        if (n < 0 && errno == EINTR) { continue; }
        if (n <= 0) { return; }
        keep(sink, buffer, static_cast<std::size_t>(n), limit);
        held -= static_cast<int>(n);
    }
}

// Reads both pipes until each reaches its end, so a child writing much to either never blocks. Should the
// child end while a process it started keeps a pipe open (an update notifier, a version manager's shim),
// what the pipes hold then is taken and no more: what that process writes later is not the child's, and it
// must not keep the caller waiting.
// With a time limit, a child still running when it expires is killed, and `timedOut` set. `meanwhile` runs
// after each wait, at most kEndCheckMs apart; once both pipes have closed, `awaitChange(ms)` waits instead,
// until the child's end is told or the time given is up.
void drain(pid_t pid, int outFd, int errFd, const ChildOptions& options, ChildResult& result,
           const auto& meanwhile, const auto& awaitChange) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeLimitMs);
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[16384];
    // How often the child's end is looked for while its pipes stay open and quiet.
    const int kEndCheckMs = 50;
    // A child that closed its output is still waited for within the time limit. Its pipes close a moment
    // before its end can be seen: the wait then is for the system's word of the end, not a whole check.
    while (open > 0 || (options.timeLimitMs > 0 && !result.timedOut && !hasEnded(pid))) {
        int ready = 0;
        if (open == 0) {
            awaitChange(kEndCheckMs);
        } else {
            ready = ::poll(fds, 2, kEndCheckMs);
            if (ready < 0 && errno != EINTR) { break; }
            meanwhile();
        }
        for (int i = 0; i < 2 && ready > 0; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) { continue; }
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) { continue; }
            if (n > 0) {
                keep(*sinks[i], buffer, static_cast<std::size_t>(n), options.outputLimit);
                continue;
            }
            ::close(fds[i].fd);
            fds[i].fd = -1;
            --open;
        }
        if (open > 0 && hasEnded(pid)) {
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd >= 0) { takeWhatIsHeld(fds[i].fd, *sinks[i], options.outputLimit); }
            }
            break;
        }
        if (options.timeLimitMs > 0 && !result.timedOut && std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            result.timedOut = true;
        }
    }
    for (pollfd& p : fds) {
        if (p.fd >= 0) { ::close(p.fd); }
    }
}

// The home directory of the user's entry in the password database, or "" when it names none.
#if defined(__linux__)
// A statically linked program cannot rely on getpwuid, which loads the C library's name service modules
// of the version it was linked with: the database's file is read as its own "files" source reads it.
std::string passwordDatabaseHome(uid_t uid) {
    std::string text;
    if (readFile("/etc/passwd", text, 16 * 1024 * 1024)) { return ""; }
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.find('\n', at), text.size());
        // name:password:uid:gid:gecos:home:shell
        std::string_view line(text.data() + at, end - at), fields[7];
        std::size_t count = 0;
        for (std::size_t from = 0; count < 7; ++count) {
            std::size_t colon = line.find(':', from);
            fields[count] = line.substr(from, colon == std::string_view::npos ? line.npos : colon - from);
            if (colon == std::string_view::npos) { break; }
            from = colon + 1;
        }
        if (count >= 6 && !line.starts_with('+') && !line.starts_with('-') &&
            fields[2] == std::to_string(uid)) {
            return std::string(fields[5]);
        }
        at = end + 1;
    }
    return "";
}
#else
std::string passwordDatabaseHome(uid_t uid) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{}, *found = nullptr;
    int code;
    while ((code = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (code != 0 || found == nullptr || found->pw_dir == nullptr) { return ""; }
    return found->pw_dir;
}
#endif

}  // namespace

namespace {
struct rlimit coreLimit = {RLIM_INFINITY, RLIM_INFINITY};  // as given, for the children
bool coreLimitHeld = false;
}  // namespace

void refuseCoreDumps() {
    // A core file of this program would hold the key it read and put in the child's environment.
    if (::getrlimit(RLIMIT_CORE, &coreLimit) != 0) { return; }
    struct rlimit none = {0, coreLimit.rlim_max};
    coreLimitHeld = ::setrlimit(RLIMIT_CORE, &none) == 0;
}

void resetInheritedSignals() {
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &byDefault, nullptr);
}

std::vector<std::string> environmentEntries() {
    std::size_t count = 0;
    for (char** e = environ; e && *e; ++e) { ++count; }
    std::vector<std::string> entries;
    entries.reserve(count);
    for (char** e = environ; e && *e; ++e) { entries.emplace_back(*e); }
    return entries;
}

std::optional<std::string> getEnv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) { return std::nullopt; }
    return std::string(value);
}

std::string systemRoot() {
    return "";
}

std::string homeDir() {
    std::string home = getEnv("HOME").value_or("");
    if (!home.empty()) { return home; }
    // Without HOME (a service, `env -u HOME`, a cron job) the user's entry in the password database still
    // names the home: a path relative to wherever the program runs would scatter the groups over the
    // folders it is run in.
    return passwordDatabaseHome(::getuid());
}

Error findExecutable(const std::string& name, std::string& path) {
    SearchFs fs{isExecutableFile, [](const std::string& a, const std::string& b) { return a == b; }};
    return searchExecutable(Os::kPosix, name, getEnv("PATH"), std::nullopt, false, fs, path);
}

namespace {

// Every start failure says the same: the program and the system's reason. None for error number 0.
Error startFailure(const ChildOptions& options, int code) {
    return code == 0 ? Error() : systemError("fork/exec", options.program, code);
}

// Both pipes of a child whose output is captured. What opened stays in the arrays to be closed.
Error openPipes(const ChildOptions& options, int (&out)[2], int (&err)[2]) {
    if (makePipe(out) && makePipe(err)) { return {}; }
    return startFailure(options, errno);
}

// Puts the descriptor `fd` on the child's standard stream `target`. One already there stays, only no longer
// closed by execve.
bool putOn(int fd, int target) {
    return fd == target ? ::fcntl(fd, F_SETFD, 0) == 0 : ::dup2(fd, target) >= 0;
}

// Starts the child with vfork and execve (glibc's posix_spawn sets every signal's action in its child, one
// system call each): the first failure, or none once it started. The child runs with this process's memory
// and stack until execve, all signals blocked, so it makes async-signal-safe calls only and writes nothing
// of this process's but `failure` (and errno, not read here meanwhile). It gets the default action of the
// signals in `defaults`, the standard streams of the options and the signal mask `mask`.
Error spawn(const ChildOptions& options, int out, int err, const sigset_t& defaults, const sigset_t& mask,
            pid_t& pid) {
    std::vector<char*> argv;
    for (const std::string& a : options.args) { argv.push_back(const_cast<char*>(a.c_str())); }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (options.env) {
        for (const std::string& e : *options.env) { envp.push_back(const_cast<char*>(e.c_str())); }
        envp.push_back(nullptr);
    }
    sigset_t all, held;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &held);
    volatile int failure = 0;
    pid = ::vfork();
    if (pid == 0) {
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sigismember(&defaults, sig) == 1) { ::sigaction(sig, &byDefault, nullptr); }
        }
        bool ready = true;
        if (options.nullInput) {
            int in = ::open("/dev/null", O_RDONLY);
            ready = in == STDIN_FILENO || (in >= 0 && ::dup2(in, STDIN_FILENO) >= 0 && ::close(in) == 0);
        }
        if (ready && options.captureOutput) {
            ready = putOn(out, STDOUT_FILENO) && putOn(err, STDERR_FILENO);
        }
        if (ready && coreLimitHeld) { ::setrlimit(RLIMIT_CORE, &coreLimit); }  // the child's own, as given
        if (ready) {
            ::sigprocmask(SIG_SETMASK, &mask, nullptr);
            ::execve(options.program.c_str(), argv.data(), options.env ? envp.data() : environ);
        }
        failure = errno;
        ::_exit(127);
    }
    int code = pid < 0 ? errno : failure;
    if (pid > 0 && code != 0) { ::waitpid(pid, nullptr, 0); }  // all signals blocked: no interruption
    ::sigprocmask(SIG_SETMASK, &held, nullptr);
    return startFailure(options, code);
}

// Ignores the console interrupt and quit in this process, the previous reactions kept in `previous`.
Error ignoreInterrupts(const ChildOptions& options, struct sigaction (&previous)[2]) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    if (::sigaction(SIGINT, &ignore, &previous[0]) != 0) { return startFailure(options, errno); }
    if (::sigaction(SIGQUIT, &ignore, &previous[1]) == 0) { return {}; }
    int code = errno;
    ::sigaction(SIGINT, &previous[0], nullptr);
    return startFailure(options, code);
}

// A signal meant for this program while a child runs that would end it (a `kill`, a process manager, a
// terminal closed, a timer, a resource limit) is passed on to the child, which this program then waits
// for: ended at once, it would leave the child in a background group, reading from a terminal it no longer
// has. Not the console interrupt and quit, which the child has from the terminal itself, nor the faults
// this program's own code raises, nor job control.
// They are blocked and taken with sigwait beside SIGCHLD, not caught: a handler for each would cost the
// launch a system call to set it and one to put it back, and the child, given no handler, keeps the
// reaction to each of them that this program was given.
constexpr int kPassedOnFixed[] = {
    SIGTERM,   SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPIPE, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The signals taken while a child runs: those passed on, but any the caller keeps blocked, and SIGCHLD.
struct Taken {
    sigset_t set;
    sigset_t mask;  // the mask as it was, which the child gets and this program has again after it
};

// Blocks what is taken while a child runs, from before it starts, so that none goes by untaken.
Taken startTaking() {
    Taken taken;
    sigemptyset(&taken.set);
    for (int sig : kPassedOnFixed) { sigaddset(&taken.set, sig); }
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) { sigaddset(&taken.set, sig); }
#endif
    sigaddset(&taken.set, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &taken.set, &taken.mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGCHLD && sigismember(&taken.mask, sig) == 1) { sigdelset(&taken.set, sig); }
    }
    return taken;
}

// Passes `sig` on to the child, unless this program was given it ignored, as the child then was too; the
// signal this program is to end by after the child is kept in `passedOn`.
void passOn(pid_t pid, int sig, int& passedOn) {
    struct sigaction now;
    if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) { return; }
    passedOn = sig;
    ::kill(pid, sig);
    ::kill(pid, SIGCONT);  // a stopped child acts on it only once continued
}

// Passes on what has come for the child meanwhile, without waiting for more.
void passOnWhatCame(pid_t pid, const Taken& taken, int& passedOn) {
    sigset_t pending;
    if (::sigpending(&pending) != 0) { return; }
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGCHLD || sigismember(&taken.set, sig) != 1 || sigismember(&pending, sig) != 1) {
            continue;
        }
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        int got;
        if (::sigwait(&only, &got) == 0) { passOn(pid, got, passedOn); }
    }
}

// Waits up to `ms` for the next signal taken: the child's change of state (SIGCHLD) or one to pass on.
void awaitSignal(pid_t pid, const Taken& taken, int ms, int& passedOn) {
    const timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    int sig = ::sigtimedwait(&taken.set, nullptr, &wait);
    if (sig > 0 && sig != SIGCHLD) { passOn(pid, sig, passedOn); }
}

// The child stopped (claude in raw mode stops itself alone on Ctrl-Z): this program stops by the same
// signal, so that the shell sees the job stopped and has the terminal again, and once continued (`fg`)
// continues the child. Where the system does not stop this program (an orphaned group) it goes on at once.
void followStop(pid_t pid, int sig) {
    struct sigaction byDefault = {}, mine;
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(sig, &byDefault, &mine);
    sigset_t only, before;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, &before);
    ::raise(sig);  // stopped here until continued
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ::sigaction(sig, &mine, nullptr);
    ::kill(pid, SIGCONT);
}

// Waits for the child's end, passing signals on and following its stops until then. Only this loop passes
// signals on, and not once it has seen the child end, so that none can reach another process given its
// number. With SIGCHLD ignored the system reaps the child itself and sends no SIGCHLD: the end is then
// waited for alone, and what came meanwhile goes on with the mask put back.
pid_t waitForChild(pid_t pid, const Taken& taken, int& status, int& passedOn) {
    struct sigaction childEnd;
    const bool told = ::sigaction(SIGCHLD, nullptr, &childEnd) != 0 || childEnd.sa_handler != SIG_IGN;
    const int nowait = told ? WNOHANG : 0;
    siginfo_t info;
    int waited;
    for (;;) {
        info = {};
        waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOWAIT | nowait);
        if (waited < 0 && errno == EINTR) { continue; }
        if (waited < 0) { break; }
        if (info.si_pid != 0 && info.si_code != CLD_STOPPED) { break; }
        if (info.si_pid != 0) {
            siginfo_t stop = {};  // the stop, taken so that it is not reported again
            while (::waitid(P_PID, static_cast<id_t>(pid), &stop, WSTOPPED | WNOHANG) < 0 && errno == EINTR) {
            }
            // Nothing left to take: the child was continued meanwhile. The terminal stopped the whole job
            // (Ctrl-Z in line mode, a read in the background), this program with it right after the
            // report, and `fg` continued both: a stop followed now would stop the job a second time.
            if (stop.si_pid != 0) { followStop(pid, info.si_status); }
            continue;
        }
        // The child runs: whatever comes next, its change of state (a SIGCHLD) or a signal to pass on.
        int sig;
        if (::sigwait(&taken.set, &sig) == 0 && sig != SIGCHLD) { passOn(pid, sig, passedOn); }
    }
    pid_t reaped = -1;
    if (waited == 0) {
        while ((reaped = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
    }
    return reaped;
}

}  // namespace

Error runChild(const ChildOptions& options, ChildResult& result) {
    result = {};
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    Error error;  // a start that failed
    if (options.captureOutput) { error = openPipes(options, outPipe, errPipe); }
    struct sigaction previous[2] = {};
    bool ignoring = false;
    if (!error && options.ignoreInterrupts) {
        error = ignoreInterrupts(options, previous);
        ignoring = !error;
    }
    const Taken taken = startTaking();
    // The child starts with the default reaction to the console interrupt whatever this process does.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    pid_t pid = -1;
    if (!error) { error = spawn(options, outPipe[1], errPipe[1], defaults, taken.mask, pid); }
    for (int fd : {outPipe[1], errPipe[1]}) {
        if (fd >= 0) { ::close(fd); }
    }

    int passedOn = 0;  // the signal passed on, which this program ends by after the child
    if (error) {
        for (int fd : {outPipe[0], errPipe[0]}) {
            if (fd >= 0) { ::close(fd); }
        }
    } else {
        if (options.captureOutput) {
            drain(
                pid, outPipe[0], errPipe[0], options, result, [&] { passOnWhatCame(pid, taken, passedOn); },
                [&](int ms) { awaitSignal(pid, taken, ms, passedOn); });
        }
        int status = 0;
        // A status never learnt is no success (the child may have been reaped by the system).
        if (waitForChild(pid, taken, status, passedOn) < 0) {
            result.exitFailure = "wait: " + std::string(std::strerror(errno));
        } else if (WIFSIGNALED(status)) {
            int sig = WTERMSIG(status);
            result.exitFailure = "signal: " + signalName(sig);
            if (options.ignoreInterrupts && (sig == SIGINT || sig == SIGQUIT)) { result.interrupt = sig; }
        } else if (WEXITSTATUS(status) != 0) {
            result.exitFailure =
                describeExitCode(Os::kPosix, static_cast<unsigned long>(WEXITSTATUS(status)));
        }
    }
    if (ignoring) {
        ::sigaction(SIGINT, &previous[0], nullptr);
        ::sigaction(SIGQUIT, &previous[1], nullptr);
    }
    // What came after the child had ended, or with no child to take it, acts on this program as it would
    // have without one.
    ::sigprocmask(SIG_SETMASK, &taken.mask, nullptr);
    if (passedOn) { endBySignal(passedOn); }
    return error;
}

void endByInterrupt(int interrupt) {
    // A quit asks for a core dump, which would hold the key this program was given, and tells nothing of
    // the child's trouble: the status without the dump.
    struct rlimit none = {0, 0};
    if (interrupt == SIGQUIT) { ::setrlimit(RLIMIT_CORE, &none); }
    endBySignal(interrupt);
}

}  // namespace vorlan
