// Windows implementation of process.h (64-bit, Windows 10 and later).
#include <windows.h>

#include <cwchar>
#include <string>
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

// A pipe for one of a child's output streams: the child's writing end is inheritable, the reading end,
// which is not, reads with overlapped calls so that a read can be waited for beside the child and given up.
// Anonymous pipes cannot: a named pipe of this process's own, one instance, takes their place.
bool makeOutputPipe(HANDLE& read, HANDLE& write, SECURITY_ATTRIBUTES& inherit) {
    static LONG count = 0;
    std::wstring name = L"\\\\.\\pipe\\vorlan-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(InterlockedIncrement(&count));
    read = CreateNamedPipeW(name.c_str(),
                            PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                            0, 65536, 0, nullptr);
    if (read == INVALID_HANDLE_VALUE) {
        read = nullptr;
        return false;
    }
    write = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    if (write == INVALID_HANDLE_VALUE) {
        write = nullptr;
        return false;
    }
    return true;
}

// One output pipe read to its sink, a read at a time.
struct PipeReader {
    HANDLE pipe = nullptr;
    std::string* sink = nullptr;
    std::size_t limit = 0;  // what is kept of the stream at most; 0: all
    OVERLAPPED overlapped{};
    char buffer[16384];
    bool open = true;  // a read is pending, or the next is to be started

    void keep(DWORD n) {
        std::size_t room = limit == 0 ? n : limit - (limit < sink->size() ? limit : sink->size());
        sink->append(buffer, n < room ? n : room);
    }

    // Starts reads until one has to wait; a pipe whose writers have all gone is closed.
    void start() {
        for (;;) {
            DWORD n = 0;
            ResetEvent(overlapped.hEvent);
            if (ReadFile(pipe, buffer, sizeof buffer, nullptr, &overlapped)) {
                if (!GetOverlappedResult(pipe, &overlapped, &n, FALSE)) { break; }
                keep(n);
                continue;
            }
            if (GetLastError() == ERROR_IO_PENDING) { return; }
            break;
        }
        open = false;
    }
    // The pending read has completed: takes what it read and starts the next.
    void completed() {
        DWORD n = 0;
        if (!GetOverlappedResult(pipe, &overlapped, &n, FALSE)) {
            open = false;
            return;
        }
        keep(n);
        start();
    }
    // Takes what the pipe holds now and reads no more: the pending read is given up (or has completed
    // meanwhile), then what the pipe still holds is read, which completes at once.
    void finish() {
        if (!open) { return; }
        DWORD n = 0;
        CancelIoEx(pipe, &overlapped);
        if (GetOverlappedResult(pipe, &overlapped, &n, TRUE)) { keep(n); }
        DWORD held = 0;
        while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &held, nullptr) && held > 0) {
            ResetEvent(overlapped.hEvent);
            DWORD want = held < sizeof buffer ? held : static_cast<DWORD>(sizeof buffer);
            if (!ReadFile(pipe, buffer, want, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING) {
                break;
            }
            if (!GetOverlappedResult(pipe, &overlapped, &n, TRUE) || n == 0) { break; }
            keep(n);
        }
        open = false;
    }
};

// Reads both pipes until each reaches its end, so a child writing much to either never blocks. Should the
// child end while a process it started keeps a pipe open (an update notifier, a version manager's shim),
// what the pipes hold then is taken and no more: what that process writes later is not the child's, and it
// must not keep the caller waiting.
// A reading end that cannot be read is closed, so that the child's writes to it fail instead of waiting.
// With a time limit, a child still running when it expires is killed, and `timedOut` set.
void drain(HANDLE process, HANDLE& outRead, HANDLE& errRead, const ChildOptions& options,
           ChildResult& result) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(options.timeLimitMs);
    PipeReader readers[2];
    readers[0].pipe = outRead, readers[0].sink = &result.out;
    readers[1].pipe = errRead, readers[1].sink = &result.err;
    for (PipeReader& r : readers) { r.limit = options.outputLimit; }
    HANDLE* ends[2] = {&outRead, &errRead};
    for (int i = 0; i < 2; ++i) {
        readers[i].overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (readers[i].overlapped.hEvent == nullptr) {
            readers[i].open = false;
            CloseHandle(*ends[i]);
            *ends[i] = nullptr;
        }
    }
    for (PipeReader& r : readers) {
        if (r.open) { r.start(); }
    }
    for (;;) {
        HANDLE waited[3];
        PipeReader* waiting[2];
        DWORD count = 0;
        for (PipeReader& r : readers) {
            if (r.open) { waiting[count] = &r, waited[count++] = r.overlapped.hEvent; }
        }
        // A child that closed its output is still waited for within the time limit.
        if (count == 0 && (options.timeLimitMs == 0 || result.timedOut)) { break; }
        waited[count] = process;
        DWORD wait = INFINITE;
        if (options.timeLimitMs > 0 && !result.timedOut) {
            ULONGLONG now = GetTickCount64();
            wait = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        }
        DWORD which = WaitForMultipleObjects(count + 1, waited, FALSE, wait);
        if (which >= WAIT_OBJECT_0 && which < WAIT_OBJECT_0 + count) {
            waiting[which - WAIT_OBJECT_0]->completed();
            continue;
        }
        if (which == WAIT_TIMEOUT) {
            // Its end then signals the process, and what it wrote is taken below.
            TerminateProcess(process, 1);
            result.timedOut = true;
            continue;
        }
        // The child has ended, or nothing can be waited for: no more comes that is the child's.
        for (PipeReader& r : readers) { r.finish(); }
        break;
    }
    for (PipeReader& r : readers) {
        if (r.overlapped.hEvent != nullptr) { CloseHandle(r.overlapped.hEvent); }
    }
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
    bool opened = makeOutputPipe(handles.outRead, handles.out, inherit) &&
                  makeOutputPipe(handles.errRead, handles.err, inherit);
    return opened ? Error() : startFailure(options);
}

}  // namespace

void refuseCoreDumps() {}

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

// The path a batch file is started by. cmd.exe, which runs it, may put a value in place of %NAME% in its
// command line, path included, and would then look for another file: the short path may hold no such
// text; where it still does, the start fails and says why.
Error batchPath(const ChildOptions& options, std::string& path) {
    path = options.program;
    if (!isBatchFile(path)) { return {}; }
    if (cmdVariableName(path).empty()) { return {}; }
    std::wstring wide = toWide(path), shortPath(MAX_PATH, L'\0');
    DWORD n;
    while ((n = GetShortPathNameW(wide.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()))) >
           shortPath.size()) {
        shortPath.resize(n);
    }
    if (n != 0) { path = toUtf8(shortPath.substr(0, n)); }
    if (std::string name = cmdVariableName(path); !name.empty()) {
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
            drain(process.hProcess, handles.outRead, handles.errRead, options, result);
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
