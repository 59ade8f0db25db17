// Hostile input and failing surroundings: every case ends with a clear message and the right status, and
// no key file is lost or changed that should not be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "sandbox.h"

namespace e2e {
namespace {

const std::string kLaunchLine = "正在使用分组 'work' 启动 Claude...\n";
const std::string kNoUtf8Refusal =
    "启动 claude 失败: the key file is not UTF-8 text; Windows would give claude another key\n";

TEST(HostileKeys, ClearOutcomeForEveryKeyFile) {
    Sandbox box;
    const std::string unreadable = "读取配置失败: read " + box.native(box.keyFile("work")) + ": ";
    const std::string tooLarge = unreadable + "larger than 65536 bytes\n";
    struct Case {
        const char* what;
        std::string content;
        int status;
        std::string errPrefix;  // "" when the launch must succeed
    };
    std::vector<Case> cases = {
        {"empty", "", 0, ""},
        {"only white space", " \r\n\t\xE3\x80\x80", 0, ""},
        // Windows would give claude U+FFFD for each: another key.
        {"invalid UTF-8", "sk\xFF\xFE\xC3", box.wine() ? 1 : 0, box.wine() ? kNoUtf8Refusal : ""},
        // No text holds a NUL: UTF-16 without its mark, or a file a crash left filled with zeros.
        {"NUL bytes", std::string("sk\0key", 6), 1, unreadable + "holds a NUL byte at byte 2 ("},
        {"UTF-16 without a byte-order mark", std::string("s\0k\0", 4), 1,
         unreadable + "holds a NUL byte at byte 1 ("},
        {"zeros", std::string(4096, '\0'), 1, unreadable + "holds a NUL byte at byte 0 ("},
        {"UTF-16 holding U+0000", std::string("\xFF\xFEs\0\0\0", 6), 1,
         unreadable + "holds a NUL character\n"},
        {"UTF-16 with a byte-order mark", std::string("\xFF\xFEs\0k\0", 6), 0, ""},
        // A key file is small: a larger one is refused before it is read, and never reaches claude.
        {"64 KiB", std::string(64 << 10, 'k'), 0, ""},
        {"64 KiB and a byte", std::string((64 << 10) + 1, 'k'), 1, tooLarge},
        {"10 MB", std::string(10 << 20, 'k'), 1, tooLarge},
    };
    box.installClaude();
    for (const Case& c : cases) {
        fs::remove(box.log);
        box.writeKey("work", c.content);
        Outcome r = box.run({"work"});
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.errPrefix.starts_with("读取配置失败") ? "" : kLaunchLine) << c.what;
        EXPECT_TRUE(r.err.starts_with(c.errPrefix) && (c.errPrefix.empty() == r.err.empty()))
            << c.what << r.err;
        EXPECT_EQ(box.claudeLog().ran, c.status == 0) << c.what;
        EXPECT_EQ(box.readKeyFile("work"), c.content) << "a read must never change the key file";
    }
}

TEST(HostileKeys, AByteOrderMarkAtTheStartOfTheFileIsNoPartOfTheKey) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string content, key, shown;
    } cases[] = {
        {bom + "sk-ant-bom-key\r\n", "sk-ant-bom-key",
         "当前 Key: sk-a...-key\n"},  // Notepad's UTF-8 with BOM
        {bom + " \tsk-ant-bom-key ", "sk-ant-bom-key", "当前 Key: sk-a...-key\n"},
        // A writer's mark before text that already began with U+FEFF: both go, a third stays.
        {bom + bom + "sk-key", "sk-key", ""},
        {bom + bom + bom + "sk-key", bom + "sk-key", ""},
        {std::string("\xFF\xFE\xFF\xFEs\0k\0-\0k\0e\0y\0", 16), "sk-key", ""},
        {" " + bom + "sk-key", bom + "sk-key", ""},  // and only at the start
    };
    Sandbox box;
    box.installClaude();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        box.writeKey("work", c.content);
        fs::remove(box.log);
        Outcome r = box.run({"work"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(box.claudeLog().get("ANTHROPIC_AUTH_TOKEN"), c.key);
        r = box.run({"edit", "work"}, "");  // shows the key, and the end of input keeps it
        EXPECT_EQ(r.out, c.shown + "输入新的 API Key: ");
    }
}

