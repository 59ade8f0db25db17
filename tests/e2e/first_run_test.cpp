// The first run without groups: the name and the key asked for, the group created, the list that follows;
// on a pseudo-terminal, through pipes, and several runs at once.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "list_frames.h"
#include "pseudo_terminal.h"
#include "sandbox.h"

namespace e2e {
namespace {

TEST(FirstRun, OnTerminalCreatesTheGroupListsItAndLaunches) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    Sandbox box;
    box.installClaude();
    ASSERT_FALSE(fs::exists(box.configDir()));
    Pty pty(box.options({}));
    termios before = pty.initialMode();
    ASSERT_TRUE(pty.waitFor("输入分组名称: ")) << pty.output();
    pty.type("work\r");
    std::size_t keyPrompt = pty.output().size();
    ASSERT_TRUE(pty.waitFor("输入 API Key: ", keyPrompt)) << pty.output();
    // Typed before echo is off, the key would show whatever the program does.
    ASSERT_TRUE(pty.waitForMode([](const termios& m) { return !(m.c_lflag & ECHO); }));
    pty.type("sk-first\r");
    ASSERT_TRUE(pty.waitFor(kLabel)) << pty.output();
    ASSERT_TRUE(pty.waitForMode(isRaw));
    pty.type("\r");
    EXPECT_EQ(pty.wait(), 0);

    std::string want = kBanner + "未找到配置，开始创建...\n输入分组名称: work\n输入 API Key: \n" + kHide +
                       kWorkFirst + kCloseThree + chosenLine("work") + "\n" + kShow + launchLine("work");
    EXPECT_EQ(pty.output(), onTerminal(want));
    EXPECT_EQ(box.readKeyFile("work"), "sk-first");
    expectLaunchedWith(box, "work", "sk-first");
    EXPECT_TRUE(sameMode(pty.mode(), before)) << describeMode(pty.mode()) << " vs " << describeMode(before);
}

// Several first runs at once make the same directories: one that another run has just made is no failure.
// Each run has a home of its own, so each one creates its group, and the homes lie below a tree many
// levels deep that none has made yet: started together, the runs meet at every level.
TEST(FirstRun, RunsAtTheSameTimeAllCreateTheirGroups) {
    Sandbox box;  // nothing on PATH: no npm, so the banner costs nothing
    // Windows paths stay below 260 characters.
    const int levels = box.wine() ? 80 : 100, runs = 8, rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::path shared = box.root / ("shared" + std::to_string(round));
        for (int i = 0; i < levels; ++i) { shared /= "d"; }
        std::vector<ProcessOptions> options;
        for (int i = 0; i < runs; ++i) {
            std::string n = std::to_string(i);
            box.env[box.wine() ? "USERPROFILE" : "HOME"] = box.native(shared / ("home" + n));
            options.push_back(box.options({}, "group" + n + "\nsk-" + n + "\n"));
        }
        // Each run waits before it starts the program until every run is waiting.
        int barrier[2];
        ASSERT_EQ(pipe(barrier), 0);
        std::mutex mutex;
        std::condition_variable forked;
        int waiting = 0;
        for (ProcessOptions& o : options) {
            o.inChild = [&barrier] {
                close(barrier[1]);
                char c;
                [[maybe_unused]] ssize_t n = read(barrier[0], &c, 1);  // the end, once no writer is left
                close(barrier[0]);
            };
            o.afterMs = 0;
            o.after = [&](int) {
                std::lock_guard lock(mutex);
                ++waiting;
                forked.notify_one();
            };
        }
        std::vector<ProcessResult> results(runs);
        std::vector<std::thread> threads;
        for (int i = 0; i < runs; ++i) {
            threads.emplace_back([&, i] { results[i] = runProcess(options[i]); });
        }
        {
            std::unique_lock lock(mutex);
            forked.wait(lock, [&] { return waiting == runs; });
        }
        close(barrier[1]);
        close(barrier[0]);
        for (std::thread& t : threads) { t.join(); }
        for (int i = 0; i < runs; ++i) {
            std::string n = std::to_string(i);
            SCOPED_TRACE("run " + n);
            // Created, then the list ends at the end of the piped input.
            EXPECT_EQ(results[i].err, "选择失败: ^D\n");
            EXPECT_EQ(results[i].status, 1);
            EXPECT_TRUE(
                results[i].out.starts_with(kBanner + "未找到配置，开始创建...\n输入分组名称: 输入 API Key: "))
                << results[i].out;
            EXPECT_EQ(fileText(shared / ("home" + n) / ".vorlan" / ("group" + n + ".key")), "sk-" + n);
        }
    }
}

// Through pipes: the answers come from the input, and the list that follows ends at its end.
TEST(FirstRun, ThroughPipesCreatesTheGroupOrEndsTheRun) {
    struct Case {
        const char* name{};
        std::string input{};
        bool homeIsAFile = false;  // the configuration directory cannot be made
        int status = 1;
        std::string out{};
        std::string err{};  // exactly, or its start when the system's reason follows
        bool reasonFollows = false;
        std::string group{}, key{};  // the key file written, or none when `key` is ""
    };
    const Case cases[] = {
        {.name = "creates the group, then the list ends",
         .input = "work\nsk-piped\n",
         .out = kBanner + "未找到配置，开始创建...\n输入分组名称: 输入 API Key: " + kHide + kWorkFirst +
                kCloseThree + "\n" + kShow,
         .err = "选择失败: ^D\n",
         .group = "work",
         .key = "sk-piped"},
        {.name = "a home that is a plain file",
         .input = "work\nsk\n",
         .homeIsAFile = true,
         .out = kBanner + "未找到配置，开始创建...\n",
         .err = "创建配置失败: mkdir ",
         .reasonFollows = true,
         .group = "work"},
        {.name = "a reserved name",
         .input = "list\nsk\n",
         .out = kBanner + "未找到配置，开始创建...\n输入分组名称: ",
         .err = "错误: 'list' 是保留命令，不能用作分组名\n",
         .group = "list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.installClaude();
        std::string err = c.err;
        if (c.homeIsAFile) {
            fs::path plain = box.root / "plain";
            writeFile(plain, "");
            box.env[box.wine() ? "USERPROFILE" : "HOME"] = box.native(plain);
            err += box.native(plain);
        }
        Outcome r = box.run({}, c.input);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        if (c.reasonFollows) {
            // One line: the path, then the system's reason.
            EXPECT_TRUE(r.err.starts_with(err) && r.err.size() > err.size() + 1 && r.err.ends_with("\n") &&
                        r.err.find('\n') == r.err.size() - 1)
                << r.err;
        } else {
            EXPECT_EQ(r.err, err);
        }
        if (c.key.empty()) {
            EXPECT_FALSE(fs::exists(box.keyFile(c.group)));
        } else {
            EXPECT_EQ(box.readKeyFile(c.group), c.key);
        }
        EXPECT_FALSE(box.claudeLog().ran);
    }
}

}  // namespace
}  // namespace e2e
