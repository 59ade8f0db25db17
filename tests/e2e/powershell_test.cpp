// The program run by name from a real PowerShell, the shell most of its users have: keys piped in, names
// passed through PowerShell's quoting, $LASTEXITCODE, and the prompts in an interactive session, where
// PowerShell sets the terminal's mode itself and edits its own lines with PSReadLine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sandbox.h"
#include "tmux.h"

namespace e2e {
namespace {

// The pwsh the tests run, from VORLAN_PWSH; "" when there is none.
std::string pwsh() {
    const char* path = std::getenv("VORLAN_PWSH");
    return path ? path : "";
}

#define REQUIRE_POWERSHELL()                                                            \
    if (pwsh().empty() || !fs::exists(pwsh())) {                                        \
        GTEST_SKIP() << "PowerShell did not run: no pwsh at VORLAN_PWSH (\"" << pwsh()  \
                     << "\"); configure with -DVORLAN_PWSH=<path of pwsh>";             \
    }                                                                                   \
    SKIP_UNDER_WINE("PowerShell here is the Linux one, which runs the Linux program");  \
    if (!target().runner.empty()) {                                                     \
        GTEST_SKIP() << "PowerShell runs the program by name, not through an emulator"; \
    }

// A PowerShell string literal of `text`, single-quoted, which takes everything as it is but `'`.
std::string quoted(const std::string& text) {
    std::string literal = "'";
    for (char c : text) { literal += c == '\'' ? std::string("''") : std::string(1, c); }
    return literal + "'";
}

// The program as `vorlan` in the sandbox's bin, so that PowerShell finds it by name, as a user runs it.
void installVorlan(const Sandbox& box) {
    fs::create_symlink(fs::absolute(target().vorlan), box.bin / "vorlan");
}

// pwsh installed as a .NET tool starts through a shim that looks for dotnet on PATH: it gets this
// process's PATH, and the session's first command sets the sandbox's.
std::vector<std::string> pwshEnvironment(const Sandbox& box) {
    std::vector<std::string> env;
    for (const std::string& entry : box.options({}).env) {
        if (!entry.starts_with("PATH=")) { env.push_back(entry); }
    }
    const char* path = std::getenv("PATH");
    env.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
    return env;
}

std::string setPath(const Sandbox& box) {
    return "$env:PATH = " + quoted(box.bin.string());
}

// Runs `script` in a non-interactive PowerShell in the sandbox's working directory.
ProcessResult powershell(const Sandbox& box, const std::string& script) {
    const fs::path file = box.root / "case.ps1";
    writeFile(file, setPath(box) + "\n" + script + "\n");
    ProcessOptions options{
        .argv = {pwsh(), "-NoLogo", "-NoProfile", "-NonInteractive", "-File", file.string()},
        .env = pwshEnvironment(box),
        .cwd = box.cwd.string(),
        .closedStdin = true};
    return runProcess(options);
}

// A key piped in by PowerShell, which ends each string it pipes to a program with a line end, from a
// string and from a file read by Get-Content, as Windows editors and Windows PowerShell 5.1 write them.
TEST(PowerShell, AKeyPipedInIsStoredExactly) {
    REQUIRE_POWERSHELL();
    struct Case {
        std::string name, file, line, key;
    } cases[] = {
        {"string", "", "'sk-ant-piped-1' | vorlan add ci", "sk-ant-piped-1"},
        {"variable", "", "$key = 'sk-ant-piped-2'; $key | vorlan add ci", "sk-ant-piped-2"},
        {"file with LF", "sk-ant-file-3\n", "Get-Content key.txt | vorlan add ci", "sk-ant-file-3"},
        {"file with CRLF", "sk-ant-file-4\r\n", "Get-Content key.txt | vorlan add ci", "sk-ant-file-4"},
        {"file without a line end", "sk-ant-file-5", "Get-Content key.txt | vorlan add ci", "sk-ant-file-5"},
        {"UTF-8 file with a mark", "\xEF\xBB\xBFsk-ant-file-6\r\n", "Get-Content key.txt | vorlan add ci",
         "sk-ant-file-6"},
        {"UTF-16 file (Out-File in 5.1)", std::string("\xFF\xFEs\0k\0-\0f\0\r\0\n\0", 14),
         "Get-Content key.txt | vorlan add ci", "sk-f"},
        {"Get-Content -Raw", "sk-ant-file-7\r\n", "Get-Content -Raw key.txt | vorlan add ci",
         "sk-ant-file-7"},
        {"edit", "", "'sk-ant-edited-8' | vorlan edit ci", "sk-ant-edited-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        installVorlan(box);
        box.writeKey("ci", "sk-old-key-0000");
        if (!c.file.empty()) { writeFile(box.cwd / "key.txt", c.file); }
        ProcessResult r = powershell(box, c.line + "; \"status=$LASTEXITCODE\"");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("status=0\n"), std::string::npos) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(box.readKeyFile("ci"), c.key);
    }
}

// Names PowerShell hands over as arguments, each written the ways a user writes it: stored under that
// name, listed, launched with its key, and deleted. Windows PowerShell 5.1 joins the arguments into a
// command line without escaping a `"` (PowerShell 7's 'Legacy' argument passing does the same), so there
// the name needs the `\"` the README gives.
TEST(PowerShell, NamesPassedAsArgumentsArriveByteForByte) {
    REQUIRE_POWERSHELL();
    const std::string legacy = "$PSNativeCommandArgumentPassing = 'Legacy'\n";
    struct Case {
        std::string name;
        std::vector<std::string> spellings;  // PowerShell expressions of the name, after any setting
    } cases[] = {
        {"my work", {"'my work'", "\"my work\"", "my` work", legacy + "'my work'"}},
        {"a\"b", {"'a\"b'", "\"a`\"b\"", "\"a\"\"b\"", legacy + "'a\\\"b'"}},
        {"工作", {"'工作'", "\"工作\"", "工作", legacy + "'工作'"}},
    };
    for (const Case& c : cases) {
        for (const std::string& written : c.spellings) {
            SCOPED_TRACE(written);
            const std::size_t settingEnd = written.rfind('\n') + 1;  // 0 when there is no setting
            const std::string setting = written.substr(0, settingEnd), spelling = written.substr(settingEnd);
            Sandbox box;
            installVorlan(box);
            box.installClaude();
            ProcessResult r = powershell(box, setting + "'sk-ant-name-key' | vorlan add " + spelling +
                                                  "; \"added=$LASTEXITCODE\"\n"
                                                  "vorlan list > listed.txt; \"listed=$LASTEXITCODE\"\n"
                                                  "vorlan " +
                                                  spelling + "; \"launched=$LASTEXITCODE\"");
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_NE(r.out.find("分组 '" + c.name + "' 已添加\nadded=0\n"), std::string::npos) << r.out;
            EXPECT_EQ(filesIn(box.configDir()), std::vector<std::string>{c.name + ".key"});
            EXPECT_EQ(box.readKeyFile(c.name), "sk-ant-name-key");
            // PowerShell decodes what it captures and writes it out again: the name comes back whole.
            EXPECT_EQ(fileText(box.cwd / "listed.txt"), "已配置的分组:\n  - " + c.name + "\n");
            EXPECT_NE(r.out.find("listed=0\n"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("正在使用分组 '" + c.name + "' 启动 Claude...\n"), std::string::npos)
                << r.out;
            EXPECT_NE(r.out.find("launched=0\n"), std::string::npos) << r.out;
            ClaudeLog log = box.claudeLog();
            EXPECT_TRUE(log.ran);
            EXPECT_EQ(log.get("ANTHROPIC_AUTH_TOKEN"), "sk-ant-name-key");
            EXPECT_EQ(log.args.size(), 1u) << "claude starts with no argument of the name's";

            r = powershell(box, setting + "'y' | vorlan delete " + spelling + "; \"deleted=$LASTEXITCODE\"");
            EXPECT_NE(r.out.find("deleted=0\n"), std::string::npos) << r.out << r.err;
            EXPECT_EQ(filesIn(box.configDir()), std::vector<std::string>{});
        }
    }
}

// $LASTEXITCODE, which scripts test, is 0 after every command that did what was asked and 1 after every
// failure, with its one message on standard error and none on standard output.
TEST(PowerShell, LastExitCodeIsZeroAfterSuccessAndOneAfterEachFailure) {
    REQUIRE_POWERSHELL();
    struct Case {
        std::string line;
        int status;
        std::string out, err;  // contained in the output, "" for none on standard error
    } cases[] = {
        {"'sk-ant-new' | vorlan add fresh", 0, "分组 'fresh' 已添加", ""},
        {"'sk-ant-new' | vorlan add ci", 0, "分组 'ci' 已添加", ""},
        {"'sk-ant-new' | vorlan edit ci", 0, "分组 'ci' 已更新", ""},
        {"'y' | vorlan delete ci", 0, "已删除", ""},
        {"'n' | vorlan delete ci", 0, "已取消", ""},
        {"vorlan list", 0, "  - ci", ""},
        {"vorlan version", 0, "vorlan version ", ""},
        {"vorlan help", 0, "vorlan", ""},
        {"vorlan hello", 0, "", ""},
        {"vorlan ci", 0, "正在使用分组 'ci' 启动 Claude...", ""},
        {"vorlan missing", 1, "", "读取配置失败:"},
        {"vorlan 'a/b'", 1, "", "无效"},
        {"'sk-ant-new' | vorlan add list", 1, "", "是保留命令"},
        {"'sk-ant-new' | vorlan add 'a/b'", 1, "", "无效"},
        {"'sk ant' | vorlan add fresh", 1, "", "含有空白字符"},
        {"'sk-ant-new' | vorlan edit missing", 1, "", "不存在"},
        {"'y' | vorlan delete missing", 1, "", "不存在"},
        {"vorlan edit", 1, "", "用法: vorlan edit <group>"},
        {"vorlan delete", 1, "", "用法: vorlan delete <group>"},
        {"vorlan update", 1, "", "npm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Sandbox box;
        installVorlan(box);
        box.installClaude();
        box.writeKey("ci", "sk-ant-old-key");
        // The standard error PowerShell captured, as it decodes it.
        ProcessResult r = powershell(box, c.line + " 2> err.txt; \"status=$LASTEXITCODE\"");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("status=" + std::to_string(c.status) + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        std::string err = fileText(box.cwd / "err.txt");
        if (c.err.empty()) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find(c.err), std::string::npos) << err;
            EXPECT_EQ(r.out.find(c.err), std::string::npos) << r.out;
        }
    }
}

// An interactive PowerShell in tmux with its line editor (PSReadLine), its prompt "PS> " (tmux shows a
// row without its trailing blanks).
testing::AssertionResult startPowerShell(const Tmux& tmux, const Sandbox& box) {
    std::vector<std::string> start{"new-session",  "-d", "-s",         "list", "-x",
                                   "100",          "-y", "24",         "-c",   box.cwd.string(),
                                   "/usr/bin/env", "-i", "TERM=screen"};
    for (const std::string& entry : pwshEnvironment(box)) { start.push_back(entry); }
    start.insert(start.end(), {pwsh(), "-NoLogo", "-NoProfile", "-NoExit", "-Command",
                               setPath(box) + "; Set-PSReadLineOption -PredictionSource None; "
                                              "function prompt { 'PS> ' }"});
    ProcessResult r = tmux.run(start);
    if (r.status != 0) {
        return testing::AssertionFailure() << "tmux new-session: status " << r.status << " " << r.err;
    }
    return tmux.shows("PS>");
}

// PowerShell's own line editing, once the program has ended: a line typed, its start reached with Home
// and completed there, run; its output shows what it read of $LASTEXITCODE.
void expectLineEditingIntact(const Tmux& tmux, int status) {
    ASSERT_TRUE(tmux.type("Output \"line-edited $LASTEXITCODE\""));
    ASSERT_TRUE(tmux.keys({"Home"}));
    ASSERT_TRUE(tmux.type("Write-"));
    ASSERT_TRUE(tmux.keys({"Enter"}));
    EXPECT_TRUE(tmux.shows("PS> Write-Output \"line-edited $LASTEXITCODE\"\nline-edited " +
                           std::to_string(status) + "\n"));
}

// An interactive PowerShell session in tmux, where the program is found by name.
class PowerShellSession : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
        REQUIRE_POWERSHELL();
        installVorlan(box);
        ASSERT_TRUE(startPowerShell(tmux, box));
    }
    // Types `line` at PowerShell's prompt and runs it, until the screen shows `shown`.
    testing::AssertionResult enter(const std::string& line, const std::string& shown) const {
        if (testing::AssertionResult typed = tmux.type(line); !typed) { return typed; }
        if (testing::AssertionResult sent = tmux.keys({"Enter"}); !sent) { return sent; }
        return tmux.shows(shown);
    }

