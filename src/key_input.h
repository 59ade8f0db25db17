// Input from a terminal: the keys the list acts on, and the events of the terminal beside them.
#pragma once

// The keys are decoded from POSIX terminal bytes or from Windows console input records.

#include <functional>

namespace vorlan {

// The key codes the list acts on. A key is the code of the character it types; the arrows are given the
// codes of the control keys that move alike (Ctrl-P, Ctrl-N, Ctrl-B, Ctrl-F).
enum KeyCode : int {
    kKeyLeft = 2,  // Ctrl-B: page up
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

// What the list receives: a key press, the end of input, or what happened to the terminal while the list
// waited (POSIX signals).
struct InputEvent {
    enum Kind {
        kKey,         // `key` holds its code
        kIgnoredKey,  // a key the list ignores: no change and no redraw
        kInputEnded,  // the input ended or its read failed
        kStopping,    // the program is to stop: the list hands the screen back, and stops at its next read
        kContinued,   // the program goes on after a stop: the screen is the shell's, the list draws anew
        kResized,     // the terminal's size changed: the list redraws in place
    };
    Kind kind = kIgnoredKey;
    int key = 0;

    static InputEvent press(int code) { return {kKey, code}; }
    bool operator==(const InputEvent&) const = default;
};

// What a byte reader returns besides a byte 0..255: the input ended or its read failed; or the timeout
// passed with no byte.
inline constexpr int kNoMoreBytes = -3;
inline constexpr int kTimedOut = -2;
// The timeouts a byte reader is handed, in milliseconds: none, as poll takes it, or the wait for the rest
// of a sequence.
inline constexpr int kWaitForever = -1;
inline constexpr int kSequenceTimeoutMs = 100;

// Bytes one decodeKey call reads at most; a longer sequence ends as an ignored key.
inline constexpr int kMaxKeyBytes = 32;

// Reads one key from raw terminal bytes. readByte(timeoutMs) returns a byte 0..255, kTimedOut or
// kNoMoreBytes. Returns a key, an ignored key or the end of input. Arrows become kKeyUp, kKeyDown, kKeyRight
// and kKeyLeft, other escape sequences and Esc-prefixed characters ignored keys, DEL (the usual Backspace)
// kKeyBackspace, and a non-ASCII character its code point (U+FFFD when malformed).
InputEvent decodeKey(const std::function<int(int timeoutMs)>& readByte);

// The fields of a Windows KEY_EVENT_RECORD that key decoding looks at.
struct KeyRecord {
    bool keyDown = true;
    unsigned repeat = 1;
    unsigned short virtualKey = 0;
    char16_t ch = 0;
};

// What one console input record stands for: a key pressed as many times as its repeat count says (at
// least once), or, once, a key the list ignores.
struct RecordKeys {
    InputEvent key;
    unsigned presses = 1;
};
RecordKeys decodeKeyRecord(const KeyRecord& record);

}  // namespace vorlan
