// Stands in for npm.exe in the Windows update cases, ending the update the ways a user or the system can:
//   FAKE_NPM_MODE  ctrl-c      a Ctrl-C to every process on the console, as typed at the keyboard
//                  ctrl-break  the same with Ctrl-Break
//                  ctrl-c-exit a Ctrl-C, then the end at once without waiting for it: the updating program's
//                              share of the event may come after npm has ended
//                  kill-parent its parent (the updating program) is killed, as by Task Manager
//                  kill-parent-then-write  the same, then it writes to its standard output and error until
//                              each write fails; FAKE_NPM_MARK then receives "closed", or "blocked" when a
//                              write still waits after 20 s (a reading end that outlived its reader)
//                  answer-and-leave  writes 0.0.8 and ends with status 0, leaving behind a copy of itself
//                              (mode hold) that keeps its standard output and error open for 45 s, as an
//                              update notifier or a version manager's shim may
//                  delete-and-fail  removes the file VORLAN_EXE names and exits with status 1, as an
//                                   install cut short after npm took the old package away
//                  delete-folder-and-fail  the same, and the file's folder and the package folder above it
// It ends on the event as Windows' default handler would, with STATUS_CONTROL_C_EXIT; status 3 says the
// event never came, 4 that it could not be sent.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

DWORD parentId() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) { return 0; }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD self = GetCurrentProcessId(), parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self) { parent = entry.th32ParentProcessID; }
    }
    CloseHandle(snapshot);
    return parent;
}

// Wine's default handler exits with status 0; Windows' ends the process with STATUS_CONTROL_C_EXIT.
BOOL WINAPI endAsWindowsDoes(DWORD) {
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

// What the console host does for an event: start CtrlRoutine in every process on the console, which runs
// that process's handlers. Wine 8 generates only Ctrl-C, so Ctrl-Break is delivered this way there.
bool deliverAsTheConsoleDoes(DWORD event) {
    auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    DWORD ids[64];
    DWORD count = GetConsoleProcessList(ids, 64);
    if (!routine || count == 0 || count > 64) { return false; }
    for (DWORD i = 0; i < count; ++i) {
        HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, ids[i]);
        if (!process) { return false; }
        HANDLE thread = CreateRemoteThread(
            process, nullptr, 0, routine, reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
        CloseHandle(process);
        if (!thread) { return false; }
        CloseHandle(thread);
    }
    return true;
}

void mark(const char* text) {
    const wchar_t* file = _wgetenv(L"FAKE_NPM_MARK");
    HANDLE h =
        file ? CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr) : INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE) { return; }
    DWORD written = 0;
    WriteFile(h, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(h);
}

DWORD WINAPI giveUp(void*) {
    Sleep(20000);
    mark("blocked");
    ExitProcess(3);
}

// Writes until the pipe has no reader left.
void writeUntilClosed(DWORD stream) {
    static const std::string chunk(4096, 'x');
    DWORD written = 0;
    while (
        WriteFile(GetStdHandle(stream), chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr)) {}
}

}  // namespace

int wmain() {
    const char* mode = std::getenv("FAKE_NPM_MODE");
    std::string how = mode ? mode : "";
    SetConsoleCtrlHandler(endAsWindowsDoes, TRUE);
    if (how == "ctrl-c") {
        if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) { return 4; }
    } else if (how == "ctrl-c-exit") {
        if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) { return 4; }
        ExitProcess(STATUS_CONTROL_C_EXIT);
    } else if (how == "ctrl-break") {
        if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) && !deliverAsTheConsoleDoes(CTRL_BREAK_EVENT)) {
            return 4;
        }
    } else if (how == "answer-and-leave") {
        wchar_t self[MAX_PATH];
        if (!GetModuleFileNameW(nullptr, self, MAX_PATH) ||
            !SetEnvironmentVariableW(L"FAKE_NPM_MODE", L"hold")) {
            return 4;
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION process{};
        std::wstring commandLine = L"npm hold";
        if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                            &process)) {
            return 4;
        }
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "0.0.8\r\n", 7, &written, nullptr);
        return 0;
    } else if (how == "hold") {
        Sleep(45000);
        return 0;
    } else if (how == "delete-and-fail" || how == "delete-folder-and-fail") {
        const wchar_t* exe = _wgetenv(L"VORLAN_EXE");
        if (!exe || !DeleteFileW(exe)) { return 4; }
        if (how == "delete-folder-and-fail") {
            std::wstring bin(exe);
            bin.erase(bin.find_last_of(L'\\'));
            std::wstring package = bin.substr(0, bin.find_last_of(L'\\'));
            if (!RemoveDirectoryW(bin.c_str()) || !RemoveDirectoryW(package.c_str())) { return 4; }
        }
        return 1;
    } else if (how == "kill-parent" || how == "kill-parent-then-write") {
        HANDLE parent = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, parentId());
        if (!parent || !TerminateProcess(parent, 9)) { return 4; }
        WaitForSingleObject(parent, INFINITE);
        CloseHandle(parent);
        if (how == "kill-parent-then-write") {
            HANDLE watchdog = CreateThread(nullptr, 0, giveUp, nullptr, 0, nullptr);
            if (!watchdog) { return 4; }
            writeUntilClosed(STD_OUTPUT_HANDLE);
            writeUntilClosed(STD_ERROR_HANDLE);
            mark("closed");
        }
        return 0;
    } else {
        return 5;
    }
    Sleep(20000);
    return 3;
}