    Sandbox box;
    Tmux tmux{box};
};

// The prompts in a PowerShell session: the name typed at its prompt shows, the key typed at the hidden one
// does not, the key is stored, and PowerShell edits its lines as before.
TEST_F(PowerShellSession, TheHiddenPromptEchoesNothingAndLeavesLineEditingIntact) {
    ASSERT_TRUE(enter("vorlan add", "输入分组名称:"));
    ASSERT_TRUE(tmux.waitForMode(
        [](const termios& mode) { return (mode.c_lflag & ECHO) && (mode.c_lflag & ICANON); }));
    ASSERT_TRUE(tmux.type("work"));
    ASSERT_TRUE(tmux.keys({"Enter"}));
    ASSERT_TRUE(tmux.shows("输入 API Key:"));
    ASSERT_TRUE(tmux.waitForMode(echoOffLineMode));
    ASSERT_TRUE(tmux.type("sk-ant-typed-secret"));
    ASSERT_TRUE(tmux.keys({"Enter"}));
    std::string end = tmux.waitForScreen("分组 'work' 已添加\nPS>");
    EXPECT_NE(end.find("输入分组名称: work\n输入 API Key:\n分组 'work' 已添加\nPS>"), std::string::npos)
        << end;
    EXPECT_EQ(end.find("typed-secret"), std::string::npos) << end;
    EXPECT_EQ(box.readKeyFile("work"), "sk-ant-typed-secret");
    expectLineEditingIntact(tmux, 0);
}

// The interrupt key at the hidden prompt: the program ends with the interrupt, the terminal echoes again
// and PowerShell goes on with its line editing.
TEST_F(PowerShellSession, AnInterruptAtTheHiddenPromptLeavesPowerShellAsItWas) {
    box.writeKey("keep", "sk-ant-old-key-1");
    ASSERT_TRUE(enter("vorlan edit keep", "输入新的 API Key:"));
    ASSERT_TRUE(tmux.waitForMode(echoOffLineMode));
    ASSERT_TRUE(tmux.type("sk-half"));
    ASSERT_TRUE(tmux.keys({"C-c"}));
    std::string end = tmux.waitForScreen("\nPS>");
    EXPECT_EQ(end.find("sk-half"), std::string::npos) << end;
    EXPECT_EQ(box.readKeyFile("keep"), "sk-ant-old-key-1");
    expectLineEditingIntact(tmux, 130);
}

// The selection list in a PowerShell session: its keys move and choose, claude gets the chosen group's
// key, and PowerShell edits its lines as before.
TEST_F(PowerShellSession, TheListTakesItsKeysAndLeavesLineEditingIntact) {
    box.installClaude();
    box.writeKey("alpha", "sk-ant-alpha-key");
    box.writeKey("beta", "sk-ant-beta-key");
    box.writeKey("gamma", "sk-ant-gamma-key");
    ASSERT_TRUE(enter("vorlan", "gamma"));
    ASSERT_TRUE(tmux.waitForKeyMode());
    ASSERT_TRUE(tmux.keys({"Down", "Down", "Up", "Enter"}));
    ASSERT_TRUE(tmux.shows("正在使用分组 'beta' 启动 Claude..."));
    waitForClaudeToEnd(box);
    EXPECT_EQ(box.claudeLog().get("ANTHROPIC_AUTH_TOKEN"), "sk-ant-beta-key");
    expectLineEditingIntact(tmux, 0);
}

// Ctrl-C in the list is one of its keys, not PowerShell's interrupt: the list ends without a choice, no
// claude starts, and PowerShell goes on with $LASTEXITCODE 1.
TEST_F(PowerShellSession, CtrlCInTheListEndsItAndLeavesPowerShellAsItWas) {
    box.installClaude();
    box.writeKey("alpha", "sk-ant-alpha-key");
    ASSERT_TRUE(enter("vorlan", "alpha"));
    ASSERT_TRUE(tmux.waitForKeyMode());
    ASSERT_TRUE(tmux.keys({"C-c"}));
    EXPECT_TRUE(tmux.shows("选择失败: ^C\nPS>"));
    EXPECT_FALSE(box.claudeLog().ran);
    expectLineEditingIntact(tmux, 1);
}

}  // namespace
}  // namespace e2e
