// The selection list on a pseudo-terminal under signals and job control: whatever ends, stops or continues
// it, the terminal gets its mode back and the screen stays whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "list_frames.h"
#include "pseudo_terminal.h"
#include "sandbox.h"
#include "tmux.h"

namespace e2e {
namespace {

// Every signal that ends the program: those a password reader handles, a failed assertion (SIGABRT), the
// faults, the limits reached, the timers and the real-time signals.
TEST(ListSignals, SignalsFromOutsideRestoreTheTerminal) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    const std::set<int> dumpsCore{SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,  SIGSEGV, SIGXCPU, SIGXFSZ, SIGSYS};
    for (int sig : {SIGALRM, SIGHUP, SIGINT,    SIGPIPE, SIGQUIT,  SIGTERM,      SIGUSR1,   SIGUSR2, SIGABRT,
                    SIGSEGV, SIGBUS, SIGTRAP,   SIGSYS,  SIGXCPU,  SIGXFSZ,      SIGVTALRM, SIGPROF, SIGPWR,
                    SIGILL,  SIGFPE, SIGSTKFLT, SIGIO,   SIGRTMIN, SIGRTMIN + 5, SIGRTMAX}) {
        SCOPED_TRACE(strsignal(sig));
        Sandbox box;
        // qemu-user reports a core-dumping signal on the terminal itself, after the program's last output.
        if (dumpsCore.count(sig) && box.emulated()) { continue; }
        if (!box.receives(sig)) { continue; }
        box.installClaude();
        sevenGroups(box);
        ProcessOptions options = box.options({});
        options.inChild = [] {
            struct rlimit none = {0, 0};
            setrlimit(RLIMIT_CORE, &none);
        };
        Pty pty(options);
        termios before = pty.initialMode();
        ASSERT_TRUE(pty.waitFor(onTerminal(kSevenFirst))) << pty.output();
        ASSERT_TRUE(isRaw(pty.mode()));
        pty.signal(sig);
        EXPECT_EQ(pty.wait(), 128 + sig);
        EXPECT_TRUE(pty.output().ends_with(kShow)) << pty.output();
        EXPECT_TRUE(sameMode(pty.mode(), before))
            << describeMode(pty.mode()) << " vs " << describeMode(before);
        EXPECT_FALSE(box.claudeLog().ran);
    }
}

// A signal the launcher was given ignored (`nohup`, a service manager) stays ignored while the list holds
// the terminal: the list goes on, and the choice still launches claude.
TEST(ListSignals, ASignalGivenIgnoredStaysIgnoredWhileTheListIsShown) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    for (int sig : {SIGHUP, SIGTERM, SIGUSR1}) {
        SCOPED_TRACE(strsignal(sig));
        Sandbox box;
        box.installClaude();
        sevenGroups(box);
        ProcessOptions options = box.options({});
        options.inChild = [sig] {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            sigaction(sig, &ignore, nullptr);
        };
        Pty pty(options);
        ASSERT_TRUE(pty.waitFor(onTerminal(kSevenFirst))) << pty.output();
        ASSERT_TRUE(pty.waitForMode(isRaw));
        pty.signal(sig);
        pty.type("j\r");
        EXPECT_EQ(pty.wait(), 0) << pty.output();
        expectLaunchedWith(box, "b");
    }
}

// The list as a shell's foreground job: a stop (the suspend key, or a stop signal from elsewhere) clears
// the list's area, shows the cursor and gives the terminal back as it was; `fg` makes it raw again, and the
// list draws itself anew where the cursor is, the same item highlighted.
// SIGCONT from outside, or after SIGSTOP, which no program can catch: the frame is still on screen, so it
// is drawn again over itself, not a second time below.
TEST(ListSignals, AContinueWithoutAStopRedrawsInPlace) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    Sandbox box;
    box.installClaude();
    sevenGroups(box);
    Pty pty(box.options({}));
    ASSERT_TRUE(pty.waitFor(onTerminal(kSevenFirst))) << pty.output();
    ASSERT_TRUE(pty.waitForMode(isRaw));
    const std::size_t before = pty.output().size();
    pty.signal(SIGCONT);
    std::string overTheFrame;
    for (int i = 0; i < 7; ++i) { overTheFrame += "\x1b[1A"; }
    overTheFrame += "\x1b[J";
    ASSERT_TRUE(pty.waitFor(overTheFrame, before)) << pty.output();
    EXPECT_EQ(pty.output().find(kHide, before), std::string::npos) << "no new list below the frame";
    pty.type("\r");
    EXPECT_EQ(pty.wait(), 0);
    expectLaunchedWith(box, "a");
}

