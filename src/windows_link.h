#pragma once

// Whether a Windows link that a write meets leads nowhere, from what the system reported of it, pure.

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

// A link to nothing: listed in its directory as a link (a symbolic link or a junction), yet not found, or
// going round in a loop, when followed. Writing there would put a file in place of the link, which POSIX
// refuses for a link that leads nowhere. A plain file listed there after a failed open is one another
// writer's rename put in place meanwhile, written over like any other.
bool isDanglingWindowsLink(const WindowsPathReport& report);

}  // namespace vorlan
