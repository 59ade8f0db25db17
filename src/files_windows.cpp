// Windows implementation of files.h (64-bit, Windows 10 and later).
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "file_rules.h"
#include "files.h"
#include "paths.h"
#include "windows_link.h"
#include "windows_system.h"

namespace vorlan {

static_assert(kWindowsReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT &&
              kWindowsFileNotFound == ERROR_FILE_NOT_FOUND && kWindowsPathNotFound == ERROR_PATH_NOT_FOUND &&
              kWindowsCannotResolveName == ERROR_CANT_RESOLVE_FILENAME);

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
        error = tooLargeToRead(path, limit);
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
            error = tooLargeToRead(path, limit);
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

bool namesAnotherEntry(const std::string& path) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(toWide(path).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) { return false; }
    FindClose(find);
    std::wstring wide = toWide(path);
    std::size_t slash = wide.find_last_of(L"\\/");
    std::wstring_view asked = std::wstring_view(wide).substr(slash == std::wstring::npos ? 0 : slash + 1);
    // The file system's own comparison: a name in other letter case is the same entry's name.
    return CompareStringOrdinal(asked.data(), static_cast<int>(asked.size()), data.cFileName, -1, TRUE) !=
           CSTR_EQUAL;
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
// stored. Fails, with the system's reason, when a link there cannot be followed.
Error writeTarget(const std::string& path, std::string& target) {
    std::wstring wide = toWide(path);
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW(wide.c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) { FindClose(find); }
        // Wine cannot make Windows links: the rule is tested on what the system reports.
        WindowsPathReport report{.listed = find != INVALID_HANDLE_VALUE,
                                 .listedAttributes = find != INVALID_HANDLE_VALUE ? data.dwFileAttributes : 0,
                                 .openError = code};
        if (isWindowsLinkThatFailedToOpen(report)) { return systemError("open", path, code); }
        target = storedSpelling(path);
        return {};
    }
    std::wstring resolved(MAX_PATH, L'\0');
    DWORD n;
    while ((n = GetFinalPathNameByHandleW(h, resolved.data(), static_cast<DWORD>(resolved.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)) >= resolved.size()) {
        resolved.resize(n);
    }
    CloseHandle(h);
    if (n == 0) {
        target = storedSpelling(path);  // a volume without a drive letter or share name
        return {};
    }
    resolved.resize(n);
    if (resolved.starts_with(L"\\\\?\\UNC\\")) {
        resolved.erase(2, 6);  // \\?\UNC\host\share... is \\host\share...
    } else if (resolved.starts_with(L"\\\\?\\")) {
        resolved.erase(0, 4);
    }
    target = toUtf8(resolved);
    return {};
}
// Whether the process of that number runs: one that cannot be asked (another user's) does.
bool processRuns(DWORD id) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!h) { return GetLastError() != ERROR_INVALID_PARAMETER; }
    DWORD code = 0;
    bool runs = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return runs;
}

// Temporary files of this program's naming in `dir` whose process is gone and which are old: left by a
// write that ended before its rename (Ctrl-C or a closed console ends the program at once here). Another
// run's write in progress keeps its own; nothing else is touched, and neither is a link or a folder.
void removeLeftovers(const std::string& dir) {
    std::vector<DirEntry> entries;
    if (listDirectory(dir, entries)) { return; }
    FILETIME clock;
    GetSystemTimeAsFileTime(&clock);
    ULARGE_INTEGER now{};
    now.LowPart = clock.dwLowDateTime;
    now.HighPart = clock.dwHighDateTime;
    for (const DirEntry& entry : entries) {
        std::optional<unsigned long long> process = temporaryFileProcess(entry.name);
        if (!process) { continue; }
        // This program writes one file at a time: a file of its own number is an earlier process's.
        bool gone = *process == GetCurrentProcessId() || *process > 0xffffffffULL ||
                    !processRuns(static_cast<DWORD>(*process));
        std::wstring path = toWide(joinPath(Os::kWindows, {dir, entry.name}));
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!gone || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) { continue; }
        ULARGE_INTEGER written{};
        written.LowPart = data.ftLastWriteTime.dwLowDateTime;
        written.HighPart = data.ftLastWriteTime.dwHighDateTime;
        // File times count 100 ns.
        bool old =
            written.QuadPart + static_cast<ULONGLONG>(kLeftoverAgeSeconds) * 10000000ULL < now.QuadPart;
        if (old && !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
            DeleteFileW(path.c_str());
        }
    }
}

}  // namespace

// Windows has no mode bits to set: the new file takes its folder's permissions either way.
Error writeFileAtomic(const std::string& path, std::string_view content, FileMode) {
    std::string target;
    if (Error error = writeTarget(path, target)) { return error; }
    DWORD attributes = GetFileAttributesW(toWide(target).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) { return "open " + path + ": is a directory"; }
        // Renaming over these would succeed; writing in place refuses them, and so does this.
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) {
            return systemError("open", path, ERROR_ACCESS_DENIED);
        }
    }
    removeLeftovers(parentDir(Os::kWindows, target));
    static unsigned counter = 0;
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD code = 0;
    const std::wstring temp = toWide(makeTemporaryBeside(
        Os::kWindows, target, GetCurrentProcessId(), counter, [] { return GetTickCount64(); },
        [&](const std::string& name) {
            h = CreateFileW(toWide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
            code = GetLastError();
            if (h != INVALID_HANDLE_VALUE) { return TempTry::kMade; }
            return code == ERROR_FILE_EXISTS ? TempTry::kNameTaken : TempTry::kFailed;
        }));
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

}  // namespace vorlan
