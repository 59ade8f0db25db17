// A child's status that the system never hands over (SIGCHLD ignored, so the kernel reaps the child
// itself) is a failure, never exit status 0; with the default disposition put back, statuses are read
// again. The end-to-end cases cannot reach the first: the program puts the default back as it starts.
#include "process.h"

#include <gtest/gtest.h>
#include <signal.h>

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

}  // namespace
}  // namespace vorlan
