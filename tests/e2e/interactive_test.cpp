// The run without arguments: first-run creation and the selection list, on a pseudo-terminal, through
// pipes, in a real terminal emulator (tmux), and on a Windows console under wine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "console.h"
#include "pseudo_terminal.h"
#include "sandbox.h"

namespace e2e {
namespace {

// The list's texts and frames, written out byte for byte: the expected output is never built by rules of
// its own, which could share a fault with the program.
const std::string kHide = "\x1b[?25l";
const std::string kShow = "\x1b[?25h";
const std::string kHelp =
    "\x1b[2mUse the arrow keys to navigate:\x1b[0m \x1b[2m↓\x1b[0m \x1b[2m↑\x1b[0m \x1b[2m→\x1b[0m "
    "\x1b[2m←\x1b[0m ";
const std::string kLabel = "\x1b[34m?\x1b[0m 选择配置分组: ";
const std::string kBanner = "当前版本: 0.0.7\n\n";
const std::string kSevenGroups[] = {"a", "b", "c", "d", "e", "f", "g"};

// The first frame of the groups a to g, of a to c, and of the single group work.
const std::string kSevenFirst = "\x1b[2K\r" + kHelp + "\n\x1b[2K\r" + kLabel +
                                "\n"
                                "\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4ma\x1b[0m\n"
                                "\x1b[2K\r    b\n"
                                "\x1b[2K\r    c\n"
                                "\x1b[2K\r    d\n"
                                "\x1b[2K\r↓   e\n";
const std::string kThreeFirst = "\x1b[2K\r" + kHelp + "\n\x1b[2K\r" + kLabel +
                                "\n"
                                "\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4ma\x1b[0m\n"
                                "\x1b[2K\r    b\n"
                                "\x1b[2K\r    c\n";
const std::string kWorkFirst = "\x1b[2K\r" + kHelp + "\n\x1b[2K\r" + kLabel +
                               "\n"
                               "\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4mwork\x1b[0m\n";

// Every later frame the cases reach, named by the groups in the window and the highlighted one.
const std::string kSevenTop = "\x1b[1A\x1b[1A\x1b[1A\x1b[1A\x1b[1A\x1b[1A\x1b[1A\x1b[2K\r" + kHelp +
                              "\x1b[1B\x1b[2K\r" + kLabel + "\x1b[1B";
const std::string kThreeTop =
    "\x1b[1A\x1b[1A\x1b[1A\x1b[1A\x1b[1A\x1b[2K\r" + kHelp + "\x1b[1B\x1b[2K\r" + kLabel + "\x1b[1B";
const std::map<std::string, std::string> kRedraw = {
    {"abcde:a", kSevenTop + "\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4ma\x1b[0m\x1b[1B"
                            "\x1b[2K\r    b\x1b[1B"
                            "\x1b[2K\r    c\x1b[1B"
                            "\x1b[2K\r    d\x1b[1B"
                            "\x1b[2K\r↓   e\x1b[1B"},
    {"abcde:b", kSevenTop + "\x1b[2K\r    a\x1b[1B"
                            "\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4mb\x1b[0m\x1b[1B"
                            "\x1b[2K\r    c\x1b[1B"
                            "\x1b[2K\r    d\x1b[1B"
                            "\x1b[2K\r↓   e\x1b[1B"},
    {"abcde:c", kSevenTop + "\x1b[2K\r    a\x1b[1B"
                            "\x1b[2K\r    b\x1b[1B"
                            "\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4mc\x1b[0m\x1b[1B"
                            "\x1b[2K\r    d\x1b[1B"
                            "\x1b[2K\r↓   e\x1b[1B"},
    {"abcde:d", kSevenTop + "\x1b[2K\r    a\x1b[1B"
                            "\x1b[2K\r    b\x1b[1B"
                            "\x1b[2K\r    c\x1b[1B"
                            "\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4md\x1b[0m\x1b[1B"
                            "\x1b[2K\r↓   e\x1b[1B"},
    {"abcde:e", kSevenTop + "\x1b[2K\r    a\x1b[1B"
                            "\x1b[2K\r    b\x1b[1B"
                            "\x1b[2K\r    c\x1b[1B"
                            "\x1b[2K\r    d\x1b[1B"
                            "\x1b[2K\r↓ \x1b[1m>\x1b[0m \x1b[4me\x1b[0m\x1b[1B"},
    {"bcdef:e", kSevenTop + "\x1b[2K\r↑   b\x1b[1B"
                            "\x1b[2K\r    c\x1b[1B"
                            "\x1b[2K\r    d\x1b[1B"
                            "\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4me\x1b[0m\x1b[1B"
                            "\x1b[2K\r↓   f\x1b[1B"},
    {"bcdef:f", kSevenTop + "\x1b[2K\r↑   b\x1b[1B"
                            "\x1b[2K\r    c\x1b[1B"
                            "\x1b[2K\r    d\x1b[1B"
                            "\x1b[2K\r    e\x1b[1B"
                            "\x1b[2K\r↓ \x1b[1m>\x1b[0m \x1b[4mf\x1b[0m\x1b[1B"},
    {"cdefg:c", kSevenTop + "\x1b[2K\r↑ \x1b[1m>\x1b[0m \x1b[4mc\x1b[0m\x1b[1B"
                            "\x1b[2K\r    d\x1b[1B"
                            "\x1b[2K\r    e\x1b[1B"
                            "\x1b[2K\r    f\x1b[1B"
                            "\x1b[2K\r    g\x1b[1B"},
    {"cdefg:g", kSevenTop + "\x1b[2K\r↑   c\x1b[1B"
                            "\x1b[2K\r    d\x1b[1B"
                            "\x1b[2K\r    e\x1b[1B"
                            "\x1b[2K\r    f\x1b[1B"
                            "\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4mg\x1b[0m\x1b[1B"},
    {"abc:a", kThreeTop + "\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4ma\x1b[0m\x1b[1B"
                          "\x1b[2K\r    b\x1b[1B"
                          "\x1b[2K\r    c\x1b[1B"},
    {"abc:b", kThreeTop + "\x1b[2K\r    a\x1b[1B"
                          "\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4mb\x1b[0m\x1b[1B"
                          "\x1b[2K\r    c\x1b[1B"},
    {"abc:c", kThreeTop + "\x1b[2K\r    a\x1b[1B"
                          "\x1b[2K\r    b\x1b[1B"
                          "\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4mc\x1b[0m\x1b[1B"},
};

// Clearing the area of a frame of 7, 5 and 3 lines, up to the line that takes its place.
const std::string kCloseSeven =
    "\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r"
    "\x1b[1A\x1b[2K\r\x1b[2K\r";
const std::string kCloseFive =
    "\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[2K\r";
const std::string kCloseThree = "\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[2K\r";

// A terminal turns each line end the program writes into CR LF.
std::string onTerminal(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') { out += '\r'; }
        out += c;
    }
    return out;
}

std::string chosenLine(const std::string& item) {
    return "\x1b[32m\x1b[32mv\x1b[0m \x1b[2m" + item + "\x1b[0m";
}

std::string launchLine(const std::string& group) {
    return "正在使用分组 '" + group + "' 启动 Claude...\n";
}

std::vector<std::string> writeGroups(const Sandbox& box, const std::vector<std::string>& groups) {
    for (const std::string& g : groups) { box.writeKey(g, "key-" + g); }
    return groups;
}

std::vector<std::string> sevenGroups(const Sandbox& box) {
    return writeGroups(box, std::vector<std::string>(std::begin(kSevenGroups), std::end(kSevenGroups)));
}

// The key reaches claude: the fixture's "key-<group>" unless given.
void expectLaunchedWith(const Sandbox& box, const std::string& group, const std::string& key = "") {
    ClaudeLog log = box.claudeLog();
    ASSERT_TRUE(log.ran) << "claude did not run";
    EXPECT_EQ(log.get("ANTHROPIC_AUTH_TOKEN"), key.empty() ? "key-" + group : key);
}

#define SKIP_UNDER_WINE(why) \
    if (target().wine) GTEST_SKIP() << why

const char* const kNoPtyUnderWine =
    "wine's console draws its own screen on a terminal; the wine cases use keyfeed and tmux instead";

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

TEST(ListOnTerminal, KeysMoveDrawAndEndTheList) {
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

TEST(ListOnTerminal, OnlyALineAsWideAsTheTerminalChangesTheBytes) {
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

TEST(ListOnTerminal, KeysTypedBeforeTheListAreKept) {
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

TEST(ListOnTerminal, KeysAfterTheChoiceStayForClaude) {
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

TEST(ListOnTerminal, SignalsFromOutsideRestoreTheTerminal) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    for (int sig : {SIGALRM, SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2}) {
        SCOPED_TRACE(strsignal(sig));
        Sandbox box;
        // qemu-user reports a core-dumping signal on the terminal itself, after the program's last output.
        if (sig == SIGQUIT && box.emulated()) { continue; }
        box.installClaude();
        sevenGroups(box);
        Pty pty(box.options({}));
        termios before = pty.initialMode();
        ASSERT_TRUE(pty.waitFor(onTerminal(kSevenFirst))) << pty.output();
        ASSERT_TRUE(isRaw(pty.mode()));
        pty.signal(sig);
        EXPECT_EQ(pty.wait(), 128 + sig);
        EXPECT_TRUE(pty.output().ends_with(kShow)) << pty.output();
        EXPECT_TRUE(sameMode(pty.mode(), before))
            << describeMode(pty.mode()) << " vs " << describeMode(before);
        EXPECT_FALSE(box.claudeLog().ran);
    }
}

// The list as a shell's foreground job: a stop (the suspend key, or a stop signal from elsewhere) clears
// the list's area, shows the cursor and gives the terminal back as it was; `fg` makes it raw again, and the
// list draws itself anew where the cursor is, the same item highlighted.
// SIGCONT from outside, or after SIGSTOP, which no program can catch: the frame is still on screen, so it
// is drawn again over itself, not a second time below.
TEST(ListOnTerminal, AContinueWithoutAStopRedrawsInPlace) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    Sandbox box;
    box.installClaude();
    sevenGroups(box);
    Pty pty(box.options({}));
    ASSERT_TRUE(pty.waitFor(onTerminal(kSevenFirst))) << pty.output();
    ASSERT_TRUE(pty.waitForMode(isRaw));
    const std::size_t before = pty.output().size();
    pty.signal(SIGCONT);
    std::string overTheFrame;
    for (int i = 0; i < 7; ++i) { overTheFrame += "\x1b[1A"; }
    overTheFrame += "\x1b[J";
    ASSERT_TRUE(pty.waitFor(overTheFrame, before)) << pty.output();
    EXPECT_EQ(pty.output().find(kHide, before), std::string::npos) << "no new list below the frame";
    pty.type("\r");
    EXPECT_EQ(pty.wait(), 0);
    expectLaunchedWith(box, "a");
}

TEST(ListOnTerminal, AStopHandsTheTerminalBackAndFgTakesItAgain) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    ASSERT_FALSE(target().jobShell.empty()) << "JOB_SHELL must be set";
    const std::string handBack =
        "\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r"
        "\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r" +
        kShow;
    const std::string bFirst = "\x1b[2K\r" + kHelp + "\n\x1b[2K\r" + kLabel +
                               "\n"
                               "\x1b[2K\r    a\n"
                               "\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4mb\x1b[0m\n"
                               "\x1b[2K\r    c\n"
                               "\x1b[2K\r    d\n"
                               "\x1b[2K\r↓   e\n";
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(strsignal(sig));
        Sandbox box;
        box.installClaude();
        sevenGroups(box);
        ProcessOptions options = box.options({});
        options.argv.insert(options.argv.begin(), target().jobShell.string());
        Pty pty(options);
        ASSERT_TRUE(pty.waitFor(onTerminal(kSevenFirst))) << pty.output();
        ASSERT_TRUE(pty.waitForMode(isRaw));
        pty.type("j");
        ASSERT_TRUE(pty.waitFor(kRedraw.at("abcde:b"))) << pty.output();
        pty.signalForeground(sig);
        ASSERT_TRUE(pty.waitFor("[stopped]\r\n")) << pty.output();
        EXPECT_TRUE(sameMode(pty.mode(), pty.initialMode())) << "stopped: " << describeMode(pty.mode());
        const std::size_t stopped = pty.output().find("[stopped]");
        EXPECT_TRUE(pty.output().substr(0, stopped).ends_with(kRedraw.at("abcde:b") + handBack))
            << pty.output();

        // Continued in the background, the list leaves the shell's screen alone and waits for fg.
        pty.type("bg\n");
        ASSERT_TRUE(pty.waitFor("[stopped]\r\n", stopped + 1)) << pty.output();
        EXPECT_EQ(pty.output().substr(stopped), onTerminal("[stopped]\nbg\n[stopped]\n"));
        EXPECT_TRUE(sameMode(pty.mode(), pty.initialMode())) << "after bg: " << describeMode(pty.mode());

        pty.type("fg\n");
        ASSERT_TRUE(pty.waitForMode(isRaw)) << describeMode(pty.mode());
        ASSERT_TRUE(pty.waitFor(onTerminal(bFirst), stopped)) << pty.output();
        pty.type("j\r");
        EXPECT_EQ(pty.wait(), 0);
        EXPECT_EQ(pty.output().substr(stopped),
                  onTerminal("[stopped]\nbg\n[stopped]\nfg\n" + kHide + bFirst + kRedraw.at("abcde:c") +
                             kCloseSeven + chosenLine("c") + "\n" + kShow + launchLine("c")));
        EXPECT_TRUE(sameMode(pty.mode(), pty.initialMode())) << describeMode(pty.mode());
        expectLaunchedWith(box, "c");
    }
}

// `vorlan &`: started without the terminal, the list stops as soon as it would take it, leaving the mode
// alone; `fg` gives it the terminal, and it draws itself and takes keys.
TEST(ListOnTerminal, StartedInTheBackgroundItWaitsForFg) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    ASSERT_FALSE(target().jobShell.empty()) << "JOB_SHELL must be set";
    Sandbox box;
    box.installClaude();
    sevenGroups(box);
    ProcessOptions options = box.options({});
    options.argv.insert(options.argv.begin(), {target().jobShell.string(), "--background"});
    Pty pty(options);
    ASSERT_TRUE(pty.waitFor("[stopped]\r\n")) << pty.output();
    EXPECT_TRUE(sameMode(pty.mode(), pty.initialMode())) << "stopped: " << describeMode(pty.mode());
    const std::size_t stopped = pty.output().find("[stopped]");
    pty.type("fg\n");
    ASSERT_TRUE(pty.waitFor(onTerminal(kSevenFirst), stopped)) << pty.output();
    ASSERT_TRUE(pty.waitForMode(isRaw)) << describeMode(pty.mode());
    pty.type("j\r");
    EXPECT_EQ(pty.wait(), 0) << pty.output();
    EXPECT_TRUE(pty.output().ends_with(onTerminal(chosenLine("b") + "\n" + kShow + launchLine("b"))))
        << pty.output();
    EXPECT_TRUE(sameMode(pty.mode(), pty.initialMode())) << describeMode(pty.mode());
    expectLaunchedWith(box, "b");
}

