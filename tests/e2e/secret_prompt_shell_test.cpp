// The hidden key prompt run from a real shell (bash, dash) in tmux: what the terminal's line editing hands
// over when a key is pasted or typed ahead, and that nothing of it reaches the shell.
#include <gtest/gtest.h>

#include "sandbox.h"
#include "tmux.h"

namespace e2e {
namespace {

// Once the shell prompts again after `shown`, types a command into it and returns the screen that shows
// the command's output. Typed only after the prompt, so that on a slow build the terminal's echo of it
// cannot come before the prompt.
std::string shellLineAfter(const Tmux& tmux, const std::string& shown) {
    std::string prompted = tmux.waitForScreenWhere(
        [&](const std::string& now) { return now.find(shown + "\n$") != std::string::npos; });
    EXPECT_NE(prompted.find(shown + "\n$"), std::string::npos) << prompted;
    EXPECT_TRUE(tmux.type("echo shell-line-end"));
    EXPECT_TRUE(tmux.keys({"Enter"}));
    return tmux.waitForScreen("\nshell-line-end\n");
}

// A key pasted at the hidden prompt: Linux's line editing keeps 4095 bytes of a line, and what it cut must
// not be stored as the key; a long key that fits is stored whole.
TEST(SecretPromptInAShell, AKeyLongerThanTheTerminalsLineIsRefused) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("the line limit is the POSIX terminal's");
    const std::string refusal = "错误: API Key 超过了终端一行能容纳的长度，未保存";
    for (std::size_t length : {std::size_t{4000}, std::size_t{5000}}) {
        SCOPED_TRACE(length);
        Sandbox box;
        box.writeKey("long", "sk-old-key-1234");
        Tmux tmux(box);
        ASSERT_EQ(tmux.run(tmuxSession(box, 80, {"edit", "long"})).status, 0);
        ASSERT_TRUE(tmux.shows("输入新的 API Key:"));
        ASSERT_TRUE(tmux.waitForMode(echoOffLineMode));
        std::string key = "sk-" + std::string(length - 3, 'k');
        for (std::size_t at = 0; at < key.size(); at += 1000) {
            ASSERT_TRUE(tmux.type(key.substr(at, 1000)));
        }
        ASSERT_TRUE(tmux.keys({"Enter"}));
        std::string end = tmux.waitForScreenWhere([&](const std::string& now) {
            return now.find("已更新") != std::string::npos || now.find(refusal) != std::string::npos;
        });
        if (length < 4095) {
            EXPECT_NE(end.find("分组 'long' 已更新"), std::string::npos) << end;
            EXPECT_EQ(box.readKeyFile("long"), key);
        } else {
            EXPECT_NE(end.find(refusal), std::string::npos) << end;
            EXPECT_EQ(end.find("已更新"), std::string::npos) << end;
            EXPECT_EQ(box.readKeyFile("long"), "sk-old-key-1234");
        }
    }
}

// Several lines pasted at the hidden prompt, under bash and dash: the key is refused as the several words
// it is, the old key stays, and no part of the paste reaches the shell (on its command line in clear, or
// run as a command).
TEST(SecretPromptInAShell, APasteOfSeveralLinesAtTheHiddenPromptIsRefusedAndDropped) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("the paste is the POSIX terminal's");
    const std::string refusal = "错误: API Key 含有空白字符";
    for (const std::string shell : {"bash", "dash"}) {
        for (const std::string paste :
             {"sk-ant-api03-AAAAAAAA\nBBBB-secret-tail", "sk-ant-api03-AAAAAAAA\nBBBB-secret-tail\n"}) {
            SCOPED_TRACE(shell + ": " + paste);
            Sandbox box;
            box.writeKey("keep", "sk-old-key-1234");
            const fs::path pasted = box.root / "paste";
            writeFile(pasted, paste);
            Tmux tmux(box);
            ASSERT_TRUE(tmux.startShell(box, 100, shell));
            ASSERT_EQ(tmux.run({"load-buffer", "-b", "p", pasted.string()}).status, 0);
            ASSERT_TRUE(tmux.runFromShell(box, {"edit", "keep"}, "输入新的 API Key:"));
            ASSERT_TRUE(tmux.waitForMode(echoOffLineMode));
            ASSERT_EQ(tmux.run({"paste-buffer", "-b", "p", "-t", "list"}).status, 0);
            std::string end = tmux.waitForScreenWhere([&](const std::string& now) {
                return now.find("已更新") != std::string::npos || now.find(refusal) != std::string::npos;
            });
            EXPECT_NE(end.find(refusal), std::string::npos) << end;
            EXPECT_EQ(box.readKeyFile("keep"), "sk-old-key-1234");
            // The shell's next line shows what it got.
            std::string after = shellLineAfter(tmux, refusal);
            ASSERT_NE(after.find("\nshell-line-end\n"), std::string::npos) << after;
            EXPECT_EQ(after.find("BBBB"), std::string::npos) << after;
            EXPECT_EQ(after.find("AAAA"), std::string::npos) << after;
        }
    }
}

