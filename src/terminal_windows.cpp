// Windows implementation of terminal.h.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "escape_sequences.h"
#include "key_input.h"
#include "term_width.h"
#include "terminal.h"
#include "text_encoding.h"
#include "win_console.h"
#include "windows_system.h"

namespace vorlan {

static_assert(kConsoleWriteFault == ERROR_WRITE_FAULT);

namespace {

// The error code of a failed write, 0 once all is written. A stream the program was started without takes
// nothing, as the null device would.
DWORD writeTo(DWORD stream, std::string_view text) {
    HANDLE handle = GetStdHandle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) { return 0; }
    DWORD mode;
    if (GetConsoleMode(handle, &mode)) {
        return writeConsoleText(
            text, [&](std::u16string_view units, std::size_t& taken, unsigned long& error) {
                DWORD written = 0;
                bool ok =
                    WriteConsoleW(handle, units.data(), static_cast<DWORD>(units.size()), &written, nullptr);
                taken = written;
                error = ok ? 0 : GetLastError();
                return ok;
            });
    }
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
            return GetLastError();
        }
        if (written == 0) { return ERROR_WRITE_FAULT; }
        text.remove_prefix(written);
    }
    return 0;
}

}  // namespace

// Nowhere to report a failing console: the text is lost like the stream.
void writeStream(Stream stream, std::string_view text) {
    (void)writeTo(stream == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, text);
}

Error writeResult(std::string_view text, bool& readerGone) {
    DWORD code = writeTo(STD_OUTPUT_HANDLE, text);
    // A pipe whose reader has gone: closed, being closed, or (as wine reports it) not connected.
    readerGone = code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED;
    return code == 0 ? Error() : systemError("write", "standard output", code);
}

namespace {
// The control handler runs on a thread of its own and must reach the mode to restore.
DWORD savedInputMode = 0;
// Whether a PromptInput holds the console for a hidden answer.
bool secretHeld = false;

BOOL WINAPI restoreEchoOnInterrupt(DWORD) {
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedInputMode);
    return FALSE;  // the default handler still ends the process with its own status
}

int readInputByte(HANDLE in, ConsoleLine& line) {
    return nextConsoleByte(line, [&](char16_t* buffer, std::size_t capacity, std::size_t& count) {
        // Ctrl-Z wakes the read at once, so it can end the answer where it stands.
        CONSOLE_READCONSOLE_CONTROL control{sizeof control, 0, 1u << 0x1A, 0};
        for (;;) {
            DWORD n = 0;
            if (!ReadConsoleW(in, buffer, static_cast<DWORD>(capacity), &n, &control)) { return false; }
            count = n;
            if (n > 0) { return true; }
            // An empty read aborted by an interrupt (Ctrl-C) is read again; any other ends the input.
            if (GetLastError() != ERROR_OPERATION_ABORTED) { return false; }
        }
    });
}

// The records waiting in the console's input, as far as key decoding sees them.
std::vector<KeyRecord> waitingRecords(HANDLE in) {
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(in, &count) || count == 0) { return {}; }
    std::vector<INPUT_RECORD> records(count);
    DWORD n = 0;
    if (!PeekConsoleInputW(in, records.data(), count, &n)) { return {}; }
    std::vector<KeyRecord> keys;
    for (DWORD i = 0; i < n; ++i) {
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        if (records[i].EventType != KEY_EVENT) {
            keys.push_back({.keyDown = false});
            continue;
        }
        keys.push_back({key.bKeyDown != FALSE, key.wRepeatCount, key.wVirtualKeyCode,
                        static_cast<char16_t>(key.uChar.UnicodeChar)});
    }
    return keys;
}

// Empty lines typed while the program was busy (an Enter pressed during the banner) are no answer.
void dropBlankLinesAhead(HANDLE in) {
    std::size_t blank = blankLinesAhead(waitingRecords(in));
    std::vector<INPUT_RECORD> sink(blank);
    DWORD n = 0;
    if (blank > 0) { (void)ReadConsoleInputW(in, sink.data(), static_cast<DWORD>(blank), &n); }
}

// Whether text waits behind the line a hidden answer just ended with (a paste of several lines). What
// waits goes, line ends alone too, so that nothing of a key reaches the shell.
bool dropInputWaiting(HANDLE in) {
    std::vector<KeyRecord> waiting = waitingRecords(in);
    if (!waiting.empty()) { FlushConsoleInputBuffer(in); }
    return textWaiting(waiting);
}

