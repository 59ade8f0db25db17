// The terminal narrowed while the list shows: the list draws itself again at the new width, over the rows
// of the old frame and no further, in a pane that reflows its lines (tmux) and in a terminal that cuts them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "list_frames.h"
#include "sandbox.h"
#include "tmux.h"

namespace e2e {
namespace {

// The pane's whole history, its blank rows at the end taken as one line end, once it is `want` or after
// 10 s: a redraw is waited for, not raced.
std::string historyOnceItIs(Tmux& tmux, const std::string& want) {
    std::string all;
    for (int i = 0; i < 200; ++i) {
        all = tmux.history();
        all.erase(all.find_last_not_of('\n') + 1);
        all += "\n";
        if (all == want) { break; }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return all;
}

// The pane narrowed while the list shows: the terminal rewraps the rows of the frame, and the list draws
// the frame again over all of them at the new width, so no row of the old frame stays.
TEST(Resize, ANarrowerPaneGetsTheListRedrawnWithoutStaleRows) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("a resize reaches a POSIX program as SIGWINCH");
    Sandbox box;
    box.installClaude();
    const std::string longName = "a" + std::string(69, 'n');
    writeGroups(box, {longName, "b", "c"});
    Tmux tmux(box);
    ASSERT_TRUE(tmux.startList(tmuxSession(box, 100)));
    ASSERT_EQ(tmux.run({"resize-window", "-t", "list", "-x", "50"}).status, 0);
    ASSERT_EQ(tmux.format("#{pane_width}"), "50");
    ASSERT_TRUE(tmux.keys({"Down", "Down", "Up"}));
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

    ASSERT_TRUE(tmux.keys({"Enter"}));
    last = tmux.waitForScreen("v b\n正在使用分组 'b' 启动 Claude...\n");
    EXPECT_NE(last.find("v b\n正在使用分组 'b' 启动 Claude...\n"), std::string::npos) << last;
    all = tmux.history();
    EXPECT_EQ(all.find(help), std::string::npos) << all;
    waitForClaudeToEnd(box);
    expectLaunchedWith(box, "b");
}

// A key sent with the narrowing is often read before the resize event: its frame, drawn at the new width,
// moves up over the rows tmux rewrapped the old frame into, as the resize's redraw does, and clears below.
// Moving up one row per line of the old frame left its top rows, the help line among them, above the new one.
TEST(Resize, AKeySentWithTheNarrowingLeavesNoRowOfTheOldFrame) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("a resize reaches a POSIX program as SIGWINCH");
    Sandbox box;
    box.installClaude();
    const std::string longName = "a" + std::string(139, 'n');  // three rows at 50 columns
    writeGroups(box, {longName, "b", "c"});
    Tmux tmux(box);
    // The rows above keep the frame off the screen's top row, where tmux would keep the cleared screen in
    // its history.
    ASSERT_TRUE(tmux.startList(tmuxSession(box, 160, {}, "printf 'above 1\\nabove 2\\n'; ")));
    ASSERT_EQ(
        tmux.run({"resize-window", "-t", "list", "-x", "50", ";", "send-keys", "-t", "list", "Down"}).status,
        0);
    ASSERT_EQ(tmux.format("#{pane_width}"), "50");
    const std::string help = "Use the arrow keys to navigate: ↓ ↑ → ←\n";
    const std::string want = "above 1\nabove 2\n当前版本: 0.0.7\n\n" + help + "? 选择配置分组:\n    " +
                             longName.substr(0, 45) + "\n  > b\n    c\n";
    std::string all = historyOnceItIs(tmux, want);
    EXPECT_EQ(all, want);

    ASSERT_TRUE(tmux.keys({"Enter"}));
    std::string last = tmux.waitForScreen("v b\n正在使用分组 'b' 启动 Claude...\n");
    EXPECT_NE(last.find("v b\n正在使用分组 'b' 启动 Claude...\n"), std::string::npos) << last;
    all = tmux.history();
    EXPECT_EQ(all.find(help), std::string::npos) << all;
    waitForClaudeToEnd(box);
    expectLaunchedWith(box, "b");
}

// Narrowing a pane that reflows, with the user's lines above the list: tmux draws ambiguous characters (the
// pinyin tone marks, superscripts, the help line's arrows) one column wide, so the redraw moves up over the
// rows the frame takes at that width and no further. Counted two, it would erase the rows above the list.
TEST(Resize, ANarrowerPaneKeepsTheRowsAboveTheListWithAmbiguousCharacters) {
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
        ASSERT_TRUE(tmux.startList(tmuxSession(box, c.from, {}, "printf '提示: above the list\\n\\n'; ")));
        ASSERT_EQ(tmux.run({"resize-window", "-t", "list", "-x", std::to_string(c.to)}).status, 0);
        ASSERT_EQ(tmux.format("#{pane_width}"), std::to_string(c.to));
        // Rewrapping may scroll the top rows into the history, and tmux keeps there a screen cleared from its
        // top row (where a redraw that moves up too far lands): read the history, the rows above intact, then
        // the frame once and nothing after it.
        std::string want = "提示: above the list\n\n当前版本: 0.0.7\n\n";
        for (const std::string& line : c.frame) { want += line + "\n"; }
        EXPECT_EQ(historyOnceItIs(tmux, want), want);
    }
}

