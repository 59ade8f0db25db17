// Input typed at a real terminal (tmux) before a line prompt began: blank lines typed ahead answer no
// prompt, while text typed ahead answers it and leaves what follows its line for the next prompt. Each case
// holds the program back until what it typed ahead is in the terminal's input (its echo is on the screen),
// so the keys are ahead of the prompt however slow the machine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "list_frames.h"
#include "sandbox.h"
#include "tmux.h"

namespace e2e {
namespace {

// The keys named as tmux names them, and how many rows their echo moves the cursor down.
struct Typed {
    std::vector<std::string> keys;
    int lineEnds() const { return static_cast<int>(std::count(keys.begin(), keys.end(), "Enter")); }
};

// Sends the keys and waits until the terminal has echoed every line end among them, so that all of them
// wait in its input. The echo of each Enter moves the cursor one row down.
testing::AssertionResult typeAhead(const Tmux& tmux, const Typed& typed) {
    int row = std::stoi(tmux.format("#{cursor_y}"));
    if (testing::AssertionResult sent = tmux.keys(typed.keys); !sent) { return sent; }
    const int want = row + typed.lineEnds();
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        if (std::stoi(tmux.format("#{cursor_y}")) >= want) { return testing::AssertionSuccess(); }
    }
    return testing::AssertionFailure() << "the typed keys were not echoed:\n" << tmux.screen();
}

// Opens the gate a program waits at (a FIFO that `cat` reads until its writer closes it), once the reader
// is there.
testing::AssertionResult openGate(const fs::path& fifo) {
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // ENXIO while no reader has it open
        if (fd >= 0) {
            close(fd);
            return testing::AssertionSuccess();
        }
    }
    return testing::AssertionFailure() << "nothing waits at " << fifo;
}

// Until the screen shows `text`, or the program failed or cancelled instead; the screen then.
std::string waitForStep(const Tmux& tmux, const std::string& text) {
    return tmux.waitForScreenWhere([&](const std::string& now) {
        return now.find(text) != std::string::npos || now.find("错误") != std::string::npos ||
               now.find("已取消") != std::string::npos;
    });
}

const char* const kTmuxNeeded = "tmux is needed (scripts/test.sh installs it)";

// An Enter, and a line of a blank, typed while the first run's version check runs (npm is slow) answer
// nothing: the name and the key typed at their prompts create the group, and the list launches it.
TEST(TypedAheadInATerminal, BlankLinesTypedDuringTheFirstRunsBannerAnswerNoPrompt) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << kTmuxNeeded;
    SKIP_UNDER_WINE("the terminal is POSIX; the console's case types through keyfeed");
    Sandbox box;
    box.installClaude();
    const fs::path started = box.root / "npm-started", gate = box.root / "npm-gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    writeFile(box.bin / "npm", "#!/bin/sh\n: >'" + started.string() + "'\n/bin/cat '" + gate.string() +
                                   "' >/dev/null\necho 0.0.1\n");
    fs::permissions(box.bin / "npm", fs::perms::owner_all);
    Tmux tmux(box);
    ASSERT_EQ(tmux.run(tmuxSession(box, 100)).status, 0);
    (void)waitForFile(started);
    ASSERT_TRUE(fs::exists(started)) << "npm never ran";
    ASSERT_TRUE(tmux.shows("当前版本:"));
    ASSERT_TRUE(typeAhead(tmux, {{"Enter", "Space", "Enter"}}));
    ASSERT_TRUE(openGate(gate));

    std::string now = waitForStep(tmux, "输入分组名称:");
    ASSERT_NE(now.find("最新版本: 0.0.1"), std::string::npos) << now;
    ASSERT_EQ(now.find("错误"), std::string::npos) << now;
    ASSERT_TRUE(tmux.keys({"work", "Enter"}));
    now = waitForStep(tmux, "输入 API Key:");
    ASSERT_EQ(now.find("错误"), std::string::npos) << now;
    ASSERT_TRUE(tmux.waitForMode(echoOffLineMode));
    ASSERT_TRUE(tmux.keys({"sk-after-banner", "Enter"}));
    now = waitForStep(tmux, "选择配置分组");
    ASSERT_EQ(now.find("错误"), std::string::npos) << now;
    ASSERT_TRUE(tmux.waitForKeyMode());
    ASSERT_TRUE(tmux.keys({"Enter"}));
    waitForClaudeToEnd(box);
    EXPECT_EQ(box.readKeyFile("work"), "sk-after-banner");
    expectLaunchedWith(box, "work", "sk-after-banner");
}

