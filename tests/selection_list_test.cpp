#include "selection_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace vorlan {
namespace {

// Expected bytes are spelled out here rather than built with the code under test.
const std::string kHelp =
    "\x1b[2mUse the arrow keys to navigate:\x1b[0m \x1b[2m↓\x1b[0m \x1b[2m↑\x1b[0m "
    "\x1b[2m→\x1b[0m \x1b[2m←\x1b[0m ";
const std::string kLabel = "\x1b[34m?\x1b[0m 选择配置分组: ";

std::string pointed(const std::string& marker, const std::string& item) {
    return marker + " \x1b[1m>\x1b[0m \x1b[4m" + item + "\x1b[0m";
}

std::vector<std::string> letters(std::size_t count) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < count; ++i) { items.push_back(std::string(1, static_cast<char>('a' + i))); }
    return items;
}

ListModel listOf(std::size_t count, std::size_t highlight = 0, std::size_t start = 0) {
    return {letters(count), highlight, start};
}

struct MoveCase {
    const char* name;
    void (*action)(ListModel&);
    std::size_t count, highlight, start;
    std::size_t wantHighlight, wantStart;
};

TEST(ListMovement, FollowsTheRules) {
    const MoveCase cases[] = {
        // Three groups.
        {"3: page down on the first highlights the third", pageDown, 3, 0, 0, 2, 0},
        {"3: page down on the second changes nothing", pageDown, 3, 1, 0, 1, 0},
        {"3: page down on the last changes nothing", pageDown, 3, 2, 0, 2, 0},
        {"3: page up highlights the first", pageUp, 3, 1, 0, 0, 0},
        {"3: up on the first changes nothing", movePrevious, 3, 0, 0, 0, 0},
        {"3: down on the last changes nothing", moveNext, 3, 2, 0, 2, 0},
        {"3: down", moveNext, 3, 0, 0, 1, 0},
        {"3: up", movePrevious, 3, 2, 0, 1, 0},
        // Seven groups a to g.
        {"7: down inside the window keeps it", moveNext, 7, 2, 0, 3, 0},
        {"7: down off the bottom moves the window by one", moveNext, 7, 4, 0, 5, 1},
        {"7: down on g changes nothing", moveNext, 7, 6, 2, 6, 2},
        {"7: up inside the window keeps it", movePrevious, 7, 3, 1, 2, 1},
        {"7: up off the top moves the window by one", movePrevious, 7, 1, 1, 0, 0},
        {"7: page down clamps the window, highlight before it moves to it", pageDown, 7, 0, 0, 2, 2},
        {"7: page down with highlight at the new start jumps to the last", pageDown, 7, 2, 0, 6, 2},
        {"7: page down with highlight after the new start stays", pageDown, 7, 3, 0, 3, 2},
        {"7: page down at the end, highlight at the start jumps", pageDown, 7, 2, 2, 6, 2},
        {"7: page down at the end, highlight inside stays", pageDown, 7, 4, 2, 4, 2},
        {"7: page up clamps at the first item", pageUp, 7, 6, 2, 0, 0},
        {"7: page up at the top moves the highlight to the first", pageUp, 7, 3, 0, 0, 0},
        // Twelve items: full pages.
        {"12: page down by a whole page", pageDown, 12, 2, 0, 5, 5},
        {"12: page down clamps to the last window", pageDown, 12, 6, 5, 7, 7},
        {"12: page down with highlight at the clamped start jumps", pageDown, 12, 7, 5, 11, 7},
        {"12: page up by a whole page", pageUp, 12, 9, 7, 2, 2},
        {"12: page up, highlight at the new start stays", pageUp, 12, 5, 5, 0, 0},
        // Lists that fit in the window.
        {"5: page down from the first highlights the last", pageDown, 5, 0, 0, 4, 0},
        {"5: page down from the middle changes nothing", pageDown, 5, 2, 0, 2, 0},
        {"1: page down stays on the only item", pageDown, 1, 0, 0, 0, 0},
        {"1: down changes nothing", moveNext, 1, 0, 0, 0, 0},
        // No items.
        {"0: down", moveNext, 0, 0, 0, 0, 0},
        {"0: up", movePrevious, 0, 0, 0, 0, 0},
        {"0: page up", pageUp, 0, 0, 0, 0, 0},
        {"0: page down", pageDown, 0, 0, 0, 0, 0},
    };
    for (const MoveCase& c : cases) {
        ListModel model = listOf(c.count, c.highlight, c.start);
        c.action(model);
        EXPECT_EQ(model.highlight, c.wantHighlight) << c.name;
        EXPECT_EQ(model.start, c.wantStart) << c.name;
    }
}

