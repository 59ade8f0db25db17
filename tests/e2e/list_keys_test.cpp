// The selection list's keys and frames: on a pseudo-terminal byte for byte, through pipes and the null
// device (natively and from vorlan.exe under wine), and the page keys on a Windows console.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <thread>

#include "console.h"
#include "list_frames.h"
#include "pseudo_terminal.h"
#include "sandbox.h"

namespace e2e {
namespace {

// ---------------------------------------------------------------------------------------------------
// On a pseudo-terminal (POSIX).

struct Draw {
    bool bell;
    const char* frame;  // in kRedraw
};

struct KeyCase {
    const char* name;
    std::vector<std::string> keys;  // typed one after another, a pause between them
    std::vector<Draw> draws;        // the frames the keys cause after the first one
    std::string chosen;             // or "" when the list ends with `error`
    std::string error;
};

TEST(ListKeys, KeysMoveDrawAndEndTheList) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    const KeyCase cases[] = {
        {"Down arrows, Enter", {"\x1b[B\x1b[B\r"}, {{true, "abcde:b"}, {true, "abcde:c"}}, "c", ""},
        {"arrows in application mode, Ctrl-J",
         {"\x1bOB\x1bOB\x1bOA\n"},
         {{true, "abcde:b"}, {true, "abcde:c"}, {true, "abcde:b"}},
         "b",
         ""},
        {"j and k scroll the window",
         {"jjjjjk\r"},
         {{false, "abcde:b"},
          {false, "abcde:c"},
          {false, "abcde:d"},
          {false, "abcde:e"},
          {false, "bcdef:f"},
          {false, "bcdef:e"}},
         "e",
         ""},
        {"Ctrl-N and Ctrl-P beep",
         {"\x0e\x0e\x10\r"},
         {{true, "abcde:b"}, {true, "abcde:c"}, {true, "abcde:b"}},
         "b",
         ""},
        {"page keys: Right, Ctrl-F, Ctrl-B, l",
         {"\x1b[C\x06\x02l\r"},
         {{false, "cdefg:c"}, {false, "cdefg:g"}, {false, "abcde:a"}, {false, "cdefg:c"}},
         "c",
         ""},
        {"page keys: Left and h",
         {"jjjjjj\x1b[Dl\x1b[Ch\r"},
         {{false, "abcde:b"},
          {false, "abcde:c"},
          {false, "abcde:d"},
          {false, "abcde:e"},
          {false, "bcdef:f"},
          {false, "cdefg:g"},
          {false, "abcde:a"},
          {false, "cdefg:c"},
          {false, "cdefg:g"},
          {false, "abcde:a"}},
         "a",
         ""},
        {"Up on the first and Down on the last beep",
         {"\x1b[A\x1b[C\x1b[C\x1b[B\r"},
         {{true, "abcde:a"}, {false, "cdefg:c"}, {false, "cdefg:g"}, {true, "cdefg:g"}},
         "g",
         ""},
        {"Home, End, paging, editing and function keys do nothing",
         {"j\x1b[H\x1b[1~\x1bOH\x1b[F\x1b[4~\x1b[5~\x1b[6~\x1b[2~\x1b[3~\x1bOP\x1b[15~\x1b[24~\r"},
         {{false, "abcde:b"}},
         "b",
         ""},
        {"other characters redraw, Backspace beeps",
         {"/\tx中\x7f\x08\r"},
         {{false, "abcde:a"},
          {false, "abcde:a"},
          {false, "abcde:a"},
          {false, "abcde:a"},
          {true, "abcde:a"},
          {true, "abcde:a"}},
         "a",
         ""},
        {"a lone ESC does nothing and does not block", {"\x1b", "j\r"}, {{false, "abcde:b"}}, "b", ""},
        {"Ctrl-C", {"j\x03"}, {{false, "abcde:b"}}, "", "^C"},
        {"Ctrl-D", {"\x04"}, {}, "", "^D"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.installClaude();
        sevenGroups(box);
        Pty pty(box.options({}));
        termios before = pty.initialMode();
        ASSERT_TRUE(pty.waitFor(onTerminal(kSevenFirst))) << pty.output();
        EXPECT_TRUE(isRaw(pty.mode())) << describeMode(pty.mode());
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            if (i > 0) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
            pty.type(c.keys[i]);
        }
        int status = pty.wait();

        std::string want = kBanner + kHide + kSevenFirst;
        for (const Draw& d : c.draws) {
            if (d.bell) { want += "\a"; }
            want += kRedraw.at(d.frame);
        }
        if (c.error.empty()) {
            want += kCloseSeven + chosenLine(c.chosen) + "\n" + kShow + launchLine(c.chosen);
        } else {
            want += kCloseSeven + "\n" + kShow + "选择失败: " + c.error + "\n";
        }
        EXPECT_EQ(pty.output(), onTerminal(want));
        EXPECT_EQ(status, c.error.empty() ? 0 : 1);
        EXPECT_TRUE(sameMode(pty.mode(), before))
            << describeMode(pty.mode()) << " vs " << describeMode(before);
        if (c.error.empty()) {
            expectLaunchedWith(box, c.chosen);
        } else {
            EXPECT_FALSE(box.claudeLog().ran);
        }
    }
}

TEST(ListKeys, OnlyALineAsWideAsTheTerminalChangesTheBytes) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    const std::string longName = "a-very-long-group-name-that-is-wider-than-the-terminal-window";
    const std::string nearly = "a" + std::string(74, 'n'), wide = nearly + "n";  // rows of 79 and 80 columns
    const std::string upFour = "\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r";
    struct Case {
        const char* name;
        int columns;
        std::vector<std::string> items;
        std::string drawn;  // from the first frame to the cursor shown again
    } cases[] = {
        {"short names at 80 columns",
         80,
         {"a", "b", "c"},
         "\x1b[2K\r" + kHelp + "\n\x1b[2K\r" + kLabel +
             "\n\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4ma\x1b[0m\n"
             "\x1b[2K\r    b\n\x1b[2K\r    c\n" +
             upFour + "\x1b[1A\x1b[2K\r\x1b[2K\r" + chosenLine("a") + "\n" + kShow},
        {"the widest line a column short of the width",
         80,
         {nearly, "b"},
         "\x1b[2K\r" + kHelp + "\n\x1b[2K\r" + kLabel + "\n\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4m" + nearly +
             "\x1b[0m\n\x1b[2K\r    b\n" + upFour + "\x1b[2K\r" + chosenLine(nearly) + "\n" + kShow},
        // Wrap is off while the list is drawn, every line cut short of the last column, and on again for
        // the chosen line.
        {"a line as wide as the terminal",
         80,
         {wide, "b"},
         "\x1b[?7l\x1b[2K\r" + kHelp + "\n\x1b[2K\r" + kLabel + "\n\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4m" +
             nearly + "\x1b[0m\n\x1b[2K\r    b\n" + upFour + "\x1b[?7h\x1b[2K\r" + chosenLine(wide) + "\n" +
             kShow},
        {"a long name at 40 columns",
         40,
         {longName, "b"},
         "\x1b[?7l\x1b[2K\r\x1b[2mUse the arrow keys to navigate:\x1b[0m \x1b[2m↓\x1b[0m \x1b[2m↑\x1b[0m \n"
         "\x1b[2K\r" +
             kLabel +
             "\n\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4ma-very-long-group-name-that-is-wide\x1b[0m\n"
             "\x1b[2K\r    b\n" +
             upFour + "\x1b[?7h\x1b[2K\r" + chosenLine(longName) + "\n" + kShow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.installClaude();
        writeGroups(box, c.items);
        Pty pty(box.options({}), 24, c.columns);
        ASSERT_TRUE(pty.waitFor(onTerminal(kLabel))) << pty.output();
        ASSERT_TRUE(pty.waitForMode(isRaw));
        pty.type("\r");
        EXPECT_EQ(pty.wait(), 0);
        EXPECT_EQ(pty.output(), onTerminal(kBanner + kHide + c.drawn + launchLine(c.items[0])));
        expectLaunchedWith(box, c.items[0]);
    }
}

TEST(ListKeys, KeysTypedBeforeTheListAreKept) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    Sandbox box;
    box.installClaude();
    sevenGroups(box);
    Pty pty(box.options({}));
    pty.type("jj");  // most likely while the terminal is still in line mode
    ASSERT_TRUE(pty.waitFor(kLabel)) << pty.output();
    ASSERT_TRUE(pty.waitForMode(isRaw));
    pty.type("\r");
    EXPECT_EQ(pty.wait(), 0) << pty.output();
    expectLaunchedWith(box, "c");
}

