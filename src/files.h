// Files and folders: made, read whole, replaced all at once, removed, listed.
#pragma once

// files_posix.cpp and files_windows.cpp implement them. Paths and names are UTF-8.
// Operations that can fail return an Error whose text has the form "<op> <path>: <message>".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace vorlan {

Error makeDirs(const std::string& path);  // the whole tree, mode 0700
// Reads a regular file whole, following links. Anything else (a FIFO, a device, a directory) is refused
// without waiting for a writer or reading from it, and so is a file longer than `limit` bytes.
Error readFile(const std::string& path, std::string& content, std::size_t limit);
// The limit for a program read whole (the update's copies of this one): far more than it will ever need,
// and little enough to hold in memory.
constexpr std::size_t kProgramFileLimit = 64 * 1024 * 1024;
// Missing only when the system says it does not exist; kNotAFile for one that, links followed, is no
// regular file (a FIFO, a device, a directory) or is a link that leads nowhere.
enum class FileState { kPresent, kMissing, kUnknown, kNotAFile };
FileState fileState(const std::string& path);
// Whether the last part of `path` reaches an entry that its directory lists under another name, letter
// case aside: on Windows the 8.3 short name VERYLO~1.KEY reaches verylonggroupname.key. False when
// nothing is there, and always on POSIX.
bool namesAnotherEntry(const std::string& path);
struct DirEntry {
    std::string name;
    bool isDirectory;  // a symbolic link or junction is not a directory here
};
// Replaces the file's content with `content` all at once.
// - The content goes into a new file beside it, mode 0600 (0755 for a program on POSIX), which is flushed
//   and then renamed over it: a failure or a concurrent writer never leaves the file empty, truncated,
//   mixed or, for a program, not yet runnable.
// - A symbolic link at the path is written through: the file it leads to is replaced, beside itself, and
//   the link stays. A link that leads nowhere fails, and on POSIX so does one to a device or a FIFO.
// - A program (FileMode::kProgram) replaces the entry at the path itself, a link included, as a package
//   manager's install does: the file a link leads to is never written.
// - The write first removes the temporary files that killed writes left in that folder, once they are
//   kLeftoverAgeSeconds old.
// - On Windows a read-only, hidden or system file is refused, as a write in place refuses it, and the
//   existing file's own spelling of the name is kept.
enum class FileMode { kOwnerOnly, kProgram };
Error writeFileAtomic(const std::string& path, std::string_view content,
                      FileMode mode = FileMode::kOwnerOnly);
// On Windows a read-only file is removed too.
Error removeFile(const std::string& path);
// Entries in no particular order.
Error listDirectory(const std::string& path, std::vector<DirEntry>& entries);

}  // namespace vorlan
