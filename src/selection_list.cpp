#include "selection_list.h"

#include <algorithm>

#include "escape_sequences.h"
#include "term_width.h"

namespace vorlan {

namespace {

constexpr std::string_view kListLabel = "选择配置分组";

constexpr int kFaint = 2;
constexpr int kBold = 1;
constexpr int kUnderline = 4;
constexpr int kGreen = 32;
constexpr int kBlue = 34;

void moveNext(ListModel& model) {
    if (model.highlight + 1 >= model.items.size()) { return; }
    ++model.highlight;
    if (model.highlight >= model.start + model.window) { model.start = model.highlight + 1 - model.window; }
}

void movePrevious(ListModel& model) {
    if (model.highlight == 0) { return; }
    --model.highlight;
    model.start = std::min(model.start, model.highlight);
}

void pageUp(ListModel& model) {
    if (model.items.empty()) { return; }
    model.start = model.start > model.window ? model.start - model.window : 0;
    model.highlight = std::min(model.highlight, model.start);
}

// The jump to the last item when the highlight sits at the new window start is deliberate: it is how
// page down reaches the end of a list that fits in the window.
void pageDown(ListModel& model) {
    std::size_t count = model.items.size();
    if (count == 0) { return; }
    std::size_t lastStart = count > model.window ? count - model.window : 0;
    model.start = std::min(model.start + model.window, lastStart);
    if (model.highlight == model.start) {
        model.highlight = count - 1;
    } else if (model.highlight < model.start) {
        model.highlight = model.start;
    }
}

// ESC [ code m, the text, and ESC [ 0 m unless the text already ends with it.
std::string styled(int code, std::string_view text) {
    std::string out = styleOn(code);
    out += text;
    if (!text.ends_with(kReset)) { out += kReset; }
    return out;
}

std::string helpLine() {
    std::string line;
    for (std::string_view piece : {"Use the arrow keys to navigate:", "↓", "↑", "→", "←"}) {
        line += styled(kFaint, piece) + " ";
    }
    return line;
}

std::string labelLine() {
    return styled(kBlue, "?") + " " + std::string(kListLabel) + ": ";
}

std::string_view rowMarker(const ListModel& model, std::size_t row, std::size_t rowCount) {
    if (row == 0) { return model.start > 0 ? "↑" : " "; }
    if (row + 1 == rowCount) { return model.start + rowCount < model.items.size() ? "↓" : " "; }
    return " ";
}

std::string shownItem(const ListModel& model, std::size_t index) {
    return model.shownAs ? model.shownAs(model.items[index]) : model.items[index];
}

std::string rowLine(const ListModel& model, std::size_t row, std::size_t rowCount) {
    std::size_t index = model.start + row;
    std::string line = std::string(rowMarker(model, row, rowCount)) + " ";
    if (index == model.highlight) {
        return line + styled(kBold, ">") + " " + styled(kUnderline, shownItem(model, index));
    }
    return line + "  " + shownItem(model, index);
}

// The frame's lines without line control: help line, label line, then the rows or "No results".
std::vector<std::string> frameLines(const ListModel& model) {
    std::vector<std::string> lines{helpLine(), labelLine()};
    if (model.items.empty()) {
        lines.insert(lines.end(), {"", "No results"});
        return lines;
    }
    std::size_t end = std::min(model.items.size(), model.start + model.window);
    std::size_t rowCount = end > model.start ? end - model.start : 0;
    for (std::size_t row = 0; row < rowCount; ++row) { lines.push_back(rowLine(model, row, rowCount)); }
    return lines;
}

std::string renderFirstFrame(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) { out += std::string(kClearLine) + line + "\n"; }
    return out;
}

// previousLineCount: lines of the frame on screen, which the new one overwrites.
std::string renderNextFrame(const std::vector<std::string>& lines, std::size_t previousLineCount) {
    std::string out;
    for (std::size_t i = 0; i < previousLineCount; ++i) { out += kLineUp; }
    for (const std::string& line : lines) { out += std::string(kClearLine) + line + std::string(kLineDown); }
    return out;
}

// Up over the drawn area, clearing each line, to its top line.
std::string clearedUpward(std::size_t lineCount) {
    std::string out;
    for (std::size_t i = 0; i < lineCount; ++i) { out += std::string(kLineUp) + std::string(kClearLine); }
    return out;
}

std::string closing(std::size_t lineCount, std::string_view lastLine, bool wrapOff) {
    std::string out = clearedUpward(lineCount);
    if (wrapOff) { out += kWrapOn; }
    return out + std::string(kClearLine) + std::string(lastLine) + "\n" + std::string(kShowCursor);
}

// Clear the drawn area, leave the chosen line (or an empty one) at its top and show the cursor again. With
// wrapOff, automatic wrap comes back on first, so the chosen line and what follows wrap as usual.
std::string renderChosen(std::size_t lineCount, std::string_view item, bool wrapOff) {
    // Green is set twice: the line starts green as a whole, and the mark is styled like every other piece.
    // The bytes of the chosen line are fixed, so the first one stays although the second would do.
    std::string chosenLine = styleOn(kGreen) + styled(kGreen, "v") + " " + styled(kFaint, item);
    return closing(lineCount, chosenLine, wrapOff);
}

std::string renderCancelled(std::size_t lineCount, bool wrapOff) {
    return closing(lineCount, "", wrapOff);
}

// Clear the drawn area and show the cursor, wrap on, leaving the cursor on the area's top line: the screen
// goes back to the shell while the program is stopped.
std::string renderHandedBack(std::size_t lineCount, bool wrapOff) {
    return clearedUpward(lineCount) + std::string(wrapOff ? kWrapOn : "") + std::string(kShowCursor);
}

// A frame's bytes on a terminal `columns` wide. When some line does not fit, automatic wrap is turned off
// (wrapOff tells whether it is) and every line cut to fit; when all fit again, wrap is turned back on.
// previousLineCount: 0 for the first frame.
std::string renderFrame(const std::vector<std::string>& lines, std::size_t previousLineCount,
                        std::size_t columns, bool& wrapOff, Os os) {
    bool fit = linesFit(lines, columns, os);
    std::string out;
    if (fit == wrapOff) {
        out = fit ? kWrapOn : kWrapOff;
        wrapOff = !fit;
    }
    std::vector<std::string> shown = lines;
    if (!fit) {
        for (std::string& line : shown) { line = cutToColumns(line, columns - 1, os); }
    }
    return out +
           (previousLineCount == 0 ? renderFirstFrame(shown) : renderNextFrame(shown, previousLineCount));
}

void navigate(ListModel& model, int code) {
    switch (code) {
        case kKeyDown:
        case kKeyJ:
            moveNext(model);
            break;
        case kKeyUp:
        case kKeyK:
            movePrevious(model);
            break;
        case kKeyLeft:
        case kKeyH:
            pageUp(model);
            break;
        case kKeyRight:
        case kKeyL:
            pageDown(model);
            break;
        default:
            break;
    }
}

// Down, Up (and their Ctrl-N, Ctrl-P) and Backspace (Ctrl-H) beep; the letters and page keys do not.
bool beeps(int code) {
    return code == kKeyDown || code == kKeyUp || code == kKeyBackspace;
}

}  // namespace

