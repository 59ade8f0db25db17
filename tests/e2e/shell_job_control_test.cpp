// The list and the prompts as jobs of a real shell (bash, dash) in tmux: stopped with Ctrl-Z and brought
// back with `fg`, started in the background, ended while stopped, the terminal's mode changed meanwhile.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "list_frames.h"
#include "sandbox.h"
#include "tmux.h"

namespace e2e {
namespace {

// Types into bash a background job that writes its process id to `pidFile` and, after a pause, runs the
// program with `args` through `runner` (a command that ends by running its arguments); once the program
// has stopped, as it must when it would touch the terminal (not while it still sleeps), brings it back
// with `fg`.
void startInBackground(const Tmux& tmux, const Sandbox& box, const fs::path& pidFile,
                       const std::vector<std::string>& args, const std::string& runner = "") {
    fs::remove(pidFile);
    std::string job = "(echo $BASHPID >" + pidFile.string() + "; /bin/sleep 0.5; exec " + runner +
                      commandLine(box, args) + ") &";
    ASSERT_TRUE(tmux.type(job));
    ASSERT_TRUE(tmux.keys({"Enter"}));
    ASSERT_TRUE(waitUntilStopped(pidFile)) << "stopped in the background\n" << tmux.screen();
    ASSERT_TRUE(tmux.keys({"fg", "Enter"}));
}

// Until the process `pid` has taken the signal `sig` sent to it and waits for input again: the signal is
// no longer pending once it is delivered, which takes the process out of its wait, and the wait it is
// back in after that is the one that follows acting on the signal.
bool actedOnTheSignal(const std::string& pid, int sig) {
    auto pending = [&](const std::string& status) {
        for (const char* field : {"SigPnd:\t", "ShdPnd:\t"}) {
            std::size_t at = status.find(field);
            if (at == std::string::npos) { return true; }
            if ((std::strtoull(status.c_str() + at + 8, nullptr, 16) >> (sig - 1)) & 1) { return true; }
        }
        return false;
    };
    bool delivered = false;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < deadline;) {
        delivered = delivered || !pending(fileText("/proc/" + pid + "/status"));
        if (delivered && fileText("/proc/" + pid + "/wchan").find("poll") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// `add bgk` brought back with `fg`: its key prompt has the line mode bash gives a foreground program, so
// Enter ends the line, and the key is stored.
void expectTheKeyTakenAfterFg(const Tmux& tmux, const Sandbox& box) {
    ASSERT_TRUE(tmux.waitForMode(echoOffLineMode, 15000)) << "the line mode bash gives a foreground program";
    ASSERT_TRUE(tmux.type("sk-bg-key"));
    ASSERT_TRUE(tmux.keys({"Enter"}));
    std::string added = tmux.waitForScreen("分组 'bgk' 已添加");
    EXPECT_NE(added.find("分组 'bgk' 已添加"), std::string::npos) << added;
    EXPECT_EQ(box.readKeyFile("bgk"), "sk-bg-key");
}

// Ctrl-Z in the list run from bash, then `fg`: the shell gets a visible cursor and automatic wrap (which the
// list turns off for a line wider than the pane), and after `fg` the list takes keys again.
TEST(ShellJobControl, CtrlZThenFgInAShell) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("job control is POSIX");
    Sandbox box;
    box.installClaude();
    const std::string longName = "a-very-long-group-name-that-is-wider-than-the-terminal-window";
    writeGroups(box, {longName, "b"});
    Tmux tmux(box);
    ASSERT_TRUE(tmux.startShell(box, 40));
    ASSERT_TRUE(tmux.runFromShell(box, {}, "选择配置分组"));
    EXPECT_EQ(tmux.format("#{cursor_flag} #{wrap_flag}"), "0 0");

    ASSERT_TRUE(tmux.keys({"C-z"}));
    std::string stopped = tmux.waitForScreen("Stopped");
    ASSERT_NE(stopped.find("Stopped"), std::string::npos) << stopped;
    EXPECT_EQ(stopped.find("选择配置分组"), std::string::npos) << "the list's area is cleared\n" << stopped;
    EXPECT_EQ(tmux.format("#{cursor_flag} #{wrap_flag}"), "1 1");

    ASSERT_TRUE(tmux.keys({"fg", "Enter"}));
    ASSERT_TRUE(tmux.shows("选择配置分组"));
    EXPECT_EQ(tmux.format("#{cursor_flag} #{wrap_flag}"), "0 0");
    ASSERT_TRUE(tmux.keys({"Down", "Enter"}));
    std::string launched = tmux.waitForScreen("正在使用分组 'b' 启动 Claude...");
    EXPECT_NE(launched.find("v b\n正在使用分组 'b' 启动 Claude..."), std::string::npos) << launched;
    waitForClaudeToEnd(box);
    expectLaunchedWith(box, "b");
}

// A prompt of the program run from a shell in a sandbox that holds the group "keep": the screen shows
// `prompt` (without its trailing blank) while it waits there, with echo off when `hidden`.
struct ShellPrompt {
    const char* name;
    std::vector<std::string> args;
    std::string prompt;
    bool hidden;
};
const ShellPrompt kHiddenKey{"the hidden key", {"edit", "keep"}, "输入新的 API Key:", true};
const ShellPrompt kNewName{"the name at add", {"add"}, "输入分组名称:", false};
const ShellPrompt kDeleteQuestion{
    "the delete question", {"delete", "keep"}, "确定删除分组 'keep'? (y/N):", false};

// Ctrl-Z at a prompt, then `fg`, under bash and dash: the prompt is asked again on a new line and the answer
// is read from the start, so nothing typed before the stop gets in and an Enter at once is seen to answer
// the new prompt; the old key stays until that Enter.
TEST(ShellJobControl, AStopAtAPromptAsksAgainAfterFg) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("job control is POSIX");
    struct Case {
        ShellPrompt at;
        std::string half, answer, done;
        std::string group, key;  // the key file's content once done
    } cases[] = {
        {kHiddenKey, "sk-par", "sk-whole-key-5678", "分组 'keep' 已更新", "keep", "sk-whole-key-5678"},
        {kHiddenKey, "sk-new-key-5678", "", "分组 'keep' 已更新", "keep", ""},
        {kNewName, "hal", "named", "输入 API Key:", "keep", "sk-old-key-1234"},
        {kDeleteQuestion, "y", "", "已取消", "keep", "sk-old-key-1234"},
    };
    for (const std::string shell : {"bash", "dash"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(shell + ": " + c.at.name + " after typing " + c.half);
            Sandbox box;
            box.writeKey("keep", "sk-old-key-1234");
            Tmux tmux(box);
            ASSERT_TRUE(tmux.startShell(box, 100, shell));
            ASSERT_TRUE(
                tmux.stopAt(box, c.at.args, c.at.prompt, c.half, c.at.hidden ? echoOffLineMode : nullptr));

            ASSERT_TRUE(tmux.keys({"fg", "Enter"}));
            auto askedAgain = [&](const std::string& now) {
                std::size_t fg = now.find("$ fg\n");
                return fg != std::string::npos &&
                       now.find("\n" + c.at.prompt + "\n", fg) != std::string::npos;
            };
            std::string again = tmux.waitForScreenWhere(askedAgain);
            ASSERT_TRUE(askedAgain(again)) << "the prompt on a line of its own after fg\n" << again;
            if (c.at.hidden) { ASSERT_TRUE(tmux.waitForMode(echoOffLineMode)); }
            EXPECT_EQ(box.readKeyFile("keep"), "sk-old-key-1234") << "changed before the Enter";
            ASSERT_TRUE(tmux.type(c.answer));
            ASSERT_TRUE(tmux.keys({"Enter"}));
            std::string done = tmux.waitForScreenWhere([&](const std::string& now) {
                return now.find(c.done, now.find("$ fg\n")) != std::string::npos;
            });
            ASSERT_NE(done.find(c.done, done.find("$ fg\n")), std::string::npos) << done;
            if (c.at.args[0] == "add") {
                ASSERT_TRUE(tmux.waitForMode(echoOffLineMode));
                ASSERT_TRUE(tmux.type("sk-named-key"));
                ASSERT_TRUE(tmux.keys({"Enter"}));
                std::string added = tmux.waitForScreen("分组 'named' 已添加");
                EXPECT_NE(added.find("分组 'named' 已添加"), std::string::npos) << added;
                EXPECT_EQ(box.readKeyFile("named"), "sk-named-key");
            }
            EXPECT_EQ(box.readKeyFile(c.group), c.key);
            if (c.at.hidden) { EXPECT_EQ(done.find(c.half), std::string::npos) << done; }
        }
    }
}

// A continue that no stop came before (SIGCONT from outside) leaves the terminal as it was: what was typed
// of the answer is still the terminal's line, and is kept, and the prompt is not asked again.
TEST(ShellJobControl, AContinueWithoutAStopKeepsWhatWasTyped) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("job control is POSIX");
    for (const std::string shell : {"bash", "dash"}) {
        for (const ShellPrompt& at : {kHiddenKey, kNewName}) {
            SCOPED_TRACE(shell + ": " + at.name);
            Sandbox box;
            box.writeKey("keep", "sk-old-key-1234");
            Tmux tmux(box);
            ASSERT_TRUE(tmux.startShell(box, 100, shell));
            ASSERT_TRUE(tmux.runFromShell(box, at.args, at.prompt));
            if (at.hidden) { ASSERT_TRUE(tmux.waitForMode(echoOffLineMode)); }
            ASSERT_TRUE(tmux.waitUntilForegroundCatches(SIGCONT));
            ASSERT_TRUE(tmux.type("sk-ab"));
            std::string job = tmux.foregroundGroup();
            ASSERT_FALSE(job.empty());
            ASSERT_EQ(kill(-std::stoi(job), SIGCONT), 0);
            ASSERT_TRUE(actedOnTheSignal(job, SIGCONT)) << tmux.screen();
            ASSERT_TRUE(tmux.type("cd"));
            ASSERT_TRUE(tmux.keys({"Enter"}));
            // What follows the answer: the key stored, or the key's prompt after the name.
            const std::string next = at.hidden ? "分组 'keep' 已更新" : "输入 API Key:";
            std::string done = tmux.waitForScreen(next);
            ASSERT_NE(done.find(next), std::string::npos) << done;
            std::size_t first = done.find(at.prompt);
            EXPECT_EQ(done.find(at.prompt, first + 1), std::string::npos) << "asked again\n" << done;
            if (at.hidden) {
                EXPECT_EQ(box.readKeyFile("keep"), "sk-abcd");
            } else {
                EXPECT_NE(done.find(at.prompt + " sk-abcd\n"), std::string::npos) << done;
            }
        }
    }
}

// Started in the background from bash, whose line editor holds the terminal raw meanwhile, and brought
// back with `fg`: the mode is read once the program has the terminal, so the prompt takes its line with
// Enter, and claude gets the mode bash gives any foreground program.
TEST(ShellJobControl, StartedInTheBackgroundOfBashTheModeIsReadAfterFg) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("job control is POSIX");
    Sandbox box;
    const fs::path pidFile = box.root / "job.pid", claudeMode = box.root / "claude-mode";
    installModeRecordingClaude(box, claudeMode);
    box.writeKey("a", "key-a");
    box.writeKey("b", "key-b");
    // Each a case of its own: a failed assertion ends only its case.
    [&] {
        SCOPED_TRACE("add");
        Tmux tmux(box);
        ASSERT_TRUE(tmux.startShell(box, 100));
        startInBackground(tmux, box, pidFile, {"add", "bgk"});
        auto askedAfterFg = [&](const std::string& now) {
            std::size_t fg = now.find("fg\n");  // typed after the prompt the background job wrote
            return fg != std::string::npos && now.find("\n输入 API Key:\n", fg) != std::string::npos;
        };
        std::string asked = tmux.waitForScreenWhere(askedAfterFg);
        EXPECT_TRUE(askedAfterFg(asked)) << "the prompt again after fg\n" << asked;
        expectTheKeyTakenAfterFg(tmux, box);
    }();
    [&] {
        SCOPED_TRACE("the list");
        Tmux tmux(box);
        ASSERT_TRUE(tmux.startShell(box, 100));
        startInBackground(tmux, box, pidFile, {});
        ASSERT_TRUE(tmux.shows("选择配置分组"));
        ASSERT_TRUE(tmux.waitForKeyMode());
        ASSERT_TRUE(tmux.keys({"Down", "Enter"}));
        const std::string mode = waitForFile(claudeMode);
        const std::set<std::string> flags = sttyWords(mode);
        for (const char* wanted : {"icanon", "echo", "icrnl"}) {
            EXPECT_TRUE(flags.count(wanted)) << wanted << " for claude: " << mode;
        }
    }();
}