TEST(ListKeys, KeysAfterTheChoiceStayForClaude) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    Sandbox box;
    box.installClaude();
    sevenGroups(box);
    Pty pty(box.options({}));
    ASSERT_TRUE(pty.waitFor(onTerminal(kSevenFirst))) << pty.output();
    pty.type("j\rXYZ\x1b[A");
    EXPECT_EQ(pty.wait(), 0) << pty.output();
    expectLaunchedWith(box, "b");
    EXPECT_EQ(pty.unread(), "XYZ\x1b[A");
}

// ---------------------------------------------------------------------------------------------------
// Without a terminal: the same bytes natively and from vorlan.exe under wine.

TEST(ListWithoutTerminal, DrawsErasesAndEndsAsEndOfInput) {
    struct Case {
        const char* name;
        std::string input;
        bool nullDevice;
    };
    const Case cases[] = {
        {"pipe holding Enter", "\r\n", false},
        {"empty pipe", "", false},
        {"null device", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.installClaude();
        writeGroups(box, {"a", "b", "c"});
        ProcessOptions options = box.options({}, c.input);
        options.closedStdin = c.nullDevice;
        ProcessResult r = runProcess(options);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kBanner + kHide + kThreeFirst + kCloseFive + "\n" + kShow);
        EXPECT_EQ(r.err, "选择失败: ^D\n");
        EXPECT_FALSE(box.claudeLog().ran);
    }
}

