// Puts keys into its console's input as console input records, runs a program on that console, and
// reports what the program left: its exit status, the console modes before and after, whether the cursor
// shows, and the screen's text. This drives the Windows key reader and the console output without a
// keyboard (wine's console does not turn a typed Ctrl-C into a key).
//   keyfeed REPORT KEYS [vt-input] [vt-output] -- program args...
// KEYS is a comma-separated list; each key is NAME or NAME*COUNT (one record with that repeat count), and
// a trailing "!" makes it a key-up record. NAME: down up left right home end pgup pgdn ins del f1 shift
// ctrl esc enter tab bs focus, ctrl-X for a letter X, u+HEX for a character without a virtual key, or one
// printable character. vt-input and vt-output turn on the console's virtual-terminal modes first.
#include <windows.h>

#include <cstdio>
#include <cwctype>
#include <string>
#include <vector>

#include "text_encoding.h"
#include "windows_command_line.h"

namespace {

struct Named {
    const wchar_t* name;
    WORD virtualKey;
    wchar_t ch;
    DWORD control;
};

const Named kNamed[] = {
    {L"down", VK_DOWN, 0, 0},
    {L"up", VK_UP, 0, 0},
    {L"left", VK_LEFT, 0, 0},
    {L"right", VK_RIGHT, 0, 0},
    {L"home", VK_HOME, 0, 0},
    {L"end", VK_END, 0, 0},
    {L"pgup", VK_PRIOR, 0, 0},
    {L"pgdn", VK_NEXT, 0, 0},
    {L"ins", VK_INSERT, 0, 0},
    {L"del", VK_DELETE, 0, 0},
    {L"f1", VK_F1, 0, 0},
    {L"shift", VK_SHIFT, 0, SHIFT_PRESSED},
    {L"ctrl", VK_CONTROL, 0, LEFT_CTRL_PRESSED},
    {L"esc", VK_ESCAPE, 0x1b, 0},
    {L"enter", VK_RETURN, L'\r', 0},
    {L"tab", VK_TAB, L'\t', 0},
    {L"bs", VK_BACK, 0x08, 0},
};

bool parseKey(std::wstring item, INPUT_RECORD& record) {
    record = {};
    if (item == L"focus") {
        record.EventType = FOCUS_EVENT;
        record.Event.FocusEvent.bSetFocus = TRUE;
        return true;
    }
    KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    record.EventType = KEY_EVENT;
    key.bKeyDown = TRUE;
    key.wRepeatCount = 1;
    if (item.size() > 1 && item.back() == L'!') {
        key.bKeyDown = FALSE;
        item.pop_back();
    }
    if (std::size_t star = item.rfind(L'*'); star != std::wstring::npos && star > 0) {
        key.wRepeatCount = static_cast<WORD>(std::stoi(item.substr(star + 1)));
        item.resize(star);
    }
    for (const Named& named : kNamed) {
        if (item == named.name) {
            key.wVirtualKeyCode = named.virtualKey;
            key.uChar.UnicodeChar = named.ch;
            key.dwControlKeyState = named.control;
            return true;
        }
    }
    if (item.size() == 6 && item.starts_with(L"ctrl-") && std::iswalpha(item[5])) {
        wchar_t letter = static_cast<wchar_t>(std::towupper(item[5]));
        key.wVirtualKeyCode = static_cast<WORD>(letter);
        key.uChar.UnicodeChar = static_cast<wchar_t>(letter - L'@');
        key.dwControlKeyState = LEFT_CTRL_PRESSED;
        return true;
    }
    if (item.size() > 2 && item.starts_with(L"u+")) {
        key.uChar.UnicodeChar = static_cast<wchar_t>(std::stoi(item.substr(2), nullptr, 16));
        return true;
    }
    if (item.size() == 1 && item[0] > L' ' && item[0] < 0x7f) {
        key.uChar.UnicodeChar = item[0];
        key.wVirtualKeyCode = static_cast<WORD>(std::iswalpha(item[0]) ? std::towupper(item[0]) : 0);
        return true;
    }
    return false;
}

std::string utf8(std::wstring_view wide) {
    return vorlan::utf8FromUtf16(std::u16string(wide.begin(), wide.end()));
}

// Rows from the top of the buffer down to the cursor's, trailing blanks removed.
std::string screenText(HANDLE out) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info)) { return "(no screen buffer)\n"; }
    std::string text;
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(out, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
        row.resize(read);
        while (!row.empty() && row.back() == L' ') { row.pop_back(); }
        text += utf8(row) + "\n";
    }
    return text;
}

