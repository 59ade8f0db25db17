// Windows implementation of process.h (64-bit, Windows 10 and later).
#include <windows.h>

#include <cwchar>
#include <functional>
#include <thread>
#include <vector>

#include "exe_search.h"
#include "exit_status.h"
#include "process.h"
#include "windows_command_line.h"
#include "windows_system.h"

namespace vorlan {

const Os kNativeOs = Os::kWindows;
const Machine kElfMachine = Machine::kOther;

namespace {

bool isFile(const std::string& path) {
    DWORD attributes = GetFileAttributesW(toWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool sameFile(const std::string& a, const std::string& b) {
    auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE h =
            CreateFileW(toWide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) { return false; }
        bool ok = GetFileInformationByHandle(h, &info);
        CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION x, y;
    return identity(a, x) && identity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

// A copy of one of this process's standard handles that a child inherits, or none where this process has
// none. A standard handle that cannot be copied (a parent may hand over a value that is no handle here) is
// one the child goes without, as with none at all: the child can run without it.
void inheritableCopy(DWORD stream, HANDLE& copy) {
    copy = nullptr;
    HANDLE handle = GetStdHandle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) { return; }
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
        copy = nullptr;
    }
}

void closeAll(std::initializer_list<HANDLE> handles) {
    for (HANDLE h : handles) {
        if (h != nullptr && h != INVALID_HANDLE_VALUE) { CloseHandle(h); }
    }
}

void readAll(HANDLE pipe, std::string& sink) {
    char buffer[16384];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) { sink.append(buffer, n); }
}

// The child gets the same console event and decides for itself; this process only keeps waiting.
BOOL WINAPI ignoreInterrupt(DWORD type) {
    return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
}

// A child's standard handles, and the reading ends of its output pipes, which it does not inherit.
struct ChildHandles {
    HANDLE in = nullptr, out = nullptr, err = nullptr, outRead = nullptr, errRead = nullptr;
};

// Every start failure says the same: the program and the system's reason for the call that just failed.
Error startFailure(const ChildOptions& options) {
    return systemError("fork/exec", options.program, GetLastError());
}

// Opens what the child's standard handles are to be. What was opened, also on a failure, is left in
// `handles` to be closed.
Error openChildHandles(const ChildOptions& options, ChildHandles& handles) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (options.nullInput) {
        HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr);
        if (in == INVALID_HANDLE_VALUE) { return startFailure(options); }
        handles.in = in;
    } else {
        inheritableCopy(STD_INPUT_HANDLE, handles.in);
    }
    if (!options.captureOutput) {
        inheritableCopy(STD_OUTPUT_HANDLE, handles.out);
        inheritableCopy(STD_ERROR_HANDLE, handles.err);
        return {};
    }
    bool opened = CreatePipe(&handles.outRead, &handles.out, &inherit, 0) &&
                  CreatePipe(&handles.errRead, &handles.err, &inherit, 0) &&
                  SetHandleInformation(handles.outRead, HANDLE_FLAG_INHERIT, 0) &&
                  SetHandleInformation(handles.errRead, HANDLE_FLAG_INHERIT, 0);
    return opened ? Error() : startFailure(options);
}

}  // namespace

void resetInheritedSignals() {}

std::vector<std::string> environmentEntries() {
    std::vector<std::string> entries;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) { return entries; }
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) { entries.push_back(toUtf8(p)); }
    FreeEnvironmentStringsW(block);
    return entries;
}

std::optional<std::string> getEnv(const std::string& name) {
    std::wstring wideName = toWide(name);
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) { return std::nullopt; }
        if (n < value.size()) {
            value.resize(n);
            return toUtf8(value);
        }
        value.resize(n);
    }
}

std::string systemRoot() {
    if (std::optional<std::string> own = getEnv("SYSTEMROOT")) { return *own; }
    std::wstring folder(MAX_PATH, L'\0');
    UINT n = GetSystemWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (n > folder.size()) {
        folder.resize(n);
        n = GetSystemWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    }
    return n == 0 || n > folder.size() ? "" : toUtf8(folder.substr(0, n));
}