// The user changes the terminal's mode while the program is stopped, under bash and dash: after `fg` the
// prompt and the list take the mode as it is now, and leave it so (for claude too), instead of putting
// back the one they read at the start.
TEST(ShellJobControl, AModeChangedWhileStoppedIsKept) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("job control is POSIX");
    auto changed = [](const termios& mode) { return mode.c_cc[VERASE] == 8 && !(mode.c_iflag & IXON); };
    for (const std::string shell : {"bash", "dash"}) {
        for (bool list : {false, true}) {
            SCOPED_TRACE(shell + (list ? ": the list" : ": the hidden prompt"));
            Sandbox box;
            const fs::path claudeMode = box.root / "claude-mode";
            installModeRecordingClaude(box, claudeMode);
            box.writeKey("keep", "sk-old-key-1234");
            Tmux tmux(box);
            ASSERT_TRUE(tmux.startShell(box, 100, shell));
            ASSERT_TRUE(tmux.waitForMode([](const termios& mode) { return mode.c_cc[VERASE] == 0x7f; }));
            std::vector<std::string> args;
            if (!list) { args = {"edit", "keep"}; }
            ASSERT_TRUE(
                tmux.stopAt(box, args, list ? "选择配置分组" : "输入新的 API Key:", list ? "" : "sk-ty"));
            ASSERT_TRUE(tmux.type("/bin/stty erase '^H' -ixon"));
            ASSERT_TRUE(tmux.keys({"Enter"}));
            ASSERT_TRUE(tmux.keys({"fg", "Enter"}));
            if (list) {
                ASSERT_TRUE(tmux.waitForKeyMode());
                ASSERT_TRUE(tmux.keys({"Enter"}));
                std::set<std::string> words = sttyWords(waitForFile(claudeMode));
                EXPECT_TRUE(words.count("^H") && words.count("-ixon"))
                    << "for claude: " << fileText(claudeMode);
                continue;
            }
            ASSERT_TRUE(tmux.waitForMode([&](const termios& mode) {
                return echoOffLineMode(mode) && changed(mode);
            })) << "the hidden prompt's mode made from the changed one\n"
                << tmux.screen();
            ASSERT_TRUE(tmux.type("sk-new-key"));
            ASSERT_TRUE(tmux.keys({"Enter"}));
            std::string done = tmux.waitForScreen("分组 'keep' 已更新");
            ASSERT_NE(done.find("分组 'keep' 已更新"), std::string::npos) << done;
            EXPECT_EQ(box.readKeyFile("keep"), "sk-new-key");
            EXPECT_TRUE(tmux.waitForMode(changed, 5000)) << "the changed mode left to the shell";
        }
    }
}

