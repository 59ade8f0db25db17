// Windows implementation of platform.h (64-bit, Windows 10 and later).
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform.h"
#include "text.h"
#include "win_console.h"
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
// none. False when the copy fails.
// A standard handle that cannot be copied (a parent may hand over a value that is no handle here) is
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

// Opens what the child's standard handles are to be. False when a call failed; GetLastError tells why, and
// what was opened is left in `handles` to be closed.
bool openChildHandles(const ChildOptions& options, ChildHandles& handles) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (options.nullInput) {
        HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr);
        if (in == INVALID_HANDLE_VALUE) { return false; }
        handles.in = in;
    } else {
        inheritableCopy(STD_INPUT_HANDLE, handles.in);
    }
    if (!options.captureOutput) {
        inheritableCopy(STD_OUTPUT_HANDLE, handles.out);
        inheritableCopy(STD_ERROR_HANDLE, handles.err);
        return true;
    }
    return CreatePipe(&handles.outRead, &handles.out, &inherit, 0) &&
           CreatePipe(&handles.errRead, &handles.err, &inherit, 0) &&
           SetHandleInformation(handles.outRead, HANDLE_FLAG_INHERIT, 0) &&
           SetHandleInformation(handles.errRead, HANDLE_FLAG_INHERIT, 0);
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

std::string homeDir() {
    return getEnv("USERPROFILE").value_or("");
}

Error makeDirs(const std::string& path) {
    std::wstring wide = toWide(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Error() : "mkdir " + path + ": not a directory";
    }
    std::size_t slash = path.find_last_of("\\/");
    if (slash != std::string::npos && slash > 0) {
        std::string parent = path.substr(0, slash);
        bool isRoot = parent.size() == 2 && parent[1] == ':';
        if (!isRoot) {
            if (Error error = makeDirs(parent)) { return error; }
        }
    }
    if (CreateDirectoryW(wide.c_str(), nullptr)) { return {}; }
    DWORD code = GetLastError();
    attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) { return {}; }
    return systemError("mkdir", path, code);
}

Error readFile(const std::string& path, std::string& content, std::size_t limit) {
    content.clear();
    // A directory opens only with backup semantics, and is then refused by its attributes like a device by
    // its type: neither is read.
    HANDLE h = CreateFileW(toWide(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) { return systemError("open", path, GetLastError()); }
    Error error;
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER size;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        error = "open " + path + ": a device, not a regular file";
    } else if (!GetFileInformationByHandle(h, &info) || !GetFileSizeEx(h, &size)) {
        error = systemError("read", path, GetLastError());
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = "open " + path + ": is a directory";
    } else if (static_cast<unsigned long long>(size.QuadPart) > limit) {
        error = "read " + path + ": larger than " + std::to_string(limit) + " bytes";
    }
    char buffer[16384];
    DWORD n = 0;
    while (!error) {
        if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
            error = systemError("read", path, GetLastError());
            break;
        }
        if (n == 0) { break; }
        if (content.size() + n > limit) {
            error = "read " + path + ": larger than " + std::to_string(limit) + " bytes";
            break;
        }
        content.append(buffer, n);
    }
    CloseHandle(h);
    if (error) { content.clear(); }
    return error;
}

