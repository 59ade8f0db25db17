#include "selection_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace vorlan {
namespace {

InputEvent key(int code) {
    return InputEvent::press(code);
}
const InputEvent kIgnored{InputEvent::kIgnoredKey};
const InputEvent kEnd{InputEvent::kInputEnded};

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

// One input the script hands the list: a key or an event, or a read failure's text.
struct ScriptedKey {
    InputEvent input;
    std::string error{};
};

// What runList ended with: the chosen item, or its error.
struct ListOutcome {
    std::string chosen;
    Error error;
};

// runList with scripted keys, every write recorded, and the model as the list left it.
struct ListRun {
    ListOutcome result;
    std::vector<std::string> writes;
    ListModel model;
    std::vector<std::size_t> closingCalls{};  // the writes made before each call of beforeClosing
};

// widths, heights: the terminal's width and rows each time the list asks for its size (before each frame,
// each ending and each stop), the last one staying; none: unknown.
// reflows: whether the terminal reflows its lines on a resize.
ListRun runScripted(ListModel model, std::deque<ScriptedKey> keys, std::vector<std::size_t> widths = {},
                    bool reflows = true, std::vector<std::size_t> heights = {}) {
    ListRun run;
    std::size_t frames = 0;
    auto size = [&]() -> TerminalSize {
        auto at = [&](const std::vector<std::size_t>& sizes) {
            return sizes.empty() ? 0 : sizes[std::min(frames, sizes.size() - 1)];
        };
        TerminalSize now{at(widths), at(heights)};
        ++frames;
        return now;
    };
    auto nextInput = [&keys](InputEvent& input) -> Error {
        if (keys.empty()) {
            ADD_FAILURE() << "the list read past the scripted keys";
            input = kEnd;
            return {};
        }
        ScriptedKey next = keys.front();
        keys.pop_front();
        input = next.input;
        return next.error;
    };
    run.result.error = runList(
        model, nextInput, [&run] { run.closingCalls.push_back(run.writes.size()); },
        [&run](std::string_view bytes) { run.writes.emplace_back(bytes); }, size, Os::kPosix, reflows,
        run.result.chosen);
    run.model = model;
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

// Moved with j, k, h and l, which move as Down, Up, Left and Right do, without the bell.
TEST(SelectionList, MovementFollowsTheRules) {
    struct MoveCase {
        const char* name;
        int key;
        std::size_t count, highlight, start;
        std::size_t wantHighlight, wantStart;
    };
    const MoveCase cases[] = {
        // Three groups.
        {"3: page down on the first highlights the third", 'l', 3, 0, 0, 2, 0},
        {"3: page down on the second changes nothing", 'l', 3, 1, 0, 1, 0},
        {"3: page down on the last changes nothing", 'l', 3, 2, 0, 2, 0},
        {"3: page up highlights the first", 'h', 3, 1, 0, 0, 0},
        {"3: up on the first changes nothing", 'k', 3, 0, 0, 0, 0},
        {"3: down on the last changes nothing", 'j', 3, 2, 0, 2, 0},
        {"3: down", 'j', 3, 0, 0, 1, 0},
        {"3: up", 'k', 3, 2, 0, 1, 0},
        // Seven groups a to g.
        {"7: down inside the window keeps it", 'j', 7, 2, 0, 3, 0},
        {"7: down off the bottom moves the window by one", 'j', 7, 4, 0, 5, 1},
        {"7: down on g changes nothing", 'j', 7, 6, 2, 6, 2},
        {"7: up inside the window keeps it", 'k', 7, 3, 1, 2, 1},
        {"7: up off the top moves the window by one", 'k', 7, 1, 1, 0, 0},
        {"7: page down clamps the window, highlight before it moves to it", 'l', 7, 0, 0, 2, 2},
        {"7: page down with highlight at the new start jumps to the last", 'l', 7, 2, 0, 6, 2},
        {"7: page down with highlight after the new start stays", 'l', 7, 3, 0, 3, 2},
        {"7: page down at the end, highlight at the start jumps", 'l', 7, 2, 2, 6, 2},
        {"7: page down at the end, highlight inside stays", 'l', 7, 4, 2, 4, 2},
        {"7: page up clamps at the first item", 'h', 7, 6, 2, 0, 0},
        {"7: page up at the top moves the highlight to the first", 'h', 7, 3, 0, 0, 0},
        // Twelve items: full pages.
        {"12: page down by a whole page", 'l', 12, 2, 0, 5, 5},
        {"12: page down clamps to the last window", 'l', 12, 6, 5, 7, 7},
        {"12: page down with highlight at the clamped start jumps", 'l', 12, 7, 5, 11, 7},
        {"12: page up by a whole page", 'h', 12, 9, 7, 2, 2},
        {"12: page up, highlight at the new start stays", 'h', 12, 5, 5, 0, 0},
        // Lists that fit in the window.
        {"5: page down from the first highlights the last", 'l', 5, 0, 0, 4, 0},
        {"5: page down from the middle changes nothing", 'l', 5, 2, 0, 2, 0},
        {"1: page down stays on the only item", 'l', 1, 0, 0, 0, 0},
        {"1: down changes nothing", 'j', 1, 0, 0, 0, 0},
        // No items.
        {"0: down", 'j', 0, 0, 0, 0, 0},
        {"0: up", 'k', 0, 0, 0, 0, 0},
        {"0: page up", 'h', 0, 0, 0, 0, 0},
        {"0: page down", 'l', 0, 0, 0, 0, 0},
    };
    for (const MoveCase& c : cases) {
        ListModel moved = runScripted(listOf(c.count, c.highlight, c.start), {{key(c.key)}, {kEnd}}).model;
        EXPECT_EQ(moved.highlight, c.wantHighlight) << c.name;
        EXPECT_EQ(moved.start, c.wantStart) << c.name;
    }
}

// A style is closed with ESC [ 0 m unless the styled text already ends with it: the label's "?", and the
// highlighted item as it is.
TEST(SelectionList, TheStyleIsResetOnlyWhereTheTextDoesNotEndWithTheReset) {
    EXPECT_EQ(kLabel.substr(0, 10), "\x1b[34m?\x1b[0m");
    const std::pair<const char*, const char*> cases[] = {
        {"x\x1b[0m", "  \x1b[1m>\x1b[0m \x1b[4mx\x1b[0m"},
        {"x\x1b[0m ", "  \x1b[1m>\x1b[0m \x1b[4mx\x1b[0m \x1b[0m"},
        {"", "  \x1b[1m>\x1b[0m \x1b[4m\x1b[0m"},
    };
    for (const auto& [item, row] : cases) {
        ListRun run = runScripted({{item}}, {{kEnd}});
        ASSERT_GE(run.writes.size(), 2u);
        EXPECT_EQ(run.writes[1], "\x1b[2K\r" + kHelp + "\n\x1b[2K\r" + kLabel + "\n\x1b[2K\r" + row + "\n")
            << item;
    }
}

TEST(SelectionList, TheFrameShowsTheWindowWithMarkersAndPointer) {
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
        ListRun run = runScripted(c.model, {{kEnd}});
        ASSERT_GE(run.writes.size(), 2u) << c.name;
        EXPECT_EQ(run.writes[1], drawnFirst(want)) << c.name;
    }
}

TEST(SelectionList, FirstAndLaterFramesClearEachLineBeforeItIsDrawn) {
    ListRun run = runScripted({{"x"}}, {{key('y')}, {kEnd}});
    ASSERT_EQ(run.writes.size(), 4u);
    const std::string row = "  \x1b[1m>\x1b[0m \x1b[4mx\x1b[0m";
    EXPECT_EQ(run.writes[1], "\x1b[2K\r" + kHelp + "\n\x1b[2K\r" + kLabel + "\n\x1b[2K\r" + row + "\n");
    EXPECT_EQ(run.writes[2], "\x1b[1A\x1b[1A\x1b[1A\x1b[2K\r" + kHelp + "\x1b[1B\x1b[2K\r" + kLabel +
                                 "\x1b[1B\x1b[2K\r" + row + "\x1b[1B");
}

TEST(SelectionList, TheClosingClearsTheAreaAndShowsTheCursor) {
    const std::string clearUp = "\x1b[1A\x1b[2K\r";
    ListRun chosen = runScripted({{"work"}}, {{key(kKeyEnter)}});
    EXPECT_EQ(chosen.writes.back(), clearUp + clearUp + clearUp +
                                        "\x1b[2K\r\x1b[32m\x1b[32mv\x1b[0m \x1b[2mwork\x1b[0m\n\x1b[?25h");
    ListRun cancelled = runScripted({{"work"}}, {{key(kKeyCtrlC)}});
    EXPECT_EQ(cancelled.writes.back(), clearUp + clearUp + clearUp + "\x1b[2K\r\n\x1b[?25h");
}

// The caller gives the terminal back in beforeClosing: every way of ending calls it once, after the last
// frame and before the closing, which is the only write after it.
TEST(SelectionList, EveryEndingLetsTheCallerGoBeforeTheClosing) {
    const ScriptedKey endings[] = {
        {key(kKeyEnter)}, {key(kKeyLineFeed)},       {key(kKeyCtrlC)}, {key(kKeyCtrlD)},
        {kEnd},           {kIgnored, "read failed"},
    };
    for (const ScriptedKey& ending : endings) {
        ListRun run = runScripted(listOf(3), {{key(kKeyDown)}, {kIgnored}, ending});
        ASSERT_GE(run.writes.size(), 4u) << "key " << ending.input.key;
        EXPECT_EQ(run.closingCalls, std::vector<std::size_t>{run.writes.size() - 1})
            << "key " << ending.input.key;
        EXPECT_TRUE(run.writes.back().ends_with("\x1b[?25h")) << "key " << ending.input.key;
    }
}

// Whether the list ends once the action is taken.
bool ends(KeyAction action) {
    return action == KeyAction::kChoose || action == KeyAction::kCancel ||
           action == KeyAction::kCancelAsEndOfInput;
}

TEST(SelectionList, KeysActAndTellWhatToDraw) {
    struct Case {
        InputEvent input;
        KeyAction want;
        std::size_t wantHighlight;  // starting from the second of three
    };
    const Case cases[] = {
        {key(kKeyDown), KeyAction::kBellAndRedraw, 2},       // Down, Ctrl-N
        {key(kKeyJ), KeyAction::kRedraw, 2},                 // j
        {key(kKeyUp), KeyAction::kBellAndRedraw, 0},         // Up, Ctrl-P
        {key(kKeyK), KeyAction::kRedraw, 0},                 // k
        {key(kKeyLeft), KeyAction::kRedraw, 0},              // Left, Ctrl-B
        {key(kKeyH), KeyAction::kRedraw, 0},                 // h
        {key(kKeyRight), KeyAction::kRedraw, 1},             // Right, Ctrl-F: nothing to do from the second
        {key(kKeyL), KeyAction::kRedraw, 1},                 // l
        {key(kKeyBackspace), KeyAction::kBellAndRedraw, 1},  // Backspace, Ctrl-H
        {key(9), KeyAction::kRedraw, 1},                     // Tab
        {key('/'), KeyAction::kRedraw, 1},
        {key('x'), KeyAction::kRedraw, 1},
        {key(127), KeyAction::kRedraw, 1},
        {key(0x4e2d), KeyAction::kRedraw, 1},
        {key(12), KeyAction::kRedraw, 1},  // Ctrl-L
        {key(26), KeyAction::kRedraw, 1},  // Ctrl-Z
        {key(kKeyEnter), KeyAction::kChoose, 1},
        {key(kKeyLineFeed), KeyAction::kChoose, 1},
        {key(kKeyCtrlC), KeyAction::kCancel, 1},
        {key(kKeyCtrlD), KeyAction::kCancelAsEndOfInput, 1},
        {kEnd, KeyAction::kCancelAsEndOfInput, 1},
        {kIgnored, KeyAction::kIgnore, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyAction(listOf(3, 1), c.input), c.want) << "key " << c.input.key;
        std::deque<ScriptedKey> keys{{c.input}};
        if (!ends(c.want)) { keys.push_back({kEnd}); }
        ListRun run = runScripted(listOf(3, 1), keys);
        EXPECT_EQ(run.model.highlight, c.wantHighlight) << "key " << c.input.key;
        // The bell comes before the redraw; an ignored key draws nothing.
        std::size_t frames = c.want == KeyAction::kIgnore ? 0 : c.want == KeyAction::kBellAndRedraw ? 2 : 1;
        EXPECT_EQ(run.writes.size(), ends(c.want) ? 3u : 3u + frames) << "key " << c.input.key;
        if (c.want == KeyAction::kBellAndRedraw) { EXPECT_EQ(run.writes[2], "\a") << "key " << c.input.key; }
    }
}

TEST(SelectionList, WithNoItemsOnlyCancelAndEndOfInputEnd) {
    const std::pair<InputEvent, KeyAction> cases[] = {
        {key(kKeyEnter), KeyAction::kRedraw},       {key(kKeyLineFeed), KeyAction::kRedraw},
        {key(kKeyDown), KeyAction::kBellAndRedraw}, {key(kKeyL), KeyAction::kRedraw},
        {key(kKeyCtrlC), KeyAction::kCancel},       {key(kKeyCtrlD), KeyAction::kCancelAsEndOfInput},
        {kEnd, KeyAction::kCancelAsEndOfInput},
    };
    for (const auto& [input, want] : cases) {
        EXPECT_EQ(keyAction(listOf(0), input), want) << "key " << input.key;
        std::deque<ScriptedKey> keys{{input}};
        if (!ends(want)) { keys.push_back({kEnd}); }
        ListRun run = runScripted(listOf(0), keys);
        EXPECT_EQ(run.model.highlight, 0u);
        EXPECT_EQ(run.model.start, 0u);
    }
}

TEST(SelectionList, ChoosesAfterMoving) {
    ListRun run =
        runScripted(listOf(3), {{key(kKeyDown), ""}, {kIgnored, ""}, {key('j'), ""}, {key(kKeyEnter), ""}});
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

TEST(SelectionList, SevenGroupsFiveDownsThenEnter) {
    ListRun run = runScripted(listOf(7), {{key(kKeyDown), ""},
                                          {key(kKeyDown), ""},
                                          {key(kKeyDown), ""},
                                          {key(kKeyDown), ""},
                                          {key(kKeyDown), ""},
                                          {key(kKeyLineFeed), ""}});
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

TEST(SelectionList, BeepsEvenWhenNothingMoves) {
    ListRun run = runScripted(listOf(3), {{key(kKeyUp), ""}, {key(kKeyBackspace), ""}, {key(kKeyEnter), ""}});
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

TEST(SelectionList, EndsWithoutChoosing) {
    struct Case {
        const char* name;
        InputEvent input;
        const char* readError;
        const char* error;
    };
    const Case cases[] = {
        {"Ctrl-C", key(kKeyCtrlC), "", "^C"},
        {"Ctrl-D", key(kKeyCtrlD), "", "^D"},
        {"end of input", kEnd, "", "^D"},
        {"read failure", kIgnored, "read failed", "read failed"},
    };
    for (const Case& c : cases) {
        ListRun run = runScripted(listOf(2), {ScriptedKey{c.input, c.readError}});
        EXPECT_EQ(run.result.chosen, "") << c.name;
        EXPECT_EQ(run.result.error.text(), c.error) << c.name;
        std::vector<std::string> want{kHide, drawnFirst(linesOf(letters(2))), closedWith(4, "")};
        EXPECT_EQ(run.writes, want) << c.name;
    }
}

TEST(SelectionList, NoItemsRedrawsOnChoosingKeys) {
    ListRun run = runScripted(listOf(0), {{key(kKeyEnter), ""}, {key('l'), ""}, {key(kKeyCtrlC), ""}});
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

TEST(SelectionList, FramesThatFitKeepTheirBytesWhateverTheWidth) {
    const std::deque<ScriptedKey> keys{
        {key(kKeyDown), ""}, {key('j'), ""}, {key('x'), ""}, {key(kKeyEnter), ""}};
    ListRun unknown = runScripted(listOf(7), keys);
    for (std::size_t columns : {45u, 80u, 1000u}) {
        EXPECT_EQ(runScripted(listOf(7), keys, {columns}).writes, unknown.writes) << columns;
    }
    // The help line counts 44 columns, its arrows as wide: from 44 down it no longer fits.
    ListRun narrow = runScripted(listOf(7), keys, {44});
    EXPECT_TRUE(narrow.writes[1].starts_with("\x1b[?7l")) << narrow.writes[1];
}

TEST(SelectionList, LinesWiderThanTheTerminalAreCutWhileWrapIsOff) {
    ListModel model{{kLongName, "b", kCjkName}};
    ListRun run = runScripted(model, {{key(kKeyDown), ""}, {key(kKeyEnter), ""}}, {40});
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

// Each key's frame is drawn at another width, as after a resize: up over the rows the last frame takes at
// the new width (three cut lines, then the long name rewrapped into two rows), all below cleared.
TEST(SelectionList, WrapComesBackWhenTheTerminalGrows) {
    ListModel model{{kLongName}};
    ListRun run = runScripted(model, {{key('x'), ""}, {key('x'), ""}, {key(kKeyCtrlC), ""}}, {40, 200, 40});
    ASSERT_EQ(run.writes.size(), 5u);
    EXPECT_TRUE(run.writes[1].starts_with("\x1b[?7l\x1b[2K\r"));
    EXPECT_EQ(run.writes[2], "\x1b[1A\x1b[1A\x1b[1A\x1b[J\x1b[?7h" + drawnFirst(linesOf({kLongName})));
    EXPECT_EQ(run.writes[3], "\x1b[1A\x1b[1A\x1b[1A\x1b[1A\x1b[J\x1b[?7l" +
                                 drawnFirst({kHelpAt40, kLabel, pointed(" ", kLongNameAt40)}));
    EXPECT_EQ(run.writes[4], "\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[?7h\x1b[2K\r\n\x1b[?25h");
}

// What the terminal went through while the list waited: a stop hands the screen back (area cleared, cursor
// shown, wrap on), the continue draws a first frame where the cursor is, and a resize moves up over the rows
// the last frame takes at the new width (a line wider than that is rewrapped), clears below and draws.
TEST(SelectionList, StopsContinuesAndResizes) {
    ListModel model{{kLongName, "b"}};
    const std::string up4 = "\x1b[1A\x1b[1A\x1b[1A\x1b[1A";
    ListRun run = runScripted(model,
                              {{{InputEvent::kResized}, ""},
                               {{InputEvent::kStopping}, ""},
                               {{InputEvent::kContinued}, ""},
                               {{InputEvent::kResized}, ""},
                               {key(kKeyEnter), ""}},
                              {100, 40, 40, 40, 100});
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
TEST(SelectionList, AResizeOnATerminalThatCutsMovesUpOneRowPerLine) {
    ListModel model{{kLongName, "b"}};
    ListRun run =
        runScripted(model, {{{InputEvent::kResized}, ""}, {{InputEvent::kResized}, ""}, {key(kKeyEnter), ""}},
                    {100, 40, 100}, false);
    ASSERT_EQ(run.writes.size(), 5u);
    const std::string up4 = "\x1b[1A\x1b[1A\x1b[1A\x1b[1A";
    EXPECT_EQ(run.writes[2],
              up4 + "\x1b[J\x1b[?7l" + drawnFirst({kHelpAt40, kLabel, pointed(" ", kLongNameAt40), "    b"}));
    EXPECT_EQ(run.writes[3], up4 + "\x1b[J\x1b[?7h" + drawnFirst(linesOf({kLongName, "b"})));
}

// The size changed and a key was read before the resize event that came with it: the key's frame moves up
// over the rows the last frame takes at the new size and clears below, as the resize would have, and the
// resize event read after it moves up over the new frame alone. Moving up one row per line of the old frame
// would leave its rewrapped rows, or the rows a shorter window no longer takes, on the screen.
TEST(SelectionList, AKeyReadBeforeTheResizeEventDrawsAsTheResizeWould) {
    const std::string up4 = "\x1b[1A\x1b[1A\x1b[1A\x1b[1A", up7 = up4 + "\x1b[1A\x1b[1A\x1b[1A";
    const std::vector<std::string> narrow{kHelpAt40, kLabel, "    " + kLongNameAt40, pointed(" ", "b")};
    const std::vector<std::string> shorter{kHelp, kLabel, "↑   c", pointed("↓", "d")};
    struct Case {
        const char* name;
        ListModel model;
        InputEvent input;
        std::vector<std::size_t> widths, heights;
        bool reflows;
        std::string first, keyFrame, resizeFrame, closing;
    };
    const Case cases[] = {
        // 65 columns rewrap into two rows at 40, the help line keeps one: five rows.
        {"narrower, reflowed",
         {{kLongName, "b"}},
         key(kKeyDown),
         {100, 40},
         {24},
         true,
         drawnFirst(linesOf({kLongName, "b"})),
         up4 + "\x1b[1A\x1b[J\x1b[?7l" + drawnFirst(narrow),
         up4 + "\x1b[J" + drawnFirst(narrow),
         "\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[?7h\x1b[2K\r" +
             chosenLine("b") + "\n\x1b[?25h"},
        {"narrower, cut",
         {{kLongName, "b"}},
         key(kKeyDown),
         {100, 40},
         {24},
         false,
         drawnFirst(linesOf({kLongName, "b"})),
         up4 + "\x1b[J\x1b[?7l" + drawnFirst(narrow),
         up4 + "\x1b[J" + drawnFirst(narrow),
         "\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[?7h\x1b[2K\r" +
             chosenLine("b") + "\n\x1b[?25h"},
        // Seven lines drawn, four in the window of a five-row terminal.
        {"shorter",
         listOf(7, 4),
         key('k'),
         {80},
         {24, 5},
         true,
         drawnFirst({kHelp, kLabel, "    a", "    b", "    c", "    d", pointed("↓", "e")}),
         up7 + "\x1b[J" + drawnFirst(shorter),
         up4 + "\x1b[J" + drawnFirst(shorter),
         closedWith(4, chosenLine("d"))},
    };
    for (const Case& c : cases) {
        ListRun run = runScripted(c.model, {{c.input}, {{InputEvent::kResized}}, {key(kKeyEnter)}}, c.widths,
                                  c.reflows, c.heights);
        std::vector<std::string> want{kHide, c.first};
        if (c.input.key == kKeyDown) { want.push_back("\a"); }
        want.insert(want.end(), {c.keyFrame, c.resizeFrame, c.closing});
        EXPECT_EQ(run.writes, want) << c.name;
    }
}

// The same when the list ends or hands the screen back before the resize event is read: the closing clears
// the rows the frame takes at the new width, five in a terminal that rewrapped the long name, four in one
// that cut it.
TEST(SelectionList, AnEndingReadBeforeTheResizeEventClearsTheRowsTheFrameTakesNow) {
    auto clearedUp = [](int rows) {
        std::string out;
        for (int i = 0; i < rows; ++i) { out += "\x1b[1A\x1b[2K\r"; }
        return out;
    };
    struct Case {
        const char* name;
        std::deque<ScriptedKey> script;
        bool reflows;
        std::string want;
    };
    const Case cases[] = {
        {"chosen", {{key(kKeyEnter)}}, true, closedWith(5, chosenLine(kLongName))},
        {"cancelled", {{key(kKeyCtrlC)}}, true, closedWith(5, "")},
        {"read failed", {{kIgnored, "read failed"}}, true, closedWith(5, "")},
        {"stopped",
         {{{InputEvent::kStopping}}, {{InputEvent::kContinued}}, {kEnd}},
         true,
         clearedUp(5) + "\x1b[?25h"},
        {"chosen, cut", {{key(kKeyEnter)}}, false, closedWith(4, chosenLine(kLongName))},
        {"stopped, cut",
         {{{InputEvent::kStopping}}, {{InputEvent::kContinued}}, {kEnd}},
         false,
         clearedUp(4) + "\x1b[?25h"},
    };
    for (const Case& c : cases) {
        ListRun run = runScripted({{kLongName, "b"}}, c.script, {100, 40}, c.reflows);
        ASSERT_GE(run.writes.size(), 3u) << c.name;
        EXPECT_EQ(run.writes[1], drawnFirst(linesOf({kLongName, "b"}))) << c.name;
        EXPECT_EQ(run.writes[2], c.want) << c.name;
    }
}

// A frame taller than the screen cannot be redrawn in place: moving up over it stops at the top row. The
// frame and the cursor's row below it must fit, so a short terminal gets fewer items in the window.
TEST(SelectionList, AShortTerminalGetsAWindowThatFitsItsRows) {
    const std::pair<std::size_t, std::vector<std::string>> cases[] = {
        {0, {pointed(" ", "a"), "    b", "    c", "    d", "↓   e"}},  // unknown
        {24, {pointed(" ", "a"), "    b", "    c", "    d", "↓   e"}},
        {8, {pointed(" ", "a"), "    b", "    c", "    d", "↓   e"}},
        {7, {pointed(" ", "a"), "    b", "    c", "↓   d"}},
        {6, {pointed(" ", "a"), "    b", "↓   c"}},
        {5, {pointed(" ", "a"), "↓   b"}},
        {4, {pointed(" ", "a")}},
        {3, {pointed(" ", "a")}},
        {1, {pointed(" ", "a")}},
    };
    for (const auto& [rows, window] : cases) {
        std::vector<std::string> want{kHelp, kLabel};
        want.insert(want.end(), window.begin(), window.end());
        ListRun run = runScripted(listOf(7), {{kEnd}}, {}, true, {rows});
        ASSERT_GE(run.writes.size(), 2u) << rows;
        EXPECT_EQ(run.writes[1], drawnFirst(want)) << rows;
    }
}

// In a window of three, Down moves it when the highlight leaves it, and the page keys move by three.
TEST(SelectionList, ASmallerWindowMovesAndPagesByItsSize) {
    ListRun run = runScripted(
        listOf(8), {{key(kKeyDown)}, {key(kKeyDown)}, {key(kKeyDown)}, {key('l')}, {kEnd}}, {}, true, {6});
    ASSERT_EQ(run.writes.size(), 10u);
    EXPECT_EQ(run.writes[7], drawnOver({kHelp, kLabel, "↑   b", "    c", pointed("↓", "d")}));
    // Page down from the window b to d: the window starts at e, the highlight before it moves to it.
    EXPECT_EQ(run.writes[8], drawnOver({kHelp, kLabel, pointed("↑", "e"), "    f", "↓   g"}));
    EXPECT_EQ(run.model.start, 4u);
    ListRun back = runScripted(listOf(8, 7, 5), {{key('h')}, {kEnd}}, {}, true, {6});
    EXPECT_EQ(back.model.start, 2u);
    EXPECT_EQ(back.model.highlight, 2u);
}

// A resize to fewer rows shrinks the window around the highlight; one to more rows fills it again, from
// the same start as far as the items go.
TEST(SelectionList, AResizeToFewerRowsShrinksTheWindowAroundTheHighlight) {
    ListRun run = runScripted(listOf(7),
                              {{key(kKeyDown)},
                               {key(kKeyDown)},
                               {key(kKeyDown)},
                               {key(kKeyDown)},
                               {{InputEvent::kResized}},
                               {{InputEvent::kResized}},
                               {key(kKeyEnter)}},
                              {80}, true, {24, 24, 24, 24, 24, 5, 24});
    ASSERT_EQ(run.writes.size(), 13u);
    const std::string up7 = "\x1b[1A\x1b[1A\x1b[1A\x1b[1A\x1b[1A\x1b[1A\x1b[1A";
    EXPECT_EQ(run.writes[10], up7 + "\x1b[J" + drawnFirst({kHelp, kLabel, "↑   d", pointed("↓", "e")}));
    EXPECT_EQ(run.writes[11],
              "\x1b[1A\x1b[1A\x1b[1A\x1b[1A\x1b[J" +
                  drawnFirst({kHelp, kLabel, "↑   c", "    d", pointed(" ", "e"), "    f", "    g"}));
    EXPECT_EQ(run.writes[12], closedWith(7, chosenLine("e")));
}

TEST(SelectionList, ReflowsOnResizeExceptOnTheTerminalsKnownToCutTheirLines) {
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

}  // namespace
}  // namespace vorlan