TEST(Styled, AddsTheResetOnlyWhenMissing) {
    EXPECT_EQ(styled(34, "?"), "\x1b[34m?\x1b[0m");
    EXPECT_EQ(styled(2, "x\x1b[0m"), "\x1b[2mx\x1b[0m");
    EXPECT_EQ(styled(4, "x\x1b[0m "), "\x1b[4mx\x1b[0m \x1b[0m");
    EXPECT_EQ(styled(1, ""), "\x1b[1m\x1b[0m");
}

TEST(FrameLines, ShowTheWindowWithMarkersAndPointer) {
    struct Case {
        const char* name;
        ListModel model;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"three groups", listOf(3, 1), {"    a", pointed(" ", "b"), "    c"}},
        {"seven groups at start", listOf(7), {pointed(" ", "a"), "    b", "    c", "    d", "↓   e"}},
        {"seven groups after five downs",
         listOf(7, 5, 1),
         {"↑   b", "    c", "    d", "    e", pointed("↓", "f")}},
        {"seven groups at the end", listOf(7, 6, 2), {"↑   c", "    d", "    e", "    f", pointed(" ", "g")}},
        {"twelve items in the middle",
         listOf(12, 5, 5),
         {pointed("↑", "f"), "    g", "    h", "    i", "↓   j"}},
        {"one item", listOf(1), {pointed(" ", "a")}},
        {"no items", listOf(0), {"", "No results"}},
        {"item text as it is",
         {{"a b", "组\x1b[0m"}, 1, 0},
         {"    a b", "  \x1b[1m>\x1b[0m \x1b[4m组\x1b[0m"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> want{kHelp, kLabel};
        want.insert(want.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(frameLines(c.model), want) << c.name;
    }
}

TEST(FrameBytes, FirstAndLaterFrames) {
    EXPECT_EQ(renderFirstFrame({"x", "", "y"}), "\x1b[2K\rx\n\x1b[2K\r\n\x1b[2K\ry\n");
    EXPECT_EQ(renderNextFrame({"x", "y"}, 2), "\x1b[1A\x1b[1A\x1b[2K\rx\x1b[1B\x1b[2K\ry\x1b[1B");
}

TEST(FrameBytes, ClosingClearsTheAreaAndShowsTheCursor) {
    const std::string clearUp = "\x1b[1A\x1b[2K\r";
    EXPECT_EQ(renderChosen(3, "work"), clearUp + clearUp + clearUp +
                                           "\x1b[2K\r\x1b[32m\x1b[32mv\x1b[0m \x1b[2mwork\x1b[0m\n\x1b[?25h");
    EXPECT_EQ(renderCancelled(2), clearUp + clearUp + "\x1b[2K\r\n\x1b[?25h");
}

TEST(ApplyKey, ActsAndTellsWhatToDraw) {
    struct Case {
        int code;
        KeyAction want;
        std::size_t wantHighlight;  // starting from the second of three
    };
    const Case cases[] = {
        {kKeyDown, KeyAction::kBellAndRedraw, 2},       // Down, Ctrl-N
        {kKeyJ, KeyAction::kRedraw, 2},                 // j
        {kKeyUp, KeyAction::kBellAndRedraw, 0},         // Up, Ctrl-P
        {kKeyK, KeyAction::kRedraw, 0},                 // k
        {kKeyLeft, KeyAction::kRedraw, 0},              // Left, Ctrl-B
        {kKeyH, KeyAction::kRedraw, 0},                 // h
        {kKeyRight, KeyAction::kRedraw, 1},             // Right, Ctrl-F: nothing to do from the second
        {kKeyL, KeyAction::kRedraw, 1},                 // l
        {kKeyBackspace, KeyAction::kBellAndRedraw, 1},  // Backspace, Ctrl-H
        {9, KeyAction::kRedraw, 1},                     // Tab
        {'/', KeyAction::kRedraw, 1},
        {'x', KeyAction::kRedraw, 1},
        {127, KeyAction::kRedraw, 1},
        {0x4e2d, KeyAction::kRedraw, 1},
        {12, KeyAction::kRedraw, 1},  // Ctrl-L
        {26, KeyAction::kRedraw, 1},  // Ctrl-Z
        {kKeyEnter, KeyAction::kChoose, 1},
        {kKeyLineFeed, KeyAction::kChoose, 1},
        {kKeyCtrlC, KeyAction::kCancel, 1},
        {kKeyCtrlD, KeyAction::kEndOfInput, 1},
        {kEndOfInput, KeyAction::kEndOfInput, 1},
        {kNoKey, KeyAction::kIgnore, 1},
    };
    for (const Case& c : cases) {
        ListModel model = listOf(3, 1);
        EXPECT_EQ(applyKey(model, c.code), c.want) << "code " << c.code;
        EXPECT_EQ(model.highlight, c.wantHighlight) << "code " << c.code;
    }
}

TEST(ApplyKey, WithNoItemsOnlyCancelAndEndOfInputEnd) {
    const std::pair<int, KeyAction> cases[] = {
        {kKeyEnter, KeyAction::kRedraw},       {kKeyLineFeed, KeyAction::kRedraw},
        {kKeyDown, KeyAction::kBellAndRedraw}, {kKeyL, KeyAction::kRedraw},
        {kKeyCtrlC, KeyAction::kCancel},       {kKeyCtrlD, KeyAction::kEndOfInput},
        {kEndOfInput, KeyAction::kEndOfInput},
    };
    for (const auto& [code, want] : cases) {
        ListModel model = listOf(0);
        EXPECT_EQ(applyKey(model, code), want) << "code " << code;
        EXPECT_EQ(model.highlight, 0u);
        EXPECT_EQ(model.start, 0u);
    }
}

// One key the script hands the list: a code, or a read failure's text.
struct ScriptedKey {
    int code = kNoKey;
    std::string error;
};

// What runList ended with: the chosen item, or its error.
struct ListOutcome {
    std::string chosen;
    Error error;
};

// runList with scripted keys, every write recorded.
struct ListRun {
    ListOutcome result;
    std::vector<std::string> writes;
};

// widths: the terminal's width before each frame, the last one staying; none: unknown. reflows: whether the
// terminal reflows its lines on a resize.
ListRun runScripted(ListModel model, std::deque<ScriptedKey> keys, std::vector<std::size_t> widths = {},
                    bool reflows = true) {
    ListRun run;
    std::size_t frames = 0;
    auto columns = [&]() -> std::size_t {
        return widths.empty() ? 0 : widths[std::min(frames++, widths.size() - 1)];
    };
    auto nextKey = [&keys](int& code) -> Error {
        if (keys.empty()) {
            ADD_FAILURE() << "the list read past the scripted keys";
            code = kEndOfInput;
            return {};
        }
        ScriptedKey key = keys.front();
        keys.pop_front();
        code = key.code;
        return key.error;
    };
    run.result.error = runList(
        model, nextKey, [&run](std::string_view bytes) { run.writes.emplace_back(bytes); }, columns,
        Os::kPosix, reflows, run.result.chosen);
    EXPECT_TRUE(keys.empty()) << "the list ended before the scripted keys";
    return run;
}

// The lines of a list whose items all fit the window, `highlight` pointed at.
std::vector<std::string> linesOf(const std::vector<std::string>& items, std::size_t highlight = 0) {
    std::vector<std::string> lines{kHelp, kLabel};
    for (std::size_t i = 0; i < items.size(); ++i) {
        lines.push_back(i == highlight ? pointed(" ", items[i]) : "    " + items[i]);
    }
    if (items.empty()) { lines.insert(lines.end(), {"", "No results"}); }
    return lines;
}

// A frame drawn from where the cursor is, and one drawn over the last frame of as many lines.
std::string drawnFirst(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) { out += "\x1b[2K\r" + line + "\n"; }
    return out;
}

std::string drawnOver(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) { out += "\x1b[1A"; }
    for (const std::string& line : lines) { out += "\x1b[2K\r" + line + "\x1b[1B"; }
    return out;
}

