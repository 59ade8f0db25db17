// The selection list under arbitrary key sequences. The first byte is the number of items; every further
// byte is a key code, except F0 (a key without effect), F1 (end of input), F2 (a read failure) and F3..FF
// (characters beyond ASCII). The list is run through runList and checked against a model written from
// the movement and drawing rules: same highlight and window after every key, and the same bytes written.
// The same keys are then run on a terminal as wide as the last byte tells: frames that fit keep their
// bytes, and the others are drawn with automatic wrap off and every line cut to fit its row.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "selection_list.h"
#include "term_width.h"
#include "win_console.h"

namespace {

// The model keeps its own window height instead of asking the list for it, so a list that shows
// another number of rows fails the checks.
constexpr std::size_t kWindow = 5;
constexpr std::string_view kReset = "\x1b[0m";
// A drawn line is recognised by this sequence: frameTexts splits on it, and the entry point counts
// its carriage return as one cleared line.
constexpr std::string_view kClear = "\x1b[2K\r";

struct Model {
    // Both positions are indexes into the whole item list. With items, start <= highlight < start
    // + kWindow holds after each move; with none, both stay 0.
    std::size_t count = 0, highlight = 0, start = 0;

    void next() {
        // Adding to highlight rather than subtracting from count keeps an empty list from wrapping
        // around.
        if (highlight + 1 >= count) { return; }
        ++highlight;
        // The window scrolls by just enough to show the highlight as its last row: with 8 items
        // and start 0, moving from 4 to 5 gives start 5 - 5 + 1 = 1.
        if (highlight >= start + kWindow) { start = highlight - kWindow + 1; }
    }
    void previous() {
        if (highlight == 0) { return; }
        --highlight;
        start = std::min(start, highlight);
    }
    // The highlight was at or below the old start, so it ends on the new top row: start 7 and
    // highlight 9 become 2 and 2.
    void pageUp() {
        if (count == 0) { return; }
        start = start >= kWindow ? start - kWindow : 0;
        if (highlight > start) { highlight = start; }
    }
    void pageDown() {
        if (count == 0) { return; }
        // The last page stays full: with 12 items start goes 0, 5, 7 and then remains at 7.
        start = std::min(start + kWindow, count > kWindow ? count - kWindow : 0);
        // Compared after start has moved. With 12 items and start 7, highlight 7 jumps to 11. With
        // 7 items, start goes from 0 to 2, so highlight 2 jumps to 6, while highlight 4 is still
        // inside the window and stays.
        if (highlight == start) {
            highlight = count - 1;
        } else if (highlight < start) {
            highlight = start;
        }
    }
};

std::string styled(int code, std::string_view text) {
    std::string out = "\x1b[" + std::to_string(code) + "m" + std::string(text);
    // Text that already ends with the reset does not get a second one, which the items of
    // itemName's case 2 exercise.
    return text.ends_with(kReset) ? out : out + std::string(kReset);
}

std::vector<std::string> frame(const Model& model, const std::vector<std::string>& items) {
    std::string help;
    for (std::string_view piece : {"Use the arrow keys to navigate:", "↓", "↑", "→", "←"}) {
        help += styled(2, piece) + " ";
    }
    std::vector<std::string> lines{help, styled(34, "?") + " 选择配置分组: "};
    if (items.empty()) {
        // The blank line counts as a drawn line, so an empty list takes four lines, the same
        // figure the entry point expects.
        lines.insert(lines.end(), {"", "No results"});
        return lines;
    }
    // The subtraction cannot wrap, since start is below the item count whenever there are items.
    std::size_t rows = std::min(kWindow, items.size() - model.start);
    for (std::size_t row = 0; row < rows; ++row) {
        std::size_t index = model.start + row;
        std::string marker = " ";
        // The arrows tell of items outside the window: with 8 items and start 1, the first row
        // gets the up arrow and the fifth, index 5, the down arrow.
        if (row == 0 && model.start > 0) { marker = "↑"; }
        if (row != 0 && row + 1 == rows && index + 1 < items.size()) { marker = "↓"; }
        lines.push_back(marker + " " +
                        (index == model.highlight ? styled(1, ">") + " " + styled(4, items[index])
                                                  : "  " + items[index]));
    }
    return lines;
}

// Each line ends in a line feed, so the cursor rests on the line below the frame. laterFrame and
// closing count their upward moves from there.
std::string firstFrame(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) { out += std::string(kClear) + line + "\n"; }
    return out;
}