// Continued by `bg` with SIGTTOU ignored, as some shells hand it on: the kernel would let the list take the
// terminal from the background, so the list stops itself and waits for `fg`, leaving the shell's mode alone.
TEST(ListOnTerminal, AfterBgWithTtouIgnoredItStillWaitsForFg) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    ASSERT_FALSE(target().jobShell.empty()) << "JOB_SHELL must be set";
    Sandbox box;
    box.installClaude();
    writeGroups(box, {"a", "b", "c"});
    ProcessOptions options = box.options({});
    options.argv.insert(options.argv.begin(), {target().jobShell.string(), "--ttou-ignored"});
    Pty pty(options);
    ASSERT_TRUE(pty.waitFor(onTerminal(kThreeFirst))) << pty.output();
    ASSERT_TRUE(pty.waitForMode(isRaw));
    pty.signalForeground(SIGTSTP);
    ASSERT_TRUE(pty.waitFor("[stopped]\r\n")) << pty.output();
    const std::size_t stopped = pty.output().find("[stopped]");
    pty.type("bg\n");
    ASSERT_TRUE(pty.waitFor("[stopped]\r\n", stopped + 1)) << pty.output();
    EXPECT_TRUE(sameMode(pty.mode(), pty.initialMode())) << "after bg: " << describeMode(pty.mode());
    pty.type("fg\n");
    ASSERT_TRUE(pty.waitForMode(isRaw)) << describeMode(pty.mode());
    ASSERT_TRUE(pty.waitFor(onTerminal(kThreeFirst), stopped)) << pty.output();
    pty.type("j\r");
    EXPECT_EQ(pty.wait(), 0) << pty.output();
    EXPECT_TRUE(sameMode(pty.mode(), pty.initialMode())) << describeMode(pty.mode());
    expectLaunchedWith(box, "b");
}

// `vorlan | head -c 40`: the list's output ends in a closed pipe while the terminal is raw. The next frame
// ends the program by SIGPIPE, or, with SIGPIPE ignored, fails and ends the list; either way the terminal
// gets its mode back and the cursor is shown through standard error.
TEST(ListOnTerminal, AClosedOutputPipeLeavesTheTerminalAsItWas) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    struct Case {
        const char* name;
        std::string pipeline;
        std::string ending;
    } cases[] = {
        {"SIGPIPE", "{ \"$@\"; echo \"status $?\" >&2; } | /usr/bin/head -c 40", "status 141\r\n"},
        {"SIGPIPE ignored", "trap '' PIPE; { \"$@\"; echo \"status $?\" >&2; } | /usr/bin/head -c 40",
         "选择失败: write /dev/stdout: Broken pipe\r\nstatus 1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.installClaude();
        sevenGroups(box);
        ProcessOptions options = box.options({});
        options.argv.insert(options.argv.begin(), {"/bin/sh", "-c", c.pipeline, "sh"});
        Pty pty(options);
        ASSERT_TRUE(pty.waitFor(onTerminal(kBanner + kHide))) << pty.output();
        ASSERT_TRUE(pty.waitForMode(isRaw));
        // head may still be reading when the first key comes; each key draws another frame.
        for (int i = 0; i < 50 && !pty.waitFor(c.ending, 0, 200); ++i) { pty.type("j"); }
        EXPECT_EQ(pty.wait(), 0);
        EXPECT_TRUE(pty.output().ends_with(c.ending)) << pty.output();
        EXPECT_NE(pty.output().find(kShow), std::string::npos) << pty.output();
        EXPECT_TRUE(sameMode(pty.mode(), pty.initialMode())) << describeMode(pty.mode());
        EXPECT_FALSE(box.claudeLog().ran);
    }
}