// The same narrowing on a terminal that cuts its lines instead of reflowing them, as xterm and the Linux
// console do (pyte, a terminal emulator, with TERM=linux): each line keeps one row, and the redraw moves up
// over those alone, so the rows above the list stay.
TEST(Resize, ANarrowerTerminalThatCutsItsLinesKeepsTheRowsAboveTheList) {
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
    // The keys only once the resize is drawn: read before the resize, a key draws its frame at the new
    // width over the rows the old one took, which leaves a redraw that moves up too far nothing to show.
    // Down, Down, Up: the frame is drawn three times more at the new width.
    options.input = "wait 选择配置分组\nresize 50\nrow   > " + longName.substr(0, 45) +
                    "\nkeys 1b5b421b5b421b5b41\nwait   > b\nscreen\nkeys 0d\nwait 启动 Claude\nscreen\n";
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

// The pane made shorter than the frame while the list shows: the window shrinks to the rows the pane has
// (its rows - 3), around the highlight, and every later frame is drawn over the last one; made taller
// again, the window holds five again.
TEST(Resize, AShorterPaneGetsTheWindowShrunkToItsRows) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    SKIP_UNDER_WINE("a resize reaches a POSIX program as SIGWINCH");
    Sandbox box;
    box.installClaude();
    sevenGroups(box);
    Tmux tmux(box);
    ASSERT_TRUE(tmux.startList(tmuxSession(box, 80)));
    ASSERT_TRUE(tmux.keys({"Down", "Down", "Down", "Down"}));
    ASSERT_TRUE(tmux.shows("↓ > e"));
    ASSERT_EQ(tmux.run({"resize-window", "-t", "list", "-y", "5"}).status, 0);
    ASSERT_EQ(tmux.format("#{pane_height}"), "5");
    const std::string help = "Use the arrow keys to navigate: ↓ ↑ → ←";
    std::string want = screenOf({help, "? 选择配置分组:", "↑   d", "↓ > e"}, 5);
    EXPECT_EQ(tmux.waitForScreen(want, true), want);
    ASSERT_TRUE(tmux.keys({"Down", "Down", "Up"}));
    want = screenOf({help, "? 选择配置分组:", "↑ > f", "    g"}, 5);
    EXPECT_EQ(tmux.waitForScreen(want, true), want);

    ASSERT_EQ(tmux.run({"resize-window", "-t", "list", "-y", "24"}).status, 0);
    ASSERT_EQ(tmux.format("#{pane_height}"), "24");
    ASSERT_TRUE(tmux.keys({"Up"}));
    // Made taller, tmux brings back rows the shorter pane had pushed into its history, the old frame's top
    // among them, above the list, where no program can reach them: the frame ends the screen.
    auto endsWithTheFrame = [&](const std::string& now) {
        std::string rest = now.substr(std::min(now.rfind(help), now.size()));
        return rest.starts_with(help + "\n? 选择配置分组:\n↑   c\n    d\n  > e\n    f\n    g\n") &&
               rest.find_first_not_of('\n', help.size() + 60) == std::string::npos;
    };
    std::string last = tmux.waitForScreenWhere(endsWithTheFrame);
    EXPECT_TRUE(endsWithTheFrame(last)) << last;
    ASSERT_TRUE(tmux.keys({"Enter"}));
    last = tmux.waitForScreen("v e\n正在使用分组 'e' 启动 Claude...\n");
    EXPECT_NE(last.find("v e\n正在使用分组 'e' 启动 Claude...\n"), std::string::npos) << last;
    waitForClaudeToEnd(box);
    expectLaunchedWith(box, "e");
}

}  // namespace
}  // namespace e2e