// The characters of the key presses still queued; the console may queue other events of its own.
std::string unreadKeys(HANDLE in) {
    DWORD count = 0;
    GetNumberOfConsoleInputEvents(in, &count);
    std::vector<INPUT_RECORD> records(count + 1);
    DWORD n = 0;
    PeekConsoleInputW(in, records.data(), count, &n);
    std::wstring keys;
    for (DWORD i = 0; i < n; ++i) {
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        if (records[i].EventType == KEY_EVENT && key.bKeyDown && key.uChar.UnicodeChar != 0) {
            keys += key.uChar.UnicodeChar;
        }
    }
    return utf8(keys);
}

}  // namespace

// Like a shell while its child runs, it outlives a console interrupt meant for the programs under test.
BOOL WINAPI ignoreInterrupt(DWORD type) {
    return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
}

int wmain(int argc, wchar_t** argv) {
    SetConsoleCtrlHandler(ignoreInterrupt, TRUE);
    int dashes = 1;
    while (dashes < argc && std::wstring(argv[dashes]) != L"--") { ++dashes; }
    if (dashes < 3 || dashes + 1 >= argc) {
        std::fputs("usage: keyfeed REPORT KEYS [vt-input] [vt-output] -- program args...\n", stderr);
        return 125;
    }
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD inMode = 0, outMode = 0;
    if (!GetConsoleMode(in, &inMode) || !GetConsoleMode(out, &outMode)) {
        std::fputs("keyfeed: standard input and output must be a console\n", stderr);
        return 125;
    }
    for (int i = 3; i < dashes; ++i) {
        std::wstring option = argv[i];
        if (option == L"vt-input") { SetConsoleMode(in, inMode |= ENABLE_VIRTUAL_TERMINAL_INPUT); }
        if (option == L"vt-output") { SetConsoleMode(out, outMode |= ENABLE_VIRTUAL_TERMINAL_PROCESSING); }
    }
    GetConsoleMode(in, &inMode);
    GetConsoleMode(out, &outMode);

    std::vector<INPUT_RECORD> records;
    std::wstring keys = argv[2];
    for (std::size_t start = 0; start <= keys.size();) {
        std::size_t comma = keys.find(L',', start);
        std::wstring item =
            keys.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        if (!item.empty()) {
            INPUT_RECORD record;
            if (!parseKey(item, record)) {
                std::fprintf(stderr, "keyfeed: unknown key %ls\n", item.c_str());
                return 125;
            }
            records.push_back(record);
        }
        if (comma == std::wstring::npos) { break; }
        start = comma + 1;
    }
    // With processed input on, the console would turn a Ctrl-C record into an interrupt right away.
    SetConsoleMode(in, inMode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
    DWORD written = 0;
    bool fed = records.empty() ||
               (WriteConsoleInputW(in, records.data(), static_cast<DWORD>(records.size()), &written) &&
                written == records.size());
    SetConsoleMode(in, inMode);
    if (!fed) {
        std::fputs("keyfeed: WriteConsoleInputW failed\n", stderr);
        return 125;
    }

    std::wstring commandLine = vorlan::windowsProgramArg(argv[dashes + 1]);
    for (int k = dashes + 2; k < argc; ++k) { vorlan::appendWindowsArg(commandLine, argv[k]); }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[dashes + 1], commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fputs("keyfeed: CreateProcessW failed\n", stderr);
        return 126;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);

    DWORD inAfter = 0, outAfter = 0;
    GetConsoleMode(in, &inAfter);
    GetConsoleMode(out, &outAfter);
    CONSOLE_CURSOR_INFO cursor{};
    GetConsoleCursorInfo(out, &cursor);
    std::string report = "status=" + std::to_string(status) + "\ninput-mode=" + std::to_string(inMode) + "," +
                         std::to_string(inAfter) + "\noutput-mode=" + std::to_string(outMode) + "," +
                         std::to_string(outAfter) + "\ncursor-visible=" + std::to_string(cursor.bVisible) +
                         "\nunread=" + unreadKeys(in) + "\n" + screenText(out);
    HANDLE file = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) { return 125; }
    WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
