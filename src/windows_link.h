// Whether a Windows link that a write meets cannot be followed, from what the system reported of it, pure.
#pragma once

#include <cstdint>

namespace vorlan {

// The Windows values the rule reads, as the system reports them.
constexpr std::uint32_t kWindowsReparsePoint = 0x400;      // FILE_ATTRIBUTE_REPARSE_POINT
constexpr std::uint32_t kWindowsFileNotFound = 2;          // ERROR_FILE_NOT_FOUND
constexpr std::uint32_t kWindowsPathNotFound = 3;          // ERROR_PATH_NOT_FOUND
constexpr std::uint32_t kWindowsCannotResolveName = 1921;  // ERROR_CANT_RESOLVE_FILENAME, a loop of links

// What the system said of a path: whether its directory lists an entry there and with which attributes,
// and the error with which opening it, links followed, failed.
struct WindowsPathReport {
    bool listed = false;
    std::uint32_t listedAttributes = 0;
    std::uint32_t openError = 0;
};

// Whether a link listed in its directory (a symbolic link or a junction) could not be opened followed.
// - Any reason counts: leading nowhere, a loop, access denied, held open, a network or a drive not there.
//   Writing at the link's own path would put a plain file in place of the user's link, where POSIX refuses
//   any link whose target cannot be resolved.
// - A plain file listed there after a failed open is one another writer's rename put in place meanwhile,
//   written over like any other.
bool isWindowsLinkThatFailedToOpen(const WindowsPathReport& report);

}  // namespace vorlan
