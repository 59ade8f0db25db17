// Dispatching, the fixed texts and launching claude with a named group.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "pseudo_terminal.h"
#include "sandbox.h"

namespace e2e {
namespace {

const std::string kHelp =
    "vorlan - Claude CLI 快速启动器\n"
    "\n使用方法:\n"
    "  vorlan              交互式选择分组并启动\n"
    "  vorlan <group>      使用指定分组启动 Claude\n"
    "\n配置管理:\n"
    "  vorlan add [group]  添加新分组\n"
    "  vorlan edit <group> 编辑分组\n"
    "  vorlan delete <group> 删除分组\n"
    "  vorlan list         列出所有分组\n"
    "\n其他:\n"
    "  vorlan version      显示版本\n"
    "  vorlan update       更新到最新版本\n"
    "  vorlan help         显示此帮助\n";

const std::string kNoClaude = "错误: 未找到 claude 命令，请先安装 Claude CLI\n";

// The system's message for a missing file: strerror on POSIX, Windows' or wine's own text.
bool isMissingFileMessage(const std::string& text) {
    for (const char* m :
         {"No such file or directory", "The system cannot find the file specified.", "File not found.",
          "The system cannot find the path specified.", "Path not found."}) {
        if (text == m) { return true; }
    }
    return false;
}

TEST(Commands, FixedTexts) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"help"}, kHelp},
        {{"help", "extra"}, kHelp},
        {{"version"}, "vorlan version 0.0.7\n"},
        {{"version", "extra"}, "vorlan version 0.0.7\n"},
        {{"hello"}, "Hello from vorlan!\n"},
    };
    Sandbox box;
    for (const Case& c : cases) {
        Outcome r = box.run(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, "") << c.args[0];
    }
}

TEST(Commands, OtherWordsAreGroupNames) {
    Sandbox box;
    box.installClaude();
    for (std::string word : {"-h", "--help", "", "List", "HELP", "Add"}) {
        Outcome r = box.run({word});
        EXPECT_EQ(r.status, 1) << word;
        EXPECT_EQ(r.out, "") << word;
        const std::string prefix = "读取配置失败: open " + box.native(box.keyFile(word)) + ": ";
        ASSERT_TRUE(r.err.starts_with(prefix)) << r.err;
        ASSERT_TRUE(r.err.ends_with("\n"));
        EXPECT_TRUE(isMissingFileMessage(r.err.substr(prefix.size(), r.err.size() - prefix.size() - 1)))
            << r.err;
        EXPECT_FALSE(box.claudeLog().ran);
    }
}

