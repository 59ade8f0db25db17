// The selection list in a real terminal emulator (tmux): every frame drawn over the last one, whatever the
// width of the names, and nothing left behind after the choice.
#include <gtest/gtest.h>

#include "list_frames.h"
#include "sandbox.h"
#include "tmux.h"

namespace e2e {
namespace {

TEST(ListScreen, SevenGroupsFiveDownsThenEnterInTmux) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    Sandbox box;
    box.installClaude();
    sevenGroups(box);
    Tmux tmux(box);
    ASSERT_TRUE(tmux.startList(tmuxSession(box, 80)));
    ASSERT_TRUE(tmux.keys({"Down", "Down", "Down", "Down", "Down"}));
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

    ASSERT_TRUE(tmux.keys({"Enter"}));
    const std::string chosen =
        "当前版本: 0.0.7\n"
        "\n"
        "v f\n"
        "正在使用分组 'f' 启动 Claude...\n" +
        std::string(24 - 4, '\n');
    EXPECT_EQ(tmux.waitForScreen(chosen, true), chosen);
    waitForClaudeToEnd(box);
    expectLaunchedWith(box, "f");
}

TEST(ListScreen, LinesWiderThanANarrowPaneLeaveNoStaleRows) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    Sandbox box;
    box.installClaude();
    const std::string longName = "a-very-long-group-name-that-is-wider-than-the-terminal-window";
    writeGroups(box, {longName, "b", "c", "d", "e", "f", "中文分组名称也比终端窗口更宽一些的名字"});
    Tmux tmux(box);
    ASSERT_TRUE(tmux.startList(tmuxSession(box, 40)));
    // Every line stays on its row, cut short of the last column: each redraw covers the last one exactly.
    const std::vector<std::string> top{"当前版本: 0.0.7", "", "Use the arrow keys to navigate: ↓ ↑",
                                       "? 选择配置分组:"};
    std::vector<std::string> atTheEnd = top, atTheStart = top;
    atTheEnd.insert(atTheEnd.end(),
                    {"↑   c", "    d", "    e", "    f", "  > 中文分组名称也比终端窗口更宽一些的"});
    atTheStart.insert(atTheStart.end(),
                      {"  > a-very-long-group-name-that-is-wide", "    b", "    c", "    d", "↓   e"});
    ASSERT_TRUE(tmux.keys({"Down", "Down", "Down", "Down", "Down", "Down"}));
    EXPECT_EQ(tmux.waitForScreen(screenOf(atTheEnd), true), screenOf(atTheEnd));
    ASSERT_TRUE(tmux.keys({"Up", "Up", "Up", "Up", "Up", "Up"}));
    EXPECT_EQ(tmux.waitForScreen(screenOf(atTheStart), true), screenOf(atTheStart));

    // The list ends on the chosen line, wrapped whole, and the launch line follows it, wrapped by the
    // terminal (wine's console wraps it its own way), then nothing.
    ASSERT_TRUE(tmux.keys({"Enter"}));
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
    waitForClaudeToEnd(box);
    expectLaunchedWith(box, longName);
}

TEST(ListScreen, WideSymbolsAreCountedTwoAndLeaveNoStaleRows) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    Sandbox box;
    box.installClaude();
    // U+2B50 takes two columns on the terminal: 84 columns in all, too wide for 70.
    std::string stars;
    for (int i = 0; i < 40; ++i) { stars += "\u2b50"; }
    writeGroups(box, {stars, "b", "c"});
    Tmux tmux(box);
    ASSERT_TRUE(tmux.startList(tmuxSession(box, 70)));
    // Cut to 32 stars, short of the last column.
    const std::string cut = stars.substr(0, 32 * std::string("\u2b50").size());
    const std::vector<std::string> top{"当前版本: 0.0.7", "", "Use the arrow keys to navigate: ↓ ↑ → ←",
                                       "? 选择配置分组:"};
    std::vector<std::string> onStars = top, onC = top;  // the stars sort last, by their bytes
    onStars.insert(onStars.end(), {"    b", "    c", "  > " + cut});
    onC.insert(onC.end(), {"    b", "  > c", "    " + cut});
    // Each move redraws the frame over the last one: the help line shows once.
    ASSERT_TRUE(tmux.keys({"Down", "Down"}));
    EXPECT_EQ(tmux.waitForScreen(screenOf(onStars), true), screenOf(onStars));
    ASSERT_TRUE(tmux.keys({"Up", "Down", "Up", "Up", "Down"}));
    EXPECT_EQ(tmux.waitForScreen(screenOf(onC), true), screenOf(onC));

    ASSERT_TRUE(tmux.keys({"Down"}));
    EXPECT_EQ(tmux.waitForScreen(screenOf(onStars), true), screenOf(onStars));
    ASSERT_TRUE(tmux.keys({"Enter"}));
    waitForClaudeToEnd(box);
    expectLaunchedWith(box, stars);
}

