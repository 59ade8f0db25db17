#pragma once

// One end-to-end case's world: a temporary home, a bin directory that is the whole PATH, a working
// directory, and the program under test, run natively (directly, or by an emulator such as qemu-aarch64
// for another architecture's build) or as vorlan.exe under wine. Every case is written once and runs
// against each.
#include <signal.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child_run.h"

namespace e2e {

namespace fs = std::filesystem;

struct Target {
    bool wine = false;
    fs::path vorlan, fakeClaude, winwrap, prefix;
    fs::path runner;    // the emulator that runs a native program built for another architecture
    fs::path jobShell;  // tests/helpers/job_shell: a foreground job that can be stopped
};
// From the environment that CTest sets: VORLAN_BIN, FAKE_CLAUDE, for wine VORLAN_WINE=1, WINWRAP,
// WINEPREFIX, for an emulated native program VORLAN_RUNNER, and JOB_SHELL.
const Target& target();
// Starts a wine server that outlives the cases, so each run costs a fraction of a second.
void prepareTarget();

// Ends a case that cannot run against vorlan.exe under wine, saying why.
#define SKIP_UNDER_WINE(why) \
    if (target().wine) GTEST_SKIP() << why

struct Outcome {
    int status = -1;
    std::string out, err;
};

struct ClaudeLog {
    bool ran = false;
    std::vector<std::string> args, env;
    std::string cwd;
    std::optional<std::string> get(const std::string& name) const;  // the first entry of that name
    int count(const std::string& name) const;
};

class Sandbox {
  public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    bool wine() const { return target().wine; }
    bool emulated() const { return !target().runner.empty(); }
    // Whether the program can receive `sig`: qemu-user keeps the lowest real-time signal for its own use.
    bool receives(int sig) const { return !(emulated() && sig == SIGRTMIN); }
    // A path as the program under test spells it.
    std::string native(const fs::path& path) const;
    fs::path configDir() const { return home / ".vorlan"; }
    fs::path keyFile(const std::string& group) const { return configDir() / (group + ".key"); }
    void writeKey(const std::string& group, const std::string& content) const;
    std::optional<std::string> readKeyFile(const std::string& group) const;

    // The fake claude as bin/claude (claude.exe on Windows), or elsewhere.
    void installClaude(const fs::path& dir) const;
    void installClaude() const { installClaude(bin); }
    // Windows: claude.cmd in `dir` (bin by default) that runs the fake claude kept in a directory outside
    // PATH.
    void installClaudeCmd(const fs::path& dir) const;
    void installClaudeCmd() const { installClaudeCmd(bin); }
    ClaudeLog claudeLog() const;

    // Environment the program sees on top of HOME/USERPROFILE, PATH and FAKE_CLAUDE_LOG; nullopt unsets.
    std::map<std::string, std::optional<std::string>> env;
    // Run this file instead of the program under test (a copy of it placed elsewhere).
    std::optional<fs::path> program;
    // Windows: files another program holds open, sharing everything, while the program runs.
    std::vector<fs::path> heldOpen;

    Outcome run(const std::vector<std::string>& args, const std::string& input = "") const;
    ProcessOptions options(const std::vector<std::string>& args, const std::string& input = "") const;

    fs::path root, home, bin, cwd, log;
};

std::string fileText(const fs::path& path);
void writeFile(const fs::path& path, const std::string& content);
// The names of the entries in `dir`, sorted; none when it does not exist.
std::vector<std::string> filesIn(const fs::path& dir);

// POSIX: the run of `options` in a mount namespace (in a user namespace, where it is uid 0) with the file
// `passwd` over /etc/passwd, so that a case chooses the user's entry in the password database. "" when that
// can be done here, else why not.
std::string withPasswordDatabase(ProcessOptions& options, const fs::path& passwd);

}  // namespace e2e
