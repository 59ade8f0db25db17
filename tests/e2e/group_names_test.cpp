// Group names on their way from the command line or a prompt to a key file: the names refused and why, the
// names that work, and old groups whose names a new one may no longer take.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <sstream>

#include "list_frames.h"
#include "pseudo_terminal.h"
#include "sandbox.h"

namespace e2e {
namespace {

const std::string kNamePrompt = "输入分组名称: ";

TEST(GroupNames, ReservedAndInvalidNamesTouchNothing) {
    Sandbox box;
    struct Case {
        std::vector<std::string> args;
        std::string input, out, err;
    } cases[] = {
        {{"add", "list"}, "k\n", "", "错误: 'list' 是保留命令，不能用作分组名\n"},
        {{"new", "hello"}, "k\n", "", "错误: 'hello' 是保留命令，不能用作分组名\n"},
        {{"add"}, "update\nk\n", kNamePrompt, "错误: 'update' 是保留命令，不能用作分组名\n"},
        {{"add", "../escape"}, "k\n", "", "错误: 分组名 '../escape' 无效\n"},
        {{"add"}, "a/b\nk\n", kNamePrompt, "错误: 分组名 'a/b' 无效\n"},
        // Shown by the lists as they stand, control characters would act on the terminal.
        // Quoted with the control characters escaped, so that the message cannot act on the terminal.
        {{"add", "a\x1b]0;x\ab"}, "k\n", "", "错误: 分组名 'a\\x1b]0;x\\x07b' 无效\n"},
        {{"add"}, "a\x1b[31mred\nk\n", kNamePrompt, "错误: 分组名 'a\\x1b[31mred' 无效\n"},
        {{"new", "line\nfeed"}, "k\n", "", "错误: 分组名 'line\\x0afeed' 无效\n"},
        {{"add", "del\x7f"}, "k\n", "", "错误: 分组名 'del\\x7f' 无效\n"},
        // No name is the hidden file ".key", a blank row in every list.
        {{"add", ""}, "k\n", "", "错误: 分组名 '' 无效\n"},
        {{"add"}, "\nk\n", kNamePrompt, "错误: 分组名 '' 无效\n"},
        // The prompt reads one word: the first of several could name another group.
        {{"add"}, "my work\nk\n", kNamePrompt, "错误: 分组名含有空白字符\n"},
        // Bytes that are no text all show as U+FFFD: a GBK name piped in (工作, 测试) would list as a second
        // group of the same look. Quoted escaped, as a raw 0x9B is a CSI to an 8-bit terminal.
        {{"add"}, "\xb9\xa4\xd7\xf7\nk\n", kNamePrompt, "错误: 分组名 '\\xb9\\xa4\\xd7\\xf7' 无效\n"},
        {{"add"}, "\xb2\xe2\xca\xd4\nk\n", kNamePrompt, "错误: 分组名 '\\xb2\\xe2\\xca\\xd4' 无效\n"},
    };
    for (const Case& c : cases) {
        Outcome r = box.run(c.args, c.input);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.out, c.out);  // refused before the key prompt
        EXPECT_EQ(r.err, c.err);
    }
    if (!box.wine()) {  // a Windows command line is UTF-16: wine hands the byte over as U+FFFD, which is text
        Outcome r = box.run({"add",
                             "a\x9b"
                             "31m"},
                            "k\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "错误: 分组名 'a\\x9b31m' 无效\n");
    }
    if (box.wine()) {
        for (std::string name : {"con", "a:b", "a\\b", "x?", "con.x", "NUL.tar.gz"}) {
            Outcome r = box.run({"add", name}, "k\n");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "错误: 分组名 '" + name + "' 无效\n");
        }
    }
    EXPECT_FALSE(fs::exists(box.configDir()));
    EXPECT_FALSE(fs::exists(box.home / "escape.key"));
}

// A name that differs from another only in characters that show nothing, or in a C1 control, would be a
// second group that looks like the first in every list.
TEST(GroupNames, NamesThatWouldLookLikeAnotherGroupAreRefused) {
    Sandbox box;
    box.writeKey("work", "old-key");
    const std::string names[] = {
        "a\u009bb",        // a C1 control, quoted escaped
        "work\u034f",      // the combining grapheme joiner
        "w\u200bork",      // a zero-width space
        "\u3164work",      // the Hangul filler
        "work\ufe0f",      // a variation selector
        "\ufeffwork",      // a byte-order mark
        "work\U000E0041",  // a tag character
        "wo\u00adrk",      // a soft hyphen
        "\u2800work",      // a braille blank, which shows as nothing
        "work\u2800",
    };
    // An answer at the prompt loses these ends, so they come from the command line only.
    for (std::string name : {"work ", " work", "work\u00a0", "\u3000work", "work\u202f", "work\u2028"}) {
        SCOPED_TRACE(testing::PrintToString(name));
        Outcome r = box.run({"add", name}, "sk-new\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "错误: 分组名 '" + name + "' 无效\n");
    }
    for (const std::string& name : names) {
        const std::string err =
            "错误: 分组名 '" + (name == "a\u009bb" ? std::string("a\\u009bb") : name) + "' 无效\n";
        for (bool prompted : {false, true}) {
            // The mark at the start of the input is dropped: see
            // Add.AByteOrderMarkBeforeTheFirstAnswerIsNoPartOfIt.
            if (prompted && name.starts_with("\ufeff")) { continue; }
            SCOPED_TRACE(testing::PrintToString(name) + (prompted ? " at the prompt" : ""));
            Outcome r = prompted ? box.run({"add"}, name + "\nsk-new\n") : box.run({"add", name}, "sk-new\n");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, prompted ? kNamePrompt : "");
            EXPECT_EQ(r.err, err);
        }
    }
    EXPECT_EQ(filesIn(box.configDir()), (std::vector<std::string>{"work.key"}));
    EXPECT_EQ(box.readKeyFile("work"), "old-key");
}

TEST(GroupNames, NamesThatWouldLeaveTheConfigurationDirectoryAreRefused) {
    Sandbox box;
    box.installClaude();
    writeFile(box.home / "outside.key", "must-not-be-read");
    std::vector<std::string> names = {"../outside", "a/b", "/?"};
    if (box.wine()) {
        names.insert(names.end(), {"..\\outside", "CON", "nul", "a:b", "a*b", "COM1.x", "x?", "con.x",
                                   "NUL.tar", "NUL.tar.gz", "aux.a.b"});
    }
    for (const std::string& name : names) {
        Outcome r = box.run({name});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(r.err, "错误: 分组名 '" + name + "' 无效\n") << name;
    }
    EXPECT_FALSE(box.claudeLog().ran);
}

TEST(GroupNames, LongAndOddNames) {
    Sandbox box;
    box.installClaude();
    const std::string longName(300, 'n');
    Outcome r = box.run({"add", longName}, "k\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("保存失败: open " + box.native(box.keyFile(longName)) + ": ")) << r.err;
    EXPECT_TRUE(fs::is_empty(box.configDir())) << "no temporary file may stay behind";

    r = box.run({longName});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("读取配置失败: open ")) << r.err;

    if (!box.wine()) {  // Windows names are UTF-16: invalid UTF-8 cannot name a file there
        // Bytes that are no text make no new name (two such names could look alike); a file that already
        // has one is a group like any other.
        const std::string odd = "bad\xFF\xFEname";
        r = box.run({"add", odd}, "odd-key\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "错误: 分组名 'bad\\xff\\xfename' 无效\n");
        box.writeKey(odd, "odd-key");
        ASSERT_EQ(box.run({odd}).status, 0);
        EXPECT_EQ(box.claudeLog().get("ANTHROPIC_AUTH_TOKEN"), "odd-key");
    }
}

TEST(GroupNames, NamesAndTextsKeepTheirCharacters) {
    Sandbox box;
    box.installClaude();
    box.writeKey("名字", "unicode-key");
    Outcome r = box.run({"名字"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "正在使用分组 '名字' 启动 Claude...\n");  // redirected: the UTF-8 bytes unchanged
    EXPECT_EQ(box.claudeLog().get("ANTHROPIC_AUTH_TOKEN"), "unicode-key");
}

// Made before such names were refused, or by hand: listed, launched, edited and deleted as before.
TEST(GroupNames, AnOldGroupANewOneMayNotBeNamedLikeStaysListedAndUsable) {
    std::vector<std::string> names = {"w\u200bork", "work ", " work", "work\u3000", "\u2800work"};
    Sandbox box;
    if (!box.wine()) {
        // Windows names are text, and hold no control characters.
        names.insert(names.end(), {"\xb9\xa4\xd7\xf7",
                                   "a\x9b"
                                   "31mb",
                                   "a\x1b]0;x\ab"});
    }
    box.installClaude();
    for (const std::string& name : names) {
        SCOPED_TRACE(testing::PrintToString(name));
        box.writeKey(name, "old-key");
        box.writeKey("work", "work-key");
        const bool first = name + ".key" < std::string("work.key");
        EXPECT_EQ(box.run({"list"}).out, first ? "已配置的分组:\n  - " + name + "\n  - work\n"
                                               : "已配置的分组:\n  - work\n  - " + name + "\n");
        ASSERT_EQ(box.run({name}).status, 0);
        EXPECT_EQ(box.claudeLog().get("ANTHROPIC_AUTH_TOKEN"), "old-key");
        Outcome r = box.run({"edit", name}, "new-key\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(box.readKeyFile(name), "new-key");
        r = box.run({"delete", name}, "y\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(filesIn(box.configDir()), (std::vector<std::string>{"work.key"}));
    }
}

TEST(GroupNames, NamesPipedInAnotherEncodingAreRefused) {
    Sandbox box;
    if (!box.wine()) { GTEST_SKIP() << "POSIX file names are bytes; such names work there"; }
    // cmd.exe on code page 936 pipes GBK. Converted to UTF-16 both names would be four U+FFFD, the name
    // of this existing group.
    const std::string replaced = "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";
    box.writeKey(replaced, "key-zero");
    box.writeKey("work", "key-work");
    const std::string work = "\xB9\xA4\xD7\xF7", test = "\xB2\xE2\xCA\xD4";  // 工作 and 测试 in GBK
    // A refusal quotes bytes that are no text as escapes, which cannot act on the terminal.
    auto shown = [](const std::string& bytes) {
        std::string escaped;
        for (unsigned char b : bytes) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            escaped += hex;
        }
        return escaped;
    };
    struct Case {
        std::vector<std::string> args;
        std::string name, key;
    } cases[] = {{{"add"}, work, "key-one"}, {{"new"}, test, "key-two"}};
    for (const Case& c : cases) {
        Outcome r = box.run(c.args, c.name + "\n" + c.key + "\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kNamePrompt);  // refused before the key prompt
        EXPECT_EQ(r.err, "错误: 分组名 '" + shown(c.name) + "' 无效\n");
    }
    EXPECT_EQ(filesIn(box.configDir()), (std::vector<std::string>{"work.key", replaced + ".key"}));
    EXPECT_EQ(box.readKeyFile(replaced), "key-zero");
    EXPECT_EQ(box.readKeyFile("work"), "key-work");

    // The first run asks for the name the same way.
    Sandbox fresh;
    Outcome r = fresh.run({}, work + "\nkey-one\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(kNamePrompt)) << r.out;
    EXPECT_EQ(r.err, "错误: 分组名 '" + shown(work) + "' 无效\n");
    EXPECT_TRUE(filesIn(fresh.configDir()).empty());
}

// Windows gives a long file name an 8.3 short name as well (VERYLO~1.KEY on NTFS, VERY~SIF.KEY under wine),
// which opens the same file: through it a group would be replaced or removed under a name no list shows.
std::string shortName(const Sandbox& box, const fs::path& file) {
    // `dir /x` lists it before the long name. (wine's cmd mangles a quoted path here, and its dir ends with
    // status 1 when it cannot read the volume's label; the sandbox's paths have no blanks.)
    ProcessOptions options = box.options({});
    options.argv = {"/usr/bin/wine", "cmd.exe", "/c", "dir /x " + box.native(file)};
    std::istringstream listing(runProcess(options).out);
    for (std::string line; std::getline(listing, line);) {
        std::istringstream words(line);
        std::vector<std::string> word{std::istream_iterator<std::string>(words), {}};
        if (word.size() >= 2 && word.back() == file.filename().string()) { return word[word.size() - 2]; }
    }
    ADD_FAILURE() << "no listing of " << file;
    return "";
}

TEST(GroupNames, AShortNameOfAnotherFileIsRefused) {
    Sandbox box;
    if (!box.wine()) { GTEST_SKIP() << "Windows short names"; }
    box.installClaude();
    box.writeKey("verylonggroupname", "kept");
    const std::string stem = shortName(box, box.keyFile("verylonggroupname"));
    ASSERT_TRUE(stem.ends_with(".KEY")) << stem;
    const std::string name = stem.substr(0, stem.size() - 4);
    const std::string refused = "错误: 分组名 '" + name + "' 无效\n";
    struct Case {
        std::vector<std::string> args;
        std::string input, out;
    } cases[] = {
        {{"add", name}, "sk-new\n", ""},  {{"new"}, name + "\nsk-new\n", kNamePrompt},
        {{"edit", name}, "sk-new\n", ""}, {{"delete", name}, "y\n", ""},
        {{"remove", name}, "y\n", ""},    {{name}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Outcome r = box.run(c.args, c.input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, refused);
    }
    EXPECT_EQ(filesIn(box.configDir()), (std::vector<std::string>{"verylonggroupname.key"}));
    EXPECT_EQ(box.readKeyFile("verylonggroupname"), "kept");
    EXPECT_FALSE(box.claudeLog().ran);
    // The long name in any letter case is the group itself.
    ASSERT_EQ(box.run({"VeryLongGroupName"}).status, 0);
    EXPECT_EQ(box.claudeLog().get("ANTHROPIC_AUTH_TOKEN"), "kept");

    // The first run meets a file that is no group, whose short name ends in .KEY all the same.
    Sandbox fresh;
    fs::create_directories(fresh.configDir());
    writeFile(fresh.configDir() / "verylonggroupname.keyring", "not a key");
    const std::string ring = shortName(fresh, fresh.configDir() / "verylonggroupname.keyring");
    ASSERT_TRUE(ring.ends_with(".KEY")) << ring;
    const std::string ringName = ring.substr(0, ring.size() - 4);
    Outcome r = fresh.run({}, ringName + "\nsk-new\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(kNamePrompt)) << r.out;
    EXPECT_EQ(r.err, "错误: 分组名 '" + ringName + "' 无效\n");
    EXPECT_EQ(fileText(fresh.configDir() / "verylonggroupname.keyring"), "not a key");
}

TEST(GroupNames, CommandLineNamesWithAnUnpairedSurrogateAreRefused) {
    Sandbox box;
    if (!box.wine()) { GTEST_SKIP() << "Windows command lines are UTF-16"; }
    box.installClaude();
    // What U+FFFD in place of the surrogate would name.
    const std::string replaced = "a\xEF\xBF\xBD";
    box.writeKey(replaced, "kept");
    struct Case {
        std::vector<std::string> args;  // the sandbox's wrapper turns utf16:... into those units
        std::string input, shown;       // as the refusal quotes it: escaped bytes, no text
    } cases[] = {
        {{"add", "utf16:0061d800"}, "k\n", "a\\xed\\xa0\\x80"},
        {{"edit", "utf16:0061d800"}, "k\n", "a\\xed\\xa0\\x80"},
        {{"delete", "utf16:0061dc00"}, "y\n", "a\\xed\\xb0\\x80"},
        {{"remove", "utf16:0061d800"}, "y\n", "a\\xed\\xa0\\x80"},
        {{"utf16:0061dbff"}, "", "a\\xed\\xaf\\xbf"},
    };
    for (const Case& c : cases) {
        Outcome r = box.run(c.args, c.input);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.out, "") << c.args[0];
        EXPECT_EQ(r.err, "错误: 分组名 '" + c.shown + "' 无效\n") << c.args[0];
    }
    EXPECT_EQ(filesIn(box.configDir()), (std::vector<std::string>{replaced + ".key"}));
    EXPECT_EQ(box.readKeyFile(replaced), "kept");
    EXPECT_FALSE(box.claudeLog().ran);
}

TEST(GroupNames, KeyFilesFollowWindowsNameRules) {
    Sandbox box;
    if (!box.wine()) { GTEST_SKIP() << "Windows file names and attributes"; }
    // Names compare without letter case: Work is the file work.key, and keeps that spelling.
    box.writeKey("work", "old");
    ASSERT_EQ(box.run({"add", "Work"}, "new\n").status, 0);
    EXPECT_EQ(filesIn(box.configDir()), (std::vector<std::string>{"work.key"}));
    EXPECT_EQ(box.readKeyFile("work"), "new");
    EXPECT_EQ(box.run({"list"}).out, "已配置的分组:\n  - work\n");

    // X.KEY is never listed, yet the group X reads it.
    box.installClaude();
    writeFile(box.configDir() / "X.KEY", "upper");
    EXPECT_EQ(box.run({"list"}).out, "已配置的分组:\n  - work\n");
    ASSERT_EQ(box.run({"X"}).status, 0);
    EXPECT_EQ(box.claudeLog().get("ANTHROPIC_AUTH_TOKEN"), "upper");
}

// Names made by hand with control characters, on a terminal: `list`, the selection list, the launch line,
// the delete question and what edit and delete report show them escaped, so a line feed cannot repeat the
// help line on every key nor ESC ( 0 switch the terminal's character set; the chosen group is still the one
// on disk. Piped, `list` gives the bytes as they are
// (AnOldGroupANewOneMayNotBeNamedLikeStaysListedAndUsable).
TEST(GroupNames, ControlCharactersInNamesMadeByHandShowEscapedOnATerminal) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    Sandbox box;
    box.installClaude();
    const std::string charset = "a\x1b(0b", lineFeed = "line\nfeed";
    writeGroups(box, {charset, lineFeed, "work"});
    box.writeKey(lineFeed, "line-feed-key");  // a key of one line
    auto expectNoneRaw = [&](const std::string& out) {
        EXPECT_EQ(out.find("\x1b(0"), std::string::npos) << out;
        EXPECT_EQ(out.find("line\r\nfeed"), std::string::npos) << out;
    };

    Pty list(box.options({"list"}));
    EXPECT_EQ(list.wait(), 0);
    EXPECT_EQ(list.output(), onTerminal("已配置的分组:\n  - a\\x1b(0b\n  - line\\x0afeed\n  - work\n"));

    Pty chosen(box.options({}));
    ASSERT_TRUE(chosen.waitFor(onTerminal(kLabel))) << chosen.output();
    ASSERT_TRUE(chosen.waitForMode(isRaw));
    chosen.type("j");
    ASSERT_TRUE(chosen.waitFor("\x1b[4mline\\x0afeed\x1b[0m")) << chosen.output();
    chosen.type("\r");
    EXPECT_EQ(chosen.wait(), 0);
    const std::string& out = chosen.output();
    EXPECT_NE(out.find("    a\\x1b(0b\x1b[1B"), std::string::npos) << out;
    EXPECT_NE(out.find(onTerminal(chosenLine("line\\x0afeed") + "\n" + kShow + launchLine("line\\x0afeed"))),
              std::string::npos)
        << out;
    expectNoneRaw(out);
    expectLaunchedWith(box, lineFeed, "line-feed-key");

    Pty edited(box.options({"edit", lineFeed}));
    ASSERT_TRUE(edited.waitFor("输入新的 API Key: ")) << edited.output();
    ASSERT_TRUE(edited.waitForMode([](const termios& mode) { return !(mode.c_lflag & ECHO); }));
    edited.type("new-line-feed-key\r");
    EXPECT_EQ(edited.wait(), 0);
    EXPECT_NE(edited.output().find("分组 'line\\x0afeed' 已更新"), std::string::npos) << edited.output();
    expectNoneRaw(edited.output());
    EXPECT_EQ(box.readKeyFile(lineFeed), "new-line-feed-key");

    Pty deleted(box.options({"delete", charset}));
    ASSERT_TRUE(deleted.waitFor("确定删除分组 'a\\x1b(0b'? (y/N): ")) << deleted.output();
    deleted.type("y\r");
    EXPECT_EQ(deleted.wait(), 0);
    EXPECT_NE(deleted.output().find("分组 'a\\x1b(0b' 已删除"), std::string::npos) << deleted.output();
    expectNoneRaw(deleted.output());
    EXPECT_FALSE(box.readKeyFile(charset).has_value()) << "the key file is gone";
}

}  // namespace
}  // namespace e2e