// Once a group is chosen the terminal belongs to claude: a signal that ends the launcher meanwhile must
// neither put back the mode the list found nor write to claude's screen.
TEST(ListOnTerminal, SignalsWhileClaudeRunsLeaveItsTerminalAlone) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    const std::string kHolding = "fake claude holds the terminal";
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        Sandbox box;
        box.installClaude();
        writeGroups(box, {"a", "b", "c"});
        box.env["FAKE_CLAUDE_HOLD_RAW"] = "1";
        Pty pty(box.options({}));
        ASSERT_TRUE(pty.waitFor(kLabel)) << pty.output();
        ASSERT_TRUE(pty.waitForMode(isRaw));
        pty.type("j\r");
        ASSERT_TRUE(pty.waitFor(kHolding)) << pty.output();
        const std::size_t held = pty.output().find(kHolding) + kHolding.size();
        const termios claudeMode = pty.mode();
        // Not the list's mode either: that one keeps output processing on.
        ASSERT_TRUE(isRaw(claudeMode) && !(claudeMode.c_oflag & OPOST)) << describeMode(claudeMode);

        pty.signal(sig);  // the launcher alone, as `kill` from elsewhere sends it
        EXPECT_EQ(pty.wait(), 128 + sig);
        EXPECT_TRUE(sameMode(pty.mode(), claudeMode))
            << describeMode(pty.mode()) << " vs " << describeMode(claudeMode);
        EXPECT_EQ(pty.output().substr(held), "");
        expectLaunchedWith(box, "b");
    }
}

TEST(FirstRun, OnTerminalCreatesTheGroupListsItAndLaunches) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    Sandbox box;
    box.installClaude();
    ASSERT_FALSE(fs::exists(box.configDir()));
    Pty pty(box.options({}));
    termios before = pty.initialMode();
    ASSERT_TRUE(pty.waitFor("输入分组名称: ")) << pty.output();
    pty.type("work\r");
    std::size_t keyPrompt = pty.output().size();
    ASSERT_TRUE(pty.waitFor("输入 API Key: ", keyPrompt)) << pty.output();
    // Typed before echo is off, the key would show whatever the program does.
    ASSERT_TRUE(pty.waitForMode([](const termios& m) { return !(m.c_lflag & ECHO); }));
    pty.type("sk-first\r");
    ASSERT_TRUE(pty.waitFor(kLabel)) << pty.output();
    ASSERT_TRUE(pty.waitForMode(isRaw));
    pty.type("\r");
    EXPECT_EQ(pty.wait(), 0);

    std::string want = kBanner + "未找到配置，开始创建...\n输入分组名称: work\n输入 API Key: \n" + kHide +
                       kWorkFirst + kCloseThree + chosenLine("work") + "\n" + kShow + launchLine("work");
    EXPECT_EQ(pty.output(), onTerminal(want));
    EXPECT_EQ(box.readKeyFile("work"), "sk-first");
    expectLaunchedWith(box, "work", "sk-first");
    EXPECT_TRUE(sameMode(pty.mode(), before)) << describeMode(pty.mode()) << " vs " << describeMode(before);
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

// Several first runs at once make the same directories: one that another run has just made is no failure.
// Each run has a home of its own, so each one creates its group, and the homes lie below a tree many
// levels deep that none has made yet: started together, the runs meet at every level.
TEST(FirstRun, RunsAtTheSameTimeAllCreateTheirGroups) {
    Sandbox box;  // nothing on PATH: no npm, so the banner costs nothing
    // Windows paths stay below 260 characters.
    const int levels = box.wine() ? 80 : 100, runs = 8, rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::path shared = box.root / ("shared" + std::to_string(round));
        for (int i = 0; i < levels; ++i) { shared /= "d"; }
        std::vector<ProcessOptions> options;
        for (int i = 0; i < runs; ++i) {
            std::string n = std::to_string(i);
            box.env[box.wine() ? "USERPROFILE" : "HOME"] = box.native(shared / ("home" + n));
            options.push_back(box.options({}, "group" + n + "\nsk-" + n + "\n"));
        }
        // Each run waits before it starts the program until every run is waiting.
        int barrier[2];
        ASSERT_EQ(pipe(barrier), 0);
        std::mutex mutex;
        std::condition_variable forked;
        int waiting = 0;
        for (ProcessOptions& o : options) {
            o.inChild = [&barrier] {
                close(barrier[1]);
                char c;
                [[maybe_unused]] ssize_t n = read(barrier[0], &c, 1);  // the end, once no writer is left
                close(barrier[0]);
            };
            o.afterMs = 0;
            o.after = [&](int) {
                std::lock_guard lock(mutex);
                ++waiting;
                forked.notify_one();
            };
        }
        std::vector<ProcessResult> results(runs);
        std::vector<std::thread> threads;
        for (int i = 0; i < runs; ++i) {
            threads.emplace_back([&, i] { results[i] = runProcess(options[i]); });
        }
        {
            std::unique_lock lock(mutex);
            forked.wait(lock, [&] { return waiting == runs; });
        }
        close(barrier[1]);
        close(barrier[0]);
        for (std::thread& t : threads) { t.join(); }
        for (int i = 0; i < runs; ++i) {
            std::string n = std::to_string(i);
            SCOPED_TRACE("run " + n);
            // Created, then the list ends at the end of the piped input.
            EXPECT_EQ(results[i].err, "选择失败: ^D\n");
            EXPECT_EQ(results[i].status, 1);
            EXPECT_TRUE(
                results[i].out.starts_with(kBanner + "未找到配置，开始创建...\n输入分组名称: 输入 API Key: "))
                << results[i].out;
            EXPECT_EQ(readFile(shared / ("home" + n) / ".vorlan" / ("group" + n + ".key")), "sk-" + n);
        }
    }
}