// Characters of ambiguous width that tmux draws two columns wide, as glibc's wcwidth says: a row that fits
// only when they count one would wrap, the frame would move up too few rows each time, and the help line
// would show again and again, leaving rows behind after the choice.
TEST(ListScreen, AmbiguousCharactersDrawnWideLeaveNoStaleRows) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    Sandbox box;
    box.installClaude();
    const std::string circled = "\u3248", name = std::string(43, 'a') + circled + circled;  // 47 columns
    writeGroups(box, {name, "b"});
    Tmux tmux(box);
    ASSERT_TRUE(tmux.startList(tmuxSession(box, 50)));
    // "  > " and the name take 51 columns: cut to 49, one circled number less.
    const std::vector<std::string> top{"当前版本: 0.0.7", "", "Use the arrow keys to navigate: ↓ ↑ → ←",
                                       "? 选择配置分组:"};
    std::vector<std::string> onName = top, onB = top;
    onName.insert(onName.end(), {"  > " + std::string(43, 'a') + circled, "    b"});
    onB.insert(onB.end(), {"    " + std::string(43, 'a') + circled, "  > b"});
    ASSERT_TRUE(tmux.keys({"Down", "Up", "Down", "Up"}));
    EXPECT_EQ(tmux.waitForScreen(screenOf(onName), true), screenOf(onName));
    ASSERT_TRUE(tmux.keys({"Down"}));
    EXPECT_EQ(tmux.waitForScreen(screenOf(onB), true), screenOf(onB));
    ASSERT_TRUE(tmux.keys({"Up", "Enter"}));
    std::string last = tmux.waitForScreen("启动 Claude...");
    EXPECT_TRUE(last.starts_with("当前版本: 0.0.7\n\nv " + name + "\n正在使用分组 'aaa")) << last;
    waitForClaudeToEnd(box);
    expectLaunchedWith(box, name);
}

// A pane too short for the frame of seven lines and the cursor's row below it: the window holds the rows
// the pane has room for (its rows - 3), so every redraw covers the last one. With all seven lines each
// redraw would stop at the top row, the highlighted row would go off the screen and the help line would
// scroll by again and again.
TEST(ListScreen, AShortPaneGetsAWindowThatFitsItsRows) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    struct Case {
        int rows;
        std::vector<std::string> window;  // after five presses of Down, on f
    };
    const Case cases[] = {
        {7, {"↑   c", "    d", "    e", "↓ > f"}},
        {6, {"↑   d", "    e", "↓ > f"}},
        {4, {"↑ > f"}},  // a single row takes the first row's marker
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows");
        Sandbox box;
        box.installClaude();
        sevenGroups(box);
        Tmux tmux(box);
        ASSERT_TRUE(tmux.startList(tmuxSession(box, 80, {}, "", c.rows)));
        ASSERT_TRUE(tmux.keys({"Down", "Down", "Down", "Down", "Down"}));
        std::vector<std::string> frame{"Use the arrow keys to navigate: ↓ ↑ → ←", "? 选择配置分组:"};
        frame.insert(frame.end(), c.window.begin(), c.window.end());
        const std::string want = screenOf(frame, static_cast<std::size_t>(c.rows));
        EXPECT_EQ(tmux.waitForScreen(want, true), want);
        std::string all = tmux.history();
        EXPECT_EQ(all.find("? 选择配置分组"), all.rfind("? 选择配置分组")) << "the label shows once\n" << all;

        ASSERT_TRUE(tmux.keys({"Enter"}));
        std::string last = tmux.waitForScreen("正在使用分组 'f' 启动 Claude...");
        EXPECT_NE(last.find("v f\n正在使用分组 'f' 启动 Claude...\n"), std::string::npos) << last;
        all = tmux.history();
        EXPECT_EQ(all.find("? 选择配置分组"), std::string::npos) << "no row of the list stays\n" << all;
        waitForClaudeToEnd(box);
        expectLaunchedWith(box, "f");
    }
}

// Output piped on (`vorlan | cat`), the keys still typed on the pane: the list takes the pane's width and
// rows from the terminal its keys come from, so its lines are cut to the narrow pane and the window fits
// the short one.
TEST(ListScreen, OutputPipedOnTakesTheSizeOfTheTerminalTheKeysComeFrom) {
    ASSERT_TRUE(fs::exists("/usr/bin/tmux")) << "tmux is needed (scripts/test.sh installs it)";
    Sandbox box;
    box.installClaude();
    sevenGroups(box);
    Tmux tmux(box);
    ASSERT_TRUE(tmux.startList(tmuxSession(box, 30, {}, "", 6, "cat")));
    ASSERT_TRUE(tmux.keys({"Down", "Down", "Down", "Up"}));
    const std::string want =
        screenOf({"Use the arrow keys to navigat", "? 选择配置分组:", "↑   b", "  > c", "↓   d"}, 6);
    EXPECT_EQ(tmux.waitForScreen(want, true), want);
    std::string all = tmux.history();
    EXPECT_EQ(all.find("Use the arrow"), all.rfind("Use the arrow")) << "the help line shows once\n" << all;
    ASSERT_TRUE(tmux.keys({"Enter"}));
    // The launch line is wider than the pane: it wraps.
    std::string last = tmux.waitForScreen("v c\n正在使用分组 'c' ");
    EXPECT_NE(last.find("v c\n正在使用分组 'c' "), std::string::npos) << last;
    waitForClaudeToEnd(box);
    expectLaunchedWith(box, "c");
}

}  // namespace
}  // namespace e2e