// After an answer that a Ctrl-Z ended, the rest of its console line, through its Enter, is read unseen
// and dropped: the usual Ctrl-Z, Enter would otherwise answer the next prompt. The line end the console
// then did not show is written, unless the hidden prompt writes it. Returns whether text other than white
// space went with it.
bool dropRestOfLine(HANDLE in) {
    DWORD mode = 0;
    if (!GetConsoleMode(in, &mode)) { return false; }
    const bool echo = (mode & ENABLE_ECHO_INPUT) != 0;
    if (echo) {
        savedInputMode = mode;
        SetConsoleCtrlHandler(restoreEchoOnInterrupt, TRUE);
        SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    std::u16string buffer(kConsoleReadUnits, u'\0');
    bool text = false;
    for (;;) {
        DWORD n = 0;
        if (!ReadConsoleW(in, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
            if (GetLastError() == ERROR_OPERATION_ABORTED) { continue; }
            break;
        }
        text = text || holdsText(std::u16string_view(buffer).substr(0, n));
        // A read that fills the buffer can end between the \r and the \n, which the console then keeps
        // for the next read: the next prompt's.
        if (n == 0 || buffer[n - 1] == u'\n') { break; }
    }
    if (echo) {
        SetConsoleMode(in, mode);
        SetConsoleCtrlHandler(restoreEchoOnInterrupt, FALSE);
    }
    if (!secretHeld) { writeOut("\n"); }
    return text;
}

LineInput readConsoleInput(HANDLE in, ConsoleLine& line) {
    int byte = readInputByte(in, line);
    if (byte < 0) {
        if (!line.endedByCtrlZ || !line.typed) { return {LineInput::kEnded}; }
        line.endedByCtrlZ = false;  // dropped once
        // A line end in the Ctrl-Z's own read was read, and shown, with it.
        bool cut = line.textAfterCtrlZ;
        if (!line.lineEndAfterCtrlZ) { cut = dropRestOfLine(in) || cut; }
        // A key the Ctrl-Z cut short, unseen, is refused as a line holding more than the key. An echoed
        // answer was seen as typed, and is what came before the Ctrl-Z.
        if (!secretHeld) { return {LineInput::kEnded}; }
        cut = dropInputWaiting(in) || cut;
        return {cut ? LineInput::kMoreWaiting : LineInput::kEnded};
    }
    // The line end is the last byte of its read.
    if (byte == '\n' && line.next == line.bytes.size() && secretHeld && dropInputWaiting(in)) {
        return {LineInput::kMoreWaiting};
    }
    return {LineInput::kByte, static_cast<unsigned char>(byte)};
}
}  // namespace

bool inputIsTerminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool inputIsTerminalPipe() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (GetFileType(in) != FILE_TYPE_PIPE) { return false; }
    // The name's length in bytes, then the name; a pipe's name is short.
    alignas(FILE_NAME_INFO) char buffer[sizeof(FILE_NAME_INFO) + 1024 * sizeof(wchar_t)];
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer);
    if (!GetFileInformationByHandleEx(in, FileNameInfo, info, sizeof buffer)) { return false; }
    return isTerminalPipeName(std::u16string_view(reinterpret_cast<const char16_t*>(info->FileName),
                                                  info->FileNameLength / sizeof(wchar_t)));
}

std::function<LineInput()> lineInputReader() {
    // Whether standard input is a console is asked at the first read, when the prompt is already shown.
    return [console = -1, line = ConsoleLine()]() mutable -> LineInput {
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode;
        if (console < 0) {
            console = GetConsoleMode(in, &mode) ? 1 : 0;
            if (console == 1) { dropBlankLinesAhead(in); }
        }
        if (console == 1) { return readConsoleInput(in, line); }
        unsigned char b;
        DWORD n = 0;
        if (ReadFile(in, &b, 1, &n, nullptr) && n == 1) { return {LineInput::kByte, b}; }
        return {LineInput::kEnded};
    };
}

// A console has no job control, and its lines have no length limit the reader would not see past.
PromptInput::PromptInput(bool secret) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (!secret || !GetConsoleMode(in, &savedInputMode)) { return; }
    SetConsoleCtrlHandler(restoreEchoOnInterrupt, TRUE);
    SetConsoleMode(in, savedInputMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    echoOff_ = true;
    secretHeld = true;
}

// However the hidden answer ended (a Ctrl-Z first in its read leaves the rest of its line waiting), what
// is typed behind it goes, so that no part of a key reaches the shell.
PromptInput::~PromptInput() {
    if (!echoOff_) { return; }
    secretHeld = false;
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedInputMode);
    SetConsoleCtrlHandler(restoreEchoOnInterrupt, FALSE);
}