// `previous` is the line count of the frame on screen, not of the new one. The lines exist
// already, so moving down replaces the line feed.
std::string laterFrame(const std::vector<std::string>& lines, std::size_t previous) {
    std::string out;
    for (std::size_t i = 0; i < previous; ++i) { out += "\x1b[1A"; }
    for (const std::string& line : lines) { out += std::string(kClear) + line + "\x1b[1B"; }
    return out;
}

// Erases the frame from the bottom up, then clears once more before the last text. That makes
// lines + 1 clears but a single line feed, and the cursor is shown again at the end.
std::string closing(std::size_t lines, std::string_view last) {
    std::string out;
    for (std::size_t i = 0; i < lines; ++i) { out += "\x1b[1A" + std::string(kClear); }
    return out + std::string(kClear) + std::string(last) + "\n\x1b[?25h";
}

// What a Windows console makes of the written bytes must move and clear exactly as many lines.
void checkConsoleOps(std::string_view bytes, std::size_t ups, std::size_t clears, std::size_t downs,
                     std::size_t feeds) {
    std::size_t counts[4] = {};
    for (const vorlan::ConsoleOp& op : vorlan::translateVt(bytes)) {
        // Every vertical move has to be by one line, or counting operations would not count lines.
        FUZZ_CHECK((op.kind != vorlan::ConsoleOp::kCursorUp && op.kind != vorlan::ConsoleOp::kCursorDown) ||
                   op.n == 1);
        counts[0] += op.kind == vorlan::ConsoleOp::kCursorUp;
        counts[1] += op.kind == vorlan::ConsoleOp::kEraseLine;
        counts[2] += op.kind == vorlan::ConsoleOp::kCursorDown;
        counts[3] += op.kind == vorlan::ConsoleOp::kLineFeed;
    }
    FUZZ_CHECK(counts[0] == ups && counts[1] == clears && counts[2] == downs && counts[3] == feeds);
}

// The index is part of each name, so names are distinct and the chosen text identifies one item.
std::string itemName(std::size_t index) {
    switch (index % 4) {
        case 1:
            return "组" + std::to_string(index);
        case 2:
            return "g" + std::to_string(index) + std::string(kReset);  // already ends with the reset
        case 3: {
            std::string wide = "w" + std::to_string(index);
            // Gives lines of very different widths for the narrow run: index 39 appends 39 wide
            // characters, index 43 only three.
            for (std::size_t i = 0; i < index % 40; ++i) { wide += "名"; }
            return wide;
        }
        default:
            return "g" + std::to_string(index);
    }
}

// The input's codes besides the keys.
constexpr int kNoKey = -1, kEndCode = -2;

// One key of the input: a code, or a read failure's text.
struct KeyEvent {
    int code;
    std::string error;
};

// What a list run ended with: the chosen item, or its error.
struct ListResult {
    std::string chosen;
    std::string error;
};

// The list's key source over one input's keys.
std::function<vorlan::Error(vorlan::InputEvent&)> keySource(const std::function<KeyEvent()>& next) {
    return [next](vorlan::InputEvent& input) {
        KeyEvent key = next();
        using vorlan::InputEvent;
        input = key.code == kNoKey     ? InputEvent{InputEvent::kIgnoredKey}
                : key.code == kEndCode ? InputEvent{InputEvent::kInputEnded}
                                       : InputEvent::press(key.code);
        // A read failure comes with kNoKey, so the event itself is only an ignored key and this
        // text carries the failure.
        return key.error;
    };
}

ListResult runOver(vorlan::ListModel& list, const std::function<KeyEvent()>& next,
                   const std::function<void(std::string_view)>& write,
                   const std::function<std::size_t()>& columns) {
    ListResult result;
    result.error =
        vorlan::runList(
            list, keySource(next), [] {}, write, [&] { return vorlan::TerminalSize{columns(), 0}; },
            vorlan::Os::kPosix, true, result.chosen)
            .text();
    return result;
}

KeyEvent keyAt(const uint8_t* data, std::size_t size, std::size_t& pos) {
    // Past the last byte the end code is returned again on each call, so a run cannot wait for
    // keys that do not exist.
    KeyEvent key{kEndCode, {}};
    if (pos < size) {
        unsigned char b = data[pos++];
        key.code = b < 0xF0 ? b : b == 0xF0 ? kNoKey : b == 0xF1 ? kEndCode : 0x4E00 + b;
        // Replaces the character code that the line above gave F2; F3 to FF keep theirs, such as
        // 0x4EF3.
        if (b == 0xF2) { key = {kNoKey, "read failed"}; }
    }
    return key;
}