bool reflowsOnResize(std::string_view term, bool xtermVersionSet, bool inMultiplexer) {
    if (inMultiplexer) { return true; }
    auto named = [&](std::string_view name) {
        return term == name || term.starts_with(std::string(name) + "-");
    };
    return !named("linux") && !named("st") && !xtermVersionSet;
}

KeyAction keyAction(const ListModel& model, const InputEvent& input) {
    if (input.kind != InputEvent::kKey) {
        return input.kind == InputEvent::kInputEnded ? KeyAction::kCancelAsEndOfInput : KeyAction::kIgnore;
    }
    int code = input.key;
    if (code == kKeyCtrlD) { return KeyAction::kCancelAsEndOfInput; }
    if (code == kKeyCtrlC) { return KeyAction::kCancel; }
    if ((code == kKeyEnter || code == kKeyLineFeed) && !model.items.empty()) { return KeyAction::kChoose; }
    return beeps(code) ? KeyAction::kBellAndRedraw : KeyAction::kRedraw;
}

namespace {

// The window for a terminal of `rows` (0: unknown): the frame (help line, label line, the window's rows)
// and the cursor's row below it must fit, or each redraw, moving up over the frame, would stop at the
// screen's top row. The window keeps the highlight, and stays full when the terminal grows again.
void fitWindow(ListModel& model, std::size_t rows) {
    model.window = rows == 0 || rows >= kFullWindow + 3 ? kFullWindow : std::max<std::size_t>(rows, 4) - 3;
    std::size_t count = model.items.size();
    std::size_t lastStart = count > model.window ? count - model.window : 0;
    model.start = std::min(model.start, lastStart);
    if (model.highlight >= model.start + model.window) { model.start = model.highlight + 1 - model.window; }
}

// Applies the key's movement to the model and tells what the list does next.
KeyAction applyKey(ListModel& model, const InputEvent& input) {
    KeyAction action = keyAction(model, input);
    if (action == KeyAction::kRedraw || action == KeyAction::kBellAndRedraw) { navigate(model, input.key); }
    return action;
}

// Up over the rows the frame drawn at `drawn` takes at `now`, to its top, clearing all below. A terminal
// that cuts its lines keeps one row for each. Moving up stops at the screen's top row when the terminal
// lost rows.
std::string upOverResized(const std::vector<std::string>& lines, TerminalSize drawn, TerminalSize now,
                          bool reflows, Os os) {
    std::size_t rows = reflows ? rowsAfterResize(lines, drawn.columns, now.columns, os) : lines.size();
    std::string out;
    for (std::size_t i = rows; i > 0; --i) { out += kLineUp; }
    return out + std::string(kClearToEnd);
}

Error finish(const ListModel& model, KeyAction action, std::size_t drawnLines, bool wrapOff,
             const std::function<void(std::string_view)>& write, std::string& chosen) {
    if (action == KeyAction::kChoose) {
        chosen = model.items[model.highlight];
        write(renderChosen(drawnLines, shownItem(model, model.highlight), wrapOff));
        return {};
    }
    write(renderCancelled(drawnLines, wrapOff));
    return action == KeyAction::kCancel ? "^C" : "^D";
}

}  // namespace

