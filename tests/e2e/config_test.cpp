// Adding, editing, deleting and listing groups through the line prompts, with input piped in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "console.h"
#include "pseudo_terminal.h"
#include "sandbox.h"

namespace e2e {
namespace {

const std::string kNamePrompt = "输入分组名称: ";
const std::string kKeyPrompt = "输入 API Key: ";
const std::string kNewKeyPrompt = "输入新的 API Key: ";

TEST(Add, StoresExactlyTheTypedKey) {
    struct Case {
        std::vector<std::string> args;
        std::string input, group, key, out;
    } cases[] = {
        {{"add", "work"}, "  sk-ant-1  \n", "work", "sk-ant-1", kKeyPrompt + "分组 'work' 已添加\n"},
        {{"new", "home"}, "k2\r\n", "home", "k2", kKeyPrompt + "分组 'home' 已添加\n"},
        {{"add"}, "team\nsk-3\n", "team", "sk-3", kNamePrompt + kKeyPrompt + "分组 'team' 已添加\n"},
        {{"add"}, "  名字 \n\tsk-4 \n", "名字", "sk-4", kNamePrompt + kKeyPrompt + "分组 '名字' 已添加\n"},
        {{"add", "List"}, "k5\n", "List", "k5", kKeyPrompt + "分组 'List' 已添加\n"},
        {{"add", "empty-key"}, "\n", "empty-key", "", kKeyPrompt + "分组 'empty-key' 已添加\n"},
        // The end of input right after a key without its line end still answers (printf '%s' "$KEY" | …).
        {{"add", "eof"}, "k6", "eof", "k6", kKeyPrompt + "分组 'eof' 已添加\n"},
    };
    Sandbox box;
    for (const Case& c : cases) {
        Outcome r = box.run(c.args, c.input);
        EXPECT_EQ(r.status, 0) << c.input;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(box.readKeyFile(c.group), c.key) << c.group;
    }
    EXPECT_EQ(box.run({"list"}).out,
              "已配置的分组:\n  - List\n  - empty-key\n  - eof\n  - home\n  - team\n  - work\n  - 名字\n");
}

TEST(Add, ReplacesAnExistingKeyWithoutAsking) {
    Sandbox box;
    box.writeKey("work", "old-key");
    Outcome r = box.run({"add", "work"}, "new-key\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.readKeyFile("work"), "new-key");
}

// Windows PowerShell 5.1 with a UTF-8 $OutputEncoding pipes a byte-order mark before the first line.
TEST(Add, AByteOrderMarkBeforeTheFirstAnswerIsNoPartOfIt) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        std::vector<std::string> args;
        std::string input, group, key;
    } cases[] = {
        {{"add"}, mark + "work\nsk-new\n", "work", "sk-new"},
        {{"add", "work"}, mark + "sk-new\r\n", "work", "sk-new"},
        {{"edit", "work"}, mark + "sk-new\n", "work", "sk-new"},
        {{}, mark + "work\nsk-new\n", "work", "sk-new"},  // the first run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Sandbox box;
        if (!c.args.empty()) { box.writeKey("work", "old-key"); }
        Outcome r = box.run(c.args, c.input);
        EXPECT_TRUE(r.err.empty() || c.args.empty()) << r.err;  // the first run ends at the list
        EXPECT_EQ(filesIn(box.configDir()), (std::vector<std::string>{"work.key"}));
        EXPECT_EQ(box.readKeyFile("work"), c.key);
    }
    Sandbox box;
    box.writeKey("work", "old-key");
    Outcome r = box.run({"delete", "work"}, mark + "y\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(box.readKeyFile("work"));
}

// Only the input's first answer is behind the mark an encoding puts there: U+FEFF at the start of a later
// line came with the text, a character like any other, and refused as such.
TEST(Add, AByteOrderMarkBeforeALaterAnswerIsPartOfIt) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {{"add"}, "work\n" + mark + "sk-new\n"},
        {{"add"}, mark + "work\n" + mark + "sk-new\n"},
        {{}, "work\n" + mark + "sk-new\n"},  // the first run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        Sandbox box;
        Outcome r = box.run(c.args, c.input);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("错误: API Key 含有控制字符"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(box.keyFile("work")));
    }
}

// Typed or pasted at a terminal, U+FEFF is a character like any other: no encoding put it there.
TEST(Add, AByteOrderMarkTypedAtATerminalIsRefused) {
    Sandbox box;
    if (box.wine()) { GTEST_SKIP() << "the Windows console is tested by WindowsConsole"; }
    struct Case {
        std::vector<std::string> args;
        std::string prompt, err;
    } cases[] = {
        {{"add"}, kNamePrompt, "错误: 分组名 '\ufeffwork' 无效"},
        {{"add", "work"}, kKeyPrompt, "错误: API Key 含有控制字符"},
    };
    for (const Case& c : cases) {
        Pty term(box.options(c.args));
        ASSERT_TRUE(term.waitFor(c.prompt));
        term.type("\ufeffwork\n");
        EXPECT_EQ(term.wait(), 1);
        EXPECT_NE(term.output().find(c.err), std::string::npos) << term.output();
        EXPECT_FALSE(fs::exists(box.configDir() / "work.key"));
    }
}