// The texts of a frame's lines, without the line control around them.
std::vector<std::string> frameTexts(std::string_view bytes) {
    std::vector<std::string> texts;
    // Whatever precedes the first clear, such as upward moves or a wrap switch, is skipped. The
    // last piece has no following clear and runs to the end of the bytes.
    for (std::size_t at = bytes.find(kClear); at != std::string_view::npos;) {
        std::size_t begin = at + kClear.size(), end = bytes.find(kClear, begin);
        std::string_view text = bytes.substr(begin, end == std::string_view::npos ? end : end - begin);
        // Lines of a first frame end in a line feed, those of later frames in a four-byte move
        // down.
        if (text.ends_with("\n")) { text.remove_suffix(1); }
        if (text.ends_with("\x1b[1B")) { text.remove_suffix(4); }
        texts.emplace_back(text);
        at = end;
    }
    return texts;
}

bool allFit(const std::vector<std::string>& lines, std::size_t columns) {
    for (const std::string& line : lines) {
        // A line must leave the last column free: width 79 fits 80 columns, width 80 does not.
        if (vorlan::displayWidth(line, vorlan::Os::kPosix) >= columns) { return false; }
    }
    return true;
}

// The run of the same keys on a terminal `columns` wide, against the writes of the run at unknown width.
void checkNarrowRun(const std::vector<std::string>& items, const uint8_t* data, std::size_t size,
                    std::size_t columns, const std::vector<std::string>& unknownWidth,
                    const ListResult& unknownResult) {
    // A fresh list, because the first run has already moved the other one. The keys restart at
    // byte 1, after the item count.
    vorlan::ListModel list{items};
    std::vector<std::string> written;
    std::size_t pos = 1;
    ListResult result = runOver(
        list, [&] { return keyAt(data, size, pos); },
        [&](std::string_view bytes) { written.emplace_back(bytes); }, [&] { return columns; });
    FUZZ_CHECK(result.chosen == unknownResult.chosen && result.error == unknownResult.error);
    FUZZ_CHECK(written.size() == unknownWidth.size() && written[0] == unknownWidth[0]);
    constexpr std::string_view kWrapOff = "\x1b[?7l", kWrapOn = "\x1b[?7h";
    // The wrap state the terminal is in after the writes checked so far.
    bool wrapOff = false;
    for (std::size_t i = 1; i < written.size(); ++i) {
        std::string_view bytes = written[i];
        const std::string& plain = unknownWidth[i];
        if (i + 1 == written.size()) {  // the closing turns wrap back on before the chosen line
            std::size_t on = bytes.find(kWrapOn);
            FUZZ_CHECK((on != std::string_view::npos) == wrapOff);
            // Taking the five-byte switch out of the closing must give exactly the closing of the
            // unknown-width run.
            FUZZ_CHECK(!wrapOff ||
                       std::string(bytes.substr(0, on)) + std::string(bytes.substr(on + 5)) == plain);
            FUZZ_CHECK(wrapOff || bytes == plain);
            break;
        }
        if (plain == "\a") {
            FUZZ_CHECK(bytes == plain);
            continue;
        }
        std::vector<std::string> lines = frameTexts(plain);
        bool fit = allFit(lines, columns);
        // Equal values mean a switch is due: the frame fits while wrap is off, or does not fit
        // while it is on. Otherwise the frame must come without one.
        if (fit == wrapOff) {
            FUZZ_CHECK(bytes.starts_with(fit ? kWrapOn : kWrapOff));
            bytes.remove_prefix(5);
            wrapOff = !fit;
        }
        if (fit) {
            FUZZ_CHECK(bytes == plain);
            continue;
        }
        std::vector<std::string> cut = frameTexts(bytes);
        // Cutting may shorten lines but not drop any, or the next frame's upward moves would miss
        // its top.
        FUZZ_CHECK(cut.size() == lines.size());
        for (std::size_t k = 0; k < cut.size(); ++k) {
            FUZZ_CHECK(vorlan::displayWidth(cut[k], vorlan::Os::kPosix) < columns);
            std::string_view kept = cut[k];
            // A cut inside a style adds a reset that the full line does not have at that place:
            // the underlined "g4" cut to "g" plus reset is no prefix until the reset is removed.
            if (kept.size() > lines[k].size() || !lines[k].starts_with(kept)) {
                FUZZ_CHECK(kept.ends_with(kReset));  // a style left on is closed
                kept.remove_suffix(kReset.size());
            }
            FUZZ_CHECK(lines[k].starts_with(kept));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) { return 0; }
    std::vector<std::string> items;
    for (std::size_t i = 0; i < data[0]; ++i) { items.push_back(itemName(i)); }

    vorlan::ListModel list{items};
    Model model{items.size()};
    std::vector<std::string> written, expected{"\x1b[?25l"};
    // `lines` holds the frame now on screen; its size tells the next frame or the closing how far
    // to move up.
    std::vector<std::string> lines = frame(model, items);
    expected.push_back(firstFrame(lines));
    ListResult expectedResult;
    bool over = false;
    std::size_t pos = 1;

    // The list asks for a key only after handling the one before, so the checks on entry compare
    // both states after that key. The model then moves ahead, and the list catches up once this
    // returns.
    auto nextKey = [&]() -> KeyEvent {
        FUZZ_CHECK(!over);
        FUZZ_CHECK(list.highlight == model.highlight && list.start == model.start);
        if (!items.empty()) {
            FUZZ_CHECK(list.highlight < items.size());
            FUZZ_CHECK(list.start <= list.highlight && list.highlight < list.start + kWindow);
            // The window never starts beyond the last full page: with 8 items, start is at most 3.
            FUZZ_CHECK(list.start <= (items.size() > kWindow ? items.size() - kWindow : 0));
        }

        KeyEvent key = keyAt(data, size, pos);
        int code = key.code;
        if (!key.error.empty() || code == kEndCode || code == vorlan::kKeyCtrlD ||
            code == vorlan::kKeyCtrlC) {
            over = true;
            expected.push_back(closing(lines.size(), ""));
            expectedResult.error = !key.error.empty() ? key.error : code == vorlan::kKeyCtrlC ? "^C" : "^D";
        } else if ((code == vorlan::kKeyEnter || code == vorlan::kKeyLineFeed) && !items.empty()) {
            over = true;
            const std::string& item = items[model.highlight];
            expected.push_back(closing(lines.size(), "\x1b[32m" + styled(32, "v") + " " + styled(2, item)));
            expectedResult.chosen = item;
        } else if (code >= 0) {
            if (code == vorlan::kKeyDown || code == vorlan::kKeyJ) { model.next(); }
            if (code == vorlan::kKeyUp || code == vorlan::kKeyK) { model.previous(); }
            if (code == vorlan::kKeyLeft || code == vorlan::kKeyH) { model.pageUp(); }
            if (code == vorlan::kKeyRight || code == vorlan::kKeyL) { model.pageDown(); }
            // The bell belongs to these codes alone, not to j and k, and is a separate write
            // before the frame. It sounds even when the highlight is already at an end.
            if (code == vorlan::kKeyDown || code == vorlan::kKeyUp || code == vorlan::kKeyBackspace) {
                expected.push_back("\a");
            }
            std::vector<std::string> now = frame(model, items);
            expected.push_back(laterFrame(now, lines.size()));
            lines = now;
        }
        return key;
    };
    auto write = [&](std::string_view bytes) { written.emplace_back(bytes); };

    // Width 0 stands for an unknown width, so no line is cut and the bytes can be compared with
    // the model's.
    ListResult result = runOver(list, nextKey, write, [] { return std::size_t{0}; });
    // The run may end only on a key that ends it; a list that returned earlier would leave this
    // false.
    FUZZ_CHECK(over);
    FUZZ_CHECK(result.chosen == expectedResult.chosen && result.error == expectedResult.error);
    FUZZ_CHECK(written == expected);

    // Every write after the first is a BEL, a frame or the closing, and a console that needs translating
    // sees the same line moves.
    std::size_t drawn = 0;
    for (std::size_t i = 1; i < written.size(); ++i) {
        const std::string& bytes = written[i];
        if (bytes == "\a") { continue; }
        // Carriage returns are counted because first frames, later frames and the closing all have
        // one per cleared line, whereas line feeds differ between them.
        std::size_t clears = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\r'));
        if (i + 1 == written.size()) {
            FUZZ_CHECK(clears == drawn + 1);
            checkConsoleOps(bytes, drawn, clears, 0, 1);
            break;
        }
        FUZZ_CHECK(clears == (items.empty() ? 4 : 2 + std::min(items.size(), kWindow)));
        bool first = i == 1;
        // The first frame moves down by line feeds and has nothing to climb over; later ones climb
        // the previous frame and use cursor moves.
        checkConsoleOps(bytes, first ? 0 : drawn, clears, first ? 0 : clears, first ? clears : 0);
        drawn = clears;
    }

    // The width lies between 1 and 100, never the 0 of the first run: a last byte of 250 gives 51.
    // That byte still serves as a key too, or as the item count if it is the only one.
    checkNarrowRun(items, data, size, 1 + data[size - 1] % 100, written, result);
    return 0;
}