FileState fileState(const std::string& path) {
    HANDLE h = CreateFileW(toWide(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        bool file = GetFileType(h) == FILE_TYPE_DISK && !(GetFileInformationByHandle(h, &info) &&
                                                          (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY));
        CloseHandle(h);
        return file ? FileState::kPresent : FileState::kNotAFile;
    }
    DWORD code = GetLastError();
    bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_BAD_NETPATH;
    return missing ? FileState::kMissing : FileState::kUnknown;
}

Error listDirectory(const std::string& path, std::vector<DirEntry>& entries) {
    entries.clear();
    WIN32_FIND_DATAW data;
    std::wstring pattern = toWide(joinPath(Os::kWindows, {path.empty() ? "." : path, "*"}));
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) { return systemError("open", path, GetLastError()); }
    do {
        std::string name = toUtf8(data.cFileName);
        if (name == "." || name == "..") { continue; }
        bool isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                           !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        entries.push_back({std::move(name), isDirectory});
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return {};
}

namespace {
// A rename that replaces a file other programs hold open, as on POSIX (Windows 10 1607 and later, NTFS);
// a read-only target still refuses it. The headers declare it only for later target versions.
bool renameOverOpenFile(const std::wstring& from, const std::wstring& to) {
    const auto renameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    const DWORD replaceIfExists = 0x1, posixSemantics = 0x2;
    HANDLE h = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) { return false; }
    const DWORD nameBytes = static_cast<DWORD>(to.size() * sizeof(wchar_t));
    std::vector<char> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    const DWORD flags = replaceIfExists | posixSemantics;
    std::memcpy(buffer.data(), &flags, sizeof flags);  // the Flags member that shares ReplaceIfExists' place
    info->RootDirectory = nullptr;
    info->FileNameLength = nameBytes;
    std::memcpy(info->FileName, to.c_str(), nameBytes);
    bool renamed = SetFileInformationByHandle(h, renameInfoEx, info, static_cast<DWORD>(buffer.size()));
    CloseHandle(h);
    return renamed;
}

// Whether another handle is open on the file: only then does an open that shares nothing meet a
// sharing violation. A read-only file or missing rights fail otherwise, or not at all.
bool openElsewhere(const std::wstring& path) {
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// The name the directory itself reports, so that writing Work over work.key keeps the stored spelling.
std::string storedSpelling(const std::string& path) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(toWide(path).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) { return path; }
    FindClose(find);
    return joinPath(Os::kWindows, {parentDir(Os::kWindows, path), toUtf8(data.cFileName)});
}

// The file a write replaces: the path's own file, or the one a symbolic link there leads to, spelt as
// stored. `error` is set when a link leads nowhere.
std::string writeTarget(const std::string& path, Error& error) {
    std::wstring wide = toWide(path);
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW(wide.c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) { FindClose(find); }
        // Listed in its directory as a link, yet not found when followed: a link to nothing. A plain file
        // listed there is one another writer's rename put in place meanwhile, written over like any other.
        // (Wine cannot make Windows links, so this check is not exercised by the tests.)
        bool link = find != INVALID_HANDLE_VALUE && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        if (link && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)) {
            error = systemError("open", path, code);
        }
        return storedSpelling(path);
    }
    std::wstring resolved(MAX_PATH, L'\0');
    DWORD n;
    while ((n = GetFinalPathNameByHandleW(h, resolved.data(), static_cast<DWORD>(resolved.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)) >= resolved.size()) {
        resolved.resize(n);
    }
    CloseHandle(h);
    if (n == 0) {
        return storedSpelling(path);  // a volume without a drive letter or share name
    }
    resolved.resize(n);
    if (resolved.starts_with(L"\\\\?\\UNC\\")) {
        resolved.erase(2, 6);  // \\?\UNC\host\share... is \\host\share...
    } else if (resolved.starts_with(L"\\\\?\\")) {
        resolved.erase(0, 4);
    }
    return toUtf8(resolved);
}
}  // namespace

// Windows has no mode bits to set: the new file takes its folder's permissions either way.
Error writeFileAtomic(const std::string& path, std::string_view content, FileMode) {
    Error resolveError;
    std::string target = writeTarget(path, resolveError);
    if (resolveError) { return resolveError; }
    DWORD attributes = GetFileAttributesW(toWide(target).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) { return "open " + path + ": is a directory"; }
        // Renaming over these would succeed; writing in place refuses them, and so does this.
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) {
            return systemError("open", path, ERROR_ACCESS_DENIED);
        }
    }
    static unsigned counter = 0;
    std::wstring temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD code = 0;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = toWide(
            temporaryFileBeside(Os::kWindows, target, GetCurrentProcessId(), ++counter, GetTickCount64()));
        h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        code = GetLastError();
        if (h == INVALID_HANDLE_VALUE && code != ERROR_FILE_EXISTS) { break; }
    }
    if (h == INVALID_HANDLE_VALUE) { return systemError("open", path, code); }
    Error error;
    for (std::string_view rest = content; !rest.empty() && !error;) {
        DWORD written = 0;
        if (!WriteFile(h, rest.data(), static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1 << 20)),
                       &written, nullptr)) {
            error = systemError("write", path, GetLastError());
        }
        rest.remove_prefix(written);
    }
    if (!error && !FlushFileBuffers(h)) { error = systemError("write", path, GetLastError()); }
    if (!CloseHandle(h) && !error) { error = systemError("close", path, GetLastError()); }
    if (!error) {
        std::wstring wideTarget = toWide(target);
        // Another writer or a virus scanner may hold the target for a moment. A target held open refuses
        // the classic replace as access denied, though most holders share it for deletion.
        for (int attempt = 0;; ++attempt) {
            if (MoveFileExW(temp.c_str(), wideTarget.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                break;
            }
            code = GetLastError();
            if (code == ERROR_ACCESS_DENIED && renameOverOpenFile(temp, wideTarget)) { break; }
            if (attempt < 50 && (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION)) {
                Sleep(10);
                continue;
            }
            // Say what happened rather than suggest a permissions problem. The rename is where the new
            // content takes the path, so its refusal is reported as the key file's "open", as on POSIX.
            if (code == ERROR_ACCESS_DENIED && openElsewhere(wideTarget)) { code = ERROR_SHARING_VIOLATION; }
            error = systemError("open", path, code);
            break;
        }
    }
    if (error) { DeleteFileW(temp.c_str()); }
    return error;
}

Error removeFile(const std::string& path) {
    std::wstring wide = toWide(path);
    if (DeleteFileW(wide.c_str())) { return {}; }
    DWORD code = GetLastError();
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if (DeleteFileW(wide.c_str())) { return {}; }
        code = GetLastError();
        SetFileAttributesW(wide.c_str(), attributes);
    }
    return systemError("remove", path, code);
}