std::string homeDir() {
    return getEnv("USERPROFILE").value_or("");
}

Error findExecutable(const std::string& name, std::string& path) {
    bool searchCurrentDir = !getEnv("NoDefaultCurrentDirectoryInExePath").has_value();
    return searchExecutable(Os::kWindows, name, getEnv("PATH"), getEnv("PATHEXT"), searchCurrentDir,
                            SearchFs{isFile, sameFile}, path);
}

namespace {

// The path a batch file is started by. cmd.exe, which runs it, puts a variable's value in place of
// %NAME% in its command line, path included, and would then look for another file: the short path may
// hold no such text; where it still does, the start fails and says why.
Error batchPath(const ChildOptions& options, std::string& path) {
    path = options.program;
    if (!isBatchFile(path)) { return {}; }
    const std::vector<std::string> env = options.env ? *options.env : environmentEntries();
    if (cmdExpandedVariable(path, env).empty()) { return {}; }
    std::wstring wide = toWide(path), shortPath(MAX_PATH, L'\0');
    DWORD n;
    while ((n = GetShortPathNameW(wide.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()))) >
           shortPath.size()) {
        shortPath.resize(n);
    }
    if (n != 0) { path = toUtf8(shortPath.substr(0, n)); }
    if (std::string name = cmdExpandedVariable(path, env); !name.empty()) {
        return "fork/exec " + options.program + ": cmd.exe would read %" + name +
               "% in this path as the variable's value; rename the folder";
    }
    return {};
}

}  // namespace

Error runChild(const ChildOptions& options, ChildResult& result) {
    result = {};
    std::string programPath;
    if (Error error = batchPath(options, programPath)) { return error; }
    // The program's own word is the path it is started by, also when that is its short path.
    std::wstring commandLine = windowsProgramArg(
        toWide(options.args.empty() || options.args[0] == options.program ? programPath : options.args[0]));
    for (std::size_t i = 1; i < options.args.size(); ++i) {
        appendWindowsArg(commandLine, toWide(options.args[i]));
    }

    std::wstring envBlock;
    if (options.env) {
        for (const std::string& entry : *options.env) {
            envBlock += toWide(entry);
            envBlock += L'\0';
        }
        if (options.env->empty()) { envBlock += L'\0'; }
        envBlock += L'\0';
    }

    ChildHandles handles;
    PROCESS_INFORMATION process{};
    Error error = openChildHandles(options, handles);  // a start that failed
    if (!error && options.ignoreInterrupts && !SetConsoleCtrlHandler(ignoreInterrupt, TRUE)) {
        error = startFailure(options);
    }
    if (!error) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        std::wstring program = toWide(programPath);
        startup.hStdInput = handles.in;
        startup.hStdOutput = handles.out;
        startup.hStdError = handles.err;
        if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                            CREATE_UNICODE_ENVIRONMENT, options.env ? envBlock.data() : nullptr, nullptr,
                            &startup, &process)) {
            error = startFailure(options);
        }
    }
    closeAll({handles.in, handles.out, handles.err});

    if (!error) {
        if (options.captureOutput) {
            std::thread errReader(readAll, handles.errRead, std::ref(result.err));
            readAll(handles.outRead, result.out);
            errReader.join();
        }
        // A status never learnt is no success.
        DWORD code = 0;
        if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process.hProcess, &code)) {
            result.exitFailure = "wait: " + systemMessage(GetLastError());
        } else if (code != 0) {
            result.exitFailure = describeExitCode(Os::kWindows, code);
            // What a console program ends with when Ctrl-C, Ctrl-Break or a closed console ends it.
            if (options.ignoreInterrupts && code == STATUS_CONTROL_C_EXIT) { result.interrupt = 1; }
        }
        closeAll({process.hProcess, process.hThread});
    }
    closeAll({handles.outRead, handles.errRead});
    // The handler stays: the console hands each process its share of an event on a thread of its own, so
    // ours may come after the child has already ended of it, and must not end the program then.
    return error;
}

void endByInterrupt(int) {
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace vorlan
