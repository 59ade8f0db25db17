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
#include "os.h"

namespace vorlan {

struct ListModel {
    std::vector<std::string> items;
    std::size_t highlight = 0;
    std::size_t start = 0;  // first item in the window
};

enum class KeyAction {
    kIgnore,  // no change, no redraw
    kRedraw,
    kBellAndRedraw,  // write BEL, then the frame
    kChoose,
    kCancel,      // "^C"
    kEndOfInput,  // "^D"
};

// What the input would do to the list, without moving anything; an input other than a key or the end of
// input is ignored.
KeyAction keyAction(const ListModel& model, const InputEvent& input);

// Whether the terminal reflows its lines when it narrows, splitting a line wider than the new width into
// more rows (tmux, screen, VTE and most emulators), rather than cutting it (the Linux console, xterm, st),
// as its environment tells: TERM, XTERM_VERSION (which xterm sets) and whether a multiplexer (TMUX, STY),
// which reflows itself, stands between the program and the terminal. An unknown one is taken to reflow.
bool reflowsOnResize(std::string_view term, bool xtermVersionSet, bool inMultiplexer);

// Draws the list through write, one call per frame, and reads its input with nextInput until the list
// ends; the model follows the highlight. nextInput gives a key, an ignored key, the end of input or an
// event of the terminal, or fails with a read failure's text. Down, Up (and Ctrl-N, Ctrl-P, j, k) move one
// item, Left, Right (Ctrl-B, Ctrl-F, h, l) a window of five; Down, Up and Backspace beep. After kStopping
// the screen is handed back; after kContinued a new frame is drawn at the cursor; after kResized the frame
// is drawn again over the rows it takes at the new width, reflowed or not as `reflows` says. columns tells
// the terminal's width before each frame (0: unknown): when some line does not fit, automatic wrap is
// turned off and every line cut to fit. Returns the error the list ended with ("^C", "^D" or a read
// failure's text), else puts the confirmed item in `chosen`. Widths are counted as the terminal of `os`
// draws them.
Error runList(ListModel& model, const std::function<Error(InputEvent& input)>& nextInput,
              const std::function<void(std::string_view)>& write, const std::function<std::size_t()>& columns,
              Os os, bool reflows, std::string& chosen);

}  // namespace vorlan
