#pragma once

// What a user sees in a real terminal emulator: the program in a tmux pane, keys sent as tmux names them,
// the screen read back as tmux draws it.
#include <gtest/gtest.h>
#include <termios.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "child_run.h"
#include "sandbox.h"

namespace e2e {

// A tmux server of the sandbox's own, its one pane named "list".
class Tmux {
  public:
    explicit Tmux(const Sandbox& box);
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    ProcessResult run(const std::vector<std::string>& args) const;
    // Sends keys by tmux's names, such as "Down", "Enter" or "C-z".
    testing::AssertionResult keys(const std::vector<std::string>& names) const;
    // Types `text` as it is.
    testing::AssertionResult type(const std::string& text) const;

    std::string screen() const;
    // The rows scrolled off the top, then the screen.
    std::string history() const;
    // A format of the pane, such as #{cursor_flag}, as tmux expands it.
    std::string format(const std::string& text) const;
    // Keys sent while the pane's terminal still echoes would show on the screen.
    bool waitForKeyMode(int timeoutMs = 60000) const;
    // The process group of the pane's foreground job, "" while the shell itself is in the foreground.
    std::string foregroundGroup() const;
    // Until the pane's foreground job, not the shell, catches `sig`: a prompt is shown a moment before.
    bool waitUntilForegroundCatches(int sig, int timeoutMs = 30000) const;
    // Until the pane's terminal is in a mode that passes `test`.
    bool waitForMode(const std::function<bool(const termios&)>& test, int timeoutMs = 60000) const;
    // The screen once it holds `text`, or the last one seen when the time is up. Wine's console redraws
    // the pane piece by piece, so a screen is only taken as final when it is the whole expected one.
    std::string waitForScreen(const std::string& text, bool whole = false, int timeoutMs = 30000) const;
    std::string waitForScreenWhere(const std::function<bool(const std::string&)>& done,
                                   int timeoutMs = 30000) const;
    // Whether the screen comes to hold `text`; the last screen seen when it does not.
    testing::AssertionResult shows(const std::string& text) const;

    // An interactive shell (see tmuxShell) once its prompt shows.
    testing::AssertionResult startShell(const Sandbox& box, int columns,
                                        const std::string& shell = "bash") const;
    // The selection list started by `session` (see tmuxSession), once it shows and takes its keys.
    testing::AssertionResult startList(const std::vector<std::string>& session) const;
    // From the shell's prompt: runs the program with `args` and waits until it shows `shown`.
    testing::AssertionResult runFromShell(const Sandbox& box, const std::vector<std::string>& args,
                                          const std::string& shown) const;
    // Runs the program with `args` from the shell's prompt and, once it shows `shown`, its terminal is in a
    // mode that passes `ready` (when given) and it catches the suspend key, types `typed` and stops it with
    // Ctrl-Z.
    testing::AssertionResult stopAt(const Sandbox& box, const std::vector<std::string>& args,
                                    const std::string& shown, const std::string& typed,
                                    const std::function<bool(const termios&)>& ready = nullptr) const;

  private:
    std::string socket_, home_;
};

// The tmux command that runs the program (without arguments unless given) in a pane of that width, `rows`
// high, after the shell command `before`, its output piped to the shell command `pipeTo` when given. The
// pane stays after the program so that its last screen can be read.
std::vector<std::string> tmuxSession(const Sandbox& box, int columns,
                                     const std::vector<std::string>& args = {},
                                     const std::string& before = "", int rows = 24,
                                     const std::string& pipeTo = "");
// An interactive shell (bash, zsh or dash), with job control, in a pane of that width, its prompt "$ ".
std::vector<std::string> tmuxShell(const Sandbox& box, int columns, const std::string& shell = "bash");
// The program's command line with `args`, as typed into a shell.
std::string commandLine(const Sandbox& box, const std::vector<std::string>& args);

// Rows of a screen `height` rows high, the rest blank.
std::string screenOf(const std::vector<std::string>& rows, std::size_t height = 24);
// A hidden prompt's mode: the line still edited by the terminal, nothing echoed.
bool echoOffLineMode(const termios& mode);

// The claude started in a pane runs on after the screen shows the launch: until it has ended.
void waitForClaudeToEnd(const Sandbox& box);
// A claude that records the mode it was given in `file`.
void installModeRecordingClaude(const Sandbox& box, const fs::path& file);
// The words `stty -a` wrote, such as "icanon", "-ixon" or "^H" after "erase =".
std::set<std::string> sttyWords(const std::string& text);
// The file once it exists, or "" when the time is up.
std::string waitForFile(const fs::path& file);
// Until the process whose id a job wrote to `pidFile` has stopped (state T in /proc), not while it still
// sleeps; false when the time is up.
bool waitUntilStopped(const fs::path& pidFile);

}  // namespace e2e
