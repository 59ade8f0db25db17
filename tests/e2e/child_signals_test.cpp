// How the launcher ends after claude when a signal is about. A claude ended by the console interrupt ends
// the launcher by the same signal, so that a shell stops the rest of its line (`vorlan w && next`, a loop
// of launches) as it would with claude alone; a claude that ends by itself still gives 0. A signal that
// would end the launcher alone is passed on to claude and waited for, and then ends the launcher; a claude
// that stops itself stops the launcher with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "list_frames.h"
#include "npm_script.h"
#include "pseudo_terminal.h"
#include "sandbox.h"
#include "tmux.h"

namespace e2e {
namespace {

// How claude is to behave, and what ends it.
struct ClaudeEnd {
    const char* name;
    std::map<std::string, std::string> env;  // for the fake claude, beside FAKE_CLAUDE_READY
    std::string keys;                        // typed once claude is ready
    int status;                              // the launcher's
};

const ClaudeEnd kClaudeEnds[] = {
    {"Ctrl-C ends claude", {{"FAKE_CLAUDE_SLEEP_MS", "60000"}}, "\x03", 128 + SIGINT},
    {"Ctrl-\\ ends claude", {{"FAKE_CLAUDE_SLEEP_MS", "60000"}}, "\x1c", 128 + SIGQUIT},
    {"claude ends itself by SIGINT", {{"FAKE_CLAUDE_END_BY", "INT"}}, "", 128 + SIGINT},
    {"claude ends itself by SIGQUIT", {{"FAKE_CLAUDE_END_BY", "QUIT"}}, "", 128 + SIGQUIT},
    {"claude catches Ctrl-C and exits", {{"FAKE_CLAUDE_CAUGHT", "caught"}}, "\x03", 0},
    {"claude exits with status 3", {{"FAKE_CLAUDE_STATUS", "3"}}, "", 0},
};

// The group "work" and a claude that behaves as `end` says; claude marks the file returned once it is ready.
fs::path installClaudeFor(Sandbox& box, const ClaudeEnd& end) {
    box.installClaude();
    box.writeKey("work", "k");
    const fs::path ready = box.root / "claude.ready";
    box.env["FAKE_CLAUDE_READY"] = ready.string();
    for (const auto& [name, value] : end.env) {
        box.env[name] = name == "FAKE_CLAUDE_CAUGHT" ? (box.root / value).string() : value;
    }
    return ready;
}

TEST(ChildSignals, ClaudeEndedByAnInterruptEndsTheLauncherSo) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    for (const ClaudeEnd& c : kClaudeEnds) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        // qemu-user reports a core-dumping signal on the terminal itself, after the program's last output.
        if (c.status == 128 + SIGQUIT && box.emulated()) { continue; }
        const fs::path ready = installClaudeFor(box, c);
        Pty pty(box.options({"work"}));
        waitForFile(ready);
        ASSERT_TRUE(fs::exists(ready)) << pty.output();
        pty.type(c.keys);
        EXPECT_EQ(pty.wait(), c.status) << pty.output();
        // The terminal echoes the key as ^C or ^\\.
        const std::string echoed =
            c.keys.empty() ? "" : "^" + std::string(1, static_cast<char>(c.keys[0] + 64));
        EXPECT_TRUE(pty.output().ends_with("启动 Claude...\r\n" + echoed)) << "nothing more said\n"
                                                                           << pty.output();
        EXPECT_EQ(filesIn(box.cwd), std::vector<std::string>{}) << "no core file";
    }
}

// Without a terminal, on both systems: on Windows a claude ended by Ctrl-C exits with
// STATUS_CONTROL_C_EXIT, and the launcher then does too (wine hands the low byte of it to the POSIX side).
TEST(ChildSignals, ClaudeEndedByTheInterruptOnEitherSystem) {
    const struct {
        const char* endBy;
        int posix, windows;
    } cases[] = {{"INT", 128 + SIGINT, 0xC000013A & 0xFF}, {"QUIT", 128 + SIGQUIT, 0xC000013A & 0xFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endBy);
        Sandbox box;
        if (c.posix == 128 + SIGQUIT && box.emulated()) { continue; }  // qemu-user reports the core dump
        box.installClaude();
        box.writeKey("work", "k");
        box.env["FAKE_CLAUDE_END_BY"] = c.endBy;
        Outcome r = box.run({"work"});
        EXPECT_EQ(r.status, box.wine() ? c.windows : c.posix);
        EXPECT_EQ(r.out, "正在使用分组 'work' 启动 Claude...\n");
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(box.claudeLog().ran);
    }
}

