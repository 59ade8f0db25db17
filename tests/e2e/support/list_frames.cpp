// The selection list's texts and frames, byte for byte.
#include "list_frames.h"

#include <gtest/gtest.h>

#include <iterator>

namespace e2e {

// These constants build on one another during static initialisation, which follows their order in
// the file: a piece must stay above the strings that use it.
const std::string kHide = "\x1b[?25l";
const std::string kShow = "\x1b[?25h";
// Each arrow is dimmed and reset on its own, and the text ends in a space; comparisons are by
// byte, so both matter.
const std::string kHelp =
    "\x1b[2mUse the arrow keys to navigate:\x1b[0m \x1b[2m↓\x1b[0m \x1b[2m↑\x1b[0m \x1b[2m→\x1b[0m "
    "\x1b[2m←\x1b[0m ";
const std::string kLabel = "\x1b[34m?\x1b[0m 选择配置分组: ";
// Written with bare line ends, as a pipe receives it; onTerminal gives the form seen on a
// terminal.
const std::string kBanner = "当前版本: 0.0.7\n\n";
// Two more than the five rows the list shows at once, so these groups make the window scroll and
// the arrows at its edge appear.
const std::string kSevenGroups[] = {"a", "b", "c", "d", "e", "f", "g"};

// The first frame of the groups a to g, of a to c, and of the single group work.
const std::string kSevenFirst = "\x1b[2K\r" + kHelp + "\n\x1b[2K\r" + kLabel +
                                "\n"
                                "\x1b[2K\r  \x1b[1m>\x1b[0m \x1b[4ma\x1b[0m\n"
                                "\x1b[2K\r    b\n"
                                "\x1b[2K\r    c\n"
                                "\x1b[2K\r    d\n"
                                "\x1b[2K\r↓   e\n";
// Three groups fit the window, so no row has an arrow. The frame is 2 + 3 = 5 lines, and its last
// line end leaves the cursor on the line below it, where the redraw and closing sequences start.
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
// Five steps up, one for each line of the frame, reach the help line. Help and label are then
// rewritten, and the cursor stops on the first group's row. The number of steps must match the
// frame's height: 5 here, 7 for the window of five groups.
const std::string kThreeTop =
    "\x1b[1A\x1b[1A\x1b[1A\x1b[1A\x1b[1A\x1b[2K\r" + kHelp + "\x1b[1B\x1b[2K\r" + kLabel + "\x1b[1B";
// The key needs the window as well as the highlighted group: `abcde:e` has e on the last row
// beside ↓, `bcdef:e` has it on the fourth row without an arrow. ↑ on the first row means groups
// hidden above, ↓ on the last row groups hidden below, and an arrow takes the place of the row's
// first space. Rows end in a cursor-down instead of a line end, which brings the cursor back below
// the frame, so redraws can follow one another.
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
// Each of the five steps goes up a line and erases it. The cursor ends at the start of the former
// help line, which is erased once more before the replacement is written there.
const std::string kCloseFive =
    "\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[2K\r";
// The same for the frame of a single group: help, label and one row.
const std::string kCloseThree = "\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[1A\x1b[2K\r\x1b[2K\r";

// A terminal turns each line end the program writes into CR LF.
std::string onTerminal(std::string text) {
    std::string out;
    for (char c : text) {
        // `a\n\n` becomes `a\r\n\r\n`. A carriage return already in the text is kept, so text
        // passed in must have bare line ends, or `\r\n` would turn into `\r\r\n`.
        if (c == '\n') { out += '\r'; }
        out += c;
    }
    return out;
}

std::string chosenLine(const std::string& item) {
    // Green is set twice before the mark and reset once; the doubled code is part of the expected
    // bytes. There is no line end, so the caller adds what follows.
    return "\x1b[32m\x1b[32mv\x1b[0m \x1b[2m" + item + "\x1b[0m";
}

std::string launchLine(const std::string& group) {
    return "正在使用分组 '" + group + "' 启动 Claude...\n";
}

std::vector<std::string> writeGroups(const Sandbox& box, const std::vector<std::string>& groups) {
    // The key is derived from the name, so group a gets `key-a`; expectLaunchedWith relies on the
    // same pattern for its default.
    for (const std::string& g : groups) { box.writeKey(g, "key-" + g); }
    return groups;
}

std::vector<std::string> sevenGroups(const Sandbox& box) {
    return writeGroups(box, std::vector<std::string>(std::begin(kSevenGroups), std::end(kSevenGroups)));
}

// The key reaches claude: the fixture's "key-<group>" unless given.
void expectLaunchedWith(const Sandbox& box, const std::string& group, const std::string& key) {
    ClaudeLog log = box.claudeLog();
    // A failed ASSERT leaves only this function, so the calling test carries on after it.
    ASSERT_TRUE(log.ran) << "claude did not run";
    // An empty `key` selects the default, so this helper cannot be used to expect an empty token.
    EXPECT_EQ(log.get("ANTHROPIC_AUTH_TOKEN"), key.empty() ? "key-" + group : key);
}

const char* const kNoPtyUnderWine =
    "wine's console draws its own screen on a terminal; the wine cases use keyfeed and tmux instead";

}  // namespace e2e
