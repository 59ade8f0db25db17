// The selection list on a Windows console under wine, through keyfeed: key records in, the screen the
// console calls drew, the modes and the cursor left as they were.
#include <gtest/gtest.h>

#include "console.h"
#include "list_frames.h"
#include "sandbox.h"

namespace e2e {
namespace {

bool sameBeforeAndAfter(const std::string& modes) {
    std::size_t comma = modes.find(',');
    return comma != std::string::npos && modes.substr(0, comma) == modes.substr(comma + 1);
}

TEST(WindowsConsoleList, KeyRecordsDriveTheListAndTheScreenIsRight) {
    if (!target().wine) { GTEST_SKIP() << "Windows console only"; }
    struct Case {
        const char* name{};
        std::string keys{};
        std::vector<std::string> options{};
        std::string chosen{};  // or "" when the list ends with `error`
        std::string error{};
        std::string unread{};
    };
    const Case cases[] = {
        {.name = "arrows", .keys = "down,down,up,down,enter", .chosen = "c"},
        {.name = "a held key repeats", .keys = "down*3,enter", .chosen = "d"},
        {.name = "letters and control keys", .keys = "j,j,k,ctrl-n,ctrl-p,ctrl-j", .chosen = "b"},
        {.name = "page keys", .keys = "right,ctrl-f,ctrl-b,l,down*4,left,h,down,enter", .chosen = "b"},
        {.name = "keys without a character do nothing",
         .keys = "home,end,pgup,pgdn,ins,del,f1,shift,ctrl,esc,focus,down!,enter",
         .chosen = "a"},
        {.name = "other characters change nothing", .keys = "x,/,tab,bs,u+4e2d,enter", .chosen = "a"},
        {.name = "Ctrl-C arrives as a key", .keys = "down,ctrl-c", .error = "^C"},
        {.name = "Ctrl-D", .keys = "ctrl-d", .error = "^D"},
        {.name = "keys after the choice stay queued",
         .keys = "down,enter,x,y",
         .chosen = "b",
         .unread = "xy"},
        {.name = "with VT input the console sends sequences",
         .keys = "u+1b,[,B,u+1b,O,B,u+1b,[,H,u+1b,[,3,~,enter",
         .options = {"vt-input"},
         .chosen = "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.installClaude();
        sevenGroups(box);
        ConsoleReport r = runOnConsole(box, c.keys, c.options);
        EXPECT_EQ(r.status, c.error.empty() ? 0 : 1);
        EXPECT_TRUE(sameBeforeAndAfter(r.inputMode)) << r.inputMode;
        EXPECT_TRUE(sameBeforeAndAfter(r.outputMode)) << r.outputMode;
        EXPECT_EQ(r.cursorVisible, "1");
        EXPECT_EQ(r.unread, c.unread);
        std::vector<std::string> screen{"当前版本: 0.0.7", ""};
        if (c.error.empty()) {
            screen.insert(screen.end(),
                          {"v " + c.chosen, "正在使用分组 '" + c.chosen + "' 启动 Claude...", ""});
            expectLaunchedWith(box, c.chosen);
        } else {
            screen.insert(screen.end(), {"", "选择失败: " + c.error, ""});
            EXPECT_FALSE(box.claudeLog().ran);
        }
        EXPECT_EQ(r.screen, screen);
    }
}

// A Windows console gives each combining mark a cell of its own: 90 cells, too wide for 80 columns, must be
// cut like any other line, or every redraw leaves rows of the last frame behind.
TEST(WindowsConsoleList, CombiningMarksTakeACellAndLeaveNoStaleRows) {
    if (!target().wine) { GTEST_SKIP() << "Windows console only"; }
    Sandbox box;
    box.installClaude();
    std::string marked;
    for (int i = 0; i < 45; ++i) { marked += "e\u0301"; }
    writeGroups(box, {"b", "c", marked});
    ConsoleReport r = runOnConsole(box, "down,down,up,down,up,enter", {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.screen, (std::vector<std::string>{"当前版本: 0.0.7", "", "v c",
                                                  "正在使用分组 'c' 启动 Claude...", ""}));
    expectLaunchedWith(box, "c");
}

// The list stops one column short of the buffer's edge: a console wraps as soon as its last column is
// written, and a row that wrapped would leave every redraw one row lower. Rows of 79, 80 and 81 cells in
// an 80-column buffer, redrawn as the keys move through them.
TEST(WindowsConsoleList, RowsAsWideAsTheBufferLeaveNoStaleRows) {
    if (!target().wine) { GTEST_SKIP() << "Windows console only"; }
    for (std::size_t width : {79u, 80u, 81u}) {
        SCOPED_TRACE(std::to_string(width) + " cells");
        Sandbox box;
        box.installClaude();
        // Each row is the name after a marker of four cells; six groups, so the last row shows "↓".
        std::vector<std::string> names;
        for (char c : std::string("abcdef")) {
            names.emplace_back(width - 4, 'n');
            names.back()[0] = c;
        }
        writeGroups(box, names);
        ConsoleReport r = runOnConsole(box, "down,down,down,down,up,up,up,enter", {});
        EXPECT_EQ(r.status, 0);
        // The launch line wraps after 80 characters (wine gives each Chinese one a cell), 8 before the name.
        EXPECT_EQ(r.screen, (std::vector<std::string>{"当前版本: 0.0.7", "", "v " + names[1],
                                                      "正在使用分组 '" + names[1].substr(0, 72),
                                                      names[1].substr(72) + "' 启动 Claude...", ""}));
        expectLaunchedWith(box, names[1]);
    }
}

// A character past U+FFFF is two UTF-16 units, and the console gives each unit a cell: counted as one
// column, such names overran their rows and left list and help rows on the screen.
TEST(WindowsConsoleList, CharactersPastU10000TakeTwoCellsAndLeaveNoStaleRows) {
    if (!target().wine) { GTEST_SKIP() << "Windows console only"; }
    Sandbox box;
    box.installClaude();
    std::vector<std::string> names;
    for (char c : std::string("abcdef")) {
        names.emplace_back(1, c);
        for (int i = 0; i < 40; ++i) { names.back() += "\U00010000"; }
    }
    writeGroups(box, names);
    ConsoleReport r = runOnConsole(box, "down,down,down,down,up,up,up,enter", {});
    EXPECT_EQ(r.status, 0);
    for (const std::string& line : r.screen) {
        for (const char* stale :
             {"navigate", "\u2193", "\u2191", "\U00010000a", "\U00010000c", "c\U00010000"}) {
            EXPECT_EQ(line.find(stale), std::string::npos) << stale << " left in: " << line;
        }
    }
    expectLaunchedWith(box, names[1]);
}

TEST(WindowsConsoleList, WithVtOutputTheSequencesGoOutAsTheyAre) {
    if (!target().wine) { GTEST_SKIP() << "Windows console only"; }
    Sandbox box;
    box.installClaude();
    sevenGroups(box);
    ConsoleReport r = runOnConsole(box, "down,enter", {"vt-output"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(sameBeforeAndAfter(r.outputMode)) << r.outputMode;
    // Wine's console keeps the sequences as text, which shows they were not turned into console calls.
    bool found = false;
    for (const std::string& line : r.screen) {
        found = found || line.find(chosenLine("b")) != std::string::npos;
    }
    EXPECT_TRUE(found) << testing::PrintToString(r.screen);
    expectLaunchedWith(box, "b");
}

// Names made by hand with DEL or a C1 control (CSI, U+009B): a Windows name holds no C0 control but may
// hold these. On the console the list, the launch line, `list` and the delete question show them escaped;
// piped, `list` gives the bytes as they are.
TEST(WindowsConsoleList, ControlCharactersInNamesMadeByHandShowEscaped) {
    if (!target().wine) { GTEST_SKIP() << "Windows console only"; }
    Sandbox box;
    box.installClaude();
    writeGroups(box, {"a\u009bb", "del\x7f"});
    ConsoleReport r = runOnConsole(box, "down,enter", {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.screen, (std::vector<std::string>{"当前版本: 0.0.7", "", "v del\\x7f",
                                                  "正在使用分组 'del\\x7f' 启动 Claude...", ""}));
    expectLaunchedWith(box, "del\x7f");

    r = runOnConsole(box, "", {}, {"list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.screen, (std::vector<std::string>{"已配置的分组:", "  - a\\u009bb", "  - del\\x7f", ""}));
    EXPECT_EQ(box.run({"list"}).out, "已配置的分组:\n  - a\u009bb\n  - del\x7f\n");

    r = runOnConsole(box, "y,enter", {}, {"delete", "a\u009bb"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.screen, (std::vector<std::string>{"确定删除分组 'a\\u009bb'? (y/N): y",
                                                  "分组 'a\\u009bb' 已删除", ""}));
    EXPECT_FALSE(box.readKeyFile("a\u009bb").has_value());
}

}  // namespace
}  // namespace e2e
