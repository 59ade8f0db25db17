/*
 * Drives a tmux server through its command line, so that a case can start a program in a pane,
 * send it keys and read back what is drawn. Each tmux command goes through Tmux::run, which names
 * the server by its socket; the pane methods address the session "list", so one built by
 * tmuxSession or tmuxShell must be started first. Waits poll against a time limit: the screen by
 * capture-pane, the terminal's mode by tcgetattr on the pane's device, processes through /proc.
 * Steps such as runFromShell and stopAt chain these and hand back the first failure.
 */
#include "tmux.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace e2e {

namespace {

// A socket of its own for each server: one just killed may still be listening on its socket, and a
// new-session there reaches the dying server ("server exited unexpectedly").
std::string newSocket(const Sandbox& box) {
    // Counts across all sandboxes of the process, so two servers in one sandbox get different
    // names: tmux-1.sock, then tmux-2.sock.
    static int made = 0;
    return (box.root / ("tmux-" + std::to_string(++made) + ".sock")).string();
}

}  // namespace

// Starts nothing: the server comes up with the first new-session.
Tmux::Tmux(const Sandbox& box) : socket_(newSocket(box)), home_(box.root.string()) {}

// Waits for the server to be gone, so that no case's server and pane programs run on into the next case.
Tmux::~Tmux() {
    // Asked before the kill, since afterwards no server is left to answer. With none running the
    // output is empty and there is nothing to wait for.
    std::string pid = run({"display-message", "-p", "#{pid}"}).out;
    while (!pid.empty() && pid.back() == '\n') { pid.pop_back(); }
    run({"kill-server"});
    if (pid.empty()) { return; }
    // At most 200 looks 50 ms apart, about 10 s; after that the destructor returns without a word.
    for (int i = 0; i < 200; ++i) {
        std::string stat = fileText("/proc/" + pid + "/stat");
        // The command's name stands in parentheses and may itself hold blanks or parentheses, so
        // the last ") " is the one that ends it. In "812 (tmux: server) S 1 ..." the state is the
        // S two characters on. No such file means the process is gone; Z and X mean it has ended
        // though its entry remains.
        std::size_t end = stat.rfind(") ");
        if (end == std::string::npos || stat.substr(end + 2, 1) == "Z" || stat.substr(end + 2, 1) == "X") {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

ProcessResult Tmux::run(const std::vector<std::string>& args) const {
    // The empty configuration file keeps the user's own tmux settings from changing keys, sizes or
    // the status line.
    ProcessOptions options{.argv = {"/usr/bin/tmux", "-S", socket_, "-f", "/dev/null"},
                           .env = {"PATH=/usr/bin:/bin", "HOME=" + home_, "TERM=xterm"},
                           .closedStdin = true,
                           .timeoutMs = 30000};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    return runProcess(options);
}

namespace {

// Status 0 says that tmux took the keys, not that the program in the pane has read them.
testing::AssertionResult sent(const ProcessResult& r) {
    if (r.status == 0) { return testing::AssertionSuccess(); }
    return testing::AssertionFailure() << "tmux send-keys: status " << r.status << " " << r.err;
}

}  // namespace

testing::AssertionResult Tmux::keys(const std::vector<std::string>& names) const {
    std::vector<std::string> args{"send-keys", "-t", "list"};
    args.insert(args.end(), names.begin(), names.end());
    return sent(run(args));
}

// With -l the text is not looked up as key names: "Enter" arrives as five letters. No line end is
// added, so a command needs keys({"Enter"}) after it.
testing::AssertionResult Tmux::type(const std::string& text) const {
    return sent(run({"send-keys", "-t", "list", "-l", text}));
}

std::string Tmux::screen() const {
    return run({"capture-pane", "-p", "-t", "list"}).out;
}

std::string Tmux::history() const {
    return run({"capture-pane", "-p", "-S", "-", "-t", "list"}).out;
}

std::string Tmux::format(const std::string& text) const {
    std::string out = run({"display-message", "-p", "-t", "list", text}).out;
    while (!out.empty() && out.back() == '\n') { out.pop_back(); }
    return out;
}

bool Tmux::waitForKeyMode(int timeoutMs) const {
    // Both flags must be off. A hidden prompt, which turns off ECHO but keeps ICANON, does not
    // pass.
    return waitForMode([](const termios& mode) { return !(mode.c_lflag & (ECHO | ICANON)); }, timeoutMs);
}

std::string Tmux::foregroundGroup() const {
    const std::string shell = format("#{pane_pid}");
    // /proc/PID/stat after the command's name: state ppid pgrp session tty_nr tpgid ...
    std::string stat = fileText("/proc/" + shell + "/stat");
    std::size_t end = stat.rfind(") ");
    if (end == std::string::npos) { return ""; }
    std::istringstream fields(stat.substr(end + 2));
    std::string state, ppid, pgrp, session, tty, foreground;
    fields >> state >> ppid >> pgrp >> session >> tty >> foreground;
    // At its prompt an interactive shell's own group, whose id is the shell's pid, holds the
    // terminal. For shell 4000, a sixth field of 4012 gives "4012", while 4000 gives "".
    return foreground == shell ? "" : foreground;
}

bool Tmux::waitUntilForegroundCatches(int sig, int timeoutMs) const {
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
         std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        std::string foreground = foregroundGroup();
        if (foreground.empty()) { continue; }
        // A group's id is its leader's pid, so this reads the signals that the leader catches, not
        // those of other processes in the job.
        std::string status = fileText("/proc/" + foreground + "/status");
        std::size_t caught = status.find("SigCgt:\t");
        if (caught == std::string::npos) { continue; }
        // The 8 skips "SigCgt:" and its tab; the hexadecimal mask follows and ends at the line
        // end.
        unsigned long long mask = std::strtoull(status.c_str() + caught + 8, nullptr, 16);
        // Signal n is bit n-1: SIGTSTP, 20 on Linux, is bit 19, mask 0x80000.
        if ((mask >> (sig - 1)) & 1) { return true; }
    }
    return false;
}

bool Tmux::waitForMode(const std::function<bool(const termios&)>& test, int timeoutMs) const {
    std::string tty = run({"display-message", "-p", "-t", "list", "#{pane_tty}"}).out;
    while (!tty.empty() && tty.back() == '\n') { tty.pop_back(); }
    // O_NOCTTY keeps the pane's terminal from becoming the test process's controlling terminal.
    int fd = open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) { return false; }
    bool ready = false;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
         !ready && std::chrono::steady_clock::now() < deadline;) {
        termios mode{};
        ready = tcgetattr(fd, &mode) == 0 && test(mode);
        if (!ready) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
    }
    close(fd);
    return ready;
}

