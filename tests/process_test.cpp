// Running a child on POSIX. A child's status that the system never hands over (SIGCHLD ignored, so the
// kernel reaps the child itself) is a failure, never exit status 0; with the default disposition put back,
// statuses are read again. The end-to-end cases cannot reach the first: the program puts the default back
// as it starts. A child that cannot start leaves nothing of its setting-up behind.
#include "process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

namespace vorlan {
namespace {

struct ChildSignal {
    explicit ChildSignal(void (*handler)(int)) {
        struct sigaction action = {};
        action.sa_handler = handler;
        sigaction(SIGCHLD, &action, &previous);
    }
    ~ChildSignal() { sigaction(SIGCHLD, &previous, nullptr); }
    struct sigaction previous = {};
};

std::string exitFailure(const std::string& script, bool capture) {
    ChildOptions options{
        .program = "/bin/sh", .args = {"sh", "-c", script}, .nullInput = true, .captureOutput = capture};
    ChildResult result;
    EXPECT_FALSE(runChild(options, result));
    return result.exitFailure;
}

TEST(Process, AStatusNeverLearntIsAFailure) {
    for (bool capture : {false, true}) {
        SCOPED_TRACE(capture ? "captured" : "shared streams");
        {
            ChildSignal ignored(SIG_IGN);
            for (const char* script : {"exit 0", "exit 3"}) {
                EXPECT_EQ(exitFailure(script, capture), "wait: No child processes") << script;
            }
            resetInheritedSignals();
            EXPECT_EQ(exitFailure("exit 0", capture), "");
            EXPECT_EQ(exitFailure("exit 3", capture), "exit status 3");
        }
    }
}

// A run that must succeed fails on a failed start and on any end but exit status 0, and keeps what the
// child wrote either way.
TEST(Process, ACheckedRunFailsUnlessTheChildExitsWithStatus0) {
    struct Case {
        std::string program, script, error, out;
    };
    const Case cases[] = {
        {"/bin/sh", "echo done", "", "done\n"},
        {"/bin/sh", "echo partly; exit 3", "exit status 3", "partly\n"},
        {"/bin/sh", "echo ended; kill -KILL $$", "signal: killed", "ended\n"},
        {"/nonexistent/child", "", "fork/exec /nonexistent/child: No such file or directory", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.script);
        ChildOptions options{
            .program = c.program, .args = {"sh", "-c", c.script}, .nullInput = true, .captureOutput = true};
        ChildResult result;
        EXPECT_EQ(runChildChecked(options, result).text(), c.error);
        EXPECT_EQ(result.out, c.out);
    }
}

// The descriptors this process holds open.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

struct Reactions {
    struct sigaction interrupt = {}, quit = {};
};
Reactions currentReactions() {
    Reactions now;
    sigaction(SIGINT, nullptr, &now.interrupt);
    sigaction(SIGQUIT, nullptr, &now.quit);
    return now;
}

// Whether it runs or fails to start, the child's pipes are all closed afterwards and this process reacts
// to the console interrupt and quit as it did before; a start failure names the program and the reason.
TEST(Process, AChildLeavesNoPipeAndNoChangedReactionBehind) {
    struct Case {
        std::string program, error;
    };
    const Case cases[] = {
        {"/bin/true", ""},
        {"/nonexistent/child", "fork/exec /nonexistent/child: No such file or directory"},
        {"/", "fork/exec /: Permission denied"},
    };
    for (const Case& c : cases) {
        for (bool capture : {false, true}) {
            for (bool ignore : {false, true}) {
                SCOPED_TRACE(c.program + (capture ? ", captured" : ", shared streams") +
                             (ignore ? ", interrupts ignored" : ""));
                const std::size_t descriptors = openDescriptors();
                const Reactions before = currentReactions();
                ChildOptions options{.program = c.program,
                                     .args = {"child"},
                                     .nullInput = true,
                                     .captureOutput = capture,
                                     .ignoreInterrupts = ignore};
                ChildResult result;
                EXPECT_EQ(runChild(options, result).text(), c.error);
                EXPECT_EQ(result.exitFailure, "");
                EXPECT_EQ(openDescriptors(), descriptors);
                const Reactions after = currentReactions();
                EXPECT_EQ(after.interrupt.sa_handler, before.interrupt.sa_handler);
                EXPECT_EQ(after.quit.sa_handler, before.quit.sa_handler);
            }
        }
    }
}

}  // namespace
}  // namespace vorlan
