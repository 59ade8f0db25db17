// Terminal rules that need no operating system: decoding keys from POSIX bytes and Windows console
// input records, and turning the list's escape sequences into console operations for a Windows console
// that does not interpret them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform_rules.h"  // Os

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

// Columns a terminal may give the text of a list line, by the Unicode data (unicode_tables.h); escape
// sequences take none. Counted generously, as the width of a character varies: East Asian wide characters
// take two, and so do the ambiguous ones a CJK code page or font draws wide (the list's arrows among them),
// a tab eight; combining marks and format characters take none, except those a terminal may draw, and
// except on Windows, whose console gives each of them a cell of its own. Counting too many only cuts a
// line sooner.
std::size_t displayWidth(std::string_view line, Os os);
// The longest start of the line that takes at most `columns` by displayWidth, escape sequences kept. A
// line cut while a style is on ends with ESC [ 0 m.
std::string cutToColumns(std::string_view line, std::size_t columns, Os os);

// A line prompt's input from a Windows console in cooked mode. A read returns at the end of the typed line
// (or at once on a Ctrl-Z), so nothing after that line is consumed; but a console keeps at most as much
// of a line as the first read asks for, and never less than 254 characters: reads ask for this many.
inline constexpr std::size_t kConsoleReadUnits = 4096;

struct ConsoleLine {
    std::string bytes;      // UTF-8 of what was read
    std::size_t next = 0;   // the first byte not yet handed out
    char16_t highHalf = 0;  // a surrogate whose partner comes with the next read
    bool ended = false;     // a Ctrl-Z or a failed read: no more reads
};

// Adds the UTF-16 units of one read. A Ctrl-Z (U+001A) ends the input where it stands, the rest of the
// read dropped. A surrogate without its partner becomes the three bytes of its value, as on the command
// line: no UTF-8 reader accepts them, so the group-name check refuses such a name.
void appendConsoleUnits(ConsoleLine& line, std::u16string_view units);

// Reads into the buffer at most `capacity` units; false when the read failed or gave nothing.
using ConsoleRead = std::function<bool(char16_t* buffer, std::size_t capacity, std::size_t& count)>;
// The next byte of the line, reading more when all read so far is handed out; -1 at the end of input.
int nextConsoleByte(ConsoleLine& line, const ConsoleRead& read);

// The fields of a Windows KEY_EVENT_RECORD that key decoding looks at.
struct KeyRecord {
    bool keyDown = true;
    unsigned repeat = 1;
    unsigned short virtualKey = 0;
    char16_t ch = 0;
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
        Bell,
        WrapOff,  // automatic wrap: text past the last column would start a new row
        WrapOn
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

// The console operations for the bytes the list writes (listed in selection_list.h). Unknown escape sequences
// and an incomplete one at the end are dropped.
std::vector<ConsoleOp> translateVt(std::string_view bytes);

}  // namespace vorlan
