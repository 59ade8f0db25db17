// The selection list without the terminal: its model, movement, frames and key loop. The caller supplies
// the keys and the writing. The bytes it writes besides its text are listed in escape_sequences.h.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "key_input.h"
#include "platform_rules.h"  // Os

namespace vorlan {

inline constexpr std::size_t kWindowSize = 5;
inline constexpr std::string_view kListLabel = "选择配置分组";

struct ListModel {
    std::vector<std::string> items;
    std::size_t highlight = 0;
    std::size_t start = 0;  // first item in the window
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
std::string renderNextFrame(const std::vector<std::string>& lines, std::size_t previousLineCount);
// Clear the drawn area, leave the chosen line (or an empty one) at its top and show the cursor again. With
// wrapOff, automatic wrap comes back on first, so the chosen line and what follows wrap as usual.
std::string renderChosen(std::size_t lineCount, std::string_view item, bool wrapOff = false);
std::string renderCancelled(std::size_t lineCount, bool wrapOff = false);

// Clear the drawn area and show the cursor, wrap on, leaving the cursor on the area's top line: the screen
// goes back to the shell while the program is stopped.
std::string renderHandedBack(std::size_t lineCount, bool wrapOff);
// The rows a frame drawn at drawnColumns takes once the terminal is `columns` wide: a terminal that
// reflows its lines on a resize splits each line wider than that. Counted at the narrowest a terminal may
// draw each line (ambiguous characters one column), so that a terminal drawing them wide keeps a stale row
// rather than losing one above the frame.
std::size_t rowsAfterResize(const std::vector<std::string>& lines, std::size_t drawnColumns,
                            std::size_t columns, Os os);
// Whether the terminal reflows its lines when it narrows, splitting a line wider than the new width into
// more rows (tmux, screen, VTE and most emulators), rather than cutting it (the Linux console, xterm, st),
// as its environment tells: TERM, XTERM_VERSION (which xterm sets) and whether a multiplexer (TMUX, STY),
// which reflows itself, stands between the program and the terminal. An unknown one is taken to reflow.
bool reflowsOnResize(std::string_view term, bool xtermVersionSet, bool inMultiplexer);

// The list moves up one row per line, so no line may take two. Whether every line fits a terminal that is
// `columns` wide (0: unknown), its last column left free; such frames are drawn as they are.
bool linesFit(const std::vector<std::string>& lines, std::size_t columns, Os os);
// A frame's bytes on a terminal `columns` wide. When some line does not fit, automatic wrap is turned off
// (wrapOff tells whether it is) and every line cut to fit; when all fit again, wrap is turned back on.
// previousLineCount: 0 for the first frame.
std::string renderFrame(const std::vector<std::string>& lines, std::size_t previousLineCount,
                        std::size_t columns, bool& wrapOff, Os os);

enum class KeyAction {
    kIgnore,  // no change, no redraw
    kRedraw,
    kBellAndRedraw,  // write BEL, then the frame
    kChoose,
    kCancel,      // "^C"
    kEndOfInput,  // "^D"
};

// Applies the key's movement to the model and tells what the list does next. code is a key code,
// kNoKey or kEndOfInput.
KeyAction applyKey(ListModel& model, int code);
// What the key would do, without moving anything.
KeyAction keyAction(const ListModel& model, int code);

// Draws the list through write, one call per frame, and reads keys with nextKey until the list ends.
// nextKey gives a code as for applyKey, kStopping, kContinued or kResized, or fails with a read failure's
// text. After kStopping the screen is handed back; after kContinued a new frame is drawn at the cursor;
// after kResized the frame is drawn again over the rows it takes at the new width, reflowed or not as
// `reflows` says. columns tells the terminal's width before each frame (0: unknown). Returns the error the
// list ended with ("^C", "^D" or a read failure's text), else puts the confirmed item in `chosen`. Widths are
// counted as the terminal of `os` draws them.
Error runList(ListModel& model, const std::function<Error(int& code)>& nextKey,
              const std::function<void(std::string_view)>& write, const std::function<std::size_t()>& columns,
              Os os, bool reflows, std::string& chosen);

}  // namespace vorlan