// Line ends alone behind the key at the hidden prompt, under bash and dash, are no second line: an Enter
// for the list typed ahead at the first run, and a key copied with a CRLF ending (icrnl makes it two line
// ends). The key is taken, the run goes on, and the extra line end is dropped instead of reaching the shell.
TEST(SecretPromptInAShell, AKeyFollowedByLineEndsAloneAtTheHiddenPromptIsTaken) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("the terminal's line editing is POSIX");
    struct Case {
        const char* name;
        bool firstRun;     // else `edit keep`
        const char* sent;  // pasted with tmux, which sends each LF as a CR
        const char* group;
        const char* key;
        const char* next;  // shown once the key is taken
    } cases[] = {
        {"an Enter typed ahead at the first run", true, nullptr, "work", "sk-typed-fast", "选择配置分组"},
        {"a paste with a CRLF ending", false, "sk-pasted-crlf\r\n", "keep", "sk-pasted-crlf",
         "分组 'keep' 已更新"},
        {"a paste ending in a blank line", false, "sk-pasted-blank\n \t\n", "keep", "sk-pasted-blank",
         "分组 'keep' 已更新"},
    };
    const std::string refusal = "错误: API Key 含有空白字符";
    for (const std::string shell : {"bash", "dash"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(shell + ": " + c.name);
            Sandbox box;
            if (!c.firstRun) { box.writeKey("keep", "sk-old-key-1234"); }
            Tmux tmux(box);
            ASSERT_TRUE(tmux.startShell(box, 100, shell));
            std::vector<std::string> args;
            if (!c.firstRun) { args = {"edit", "keep"}; }
            ASSERT_TRUE(tmux.type(commandLine(box, args)));
            ASSERT_TRUE(tmux.keys({"Enter"}));
            if (c.firstRun) {
                ASSERT_TRUE(tmux.shows("输入分组名称:"));
                ASSERT_TRUE(tmux.type(c.group));
                ASSERT_TRUE(tmux.keys({"Enter"}));
            }
            const std::string prompt = c.firstRun ? "输入 API Key:" : "输入新的 API Key:";
            ASSERT_TRUE(tmux.shows(prompt));
            ASSERT_TRUE(tmux.waitForMode(echoOffLineMode));
            if (c.firstRun) {
                // One command: both Enters wait behind the key when it is read.
                ASSERT_TRUE(tmux.keys({c.key, "Enter", "Enter"}));
            } else {
                const fs::path pasted = box.root / "paste";
                writeFile(pasted, c.sent);
                ASSERT_EQ(tmux.run({"load-buffer", "-b", "p", pasted.string()}).status, 0);
                ASSERT_EQ(tmux.run({"paste-buffer", "-b", "p", "-t", "list"}).status, 0);
            }
            std::string end = tmux.waitForScreenWhere([&](const std::string& now) {
                return now.find(c.next) != std::string::npos || now.find(refusal) != std::string::npos;
            });
            EXPECT_NE(end.find(c.next), std::string::npos) << end;
            EXPECT_EQ(end.find(refusal), std::string::npos) << end;
            EXPECT_EQ(box.readKeyFile(c.group), c.key);
            if (c.firstRun) { continue; }  // the list holds the terminal
            std::string after = shellLineAfter(tmux, c.next);
            ASSERT_NE(after.find("\nshell-line-end\n"), std::string::npos) << after;
            EXPECT_NE(after.find(std::string(c.next) + "\n$ echo shell-line-end\n"), std::string::npos)
                << "no line end left for the shell\n"
                << after;
        }
    }
}

}  // namespace
}  // namespace e2e
