// Paths by each system's rules, from the text alone: nothing here touches the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os.h"

namespace vorlan {

// Joins the non-empty parts with the platform's separator and cleans the result by the text alone:
// "." parts vanish, ".." removes the part before it, separators are not doubled, and on Windows forward
// slashes become backslashes. An all-empty join gives "".
std::string joinPath(Os os, const std::vector<std::string>& parts);
std::string cleanPath(Os os, std::string_view path);
bool isAbsolutePath(Os os, std::string_view path);
// The directory part of `path` as written: "." when there is none, the root itself for a file at the root
// ("/", "C:\\"), and a bare drive for "C:x".
std::string parentDir(Os os, std::string_view path);
// Where a write that replaces `target` puts the new content first: in the target's own directory, so that
// the rename stays on one file system, under a name taken from the process, a count of this process's
// tries and the clock. The name is short whatever the target's, so a group name near the file-name limit
// still fits, and has no ".key" ending, so a leftover is never listed as a group.
std::string temporaryFileBeside(Os os, std::string_view target, unsigned long long process,
                                unsigned long long count, unsigned long long clock);
// The process of a file name that temporaryFileBeside gives (".vorlan-<process>-<count>-<clock>.tmp",
// decimal numbers), so that a write can remove what one killed before its rename left; nullopt for every
// other name.
std::optional<unsigned long long> temporaryFileProcess(std::string_view name);
// How old such a file must be, in seconds since its last write, before a write removes it as left by a
// kill: a process number alone is not enough, since the writer may run where this program cannot see its
// processes (another PID namespace, another host sharing the folder) and its write takes a moment only.
constexpr long long kLeftoverAgeSeconds = 10 * 60;

}  // namespace vorlan