// Once the shell has the terminal again, a line typed then runs after the whole first line: its mark shows
// that the shell has run whatever of that line it was going to.
void markOnceTheShellIsBack(Tmux& tmux) {
    for (int i = 0; i < 600 && !tmux.foregroundGroup().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(tmux.type("echo \"mark $((6 * 7))\""));
    ASSERT_TRUE(tmux.keys({"Enter"}));
    ASSERT_TRUE(tmux.shows("mark 42"));
}

// `vorlan work; echo ...` typed into a shell: the shells stop the rest of the line for a job ended by
// SIGINT, and go on after one that exited.
TEST(ChildSignals, AShellStopsItsLineWhenClaudeIsInterrupted) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("POSIX shells and signals");
    for (const std::string shell : {"bash", "zsh", "dash"}) {
        for (const ClaudeEnd& c : kClaudeEnds) {
            if (c.status == 128 + SIGQUIT) { continue; }  // the shells differ there
            SCOPED_TRACE(shell + ": " + c.name);
            Sandbox box;
            const fs::path ready = installClaudeFor(box, c);
            Tmux tmux(box);
            ASSERT_TRUE(tmux.startShell(box, 120, shell));
            // The status shown plus 1000, so that the command line itself never shows what is looked for.
            ASSERT_TRUE(tmux.type(commandLine(box, {"work"}) + "; echo \"after $(($? + 1000))\""));
            ASSERT_TRUE(tmux.keys({"Enter"}));
            waitForFile(ready);
            ASSERT_TRUE(fs::exists(ready)) << tmux.screen();
            if (c.keys == "\x03") { ASSERT_TRUE(tmux.keys({"C-c"})); }
            ASSERT_NO_FATAL_FAILURE(markOnceTheShellIsBack(tmux));
            std::string screen = tmux.screen();
            if (c.status != 0) {
                EXPECT_EQ(screen.find("after 1"), std::string::npos) << "the line went on\n" << screen;
            } else {
                EXPECT_NE(screen.find("after 1000\n"), std::string::npos) << screen;
            }
        }
    }
}

// A for loop of launches, as a user runs one group after another: Ctrl-C in the first claude ends the
// loop.
TEST(ChildSignals, CtrlCInClaudeEndsALoopOfLaunches) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("POSIX shells and signals");
    for (const std::string shell : {"bash", "zsh", "dash"}) {
        SCOPED_TRACE(shell);
        Sandbox box;
        box.installClaude();
        box.writeKey("work", "k");
        const fs::path ready = box.root / "claude.ready";
        box.env["FAKE_CLAUDE_READY"] = ready.string();
        box.env["FAKE_CLAUDE_SLEEP_MS"] = "60000";
        Tmux tmux(box);
        ASSERT_TRUE(tmux.startShell(box, 160, shell));
        ASSERT_TRUE(
            tmux.type("for i in 1 2; do " + commandLine(box, {"work"}) + "; echo \"launch $i ended\"; done"));
        ASSERT_TRUE(tmux.keys({"Enter"}));
        waitForFile(ready);
        ASSERT_TRUE(fs::exists(ready)) << tmux.screen();
        ASSERT_TRUE(tmux.keys({"C-c"}));
        ASSERT_NO_FATAL_FAILURE(markOnceTheShellIsBack(tmux));
        std::string screen = tmux.screen();
        EXPECT_EQ(screen.find("launch 1 ended"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("正在使用分组 'work' 启动 Claude...\n正在使用分组"), std::string::npos)
            << "a second launch\n"
            << screen;
    }
}

// Whether the process has ended (a zombie not yet reaped, or one being reaped, X, counts as ended).
bool ended(pid_t pid) {
    std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
    std::size_t end = stat.rfind(") ");
    return end == std::string::npos || stat.substr(end + 2, 1) == "Z" || stat.substr(end + 2, 1) == "X";
}