// A stopped program ended by `kill %1` in bash (which continues it to take the signal) or by SIGTERM and
// SIGCONT from outside, while bash's line editor holds the terminal: the program gave the terminal back
// at the stop, and must not now put its mode over the line editor's, nor drop what was typed to bash.
TEST(ShellJobControl, AStoppedProgramEndedBySigtermLeavesTheShellsTerminalAlone) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("job control is POSIX");
    // Bash's line editor at its prompt: characters one by one, unechoed, Enter as it comes.
    auto lineEditor = [](const termios& mode) {
        return !(mode.c_lflag & (ICANON | ECHO)) && !(mode.c_iflag & ICRNL);
    };
    for (bool list : {false, true}) {
        for (bool fromOutside : {false, true}) {
            SCOPED_TRACE(std::string(list ? "the list" : "the hidden prompt") +
                         (fromOutside ? ", TERM and CONT from outside" : ", kill %1"));
            Sandbox box;
            box.installClaude();
            box.writeKey("keep", "sk-old-key-1234");
            Tmux tmux(box);
            ASSERT_TRUE(tmux.startShell(box, 100));
            std::vector<std::string> args;
            if (!list) { args = {"edit", "keep"}; }
            ASSERT_TRUE(
                tmux.stopAt(box, args, list ? "选择配置分组" : "输入新的 API Key:", list ? "" : "sk-half"));
            ASSERT_TRUE(tmux.type("jobs -p"));
            ASSERT_TRUE(tmux.keys({"Enter"}));
            std::string jobs = tmux.waitForScreenWhere([](const std::string& now) {
                std::size_t at = now.find("$ jobs -p\n");
                return at != std::string::npos && now.find("\n$", at + 1) != std::string::npos;
            });
            std::size_t at = jobs.find("$ jobs -p\n");
            ASSERT_NE(at, std::string::npos) << jobs;
            pid_t pid = std::atoi(jobs.c_str() + at + 10);
            ASSERT_GT(pid, 1) << jobs;
            ASSERT_TRUE(tmux.waitForMode(lineEditor)) << "bash at its prompt";
            if (fromOutside) {
                // Typed to bash before the end, for its line.
                ASSERT_TRUE(tmux.type("echo typed"));
                ASSERT_TRUE(tmux.shows("$ echo typed"));
                ASSERT_EQ(kill(pid, SIGTERM), 0);
                ASSERT_EQ(kill(pid, SIGCONT), 0);
            } else {
                ASSERT_TRUE(tmux.type("kill %1"));
                ASSERT_TRUE(tmux.keys({"Enter"}));
            }
            // Ended, and reaped or about to be: whatever it did to the terminal is done. Being reaped, it
            // shows a moment as X (dead) after Z.
            std::string stat;
            auto gone = [&] {
                stat = fileText("/proc/" + std::to_string(pid) + "/stat");
                std::size_t end = stat.rfind(") ");
                return end == std::string::npos || stat.substr(end + 2, 1) == "Z" ||
                       stat.substr(end + 2, 1) == "X";
            };
            for (int i = 0; i < 600 && !gone(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            ASSERT_TRUE(gone()) << stat;
            EXPECT_TRUE(tmux.waitForMode(lineEditor, 3000)) << "bash's line editor keeps its mode";
            EXPECT_EQ(tmux.format("#{cursor_flag} #{wrap_flag}"), "1 1");
            // Arrow keys still edit bash's line instead of showing as ^[[D.
            if (!fromOutside) { ASSERT_TRUE(tmux.type("echo typed")); }
            ASSERT_TRUE(tmux.keys({"Left"}));
            ASSERT_TRUE(tmux.type("X"));
            ASSERT_TRUE(tmux.keys({"Enter"}));
            std::string after = tmux.waitForScreen("\ntypeXd\n");
            EXPECT_NE(after.find("\ntypeXd\n"), std::string::npos) << after;
            EXPECT_EQ(after.find("^["), std::string::npos) << after;
            EXPECT_EQ(box.readKeyFile("keep"), "sk-old-key-1234");
        }
    }
}

// Started in the background of bash by a parent that hands job control's signals over blocked: the
// program still stops until `fg`, and then reads the mode bash gives a foreground program, so Enter ends
// the line; what it was given blocked stays blocked for claude.
TEST(ShellJobControl, StartedInTheBackgroundWithStopSignalsBlockedItStillWaitsForFg) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    ASSERT_TRUE(fs::exists("/usr/bin/python3")) << "python3 is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("job control is POSIX");
    struct Case {
        const char* blocked;      // Python's names of the signals blocked
        unsigned long long mask;  // their bits in /proc's SigBlk
    } cases[] = {
        {"signal.SIGTTOU", 1ULL << (SIGTTOU - 1)},
        {"signal.SIGTTOU,signal.SIGTTIN,signal.SIGTSTP,signal.SIGCONT",
         1ULL << (SIGTTOU - 1) | 1ULL << (SIGTTIN - 1) | 1ULL << (SIGTSTP - 1) | 1ULL << (SIGCONT - 1)},
    };
    for (const Case& c : cases) {
        for (bool list : {false, true}) {
            SCOPED_TRACE(std::string(c.blocked) + (list ? ", the list" : ", add"));
            Sandbox box;
            const fs::path pidFile = box.root / "job.pid", claudeMask = box.root / "claude-mask";
            // Not a shell, which would clear the mask it was given.
            writeFile(box.bin / "claude",
                      "#!/usr/bin/python3\nimport os\nblocked = [line for line in "
                      "open('/proc/self/status') if line.startswith('SigBlk')][0]\nopen('" +
                          claudeMask.string() + ".part', 'w').write(blocked)\nos.rename('" +
                          claudeMask.string() + ".part', '" + claudeMask.string() + "')\n");
            fs::permissions(box.bin / "claude", fs::perms::owner_all);
            box.writeKey("a", "key-a");
            Tmux tmux(box);
            ASSERT_TRUE(tmux.startShell(box, 100));
            std::string blocker =
                "/usr/bin/python3 -c 'import signal,os,sys; signal.pthread_sigmask(signal.SIG_BLOCK,{" +
                std::string(c.blocked) + "}); os.execv(sys.argv[1],sys.argv[1:])' ";
            ASSERT_NO_FATAL_FAILURE(startInBackground(
                tmux, box, pidFile,
                list ? std::vector<std::string>{} : std::vector<std::string>{"add", "bgk"}, blocker));
            if (list) {
                ASSERT_TRUE(tmux.shows("选择配置分组"));
                ASSERT_TRUE(tmux.waitForKeyMode());
                ASSERT_TRUE(tmux.keys({"Enter"}));
                std::string mask = waitForFile(claudeMask);
                std::size_t tab = mask.find('\t');
                ASSERT_NE(tab, std::string::npos) << mask;
                EXPECT_EQ(std::strtoull(mask.c_str() + tab + 1, nullptr, 16) & c.mask, c.mask)
                    << "claude gets the mask as given: " << mask;
                continue;
            }
            expectTheKeyTakenAfterFg(tmux, box);
        }
    }
}