TEST(ListSignals, AStopHandsTheTerminalBackAndFgTakesItAgain) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    ASSERT_FALSE(target().jobShell.empty()) << "JOB_SHELL must be set";
    const std::string handBack =
        "\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r"
        "\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r" +
        kShow;
    const std::string bFirst = "\x1b[2K\r" + kHelp + "\n\x1b[2K\r" + kLabel +
                               "\n"
                               "\x1b[2K\r    a\n"
                               "\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4mb\x1b[0m\n"
                               "\x1b[2K\r    c\n"
                               "\x1b[2K\r    d\n"
                               "\x1b[2K\r↓   e\n";
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(strsignal(sig));
        Sandbox box;
        box.installClaude();
        sevenGroups(box);
        ProcessOptions options = box.options({});
        options.argv.insert(options.argv.begin(), target().jobShell.string());
        Pty pty(options);
        ASSERT_TRUE(pty.waitFor(onTerminal(kSevenFirst))) << pty.output();
        ASSERT_TRUE(pty.waitForMode(isRaw));
        pty.type("j");
        ASSERT_TRUE(pty.waitFor(kRedraw.at("abcde:b"))) << pty.output();
        pty.signalForeground(sig);
        ASSERT_TRUE(pty.waitFor("[stopped]\r\n")) << pty.output();
        EXPECT_TRUE(sameMode(pty.mode(), pty.initialMode())) << "stopped: " << describeMode(pty.mode());
        const std::size_t stopped = pty.output().find("[stopped]");
        EXPECT_TRUE(pty.output().substr(0, stopped).ends_with(kRedraw.at("abcde:b") + handBack))
            << pty.output();

        // Continued in the background, the list leaves the shell's screen alone and waits for fg.
        pty.type("bg\n");
        ASSERT_TRUE(pty.waitFor("[stopped]\r\n", stopped + 1)) << pty.output();
        EXPECT_EQ(pty.output().substr(stopped), onTerminal("[stopped]\nbg\n[stopped]\n"));
        EXPECT_TRUE(sameMode(pty.mode(), pty.initialMode())) << "after bg: " << describeMode(pty.mode());

        pty.type("fg\n");
        ASSERT_TRUE(pty.waitForMode(isRaw)) << describeMode(pty.mode());
        ASSERT_TRUE(pty.waitFor(onTerminal(bFirst), stopped)) << pty.output();
        pty.type("j\r");
        EXPECT_EQ(pty.wait(), 0);
        EXPECT_EQ(pty.output().substr(stopped),
                  onTerminal("[stopped]\nbg\n[stopped]\nfg\n" + kHide + bFirst + kRedraw.at("abcde:c") +
                             kCloseSeven + chosenLine("c") + "\n" + kShow + launchLine("c")));
        EXPECT_TRUE(sameMode(pty.mode(), pty.initialMode())) << describeMode(pty.mode());
        expectLaunchedWith(box, "c");
    }
}