// Through pipes: the answers come from the input, and the list that follows ends at its end.
TEST(FirstRun, ThroughPipesCreatesTheGroupOrEndsTheRun) {
    struct Case {
        const char* name{};
        std::string input{};
        bool homeIsAFile = false;  // the configuration directory cannot be made
        int status = 1;
        std::string out{};
        std::string err{};  // exactly, or its start when the system's reason follows
        bool reasonFollows = false;
        std::string group{}, key{};  // the key file written, or none when `key` is ""
    };
    const Case cases[] = {
        {.name = "creates the group, then the list ends",
         .input = "work\nsk-piped\n",
         .out = kBanner + "未找到配置，开始创建...\n输入分组名称: 输入 API Key: " + kHide + kWorkFirst +
                kCloseThree + "\n" + kShow,
         .err = "选择失败: ^D\n",
         .group = "work",
         .key = "sk-piped"},
        {.name = "a home that is a plain file",
         .input = "work\nsk\n",
         .homeIsAFile = true,
         .out = kBanner + "未找到配置，开始创建...\n",
         .err = "创建配置失败: mkdir ",
         .reasonFollows = true,
         .group = "work"},
        {.name = "a reserved name",
         .input = "list\nsk\n",
         .out = kBanner + "未找到配置，开始创建...\n输入分组名称: ",
         .err = "错误: 'list' 是保留命令，不能用作分组名\n",
         .group = "list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.installClaude();
        std::string err = c.err;
        if (c.homeIsAFile) {
            fs::path plain = box.root / "plain";
            writeFile(plain, "");
            box.env[box.wine() ? "USERPROFILE" : "HOME"] = box.native(plain);
            err += box.native(plain);
        }
        Outcome r = box.run({}, c.input);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        if (c.reasonFollows) {
            // One line: the path, then the system's reason.
            EXPECT_TRUE(r.err.starts_with(err) && r.err.size() > err.size() + 1 && r.err.ends_with("\n") &&
                        r.err.find('\n') == r.err.size() - 1)
                << r.err;
        } else {
            EXPECT_EQ(r.err, err);
        }
        if (c.key.empty()) {
            EXPECT_FALSE(fs::exists(box.keyFile(c.group)));
        } else {
            EXPECT_EQ(box.readKeyFile(c.group), c.key);
        }
        EXPECT_FALSE(box.claudeLog().ran);
    }
}

// ---------------------------------------------------------------------------------------------------
// A Windows console under wine, through keyfeed.

bool sameBeforeAndAfter(const std::string& modes) {
    std::size_t comma = modes.find(',');
    return comma != std::string::npos && modes.substr(0, comma) == modes.substr(comma + 1);
}

TEST(WindowsConsole, KeyRecordsDriveTheListAndTheScreenIsRight) {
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
TEST(WindowsConsole, CombiningMarksTakeACellAndLeaveNoStaleRows) {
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
TEST(WindowsConsole, RowsAsWideAsTheBufferLeaveNoStaleRows) {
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
TEST(WindowsConsole, CharactersPastU10000TakeTwoCellsAndLeaveNoStaleRows) {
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

TEST(WindowsConsole, WithVtOutputTheSequencesGoOutAsTheyAre) {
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

// ---------------------------------------------------------------------------------------------------
// What a user sees in a real terminal emulator.

class Tmux {
  public:
    explicit Tmux(const Sandbox& box)
        : socket_((box.root / "tmux.sock").string()), home_(box.root.string()) {}
    ~Tmux() { run({"kill-server"}); }

    ProcessResult run(const std::vector<std::string>& args) const {
        ProcessOptions options{.argv = {"/usr/bin/tmux", "-S", socket_, "-f", "/dev/null"},
                               .env = {"PATH=/usr/bin:/bin", "HOME=" + home_, "TERM=xterm"},
                               .closedStdin = true,
                               .timeoutMs = 30000};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        return runProcess(options);
    }
    std::string screen() const { return run({"capture-pane", "-p", "-t", "list"}).out; }
    // The rows scrolled off the top, then the screen.
    std::string history() const { return run({"capture-pane", "-p", "-S", "-", "-t", "list"}).out; }
    // A format of the pane, such as #{cursor_flag}, as tmux expands it.
    std::string format(const std::string& text) const {
        std::string out = run({"display-message", "-p", "-t", "list", text}).out;
        while (!out.empty() && out.back() == '\n') { out.pop_back(); }
        return out;
    }
    // Keys sent while the pane's terminal still echoes would show on the screen.
    bool waitForKeyMode(int timeoutMs = 60000) const {
        return waitForMode([](const termios& mode) { return !(mode.c_lflag & (ECHO | ICANON)); }, timeoutMs);
    }
    // Until the pane's foreground job, not the shell, catches `sig`: a prompt is shown a moment before.
    bool waitUntilForegroundCatches(int sig, int timeoutMs = 30000) const {
        const std::string shell = format("#{pane_pid}");
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
             std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            // /proc/PID/stat after the command's name: state ppid pgrp session tty_nr tpgid ...
            std::string stat = readFile("/proc/" + shell + "/stat");
            std::size_t end = stat.rfind(") ");
            if (end == std::string::npos) { continue; }
            std::istringstream fields(stat.substr(end + 2));
            std::string state, ppid, pgrp, session, tty, foreground;
            fields >> state >> ppid >> pgrp >> session >> tty >> foreground;
            if (foreground.empty() || foreground == shell) { continue; }
            std::string status = readFile("/proc/" + foreground + "/status");
            std::size_t caught = status.find("SigCgt:\t");
            if (caught == std::string::npos) { continue; }
            unsigned long long mask = std::strtoull(status.c_str() + caught + 8, nullptr, 16);
            if ((mask >> (sig - 1)) & 1) { return true; }
        }
        return false;
    }
    // Until the pane's terminal is in a mode that passes `test`.
    bool waitForMode(const std::function<bool(const termios&)>& test, int timeoutMs = 60000) const {
        std::string tty = run({"display-message", "-p", "-t", "list", "#{pane_tty}"}).out;
        while (!tty.empty() && tty.back() == '\n') { tty.pop_back(); }
        int fd = open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) { return false; }
        bool ready = false;
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
             !ready && std::chrono::steady_clock::now() < deadline;) {
            termios mode{};
            ready = tcgetattr(fd, &mode) == 0 && test(mode);
            if (!ready) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
        }
        close(fd);
        return ready;
    }
    // The screen once it holds `text`, or the last one seen when the time is up. Wine's console redraws
    // the pane piece by piece, so a screen is only taken as final when it is the whole expected one.
    std::string waitForScreen(const std::string& text, bool whole = false, int timeoutMs = 30000) const {
        return waitForScreenWhere(
            [&](const std::string& now) { return whole ? now == text : now.find(text) != std::string::npos; },
            timeoutMs);
    }
    std::string waitForScreenWhere(const std::function<bool(const std::string&)>& done,
                                   int timeoutMs = 30000) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            std::string now = screen();
            if (done(now) || std::chrono::steady_clock::now() > deadline) { return now; }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

  private:
    std::string socket_, home_;
};

// The tmux command that runs the program (without arguments unless given) in a pane of that width, 24 rows
// high, after the shell command `before`. The pane stays after the program so that its last screen can be
// read.
std::vector<std::string> tmuxSession(const Sandbox& box, int columns,
                                     const std::vector<std::string>& args = {},
                                     const std::string& before = "") {
    ProcessOptions program = box.options(args);
    std::vector<std::string> start{"new-session",
                                   "-d",
                                   "-s",
                                   "list",
                                   "-x",
                                   std::to_string(columns),
                                   "-y",
                                   "24",
                                   "-c",
                                   box.cwd.string(),
                                   "/bin/sh",
                                   "-c",
                                   before + "\"$@\"; exec /bin/sleep 600",
                                   "sh",
                                   "/usr/bin/env",
                                   "-i"};
    start.insert(start.end(), program.env.begin(), program.env.end());
    start.insert(start.end(), program.argv.begin(), program.argv.end());
    return start;
}

// An interactive shell (bash or dash), with job control, in a pane of that width, its prompt "$ ".
std::vector<std::string> tmuxShell(const Sandbox& box, int columns, const std::string& shell = "bash") {
    ProcessOptions program = box.options({});
    std::vector<std::string> start{"new-session",           "-d", "-s",    "list", "-x",
                                   std::to_string(columns), "-y", "24",    "-c",   box.cwd.string(),
                                   "/usr/bin/env",          "-i", "PS1=$ "};
    start.insert(start.end(), program.env.begin(), program.env.end());
    if (shell == "bash") {
        start.insert(start.end(), {"/bin/bash", "--norc", "--noprofile", "-i"});
    } else {
        start.insert(start.end(), {"/bin/" + shell, "-i"});
    }
    return start;
}

// The program's command line with `args`, as typed into a shell.
std::string commandLine(const Sandbox& box, const std::vector<std::string>& args) {
    std::string command;
    for (const std::string& word : box.options(args).argv) { command += (command.empty() ? "" : " ") + word; }
    return command;
}

// A hidden prompt's mode: the line still edited by the terminal, nothing echoed.
bool echoOffLineMode(const termios& mode) {
    return (mode.c_lflag & ICANON) && !(mode.c_lflag & ECHO);
}

// Rows of a 24-row screen, the rest blank.
std::string screenOf(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) { text += row + "\n"; }
    return text + std::string(24 - rows.size(), '\n');
}

TEST(Screen, SevenGroupsFiveDownsThenEnterInTmux) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    Sandbox box;
    box.installClaude();
    sevenGroups(box);
    Tmux tmux(box);
    ASSERT_EQ(tmux.run(tmuxSession(box, 80)).status, 0);
    ASSERT_NE(tmux.waitForScreen("选择配置分组").find("选择配置分组"), std::string::npos) << tmux.screen();
    ASSERT_TRUE(tmux.waitForKeyMode());
    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Down", "Down", "Down", "Down", "Down"}).status, 0);
    const std::string list =
        "当前版本: 0.0.7\n"
        "\n"
        "Use the arrow keys to navigate: ↓ ↑ → ←\n"
        "? 选择配置分组:\n"
        "↑   b\n"
        "    c\n"
        "    d\n"
        "    e\n"
        "↓ > f\n" +
        std::string(24 - 9, '\n');
    EXPECT_EQ(tmux.waitForScreen(list, true), list);

    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
    const std::string chosen =
        "当前版本: 0.0.7\n"
        "\n"
        "v f\n"
        "正在使用分组 'f' 启动 Claude...\n" +
        std::string(24 - 4, '\n');
    EXPECT_EQ(tmux.waitForScreen(chosen, true), chosen);
    for (int i = 0; i < 600 && readFile(box.log).find("end\n") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    expectLaunchedWith(box, "f");
}

TEST(Screen, LinesWiderThanANarrowPaneLeaveNoStaleRows) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    Sandbox box;
    box.installClaude();
    const std::string longName = "a-very-long-group-name-that-is-wider-than-the-terminal-window";
    writeGroups(box, {longName, "b", "c", "d", "e", "f", "中文分组名称也比终端窗口更宽一些的名字"});
    Tmux tmux(box);
    ASSERT_EQ(tmux.run(tmuxSession(box, 40)).status, 0);
    ASSERT_NE(tmux.waitForScreen("选择配置分组").find("选择配置分组"), std::string::npos) << tmux.screen();
    ASSERT_TRUE(tmux.waitForKeyMode());
    // Every line stays on its row, cut short of the last column: each redraw covers the last one exactly.
    const std::vector<std::string> top{"当前版本: 0.0.7", "", "Use the arrow keys to navigate: ↓ ↑",
                                       "? 选择配置分组:"};
    std::vector<std::string> atTheEnd = top, atTheStart = top;
    atTheEnd.insert(atTheEnd.end(),
                    {"↑   c", "    d", "    e", "    f", "  > 中文分组名称也比终端窗口更宽一些的"});
    atTheStart.insert(atTheStart.end(),
                      {"  > a-very-long-group-name-that-is-wide", "    b", "    c", "    d", "↓   e"});
    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Down", "Down", "Down", "Down", "Down", "Down"}).status,
              0);
    EXPECT_EQ(tmux.waitForScreen(screenOf(atTheEnd), true), screenOf(atTheEnd));
    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Up", "Up", "Up", "Up", "Up", "Up"}).status, 0);
    EXPECT_EQ(tmux.waitForScreen(screenOf(atTheStart), true), screenOf(atTheStart));

    // The list ends on the chosen line, wrapped whole, and the launch line follows it, wrapped by the
    // terminal (wine's console wraps it its own way), then nothing.
    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
    const std::string chosen =
        "当前版本: 0.0.7\n\nv a-very-long-group-name-that-is-wider-t\nhan-the-terminal-window\n";
    const std::string launch = "正在使用分组 '" + longName + "' 启动 Claude...";
    auto endsOnTheChosenLine = [&](const std::string& now) {
        std::string rest = now.starts_with(chosen) ? now.substr(chosen.size()) : "";
        std::erase(rest, '\n');
        return rest == launch;
    };
    std::string last = tmux.waitForScreenWhere(endsOnTheChosenLine);
    EXPECT_TRUE(endsOnTheChosenLine(last)) << last;
    for (int i = 0; i < 600 && readFile(box.log).find("end\n") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    expectLaunchedWith(box, longName);
}

TEST(Screen, WideSymbolsAreCountedTwoAndLeaveNoStaleRows) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    Sandbox box;
    box.installClaude();
    // U+2B50 takes two columns on the terminal: 84 columns in all, too wide for 70.
    std::string stars;
    for (int i = 0; i < 40; ++i) { stars += "\u2b50"; }
    writeGroups(box, {stars, "b", "c"});
    Tmux tmux(box);
    ASSERT_EQ(tmux.run(tmuxSession(box, 70)).status, 0);
    ASSERT_NE(tmux.waitForScreen("选择配置分组").find("选择配置分组"), std::string::npos) << tmux.screen();
    ASSERT_TRUE(tmux.waitForKeyMode());
    // Cut to 32 stars, short of the last column.
    const std::string cut = stars.substr(0, 32 * std::string("\u2b50").size());
    const std::vector<std::string> top{"当前版本: 0.0.7", "", "Use the arrow keys to navigate: ↓ ↑ → ←",
                                       "? 选择配置分组:"};
    std::vector<std::string> onStars = top, onC = top;  // the stars sort last, by their bytes
    onStars.insert(onStars.end(), {"    b", "    c", "  > " + cut});
    onC.insert(onC.end(), {"    b", "  > c", "    " + cut});
    // Each move redraws the frame over the last one: the help line shows once.
    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Down", "Down"}).status, 0);
    EXPECT_EQ(tmux.waitForScreen(screenOf(onStars), true), screenOf(onStars));
    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Up", "Down", "Up", "Up", "Down"}).status, 0);
    EXPECT_EQ(tmux.waitForScreen(screenOf(onC), true), screenOf(onC));

    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Down"}).status, 0);
    EXPECT_EQ(tmux.waitForScreen(screenOf(onStars), true), screenOf(onStars));
    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
    for (int i = 0; i < 600 && readFile(box.log).find("end\n") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    expectLaunchedWith(box, stars);
}

// Characters of ambiguous width that tmux draws two columns wide, as glibc's wcwidth says: a row that fits
// only when they count one would wrap, the frame would move up too few rows each time, and the help line
// would show again and again, leaving rows behind after the choice.
TEST(Screen, AmbiguousCharactersDrawnWideLeaveNoStaleRows) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    Sandbox box;
    box.installClaude();
    const std::string circled = "\u3248", name = std::string(43, 'a') + circled + circled;  // 47 columns
    writeGroups(box, {name, "b"});
    Tmux tmux(box);
    ASSERT_EQ(tmux.run(tmuxSession(box, 50)).status, 0);
    ASSERT_NE(tmux.waitForScreen("选择配置分组").find("选择配置分组"), std::string::npos) << tmux.screen();
    ASSERT_TRUE(tmux.waitForKeyMode());
    // "  > " and the name take 51 columns: cut to 49, one circled number less.
    const std::vector<std::string> top{"当前版本: 0.0.7", "", "Use the arrow keys to navigate: ↓ ↑ → ←",
                                       "? 选择配置分组:"};
    std::vector<std::string> onName = top, onB = top;
    onName.insert(onName.end(), {"  > " + std::string(43, 'a') + circled, "    b"});
    onB.insert(onB.end(), {"    " + std::string(43, 'a') + circled, "  > b"});
    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Down", "Up", "Down", "Up"}).status, 0);
    EXPECT_EQ(tmux.waitForScreen(screenOf(onName), true), screenOf(onName));
    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Down"}).status, 0);
    EXPECT_EQ(tmux.waitForScreen(screenOf(onB), true), screenOf(onB));
    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Up", "Enter"}).status, 0);
    std::string last = tmux.waitForScreen("启动 Claude...");
    EXPECT_TRUE(last.starts_with("当前版本: 0.0.7\n\nv " + name + "\n正在使用分组 'aaa")) << last;
    for (int i = 0; i < 600 && readFile(box.log).find("end\n") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    expectLaunchedWith(box, name);
}

// The pane narrowed while the list shows: the terminal rewraps the rows of the frame, and the list draws
// the frame again over all of them at the new width, so no row of the old frame stays.
TEST(Screen, ANarrowerPaneGetsTheListRedrawnWithoutStaleRows) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("a resize reaches a POSIX program as SIGWINCH");
    Sandbox box;
    box.installClaude();
    const std::string longName = "a" + std::string(69, 'n');
    writeGroups(box, {longName, "b", "c"});
    Tmux tmux(box);
    ASSERT_EQ(tmux.run(tmuxSession(box, 100)).status, 0);
    ASSERT_NE(tmux.waitForScreen("选择配置分组").find("选择配置分组"), std::string::npos) << tmux.screen();
    ASSERT_TRUE(tmux.waitForKeyMode());
    ASSERT_EQ(tmux.run({"resize-window", "-t", "list", "-x", "50"}).status, 0);
    ASSERT_EQ(tmux.format("#{pane_width}"), "50");
    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Down", "Down", "Up"}).status, 0);
    // The long name cut short of the last column, now 50. Rewrapping may scroll the banner off the top.
    const std::string help = "Use the arrow keys to navigate: ↓ ↑ → ←\n";
    const std::string frame = help + "? 选择配置分组:\n    " + longName.substr(0, 45) + "\n  > b\n    c\n";
    auto endsWithTheFrame = [&](const std::string& now) {
        std::size_t at = now.find(help);
        std::string rest = at == std::string::npos ? "" : now.substr(at);
        return rest.starts_with(frame) && rest.find_first_not_of('\n', frame.size()) == std::string::npos;
    };
    std::string last = tmux.waitForScreenWhere(endsWithTheFrame);
    EXPECT_TRUE(endsWithTheFrame(last)) << last;
    std::string all = tmux.history();
    EXPECT_EQ(all.find(help), all.rfind(help)) << "the help line shows once\n" << all;

    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
    last = tmux.waitForScreen("v b\n正在使用分组 'b' 启动 Claude...\n");
    EXPECT_NE(last.find("v b\n正在使用分组 'b' 启动 Claude...\n"), std::string::npos) << last;
    all = tmux.history();
    EXPECT_EQ(all.find(help), std::string::npos) << all;
    for (int i = 0; i < 600 && readFile(box.log).find("end\n") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    expectLaunchedWith(box, "b");
}

// Narrowing a pane that reflows, with the user's lines above the list: tmux draws ambiguous characters (the
// pinyin tone marks, superscripts, the help line's arrows) one column wide, so the redraw moves up over the
// rows the frame takes at that width and no further. Counted two, it would erase the rows above the list.
TEST(Screen, ANarrowerPaneKeepsTheRowsAboveTheListWithAmbiguousCharacters) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("a resize reaches a POSIX program as SIGWINCH");
    struct Case {
        std::vector<std::string> names;
        int from, to;
        std::vector<std::string> frame;  // at the new width, each line cut short of its last column
    };
    const std::vector<Case> cases{
        {{"zhōngwén-pīnyīn-ǎǐǒǔǖǘǚǜ-zhōngwén", "¹²³⁴¹²³⁴¹²³⁴¹²³⁴¹²³⁴", "ɑɡɑɡɑɡɑɡɑɡɑɡɑɡɑɡ"},
         40,
         30,
         {"Use the arrow keys to navigat", "? 选择配置分组:", "  > zhōngwén-pīnyīn-ǎǐ", "    ¹²³⁴¹²³⁴¹²³⁴",
          "    ɑɡɑɡɑɡɑɡɑɡɑɡ"}},
        // The help line alone, cut to "…navigate: ↓ ↑ ": 36 columns in tmux, 38 with the arrows counted wide.
        {{"a-plain-ascii-name", "b"},
         40,
         36,
         {"Use the arrow keys to navigate: ↓", "? 选择配置分组:", "  > a-plain-ascii-name", "    b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.front() + " from " + std::to_string(c.from) + " to " + std::to_string(c.to));
        Sandbox box;
        box.installClaude();
        writeGroups(box, c.names);
        Tmux tmux(box);
        ASSERT_EQ(tmux.run(tmuxSession(box, c.from, {}, "printf '提示: above the list\\n\\n'; ")).status, 0);
        ASSERT_NE(tmux.waitForScreen("选择配置分组").find("选择配置分组"), std::string::npos)
            << tmux.screen();
        ASSERT_TRUE(tmux.waitForKeyMode());
        ASSERT_EQ(tmux.run({"resize-window", "-t", "list", "-x", std::to_string(c.to)}).status, 0);
        ASSERT_EQ(tmux.format("#{pane_width}"), std::to_string(c.to));
        // Rewrapping may scroll the top rows into the history, and tmux keeps there a screen cleared from its
        // top row (where a redraw that moves up too far lands): read the history, the rows above intact, then
        // the frame once and nothing after it.
        std::string want = "提示: above the list\n\n当前版本: 0.0.7\n\n";
        for (const std::string& line : c.frame) { want += line + "\n"; }
        std::string all;
        for (int i = 0; i < 200; ++i) {
            all = tmux.history();
            all.erase(all.find_last_not_of('\n') + 1);
            all += "\n";
            if (all == want) { break; }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(all, want);
    }
}

// The same narrowing on a terminal that cuts its lines instead of reflowing them, as xterm and the Linux
// console do (pyte, a terminal emulator, with TERM=linux): each line keeps one row, and the redraw moves up
// over those alone, so the rows above the list stay.
TEST(Screen, ANarrowerTerminalThatCutsItsLinesKeepsTheRowsAboveTheList) {
    SKIP_UNDER_WINE("a resize reaches a POSIX program as SIGWINCH");
    const char* pyteTerm = getenv("PYTE_TERM");
    ASSERT_TRUE(pyteTerm && fs::exists("/usr/lib/python3/dist-packages/pyte"))
        << "PYTE_TERM and Debian's python3-pyte are needed (scripts/test.sh installs it)";
    Sandbox box;
    box.installClaude();
    const std::string longName = "a" + std::string(139, 'n');  // three rows at 50 columns, if reflowed
    writeGroups(box, {longName, "b", "c"});
    ProcessOptions options = box.options({});
    std::vector<std::string> argv{"/usr/bin/python3",
                                  pyteTerm,
                                  "160",
                                  "24",
                                  "/bin/sh",
                                  "-c",
                                  "printf 'above 1\\nabove 2\\n'; exec \"$@\"",
                                  "sh"};
    argv.insert(argv.end(), options.argv.begin(), options.argv.end());
    options.argv = argv;
    options.env.push_back("TERM=linux");
    // Down, Down, Up: the frame is drawn three times more at the new width.
    options.input =
        "wait 选择配置分组\nresize 50\nkeys 1b5b421b5b421b5b41\nwait   > b\nscreen\nkeys 0d\nwait 启动 "
        "Claude\nscreen\n";
    ProcessResult r = runProcess(options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::size_t split = r.out.find("\n--\n");
    ASSERT_NE(split, std::string::npos) << r.out;
    std::string list = r.out.substr(0, split), chosen = r.out.substr(split + 4);
    const std::string above = "above 1\nabove 2\n当前版本: 0.0.7\n\n";
    EXPECT_EQ(list.substr(0, list.find_last_not_of('\n') + 1),
              above + "Use the arrow keys to navigate: ↓ ↑ → ←\n? 选择配置分组:\n    " +
                  longName.substr(0, 45) + "\n  > b\n    c")
        << list;
    EXPECT_TRUE(chosen.starts_with(above + "v b\n正在使用分组 'b' 启动 Claude...\n")) << chosen;
    expectLaunchedWith(box, "b");
}

// Ctrl-Z in the list run from bash, then `fg`: the shell gets a visible cursor and automatic wrap (which the
// list turns off for a line wider than the pane), and after `fg` the list takes keys again.
TEST(Screen, CtrlZThenFgInAShell) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("job control is POSIX");
    Sandbox box;
    box.installClaude();
    const std::string longName = "a-very-long-group-name-that-is-wider-than-the-terminal-window";
    writeGroups(box, {longName, "b"});
    Tmux tmux(box);
    ASSERT_EQ(tmux.run(tmuxShell(box, 40)).status, 0);
    ASSERT_NE(tmux.waitForScreen("$").find("$"), std::string::npos) << tmux.screen();
    std::string command;
    for (const std::string& word : box.options({}).argv) { command += (command.empty() ? "" : " ") + word; }
    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", command}).status, 0);
    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
    ASSERT_NE(tmux.waitForScreen("选择配置分组").find("选择配置分组"), std::string::npos) << tmux.screen();
    EXPECT_EQ(tmux.format("#{cursor_flag} #{wrap_flag}"), "0 0");

    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "C-z"}).status, 0);
    std::string stopped = tmux.waitForScreen("Stopped");
    ASSERT_NE(stopped.find("Stopped"), std::string::npos) << stopped;
    EXPECT_EQ(stopped.find("选择配置分组"), std::string::npos) << "the list's area is cleared\n" << stopped;
    EXPECT_EQ(tmux.format("#{cursor_flag} #{wrap_flag}"), "1 1");

    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "fg", "Enter"}).status, 0);
    ASSERT_NE(tmux.waitForScreen("选择配置分组").find("选择配置分组"), std::string::npos) << tmux.screen();
    EXPECT_EQ(tmux.format("#{cursor_flag} #{wrap_flag}"), "0 0");
    ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Down", "Enter"}).status, 0);
    std::string launched = tmux.waitForScreen("正在使用分组 'b' 启动 Claude...");
    EXPECT_NE(launched.find("v b\n正在使用分组 'b' 启动 Claude..."), std::string::npos) << launched;
    for (int i = 0; i < 600 && readFile(box.log).find("end\n") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    expectLaunchedWith(box, "b");
}