// ---------------------------------------------------------------------------------------------------
// Paging, then Enter: the group launched is the one the page keys reached. On a pseudo-terminal natively,
// on a Windows console under wine.

TEST(ListPaging, PageKeysThenEnterLaunchTheGroupTheyReach) {
    struct Case {
        const char* name;
        int groups;                      // a to c, or a to g
        std::string terminalKeys;        // as a terminal sends them
        std::string consoleKeys;         // as keyfeed types them
        std::vector<const char*> draws;  // in kRedraw; no page key beeps
        std::string chosen;
    };
    const Case cases[] = {
        {"3: page down on the first highlights the last", 3, "l\r", "l,enter", {"abc:c"}, "c"},
        {"3: Right arrow likewise", 3, "\x1b[C\r", "right,enter", {"abc:c"}, "c"},
        {"3: page down on the second changes nothing",
         3,
         "j\x06\r",
         "j,ctrl-f,enter",
         {"abc:b", "abc:b"},
         "b"},
        {"3: page up then highlights the first", 3, "l\x1b[D\r", "l,left,enter", {"abc:c", "abc:a"}, "a"},
        {"7: page down moves the window and the highlight to c",
         7,
         "\x1b[C\r",
         "right,enter",
         {"cdefg:c"},
         "c"},
        {"7: page down again jumps to the last", 7, "ll\r", "l,l,enter", {"cdefg:c", "cdefg:g"}, "g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.installClaude();
        if (c.groups == 3) {
            writeGroups(box, {"a", "b", "c"});
        } else {
            sevenGroups(box);
        }
        if (box.wine()) {
            ConsoleReport r = runOnConsole(box, c.consoleKeys, {});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.screen,
                      (std::vector<std::string>{"当前版本: 0.0.7", "", "v " + c.chosen,
                                                "正在使用分组 '" + c.chosen + "' 启动 Claude...", ""}));
        } else {
            Pty pty(box.options({}));
            ASSERT_TRUE(pty.waitFor(kLabel)) << pty.output();
            ASSERT_TRUE(pty.waitForMode(isRaw));
            pty.type(c.terminalKeys);
            EXPECT_EQ(pty.wait(), 0);
            std::string want = kBanner + kHide + (c.groups == 3 ? kThreeFirst : kSevenFirst);
            for (const char* frame : c.draws) { want += kRedraw.at(frame); }
            want += (c.groups == 3 ? kCloseFive : kCloseSeven) + chosenLine(c.chosen) + "\n" + kShow +
                    launchLine(c.chosen);
            EXPECT_EQ(pty.output(), onTerminal(want));
        }
        expectLaunchedWith(box, c.chosen);
    }
}

}  // namespace
}  // namespace e2e
