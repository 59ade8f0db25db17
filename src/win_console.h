// Rules for a Windows console that need no operating system.
#pragma once

// They assemble a line prompt's input from console reads, cut a console write into the pieces it takes,
// and turn the list's escape sequences into console operations for a console that does not interpret them.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "key_input.h"

namespace vorlan {

// A line prompt's input from a Windows console in cooked mode. A read returns at the end of the typed line
// (or at once on a Ctrl-Z), so nothing after that line is consumed; but a console keeps at most as much
// of a line as the first read asks for, and never less than 254 characters: reads ask for this many.
inline constexpr std::size_t kConsoleReadUnits = 4096;

struct ConsoleLine {
    std::string bytes;      // UTF-8 of what was read
    std::size_t next = 0;   // the first byte not yet handed out
    char16_t highHalf = 0;  // a surrogate whose partner comes with the next read
    bool ended = false;     // a Ctrl-Z or a failed read: no more reads
    bool typed = false;     // a character came before the end
    bool endedByCtrlZ = false;
    // What the read that held the Ctrl-Z gave after it, where the cursor stood before the end of the line:
    // text other than white space, and whether its line end came too.
    bool textAfterCtrlZ = false;
    bool lineEndAfterCtrlZ = false;
};

// Adds the UTF-16 units of one read.
// - A Ctrl-Z (U+001A) ends the input where it stands, the rest of the read dropped (what it held is
//   noted); after a character it ends an answer whose line is still open (its Enter not yet read).
// - A surrogate without its partner becomes the three bytes of its value, as on the command line: no UTF-8
//   reader accepts them, so the group-name check refuses such a name.
void appendConsoleUnits(ConsoleLine& line, std::u16string_view units);

// Reads into the buffer at most `capacity` units; false when the read failed or gave nothing.
using ConsoleRead = std::function<bool(char16_t* buffer, std::size_t capacity, std::size_t& count)>;
// The next byte of the line, reading more when all read so far is handed out; -1 at the end of input.
int nextConsoleByte(ConsoleLine& line, const ConsoleRead& read);

// What waits in a console's input, as its records show it; records of other events are key-ups here.
// The leading records that hold white space and line ends alone, up to and including the last line end
// among them: blank lines typed ahead of a prompt, which must not answer it.
std::size_t blankLinesAhead(const std::vector<KeyRecord>& records);
// Whether a character other than white space waits: a second line of a paste, never an answer of its own.
bool textWaiting(const std::vector<KeyRecord>& records);
// Whether console units hold a character other than white space (a Ctrl-Z or a lone surrogate among them).
bool holdsText(std::u16string_view units);

// Whether a pipe's name is that of the pipe mintty (Git Bash, Cygwin) hands a Windows program as its
// terminal when no ConPTY stands between them: \msys-<hex>-pty<n>-from-master, or cygwin-, -to-master for
// output, -to-slave in older runtimes, a suffix such as -nat in some versions; so any name past -pty<n>-.
bool isTerminalPipeName(std::u16string_view name);

struct ConsoleOp {
    enum Kind {
        kText,
        kCursorUp,
        kCursorDown,
        kEraseLine,  // the cursor's row blanked, the cursor left where it is
        kCarriageReturn,
        kLineFeed,
        kCursorInvisible,
        kCursorVisible,
        kSetStyle,
        kResetStyle,
        kBell,
        kWrapOff,  // automatic wrap: text past the last column would start a new row
        kWrapOn
    } kind;
    std::string text{};  // Text only
    int n = 0;           // lines for CursorUp/CursorDown, the style code for SetStyle

    bool operator==(const ConsoleOp&) const = default;
};

// UTF-16 units one console write takes at most; larger writes are known to fail.
inline constexpr std::size_t kConsoleChunkUnits = 8192;

// How many units of `text` the next console write takes: at most `limit`, one fewer when the last would
// be the high half of a surrogate pair, so that no character is split between two writes.
std::size_t consoleChunkLength(std::u16string_view text, std::size_t limit = kConsoleChunkUnits);

// Writes the units it is given, returning how many it took; 0 when the write failed.
using ConsoleWrite = std::function<std::size_t(std::u16string_view units)>;
// Hands `text` to `write` in pieces of consoleChunkLength, each from where the last write stopped. Returns
// false when a write failed, and writes nothing more then.
bool writeConsoleChunks(std::u16string_view text, const ConsoleWrite& write,
                        std::size_t limit = kConsoleChunkUnits);

// One console write call: true with the units it took, or false with the system's error code.
using ConsoleWriteCall =
    std::function<bool(std::u16string_view units, std::size_t& taken, unsigned long& error)>;
// The error code a write that takes nothing gives (ERROR_WRITE_FAULT).
inline constexpr unsigned long kConsoleWriteFault = 29;
// Writes UTF-8 text to a console through `call`, as UTF-16 in the pieces of writeConsoleChunks; each
// call starts where the last one stopped, inside a pair too, since the units taken are the console's.
// Returns 0 once all is written, or the code of the call that failed (kConsoleWriteFault when one took
// nothing); nothing is written after it.
unsigned long writeConsoleText(std::string_view text, const ConsoleWriteCall& call,
                               std::size_t limit = kConsoleChunkUnits);

// What a console without automatic wrap shows of `text` written at `cursorColumn` of a buffer
// `bufferWidth` columns wide: it wraps anyway as soon as its last column is written, so the text stops
// one column short of it.
std::string wrapOffText(std::string_view text, std::size_t bufferWidth, std::size_t cursorColumn);

// The console operations for the bytes the list writes (listed in escape_sequences.h). Unknown escape
// sequences and an incomplete one at the end are dropped.
std::vector<ConsoleOp> translateVt(std::string_view bytes);

}  // namespace vorlan
