// POSIX implementation of self_replace.h (Linux and macOS).
#include <unistd.h>

#include <string>

#include "files.h"
#include "installed_command.h"
#include "self_replace.h"

namespace vorlan {

namespace {
// This program's file as the system names it, or "" where it cannot tell (no /proc).
std::string ownPath() {
    std::string path(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) { return ""; }
    path.resize(static_cast<std::size_t>(n));
    return path;
}
}  // namespace

// A running program's file may be replaced or removed here; the process keeps its own copy, and nothing is
// set aside that could be put back.
Error runReplacingSelf(const std::function<Error()>& replace, const std::function<Error()>& check,
                       const std::string& repair) {
    const std::string self = ownPath();
    std::string before;
    const bool known = !self.empty() && !readFile(self, before, kProgramFileLimit);
    if (Error error = replace()) {
        std::string after;
        if (known && (readFile(self, after, kProgramFileLimit) || after != before)) {
            return withRepair(error, repair);
        }
        return error;
    }
    return check();
}

}  // namespace vorlan