TEST(Launch, ChildGetsTheKeyAndTheFixedSettingsAndNothingElse) {
    Sandbox box;
    box.installClaude();
    box.writeKey("work", " \t sk-ant-123 \r\n");
    box.env["ANTHROPIC_API_KEY"] = "leaked";
    box.env["ANTHROPIC_BASE_URL"] = "https://elsewhere.example/";
    box.env["ANTHROPIC_AUTH_TOKEN"] = "stale";
    box.env["KEEP_ME"] = "yes";
    Outcome r = box.run({"work", "--resume", "x"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "正在使用分组 'work' 启动 Claude...\n");
    EXPECT_EQ(r.err, "");

    ClaudeLog log = box.claudeLog();
    ASSERT_TRUE(log.ran);
    ASSERT_EQ(log.args.size(), 1u) << "arguments after the group name must not reach claude";
    EXPECT_EQ(log.args[0], box.native(box.bin / (box.wine() ? "claude.exe" : "claude")));
    EXPECT_EQ(log.count("ANTHROPIC_API_KEY"), 0);
    EXPECT_EQ(log.count("ANTHROPIC_BASE_URL"), 1);
    EXPECT_EQ(log.get("ANTHROPIC_BASE_URL"), "https://api.anthropic.com/");
    EXPECT_EQ(log.count("ANTHROPIC_AUTH_TOKEN"), 1);
    EXPECT_EQ(log.get("ANTHROPIC_AUTH_TOKEN"), "sk-ant-123");
    EXPECT_EQ(log.get("CLAUDE_CODE_USE_BEDROCK"), "0");
    EXPECT_EQ(log.get("CLAUDE_CODE_DISABLE_TELEMETRY"), "1");
    EXPECT_EQ(log.get("KEEP_ME"), "yes");
    EXPECT_EQ(log.cwd, box.native(box.cwd));

    // The four entries close the program's own environment, in their order (wine appends its own tail).
    auto at = [&](const std::string& name) {
        for (std::size_t i = 0; i < log.env.size(); ++i) {
            if (log.env[i].starts_with(name + "=")) { return static_cast<int>(i); }
        }
        return -1;
    };
    EXPECT_LT(at("KEEP_ME"), at("ANTHROPIC_BASE_URL"));
    EXPECT_EQ(at("ANTHROPIC_AUTH_TOKEN"), at("ANTHROPIC_BASE_URL") + 1);
    EXPECT_EQ(at("CLAUDE_CODE_USE_BEDROCK"), at("ANTHROPIC_BASE_URL") + 2);
    EXPECT_EQ(at("CLAUDE_CODE_DISABLE_TELEMETRY"), at("ANTHROPIC_BASE_URL") + 3);
}

TEST(Launch, VariableNamesCompareByEachPlatformsRules) {
    Sandbox box;
    box.installClaude();
    box.writeKey("work", "k");
    box.env["anthropic_base_url"] = "https://elsewhere.example/";
    box.env["Anthropic_Api_Key"] = "other-case";
    ASSERT_EQ(box.run({"work"}).status, 0);
    ClaudeLog log = box.claudeLog();
    // Windows names ignore letter case (node's process.env too), so there the API key in any case is removed
    // and the inherited base URL gives way to the fixed one.
    EXPECT_EQ(log.count("Anthropic_Api_Key"), box.wine() ? 0 : 1);
    if (!box.wine()) { EXPECT_EQ(log.get("Anthropic_Api_Key"), "other-case"); }
    EXPECT_EQ(log.count("anthropic_base_url"), box.wine() ? 0 : 1);
    EXPECT_EQ(log.get("ANTHROPIC_BASE_URL"), "https://api.anthropic.com/");
}

TEST(Launch, OnlyEntriesThatBeginWithTheApiKeyNameAndAnEqualsSignAreRemoved) {
    struct Entry {
        const char* name;
        const char* value;
        bool kept;
    };
    // Each run is one environment. Windows holds one variable per name whatever its letter case, so there
    // each other spelling goes alone, and is removed like the upper-case one.
    struct Run {
        const char* name;
        std::vector<Entry> entries;
    };
    const Run runs[] = {
        {"names that differ by a byte",
         {{"ANTHROPIC_API_KEY", "leaked", false},
          {"ANTHROPIC_API_KEYX", "longer-name", true},
          {"ANTHROPIC_API_KEY_2", "suffixed", true},
          {"XANTHROPIC_API_KEY", "prefixed", true},
          {"ANTHROPIC_API_KE", "shorter-name", true}}},
        {"an empty value", {{"ANTHROPIC_API_KEY", "", false}}},
        {"another letter case", target().wine
                                    ? std::vector<Entry>{{"anthropic_api_key", "lower-case", false}}
                                    : std::vector<Entry>{{"ANTHROPIC_API_KEY", "leaked", false},
                                                         {"anthropic_api_key", "lower-case", true}}},
        {"mixed letter case", {{"Anthropic_Api_Key", "leaked-parent-key", !target().wine}}},
    };
    for (const auto& [name, entries] : runs) {
        SCOPED_TRACE(name);
        Sandbox box;
        box.installClaude();
        box.writeKey("work", "k");
        for (const Entry& e : entries) { box.env[e.name] = e.value; }
        ASSERT_EQ(box.run({"work"}).status, 0);
        ClaudeLog log = box.claudeLog();
        ASSERT_TRUE(log.ran);
        for (const Entry& e : entries) {
            EXPECT_EQ(log.count(e.name), e.kept ? 1 : 0) << e.name;
            if (e.kept) { EXPECT_EQ(log.get(e.name), e.value) << e.name; }
        }
    }
}

TEST(Launch, ExitsZeroWhateverTheChildReturnsAndWithAnEmptyKey) {
    Sandbox box;
    box.installClaude();
    box.writeKey("work", "\n");
    box.env["FAKE_CLAUDE_STATUS"] = "3";
    Outcome r = box.run({"work"});
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(box.claudeLog().ran);
    EXPECT_EQ(box.claudeLog().get("ANTHROPIC_AUTH_TOKEN"), "");
}

TEST(Launch, WithoutClaudeOnThePath) {
    Sandbox box;
    box.writeKey("work", "k");
    Outcome r = box.run({"work"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "正在使用分组 'work' 启动 Claude...\n");
    EXPECT_EQ(r.err, kNoClaude);

    box.env["PATH"] = std::nullopt;
    r = box.run({"work"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kNoClaude);
}

TEST(Launch, ClaudeReachedThroughTheCurrentDirectoryIsRefused) {
    Sandbox box;
    box.writeKey("work", "k");
    box.installClaude(box.cwd);
    // POSIX: an empty PATH entry means the current directory; Windows also looks there first.
    box.env["PATH"] = box.wine() ? box.native(box.bin) : ":" + box.native(box.bin);
    Outcome r = box.run({"work"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kNoClaude);
    EXPECT_FALSE(box.claudeLog().ran);

    box.env["PATH"] = ".";
    r = box.run({"work"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kNoClaude);

    // The same file named by an absolute PATH entry is fine.
    box.env["PATH"] = box.native(box.cwd);
    r = box.run({"work"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(box.claudeLog().ran);
}

TEST(Launch, AKeyThatCannotBeHandedOverIsReported) {
    Sandbox box;
    box.installClaude();
    // NUL bytes in a key file, which no environment can carry: UTF-16 that lost its mark. Reading the key
    // refuses them, naming the file and the likely cause.
    box.writeKey("work", std::string("s\0k\0", 4));
    Outcome r = box.run({"work"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "读取配置失败: read " + box.native(box.keyFile("work")) +
                  ": holds a NUL byte at byte 1 (UTF-16 without a byte-order mark, or a file filled with "
                  "zeros?)\n");
    EXPECT_FALSE(box.claudeLog().ran);
}

// What vorlan reads from its environment goes to claude unit for unit, an unpaired surrogate included.
TEST(Launch, EnvironmentEntriesReachClaudeUnchanged) {
    Sandbox box;
    if (!box.wine()) { GTEST_SKIP() << "Windows environments are UTF-16"; }
    box.installClaude();
    box.writeKey("work", "k");
    struct Case {
        std::string name, units, logged;
    } cases[] = {
        {"LONE_HIGH", "utf16:0061d800", "a\xED\xA0\x80"},
        {"LONE_LOW", "utf16:dc00007a", "\xED\xB0\x80z"},
        {"PAIR", "utf16:d83dde00", "\xF0\x9F\x98\x80"},
        {"REVERSED", "utf16:dc00d800", "\xED\xB0\x80\xED\xA0\x80"},
        {"REPLACEMENT", "utf16:0061fffd", "a\xEF\xBF\xBD"},
        {"CHINESE", "utf16:540d5b57", "\xE5\x90\x8D\xE5\xAD\x97"},
    };
    for (const Case& c : cases) { box.env[c.name] = c.units; }
    ASSERT_EQ(box.run({"work"}).status, 0);
    ClaudeLog log = box.claudeLog();
    for (const Case& c : cases) { EXPECT_EQ(log.get(c.name), c.logged) << c.name; }
}

TEST(Launch, ConsoleTextIsShownAsUnicode) {
    Sandbox box;
    // On a terminal wine gives the program a console, where text must be written as UTF-16 to show
    // correctly whatever the console's code page.
    Pty term(box.options({"help"}));
    EXPECT_EQ(term.wait(), 0);
    EXPECT_NE(term.output().find("vorlan - Claude CLI 快速启动器"), std::string::npos) << term.output();
    EXPECT_NE(term.output().find("  vorlan delete <group> 删除分组"), std::string::npos) << term.output();
}

// With no home from the environment, nor on POSIX from the password database (no entry for the user).
TEST(Launch, NoHomeMeansTheWorkingDirectory) {
    Sandbox box;
    box.installClaude();
    box.env[box.wine() ? "USERPROFILE" : "HOME"] = std::nullopt;
    fs::create_directories(box.cwd / ".vorlan");
    writeFile(box.cwd / ".vorlan" / "work.key", "relative-key");
    ProcessOptions options = box.options({"work"});
    if (!box.wine()) {
        writeFile(box.root / "passwd", "other:x:1000:1000::/nonexistent:/bin/sh\n");
        if (std::string why = withPasswordDatabase(options, box.root / "passwd"); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    ProcessResult r = runProcess(options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(box.claudeLog().get("ANTHROPIC_AUTH_TOKEN"), "relative-key");
}

TEST(Launch, ExeIsPreferredToCmdAndABatchScriptRuns) {
    Sandbox box;
    if (!box.wine()) { GTEST_SKIP() << "Windows executable search"; }
    box.writeKey("work", "k");
    box.installClaudeCmd();
    Outcome r = box.run({"work"});
    EXPECT_EQ(r.status, 0) << r.err;
    ClaudeLog viaCmd = box.claudeLog();
    ASSERT_TRUE(viaCmd.ran);
    EXPECT_EQ(viaCmd.get("ANTHROPIC_AUTH_TOKEN"), "k");
    EXPECT_EQ(viaCmd.args[0], box.native(box.root / "real" / "claude.exe"));

    fs::remove(box.log);
    box.installClaude();  // claude.exe beside claude.cmd
    ASSERT_EQ(box.run({"work"}).status, 0);
    EXPECT_EQ(box.claudeLog().args.at(0), box.native(box.bin / "claude.exe"));
}

TEST(Launch, ABatchScriptRunsWhateverItsDirectoryIsCalled) {
    Sandbox box;
    if (!box.wine()) { GTEST_SKIP() << "Windows batch files"; }
    box.writeKey("work", "k");
    // cmd.exe reads the script's command line: & ^ ( ) in its path must not become cmd.exe syntax.
    for (const char* dir : {"R&D/bin", "a^b", "x(86)y", "plain"}) {
        fs::path scripts = box.root / dir;
        fs::create_directories(scripts);
        box.installClaudeCmd(scripts);
        box.env["PATH"] = box.native(scripts);
        fs::remove(box.log);
        Outcome r = box.run({"work"});
        EXPECT_EQ(r.status, 0) << dir;
        EXPECT_EQ(r.err, "") << dir;
        ClaudeLog log = box.claudeLog();
        EXPECT_EQ(log.args.size(), 1u) << dir << ": claude must run exactly once";
        EXPECT_EQ(log.get("ANTHROPIC_AUTH_TOKEN"), "k") << dir;
    }
}

TEST(Launch, ABatchScriptWhosePathCmdWouldExpandStartsByItsShortPathOrFails) {
    Sandbox box;
    if (!box.wine()) { GTEST_SKIP() << "Windows batch files"; }
    box.writeKey("work", "k");
    // cmd.exe may put a value in place of %NAME% in the script's path, and then finds no script. A longer
    // name has a short one without it (TOOL~XYZ); one that is a short name already keeps its percent signs,
    // and nothing can start it.
    struct Case {
        std::string dir, variable;  // the variable the refusal names; "" where claude starts
    } cases[] = {
        {"tools%PATH%folder", ""},
        {"v%fake_claude_log%", ""},
        {"p%PATH%q", "PATH"},
        {"%path%", "path"},
        {"%UNSET%", "UNSET"},  // whatever the environment holds
        // cmd.exe's own variables, which no environment holds.
        {"c%CD%d", "CD"},
        {"r%RANDOM%r", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        fs::path scripts = box.root / c.dir;
        fs::create_directories(scripts);
        box.installClaudeCmd(scripts);
        box.env["PATH"] = box.native(scripts);
        fs::remove(box.log);
        Outcome r = box.run({"work"});
        ClaudeLog log = box.claudeLog();
        if (c.variable.empty()) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(log.args.size(), 1u) << "claude must run exactly once";
            EXPECT_EQ(log.get("ANTHROPIC_AUTH_TOKEN"), "k");
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "正在使用分组 'work' 启动 Claude...\n");
        EXPECT_EQ(r.err, "启动 claude 失败: fork/exec " + box.native(scripts / "claude.cmd") +
                             ": cmd.exe would read %" + c.variable +
                             "% in this path as the variable's value; rename the folder\n");
        EXPECT_FALSE(log.ran);
    }
}

TEST(Launch, AProgramWindowsCannotRunIsNamedInTheFailure) {
    Sandbox box;
    if (!box.wine()) { GTEST_SKIP() << "Windows system messages"; }
    box.writeKey("work", "k");
    writeFile(box.bin / "claude.exe", "");  // a download cut short
    Outcome r = box.run({"work"});
    EXPECT_EQ(r.status, 1);
    const std::string claude = box.native(box.bin / "claude.exe");
    // wine's text, and Windows' own.
    EXPECT_TRUE(r.err == "启动 claude 失败: fork/exec " + claude + ": Bad EXE format for " + claude + ".\n" ||
                r.err == "启动 claude 失败: fork/exec " + claude + ": " + claude +
                             " is not a valid Win32 application.\n")
        << r.err;
}

TEST(Launch, TheConsoleInterruptMeantForClaudeDoesNotEndTheLauncher) {
    Sandbox box;
    if (box.wine()) { GTEST_SKIP() << "wine does not deliver console interrupts to a process group"; }
    box.installClaude();
    box.writeKey("work", "k");
    for (bool childSurvives : {true, false}) {
        fs::remove(box.log);
        box.env["FAKE_CLAUDE_SLEEP_MS"] = "600";
        box.env["FAKE_CLAUDE_IGNORE_INT"] = childSurvives ? "1" : "0";
        fs::path ready = box.root / "claude.ready";
        fs::remove(ready);
        box.env["FAKE_CLAUDE_READY"] = box.native(ready);
        ProcessOptions options = box.options({"work"});
        options.afterMs = 0;
        options.after = [&](int pgid) {
            // Once the child is asleep, as a terminal does on Ctrl-C.
            for (int i = 0; i < 6000 && !fs::exists(ready); ++i) { usleep(5000); }
            kill(-pgid, SIGINT);
        };
        ProcessResult r = runProcess(options);
        // A child ended by the interrupt ends the launcher by it too, once it has waited for the child.
        EXPECT_EQ(r.status, childSurvives ? 0 : 128 + SIGINT) << "child survives: " << childSurvives;
        EXPECT_EQ(r.err, "");
        // A surviving child finished its work while the launcher kept waiting.
        EXPECT_EQ(box.claudeLog().ran, childSurvives);
    }
}

}  // namespace
}  // namespace e2e