// The area of `lineCount` lines cleared upward, then `last` where it began, and the cursor shown.
std::string closedWith(std::size_t lineCount, const std::string& last) {
    std::string out;
    for (std::size_t i = 0; i < lineCount; ++i) { out += "\x1b[1A\x1b[2K\r"; }
    return out + "\x1b[2K\r" + last + "\n\x1b[?25h";
}

std::string chosenLine(const std::string& item) {
    return "\x1b[32m\x1b[32mv\x1b[0m \x1b[2m" + item + "\x1b[0m";
}

const std::string kHide = "\x1b[?25l";

TEST(RunList, ChoosesAfterMoving) {
    ListRun run = runScripted(listOf(3), {{kKeyDown, ""}, {kNoKey, ""}, {'j', ""}, {kKeyEnter, ""}});
    EXPECT_EQ(run.result.chosen, "c");
    EXPECT_EQ(run.result.error.text(), "");
    std::vector<std::string> want{kHide,
                                  drawnFirst(linesOf(letters(3))),
                                  "\a",
                                  drawnOver(linesOf(letters(3), 1)),
                                  drawnOver(linesOf(letters(3), 2)),
                                  closedWith(5, chosenLine("c"))};
    EXPECT_EQ(run.writes, want);
}

TEST(RunList, SevenGroupsFiveDownsThenEnter) {
    ListRun run = runScripted(
        listOf(7),
        {{kKeyDown, ""}, {kKeyDown, ""}, {kKeyDown, ""}, {kKeyDown, ""}, {kKeyDown, ""}, {kKeyLineFeed, ""}});
    EXPECT_EQ(run.result.chosen, "f");
    ASSERT_EQ(run.writes.size(), 13u);
    std::string lastFrame;
    for (int i = 0; i < 7; ++i) { lastFrame += "\x1b[1A"; }
    for (const std::string& line : {kHelp, kLabel, std::string("↑   b"), std::string("    c"),
                                    std::string("    d"), std::string("    e"), pointed("↓", "f")}) {
        lastFrame += "\x1b[2K\r" + line + "\x1b[1B";
    }
    EXPECT_EQ(run.writes[10], "\a");
    EXPECT_EQ(run.writes[11], lastFrame);
}