TEST(HostileKeys, ADosEndOfFileMarkAtTheEndIsNoPartOfTheKey) {
    // `copy /a key.txt work.key` and `copy a+b work.key` end the file with 0x1A.
    struct Case {
        std::string content, key;
    } cases[] = {
        {"sk-ant-dos-key\r\n\x1a", "sk-ant-dos-key"},
        {"sk-ant-dos-key\x1a", "sk-ant-dos-key"},
        {" sk-ant-dos-key \n\x1a", "sk-ant-dos-key"},
        {"sk-ant\x1a-dos-key", "sk-ant\x1a-dos-key"},  // only at the very end
        // `copy /a` of a UTF-16 file appends the same one byte after its last character.
        {std::string("\xFF\xFEs\0k\0-\0u\0\r\0\n\0\x1a", 15), "sk-u"},
    };
    Sandbox box;
    box.installClaude();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.content));
        box.writeKey("work", c.content);
        fs::remove(box.log);
        Outcome r = box.run({"work"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(box.claudeLog().get("ANTHROPIC_AUTH_TOKEN"), c.key);
    }
}

TEST(HostileKeys, AKeyOfBytesThatAreNoUtf8ReachesClaudeUnchangedOrNotAtAll) {
    Sandbox box;
    box.installClaude();
    box.writeKey("work", "sk-\xB9\xFA\r\n");  // GBK
    Outcome r = box.run({"work"});
    EXPECT_EQ(r.out, kLaunchLine);
    if (box.wine()) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, kNoUtf8Refusal);
        EXPECT_FALSE(box.claudeLog().ran);
        return;
    }
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(box.claudeLog().get("ANTHROPIC_AUTH_TOKEN"), "sk-\xB9\xFA");
}

