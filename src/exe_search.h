// Finding a program on PATH as each system does, over a file system the caller hands in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "os.h"

namespace vorlan {

// What the executable search sees of the file system.
struct SearchFs {
    std::function<bool(const std::string& path)> isExecutableFile;  // exists, not a directory, runnable
    std::function<bool(const std::string& a, const std::string& b)> sameFile;
};

// PATH split into directories: at ':' on POSIX, at ';' outside double quotes on Windows (quotes removed).
std::vector<std::string> splitSearchPath(Os os, std::string_view path);
// PATHEXT as lower-case extensions with a leading dot; the classic four when unset or empty.
std::vector<std::string> parsePathExt(const std::optional<std::string>& pathext);

// `searchCurrentDir` is whether Windows would probe the current directory first (no
// NoDefaultCurrentDirectoryInExePath variable). A match reached through the current directory or through
// a relative PATH entry is refused. The file found goes to `path`; a failure is the "exec: ..." text.
Error searchExecutable(Os os, const std::string& name, const std::optional<std::string>& pathVar,
                       const std::optional<std::string>& pathext, bool searchCurrentDir, const SearchFs& fs,
                       std::string& path);

}  // namespace vorlan
