/*
 * Runs a program with its standard streams on pipes and collects what it writes until it has
 * exited or the time limit kills its process group. One attempt forks the child, wires its streams
 * and then feeds input and drains both outputs from a single poll loop. The public entry point
 * wraps that attempt and repeats it once when wine itself failed to start. Repeats are counted in
 * one shared counter, which callers that start programs by other means add to as well.
 */
#include "child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace e2e {

namespace {

int secondStartCount = 0;

ProcessResult runOnce(const ProcessOptions& options) {
    ProcessResult result;
    int in[2], out[2], err[2];
    // Close-on-exec, so that a child another thread starts meanwhile holds none of these ends open.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        result.err = std::string("e2e: pipe: ") + std::strerror(errno);
        return result;  // a failure for the case to report, not worth tidying after
    }
    // Both arrays point into the strings of `options` and end in the null pointer execve needs.
    // They are built before the fork so that the child has nothing left to allocate for them.
    std::vector<char*> argv, envp;
    for (const std::string& a : options.argv) { argv.push_back(const_cast<char*>(a.c_str())); }
    argv.push_back(nullptr);
    for (const std::string& e : options.env) { envp.push_back(const_cast<char*>(e.c_str())); }
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        // Set here and again in the parent, so the group exists whichever of the two runs first;
        // the kill at the time limit addresses the whole group.
        setpgid(0, 0);
        if (options.closedStdin) {
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
        } else {
            dup2(in[0], 0);
        }
        // A descriptor made by dup2 does not inherit close-on-exec, so 0 to 2 survive the exec.
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) { close(fd); }
        // Ignored signals stay ignored across exec, and the parent ignores SIGPIPE from its first
        // run on.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        // Comes after the streams are in place: a descriptor limit of 0 set earlier would make the
        // dup2 calls above fail.
        if (options.inChild) { options.inChild(); }
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) { _exit(127); }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    setpgid(pid, pid);
    // While the parent held the writing ends of the outputs, its reads would never see end of
    // file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    signal(SIGPIPE, SIG_IGN);

    std::string_view pending = options.input;
    if (pending.empty()) { close(in[1]); }
    int inFd = pending.empty() ? -1 : in[1];
    int outFd = out[0], errFd = err[0];
    auto start = std::chrono::steady_clock::now();
    bool afterDone = options.afterMs < 0;
    char buffer[65536];
    int status = 0;
    bool exited = false;
    // Stops when the child has exited and its pipes are empty: a process it left behind (wine's server)
    // may hold them open for much longer. Under wine the last output can arrive just after the exit is
    // seen, so an empty pipe counts only once nothing came for a moment.
    while (outFd >= 0 || errFd >= 0) {
        // The child can be reaped only once, so `exited` also guards the final waitpid.
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) { exited = true; }
        auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (elapsed.count() > options.timeoutMs) {
            kill(-pid, SIGKILL);
            result.timedOut = true;
            break;
        }
        if (!afterDone && elapsed.count() >= options.afterMs) {
            options.after(pid);
            afterDone = true;
        }
        pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
        // poll skips negative descriptors, so streams already closed need no special case. A quiet
        // 20 ms ends the loop only once the exit has been seen.
        if (poll(fds, 3, 20) <= 0) {
            if (exited) { break; }
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) { continue; }
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                (i == 0 ? outFd : errFd) = -1;
            }
        }
        if (inFd >= 0 && fds[2].revents) {
            ssize_t n = write(inFd, pending.data(), pending.size());
            if (n > 0) { pending.remove_prefix(static_cast<std::size_t>(n)); }
            // A failed write means the child no longer reads its input; with SIGPIPE ignored it
            // shows up here as an error.
            if (n <= 0 || pending.empty()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
    for (int fd : {inFd, outFd, errFd}) {
        if (fd >= 0) { close(fd); }
    }
    if (!exited) { waitpid(pid, &status, 0); }
    // A child killed at the time limit by SIGKILL (9) gives 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace

bool wineDidNotStart(const ProcessOptions& options, int status, const std::string& output) {
    static const bool once = std::getenv("E2E_NO_SECOND_START") != nullptr;  // a census counts every failure
    return !once && !options.argv.empty() && options.argv[0] == "/usr/bin/wine" && status == 126 &&
           output.empty();
}

int secondStarts() {
    return secondStartCount;
}

void noteSecondStart() {
    ++secondStartCount;
}

ProcessResult runProcess(const ProcessOptions& options) {
    ProcessResult result = runOnce(options);
    if (!result.timedOut && wineDidNotStart(options, result.status, result.out + result.err)) {
        noteSecondStart();
        // The second result replaces the first entirely, even if it is the same failure again.
        result = runOnce(options);
    }
    return result;
}

}  // namespace e2e