// `kill <pid>` of the launcher, a process manager's stop, a terminal closed, a timer or a resource limit:
// claude gets the signal, the launcher waits until claude has ended in its own way, and then ends by that
// signal.
TEST(ChildSignals, ASignalThatWouldEndTheLauncherIsPassedOnToClaude) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    for (int sig : {SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR,
                    SIGPIPE, SIGIO, SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX}) {
        SCOPED_TRACE(strsignal(sig));
        Sandbox box;
        // qemu-user reports a core-dumping signal on the terminal itself.
        if ((sig == SIGXCPU || sig == SIGXFSZ) && box.emulated()) { continue; }
        if (!box.receives(sig)) { continue; }
        box.installClaude();
        box.writeKey("work", "k");
        const fs::path ready = box.root / "claude.ready", caught = box.root / "caught", go = box.root / "go";
        box.env["FAKE_CLAUDE_READY"] = ready.string();
        box.env["FAKE_CLAUDE_CAUGHT"] = caught.string();
        box.env["FAKE_CLAUDE_GO"] = go.string();
        Pty pty(box.options({"work"}));
        ASSERT_TRUE(pty.waitFor("启动 Claude...")) << pty.output();
        waitForFile(ready);
        ASSERT_TRUE(fs::exists(ready)) << pty.output();
        pty.signal(sig);  // the launcher alone
        EXPECT_EQ(waitForFile(caught), "caught " + std::to_string(sig) + "\n");
        EXPECT_FALSE(ended(pty.pid())) << "the launcher ended before claude";
        writeFile(go, "");
        EXPECT_EQ(pty.wait(), 128 + sig);
        EXPECT_TRUE(box.claudeLog().ran) << "claude finished in its own way";
    }
}

// claude, as a script with the system's tools: writes its process number to $CLAUDE_PID, then runs `body`.
void installScriptClaude(Sandbox& box, const std::string& body) {
    writeFile(box.bin / "claude",
              "#!/bin/sh\nPATH=/usr/bin:/bin\necho $$ > \"$CLAUDE_PID.part\"\nmv \"$CLAUDE_PID.part\" "
              "\"$CLAUDE_PID\"\n" +
                  body);
    fs::permissions(box.bin / "claude", fs::perms::owner_all);
    box.env["CLAUDE_PID"] = (box.root / "claude.pid").string();
}

// The state letter of /proc/PID/stat ("T" stopped), "" once gone.
std::string processState(pid_t pid) {
    std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
    std::size_t end = stat.rfind(") ");
    return end == std::string::npos ? "" : stat.substr(end + 2, 1);
}

