// The run without arguments: first-run creation and the selection list, on a pseudo-terminal, through
// pipes, in a real terminal emulator (tmux), and on a Windows console under wine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

#include "console.h"
#include "pseudo_terminal.h"
#include "sandbox.h"

namespace e2e {
namespace {

// The list's texts, spelled out.
const std::string kHide = "\x1b[?25l";
const std::string kShow = "\x1b[?25h";
const std::string kHelp =
    "\x1b[2mUse the arrow keys to navigate:\x1b[0m \x1b[2m↓\x1b[0m \x1b[2m↑\x1b[0m \x1b[2m→\x1b[0m "
    "\x1b[2m←\x1b[0m ";
const std::string kLabel = "\x1b[34m?\x1b[0m 选择配置分组: ";
const std::string kClear = "\x1b[2K\r";
const std::string kUp = "\x1b[1A";
const std::string kDown = "\x1b[1B";
const std::string kBanner = "当前版本: 0.0.7\n\n";
const std::string kSevenGroups[] = {"a", "b", "c", "d", "e", "f", "g"};

// A terminal turns each line end the program writes into CR LF.
std::string onTerminal(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The frame's lines for a window starting at `start` with `highlight` pointed at.
std::vector<std::string> frame(const std::vector<std::string>& items, size_t start, size_t highlight) {
    std::vector<std::string> lines{kHelp, kLabel};
    size_t rows = std::min<size_t>(5, items.size() - start);
    for (size_t row = 0; row < rows; ++row) {
        size_t i = start + row;
        std::string marker = " ";
        if (row == 0 && start > 0) marker = "↑";
        if (row > 0 && row + 1 == rows && start + rows < items.size()) marker = "↓";
        lines.push_back(
            marker + " " +
            (i == highlight ? "\x1b[1m>\x1b[0m \x1b[4m" + items[i] + "\x1b[0m" : "  " + items[i]));
    }
    return lines;
}

std::string firstFrame(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += kClear + line + "\n";
    return out;
}

std::string nextFrame(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += kUp;
    for (const std::string& line : lines) out += kClear + line + kDown;
    return out;
}

std::string closing(size_t lineCount, const std::string& lastLine) {
    std::string out;
    for (size_t i = 0; i < lineCount; ++i) out += kUp + kClear;
    return out + kClear + lastLine + "\n" + kShow;
}

std::string chosenLine(const std::string& item) {
    return "\x1b[32m\x1b[32mv\x1b[0m \x1b[2m" + item + "\x1b[0m";
}

std::string launchLine(const std::string& group) {
    return "正在使用分组 '" + group + "' 启动 Claude...\n";
}

std::vector<std::string> writeGroups(const Sandbox& box, const std::vector<std::string>& groups) {
    for (const std::string& g : groups) box.writeKey(g, "key-" + g);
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
    size_t start, highlight;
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
        {"Down arrows, Enter", {"\x1b[B\x1b[B\r"}, {{true, 0, 1}, {true, 0, 2}}, "c", ""},
        {"arrows in application mode, Ctrl-J",
         {"\x1bOB\x1bOB\x1bOA\n"},
         {{true, 0, 1}, {true, 0, 2}, {true, 0, 1}},
         "b",
         ""},
        {"j and k scroll the window",
         {"jjjjjk\r"},
         {{false, 0, 1}, {false, 0, 2}, {false, 0, 3}, {false, 0, 4}, {false, 1, 5}, {false, 1, 4}},
         "e",
         ""},
        {"Ctrl-N and Ctrl-P beep", {"\x0e\x0e\x10\r"}, {{true, 0, 1}, {true, 0, 2}, {true, 0, 1}}, "b", ""},
        {"page keys: Right, Ctrl-F, Ctrl-B, l",
         {"\x1b[C\x06\x02l\r"},
         {{false, 2, 2}, {false, 2, 6}, {false, 0, 0}, {false, 2, 2}},
         "c",
         ""},
        {"page keys: Left and h",
         {"jjjjjj\x1b[Dl\x1b[Ch\r"},
         {{false, 0, 1},
          {false, 0, 2},
          {false, 0, 3},
          {false, 0, 4},
          {false, 1, 5},
          {false, 2, 6},
          {false, 0, 0},
          {false, 2, 2},
          {false, 2, 6},
          {false, 0, 0}},
         "a",
         ""},
        {"Up on the first and Down on the last beep",
         {"\x1b[A\x1b[C\x1b[C\x1b[B\r"},
         {{true, 0, 0}, {false, 2, 2}, {false, 2, 6}, {true, 2, 6}},
         "g",
         ""},
        {"Home, End, paging, editing and function keys do nothing",
         {"j\x1b[H\x1b[1~\x1bOH\x1b[F\x1b[4~\x1b[5~\x1b[6~\x1b[2~\x1b[3~\x1bOP\x1b[15~\x1b[24~\r"},
         {{false, 0, 1}},
         "b",
         ""},
        {"other characters redraw, Backspace beeps",
         {"/\tx中\x7f\x08\r"},
         {{false, 0, 0}, {false, 0, 0}, {false, 0, 0}, {false, 0, 0}, {true, 0, 0}, {true, 0, 0}},
         "a",
         ""},
        {"a lone ESC does nothing and does not block", {"\x1b", "j\r"}, {{false, 0, 1}}, "b", ""},
        {"Ctrl-C", {"j\x03"}, {{false, 0, 1}}, "", "^C"},
        {"Ctrl-D", {"\x04"}, {}, "", "^D"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.installClaude();
        std::vector<std::string> items = sevenGroups(box);
        Pty pty(box.options({}));
        termios before = pty.initialMode();
        ASSERT_TRUE(pty.waitFor(onTerminal(firstFrame(frame(items, 0, 0))))) << pty.output();
        EXPECT_TRUE(isRaw(pty.mode())) << describeMode(pty.mode());
        for (size_t i = 0; i < c.keys.size(); ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
            pty.type(c.keys[i]);
        }
        int status = pty.wait();

        std::string want = kBanner + kHide + firstFrame(frame(items, 0, 0));
        for (const Draw& d : c.draws) {
            if (d.bell) want += "\a";
            want += nextFrame(frame(items, d.start, d.highlight));
        }
        if (c.error.empty()) {
            want += closing(7, chosenLine(c.chosen)) + launchLine(c.chosen);
        } else {
            want += closing(7, "") + "选择失败: " + c.error + "\n";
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
    std::vector<std::string> items = sevenGroups(box);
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
    std::vector<std::string> items = sevenGroups(box);
    Pty pty(box.options({}));
    ASSERT_TRUE(pty.waitFor(onTerminal(firstFrame(frame(items, 0, 0))))) << pty.output();
    pty.type("j\rXYZ\x1b[A");
    EXPECT_EQ(pty.wait(), 0) << pty.output();
    expectLaunchedWith(box, "b");
    EXPECT_EQ(pty.unread(), "XYZ\x1b[A");
}

TEST(ListOnTerminal, SignalsFromOutsideRestoreTheTerminal) {
    SKIP_UNDER_WINE(kNoPtyUnderWine);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        Sandbox box;
        box.installClaude();
        std::vector<std::string> items = sevenGroups(box);
        Pty pty(box.options({}));
        termios before = pty.initialMode();
        ASSERT_TRUE(pty.waitFor(onTerminal(firstFrame(frame(items, 0, 0))))) << pty.output();
        ASSERT_TRUE(isRaw(pty.mode()));
        pty.signal(sig);
        EXPECT_EQ(pty.wait(), 128 + sig);
        EXPECT_TRUE(pty.output().ends_with(kShow)) << pty.output();
        EXPECT_TRUE(sameMode(pty.mode(), before))
            << describeMode(pty.mode()) << " vs " << describeMode(before);
        EXPECT_FALSE(box.claudeLog().ran);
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
    size_t keyPrompt = pty.output().size();
    ASSERT_TRUE(pty.waitFor("输入 API Key: ", keyPrompt)) << pty.output();
    // Typed before echo is off, the key would show whatever the program does.
    ASSERT_TRUE(pty.waitForMode([](const termios& m) { return !(m.c_lflag & ECHO); }));
    pty.type("sk-first\r");
    ASSERT_TRUE(pty.waitFor(kLabel)) << pty.output();
    ASSERT_TRUE(pty.waitForMode(isRaw));
    pty.type("\r");
    EXPECT_EQ(pty.wait(), 0);

    const std::vector<std::string> items{"work"};
    std::string want = kBanner + "未找到配置，开始创建...\n输入分组名称: work\n输入 API Key: \n" + kHide +
                       firstFrame(frame(items, 0, 0)) + closing(3, chosenLine("work")) + launchLine("work");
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
        std::vector<std::string> items = writeGroups(box, {"a", "b", "c"});
        ProcessOptions options = box.options({}, c.input);
        options.closedStdin = c.nullDevice;
        ProcessResult r = runProcess(options);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kBanner + kHide + firstFrame(frame(items, 0, 0)) + closing(5, ""));
        EXPECT_EQ(r.err, "选择失败: ^D\n");
        EXPECT_FALSE(box.claudeLog().ran);
    }
}

TEST(FirstRun, ThroughPipesCreatesTheGroupThenTheListEnds) {
    Sandbox box;
    box.installClaude();
    Outcome r = box.run({}, "work\nsk-piped\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "未找到配置，开始创建...\n输入分组名称: 输入 API Key: " + kHide +
                         firstFrame(frame({"work"}, 0, 0)) + closing(3, ""));
    EXPECT_EQ(r.err, "选择失败: ^D\n");
    EXPECT_EQ(box.readKeyFile("work"), "sk-piped");
    EXPECT_FALSE(box.claudeLog().ran);
}

TEST(FirstRun, FailedCreationEndsTheRun) {
    Sandbox box;
    box.installClaude();
    // A home that is a plain file: the configuration directory cannot be made.
    fs::path plain = box.root / "plain";
    writeFile(plain, "");
    box.env[box.wine() ? "USERPROFILE" : "HOME"] = box.native(plain);
    Outcome r = box.run({}, "work\nsk\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "未找到配置，开始创建...\n");
    const std::string prefix = "创建配置失败: mkdir " + box.native(plain);
    EXPECT_TRUE(r.err.starts_with(prefix) && r.err.size() > prefix.size() + 1 && r.err.ends_with("\n") &&
                r.err.find('\n') == r.err.size() - 1)
        << r.err;
    EXPECT_FALSE(box.claudeLog().ran);
}

TEST(FirstRun, RefusesAReservedName) {
    Sandbox box;
    box.installClaude();
    Outcome r = box.run({}, "list\nsk\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "未找到配置，开始创建...\n输入分组名称: ");
    EXPECT_EQ(r.err, "错误: 'list' 是保留命令，不能用作分组名\n");
    EXPECT_FALSE(fs::exists(box.keyFile("list")));
    EXPECT_FALSE(box.claudeLog().ran);
}

// ---------------------------------------------------------------------------------------------------
// A Windows console under wine, through keyfeed.

bool sameBeforeAndAfter(const std::string& modes) {
    size_t comma = modes.find(',');
    return comma != std::string::npos && modes.substr(0, comma) == modes.substr(comma + 1);
}

TEST(WindowsConsole, KeyRecordsDriveTheListAndTheScreenIsRight) {
    if (!target().wine) GTEST_SKIP() << "Windows console only";
    struct Case {
        const char* name;
        std::string keys;
        std::vector<std::string> options;
        std::string chosen;  // or "" when the list ends with `error`
        std::string error;
        std::string unread;
    };
    const Case cases[] = {
        {"arrows", "down,down,up,down,enter", {}, "c", "", ""},
        {"a held key repeats", "down*3,enter", {}, "d", "", ""},
        {"letters and control keys", "j,j,k,ctrl-n,ctrl-p,ctrl-j", {}, "b", "", ""},
        {"page keys", "right,ctrl-f,ctrl-b,l,down*4,left,h,down,enter", {}, "b", "", ""},
        {"keys without a character do nothing",
         "home,end,pgup,pgdn,ins,del,f1,shift,ctrl,esc,focus,down!,enter",
         {},
         "a",
         "",
         ""},
        {"other characters change nothing", "x,/,tab,bs,u+4e2d,enter", {}, "a", "", ""},
        {"Ctrl-C arrives as a key", "down,ctrl-c", {}, "", "^C", ""},
        {"Ctrl-D", "ctrl-d", {}, "", "^D", ""},
        {"keys after the choice stay queued", "down,enter,x,y", {}, "b", "", "xy"},
        {"with VT input the console sends sequences",
         "u+1b,[,B,u+1b,O,B,u+1b,[,H,u+1b,[,3,~,enter",
         {"vt-input"},
         "c",
         "",
         ""},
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

TEST(WindowsConsole, WithVtOutputTheSequencesGoOutAsTheyAre) {
    if (!target().wine) GTEST_SKIP() << "Windows console only";
    Sandbox box;
    box.installClaude();
    sevenGroups(box);
    ConsoleReport r = runOnConsole(box, "down,enter", {"vt-output"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(sameBeforeAndAfter(r.outputMode)) << r.outputMode;
    // Wine's console keeps the sequences as text, which shows they were not turned into console calls.
    bool found = false;
    for (const std::string& line : r.screen) found = found || line.find(chosenLine("b")) != std::string::npos;
    EXPECT_TRUE(found) << testing::PrintToString(r.screen);
    expectLaunchedWith(box, "b");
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
    // Keys sent while the pane's terminal still echoes would show on the screen.
    bool waitForKeyMode(int timeoutMs = 60000) const {
        std::string tty = run({"display-message", "-p", "-t", "list", "#{pane_tty}"}).out;
        while (!tty.empty() && tty.back() == '\n') tty.pop_back();
        int fd = open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return false;
        bool ready = false;
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
             !ready && std::chrono::steady_clock::now() < deadline;) {
            termios mode{};
            ready = tcgetattr(fd, &mode) == 0 && !(mode.c_lflag & (ECHO | ICANON));
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
            if (done(now) || std::chrono::steady_clock::now() > deadline) return now;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

  private:
    std::string socket_, home_;
};

// The tmux command that runs the program without arguments in a pane of that width, 24 rows high. The pane
// stays after the program so that its last screen can be read.
std::vector<std::string> tmuxSession(const Sandbox& box, int columns) {
    ProcessOptions program = box.options({});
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
                                   "\"$@\"; exec /bin/sleep 600",
                                   "sh",
                                   "/usr/bin/env",
                                   "-i"};
    start.insert(start.end(), program.env.begin(), program.env.end());
    start.insert(start.end(), program.argv.begin(), program.argv.end());
    return start;
}

// Rows of a 24-row screen, the rest blank.
std::string screenOf(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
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

}  // namespace
}  // namespace e2e