TEST(HostileKeys, AKeyFileThatIsADirectory) {
    Sandbox box;
    box.installClaude();
    fs::create_directories(box.keyFile("work"));
    Outcome r = box.run({"work"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "读取配置失败: open " + box.native(box.keyFile("work")) + ": " +
                         (box.wine() ? "is a directory" : "Is a directory") + "\n");
    // edit asks for nothing that could not be stored there.
    Outcome edit = box.run({"edit", "work"}, "sk-new\n");
    EXPECT_EQ(edit.status, 1);
    EXPECT_EQ(edit.out, "");
    EXPECT_EQ(edit.err, r.err);
    EXPECT_TRUE(fs::is_directory(box.keyFile("work")));
}

// A FIFO waits for a writer and a device gives endless bytes: neither is read, by a launch or by edit, which
// would otherwise replace it with a file or write through a link into /dev. They stay listed and can be
// deleted.
TEST(HostileKeys, AKeyFileThatIsNoRegularFileIsRefusedAtOnce) {
    Sandbox box;
    box.installClaude();
    fs::create_directories(box.configDir());
    ASSERT_EQ(::mkfifo(box.keyFile("fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", box.keyFile("zero"));
    fs::create_symlink("/dev/null", box.keyFile("null"));
    const struct {
        std::string group, kind;
    } cases[] = {{"fifo", "a FIFO"}, {"zero", "a character device"}, {"null", "a character device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        // wine shows a FIFO and a Unix device as a Windows device.
        const std::string err = "读取配置失败: open " + box.native(box.keyFile(c.group)) + ": " +
                                (box.wine() ? "a device" : c.kind) + ", not a regular file\n";
        for (const std::vector<std::string>& args : {std::vector<std::string>{c.group}, {"edit", c.group}}) {
            ProcessOptions options = box.options(args, "sk-new-key\n");
            options.timeoutMs = 20000;  // a guard against the hang, not a measure
            ProcessResult r = runProcess(options);
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, err);
        }
        EXPECT_FALSE(box.claudeLog().ran);
    }
    EXPECT_TRUE(fs::is_fifo(box.keyFile("fifo")));
    EXPECT_EQ(fs::read_symlink(box.keyFile("zero")), "/dev/zero");
    EXPECT_EQ(box.run({"list"}).out, "已配置的分组:\n  - fifo\n  - null\n  - zero\n");
    if (!box.wine()) {  // wine's DeleteFileW refuses a FIFO ("Invalid parameter"); Windows has none
        EXPECT_EQ(box.run({"delete", "fifo"}, "y\n").status, 0);
        EXPECT_FALSE(fs::exists(fs::symlink_status(box.keyFile("fifo"))));
    }
}

// A key file linked to something that is no file (here a FIFO; as root, /dev/zero would be the same) is
// not replaced by a new key: renaming a file over the link's target would put it in place of the device.
TEST(HostileKeys, AKeyWrittenThroughALinkNeverReplacesWhatIsNoFile) {
    Sandbox box;
    if (box.wine()) { GTEST_SKIP() << "a POSIX link to a POSIX FIFO"; }
    fs::create_directories(box.configDir());
    const fs::path pipe = box.root / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink(pipe, box.keyFile("dev"));
    ProcessOptions options = box.options({"add", "dev"}, "sk-new-key\n");
    options.timeoutMs = 20000;  // a guard against the hang, not a measure
    ProcessResult r = runProcess(options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "保存失败: open " + box.keyFile("dev").string() + ": a FIFO, not a regular file\n");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
    EXPECT_EQ(fs::read_symlink(box.keyFile("dev")), pipe);
}

// What Windows PowerShell 5.1 writes with `echo sk-... > file` and Out-File, and Notepad as "Unicode":
// UTF-16LE after a byte-order mark, lines ending in CR LF. Such a key is used and shown like any other,
// and edit replaces it with UTF-8.
TEST(HostileKeys, KeyFilesWrittenAsUtf16AreReadAsText) {
    auto utf16 = [](const std::string& ascii, bool little) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char c : ascii) { bytes += little ? std::string{c, '\0'} : std::string{'\0', c}; }
        return bytes;
    };
    Sandbox box;
    box.installClaude();
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "UTF-16LE" : "UTF-16BE");
        box.writeKey("ps", utf16("sk-ant-powershell-key\r\n", little));
        fs::remove(box.log);
        Outcome r = box.run({"ps"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(box.claudeLog().get("ANTHROPIC_AUTH_TOKEN"), "sk-ant-powershell-key");
        r = box.run({"edit", "ps"}, "sk-new-key\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "当前 Key: sk-a...-key\n输入新的 API Key: 分组 'ps' 已更新\n");
        EXPECT_EQ(box.readKeyFile("ps"), "sk-new-key");
    }
    // Not UTF-16 after all: named with the cause, and never handed to claude.
    const struct {
        std::string content, cause;
    } broken[] = {
        {utf16("sk-key", true) + "x", "not valid UTF-16 text: an odd number of bytes"},
        {utf16("sk", true) + "\x3D\xD8" + utf16("k", true).substr(2),
         "not valid UTF-16 text: an unpaired surrogate at byte 6"},
    };
    for (const auto& b : broken) {
        box.writeKey("ps", b.content);
        fs::remove(box.log);
        Outcome r = box.run({"ps"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "读取配置失败: read " + box.native(box.keyFile("ps")) + ": " + b.cause + "\n");
        EXPECT_FALSE(box.claudeLog().ran);
    }
}

TEST(HostileSurroundings, HomeAndConfigurationDirectory) {
    Sandbox box;
    box.installClaude();
    box.env[box.wine() ? "USERPROFILE" : "HOME"] = box.native(box.root / "no-such-home");
    EXPECT_EQ(box.run({"list"}).out, "暂无配置\n");
    Outcome r = box.run({"work"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("读取配置失败: open ")) << r.err;
    r = box.run({"edit", "work"}, "k\n");
    EXPECT_EQ(r.err, "分组 'work' 不存在\n");
    EXPECT_FALSE(fs::exists(box.root / "no-such-home"));  // only adding creates anything
}

TEST(HostileSurroundings, ReadOnlyConfigurationDirectory) {
    Sandbox box;
    if (box.wine()) { GTEST_SKIP() << "POSIX permissions"; }
    box.writeKey("work", "old-key");
    const bool root = geteuid() == 0;
    if (root) {
        // Root ignores permission bits: run the program as nobody, who owns the sandbox and a copy of the
        // program there (the build tree may be closed to others).
        box.program = box.root / "vorlan";
        fs::copy_file(target().vorlan, *box.program);
        for (const fs::path& p : {box.root, box.home, box.configDir(), box.keyFile("work"), *box.program}) {
            ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
        }
    }
    ProcessOptions options = box.options({"add", "work"}, "new-key\n");
    if (root) {
        options.inChild = [] {
            if (setgid(65534) != 0 || setuid(65534) != 0) { _exit(126); }
        };
    }
    fs::permissions(box.configDir(), fs::perms::owner_read | fs::perms::owner_exec);
    ProcessResult r = runProcess(options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "保存失败: open " + box.keyFile("work").string() + ": Permission denied\n");
    fs::permissions(box.configDir(), fs::perms::owner_all);
    EXPECT_EQ(box.readKeyFile("work"), "old-key");
    EXPECT_EQ(std::distance(fs::directory_iterator(box.configDir()), fs::directory_iterator()), 1);
}

// The end of input before a line answers no prompt: nothing is written for it, so no key is emptied and no
// group made by a prompt nobody answered; a deletion is not confirmed. The group "keep" exists except at the
// first run.
TEST(HostileStreams, EndOfInputAtEveryPrompt) {
    const std::string firstRun = "当前版本: 0.0.7\n\n未找到配置，开始创建...\n输入分组名称: ";
    const std::string noAnswer = "错误: 输入已结束，未保存\n";
    struct Case {
        const char* name{};
        std::vector<std::string> args{};
        std::string input{};  // the answers before the end
        std::string out{}, err{};
        std::optional<std::string> keep{};  // keep.key afterwards
    } cases[] = {
        {.name = "first run, the name", .out = firstRun, .err = noAnswer},
        {.name = "first run, the key",
         .input = "work\n",
         .out = firstRun + "输入 API Key: ",
         .err = noAnswer},
        {.name = "add, the name",
         .args = {"add"},
         .out = "输入分组名称: ",
         .err = noAnswer,
         .keep = "kept-key"},
        {.name = "add, the key after the name",
         .args = {"add"},
         .input = "fresh\n",
         .out = "输入分组名称: 输入 API Key: ",
         .err = noAnswer,
         .keep = "kept-key"},
        {.name = "add, the key",
         .args = {"add", "fresh"},
         .out = "输入 API Key: ",
         .err = noAnswer,
         .keep = "kept-key"},
        {.name = "add over an existing group",
         .args = {"add", "keep"},
         .out = "输入 API Key: ",
         .err = noAnswer,
         .keep = "kept-key"},
        {.name = "edit, the key",
         .args = {"edit", "keep"},
         .out = "输入新的 API Key: ",
         .err = noAnswer,
         .keep = "kept-key"},
        {.name = "delete, the confirmation",
         .args = {"delete", "keep"},
         .out = "确定删除分组 'keep'? (y/N): 已取消\n",
         .keep = "kept-key"},
    };
    for (const Case& c : cases) {
        // With nothing typed, standard input is the null device, or closed altogether (POSIX).
        for (bool closed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (closed ? ", no standard input" : ""));
            Sandbox box;
            if (closed && (box.wine() || !c.input.empty())) { continue; }
            if (!c.args.empty()) { box.writeKey("keep", "kept-key"); }
            ProcessOptions options = box.options(c.args, c.input);
            options.closedStdin = c.input.empty();
            if (closed) {
                options.inChild = [] { close(0); };
            }
            ProcessResult r = runProcess(options);
            EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(box.readKeyFile("keep"), c.keep);
            EXPECT_FALSE(box.readKeyFile("fresh").has_value());
            EXPECT_FALSE(box.readKeyFile("work").has_value());
            EXPECT_FALSE(box.readKeyFile("").has_value());
        }
    }
}

TEST(HostileStreams, AClosedOutputPipeLosesNothing) {
    Sandbox box;
    if (box.wine()) { GTEST_SKIP() << "broken pipes end POSIX processes by signal"; }
    box.writeKey("work", "old-key");
    ProcessOptions options = box.options({"add", "work"}, "new-key\n");
    options.inChild = [] {
        int fds[2];
        if (pipe(fds) != 0) { _exit(126); }
        close(fds[0]);  // nobody will ever read standard output
        dup2(fds[1], 1);
        signal(SIGPIPE, SIG_DFL);
    };
    ProcessResult r = runProcess(options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 128 + SIGPIPE);  // the first prompt ends it, the usual way for a broken pipe
    EXPECT_EQ(box.readKeyFile("work"), "old-key");
}

// A command whose output is its result fails when that output cannot be written, as ls and cat do: status 1
// and a message on standard error; a reader that has gone (a closed pipe) needs no message.
TEST(HostileStreams, OutputThatCannotBeWrittenIsAFailure) {
    const std::vector<std::vector<std::string>> commands{{"list"}, {"version"}, {"help"}, {"hello"}};
    for (bool groups : {true, false}) {
        for (const auto& args : commands) {
            if (!groups && args[0] != "list") { continue; }
            SCOPED_TRACE(args[0] + (groups ? "" : ", no groups"));
            Sandbox box;
            if (groups) { box.writeKey("work", "k"); }

            ProcessOptions options = box.options(args);
            options.inChild = [] {
                int full = open("/dev/full", O_WRONLY);
                if (full < 0 || dup2(full, 1) < 0) { _exit(126); }
            };
            ProcessResult r = runProcess(options);
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(r.err.starts_with("输出失败: write standard output: ")) << r.err;
            if (!box.wine()) {
                EXPECT_EQ(r.err, "输出失败: write standard output: No space left on device\n");
            }

            // Nobody reads standard output: a POSIX program ends by SIGPIPE, or with status 1 when it
            // ignores the signal; on Windows the write fails. No message either way.
            for (bool ignored : {false, true}) {
                if (box.wine() && ignored) { continue; }
                options.inChild = [ignored] {
                    int fds[2];
                    if (pipe(fds) != 0) { _exit(126); }
                    close(fds[0]);
                    dup2(fds[1], 1);
                    signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
                };
                r = runProcess(options);
                EXPECT_EQ(r.status, box.wine() || ignored ? 1 : 128 + SIGPIPE) << ignored;
                EXPECT_EQ(r.err, "") << ignored;
            }
        }
    }
}

// Another program may leave the terminal's file description non-blocking, and the flag is shared with every
// later program: a read or write then fails with EAGAIN instead of waiting, which is no end of input.
TEST(HostileStreams, NonBlockingStandardStreamsWaitAsBlockingOnesDo) {
    Sandbox box;
    if (box.wine()) { GTEST_SKIP() << "POSIX file status flags"; }
    auto nonBlocking = [](int fd) { return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0; };

    // The key arrives only after a pause, when the program already waits for it.
    box.writeKey("work", "sk-old-key");
    int late[2];
    ASSERT_EQ(pipe(late), 0);
    ASSERT_TRUE(nonBlocking(late[0]));
    ProcessOptions options = box.options({"edit", "work"});
    options.inChild = [&late] {
        dup2(late[0], 0);
        close(late[0]);
        close(late[1]);
    };
    options.afterMs = 500;
    options.after = [&late](int) {
        EXPECT_EQ(write(late[1], "sk-late-key\n", 12), 12);
        close(late[1]);
    };
    ProcessResult r = runProcess(options);
    close(late[0]);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(box.readKeyFile("work"), "sk-late-key");

    // Output larger than a full pipe, which is read only after a pause.
    std::string want = "已配置的分组:\n";
    for (int i = 0; i < 300; ++i) {
        std::string group = "group-with-a-longer-name-" + std::to_string(1000 + i);
        box.writeKey(group, "k");
        want += "  - " + group + "\n";
    }
    want += "  - work\n";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_GT(fcntl(out[1], F_SETPIPE_SZ, 4096), 0);
    ASSERT_TRUE(nonBlocking(out[1]));
    ASSERT_GT(want.size(), 4096u);
    std::string got;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
            got.append(buffer, static_cast<std::size_t>(n));
        }
    });
    options = box.options({"list"});
    options.inChild = [&out] {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
    };
    r = runProcess(options);
    close(out[1]);
    reader.join();
    close(out[0]);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(got.size(), want.size()) << "the list whole, not cut where the pipe was full";
    EXPECT_TRUE(got == want);
}