// `vorlan &`: started without the terminal, the list stops as soon as it would take it, leaving the mode
// alone; `fg` gives it the terminal, and it draws itself and takes keys.
TEST(ListSignals, StartedInTheBackgroundItWaitsForFg) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    ASSERT_FALSE(target().jobShell.empty()) << "JOB_SHELL must be set";
    Sandbox box;
    box.installClaude();
    sevenGroups(box);
    ProcessOptions options = box.options({});
    options.argv.insert(options.argv.begin(), {target().jobShell.string(), "--background"});
    Pty pty(options);
    ASSERT_TRUE(pty.waitFor("[stopped]\r\n")) << pty.output();
    EXPECT_TRUE(sameMode(pty.mode(), pty.initialMode())) << "stopped: " << describeMode(pty.mode());
    const std::size_t stopped = pty.output().find("[stopped]");
    pty.type("fg\n");
    ASSERT_TRUE(pty.waitFor(onTerminal(kSevenFirst), stopped)) << pty.output();
    ASSERT_TRUE(pty.waitForMode(isRaw)) << describeMode(pty.mode());
    pty.type("j\r");
    EXPECT_EQ(pty.wait(), 0) << pty.output();
    EXPECT_TRUE(pty.output().ends_with(onTerminal(chosenLine("b") + "\n" + kShow + launchLine("b"))))
        << pty.output();
    EXPECT_TRUE(sameMode(pty.mode(), pty.initialMode())) << describeMode(pty.mode());
    expectLaunchedWith(box, "b");
}

// Continued by `bg` with SIGTTOU ignored, as some shells hand it on: the kernel would let the list take the
// terminal from the background, so the list stops itself and waits for `fg`, leaving the shell's mode alone.
TEST(ListSignals, AfterBgWithTtouIgnoredItStillWaitsForFg) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    ASSERT_FALSE(target().jobShell.empty()) << "JOB_SHELL must be set";
    Sandbox box;
    box.installClaude();
    writeGroups(box, {"a", "b", "c"});
    ProcessOptions options = box.options({});
    options.argv.insert(options.argv.begin(), {target().jobShell.string(), "--ttou-ignored"});
    Pty pty(options);
    ASSERT_TRUE(pty.waitFor(onTerminal(kThreeFirst))) << pty.output();
    ASSERT_TRUE(pty.waitForMode(isRaw));
    pty.signalForeground(SIGTSTP);
    ASSERT_TRUE(pty.waitFor("[stopped]\r\n")) << pty.output();
    const std::size_t stopped = pty.output().find("[stopped]");
    pty.type("bg\n");
    ASSERT_TRUE(pty.waitFor("[stopped]\r\n", stopped + 1)) << pty.output();
    EXPECT_TRUE(sameMode(pty.mode(), pty.initialMode())) << "after bg: " << describeMode(pty.mode());
    pty.type("fg\n");
    ASSERT_TRUE(pty.waitForMode(isRaw)) << describeMode(pty.mode());
    ASSERT_TRUE(pty.waitFor(onTerminal(kThreeFirst), stopped)) << pty.output();
    pty.type("j\r");
    EXPECT_EQ(pty.wait(), 0) << pty.output();
    EXPECT_TRUE(sameMode(pty.mode(), pty.initialMode())) << describeMode(pty.mode());
    expectLaunchedWith(box, "b");
}

// `vorlan | head -c 40`: the list's output ends in a closed pipe while the terminal is raw. The next frame
// ends the program by SIGPIPE, or, with SIGPIPE ignored, fails and ends the list; either way the terminal
// gets its mode back and the cursor is shown through standard error.
TEST(ListSignals, AClosedOutputPipeLeavesTheTerminalAsItWas) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    struct Case {
        const char* name;
        std::string pipeline;
        std::string ending;
    } cases[] = {
        {"SIGPIPE", "{ \"$@\"; echo \"status $?\" >&2; } | /usr/bin/head -c 40", "status 141\r\n"},
        {"SIGPIPE ignored", "trap '' PIPE; { \"$@\"; echo \"status $?\" >&2; } | /usr/bin/head -c 40",
         "选择失败: write /dev/stdout: Broken pipe\r\nstatus 1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.installClaude();
        sevenGroups(box);
        ProcessOptions options = box.options({});
        options.argv.insert(options.argv.begin(), {"/bin/sh", "-c", c.pipeline, "sh"});
        Pty pty(options);
        ASSERT_TRUE(pty.waitFor(onTerminal(kBanner + kHide))) << pty.output();
        ASSERT_TRUE(pty.waitForMode(isRaw));
        // head may still be reading when the first key comes; each key draws another frame.
        for (int i = 0; i < 50 && !pty.waitFor(c.ending, 0, 200); ++i) { pty.type("j"); }
        EXPECT_EQ(pty.wait(), 0);
        EXPECT_TRUE(pty.output().ends_with(c.ending)) << pty.output();
        EXPECT_NE(pty.output().find(kShow), std::string::npos) << pty.output();
        EXPECT_TRUE(sameMode(pty.mode(), pty.initialMode())) << describeMode(pty.mode());
        EXPECT_FALSE(box.claudeLog().ran);
    }
}

