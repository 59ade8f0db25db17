// Runs a program with standard input a named pipe of the given name, as mintty (Git Bash without ConPTY)
// gives a Windows program its terminal, writes INPUT into the pipe, and exits with the
// program's status; standard output and error are passed on. The pipe is not closed before the program
// ends, so a program that reads past INPUT waits for ever.
//   ptypipe NAME INPUT -- program args...
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "text_encoding.h"
#include "windows_command_line.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 5 || std::wstring(argv[3]) != L"--") {
        std::fputs("usage: ptypipe NAME INPUT -- program args...\n", stderr);
        return 125;
    }
    std::wstring path = std::wstring(L"\\\\.\\pipe\\") + argv[1];
    HANDLE server = CreateNamedPipeW(path.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536,
                                     65536, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE) {
        std::fputs("ptypipe: CreateNamedPipeW failed\n", stderr);
        return 125;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE client = CreateFileW(path.c_str(), GENERIC_READ, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    if (client == INVALID_HANDLE_VALUE) {
        std::fputs("ptypipe: opening the pipe failed\n", stderr);
        return 125;
    }
    std::string input = vorlan::utf8FromUtf16(std::u16string(argv[2], argv[2] + std::wcslen(argv[2])));
    DWORD written = 0;
    if (!input.empty() &&
        !WriteFile(server, input.data(), static_cast<DWORD>(input.size()), &written, nullptr)) {
        std::fputs("ptypipe: writing the input failed\n", stderr);
        return 125;
    }

    std::wstring commandLine = vorlan::windowsProgramArg(argv[4]);
    for (int k = 5; k < argc; ++k) { vorlan::appendWindowsArg(commandLine, argv[k]); }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = client;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[4], commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fputs("ptypipe: CreateProcessW failed\n", stderr);
        return 126;
    }
    CloseHandle(client);
    // The server end stays open while the program runs, as mintty's does: a pipe whose other end is gone
    // has no name to ask for.
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(server);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