// Ctrl-Z at a prompt, then `fg`, under bash and dash: the prompt is asked again on a new line and the answer
// is read from the start, so nothing typed before the stop gets in and an Enter at once is seen to answer
// the new prompt; the old key stays until that Enter.
TEST(Screen, AStopAtAPromptAsksAgainAfterFg) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("job control is POSIX");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string prompt;  // as the screen shows it, without the trailing blank
        bool hidden;
        std::string half, answer, done;
        std::string group, key;  // the key file's content once done
    } cases[] = {
        {"a whole key after fg",
         {"edit", "keep"},
         "输入新的 API Key:",
         true,
         "sk-par",
         "sk-whole-key-5678",
         "分组 'keep' 已更新",
         "keep",
         "sk-whole-key-5678"},
        {"Enter alone after fg",
         {"edit", "keep"},
         "输入新的 API Key:",
         true,
         "sk-new-key-5678",
         "",
         "分组 'keep' 已更新",
         "keep",
         ""},
        {"the name at add",
         {"add"},
         "输入分组名称:",
         false,
         "hal",
         "named",
         "输入 API Key:",
         "keep",
         "sk-old-key-1234"},
        {"the delete question",
         {"delete", "keep"},
         "确定删除分组 'keep'? (y/N):",
         false,
         "y",
         "",
         "已取消",
         "keep",
         "sk-old-key-1234"},
    };
    for (const std::string shell : {"bash", "dash"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(shell + ": " + c.name);
            Sandbox box;
            box.writeKey("keep", "sk-old-key-1234");
            Tmux tmux(box);
            ASSERT_EQ(tmux.run(tmuxShell(box, 100, shell)).status, 0);
            ASSERT_NE(tmux.waitForScreen("$").find("$"), std::string::npos) << tmux.screen();
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", commandLine(box, c.args)}).status, 0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
            ASSERT_NE(tmux.waitForScreen(c.prompt).find(c.prompt), std::string::npos) << tmux.screen();
            if (c.hidden) { ASSERT_TRUE(tmux.waitForMode(echoOffLineMode)); }
            ASSERT_TRUE(tmux.waitUntilForegroundCatches(SIGTSTP));
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", c.half}).status, 0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "C-z"}).status, 0);
            std::string stopped = tmux.waitForScreen("Stopped");
            ASSERT_NE(stopped.find("Stopped"), std::string::npos) << stopped;

            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "fg", "Enter"}).status, 0);
            auto askedAgain = [&](const std::string& now) {
                std::size_t fg = now.find("$ fg\n");
                return fg != std::string::npos && now.find("\n" + c.prompt + "\n", fg) != std::string::npos;
            };
            std::string again = tmux.waitForScreenWhere(askedAgain);
            ASSERT_TRUE(askedAgain(again)) << "the prompt on a line of its own after fg\n" << again;
            if (c.hidden) { ASSERT_TRUE(tmux.waitForMode(echoOffLineMode)); }
            EXPECT_EQ(box.readKeyFile("keep"), "sk-old-key-1234") << "changed before the Enter";
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", c.answer}).status, 0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
            std::string done = tmux.waitForScreenWhere([&](const std::string& now) {
                return now.find(c.done, now.find("$ fg\n")) != std::string::npos;
            });
            ASSERT_NE(done.find(c.done, done.find("$ fg\n")), std::string::npos) << done;
            if (c.args[0] == "add") {
                ASSERT_TRUE(tmux.waitForMode(echoOffLineMode));
                ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", "sk-named-key"}).status, 0);
                ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
                std::string added = tmux.waitForScreen("分组 'named' 已添加");
                EXPECT_NE(added.find("分组 'named' 已添加"), std::string::npos) << added;
                EXPECT_EQ(box.readKeyFile("named"), "sk-named-key");
            }
            EXPECT_EQ(box.readKeyFile(c.group), c.key);
            if (c.hidden) { EXPECT_EQ(done.find(c.half), std::string::npos) << done; }
        }
    }
}