TEST(RunList, BeepsEvenWhenNothingMoves) {
    ListRun run = runScripted(listOf(3), {{kKeyUp, ""}, {kKeyBackspace, ""}, {kKeyEnter, ""}});
    EXPECT_EQ(run.result.chosen, "a");
    std::vector<std::string> want{kHide,
                                  drawnFirst(linesOf(letters(3))),
                                  "\a",
                                  drawnOver(linesOf(letters(3))),
                                  "\a",
                                  drawnOver(linesOf(letters(3))),
                                  closedWith(5, chosenLine("a"))};
    EXPECT_EQ(run.writes, want);
}

TEST(RunList, EndsWithoutChoosing) {
    struct Case {
        const char* name;
        int code;
        const char* readError;
        const char* error;
    };
    const Case cases[] = {
        {"Ctrl-C", kKeyCtrlC, "", "^C"},
        {"Ctrl-D", kKeyCtrlD, "", "^D"},
        {"end of input", kEndOfInput, "", "^D"},
        {"read failure", kNoKey, "read failed", "read failed"},
    };
    for (const Case& c : cases) {
        ListRun run = runScripted(listOf(2), {ScriptedKey{c.code, c.readError}});
        EXPECT_EQ(run.result.chosen, "") << c.name;
        EXPECT_EQ(run.result.error.text(), c.error) << c.name;
        std::vector<std::string> want{kHide, drawnFirst(linesOf(letters(2))), closedWith(4, "")};
        EXPECT_EQ(run.writes, want) << c.name;
    }
}