// `vorlan | tee log`, and a signal that ends the list after its output's reader has gone: the cursor is
// shown again on the terminal the keys come from.
TEST(ListSignals, ASignalWithItsOutputsReaderGoneShowsTheCursorOnTheTerminal) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        Sandbox box;
        box.installClaude();
        sevenGroups(box);
        const fs::path reader = box.root / "reader";
        ProcessOptions options = box.options({});
        // The shell outlives the signal, so that the terminal is read to the launcher's end.
        options.argv.insert(
            options.argv.begin(),
            {"/bin/sh", "-c",
             "trap : TERM HUP; \"$@\" | /bin/sh -c 'echo $$ > \"$0.part\"; /bin/mv \"$0.part\" "
             "\"$0\"; exec /bin/cat > /dev/null' \"$READER\"; echo \"status $((1000 + 1))\" >&2",
             "sh"});
        options.env.push_back("READER=" + reader.string());
        Pty pty(options);
        ASSERT_TRUE(pty.waitForMode(isRaw)) << pty.output();  // the list itself goes to the pipe
        const std::string pid = waitForFile(reader);
        ASSERT_FALSE(pid.empty());
        ASSERT_EQ(kill(std::stoi(pid), SIGKILL), 0);
        const std::size_t before = pty.output().size();
        // Once the pipe has no reader: the reader's shell reaps it, then the launcher alone gets the signal.
        for (int i = 0; i < 200 && fs::exists("/proc/" + pid); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        pty.signalForeground(sig);
        ASSERT_TRUE(pty.waitFor("status 1001", before)) << pty.output();
        EXPECT_NE(pty.output().find(kShow, before), std::string::npos) << pty.output().substr(before);
        EXPECT_TRUE(sameMode(pty.mode(), pty.initialMode())) << describeMode(pty.mode());
    }
}

// Once a group is chosen the terminal belongs to claude: a signal that ends the launcher meanwhile must
// neither put back the mode the list found nor write to claude's screen.
TEST(ListSignals, SignalsWhileClaudeRunsLeaveItsTerminalAlone) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    const std::string kHolding = "fake claude holds the terminal";
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        Sandbox box;
        box.installClaude();
        writeGroups(box, {"a", "b", "c"});
        box.env["FAKE_CLAUDE_HOLD_RAW"] = "1";
        Pty pty(box.options({}));
        ASSERT_TRUE(pty.waitFor(kLabel)) << pty.output();
        ASSERT_TRUE(pty.waitForMode(isRaw));
        pty.type("j\r");
        ASSERT_TRUE(pty.waitFor(kHolding)) << pty.output();
        const std::size_t held = pty.output().find(kHolding) + kHolding.size();
        const termios claudeMode = pty.mode();
        // Not the list's mode either: that one keeps output processing on.
        ASSERT_TRUE(isRaw(claudeMode) && !(claudeMode.c_oflag & OPOST)) << describeMode(claudeMode);

        pty.signal(sig);  // the launcher alone, as `kill` from elsewhere sends it
        EXPECT_EQ(pty.wait(), 128 + sig);
        EXPECT_TRUE(sameMode(pty.mode(), claudeMode))
            << describeMode(pty.mode()) << " vs " << describeMode(claudeMode);
        EXPECT_EQ(pty.output().substr(held), "");
        expectLaunchedWith(box, "b");
    }
}

}  // namespace
}  // namespace e2e