Error runList(ListModel& model, const std::function<Error(InputEvent& input)>& nextInput,
              const std::function<void()>& beforeClosing, const std::function<void(std::string_view)>& write,
              const std::function<TerminalSize()>& size, Os os, bool reflows, std::string& chosen) {
    chosen.clear();
    write(kHideCursor);
    TerminalSize drawnSize = size();
    fitWindow(model, drawnSize.rows);
    std::vector<std::string> lines = frameLines(model);
    bool wrapOff = false;
    write(renderFrame(lines, 0, drawnSize.columns, wrapOff, os));
    // The rows the frame on screen takes: more than its lines when the terminal has rewrapped it at a new
    // width and the resize event is still to be read.
    auto rowsOnScreen = [&] {
        TerminalSize now = size();
        return reflows && now.columns != drawnSize.columns
                   ? rowsAfterResize(lines, drawnSize.columns, now.columns, os)
                   : lines.size();
    };
    for (;;) {
        InputEvent input;
        if (Error error = nextInput(input)) {
            beforeClosing();
            write(renderCancelled(rowsOnScreen(), wrapOff));
            return error;
        }
        if (input.kind == InputEvent::kStopping) {
            write(renderHandedBack(rowsOnScreen(), wrapOff));
            wrapOff = false;
            continue;
        }
        if (input.kind == InputEvent::kContinued || input.kind == InputEvent::kResized) {
            TerminalSize now = size();
            std::string before = input.kind == InputEvent::kResized
                                     ? upOverResized(lines, drawnSize, now, reflows, os)
                                     : std::string(kHideCursor);
            drawnSize = now;
            fitWindow(model, drawnSize.rows);
            lines = frameLines(model);
            write(before + renderFrame(lines, 0, drawnSize.columns, wrapOff, os));
            continue;
        }
        KeyAction action = applyKey(model, input);
        if (action == KeyAction::kIgnore) { continue; }
        if (action != KeyAction::kRedraw && action != KeyAction::kBellAndRedraw) {
            beforeClosing();
            return finish(model, action, rowsOnScreen(), wrapOff, write, chosen);
        }
        if (action == KeyAction::kBellAndRedraw) { write(kBell); }
        // The key may have been read before the resize event that came with it: a frame drawn at another
        // size than the last one is drawn as the resize would draw it, whichever of the two came first.
        TerminalSize now = size();
        bool resized = now.columns != drawnSize.columns || now.rows != drawnSize.rows;
        std::string before = resized ? upOverResized(lines, drawnSize, now, reflows, os) : "";
        std::size_t drawn = resized ? 0 : lines.size();
        drawnSize = now;
        fitWindow(model, drawnSize.rows);
        lines = frameLines(model);
        write(before + renderFrame(lines, drawn, drawnSize.columns, wrapOff, os));
    }
}

}  // namespace vorlan
