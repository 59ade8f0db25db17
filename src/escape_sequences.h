// Every escape sequence the program writes to a terminal and reads from one, in one place.
#pragma once

// Each is named by its standard name and where it is defined: ECMA-48 for the standard controls, xterm's
// control sequences for the DEC private modes.
//
// Written by the selection list besides its text (translateVt turns the same set into console calls for a
// Windows console that does not interpret them, and the terminal files write kShowAgain when the list is
// ended from outside):
//
//   ESC [ ? 2 5 l   DECTCEM reset (xterm): hide the cursor while the list is up
//   ESC [ ? 2 5 h   DECTCEM set: show it again at the end
//   ESC [ ? 7 l     DECAWM reset (xterm): automatic wrap off while lines are cut
//   ESC [ ? 7 h     DECAWM set: wrap back on
//   ESC [ 2 K CR    EL, the whole line, and CR (ECMA-48): clear the line and go to its start, before each
//                   line of a frame
//   LF              LF (ECMA-48): end of a line of the first frame, and of the line left at the end
//   ESC [ 1 B       CUD (ECMA-48): end of a line of a later frame, down without scrolling
//   ESC [ 1 A       CUU (ECMA-48): up one line, to the top of the frame on screen (and, at the end,
//                   clearing each line)
//   ESC [ J         ED, to the end (ECMA-48): clear to the end of the screen, before a frame redrawn after
//                   a resize (POSIX only)
//   ESC [ n m       SGR (ECMA-48): style: 0 reset, 1 bold (the ">" mark), 2 faint (help line, chosen
//                   item), 4 underline (highlighted item), 32 green (the chosen line), 34 blue (the label's
//                   "?")
//   BEL             BEL (ECMA-48): Down, Up or Backspace pressed
//
// Read as keys (key_input.cpp): ESC [ A, B, C, D (the CUU, CUD, CUF and CUB a keyboard sends) and ESC O A,
// B, C, D (SS3, the arrows in xterm's application cursor mode), also with modifiers (ESC [ 1 ; 5 A, xterm);
// any other ESC [ or ESC O sequence, the Linux console's F1 to F5 (ESC [ [ A to E) and an ESC before a
// character are read whole and do nothing.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlan {

inline constexpr char kEsc = 0x1b;
// ESC [, which begins a control sequence; ESC O, which some terminals send for the arrows.
inline constexpr char kCsiIntroducer = '[';
inline constexpr char kSs3Introducer = 'O';
inline constexpr std::string_view kCsi = "\x1b[";      // CSI
inline constexpr std::string_view kReset = "\x1b[0m";  // SGR 0: every style off

// ESC [ code m, SGR: the style `code` on.
inline std::string styleOn(int code) {
    return std::string(kCsi) + std::to_string(code) + "m";
}

// The settings the list changes while it is up, and what undoes them when it is ended from outside: wrap
// on, then the cursor shown.
inline constexpr std::string_view kHideCursor = "\x1b[?25l";  // DECTCEM reset
inline constexpr std::string_view kShowCursor = "\x1b[?25h";  // DECTCEM set
inline constexpr std::string_view kWrapOff = "\x1b[?7l";      // DECAWM reset
inline constexpr std::string_view kWrapOn = "\x1b[?7h";       // DECAWM set
inline constexpr std::string_view kShowAgain = "\x1b[?7h\x1b[?25h";
static_assert(kShowAgain.substr(0, kWrapOn.size()) == kWrapOn &&
              kShowAgain.substr(kWrapOn.size()) == kShowCursor);

// The lines of a frame: each cleared before it is drawn, the moves between them, what a resize clears; and
// the bell.
inline constexpr std::string_view kClearLine = "\x1b[2K\r";  // EL 2, CR
inline constexpr std::string_view kLineDown = "\x1b[1B";     // CUD 1
inline constexpr std::string_view kLineUp = "\x1b[1A";       // CUU 1
inline constexpr std::string_view kClearToEnd = "\x1b[J";    // ED 0
inline constexpr std::string_view kBell = "\a";              // BEL

// Bytes of the escape sequence at escPos, which the list's lines and the console translation both take
// as one: a CSI (ESC [, parameter and intermediate bytes 0x20-0x3F, a final byte 0x40-0x7E), or ESC,
// intermediates 0x20-0x2F and a final byte 0x30-0x7E (ECMA-48). A CSI broken by a byte that has no place
// in it ends before that byte, one cut off at the end takes the rest; an ESC that begins no sequence is
// one byte, and what follows it is text.
std::size_t escapeSequenceLength(std::string_view bytes, std::size_t escPos);

}  // namespace vorlan