namespace {
DWORD savedListMode = 0;
// A control handler writes it out: a constant of the program's image, so nothing makes it at start.
constexpr std::u16string_view kWrapOnUnits = u"\x1b[?7h";
static_assert(std::equal(kWrapOn.begin(), kWrapOn.end(), kWrapOnUnits.begin(), kWrapOnUnits.end()));

void runConsoleOps(HANDLE out, const std::vector<ConsoleOp>& ops) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info)) { return; }
    const WORD plain = info.wAttributes;
    WORD attributes = plain;
    auto cursor = [&]() {
        GetConsoleScreenBufferInfo(out, &info);
        return info.dwCursorPosition;
    };
    bool wrapOff = false;
    for (const ConsoleOp& op : ops) {
        switch (op.kind) {
            case ConsoleOp::kText: {
                if (!wrapOff) {
                    writeOut(op.text);
                    break;
                }
                COORD at = cursor();
                writeOut(wrapOffText(op.text, static_cast<std::size_t>(std::max<SHORT>(info.dwSize.X, 0)),
                                     static_cast<std::size_t>(std::max<SHORT>(at.X, 0))));
                break;
            }
            case ConsoleOp::kWrapOff:
            case ConsoleOp::kWrapOn:
                wrapOff = op.kind == ConsoleOp::kWrapOff;
                break;
            case ConsoleOp::kCarriageReturn:
                writeOut("\r");
                break;
            case ConsoleOp::kLineFeed:
                writeOut("\n");
                break;
            case ConsoleOp::kBell:
                writeOut(kBell);
                break;
            case ConsoleOp::kCursorUp:
            case ConsoleOp::kCursorDown: {
                COORD at = cursor();
                int y = at.Y + (op.kind == ConsoleOp::kCursorUp ? -op.n : op.n);
                at.Y = static_cast<SHORT>(std::clamp(y, 0, info.dwSize.Y - 1));
                SetConsoleCursorPosition(out, at);
                break;
            }
            case ConsoleOp::kEraseLine: {
                COORD row{0, cursor().Y};
                DWORD done;
                FillConsoleOutputCharacterW(out, L' ', static_cast<DWORD>(info.dwSize.X), row, &done);
                FillConsoleOutputAttribute(out, plain, static_cast<DWORD>(info.dwSize.X), row, &done);
                break;
            }
            case ConsoleOp::kCursorInvisible:
            case ConsoleOp::kCursorVisible: {
                CONSOLE_CURSOR_INFO cursorInfo;
                if (GetConsoleCursorInfo(out, &cursorInfo)) {
                    cursorInfo.bVisible = op.kind == ConsoleOp::kCursorVisible;
                    SetConsoleCursorInfo(out, &cursorInfo);
                }
                break;
            }
            case ConsoleOp::kSetStyle: {
                // The nearest attributes: bold as intensity, faint as its absence, the colours as a VT
                // console shows 32 and 34; the underscore shows where the console draws it (CJK code pages,
                // or with the grid enabled).
                const WORD foreground =
                    FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY;
                if (op.n == 1) { attributes |= FOREGROUND_INTENSITY; }
                if (op.n == 2) { attributes &= static_cast<WORD>(~FOREGROUND_INTENSITY); }
                if (op.n == 4) { attributes |= COMMON_LVB_UNDERSCORE; }
                if (op.n == 32) { attributes = (attributes & ~foreground) | FOREGROUND_GREEN; }
                if (op.n == 34) { attributes = (attributes & ~foreground) | FOREGROUND_BLUE; }
                SetConsoleTextAttribute(out, attributes);
                break;
            }
            case ConsoleOp::kResetStyle:
                attributes = plain;
                SetConsoleTextAttribute(out, attributes);
                break;
        }
    }
    SetConsoleTextAttribute(out, plain);
}

void showCursor() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_CURSOR_INFO cursorInfo;
    if (GetConsoleCursorInfo(out, &cursorInfo) && !cursorInfo.bVisible) {
        cursorInfo.bVisible = TRUE;
        SetConsoleCursorInfo(out, &cursorInfo);
    }
}

// The input mode belongs to the console and outlives this process: Ctrl-Break or a closed window must
// not leave the shell raw, the cursor hidden and, where the console interprets escape sequences, without
// automatic wrap.
BOOL WINAPI restoreListModeOnInterrupt(DWORD) {
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedListMode);
    showCursor();
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode, written;
    if (GetConsoleMode(out, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        WriteConsoleW(out, kWrapOnUnits.data(), static_cast<DWORD>(kWrapOnUnits.size()), &written, nullptr);
    }
    return FALSE;
}