struct Step {
    std::string shown;    // waited for on the screen
    Typed typed{};        // then typed, when any
    bool hidden = false;  // typed once echo is off
};
struct Case {
    const char* name;
    std::vector<std::string> args;
    Typed ahead;
    std::vector<Step> steps;
    std::string done;  // on the screen at the end
    const char* group;
    std::optional<std::string> key;  // the key file then, none when nullopt
    const char* before = nullptr;    // the group's key before the run, when it has one
};
// One case, which ends at its first failure.
void runCase(const Case& c) {
    Sandbox box;
    if (c.before) { box.writeKey(c.group, c.before); }
    const fs::path gate = box.root / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    Tmux tmux(box);
    // The program starts once the gate opens, with what was typed meanwhile waiting.
    ASSERT_EQ(tmux.run(tmuxSession(box, 100, c.args, "/bin/cat '" + gate.string() + "' >/dev/null; ")).status,
              0);
    ASSERT_TRUE(typeAhead(tmux, c.ahead));
    ASSERT_TRUE(openGate(gate));
    for (const Step& step : c.steps) {
        std::string now = waitForStep(tmux, step.shown);
        ASSERT_NE(now.find(step.shown), std::string::npos) << now;
        ASSERT_EQ(now.find("错误"), std::string::npos) << now;
        if (step.hidden) { ASSERT_TRUE(tmux.waitForMode(echoOffLineMode)); }
        ASSERT_TRUE(tmux.keys(step.typed.keys));
    }
    std::string end = waitForStep(tmux, c.done);
    EXPECT_NE(end.find(c.done), std::string::npos) << end;
    if (!c.done.starts_with("错误")) { EXPECT_EQ(end.find("错误"), std::string::npos) << end; }
    EXPECT_EQ(box.readKeyFile(c.group), c.key);
}

// A command started with keys already typed ahead of its first prompt, as after a slow start: the blank
// lines among them are dropped at every prompt, the name, the hidden key and the deletion's question, and
// the text among them answers the prompts in turn, each line its own prompt; a key typed ahead on two lines
// is refused as a paste of several lines would be.
TEST(TypedAheadInATerminal, BlankLinesAheadOfAPromptAreDroppedAndTextAheadAnswersIt) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << kTmuxNeeded;
    SKIP_UNDER_WINE("the terminal is POSIX; the console's case types through keyfeed");
    const Case cases[] = {
        {"add: blank lines ahead of the name",
         {"add"},
         {{"Enter", "Space", "Tab", "Enter", "Enter"}},
         {{"输入分组名称:", {{"work", "Enter"}}}, {"输入 API Key:", {{"sk-typed-at-prompt", "Enter"}}, true}},
         "分组 'work' 已添加",
         "work",
         "sk-typed-at-prompt"},
        {"add work: a blank line ahead of the hidden key",
         {"add", "work"},
         {{"Space", "Enter"}},
         {{"输入 API Key:", {{"sk-typed-at-prompt", "Enter"}}, true}},
         "分组 'work' 已添加",
         "work",
         "sk-typed-at-prompt"},
        {"delete work: a blank line ahead of the question",
         {"delete", "work"},
         {{"Enter"}},
         {{"确定删除分组 'work'? (y/N):", {{"y", "Enter"}}}},
         "分组 'work' 已删除",
         "work",
         std::nullopt,
         "sk-old"},
        {"add: the name and the key typed ahead, blank lines before each",
         {"add"},
         {{"Enter", "Space", "Tab", "work", "Enter", "Enter", "sk-typed-ahead", "Enter"}},
         {},
         "分组 'work' 已添加",
         "work",
         "sk-typed-ahead"},
        // The blank line goes, and the paste rule still sees the second line behind the key's.
        {"edit work: a blank line ahead of a key typed ahead on two lines",
         {"edit", "work"},
         {{"Enter", "sk-first-half", "Enter", "second-half", "Enter"}},
         {},
         "错误: API Key 含有空白字符",
         "work",
         "sk-old",
         "sk-old"},
        // The white space of a Chinese input method, and a name whose first character takes three bytes.
        {"add: a line of ideographic spaces ahead of a Chinese name",
         {"add"},
         {{"\u3000\u3000", "Enter", "工作", "Enter"}},
         {{"输入 API Key:", {{"sk-typed-at-prompt", "Enter"}}, true}},
         "分组 '工作' 已添加",
         "工作",
         "sk-typed-at-prompt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runCase(c);
    }
}

}  // namespace
}  // namespace e2e