bool waitForState(pid_t pid, const std::string& state) {
    for (int i = 0; i < 600; ++i) {
        if (processState(pid) == state) { return true; }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A stopped claude stops the job: the shell shows it stopped and has the terminal again, and one `fg`
// brings claude back. claude stops itself alone on Ctrl-Z (a program in raw mode gets the key as a byte),
// or the terminal stops the whole job (Ctrl-Z while claude reads a line), the launcher with it.
TEST(ChildSignals, AStoppedClaudeStopsTheJobAndOneFgBringsItBack) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("POSIX shells and job control");
    struct Case {
        const char* label;
        const char* claude;
        bool ctrlZ;
        const char *typed, *shown;
        std::vector<std::string> shells;
    } cases[] = {{"claude stops itself",
                  "kill -TSTP $$\necho \"claude back $((40 + 2))\"\n",
                  false,
                  "",
                  "claude back 42",
                  {"bash", "zsh", "dash", "fish"}},
                 {"the terminal stops the job",
                  "echo \"claude reads $((40 + 2))\"; read x; echo \"claude read $x\"\n",
                  true,
                  "typed",
                  "claude read typed",
                  {"bash", "dash"}}};
    for (const Case& c : cases) {
        for (const std::string& shell : c.shells) {
            if (shell == "fish" && !fs::exists("/usr/bin/fish")) { continue; }
            SCOPED_TRACE(std::string(c.label) + ", " + shell);
            Sandbox box;
            box.writeKey("work", "k");
            installScriptClaude(box, c.claude);
            Tmux tmux(box);
            ASSERT_TRUE(tmux.startShell(box, 160, shell));
            ASSERT_TRUE(tmux.type(commandLine(box, {"work"})));
            ASSERT_TRUE(tmux.keys({"Enter"}));
            ASSERT_FALSE(waitForFile(box.root / "claude.pid").empty()) << tmux.screen();
            if (c.ctrlZ) {
                ASSERT_TRUE(tmux.shows("claude reads 42")) << tmux.screen();
                ASSERT_TRUE(tmux.keys({"C-z"}));
            }
            auto shellHasTheTerminal = [&](bool has) {
                for (int i = 0; i < 200 && tmux.foregroundGroup().empty() != has; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                return tmux.foregroundGroup().empty() == has;
            };
            ASSERT_TRUE(shellHasTheTerminal(true)) << "the shell never had the terminal again\n"
                                                   << tmux.screen();
            ASSERT_TRUE(tmux.type("fg"));
            ASSERT_TRUE(tmux.keys({"Enter"}));
            if (*c.typed) {
                ASSERT_TRUE(shellHasTheTerminal(false)) << tmux.screen();
                ASSERT_TRUE(tmux.type(c.typed));
                ASSERT_TRUE(tmux.keys({"Enter"}));
            }
            EXPECT_TRUE(tmux.shows(c.shown)) << "the job did not come back with one fg\n" << tmux.screen();
        }
    }
}

// A SIGTERM for the launcher while claude is stopped: once the launcher is continued, claude is continued
// and gets the signal, and the launcher ends by it after claude.
TEST(ChildSignals, ATermWhileClaudeIsStoppedReachesClaude) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    Sandbox box;
    box.writeKey("work", "k");
    const fs::path mark = box.root / "mark";
    box.env["CLAUDE_MARK"] = mark.string();
    installScriptClaude(box,
                        "trap 'echo \"term $((1 + 1))\" > \"$CLAUDE_MARK\"; exit 0' TERM\n"
                        "kill -STOP $$\nwhile :; do sleep 0.05; done\n");
    Pty pty(box.options({"work"}));
    const std::string pidText = waitForFile(box.root / "claude.pid");
    ASSERT_FALSE(pidText.empty()) << pty.output();
    const pid_t claude = std::stoi(pidText);
    ASSERT_TRUE(waitForState(claude, "T")) << "claude did not stop";
    EXPECT_TRUE(waitForState(pty.pid(), "T")) << "the launcher did not stop with claude";
    pty.signal(SIGTERM);
    pty.signal(SIGCONT);  // the launcher alone, as `kill -CONT <pid>`
    EXPECT_EQ(waitForFile(mark), "term 2\n") << "claude never acted on the signal";
    EXPECT_EQ(pty.wait(), 128 + SIGTERM);
    if (processState(claude) == "T") { kill(claude, SIGKILL); }  // left stopped by a launcher at fault
}

// A core file of the launcher would hold the key: none, whatever ends it while claude runs or at the hidden
// prompt, however large a core file the user allows; claude still has the limit it was given.
TEST(ChildSignals, TheLauncherLeavesNoCoreFileHoldingTheKey) {
    Sandbox probe;
    if (probe.wine()) { GTEST_SKIP() << "POSIX core files"; }
    if (probe.emulated()) { GTEST_SKIP() << "qemu-user writes its own core files"; }
    if (fileText("/proc/sys/kernel/core_pattern").rfind("core", 0) != 0) {
        GTEST_SKIP() << "core files go elsewhere: " << fileText("/proc/sys/kernel/core_pattern");
    }
    auto unlimited = [] {
        struct rlimit all = {RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_CORE, &all);
    };
    for (int sig : {SIGSEGV, SIGABRT, SIGXCPU}) {
        SCOPED_TRACE(strsignal(sig));
        Sandbox box;
        box.writeKey("work", "k");
        const fs::path limit = box.root / "limit", go = box.root / "go";
        box.env["CLAUDE_LIMIT"] = limit.string();
        box.env["CLAUDE_GO"] = go.string();
        // A sanitizer build would report the fault itself and exit with status 1.
        box.env["ASAN_OPTIONS"] = "handle_segv=0";
        // claude catches what is passed on and ends in order, so that only the launcher could dump.
        installScriptClaude(
            box,
            "trap 'exit 0' XCPU\ngrep 'Max core file size' /proc/self/limits > \"$CLAUDE_LIMIT\"\n"
            "while [ ! -e \"$CLAUDE_GO\" ]; do sleep 0.05; done\n");
        ProcessOptions options = box.options({"work"});
        options.inChild = unlimited;
        Pty pty(options);
        ASSERT_FALSE(waitForFile(box.root / "claude.pid").empty()) << pty.output();
        const std::string claudeLimit = waitForFile(limit);
        EXPECT_NE(claudeLimit.find("unlimited"), std::string::npos) << claudeLimit;
        pty.signal(sig);
        EXPECT_EQ(pty.wait(), 128 + sig) << pty.output();
        writeFile(go, "");
        EXPECT_EQ(filesIn(box.cwd), std::vector<std::string>{}) << "no core file";
    }
    // Ctrl-\ at the hidden prompt of `edit`.
    Sandbox box;
    box.writeKey("work", "old");
    ProcessOptions options = box.options({"edit", "work"});
    options.inChild = unlimited;
    Pty pty(options);
    ASSERT_TRUE(pty.waitForMode([](const termios& m) { return !(m.c_lflag & ECHO); })) << pty.output();
    pty.type("new-key\x1c");
    EXPECT_EQ(pty.wait(), 128 + SIGQUIT) << pty.output();
    EXPECT_EQ(filesIn(box.cwd), std::vector<std::string>{}) << "no core file";
}

// claude, as a script: writes the signals its process ignores to root/ignored, a mask in hexadecimal
// (signal n is bit n-1).
void installIgnoredSignalsClaude(Sandbox& box) {
    writeFile(box.bin / "claude",
              "#!/bin/sh\nwhile read -r name mask; do\n"
              "  if [ \"$name\" = SigIgn: ]; then echo \"$mask\" > \"$CLAUDE_MARK\"; fi\n"
              "done < /proc/self/status\n");
    fs::permissions(box.bin / "claude", fs::perms::owner_all);
    box.env["CLAUDE_MARK"] = box.native(box.root / "ignored");
}

// The run started with `signals` ignored, as a parent that ignores them hands them on.
ProcessOptions ignoring(ProcessOptions options, std::vector<int> signals) {
    options.inChild = [signals = std::move(signals)] {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        for (int sig : signals) { sigaction(sig, &ignore, nullptr); }
    };
    return options;
}

TEST(ChildStatus, AParentThatIgnoresChildSignalsHidesNoFailure) {
    // Some service managers and wrappers start programs with SIGCHLD ignored: the system then reaps every
    // child itself, and a status the program never learns must not read as success. The children get the
    // default disposition back, claude too.
    Sandbox probe;
    if (probe.wine()) { GTEST_SKIP() << "POSIX signal dispositions"; }
    {
        SCOPED_TRACE("banner over a failing npm view");
        Sandbox box;
        installNpm(box, {"exit 3", ""});
        box.writeKey("work", "k");
        ProcessResult r = runProcess(ignoring(box.options({}, "typed\n"), {SIGCHLD}));
        expectBanner({r.status, r.out, r.err}, "当前版本: 0.0.7\n\n", "failing view");
    }
    {
        SCOPED_TRACE("update over a failing npm install");
        Sandbox box;
        installNpm(box, {"exit 3", ""});
        ProcessResult r = runProcess(ignoring(box.options({"update"}), {SIGCHLD}));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Updating vorlan...\n");
        EXPECT_EQ(r.err, "Update failed: exit status 3\n");
    }
    {
        SCOPED_TRACE("launch");
        Sandbox box;
        box.writeKey("work", "k");
        installIgnoredSignalsClaude(box);  // SIGCHLD is bit 16
        ProcessResult r = runProcess(ignoring(box.options({"work"}), {SIGCHLD}));
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string ignored = fileText(box.root / "ignored");
        ASSERT_FALSE(ignored.empty()) << "claude did not run";
        EXPECT_EQ(std::stoull(ignored, nullptr, 16) & (1ull << (SIGCHLD - 1)), 0u) << "SigIgn " << ignored;
    }
}

// What claude ignores: whatever the launcher was given ignored (`nohup`, a service manager), but the console
// interrupt and quit, which it ignores itself while claude runs and which claude gets by default as it would
// from a shell.
TEST(ChildSignals, ClaudeIgnoresWhatTheLauncherWasGivenIgnoredButTheInterrupts) {
    Sandbox probe;
    if (probe.wine()) { GTEST_SKIP() << "POSIX signal dispositions"; }
    // qemu-user catches every signal itself and keeps the program's ignored ones apart, so what it starts
    // gets none of them ignored.
    if (probe.emulated()) { GTEST_SKIP() << "signal dispositions under qemu-user are the emulator's"; }
    const std::vector<int> all = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
    struct Case {
        const char* name;
        std::vector<int> given, expected;  // ignored: for the launcher, by claude
    } cases[] = {{"none given ignored", {}, {}},
                 {"all four given ignored", all, {SIGTERM, SIGHUP}},
                 {"the hangup given ignored, as by nohup", {SIGHUP}, {SIGHUP}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.writeKey("work", "k");
        installIgnoredSignalsClaude(box);
        ProcessResult r = runProcess(ignoring(box.options({"work"}), c.given));
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string mask = fileText(box.root / "ignored");
        ASSERT_FALSE(mask.empty()) << "claude did not run";
        const unsigned long long ignored = std::stoull(mask, nullptr, 16);
        for (int sig : all) {
            bool expected = std::find(c.expected.begin(), c.expected.end(), sig) != c.expected.end();
            EXPECT_EQ((ignored >> (sig - 1)) & 1, expected ? 1u : 0u)
                << strsignal(sig) << ", SigIgn " << mask;
        }
    }
}

}  // namespace
}  // namespace e2e