// Started in the background from bash, whose line editor holds the terminal raw meanwhile, and brought
// back with `fg`: the mode is read once the program has the terminal, so the prompt takes its line with
// Enter, and claude gets the mode bash gives any foreground program.
TEST(Screen, StartedInTheBackgroundOfBashTheModeIsReadAfterFg) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("job control is POSIX");
    Sandbox box;
    const fs::path pidFile = box.root / "job.pid", claudeMode = box.root / "claude-mode";
    // A claude that records the mode it was given.
    writeFile(box.bin / "claude", "#!/bin/sh\n/bin/stty -a >'" + claudeMode.string() + ".part' && /bin/mv '" +
                                      claudeMode.string() + ".part' '" + claudeMode.string() + "'\n");
    fs::permissions(box.bin / "claude", fs::perms::owner_all);
    box.writeKey("a", "key-a");
    box.writeKey("b", "key-b");
    // Stopped once it would touch the terminal (state T in /proc), not while it still sleeps.
    auto waitUntilStopped = [&] {
        for (int i = 0; i < 600; ++i) {
            std::string pid = readFile(pidFile);
            while (!pid.empty() && pid.back() == '\n') { pid.pop_back(); }
            std::string stat = pid.empty() ? "" : readFile("/proc/" + pid + "/stat");
            std::size_t end = stat.rfind(") ");
            if (end != std::string::npos && stat.substr(end + 2, 1) == "T") { return true; }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    auto startInBackground = [&](const Tmux& tmux, const std::vector<std::string>& args) {
        fs::remove(pidFile);
        std::string job = "(echo $BASHPID >" + pidFile.string() + "; /bin/sleep 0.5; exec " +
                          commandLine(box, args) + ") &";
        ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", job}).status, 0);
        ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
        ASSERT_TRUE(waitUntilStopped()) << tmux.screen();
        ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "fg", "Enter"}).status, 0);
    };
    // Each a case of its own: a failed assertion ends only its case.
    [&] {
        SCOPED_TRACE("add");
        Tmux tmux(box);
        ASSERT_EQ(tmux.run(tmuxShell(box, 100)).status, 0);
        ASSERT_NE(tmux.waitForScreen("$").find("$"), std::string::npos) << tmux.screen();
        startInBackground(tmux, {"add", "bgk"});
        auto askedAfterFg = [&](const std::string& now) {
            std::size_t fg = now.find("fg\n");  // typed after the prompt the background job wrote
            return fg != std::string::npos && now.find("\n输入 API Key:\n", fg) != std::string::npos;
        };
        std::string asked = tmux.waitForScreenWhere(askedAfterFg);
        EXPECT_TRUE(askedAfterFg(asked)) << "the prompt again after fg\n" << asked;
        ASSERT_TRUE(tmux.waitForMode(echoOffLineMode, 15000))
            << "the line mode bash gives a foreground program";
        ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", "sk-bg-key"}).status, 0);
        ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
        std::string added = tmux.waitForScreen("分组 'bgk' 已添加");
        EXPECT_NE(added.find("分组 'bgk' 已添加"), std::string::npos) << added;
        EXPECT_EQ(box.readKeyFile("bgk"), "sk-bg-key");
    }();
    [&] {
        SCOPED_TRACE("the list");
        Tmux tmux(box);
        ASSERT_EQ(tmux.run(tmuxShell(box, 100)).status, 0);
        ASSERT_NE(tmux.waitForScreen("$").find("$"), std::string::npos) << tmux.screen();
        startInBackground(tmux, {});
        ASSERT_NE(tmux.waitForScreen("选择配置分组").find("选择配置分组"), std::string::npos)
            << tmux.screen();
        ASSERT_TRUE(tmux.waitForKeyMode());
        ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Down", "Enter"}).status, 0);
        for (int i = 0; i < 600 && !fs::exists(claudeMode); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::string mode = readFile(claudeMode);
        std::set<std::string> flags;
        std::string flag;
        for (char ch : mode + " ") {
            if (ch == ' ' || ch == '\n' || ch == ';') {
                flags.insert(flag);
                flag.clear();
            } else {
                flag += ch;
            }
        }
        for (const char* wanted : {"icanon", "echo", "icrnl"}) {
            EXPECT_TRUE(flags.count(wanted)) << wanted << " for claude: " << mode;
        }
    }();
}