TEST(RunList, NoItemsRedrawsOnChoosingKeys) {
    ListRun run = runScripted(listOf(0), {{kKeyEnter, ""}, {'l', ""}, {kKeyCtrlC, ""}});
    EXPECT_EQ(run.result.error.text(), "^C");
    std::vector<std::string> want{kHide, drawnFirst(linesOf({})), drawnOver(linesOf({})),
                                  drawnOver(linesOf({})), closedWith(4, "")};
    EXPECT_EQ(run.writes, want);
    EXPECT_EQ(run.writes[1],
              "\x1b[2K\r" + kHelp + "\n\x1b[2K\r" + kLabel + "\n\x1b[2K\r\n\x1b[2K\rNo results\n");
}

const std::string kLongName = "a-very-long-group-name-that-is-wider-than-the-terminal-window";
const std::string kCjkName = "中文分组名称也比终端窗口更宽一些的名字";  // 19 characters, 38 columns
// At 40 columns: the help line and the long name cut to 39 columns, the arrows counted as wide.
const std::string kHelpAt40 =
    "\x1b[2mUse the arrow keys to navigate:\x1b[0m \x1b[2m↓\x1b[0m \x1b[2m↑\x1b[0m ";
const std::string kLongNameAt40 = kLongName.substr(0, 35);

TEST(RunList, FramesThatFitKeepTheirBytesWhateverTheWidth) {
    const std::deque<ScriptedKey> keys{{kKeyDown, ""}, {'j', ""}, {'x', ""}, {kKeyEnter, ""}};
    ListRun unknown = runScripted(listOf(7), keys);
    for (std::size_t columns : {45u, 80u, 1000u}) {
        EXPECT_EQ(runScripted(listOf(7), keys, {columns}).writes, unknown.writes) << columns;
    }
    // The help line counts 44 columns, its arrows as wide: from 44 down it no longer fits.
    ListRun narrow = runScripted(listOf(7), keys, {44});
    EXPECT_TRUE(narrow.writes[1].starts_with("\x1b[?7l")) << narrow.writes[1];
}

TEST(RunList, LinesWiderThanTheTerminalAreCutWhileWrapIsOff) {
    ListModel model{{kLongName, "b", kCjkName}};
    ListRun run = runScripted(model, {{kKeyDown, ""}, {kKeyEnter, ""}}, {40});
    EXPECT_EQ(run.result.chosen, "b");
    // Each line is cut to 39 columns, wide characters counted twice, the last column left free.
    const std::string &help = kHelpAt40, &longCut = kLongNameAt40,
                      cjkCut = "    " + kCjkName.substr(0, 17 * 3);
    std::string firstFrame = "\x1b[?7l";
    for (const std::string& line : {help, kLabel, pointed(" ", longCut), std::string("    b"), cjkCut}) {
        firstFrame += "\x1b[2K\r" + line + "\n";
    }
    std::string secondFrame = "\x1b[1A\x1b[1A\x1b[1A\x1b[1A\x1b[1A";
    for (const std::string& line : {help, kLabel, "    " + longCut, pointed(" ", "b"), cjkCut}) {
        secondFrame += "\x1b[2K\r" + line + "\x1b[1B";
    }
    // Wrap is on again for the chosen line, which may then take two rows: nothing is drawn over it.
    std::string closing;
    for (int i = 0; i < 5; ++i) { closing += "\x1b[1A\x1b[2K\r"; }
    closing += "\x1b[?7h\x1b[2K\r\x1b[32m\x1b[32mv\x1b[0m \x1b[2mb\x1b[0m\n\x1b[?25h";
    std::vector<std::string> want{kHide, firstFrame, "\a", secondFrame, closing};
    EXPECT_EQ(run.writes, want);
}

