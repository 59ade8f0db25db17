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

// Under wine (argv[0] /usr/bin/wine), a program that did not start at all (status 126, no output) is
// started once more: wine's own failure, not the program's.
ProcessResult runProcess(const ProcessOptions& options);

// Whether a wine run is that start failure; never with E2E_NO_SECOND_START set.
bool wineDidNotStart(const ProcessOptions& options, int status, const std::string& output);
// The programs started once more so far, for telling which cases needed it.
int secondStarts();
void noteSecondStart();

}  // namespace e2e