// With VT input on (kept as the user had it), keys arrive as the characters of the sequences a POSIX
// terminal sends, so they are decoded the same way.
struct VtInput {
    std::string bytes;     // UTF-8 of characters read but not yet decoded
    wchar_t highHalf = 0;  // a surrogate waiting for its partner
};
constinit VtInput vtInput;

// A repeated key in a record without VT input: the presses not yet given out, one per read.
struct KeyRepeats {
    InputEvent key;
    unsigned left = 0;
};
constinit KeyRepeats keyRepeats;

// The next byte, or kTimedOut; a failed read gives kNoMoreBytes and says why.
Error readVtByte(HANDLE in, int timeoutMs, int& byte) {
    while (vtInput.bytes.empty()) {
        DWORD waited = WaitForSingleObject(in, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        if (waited == WAIT_TIMEOUT) {
            byte = kTimedOut;
            return {};
        }
        INPUT_RECORD record;
        DWORD n = 0;
        if (waited != WAIT_OBJECT_0 || !ReadConsoleInputW(in, &record, 1, &n) || n == 0) {
            byte = kNoMoreBytes;
            return "read CONIN$: " + systemMessage(GetLastError());
        }
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        if (record.EventType != KEY_EVENT || !key.bKeyDown || key.uChar.UnicodeChar == 0) { continue; }
        wchar_t ch = key.uChar.UnicodeChar;
        if (isHighSurrogate(ch)) {
            vtInput.highHalf = ch;
            continue;
        }
        std::wstring text;
        if (vtInput.highHalf != 0 && isLowSurrogate(ch)) { text += vtInput.highHalf; }
        vtInput.highHalf = 0;
        text += ch;
        for (WORD i = 0; i < std::max<WORD>(key.wRepeatCount, 1); ++i) { vtInput.bytes += toUtf8(text); }
    }
    byte = static_cast<unsigned char>(vtInput.bytes[0]);
    vtInput.bytes.erase(0, 1);
    return {};
}
}  // namespace

RawInput::RawInput() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    keyRepeats = {};
    if (!GetConsoleMode(in, &savedListMode)) { return; }
    const DWORD lineInput = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    SetConsoleCtrlHandler(restoreListModeOnInterrupt, TRUE);
    held_ = SetConsoleMode(in, savedListMode & ~lineInput) != 0;
    if (!held_) { SetConsoleCtrlHandler(restoreListModeOnInterrupt, FALSE); }
}

RawInput::~RawInput() {
    release();
}

void RawInput::release() {
    if (!std::exchange(held_, false)) { return; }
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedListMode);
    SetConsoleCtrlHandler(restoreListModeOnInterrupt, FALSE);
}

Error readKeyPress(InputEvent& input) {
    if (keyRepeats.left > 0) {
        --keyRepeats.left;
        input = keyRepeats.key;
        return {};
    }
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (savedListMode & ENABLE_VIRTUAL_TERMINAL_INPUT) {
        Error error;
        input = decodeKey([&](int timeoutMs) {
            int byte;
            if (Error failed = readVtByte(in, timeoutMs, byte)) { error = failed; }
            return byte;
        });
        return error;
    }
    INPUT_RECORD record;
    DWORD n = 0;
    if (!ReadConsoleInputW(in, &record, 1, &n) || n == 0) {
        input = {InputEvent::kInputEnded};
        return "read CONIN$: " + systemMessage(GetLastError());
    }
    if (record.EventType != KEY_EVENT) {
        input = {InputEvent::kIgnoredKey};
        return {};
    }
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    RecordKeys keys = decodeKeyRecord(KeyRecord{key.bKeyDown != FALSE, key.wRepeatCount, key.wVirtualKeyCode,
                                                static_cast<char16_t>(key.uChar.UnicodeChar)});
    input = keys.key;
    keyRepeats = {keys.key, keys.presses - 1};
    return {};
}

void writeTerminal(std::string_view bytes) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (!GetConsoleMode(out, &mode) || (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        writeOut(bytes);
        return;
    }
    runConsoleOps(out, translateVt(bytes));
}

bool outputIsTerminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

TerminalSize terminalSize() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    bool known = GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info);
    DWORD mode;
    if (!known && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) {
        // Output piped on from a console whose keys the list reads: that console's active screen buffer.
        HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (screen != INVALID_HANDLE_VALUE) {
            known = GetConsoleScreenBufferInfo(screen, &info);
            CloseHandle(screen);
        }
    }
    if (!known || info.dwSize.X <= 0) { return {}; }
    // Text wraps at the buffer's width, not the window's; a redraw moves up within the window.
    int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    return {static_cast<std::size_t>(info.dwSize.X), rows > 0 ? static_cast<std::size_t>(rows) : 0};
}
}  // namespace vorlan