// A signal that ends the program in the list (`kill -ABRT`, a fault, a real-time signal from a process
// manager), under bash, zsh and dash: the shell gets a visible cursor, automatic wrap and, under dash,
// which puts nothing back itself, the line mode it had.
TEST(ShellJobControl, ASignalThatEndsTheListLeavesTheShellsTerminalWhole) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("POSIX signals");
    for (const std::string shell : {"bash", "zsh", "dash"}) {
        for (int sig : {SIGABRT, SIGSEGV, SIGXCPU, SIGRTMIN}) {
            SCOPED_TRACE(shell + ": " + strsignal(sig));
            Sandbox box;
            if (!box.receives(sig)) { continue; }
            box.installClaude();
            // Wider than the pane, so that the list turns wrap off.
            writeGroups(box, {"a-very-long-group-name-that-is-wider-than-the-terminal-window", "b"});
            Tmux tmux(box);
            ASSERT_TRUE(tmux.startShell(box, 40, shell));
            ASSERT_TRUE(tmux.type("ulimit -c 0"));
            ASSERT_TRUE(tmux.keys({"Enter"}));
            ASSERT_TRUE(tmux.runFromShell(box, {}, "选择配置分组"));
            ASSERT_TRUE(tmux.waitForKeyMode());
            ASSERT_TRUE(tmux.waitUntilForegroundCatches(SIGTSTP));
            EXPECT_EQ(tmux.format("#{cursor_flag} #{wrap_flag}"), "0 0");
            const std::string list = tmux.foregroundGroup();
            ASSERT_FALSE(list.empty());
            kill(std::stoi(list), sig);  // the program alone, as `kill` sends it
            for (int i = 0; i < 600 && !tmux.foregroundGroup().empty(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            EXPECT_EQ(tmux.format("#{cursor_flag} #{wrap_flag}"), "1 1");
            if (shell == "dash") {
                EXPECT_TRUE(tmux.waitForMode(
                    [](const termios& mode) {
                        return (mode.c_lflag & ICANON) && (mode.c_lflag & ECHO) && (mode.c_iflag & ICRNL);
                    },
                    2000));
            }
            EXPECT_FALSE(box.claudeLog().ran);
        }
    }
}

}  // namespace
}  // namespace e2e
