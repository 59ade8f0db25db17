// Runs a program under wine with an environment the test chooses: wine replaces USERPROFILE and PATH
// with its own, so they are set here, inside the Windows process. +PATH holds that file open, sharing
// everything, while the program runs, as an editor or an indexer would. !in, !out or !err starts the
// program without that standard handle.
//   winwrap NAME=value... -NAME... +PATH... !STREAM... -- program args...
// An argument or a value written "utf16:" and 4-digit hex units (utf16:0061d800) is passed as those UTF-16
// units, so a test can hand over what no UTF-8 command line carries, such as an unpaired surrogate.
#include <windows.h>

#include <string>
#include <vector>

#include "windows_command_line.h"

std::wstring unitsOf(const std::wstring& text) {
    if (!text.starts_with(L"utf16:")) { return text; }
    std::wstring units;
    for (std::size_t at = 6; at + 4 <= text.size(); at += 4) {
        units += static_cast<wchar_t>(std::stoul(text.substr(at, 4), nullptr, 16));
    }
    return units;
}

// Like a shell while its child runs, it outlives a console interrupt meant for the programs under test.
BOOL WINAPI ignoreInterrupt(DWORD type) {
    return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
}

int wmain(int argc, wchar_t** argv) {
    SetConsoleCtrlHandler(ignoreInterrupt, TRUE);
    int i = 1;
    std::vector<HANDLE> held;
    std::vector<std::wstring> absent;
    for (; i < argc && std::wstring(argv[i]) != L"--"; ++i) {
        std::wstring item = argv[i];
        if (item[0] == L'!') {
            absent.push_back(item.substr(1));
        } else if (item[0] == L'+') {
            HANDLE h = CreateFileW(item.c_str() + 1, GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) { return 124; }
            held.push_back(h);
        } else if (item[0] == L'-') {
            SetEnvironmentVariableW(item.c_str() + 1, nullptr);
        } else {
            std::size_t eq = item.find(L'=');
            SetEnvironmentVariableW(item.substr(0, eq).c_str(), unitsOf(item.substr(eq + 1)).c_str());
        }
    }
    if (++i >= argc) { return 125; }
    std::wstring program = argv[i];
    std::wstring commandLine = vorlan::windowsProgramArg(program);
    for (int k = i + 1; k < argc; ++k) { vorlan::appendWindowsArg(commandLine, unitsOf(argv[k])); }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    HANDLE self = GetCurrentProcess();
    DuplicateHandle(self, GetStdHandle(STD_INPUT_HANDLE), self, &startup.hStdInput, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    DuplicateHandle(self, GetStdHandle(STD_OUTPUT_HANDLE), self, &startup.hStdOutput, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    DuplicateHandle(self, GetStdHandle(STD_ERROR_HANDLE), self, &startup.hStdError, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    for (const std::wstring& stream : absent) {
        HANDLE& slot = stream == L"in"    ? startup.hStdInput
                       : stream == L"out" ? startup.hStdOutput
                                          : startup.hStdError;
        CloseHandle(slot);
        slot = nullptr;
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return 126;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    for (HANDLE h : held) { CloseHandle(h); }
    return static_cast<int>(code);
}