TEST(Add, FailuresNameTheKeyFile) {
    Sandbox box;
    // A file where the configuration directory belongs.
    writeFile(box.configDir(), "not a directory");
    Outcome r = box.run({"add", "work"}, "k\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kKeyPrompt);
    EXPECT_TRUE(r.err.starts_with("保存失败: open " + box.native(box.keyFile("work")) + ": ")) << r.err;
    fs::remove(box.configDir());

    // A directory where the key file belongs.
    fs::create_directories(box.keyFile("dir") / "inside");
    r = box.run({"add", "dir"}, "k\n");
    EXPECT_EQ(r.status, 1);
    const std::string expected = "保存失败: open " + box.native(box.keyFile("dir")) + ": ";
    EXPECT_TRUE(r.err.starts_with(expected)) << r.err;
    EXPECT_TRUE(r.err == expected + "Is a directory\n" || r.err == expected + "is a directory\n") << r.err;
    EXPECT_EQ(filesIn(box.configDir()), (std::vector<std::string>{"dir.key"}));  // no temporary file left
}

TEST(Add, KeyFilesAreForTheOwnerOnly) {
    Sandbox box;
    if (box.wine()) { GTEST_SKIP() << "permission bits"; }
    ASSERT_EQ(box.run({"add", "work"}, "k\n").status, 0);
    struct stat st;
    ASSERT_EQ(stat(box.configDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(box.keyFile("work").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // An older file with wider bits ends owner-only too.
    chmod(box.keyFile("work").c_str(), 0644);
    ASSERT_EQ(box.run({"edit", "work"}, "k2\n").status, 0);
    ASSERT_EQ(stat(box.keyFile("work").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Add, AFailedWriteKeepsTheOldKeyAndLeavesNoTemporaryFile) {
    Sandbox box;
    if (box.wine()) { GTEST_SKIP() << "file size limits are a POSIX facility"; }
    box.writeKey("work", "old-key");
    ProcessOptions options = box.options({"add", "work"}, "a-much-longer-new-key\n");
    options.inChild = [] {
        // Any write past 4 bytes fails with EFBIG instead of killing the process.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4, 4};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    ProcessResult r = runProcess(options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "保存失败: write " + box.keyFile("work").string() + ": File too large\n");
    EXPECT_EQ(box.readKeyFile("work"), "old-key");
    EXPECT_EQ(filesIn(box.configDir()), (std::vector<std::string>{"work.key"}));
}

// Writers that find no key file race the first rename: a file that appears between two looks at the name
// must be written over, not refused. Each round starts without the file (the directory there after the
// first), and the writers wait at the key prompt until all have started, so that their writes meet.
TEST(Add, ConcurrentWritersLeaveExactlyOneWholeKey) {
    Sandbox box;
    const int writers = box.wine() ? 16 : 24, rounds = box.wine() ? 5 : 3;
    std::vector<std::string> keys;
    for (int i = 0; i < writers; ++i) { keys.push_back("sk-" + std::string(2000 + i * 97, 'a' + i % 26)); }
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove(box.keyFile("work"));
        std::vector<int> typed(writers);
        std::vector<std::thread> threads;
        std::vector<ProcessResult> results(writers);
        for (int i = 0; i < writers; ++i) {
            int fds[2];
            ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
            typed[i] = fds[1];
            ProcessOptions options = box.options({"add", "work"});
            options.closedStdin = true;
            options.inChild = [in = fds[0]] { dup2(in, 0); };
            threads.emplace_back([&results, i, options, in = fds[0]] {
                results[i] = runProcess(options);
                close(in);
            });
        }
        // The pauses shape only how hard the writers meet, never the outcome: wine starts a program slowly,
        // and keys typed a little apart spread the writers over the time the first one takes to rename.
        std::this_thread::sleep_for(std::chrono::milliseconds(box.wine() ? 1500 : 300));
        for (int i = 0; i < writers; ++i) {
            std::string line = keys[i] + "\n";
            EXPECT_EQ(write(typed[i], line.data(), line.size()), static_cast<ssize_t>(line.size()));
            close(typed[i]);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (std::thread& t : threads) { t.join(); }
        for (const ProcessResult& r : results) { EXPECT_EQ(r.status, 0) << r.err; }
        std::optional<std::string> final = box.readKeyFile("work");
        ASSERT_TRUE(final);
        EXPECT_NE(std::find(keys.begin(), keys.end(), *final), keys.end()) << "a mixed or truncated key";
        EXPECT_EQ(filesIn(box.configDir()), (std::vector<std::string>{"work.key"}));
    }
}

TEST(KeyPrompts, RefuseAKeyThatIsNotExactlyWhatWasMeant) {
    const std::string control = "错误: API Key 含有控制字符\n", blank = "错误: API Key 含有空白字符\n",
                      noUtf8 = "错误: API Key 含有非 UTF-8 字节\n";
    const struct {
        std::string key, err;
    } keys[] = {
        // What an unseen Ctrl-V, a terminal's bracketed-paste marks or a stray Delete would put into a key.
        {"sk-\x16-abc", control},
        {"\x1b[200~sk-abc\x1b[201~", control},
        {"sk-abc\x7f\r", control},
        // Invisible characters copied along from web pages, documents and chat programs.
        {"sk-\xc2\x9bxyz", control},      // U+009B, a C1 control
        {"sk-\xe2\x80\xaexyz", control},  // U+202E, a bidi override
        {"sk-\xe2\x80\x8bxyz", control},  // U+200B, a zero-width space
        {"\xc2\xadsk-abc", control},      // U+00AD, a soft hyphen
        {"\xef\xbb\xbfsk-abc", control},  // U+FEFF
        // Bytes of no character, which claude would be handed as U+FFFD.
        {"sk-\xffxyz", noUtf8},
        {"sk-\xed\xa0\xbdxyz", noUtf8},   // an encoded surrogate
        {"sk-\xb2\xe2\xca\xd4", noUtf8},  // GBK, as cmd.exe on code page 936 pipes it
        {"sk-\x16\xffxyz", noUtf8},       // with a control character too: the cause to fix first
        // A second word, where the key would be cut to its first.
        {"sk-abc xyz", blank},
        {"sk-abc\xc2\xa0xyz", blank},      // U+00A0, a no-break space
        {"sk-abc\xe2\x80\xa8xyz", blank},  // U+2028
        {"sk-abc\xe3\x80\x80xyz", blank},  // U+3000
    };
    const std::string oldKey = "sk-old-working-key";
    struct Case {
        std::vector<std::string> args;
        std::string name;  // typed at the name prompt first, when not on the command line
        std::string out;   // what comes before the refusal
        bool existing;     // the group already has a key, which must stay
    } cases[] = {
        {{"add", "work"}, "", kKeyPrompt, true},
        {{"new"}, "work\n", kNamePrompt + kKeyPrompt, false},
        {{"edit", "work"}, "", "当前 Key: sk-o...-key\n" + kNewKeyPrompt, true},
        {{}, "work\n", "当前版本: 0.0.7\n\n未找到配置，开始创建...\n" + kNamePrompt + kKeyPrompt, false},
    };
    for (const Case& c : cases) {
        for (const auto& [key, err] : keys) {
            Sandbox box;
            if (c.existing) { box.writeKey("work", oldKey); }
            Outcome r = box.run(c.args, c.name + "  " + key + "  \r\n");
            SCOPED_TRACE(testing::PrintToString(c.args) + " " + testing::PrintToString(key));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, err);
            EXPECT_EQ(box.readKeyFile("work"), c.existing ? std::optional(oldKey) : std::nullopt);
            EXPECT_EQ(filesIn(box.configDir()),
                      c.existing ? std::vector<std::string>{"work.key"} : std::vector<std::string>{});
        }
    }
}

// The ends shown are cut by bytes. A hand-edited key file may hold anything: what edit shows of it cannot
// act on the terminal.
TEST(Edit, ShowsTheMaskedKeyOnlyWhenLongerThanTenBytes) {
    struct Case {
        std::string stored, shown;
    } cases[] = {
        {"0123456789", ""},
        {"sk-ant-abcdefghij", "当前 Key: sk-a...ghij\n"},
        {"01234567890", "当前 Key: 0123...7890\n"},
        {"  padded-key-here \n", "当前 Key: padd...here\n"},
        {"密钥密钥", "当前 Key: \xE5\xAF\x86\xE9...\x86\xE9\x92\xA5\n"},  // characters split
        {"\x1b]0;x\ask-ant-abcdefg", "当前 Key: \\x1b]0;...defg\n"},
        {"sk-ant-abcdefg\x1b[2J", "当前 Key: sk-a...\\x1b[2J\n"},
        {"sk-ant-abcdef\x1b[J", "当前 Key: sk-a...f\\x1b[J\n"},
        {"sk-ant-abcdefg\xc2\x9b", "当前 Key: sk-a...fg\\u009b\n"},
    };
    Sandbox box;
    for (const Case& c : cases) {
        box.writeKey("work", c.stored);
        Outcome r = box.run({"edit", "work", "ignored"}, "  new-key \n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.shown + kNewKeyPrompt + "分组 'work' 已更新\n")
            << testing::PrintToString(c.stored);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(box.readKeyFile("work"), "new-key");
    }
}

TEST(EditAndDelete, RefuseMissingGroupsAndMissingNames) {
    Sandbox box;
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"edit"}, "用法: vorlan edit <group>\n"},        {{"delete"}, "用法: vorlan delete <group>\n"},
        {{"remove"}, "用法: vorlan delete <group>\n"},    {{"edit", "ghost"}, "分组 'ghost' 不存在\n"},
        {{"delete", "ghost"}, "分组 'ghost' 不存在\n"},   {{"edit", "../x"}, "错误: 分组名 '../x' 无效\n"},
        {{"delete", "a/b"}, "错误: 分组名 'a/b' 无效\n"},
    };
    writeFile(box.home / "x.key", "outside");
    for (const Case& c : cases) {
        Outcome r = box.run(c.args, "y\n");
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.out, "") << c.err;  // nothing is asked
        EXPECT_EQ(r.err, c.err);
    }
    // A name quoted back never acts on the terminal (on Windows such a name is refused as invalid).
    Outcome r = box.run({"edit", "t\x1b]2;x\a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              box.wine() ? "错误: 分组名 't\\x1b]2;x\\x07' 无效\n" : "分组 't\\x1b]2;x\\x07' 不存在\n");
    EXPECT_EQ(fileText(box.home / "x.key"), "outside");
    EXPECT_FALSE(fs::exists(box.configDir()));  // edit never creates the directory
}

TEST(Delete, OnlyYesRemoves) {
    struct Case {
        std::string word, answer;
        bool removed;
    } cases[] = {
        {"delete", "y\n", true},    {"delete", "Y\n", true},
        {"remove", " y  \n", true}, {"delete", "yes\n", false},
        {"delete", "n\n", false},   {"delete", "\n", false},
        {"delete", "", false},      {"remove", "N\n", false},
        {"delete", "y es\n", true},  // only the first word counts
    };
    Sandbox box;
    for (const Case& c : cases) {
        box.writeKey("work", "k");
        Outcome r = box.run({c.word, "work"}, c.answer);
        EXPECT_EQ(r.status, 0) << c.answer;
        EXPECT_EQ(r.out, "确定删除分组 'work'? (y/N): " +
                             std::string(c.removed ? "分组 'work' 已删除\n" : "已取消\n"))
            << c.answer;
        EXPECT_EQ(box.readKeyFile("work").has_value(), !c.removed) << c.answer;
    }
}

// Without HOME, or with it empty, the home is the one the password database names for the user, as the
// system's own programs take it: a folder relative to where the program runs would put a group in a
// project (one `git add -A` from a commit) that vanishes when the program runs elsewhere. Only `list` runs
// here, so the user's real home is read, never written.
TEST(List, WithoutHomeTheHomeIsThePasswordDatabases) {
    SKIP_UNDER_WINE("HOME and the password database are POSIX's");
    const passwd* user = getpwuid(getuid());
    ASSERT_TRUE(user && user->pw_dir && *user->pw_dir) << "no home in the password database";
    Sandbox box;
    fs::create_directories(box.cwd / ".vorlan");
    writeFile(box.cwd / ".vorlan" / "decoy-in-the-working-folder.key", "k");
    box.env["HOME"] = user->pw_dir;
    const Outcome expected = box.run({"list"});
    ASSERT_EQ(expected.status, 0) << expected.err;
    for (const std::optional<std::string>& home :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        SCOPED_TRACE(home ? "HOME empty" : "HOME unset");
        box.env["HOME"] = home;
        Outcome r = box.run({"list"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected.out);
        EXPECT_EQ(r.out.find("decoy"), std::string::npos) << r.out;
    }
}

// The same for a write, with the password database a file of the case's own: the run gets a mount
// namespace (in a user namespace, where it is uid 0) with that file over /etc/passwd. With no entry for the
// user, or one without a home, the relative folder remains.
TEST(Add, WithoutHomeTheKeyGoesToThePasswordDatabasesHome) {
    SKIP_UNDER_WINE("HOME and the password database are POSIX's");
    struct Case {
        std::string label;
        std::optional<std::string> home;  // HOME, nullopt: unset
        std::string entry;                // the line of uid 0; <home> is the case's folder
        bool inHome;                      // else in the working folder
    } cases[] = {
        {"HOME unset", std::nullopt, "root:x:0:0:root:<home>:/bin/sh", true},
        {"HOME empty", "", "root:x:0:0:root:<home>:/bin/sh", true},
        {"the entry is not the first", std::nullopt,
         "a:x:5:5::/nonexistent:/bin/sh\nroot:x:0:0::<home>:", true},
        {"no entry for the user", std::nullopt, "other:x:1000:1000::<home>:/bin/sh", false},
        {"an entry without a home", "", "root:x:0:0:root::/bin/sh", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sandbox box;
        const fs::path home = box.root / "database-home";
        fs::create_directories(home);
        std::string entry = c.entry;
        if (std::size_t at = entry.find("<home>"); at != std::string::npos) {
            entry.replace(at, 6, home.string());
        }
        writeFile(box.root / "passwd", entry + "\n");
        box.env["HOME"] = c.home;
        ProcessOptions options = box.options({"add", "work"}, "sk-new\n");
        if (std::string why = withPasswordDatabase(options, box.root / "passwd"); !why.empty()) {
            GTEST_SKIP() << why;
        }
        ProcessResult r = runProcess(options);
        EXPECT_EQ(r.status, 0) << r.err;
        const fs::path inHome = home / ".vorlan" / "work.key", inCwd = box.cwd / ".vorlan" / "work.key";
        EXPECT_EQ(fs::exists(inHome), c.inHome);
        EXPECT_EQ(fs::exists(inCwd), !c.inHome);
        EXPECT_EQ(fileText(c.inHome ? inHome : inCwd), "sk-new");
    }
}

TEST(List, OrderAndFiltering) {
    Sandbox box;
    EXPECT_EQ(box.run({"list"}).out, "暂无配置\n");  // no directory
    fs::create_directories(box.configDir());
    EXPECT_EQ(box.run({"list"}).out, "暂无配置\n");  // no group

    // The order is that of the whole file names' bytes: "-" before ".", upper case before "_" before lower
    // case, UTF-8 after ASCII. Made in no particular order.
    for (const char* name : {"work.key", "home.key", "notes.txt", "中.key", "A.KEY", "a.key", "Zed.key",
                             "a-b.key", "key", "_u.key", ".key.bak"}) {
        writeFile(box.configDir() / name, "k");
    }
    fs::create_directories(box.configDir() / "old.key");
    std::string link;
    if (!box.wine()) {
        // A symbolic link is no directory here, whatever it points to.
        fs::create_directory_symlink(box.configDir() / "old.key", box.configDir() / "link.key");
        link = "  - link\n";
    }
    Outcome r = box.run({"list", "extra"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "已配置的分组:\n  - Zed\n  - _u\n  - a-b\n  - a\n  - home\n" + link + "  - work\n  - 中\n");
    EXPECT_EQ(r.err, "");
}

// Add and edit write through the key file's link `linkTo`, which leads to `dotfiles`/work.key: the target
// gets the key, the link stays, and neither directory keeps a temporary file.
void expectWritesThroughLink(const Sandbox& box, const fs::path& dotfiles, const fs::path& linkTo) {
    fs::create_directories(dotfiles);
    fs::create_directories(box.configDir());
    writeFile(dotfiles / "work.key", "old-key");
    fs::permissions(dotfiles / "work.key", fs::perms::owner_all | fs::perms::group_read);
    fs::create_symlink(linkTo, box.keyFile("work"));
    struct Step {
        std::vector<std::string> args;
        std::string input, key;
    } steps[] = {{{"add", "work"}, "added-key\n", "added-key"},
                 {{"edit", "work"}, "edited-key\n", "edited-key"}};
    for (const Step& step : steps) {
        Outcome r = box.run(step.args, step.input);
        EXPECT_EQ(r.status, 0) << step.args[0] << r.err;
        EXPECT_EQ(r.err, "");
        ASSERT_TRUE(fs::is_symlink(box.keyFile("work"))) << step.args[0] << ": the link was replaced";
        EXPECT_EQ(fs::read_symlink(box.keyFile("work")), linkTo);
        EXPECT_EQ(fileText(dotfiles / "work.key"), step.key) << step.args[0];
        EXPECT_EQ(filesIn(box.configDir()), (std::vector<std::string>{"work.key"}));
        EXPECT_EQ(filesIn(dotfiles), (std::vector<std::string>{"work.key"}));
        if (!box.wine()) {
            EXPECT_EQ(fs::status(dotfiles / "work.key").permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
        }
    }
}

TEST(Links, AddAndEditWriteThroughALinkAndKeepIt) {
    Sandbox box;
    // A relative link into a sibling directory, as a dotfiles repository would hold the keys.
    expectWritesThroughLink(box, box.home / "dotfiles", fs::path("..") / "dotfiles" / "work.key");
}

// A rename cannot cross file systems: the new file must be made beside the link's target, not beside the
// link.
TEST(Links, ALinkToAnotherFileSystemIsWrittenThroughToo) {
    Sandbox box;
    std::string pattern = "/dev/shm/vorlan-links-XXXXXX";
    struct stat shm, home;
    if (stat("/dev/shm", &shm) != 0 || stat(box.home.c_str(), &home) != 0 || shm.st_dev == home.st_dev) {
        GTEST_SKIP() << "/dev/shm is missing or on the file system of the sandbox's home";
    }
    if (!mkdtemp(pattern.data())) { GTEST_SKIP() << "cannot make a directory in /dev/shm"; }
    const fs::path elsewhere = pattern;
    expectWritesThroughLink(box, elsewhere, elsewhere / "work.key");
    std::error_code ignored;
    fs::remove_all(elsewhere, ignored);
}

TEST(Links, ALinkToNothingIsRefusedAndDeleteRemovesOnlyTheLink) {
    Sandbox box;
    // wine follows a Unix link like a file, but neither lists one that leads nowhere nor deletes the link
    // itself, and it cannot make a Windows link.
    if (box.wine()) { GTEST_SKIP() << "symbolic links as Windows has them"; }
    const fs::path dotfiles = box.home / "dotfiles";
    fs::create_directories(dotfiles);
    fs::create_directories(box.configDir());
    fs::create_symlink(fs::path("..") / "dotfiles" / "gone.key", box.keyFile("gone"));
    Outcome r = box.run({"add", "gone"}, "k\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "保存失败: open " + box.keyFile("gone").string() + ": No such file or directory\n");
    // list shows the group: edit says why it cannot read its key, asks nothing, and delete removes the link.
    EXPECT_EQ(box.run({"list"}).out, "已配置的分组:\n  - gone\n");
    r = box.run({"edit", "gone"}, "k\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "读取配置失败: open " + box.keyFile("gone").string() + ": No such file or directory\n");
    EXPECT_TRUE(fs::is_symlink(box.keyFile("gone")));
    EXPECT_EQ(filesIn(box.configDir()), (std::vector<std::string>{"gone.key"}));
    EXPECT_TRUE(filesIn(dotfiles).empty());
    r = box.run({"delete", "gone"}, "y\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "确定删除分组 'gone'? (y/N): 分组 'gone' 已删除\n");
    EXPECT_TRUE(filesIn(box.configDir()).empty());

    writeFile(dotfiles / "work.key", "kept");
    fs::create_symlink(fs::path("..") / "dotfiles" / "work.key", box.keyFile("work"));
    r = box.run({"delete", "work"}, "y\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::is_symlink(box.keyFile("work")));
    EXPECT_EQ(fileText(dotfiles / "work.key"), "kept");
}

TEST(Windows, ReadOnlyKeyFilesRefuseWritesButCanBeDeleted) {
    Sandbox box;
    if (!box.wine()) { GTEST_SKIP() << "Windows file attributes"; }
    box.writeKey("work", "old");
    // wine maps the read-only attribute to the missing write bits.
    fs::permissions(box.keyFile("work"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Outcome r = box.run({"edit", "work"}, "new\n");
    EXPECT_EQ(r.status, 1);
    const std::string prefix = "更新失败: open " + box.native(box.keyFile("work")) + ": ";
    EXPECT_TRUE(r.err == prefix + "Access denied.\n" || r.err == prefix + "Access is denied.\n") << r.err;
    EXPECT_EQ(box.readKeyFile("work"), "old");
    EXPECT_EQ(filesIn(box.configDir()), (std::vector<std::string>{"work.key"}));

    r = box.run({"delete", "work"}, "y\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(box.keyFile("work")));
}

TEST(Windows, HiddenAndSystemKeyFilesRefuseWritesAsReadOnlyOnesDo) {
    Sandbox box;
    if (!box.wine()) { GTEST_SKIP() << "Windows file attributes"; }
    // A rename over such a file would succeed where writing it in place is refused. wine keeps a file's
    // DOS attributes in this extended attribute, as Samba does.
    struct Case {
        std::string label, attributes;
    } cases[] = {{"hidden", "0x2"}, {"system", "0x4"}, {"hidden system", "0x6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* command : {"edit", "add"}) {
            box.writeKey("work", "old");
            const std::string file = box.keyFile("work").string();
            ASSERT_EQ(::setxattr(file.c_str(), "user.DOSATTRIB", c.attributes.data(), c.attributes.size(), 0),
                      0);
            Outcome r = box.run({command, "work"}, "new\n");
            EXPECT_EQ(r.status, 1) << command;
            const std::string prefix = std::string(command == std::string("edit") ? "更新失败" : "保存失败") +
                                       ": open " + box.native(box.keyFile("work")) + ": ";
            EXPECT_TRUE(r.err == prefix + "Access denied.\n" || r.err == prefix + "Access is denied.\n")
                << command << ": " << r.err;
            EXPECT_EQ(box.readKeyFile("work"), "old") << command;
            EXPECT_EQ(filesIn(box.configDir()), (std::vector<std::string>{"work.key"})) << command;
            fs::remove(box.keyFile("work"));
        }
    }
}

TEST(Windows, AKeyFileHeldOpenByAnotherProgramIsNeverLost) {
    Sandbox box;
    if (!box.wine()) { GTEST_SKIP() << "Windows file sharing"; }
    const std::string oldKey = "sk-old-working-key";
    box.heldOpen.push_back(box.keyFile("work"));
    for (std::vector<std::string> args : {std::vector<std::string>{"edit", "work"}, {"add", "work"}}) {
        SCOPED_TRACE(args[0]);
        box.writeKey("work", oldKey);
        Outcome r = box.run(args, "sk-new-key\n");
        EXPECT_EQ(filesIn(box.configDir()), std::vector<std::string>{"work.key"}) << "no temporary file left";
        if (r.status == 0) {
            // Windows 10 and later replace a file held open with delete sharing, as POSIX does.
            EXPECT_EQ(box.readKeyFile("work"), "sk-new-key");
            continue;
        }
        // Where that rename is missing (wine 8 among them) the replace fails: it must say why.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(box.readKeyFile("work"), oldKey);
        const std::string prefix = (args[0] == "edit" ? "更新失败: open " : "保存失败: open ") +
                                   box.native(box.keyFile("work")) + ": ";
        EXPECT_TRUE(r.err == prefix + "Sharing violation.\n" ||
                    r.err == prefix +
                                 "The process cannot access the file because it is being used by another "
                                 "process.\n")
            << r.err;
    }
}

// Keys typed at a Windows console, through keyfeed: what a console read hands over.
TEST(WindowsConsole, KeyPromptTakesTheWholeLineAndRefusesInvisibleCharactersAndSecondWords) {
    if (!target().wine) { GTEST_SKIP() << "Windows console only"; }
    const std::string oldKey = "sk-old-working-key";
    // A relay token far longer than the 254 characters a one-character console read would keep.
    std::string longKey;
    for (int i = 0; i < 1000; ++i) {
        longKey += static_cast<char>("abcdefghijklmnopqrstuvwxyz0123456789"[i * 7 % 36]);
    }
    std::string longKeys;
    for (char c : longKey) { longKeys += std::string(1, c) + ","; }
    const std::string updated = "分组 'work' 已更新";
    const std::string control = "错误: API Key 含有控制字符", blank = "错误: API Key 含有空白字符",
                      ended = "错误: 输入已结束，未保存";
    struct Case {
        std::string keys;
        int status;
        std::string stored, message;
    };
    // The edit fails and the old key stays, or the key is stored.
    auto refused = [&](const std::string& keys, const std::string& why) {
        return Case{keys, 1, oldKey, why};
    };
    auto taken = [&](const std::string& keys, const std::string& key) { return Case{keys, 0, key, updated}; };
    const Case cases[] = {
        // Ctrl-V where it does not paste (legacy console, or Ctrl shortcuts off) delivers U+0016.
        refused("ctrl-v,enter", control),
        refused("s,k,ctrl-v,x,enter", control),
        // Pasted along from a web page: a console hands over the characters themselves, as UTF-16.
        refused("s,k,u+200b,x,enter", control),
        refused("u+feff,s,k,enter", control),
        refused("s,k,u+9b,x,enter", control),
        refused("s,k,u+a0,x,enter", blank),
        refused("s,k,u+3000,x,enter", blank),
        taken(longKeys + "enter", longKey),
        // Text waiting behind the key's line end is a paste of several lines: refused, and what waits is
        // dropped, so that the second line never reaches the shell.
        refused("k,e,y,enter,x,y", blank),
        refused("k,e,y,enter,enter,s,e,c,o,n,d,enter", blank),
        // Line ends and blanks alone behind it are dropped and the key is taken; so are blank lines typed
        // ahead of the prompt.
        taken("k,e,y,enter,enter,u+20,tab,enter*2", "key"),
        taken("enter,u+20,enter*3,k,e,y,enter", "key"),
        // Ctrl-Z ends the answer where it stands; the rest of its line, through the Enter typed after it,
        // is dropped. At the start it is the end of input: no answer.
        taken("k,e,y,ctrl-z,enter", "key"),
        taken("k,e,y,ctrl-z,u+20,tab,enter", "key"),
        refused("k,e,y,ctrl-z,enter,x", blank),
        // Text behind the Ctrl-Z on its line would be cut from the key unseen: refused as a line holding
        // more than the key. The console puts the Ctrl-Z where the cursor stands.
        refused("k,e,y,ctrl-z,t,a,i,l,enter", blank),
        refused("s,k,-,a,b,c,ctrl-z,d,e,f,enter", blank),
        refused("k,e,y,left,ctrl-z,enter", blank),
        refused("k,e,y,ctrl-z,ctrl-z,enter", blank),
        // The end of input leaves nothing typed for the shell either, the rest of its line included.
        refused("ctrl-z,x", ended),
        refused("ctrl-z,s,k,-,s,e,c,r,e,t,enter", ended),
        refused("k,e,y,home,ctrl-z,s,k,-,x,enter", ended),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.substr(0, 40));
        Sandbox box;
        box.writeKey("work", oldKey);
        ConsoleReport r = runOnConsole(box, c.keys, {}, {"edit", "work"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(box.readKeyFile("work"), c.stored);
        EXPECT_EQ(filesIn(box.configDir()), std::vector<std::string>{"work.key"});
        EXPECT_EQ(r.screen,
                  (std::vector<std::string>{"当前 Key: sk-o...-key", "输入新的 API Key:", c.message, ""}));
        EXPECT_EQ(r.unread, "");
    }
}

// The name prompt at the first run and at `add` on a Windows console, keys queued before the program starts
// as if typed during the banner: an Enter typed ahead answers nothing, and after a Ctrl-Z the rest of the
// line through its Enter goes with it, the next prompt on a line of its own.
TEST(WindowsConsole, NamePromptDropsBlankLinesTypedAheadAndTheRestOfALineCtrlZEnded) {
    if (!target().wine) { GTEST_SKIP() << "Windows console only"; }
    const std::string firstRun = "未找到配置，开始创建...";
    // A line the size of a console read: its Enter comes in a read of its own.
    std::string longTail;
    for (int i = 0; i < 4095; ++i) { longTail += "a,"; }
    struct Case {
        std::vector<std::string> args;
        std::string keys;
        int status;
        std::optional<std::string> stored;
        std::vector<std::string> screen;
    } cases[] = {
        // The key prompt's Ctrl-Z ends the first run there, once the name is taken.
        {{},
         "enter,w,o,r,k,enter,ctrl-z",
         1,
         std::nullopt,
         {"当前版本: 0.0.7", "", firstRun, "输入分组名称: work",
          "输入 API Key:", "错误: 输入已结束，未保存"}},
        {{},
         "enter*2,u+20,enter,w,o,r,k,ctrl-z,enter,ctrl-z",
         1,
         std::nullopt,
         {"当前版本: 0.0.7", "", firstRun, "输入分组名称: work",
          "输入 API Key:", "错误: 输入已结束，未保存"}},
        {{"add"},
         "w,o,r,k,ctrl-z,t,a,i,l,enter,k,e,y,enter",
         0,
         "key",
         {"输入分组名称: work", "输入 API Key:", "分组 'work' 已添加"}},
        {{"add"},
         "enter,w,o,r,k,ctrl-z,enter,k,e,y,enter",
         0,
         "key",
         {"输入分组名称: work", "输入 API Key:", "分组 'work' 已添加"}},
        {{"add"},
         "w,o,r,k,ctrl-z," + longTail + "enter,k,e,y,enter",
         0,
         "key",
         {"输入分组名称: work", "输入 API Key:", "分组 'work' 已添加"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.substr(0, 60));
        Sandbox box;
        box.installClaude();
        ConsoleReport r = runOnConsole(box, c.keys, {}, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(box.readKeyFile("work"), c.stored);
        std::vector<std::string> screen = c.screen;
        screen.push_back("");
        EXPECT_EQ(r.screen, screen);
        EXPECT_EQ(r.unread, "");
        EXPECT_FALSE(box.claudeLog().ran);
    }
}

// Git Bash's mintty without ConPTY hands a Windows program its terminal as a pipe named for its pty, which
// shows every key typed: the hidden prompt refuses to read and the list says why before it fails; a pipe
// of another name is piped text, read as before.
TEST(WindowsTerminalPipe, TheHiddenPromptAndTheListRefuseAndNameWinpty) {
    if (!target().wine) { GTEST_SKIP() << "Windows pipes only"; }
    const char* ptypipe = std::getenv("PTYPIPE");
    ASSERT_NE(ptypipe, nullptr) << "PTYPIPE must be set for the wine cases";
    const std::string refusal =
        "错误: 标准输入是 mintty 终端的管道 (Git Bash 未启用 "
        "ConPTY)，输入的内容无法隐藏，按键也无法逐个读取；"
        "请用 winpty vorlan 运行\n";
    struct Case {
        std::string pipe;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::optional<std::string> stored;
        std::string err;
    } cases[] = {
        {"msys-1888ae32e00d56aa-pty0-from-master", {"add", "work"}, "sk-typed\n", 1, std::nullopt, refusal},
        {"cygwin-e022582115c10879-pty12-from-master", {"add"}, "work\nsk-typed\n", 1, std::nullopt, refusal},
        {"msys-1888ae32e00d56aa-pty0-from-master-nat", {"edit", "work"}, "sk-new\n", 1, "sk-old", refusal},
        {"msys-1888ae32e00d56aa-pty0-to-slave", {"add", "work"}, "sk-typed\n", 1, std::nullopt, refusal},
        {"cygwin-e022582115c10879-pty1-to-slave", {"edit", "work"}, "sk-new\n", 1, "sk-old", refusal},
        {"msys-1888ae32e00d56aa-pty0-from-master", {}, "\n", 1, "sk-old", refusal + "选择失败: ^D\n"},
        {"vorlan-test-input", {"add", "work"}, "sk-typed\n", 0, "sk-typed", ""},
        {"msys-1888ae32e00d56aa-pipe-from-master", {"add", "work"}, "sk-typed\n", 0, "sk-typed", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pipe + " " + (c.args.empty() ? "" : c.args[0]));
        Sandbox box;
        box.installClaude();
        if (c.args.empty() || c.args[0] == "edit") { box.writeKey("work", "sk-old"); }
        ProcessOptions run = box.options(c.args);
        run.closedStdin = true;
        auto dashes = std::find(run.argv.begin(), run.argv.end(), "--");
        ASSERT_NE(dashes, run.argv.end());
        std::vector<std::string> feed{box.native(ptypipe), c.pipe, c.input, "--"};
        run.argv.insert(dashes + 1, feed.begin(), feed.end());
        ProcessResult r = runProcess(run);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(box.readKeyFile("work"), c.stored);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out.find("sk-"), std::string::npos) << r.out;
        EXPECT_FALSE(box.claudeLog().ran);
    }
}

}  // namespace
}  // namespace e2e