Error findExecutable(const std::string& name, std::string& path) {
    bool searchCurrentDir = !getEnv("NoDefaultCurrentDirectoryInExePath").has_value();
    return searchExecutable(Os::kWindows, name, getEnv("PATH"), getEnv("PATHEXT"), searchCurrentDir,
                            SearchFs{isFile, sameFile}, path);
}

Error runChild(const ChildOptions& options, ChildResult& result) {
    result = {};
    std::wstring commandLine =
        windowsProgramArg(toWide(options.args.empty() ? options.program : options.args[0]));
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
    bool started = openChildHandles(options, handles) &&
                   (!options.ignoreInterrupts || SetConsoleCtrlHandler(ignoreInterrupt, TRUE));
    if (started) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        std::wstring program = toWide(options.program);
        startup.hStdInput = handles.in;
        startup.hStdOutput = handles.out;
        startup.hStdError = handles.err;
        started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                 CREATE_UNICODE_ENVIRONMENT, options.env ? envBlock.data() : nullptr, nullptr,
                                 &startup, &process);
    }
    DWORD startError = started ? 0 : GetLastError();
    closeAll({handles.in, handles.out, handles.err});

    Error error;
    if (!started) {
        error = systemError("fork/exec", options.program, startError);
    } else {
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
        }
        closeAll({process.hProcess, process.hThread});
    }
    closeAll({handles.outRead, handles.errRead});
    // The handler stays: the console hands each process its share of an event on a thread of its own, so
    // ours may come after the child has already ended of it, and must not end the program then.
    return error;
}

namespace {
std::wstring ownPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) { return {}; }
        if (n < path.size()) { return path.substr(0, n); }
        path.resize(path.size() * 2);
    }
}

bool sameName(std::wstring_view a, std::wstring_view b) {
    int sizeA = static_cast<int>(a.size()), sizeB = static_cast<int>(b.size());
    return CompareStringOrdinal(a.data(), sizeA, b.data(), sizeB, TRUE) == CSTR_EQUAL;
}

// node_modules\.vorlan-old for a program at node_modules\<package>\bin\<file>, else "". A dot name in
// node_modules is no package to npm, and the same volume lets the move be a mere rename.
std::wstring asideFolder(const std::wstring& self) {
    std::size_t seps[4];  // before the file, bin, the package and node_modules
    std::size_t end = self.size();
    for (std::size_t& sep : seps) {
        sep = self.find_last_of(L"\\/", end - 1);
        if (sep == std::wstring::npos || sep == 0) { return {}; }
        end = sep;
    }
    std::wstring_view path = self;
    if (!sameName(path.substr(seps[1] + 1, seps[0] - seps[1] - 1), L"bin") ||
        !sameName(path.substr(seps[3] + 1, seps[2] - seps[3] - 1), L"node_modules")) {
        return {};
    }
    return self.substr(0, seps[2]) + L"\\.vorlan-old";
}

bool sameContent(const std::wstring& a, const std::wstring& b) {
    std::string x, y;
    return !readFile(toUtf8(a), x, kProgramFileLimit) && !readFile(toUtf8(b), y, kProgramFileLimit) && x == y;
}

void removeStaleCopies(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) { return; }
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) { continue; }
        // A copy that is still running refuses, and waits for a later run.
        DeleteFileW((folder + L"\\" + data.cFileName).c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
    RemoveDirectoryW(folder.c_str());  // only succeeds when empty
}
}  // namespace

Error runReplacingSelf(const std::function<Error()>& replace) {
    const std::wstring self = ownPath();
    const std::wstring folder = self.empty() ? std::wstring() : asideFolder(self);
    if (folder.empty()) { return replace(); }
    removeStaleCopies(folder);
    const std::wstring aside = folder + L"\\vorlan-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(GetTickCount64()) + L".exe";
    // When the move fails, npm meets the lock and reports it itself.
    bool moved = (CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) &&
                 MoveFileExW(self.c_str(), aside.c_str(), 0);
    // A plain copy at the name keeps the command working whatever ends this process (a closed window, a
    // kill), and npm replaces a file that is not running.
    bool copied = moved && CopyFileW(aside.c_str(), self.c_str(), TRUE);
    Error error = replace();
    // The original goes back where npm left the name as it was: after a failed update, or one that
    // installed elsewhere. Without the copy that is a free name; with it, a file of the same bytes. A failed
    // npm may also have removed the name, its folder with it: the command must not be lost then either.
    bool freed = moved && error && fileState(toUtf8(self)) == FileState::kMissing;
    // Where the folder cannot be made again, the move back below fails and says nothing more useful.
    if (freed) { (void)makeDirs(toUtf8(self.substr(0, self.find_last_of(L"\\/")))); }
    if (moved && (!copied || freed || sameContent(self, aside)) &&
        MoveFileExW(aside.c_str(), self.c_str(), copied && !freed ? MOVEFILE_REPLACE_EXISTING : 0)) {
        RemoveDirectoryW(folder.c_str());
    }
    return error;
}

}  // namespace vorlan
