// The selection list without the terminal: its model, movement, frames and key loop. The platform layer
// supplies the keys and the writing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "term_rules.h"

namespace vorlan {

inline constexpr size_t kWindowSize = 5;
inline constexpr std::string_view kListLabel = "选择配置分组";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kBell = "\a";

struct ListModel {
    std::vector<std::string> items;
    size_t highlight = 0;
    size_t start = 0;  // first item in the window
};

void moveNext(ListModel& model);
void movePrevious(ListModel& model);
void pageUp(ListModel& model);
void pageDown(ListModel& model);

// ESC [ code m, the text, and ESC [ 0 m unless the text already ends with it.
std::string styled(int code, std::string_view text);

// The frame's lines without line control: help line, label line, then the rows or "No results".
std::vector<std::string> frameLines(const ListModel& model);

std::string renderFirstFrame(const std::vector<std::string>& lines);
// previousLineCount: lines of the frame on screen, which the new one overwrites.
std::string renderNextFrame(const std::vector<std::string>& lines, size_t previousLineCount);
// Clear the drawn area, leave the chosen line (or an empty one) at its top and show the cursor again.
std::string renderChosen(size_t lineCount, std::string_view item);
std::string renderCancelled(size_t lineCount);

enum class KeyAction {
    Ignore,  // no change, no redraw
    Redraw,
    BellAndRedraw,  // write BEL, then the frame
    Choose,
    Cancel,      // "^C"
    EndOfInput,  // "^D"
};

// Applies the key's movement to the model and tells what the list does next. code is a key code,
// kNoKey or kEndOfInput.
KeyAction applyKey(ListModel& model, int code);
// What the key would do, without moving anything.
KeyAction keyAction(const ListModel& model, int code);

// One key from the platform: a code as for applyKey, or a read failure's text in error.
struct KeyEvent {
    int code = kNoKey;
    std::string error;
};

// The chosen text, or the error the list ended with ("^C", "^D" or a read failure's text).
struct ListResult {
    std::string chosen;
    std::string error;
};

// Draws the list through write, one call per frame, and reads keys with nextKey until the list ends.
ListResult runList(ListModel& model, const std::function<KeyEvent()>& nextKey,
                   const std::function<void(std::string_view)>& write);

}  // namespace vorlan

namespace vorlan {

// Shows the selection list of the groups on the terminal and returns the confirmed name, or "" and the
// error the list ended with. The terminal's input mode is restored before it returns.
std::string selectGroup(const std::vector<std::string>& groups, std::string& error);

}  // namespace vorlan
