// Windows implementation of self_replace.h (64-bit, Windows 10 and later).
#include <windows.h>

#include <string>
#include <string_view>

#include "files.h"
#include "installed_command.h"
#include "self_replace.h"
#include "windows_system.h"

namespace vorlan {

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

Error runReplacingSelf(const std::function<Error()>& replace, const std::function<Error()>& check,
                       const std::string& repair) {
    const std::wstring self = ownPath();
    const std::wstring folder = self.empty() ? std::wstring() : asideFolder(self);
    if (folder.empty()) {
        if (Error error = replace()) { return error; }
        return check();
    }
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
    // What npm left may not run (an antivirus quarantined it, the download was cut): the original, which
    // did, takes its place again.
    if (!error) { error = check(); }
    // After a failure, whatever npm left at the name (nothing, its folder gone too, an empty folder, a
    // program cut short) gives way to the original, which ran. After a success it returns only where npm
    // left the copy as it was: an update that installed elsewhere.
    const bool failed = bool(error);
    if (failed && moved && fileState(toUtf8(self)) == FileState::kMissing) {
        // Where the folder cannot be made again, the move back below fails and says so.
        (void)makeDirs(toUtf8(self.substr(0, self.find_last_of(L"\\/"))));
    }
    if (failed && moved) { RemoveDirectoryW(self.c_str()); }  // only an empty one
    if (moved && (failed || !copied || sameContent(self, aside))) {
        DWORD replaceName = copied || failed ? MOVEFILE_REPLACE_EXISTING : 0;
        // A program that has just ended may hold its image a little longer (a crash being reported).
        bool back = MoveFileExW(aside.c_str(), self.c_str(), replaceName);
        for (int attempt = 1; failed && !back && attempt < 20; ++attempt) {
            Sleep(100);
            back = MoveFileExW(aside.c_str(), self.c_str(), replaceName);
        }
        if (back) {
            RemoveDirectoryW(folder.c_str());
        } else if (failed) {
            error = withRepair(error, repair).text() + "; the old program is at " + toUtf8(aside);
        }
    }
    return error;
}

}  // namespace vorlan