TEST(RunList, WrapComesBackWhenTheTerminalGrows) {
    ListModel model{{kLongName}};
    ListRun run = runScripted(model, {{'x', ""}, {'x', ""}, {kKeyCtrlC, ""}}, {40, 200, 40});
    ASSERT_EQ(run.writes.size(), 5u);
    EXPECT_TRUE(run.writes[1].starts_with("\x1b[?7l\x1b[2K\r"));
    EXPECT_EQ(run.writes[2], "\x1b[?7h" + drawnOver(linesOf({kLongName})));
    EXPECT_TRUE(run.writes[3].starts_with("\x1b[?7l\x1b[1A"));
    EXPECT_EQ(run.writes[4], "\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[?7h\x1b[2K\r\n\x1b[?25h");
}

// What the terminal went through while the list waited: a stop hands the screen back (area cleared, cursor
// shown, wrap on), the continue draws a first frame where the cursor is, and a resize moves up over the rows
// the last frame takes at the new width (a line wider than that is rewrapped), clears below and draws.
TEST(RunList, StopsContinuesAndResizes) {
    ListModel model{{kLongName, "b"}};
    const std::string up4 = "\x1b[1A\x1b[1A\x1b[1A\x1b[1A";
    ListRun run = runScripted(
        model, {{kResized, ""}, {kStopping, ""}, {kContinued, ""}, {kResized, ""}, {kKeyEnter, ""}},
        {100, 40, 40, 100});
    ASSERT_EQ(run.writes.size(), 7u);
    const std::string wide = drawnFirst(linesOf({kLongName, "b"}));
    EXPECT_EQ(run.writes[1], wide);
    // At 40 columns the long name's row (65 columns) takes two rows; the help line, 44 columns with its
    // arrows counted wide, keeps one, as they are drawn narrow in a UTF-8 locale: 5 rows. Counting too many
    // would clear a row above the list, which is the user's.
    const std::string narrow =
        "\x1b[?7l" + drawnFirst({kHelpAt40, kLabel, pointed(" ", kLongNameAt40), "    b"});
    EXPECT_EQ(run.writes[2], up4 + "\x1b[1A\x1b[J" + narrow);
    EXPECT_EQ(run.writes[3],
              "\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[?7h\x1b[?25h");
    EXPECT_EQ(run.writes[4], kHide + narrow);
    // Cut to 39 columns, every line keeps one row when the terminal grows; wrap comes back on.
    EXPECT_EQ(run.writes[5], up4 + "\x1b[J\x1b[?7h" + wide);
    EXPECT_EQ(run.writes[6], closedWith(4, chosenLine(kLongName)));
    EXPECT_EQ(run.result.chosen, kLongName);
}

// A terminal that cuts its lines when it narrows keeps one row per line: the redraw moves up over those
// alone, and the rows above the list stay.
TEST(RunList, AResizeOnATerminalThatCutsMovesUpOneRowPerLine) {
    ListModel model{{kLongName, "b"}};
    ListRun run =
        runScripted(model, {{kResized, ""}, {kResized, ""}, {kKeyEnter, ""}}, {100, 40, 100}, false);
    ASSERT_EQ(run.writes.size(), 5u);
    const std::string up4 = "\x1b[1A\x1b[1A\x1b[1A\x1b[1A";
    EXPECT_EQ(run.writes[2],
              up4 + "\x1b[J\x1b[?7l" + drawnFirst({kHelpAt40, kLabel, pointed(" ", kLongNameAt40), "    b"}));
    EXPECT_EQ(run.writes[3], up4 + "\x1b[J\x1b[?7h" + drawnFirst(linesOf({kLongName, "b"})));
}

