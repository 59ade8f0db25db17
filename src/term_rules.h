// Terminal rules that need no operating system: decoding keys from POSIX bytes and Windows console
// input records, and turning the list's escape sequences into console operations for a Windows console
// that does not interpret them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// Results of a byte reader, and key codes beside the ordinary ones (which are never negative).
inline constexpr int kEndOfInput = -1;
inline constexpr int kTimeout = -2;
inline constexpr int kNoKey = -3;  // a key the list ignores: no change and no redraw

// Timeouts handed to the byte reader.
inline constexpr int kWaitForever = -1;
inline constexpr int kSequenceTimeoutMs = 100;

// Bytes one decodeKey call reads at most; a longer sequence ends as kNoKey.
inline constexpr int kMaxKeyBytes = 32;

// Reads one key from raw terminal bytes. readByte(timeoutMs) returns a byte 0..255, kTimeout or
// kEndOfInput. Returns a key code of the list, kNoKey or kEndOfInput. Arrows become 16/14/6/2, other escape
// sequences and Esc-prefixed characters kNoKey, DEL (the usual Backspace) 8, and a non-ASCII character its
// code point (U+FFFD when malformed).
int decodeKey(const std::function<int(int timeoutMs)>& readByte);

// The fields of a Windows KEY_EVENT_RECORD that key decoding looks at.
struct KeyRecord {
    bool keyDown = true;
    unsigned repeat = 1;
    unsigned short virtualKey = 0;
    char16_t ch = 0;
    unsigned long controlState = 0;
};

// The key codes one console input record stands for, one per repeat; empty for records the list ignores.
std::vector<int> decodeKeyRecord(const KeyRecord& record);

struct ConsoleOp {
    enum Kind {
        Text,
        CursorUp,
        CursorDown,
        ClearLine,
        CarriageReturn,
        LineFeed,
        HideCursor,
        ShowCursor,
        SetStyle,
        ResetStyle,
        Bell
    } kind;
    std::string text{};  // Text only
    int n = 0;           // lines for CursorUp/CursorDown, the style code for SetStyle

    bool operator==(const ConsoleOp&) const = default;
};

// UTF-16 units one console write takes at most; larger writes are known to fail.
inline constexpr std::size_t kConsoleChunkUnits = 8192;

// How many units of `text` the next console write takes: at most `limit`, one fewer when the last would
// be the high half of a surrogate pair, so that no character is split between two writes.
template <class Unit>
std::size_t consoleChunkLength(std::basic_string_view<Unit> text, std::size_t limit = kConsoleChunkUnits) {
    std::size_t n = text.size() < limit ? text.size() : limit;
    if (n > 1 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    return n;
}

// The console operations for the bytes the list writes. Unknown escape sequences and an incomplete one at
// the end are dropped.
std::vector<ConsoleOp> translateVt(std::string_view bytes);

}  // namespace vorlan