// A key pasted at the hidden prompt: Linux's line editing keeps 4095 bytes of a line, and what it cut must
// not be stored as the key; a long key that fits is stored whole.
TEST(Screen, AKeyLongerThanTheTerminalsLineIsRefused) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("the line limit is the POSIX terminal's");
    const std::string refusal = "错误: API Key 超过了终端一行能容纳的长度，未保存";
    for (std::size_t length : {std::size_t{4000}, std::size_t{5000}}) {
        SCOPED_TRACE(length);
        Sandbox box;
        box.writeKey("long", "sk-old-key-1234");
        Tmux tmux(box);
        ASSERT_EQ(tmux.run(tmuxSession(box, 80, {"edit", "long"})).status, 0);
        ASSERT_NE(tmux.waitForScreen("输入新的 API Key:").find("输入新的 API Key:"), std::string::npos)
            << tmux.screen();
        ASSERT_TRUE(tmux.waitForMode(echoOffLineMode));
        std::string key = "sk-" + std::string(length - 3, 'k');
        for (std::size_t at = 0; at < key.size(); at += 1000) {
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", key.substr(at, 1000)}).status, 0);
        }
        ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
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

// The words `stty -a` wrote, such as "icanon", "-ixon" or "^H" after "erase =".
std::set<std::string> sttyWords(const std::string& text) {
    std::set<std::string> words;
    std::string word;
    for (char ch : text + " ") {
        if (ch == ' ' || ch == '\n' || ch == ';') {
            words.insert(word);
            word.clear();
        } else {
            word += ch;
        }
    }
    return words;
}

// A claude that records the mode it was given in `file`.
void installModeRecordingClaude(const Sandbox& box, const fs::path& file) {
    writeFile(box.bin / "claude", "#!/bin/sh\n/bin/stty -a >'" + file.string() + ".part' && /bin/mv '" +
                                      file.string() + ".part' '" + file.string() + "'\n");
    fs::permissions(box.bin / "claude", fs::perms::owner_all);
}

std::string waitForFile(const fs::path& file) {
    for (int i = 0; i < 600 && !fs::exists(file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return readFile(file);
}

// The user changes the terminal's mode while the program is stopped, under bash and dash: after `fg` the
// prompt and the list take the mode as it is now, and leave it so (for claude too), instead of putting
// back the one they read at the start.
TEST(Screen, AModeChangedWhileStoppedIsKept) {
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
            ASSERT_EQ(tmux.run(tmuxShell(box, 100, shell)).status, 0);
            ASSERT_NE(tmux.waitForScreen("$").find("$"), std::string::npos) << tmux.screen();
            ASSERT_TRUE(tmux.waitForMode([](const termios& mode) { return mode.c_cc[VERASE] == 0x7f; }));
            std::vector<std::string> args;
            if (!list) { args = {"edit", "keep"}; }
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", commandLine(box, args)}).status, 0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
            const std::string shown = list ? "选择配置分组" : "输入新的 API Key:";
            ASSERT_NE(tmux.waitForScreen(shown).find(shown), std::string::npos) << tmux.screen();
            ASSERT_TRUE(tmux.waitUntilForegroundCatches(SIGTSTP));
            if (!list) { ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", "sk-ty"}).status, 0); }
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "C-z"}).status, 0);
            ASSERT_NE(tmux.waitForScreen("Stopped").find("Stopped"), std::string::npos) << tmux.screen();
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", "/bin/stty erase '^H' -ixon"}).status, 0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "fg", "Enter"}).status, 0);
            if (list) {
                ASSERT_TRUE(tmux.waitForKeyMode());
                ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
                std::set<std::string> words = sttyWords(waitForFile(claudeMode));
                EXPECT_TRUE(words.count("^H") && words.count("-ixon"))
                    << "for claude: " << readFile(claudeMode);
                continue;
            }
            ASSERT_TRUE(tmux.waitForMode([&](const termios& mode) {
                return echoOffLineMode(mode) && changed(mode);
            })) << "the hidden prompt's mode made from the changed one\n"
                << tmux.screen();
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", "sk-new-key"}).status, 0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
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
TEST(Screen, AStoppedProgramEndedBySigtermLeavesTheShellsTerminalAlone) {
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
            ASSERT_EQ(tmux.run(tmuxShell(box, 100)).status, 0);
            ASSERT_NE(tmux.waitForScreen("$").find("$"), std::string::npos) << tmux.screen();
            std::vector<std::string> args;
            if (!list) { args = {"edit", "keep"}; }
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", commandLine(box, args)}).status, 0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
            const std::string shown = list ? "选择配置分组" : "输入新的 API Key:";
            ASSERT_NE(tmux.waitForScreen(shown).find(shown), std::string::npos) << tmux.screen();
            ASSERT_TRUE(tmux.waitUntilForegroundCatches(SIGTSTP));
            if (!list) { ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", "sk-half"}).status, 0); }
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "C-z"}).status, 0);
            ASSERT_NE(tmux.waitForScreen("Stopped").find("Stopped"), std::string::npos) << tmux.screen();
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", "jobs -p"}).status, 0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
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
                ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", "echo typed"}).status, 0);
                ASSERT_NE(tmux.waitForScreen("$ echo typed").find("$ echo typed"), std::string::npos);
                ASSERT_EQ(kill(pid, SIGTERM), 0);
                ASSERT_EQ(kill(pid, SIGCONT), 0);
            } else {
                ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", "kill %1"}).status, 0);
                ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
            }
            // Ended, and reaped or about to be: whatever it did to the terminal is done.
            auto gone = [&] {
                std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
                std::size_t end = stat.rfind(") ");
                return end == std::string::npos || stat.substr(end + 2, 1) == "Z";
            };
            for (int i = 0; i < 600 && !gone(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            ASSERT_TRUE(gone());
            EXPECT_TRUE(tmux.waitForMode(lineEditor, 3000)) << "bash's line editor keeps its mode";
            EXPECT_EQ(tmux.format("#{cursor_flag} #{wrap_flag}"), "1 1");
            // Arrow keys still edit bash's line instead of showing as ^[[D.
            if (!fromOutside) {
                ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", "echo typed"}).status, 0);
            }
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Left"}).status, 0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", "X"}).status, 0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
            std::string after = tmux.waitForScreen("\ntypeXd\n");
            EXPECT_NE(after.find("\ntypeXd\n"), std::string::npos) << after;
            EXPECT_EQ(after.find("^["), std::string::npos) << after;
            EXPECT_EQ(box.readKeyFile("keep"), "sk-old-key-1234");
        }
    }
}