TEST(ReflowsOnResize, TheTerminalsKnownToCutTheirLines) {
    struct Case {
        const char* term;
        bool xtermVersion, multiplexer, reflows;
    } cases[] = {
        {"xterm-256color", false, false, true},  // VTE, kitty, and the rest that do not say
        {"", false, false, true},
        {"tmux-256color", false, true, true},
        {"screen", false, true, true},
        {"linux", false, false, false},
        {"linux-16color", false, false, false},
        {"st-256color", false, false, false},
        {"xterm", true, false, false},
        {"xterm-256color", true, true, true},  // tmux in xterm
        {"linuxx", false, false, true},
        {"stterm", false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reflowsOnResize(c.term, c.xtermVersion, c.multiplexer), c.reflows)
            << c.term << " " << c.xtermVersion << c.multiplexer;
    }
}

TEST(RowsAfterResize, CountsTheRowsEachDrawnLineTakes) {
    const std::vector<std::string> lines{"", std::string(10, 'x'), std::string(25, 'y'), "中文中文中文"};
    EXPECT_EQ(rowsAfterResize(lines, 80, 80, Os::kPosix), 4u);
    EXPECT_EQ(rowsAfterResize(lines, 80, 0, Os::kPosix), 4u);
    EXPECT_EQ(rowsAfterResize(lines, 80, 12, Os::kPosix), 1u + 1u + 3u + 1u);
    EXPECT_EQ(rowsAfterResize(lines, 80, 10, Os::kPosix), 1u + 1u + 3u + 2u);
    // Drawn at 20 columns, every line was cut to 19.
    EXPECT_EQ(rowsAfterResize(lines, 20, 10, Os::kPosix), 1u + 1u + 2u + 2u);
}

// A terminal that reflows draws ambiguous characters one column wide in a UTF-8 locale: counting them two
// would move up past the frame and erase the rows above it.
TEST(RowsAfterResize, CountsAmbiguousCharactersAtTheirNarrowest) {
    const std::string help = "Use the arrow keys to navigate: ↓ ↑ → ←";  // 39 columns at one each
    const std::string pinyin = "  > zhōngwén-pīnyīn-ǎǐǒǔǖǘǚǜ";           // 28
    const std::string superscripts = "    ¹²³⁴¹²³⁴¹²³⁴¹²³⁴¹²³⁴¹²³⁴";     // 28
    struct Case {
        std::vector<std::string> lines;
        std::size_t drawnColumns, columns, rows;
    };
    const std::vector<Case> cases{
        {{help}, 80, 40, 1},
        {{help}, 80, 36, 2},
        {{help}, 80, 39, 1},
        {{help}, 80, 20, 2},
        {{help}, 80, 19, 3},
        {{pinyin}, 80, 28, 1},
        {{pinyin}, 80, 27, 2},
        {{superscripts}, 80, 14, 2},
        {{superscripts}, 80, 13, 3},
        // Cut to 39 columns as counted generously (the arrows two each): "…navigate: ↓ ↑ ", 36 at one each.
        {{help}, 40, 36, 1},
        {{help}, 40, 35, 2},
        // Drawn wide by glibc as by the count, the circled numbers and the Yijing hexagrams keep two.
        {{"㉈㉈㉈㉈㉈"}, 80, 9, 2},
        {{"䷀䷀䷀䷀䷀"}, 80, 9, 2},
        {{"中文中文中文", "\u00e9\u0301\u0301x"}, 80, 2, 6 + 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowsAfterResize(c.lines, c.drawnColumns, c.columns, Os::kPosix), c.rows)
            << c.lines.front() << " drawn at " << c.drawnColumns << ", now " << c.columns;
    }
}

}  // namespace
}  // namespace vorlan
