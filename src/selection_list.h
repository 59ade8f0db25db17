// The selection list without the terminal: its model, movement, frames and key loop.
#pragma once

// The caller supplies the keys and the writing. The bytes it writes besides its text are listed in
// escape_sequences.h.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "key_input.h"
#include "os.h"
#include "term_width.h"

namespace vorlan {

// Items the window holds on a terminal tall enough for the frame and the cursor's row below it.
constexpr std::size_t kFullWindow = 5;

struct ListModel {
    std::vector<std::string> items;
    std::size_t highlight = 0;
    std::size_t start = 0;             // first item in the window
    std::size_t window = kFullWindow;  // items in the window; page up and down move by as many
    // How an item is drawn, as it is where null; applied to the items in the window alone, so a long list
    // pays only for the few it shows.
    std::string (*shownAs)(std::string_view item) = nullptr;
};

enum class KeyAction {
    kIgnore,  // no change, no redraw
    kRedraw,
    kBellAndRedraw,  // write BEL, then the frame
    kChoose,
    kCancel,              // Ctrl-C: "^C"
    kCancelAsEndOfInput,  // Ctrl-D or the end of input: "^D"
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
// item, Left, Right (Ctrl-B, Ctrl-F, h, l) a window; Down, Up and Backspace beep. After kStopping the
// screen is handed back; after kContinued a new frame is drawn at the cursor; after kResized the frame is
// drawn again over the rows it takes at the new width, reflowed or not as `reflows` says. size tells the
// terminal's size before each frame (0: unknown): when some line does not fit its width, automatic wrap is
// turned off and every line cut to fit; when the frame and the row below it do not fit its rows, the
// window holds fewer items (rows - 3, at least one), as a frame taller than the screen cannot be redrawn
// in place. Returns the error the list ended with ("^C", "^D" or a read failure's text), else puts the
// confirmed item in `chosen`. Widths are counted as the terminal of `os` draws them. beforeClosing is
// called once, when the list has decided to end and before its closing is written, so that the caller
// can give the terminal back first.
Error runList(ListModel& model, const std::function<Error(InputEvent& input)>& nextInput,
              const std::function<void()>& beforeClosing, const std::function<void(std::string_view)>& write,
              const std::function<TerminalSize()>& size, Os os, bool reflows, std::string& chosen);

}  // namespace vorlan
