// Running a child on POSIX. A child's status that the system never hands over (SIGCHLD ignored, so the
// kernel reaps the child itself) is a failure, never exit status 0; with the default disposition put back,
// statuses are read again. The end-to-end cases cannot reach the first: the program puts the default back
// as it starts. A child that cannot start leaves nothing of its setting-up behind.
#include "process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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
    return result.exitFailure.text();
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
                EXPECT_FALSE(result.exitFailure) << result.exitFailure.text();
                EXPECT_EQ(openDescriptors(), descriptors);
                const Reactions after = currentReactions();
                EXPECT_EQ(after.interrupt.sa_handler, before.interrupt.sa_handler);
                EXPECT_EQ(after.quit.sa_handler, before.quit.sa_handler);
            }
        }
    }
}

// A signal meant for this process while a child runs, its output captured or not: the child gets it, and
// this process ends by it once the child has ended. One this process was given ignored, which the child
// then ignores too, is neither passed on nor acted on. The runner is a process of its own, which the signal
// may end.
TEST(Process, ASignalForThisProcessReachesTheChildUnlessItWasGivenIgnored) {
    struct Case {
        const char* label;
        bool capture, ignored;
    };
    const Case cases[] = {{"shared streams", false, false},
                          {"captured", true, false},
                          {"shared streams, given ignored", false, true},
                          {"captured, given ignored", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("vorlan-process-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string ready = (dir / "ready").string(), mark = (dir / "mark").string();
        // Ends at the signal, or by itself after about two seconds.
        const std::string script = "trap 'echo term > \"" + mark + "\"; exit 0' TERM; : > \"" + ready +
                                   "\"; i=0; while [ $i -lt 40 ]; do sleep 0.05; i=$((i + 1)); done";
        const pid_t runner = ::fork();
        if (runner == 0) {
            if (c.ignored) { ::signal(SIGTERM, SIG_IGN); }
            ChildOptions options{.program = "/bin/sh",
                                 .args = {"sh", "-c", script},
                                 .nullInput = true,
                                 .captureOutput = c.capture};
            ChildResult result;
            Error error = runChild(options, result);
            ::_exit(error ? 2 : result.exitFailure ? 3 : 0);
        }
        ASSERT_GT(runner, 0);
        for (int i = 0; i < 400 && !std::filesystem::exists(ready); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        EXPECT_TRUE(std::filesystem::exists(ready)) << "the child never ran";
        ::kill(runner, SIGTERM);
        int status = 0;
        ASSERT_EQ(::waitpid(runner, &status, 0), runner);
        std::stringstream marked;
        marked << std::ifstream(mark).rdbuf();
        if (c.ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
            EXPECT_EQ(marked.str(), "");
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
            EXPECT_EQ(marked.str(), "term\n") << "the child did not get the signal before this process ended";
        }
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
}  // namespace vorlan
