// Every escape sequence the program writes to a terminal and reads from one, in one place.
#pragma once

// Written by the selection list besides its text (translateVt turns the same set into console calls for a
// Windows console that does not interpret them, and the terminal files write kShowAgain when the list is
// ended from outside):
//
//   ESC [ ? 2 5 l   hide the cursor while the list is up       ESC [ ? 2 5 h   show it again at the end
//   ESC [ ? 7 l     automatic wrap off while lines are cut     ESC [ ? 7 h     wrap back on
//   ESC [ 2 K CR    clear the line and go to its start, before each line of a frame
//   LF              end of a line of the first frame, and of the line left at the end
//   ESC [ 1 B       end of a line of a later frame: down without scrolling
//   ESC [ 1 A       up one line, to the top of the frame on screen (and, at the end, clearing each line)
//   ESC [ J         clear to the end of the screen, before a frame redrawn after a resize (POSIX only)
//   ESC [ n m       style: 0 reset, 1 bold (the ">" mark), 2 faint (help line, chosen item),
//                   4 underline (highlighted item), 32 green (the chosen line), 34 blue (the label's "?")
//   BEL             Down, Up or Backspace pressed
//
// Read as keys (key_input.cpp): ESC [ A, B, C, D and ESC O A, B, C, D, the arrows, also with modifiers
// (ESC [ 1 ; 5 A); any other ESC [ or ESC O sequence, the Linux console's F1 to F5 (ESC [ [ A to E) and an
// ESC before a character are read whole and do nothing.

#include <string>
#include <string_view>

namespace vorlan {

inline constexpr char kEsc = 0x1b;
// ESC [, which begins a control sequence; ESC O, which some terminals send for the arrows.
inline constexpr char kCsiIntroducer = '[';
inline constexpr char kSs3Introducer = 'O';
inline constexpr std::string_view kCsi = "\x1b[";
inline constexpr std::string_view kReset = "\x1b[0m";  // every style off

// ESC [ code m: the style `code` on.
inline std::string styleOn(int code) {
    return std::string(kCsi) + std::to_string(code) + "m";
}

// The settings the list changes while it is up, and what undoes them when it is ended from outside: wrap
// on, then the cursor shown.
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kWrapOff = "\x1b[?7l";
inline constexpr std::string_view kWrapOn = "\x1b[?7h";
inline constexpr std::string_view kShowAgain = "\x1b[?7h\x1b[?25h";
static_assert(kShowAgain.substr(0, kWrapOn.size()) == kWrapOn &&
              kShowAgain.substr(kWrapOn.size()) == kShowCursor);

// The lines of a frame: each cleared before it is drawn, the moves between them, what a resize clears; and
// the bell.
inline constexpr std::string_view kClearLine = "\x1b[2K\r";
inline constexpr std::string_view kLineDown = "\x1b[1B";
inline constexpr std::string_view kLineUp = "\x1b[1A";
inline constexpr std::string_view kClearToEnd = "\x1b[J";
inline constexpr std::string_view kBell = "\a";

}  // namespace vorlan
