#pragma once

// Starting the program under test from the tests: explicit environment, piped streams, a time limit.
#include <functional>
#include <string>
#include <vector>

namespace e2e {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
    bool timedOut = false;
};

struct ProcessOptions {
    std::vector<std::string> argv{};  // argv[0] is the program's path
    std::vector<std::string> env{};   // the whole environment
    std::string cwd{};
    std::string input{};       // written to stdin, which is then closed
    bool closedStdin = false;  // stdin is the null device instead of a pipe
    int timeoutMs = 60000;
    // Called once, after `afterMs`, with the child's process group (the child leads a group of its own).
    int afterMs = -1;
    std::function<void(int pgid)> after{};
    // Runs in the child just before exec (limits, signal dispositions); async-signal-safe calls only.
    std::function<void()> inChild{};
};

ProcessResult runProcess(const ProcessOptions& options);

}  // namespace e2e