std::string Tmux::waitForScreen(const std::string& text, bool whole, int timeoutMs) const {
    return waitForScreenWhere(
        [&](const std::string& now) { return whole ? now == text : now.find(text) != std::string::npos; },
        timeoutMs);
}

std::string Tmux::waitForScreenWhere(const std::function<bool(const std::string&)>& done,
                                     int timeoutMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::string now = screen();
        // Also returns on a timeout, so a caller must check the screen it gets. The screen is read
        // at least once, whatever the limit.
        if (done(now) || std::chrono::steady_clock::now() > deadline) { return now; }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

testing::AssertionResult Tmux::shows(const std::string& text) const {
    std::string now = waitForScreen(text);
    if (now.find(text) != std::string::npos) { return testing::AssertionSuccess(); }
    return testing::AssertionFailure() << "no \"" << text << "\" on the screen:\n" << now;
}

testing::AssertionResult Tmux::startShell(const Sandbox& box, int columns, const std::string& shell) const {
    ProcessResult r = run(tmuxShell(box, columns, shell));
    if (r.status != 0) {
        return testing::AssertionFailure() << "tmux new-session: status " << r.status << " " << r.err;
    }
    // new-session -d returns without waiting for the shell to draw its prompt. The captured row
    // loses trailing blanks, so "$" is looked for, not "$ ".
    return shows("$");
}

testing::AssertionResult Tmux::startList(const std::vector<std::string>& session) const {
    ProcessResult r = run(session);
    if (r.status != 0) {
        return testing::AssertionFailure() << "tmux new-session: status " << r.status << " " << r.err;
    }
    if (testing::AssertionResult shown = shows("选择配置分组"); !shown) { return shown; }
    // The list's text on the screen does not prove that the terminal has left line mode, so the
    // mode is awaited as well.
    if (!waitForKeyMode()) { return testing::AssertionFailure() << "the list takes no keys:\n" << screen(); }
    return testing::AssertionSuccess();
}

testing::AssertionResult Tmux::runFromShell(const Sandbox& box, const std::vector<std::string>& args,
                                            const std::string& shown) const {
    testing::AssertionResult done = type(commandLine(box, args));
    if (done) { done = keys({"Enter"}); }
    // The whole screen is searched, the echoed command line included, so `shown` must be text that
    // neither that line nor earlier output holds.
    if (done) { done = shows(shown); }
    return done;
}

testing::AssertionResult Tmux::stopAt(const Sandbox& box, const std::vector<std::string>& args,
                                      const std::string& shown, const std::string& typed,
                                      const std::function<bool(const termios&)>& ready) const {
    testing::AssertionResult done = runFromShell(box, args, shown);
    if (done && ready && !waitForMode(ready)) {
        done = testing::AssertionFailure() << "not in the mode awaited";
    }
    // Before the program has its handler, Ctrl-Z would stop it by the signal's default action and
    // the handler would never run.
    if (done && !waitUntilForegroundCatches(SIGTSTP)) {
        done = testing::AssertionFailure() << "the program does not catch the suspend key";
    }
    if (done && !typed.empty()) { done = type(typed); }
    if (done) { done = keys({"C-z"}); }
    if (done) { done = shows("Stopped"); }
    return done;
}

std::vector<std::string> tmuxSession(const Sandbox& box, int columns, const std::vector<std::string>& args,
                                     const std::string& before, int rows, const std::string& pipeTo) {
    ProcessOptions program = box.options(args);
    // The second "sh" becomes $0, so "$@" is everything from /usr/bin/env on, and each argument
    // reaches the program unsplit. `before` is put directly in front and must bring its own
    // separator, such as "; ". With `pipeTo` "cat" the script is: "$@" | cat; exec /bin/sleep 600.
    // Without the sleep the pane would close with the program, and its last screen with it.
    std::vector<std::string> start{
        "new-session",
        "-d",
        "-s",
        "list",
        "-x",
        std::to_string(columns),
        "-y",
        std::to_string(rows),
        "-c",
        box.cwd.string(),
        "/bin/sh",
        "-c",
        before + "\"$@\"" + (pipeTo.empty() ? "" : " | " + pipeTo) + "; exec /bin/sleep 600",
        "sh",
        "/usr/bin/env",
        "-i"};
    // The NAME=VALUE entries must come before the program: env takes the first word without "=" as
    // the command.
    start.insert(start.end(), program.env.begin(), program.env.end());
    start.insert(start.end(), program.argv.begin(), program.argv.end());
    return start;
}

std::vector<std::string> tmuxShell(const Sandbox& box, int columns, const std::string& shell) {
    ProcessOptions program = box.options({});
    std::vector<std::string> start{"new-session",           "-d", "-s",    "list", "-x",
                                   std::to_string(columns), "-y", "24",    "-c",   box.cwd.string(),
                                   "/usr/bin/env",          "-i", "PS1=$ "};
    start.insert(start.end(), program.env.begin(), program.env.end());
    if (shell == "bash") {
        // Startup files could replace the prompt that startShell waits for.
        start.insert(start.end(), {"/bin/bash", "--norc", "--noprofile", "-i"});
    } else if (shell == "zsh") {
        start.insert(start.end(), {"/bin/zsh", "-f", "-i"});  // no startup files, no first-run wizard
    } else {
        start.insert(start.end(), {"/bin/" + shell, "-i"});
    }
    return start;
}

std::string commandLine(const Sandbox& box, const std::vector<std::string>& args) {
    std::string command;
    // Words are joined by blanks without quoting, so one holding a blank or a shell character
    // would be split or expanded. The environment is left out; the shell from tmuxShell already
    // has it.
    for (const std::string& word : box.options(args).argv) { command += (command.empty() ? "" : " ") + word; }
    return command;
}

std::string screenOf(const std::vector<std::string>& rows, std::size_t height) {
    std::string text;
    for (const std::string& row : rows) { text += row + "\n"; }
    // Needs at most `height` rows: the subtraction is unsigned and would wrap to a huge count.
    // Three rows of 24 give three lines and 21 bare line ends, as capture-pane prints blank rows.
    return text + std::string(height - rows.size(), '\n');
}

bool echoOffLineMode(const termios& mode) {
    return (mode.c_lflag & ICANON) && !(mode.c_lflag & ECHO);
}

void waitForClaudeToEnd(const Sandbox& box) {
    // Gives up silently after 600 looks, about 30 s; a case notices only by what it checks next.
    for (int i = 0; i < 600 && fileText(box.log).find("end\n") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void installModeRecordingClaude(const Sandbox& box, const fs::path& file) {
    // The mode is written to a .part file and renamed once stty succeeded, so waitForFile, which
    // waits only for existence, cannot read half of it. The path stands in single quotes and must
    // hold none.
    writeFile(box.bin / "claude", "#!/bin/sh\n/bin/stty -a >'" + file.string() + ".part' && /bin/mv '" +
                                      file.string() + ".part' '" + file.string() + "'\n");
    fs::permissions(box.bin / "claude", fs::perms::owner_all);
}

std::set<std::string> sttyWords(const std::string& text) {
    std::set<std::string> words;
    std::string word;
    // The added blank ends the last word. Neighbouring separators insert an empty word, and order
    // is lost: "erase = ^H; -ixon" gives "erase", "=", "^H", "" and "-ixon", with nothing tying
    // "^H" to "erase".
    for (char ch : text + " ") {
        if (ch == ' ' || ch == '\n' || ch == ';') {
            words.insert(word);
            word.clear();
        } else {
            word += ch;
        }
    }
    return words;
}

std::string waitForFile(const fs::path& file) {
    for (int i = 0; i < 600 && !fs::exists(file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fileText(file);
}

bool waitUntilStopped(const fs::path& pidFile) {
    for (int i = 0; i < 600; ++i) {
        // Read anew each round, as the job may not have written its pid yet; an empty pid just
        // means another look.
        std::string pid = fileText(pidFile);
        while (!pid.empty() && pid.back() == '\n') { pid.pop_back(); }
        std::string stat = pid.empty() ? "" : fileText("/proc/" + pid + "/stat");
        std::size_t end = stat.rfind(") ");
        if (end != std::string::npos && stat.substr(end + 2, 1) == "T") { return true; }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace e2e
