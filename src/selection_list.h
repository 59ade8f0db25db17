// The selection list without the terminal: its model, movement, frames and key loop. The caller supplies
// the keys and the writing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "term_rules.h"

namespace vorlan {

inline constexpr size_t kWindowSize = 5;
inline constexpr std::string_view kListLabel = "选择配置分组";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kBell = "\a";
inline constexpr std::string_view kWrapOff = "\x1b[?7l";
inline constexpr std::string_view kWrapOn = "\x1b[?7h";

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
// Clear the drawn area, leave the chosen line (or an empty one) at its top and show the cursor again. With
// wrapOff, automatic wrap comes back on first, so the chosen line and what follows wrap as usual.
std::string renderChosen(size_t lineCount, std::string_view item, bool wrapOff = false);
std::string renderCancelled(size_t lineCount, bool wrapOff = false);

// The list moves up one row per line, so no line may take two. Whether every line fits a terminal that is
// `columns` wide (0: unknown), its last column left free; such frames are drawn as they are.
bool linesFit(const std::vector<std::string>& lines, size_t columns);
// A frame's bytes on a terminal `columns` wide. When some line does not fit, automatic wrap is turned off
// (wrapOff tells whether it is) and every line cut to fit; when all fit again, wrap is turned back on.
// previousLineCount: 0 for the first frame.
std::string renderFrame(const std::vector<std::string>& lines, size_t previousLineCount, size_t columns,
                        bool& wrapOff);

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

// Draws the list through write, one call per frame, and reads keys with nextKey until the list ends.
// nextKey gives a code as for applyKey, or fails with a read failure's text. columns tells the terminal's
// width before each frame (0: unknown). Returns the error the list ended with ("^C", "^D" or a read
// failure's text), else puts the confirmed item in `chosen`.
Error runList(ListModel& model, const std::function<Error(int& code)>& nextKey,
              const std::function<void(std::string_view)>& write, const std::function<size_t()>& columns,
              std::string& chosen);

}  // namespace vorlan
