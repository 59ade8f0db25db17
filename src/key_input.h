// Keys from a terminal: the codes the list acts on, decoded from POSIX terminal bytes or from Windows
// console input records.
#pragma once

#include <functional>
#include <vector>

namespace vorlan {

// The key codes the list acts on. A key is the code of the character it types; the arrows are given the
// codes of the control keys that move alike (Ctrl-P, Ctrl-N, Ctrl-B, Ctrl-F). The negative ones are a byte
// reader's results and key codes beside the ordinary ones.
enum KeyCode : int {
    kEndOfInput = -1,
    kTimeout = -2,
    kNoKey = -3,  // a key the list ignores: no change and no redraw
    // What happened to the terminal while the list waited (POSIX signals):
    kStopping = -4,   // the program is to stop: the list hands the screen back, and stops at its next read
    kContinued = -5,  // the program goes on after a stop: the screen is the shell's, the list draws anew
    kResized = -6,    // the terminal's size changed: the list redraws in place
    kKeyLeft = 2,     // Ctrl-B: page up
    kKeyCtrlC = 3,
    kKeyCtrlD = 4,
    kKeyRight = 6,      // Ctrl-F: page down
    kKeyBackspace = 8,  // Ctrl-H, and DEL as most terminals send Backspace
    kKeyLineFeed = 10,  // Ctrl-J
    kKeyEnter = 13,     // Ctrl-M
    kKeyDown = 14,      // Ctrl-N
    kKeyUp = 16,        // Ctrl-P
    kKeyH = 'h',
    kKeyJ = 'j',
    kKeyK = 'k',
    kKeyL = 'l',
};

// Timeouts handed to the byte reader.
inline constexpr int kWaitForever = -1;
inline constexpr int kSequenceTimeoutMs = 100;

// Bytes one decodeKey call reads at most; a longer sequence ends as kNoKey.
inline constexpr int kMaxKeyBytes = 32;

// Reads one key from raw terminal bytes. readByte(timeoutMs) returns a byte 0..255, kTimeout or
// kEndOfInput. Returns a key code of the list, kNoKey or kEndOfInput. Arrows become kKeyUp, kKeyDown,
// kKeyRight and kKeyLeft, other escape sequences and Esc-prefixed characters kNoKey, DEL (the usual
// Backspace) kKeyBackspace, and a non-ASCII character its code point (U+FFFD when malformed).
int decodeKey(const std::function<int(int timeoutMs)>& readByte);

// The fields of a Windows KEY_EVENT_RECORD that key decoding looks at.
struct KeyRecord {
    bool keyDown = true;
    unsigned repeat = 1;
    unsigned short virtualKey = 0;
    char16_t ch = 0;
};

// The key codes one console input record stands for, one per repeat; empty for records the list ignores.
std::vector<int> decodeKeyRecord(const KeyRecord& record);

}  // namespace vorlan