// Several lines pasted at the hidden prompt, under bash and dash: the key is refused as the several words
// it is, the old key stays, and no part of the paste reaches the shell (on its command line in clear, or
// run as a command).
TEST(Screen, APasteOfSeveralLinesAtTheHiddenPromptIsRefusedAndDropped) {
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
            ASSERT_EQ(tmux.run(tmuxShell(box, 100, shell)).status, 0);
            ASSERT_NE(tmux.waitForScreen("$").find("$"), std::string::npos) << tmux.screen();
            ASSERT_EQ(tmux.run({"load-buffer", "-b", "p", pasted.string()}).status, 0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", commandLine(box, {"edit", "keep"})}).status,
                      0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
            ASSERT_NE(tmux.waitForScreen("输入新的 API Key:").find("输入新的 API Key:"), std::string::npos)
                << tmux.screen();
            ASSERT_TRUE(tmux.waitForMode(echoOffLineMode));
            ASSERT_EQ(tmux.run({"paste-buffer", "-b", "p", "-t", "list"}).status, 0);
            std::string end = tmux.waitForScreenWhere([&](const std::string& now) {
                return now.find("已更新") != std::string::npos || now.find(refusal) != std::string::npos;
            });
            EXPECT_NE(end.find(refusal), std::string::npos) << end;
            EXPECT_EQ(box.readKeyFile("keep"), "sk-old-key-1234");
            // The shell's next line shows what it got.
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", "echo shell-line-end"}).status, 0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
            std::string after = tmux.waitForScreen("\nshell-line-end\n");
            ASSERT_NE(after.find("\nshell-line-end\n"), std::string::npos) << after;
            EXPECT_EQ(after.find("BBBB"), std::string::npos) << after;
            EXPECT_EQ(after.find("AAAA"), std::string::npos) << after;
        }
    }
}

// Line ends alone behind the key at the hidden prompt, under bash and dash, are no second line: an Enter
// for the list typed ahead at the first run, and a key copied with a CRLF ending (icrnl makes it two line
// ends). The key is taken, the run goes on, and the extra line end is dropped instead of reaching the shell.
TEST(Screen, AKeyFollowedByLineEndsAloneAtTheHiddenPromptIsTaken) {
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
            ASSERT_EQ(tmux.run(tmuxShell(box, 100, shell)).status, 0);
            ASSERT_NE(tmux.waitForScreen("$").find("$"), std::string::npos) << tmux.screen();
            std::vector<std::string> args;
            if (!c.firstRun) { args = {"edit", "keep"}; }
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", commandLine(box, args)}).status, 0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
            if (c.firstRun) {
                ASSERT_NE(tmux.waitForScreen("输入分组名称:").find("输入分组名称:"), std::string::npos)
                    << tmux.screen();
                ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", c.group}).status, 0);
                ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
            }
            const std::string prompt = c.firstRun ? "输入 API Key:" : "输入新的 API Key:";
            ASSERT_NE(tmux.waitForScreen(prompt).find(prompt), std::string::npos) << tmux.screen();
            ASSERT_TRUE(tmux.waitForMode(echoOffLineMode));
            if (c.firstRun) {
                // One command: both Enters wait behind the key when it is read.
                ASSERT_EQ(tmux.run({"send-keys", "-t", "list", c.key, "Enter", "Enter"}).status, 0);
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
            // Typed once the shell prompts again, so that its echo cannot come before the prompt.
            std::string prompted = tmux.waitForScreenWhere([&](const std::string& now) {
                return now.find(std::string(c.next) + "\n$") != std::string::npos;
            });
            ASSERT_NE(prompted.find(std::string(c.next) + "\n$"), std::string::npos) << prompted;
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", "echo shell-line-end"}).status, 0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
            std::string after = tmux.waitForScreen("\nshell-line-end\n");
            ASSERT_NE(after.find("\nshell-line-end\n"), std::string::npos) << after;
            EXPECT_NE(after.find(std::string(c.next) + "\n$ echo shell-line-end\n"), std::string::npos)
                << "no line end left for the shell\n"
                << after;
        }
    }
}

// Started in the background of bash by a parent that hands job control's signals over blocked: the
// program still stops until `fg`, and then reads the mode bash gives a foreground program, so Enter ends
// the line; what it was given blocked stays blocked for claude.
TEST(Screen, StartedInTheBackgroundWithStopSignalsBlockedItStillWaitsForFg) {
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
            ASSERT_EQ(tmux.run(tmuxShell(box, 100)).status, 0);
            ASSERT_NE(tmux.waitForScreen("$").find("$"), std::string::npos) << tmux.screen();
            std::string blocker =
                "/usr/bin/python3 -c 'import signal,os,sys; signal.pthread_sigmask(signal.SIG_BLOCK,{" +
                std::string(c.blocked) + "}); os.execv(sys.argv[1],sys.argv[1:])' ";
            std::string job =
                "(echo $BASHPID >" + pidFile.string() + "; /bin/sleep 0.5; exec " + blocker +
                commandLine(box, list ? std::vector<std::string>{} : std::vector<std::string>{"add", "bgk"}) +
                ") &";
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", job}).status, 0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
            bool stopped = false;
            for (int i = 0; i < 600 && !stopped; ++i) {
                std::string pid = readFile(pidFile);
                while (!pid.empty() && pid.back() == '\n') { pid.pop_back(); }
                std::string stat = pid.empty() ? "" : readFile("/proc/" + pid + "/stat");
                std::size_t end = stat.rfind(") ");
                stopped = end != std::string::npos && stat.substr(end + 2, 1) == "T";
                if (!stopped) { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }
            }
            ASSERT_TRUE(stopped) << "stopped in the background\n" << tmux.screen();
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "fg", "Enter"}).status, 0);
            if (list) {
                ASSERT_NE(tmux.waitForScreen("选择配置分组").find("选择配置分组"), std::string::npos)
                    << tmux.screen();
                ASSERT_TRUE(tmux.waitForKeyMode());
                ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
                std::string mask = waitForFile(claudeMask);
                std::size_t tab = mask.find('\t');
                ASSERT_NE(tab, std::string::npos) << mask;
                EXPECT_EQ(std::strtoull(mask.c_str() + tab + 1, nullptr, 16) & c.mask, c.mask)
                    << "claude gets the mask as given: " << mask;
                continue;
            }
            ASSERT_TRUE(tmux.waitForMode(echoOffLineMode, 15000))
                << "the line mode bash gives a foreground program";
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "-l", "sk-bg-key"}).status, 0);
            ASSERT_EQ(tmux.run({"send-keys", "-t", "list", "Enter"}).status, 0);
            std::string added = tmux.waitForScreen("分组 'bgk' 已添加");
            EXPECT_NE(added.find("分组 'bgk' 已添加"), std::string::npos) << added;
            EXPECT_EQ(box.readKeyFile("bgk"), "sk-bg-key");
        }
    }
}

}  // namespace
}  // namespace e2e
