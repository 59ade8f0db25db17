#pragma once

// The operating-system operations the units need. platform_posix.cpp and platform_windows.cpp implement
// them; nothing outside those two files knows which system it runs on. Texts are UTF-8 throughout.
// Operations that can fail return an Error whose text has the form "<op> <path>: <message>".

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "platform_rules.h"

namespace vorlan {

extern const Os kNativeOs;
// The machine this program is built for where programs are ELF files (Linux); other elsewhere.
extern const Machine kElfMachine;

// Puts back, at the start, what a parent may hand over that would hide how children end: on POSIX a
// SIGCHLD set to be ignored, under which the system reaps every child itself and its status is lost (the
// children then get the default too). Nothing to do on Windows.
void resetInheritedSignals();

// Environment, in the platform's order, each entry "NAME=value".
std::vector<std::string> environmentEntries();
std::optional<std::string> getEnv(const std::string& name);
// The current user's home directory, or "" when the platform cannot tell.
std::string homeDir();

// Files.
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
struct DirEntry {
    std::string name;
    bool isDirectory;  // a symbolic link or junction is not a directory here
};
// Replaces the file's content all at once: a new file beside it, mode 0600 (0755 for a program on POSIX),
// flushed, then renamed over it, so a failure or a concurrent writer never leaves it empty, truncated,
// mixed or, for a program, not yet runnable. A symbolic link at the path is
// written through: the file it leads to is replaced, beside itself, and the link stays; a link that leads
// nowhere fails. A program instead replaces the entry at the path itself, a link included, as a package
// manager's install does: the file a link leads to is never written. On Windows the existing file's own
// spelling of the name is kept.
enum class FileMode { kOwnerOnly, kProgram };
Error writeFileAtomic(const std::string& path, std::string_view content,
                      FileMode mode = FileMode::kOwnerOnly);
// On Windows a read-only file is removed too.
Error removeFile(const std::string& path);
// Entries in no particular order.
Error listDirectory(const std::string& path, std::vector<DirEntry>& entries);

// Child processes.
Error findExecutable(const std::string& name, std::string& path);

struct ChildOptions {
    std::string program{};                          // full path as found
    std::vector<std::string> args{};                // the command line, starting with the program's word
    std::optional<std::vector<std::string>> env{};  // normalised by the caller; nullopt: inherit
    bool nullInput = false;                         // stdin from the null device instead of ours
    bool captureOutput = false;                     // stdout and stderr into pipes, both drained
    bool ignoreInterrupts = false;                  // survive the console interrupt meant for the child,
                                                    // also once it has ended
};
struct ChildResult {
    std::string out, err;     // captured output
    std::string exitFailure;  // "" on exit status 0, else "exit status N", "signal: ..." or, when the
                              // child's end could not be learnt, "wait: ..."
};
// Starts the child and waits for it without a time limit. Returns a start failure, or none once it ran.
Error runChild(const ChildOptions& options, ChildResult& result);

// Runs `replace`, which may put a new file in place of this very program, and returns what it returns.
// Windows refuses to delete or overwrite a running program's file but lets it be renamed, so there, when
// the program lives in npm's package layout (node_modules\<package>\bin\<file>), its file is first moved
// into node_modules\.vorlan-old, outside the package folder that npm replaces, and a copy of it is put at
// its name, so that the command exists at every moment. The original returns to its name afterwards if
// `replace` left that copy as it was, or failed and left no file there (its folder is made again). Copies
// left aside by earlier runs are removed first; one still running stays. Elsewhere nothing is locked and
// `replace` simply runs.
Error runReplacingSelf(const std::function<Error()>& replace);

}  // namespace vorlan
