// This process and the children it starts.
#pragma once

// The system it runs on, its environment and home, finding a program on the search path, running one to
// its end. process_posix.cpp and process_windows.cpp implement them. Texts are UTF-8.

#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "os.h"

namespace vorlan {

extern const Os kNativeOs;
// The machine this program is built for where programs are ELF files (Linux); other elsewhere.
extern const Machine kElfMachine;

// Puts back, at the start, what a parent may hand over that would hide how children end: on POSIX a
// SIGCHLD set to be ignored, under which the system reaps every child itself and its status is lost (the
// children then get the default too). Nothing to do on Windows.
void resetInheritedSignals();

// Keeps this program, which holds a key, from leaving a core file, whatever signal ends it; the children
// still get the core file limit this program was given. Nothing to do on Windows.
void refuseCoreDumps();

// Environment, in the platform's order, each entry "NAME=value".
std::vector<std::string> environmentEntries();
std::optional<std::string> getEnv(const std::string& name);
// What a Windows child needs as SYSTEMROOT: this process's own variable, or where it has none the system's
// own Windows folder. "" on POSIX.
std::string systemRoot();
// The current user's home directory, or "" when the platform cannot tell.
std::string homeDir();

// The program `name` runs as a command, by the system's own search rules.
Error findExecutable(const std::string& name, std::string& path);

struct ChildOptions {
    std::string program{};                          // full path as found
    std::vector<std::string> args{};                // the command line, starting with the program's word
    std::optional<std::vector<std::string>> env{};  // normalised by the caller; nullopt: inherit
    bool nullInput = false;                         // stdin from the null device instead of ours
    bool captureOutput = false;                     // stdout and stderr into pipes, both drained
    bool ignoreInterrupts = false;                  // survive the console interrupt meant for the child,
                                                    // also once it has ended
    // With captureOutput: the child is killed once it has run this long (0: no limit), and no more than
    // this much is kept of each stream (0: all), the rest read and dropped so the child never blocks.
    int timeLimitMs = 0;
    std::size_t outputLimit = 0;
};
struct ChildResult {
    std::string out, err;  // captured output
    Error exitFailure;     // none on exit status 0, else "exit status N", "signal: ..." or, when the child's
                           // end could not be learnt, "wait: ..."
    // Not 0 when a child that had the console's interrupts (ignoreInterrupts) was ended by one (on POSIX
    // SIGINT or SIGQUIT, the signal; on Windows Ctrl-C or Ctrl-Break): this program is then to end the
    // same way once it has said what it has to, so that a shell's `&&` or loop stops as it would have
    // without the launcher between.
    int interrupt = 0;
    bool timedOut = false;  // killed at ChildOptions::timeLimitMs; exitFailure says how it ended then
};
// Starts the child and waits for it, without a time limit unless one is given. Returns a start failure
// ("fork/exec <program>: <message>"), or none once it ran. On POSIX a signal sent to this program meanwhile
// that would end it (but the console interrupt and quit, which the child has from the terminal) is passed on
// to the child, which would otherwise be left running without its parent; once the child has ended, this
// program ends by that signal.
Error runChild(const ChildOptions& options, ChildResult& result);
// Ends this program as the console interrupt of ChildResult::interrupt would have ended it: on POSIX by
// that signal, its default action put back; on Windows with the system's status for a console interrupt.
[[noreturn]] void endByInterrupt(int interrupt);

// Runs the child to its end for a caller that needs it to succeed: a failed start and an end other than
// exit status 0 (ChildResult::exitFailure) are both failures.
inline Error runChildChecked(const ChildOptions& options, ChildResult& result) {
    if (Error error = runChild(options, result)) { return error; }
    return result.exitFailure;
}

}  // namespace vorlan
