// What the POSIX implementations of the platform headers share; only the *_posix.cpp files include it.
#pragma once

// The one way an errno becomes an Error, and pipes that no child inherits by accident.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "error.h"

namespace vorlan {

inline Error systemError(const char* op, const std::string& path, int code) {
    return std::string(op) + " " + path + ": " + std::strerror(code);
}

// pipe2 is not on macOS; nothing else runs in this process meanwhile, so the window before FD_CLOEXEC is
// harmless. On failure nothing stays open and errno tells why.
inline bool makePipe(int fds[2]) {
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

// Ends the program by `sig` as its default action would have: async-signal-safe, so a handler that has
// put things right can end the program as the signal it caught was meant to.
[[noreturn]] inline void endBySignal(int sig) {
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(sig, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);  // a signal whose default is to go on: end as a shell reports it
}

}  // namespace vorlan
