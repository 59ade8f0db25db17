// Stands in for npm.exe in the Windows update cases, ending the update the ways a user or the system can:
//   FAKE_NPM_MODE  ctrl-c      a Ctrl-C to every process on the console, as typed at the keyboard
//                  ctrl-break  the same with Ctrl-Break
//                  kill-parent its parent (the updating program) is killed, as by Task Manager
// After the event it waits a while for its own default handler to end it; exit status 3 says the event
// never came.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdlib>
#include <string>

namespace {

DWORD parentId() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD self = GetCurrentProcessId(), parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
    }
    CloseHandle(snapshot);
    return parent;
}

}  // namespace

int wmain() {
    const char* mode = std::getenv("FAKE_NPM_MODE");
    std::string how = mode ? mode : "";
    if (how == "ctrl-c" || how == "ctrl-break") {
        if (!GenerateConsoleCtrlEvent(how == "ctrl-c" ? CTRL_C_EVENT : CTRL_BREAK_EVENT, 0)) return 4;
    } else if (how == "kill-parent") {
        HANDLE parent = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, parentId());
        if (!parent || !TerminateProcess(parent, 9)) return 4;
        WaitForSingleObject(parent, INFINITE);
        CloseHandle(parent);
        return 0;
    } else {
        return 5;
    }
    Sleep(20000);
    return 3;
}