TEST(HostileEnvironment, ManyVariablesAndRepeatedApiKeys) {
    Sandbox box;
    if (box.wine()) { GTEST_SKIP() << "the wine wrapper passes variables on its command line"; }
    box.installClaude();
    box.writeKey("work", "k");
    ProcessOptions options = box.options({"work"});
    for (int i = 0; i < 5000; ++i) {
        options.env.push_back("VAR_" + std::to_string(i) + "=" + std::to_string(i));
    }
    options.env.push_back("ANTHROPIC_API_KEY=first");
    options.env.push_back("ANTHROPIC_API_KEY=second");
    options.env.push_back("ANTHROPIC_API_KEY=");
    ProcessResult r = runProcess(options);
    EXPECT_EQ(r.status, 0) << r.err;
    ClaudeLog log = box.claudeLog();
    EXPECT_EQ(log.count("ANTHROPIC_API_KEY"), 0);
    EXPECT_EQ(log.get("VAR_4999"), "4999");
    int vars = 0, last = -1;
    bool ordered = true;
    for (const std::string& e : log.env) {
        if (!e.starts_with("VAR_")) { continue; }
        int n = std::stoi(e.substr(4));
        ordered = ordered && n > last;
        last = n;
        ++vars;
    }
    EXPECT_EQ(vars, 5000);
    // qemu-user hands the emulated program its environment in reverse order.
    if (!box.emulated()) { EXPECT_TRUE(ordered); }
}

}  // namespace
}  // namespace e2e
