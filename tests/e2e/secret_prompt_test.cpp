// Key prompts at a real terminal: what is typed is not shown, and the terminal is left as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <set>

#include "pseudo_terminal.h"
#include "sandbox.h"

namespace e2e {
namespace {

bool echoOff(const termios& mode) {
    return !(mode.c_lflag & ECHO) && (mode.c_lflag & ICANON);
}

class SecretPrompt : public testing::Test {
  protected:
    void SetUp() override {
        if (box.wine()) { GTEST_SKIP() << "pseudo-terminals are tested with the Linux program"; }
    }
    Sandbox box;
};

TEST_F(SecretPrompt, TypedKeysAreNotEchoedAndTheLineEndFollows) {
    struct Case {
        std::vector<std::string> args;
        std::string before, prompt, done;
    } cases[] = {
        {{"add"}, "输入分组名称: ", "输入 API Key: ", "分组 'work' 已添加"},
        {{"edit", "work"}, "", "输入新的 API Key: ", "分组 'work' 已更新"},
    };
    for (const Case& c : cases) {
        Pty term(box.options(c.args));
        termios initial = term.initialMode();
        if (!c.before.empty()) {
            ASSERT_TRUE(term.waitFor(c.before));
            term.type("work\n");  // the name is an ordinary, echoed answer
            ASSERT_TRUE(term.waitFor("work\r\n"));
        }
        ASSERT_TRUE(term.waitFor(c.prompt));
        ASSERT_TRUE(term.waitForMode(echoOff)) << describeMode(term.mode());
        term.type("  sk-very-secret-key  \n");
        EXPECT_EQ(term.wait(), 0);
        EXPECT_EQ(term.output().find("sk-very-secret"), std::string::npos) << term.output();
        EXPECT_NE(term.output().find(c.prompt + "\r\n" + c.done + "\r\n"), std::string::npos)
            << term.output();
        EXPECT_TRUE(sameMode(term.mode(), initial)) << describeMode(term.mode());
        EXPECT_EQ(box.readKeyFile("work"), "sk-very-secret-key");
    }
}

TEST_F(SecretPrompt, InterruptAtTheKeyPromptRestoresTheTerminal) {
    Pty term(box.options({"add", "work"}));
    termios initial = term.initialMode();
    ASSERT_TRUE(term.waitFor("输入 API Key: "));
    ASSERT_TRUE(term.waitForMode(echoOff));
    term.type("sk-half");
    term.type("\x03");  // Ctrl-C, the terminal's interrupt key
    EXPECT_EQ(term.wait(), 128 + SIGINT) << "the status stays the system's own for an interrupt";
    EXPECT_TRUE(sameMode(term.mode(), initial)) << describeMode(term.mode());
    EXPECT_FALSE(box.readKeyFile("work").has_value());
    EXPECT_EQ(term.output().find("sk-half"), std::string::npos);
}

// The signals a careful password reader handles, and the two user signals, sent as a terminal or `kill`
// sends them to a foreground job: the mode comes back before the program ends by the signal and the old
// key stays; a stop hands the terminal back as it was, and after `fg` echo is off again, so the key typed
// then is stored and never shown.
TEST_F(SecretPrompt, SignalsAtTheKeyPromptLeaveTheTerminalAsItWas) {
    ASSERT_FALSE(target().jobShell.empty()) << "JOB_SHELL must be set";
    const std::set<int> dumpsCore{SIGQUIT, SIGABRT, SIGSEGV, SIGXCPU};
    for (int sig : {SIGALRM, SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGTSTP, SIGTTIN,
                    SIGTTOU, SIGABRT, SIGSEGV, SIGXCPU, SIGPROF, SIGRTMIN}) {
        SCOPED_TRACE(strsignal(sig));
        // qemu-user reports a core-dumping signal on the terminal itself, after the program's last output.
        if (dumpsCore.count(sig) && box.emulated()) { continue; }
        if (!box.receives(sig)) { continue; }
        box.writeKey("work", "sk-old-key");
        ProcessOptions options = box.options({"edit", "work"});
        options.argv.insert(options.argv.begin(), target().jobShell.string());
        options.inChild = [] {
            struct rlimit none = {0, 0};
            setrlimit(RLIMIT_CORE, &none);
        };
        Pty term(options);
        ASSERT_TRUE(term.waitFor("输入新的 API Key: ")) << term.output();
        ASSERT_TRUE(term.waitForMode(echoOff)) << describeMode(term.mode());
        // Half a key typed, which must never reach the shell that reads the terminal next.
        term.type("sk-half");
        term.signalForeground(sig);
        if (sig != SIGTSTP && sig != SIGTTIN && sig != SIGTTOU) {
            EXPECT_EQ(term.wait(), 128 + sig);
            EXPECT_TRUE(sameMode(term.mode(), term.initialMode())) << describeMode(term.mode());
            EXPECT_EQ(box.readKeyFile("work"), "sk-old-key");
            EXPECT_EQ(term.unread(), "");
            continue;
        }
        ASSERT_TRUE(term.waitFor("[stopped]\r\n")) << term.output();
        EXPECT_TRUE(sameMode(term.mode(), term.initialMode())) << "stopped: " << describeMode(term.mode());
        term.type("fg\n");
        ASSERT_TRUE(term.waitForMode(echoOff)) << describeMode(term.mode());
        term.type("sk-typed-after-fg\n");
        EXPECT_EQ(term.wait(), 0);
        EXPECT_EQ(box.readKeyFile("work"), "sk-typed-after-fg");
        EXPECT_EQ(term.output().find("sk-typed"), std::string::npos) << term.output();
        EXPECT_TRUE(sameMode(term.mode(), term.initialMode())) << describeMode(term.mode());
    }
}

}  // namespace
}  // namespace e2e
