#pragma once

// Pure rules of both platforms (paths, executable search, environments, command lines, names). They do no
// I/O, so the Windows rules are tested on Linux too; the platform files apply them with the native flavour.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace vorlan {

enum class Os { kPosix, kWindows };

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

// Whether a group name may become the stem of a key file without reaching outside its directory or
// naming a device, and on Windows whether it is text at all (valid UTF-8). The empty name is allowed.
bool isValidGroupName(Os os, std::string_view name);
// Whether a new group may take the name: a valid one that is text (valid UTF-8) without control
// characters, which `list` and the selection list would write to the terminal as they stand (an escape
// sequence, a line feed), and without default-ignorable characters, or white space or U+2800 at either end,
// which would let it look like another group's name. A group that already has such a name stays listed and
// usable.
bool isValidNewGroupName(Os os, std::string_view name);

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

// The name of an environment entry: up to the first "=", or on Windows, for an entry that begins with
// "=" (the hidden per-drive entries), up to the second one.
std::string envName(Os os, std::string_view entry);

// Whether `entry` sets the variable `name`: it holds an "=" and its name is `name` as the system compares
// names, without letter case on Windows (where the child reads one variable whatever its case), byte for
// byte on POSIX.
bool isEnvEntryOf(Os os, std::string_view entry, std::string_view name);

// What a child is finally given: no entry may hold a NUL (error returned), only the last entry of each
// name stays, at its own position (names compare without letter case on Windows), and on Windows
// SYSTEMROOT is appended from `systemRoot` when no entry carries it.
Error normalizeEnv(Os os, std::vector<std::string>& env, const std::string& systemRoot);

// Whether the environment sets npm's `setting` (such as "allow-scripts") in a spelling npm reads: a name
// that is "npm_config_" and the setting, in any letter case, each "-" of the setting written "-" or "_".
// An entry with an empty value does not count: npm ignores it.
bool isNpmSettingInEnv(Os os, const std::vector<std::string>& env, std::string_view setting);
// `inherited` with npm's `setting` given `value` through one entry added at the end, or nullopt to inherit
// the program's own environment unchanged when the user set that setting: a user's value is never changed.
// Entries of the setting with an empty value are left out, so the added name is none the environment
// holds and nothing needs normalising.
std::optional<std::vector<std::string>> npmEnvWith(Os os, const std::vector<std::string>& inherited,
                                                   std::string_view setting, std::string_view value);

// The environment of the npm install that `update` runs, or nullopt to inherit the program's own. On POSIX
// the package's install script puts the native program in place of the Windows one; npm 12 blocks a script
// that is not allowed and npm 11 warns about it (the update then places the program itself), so the script
// is allowed unless the user chose in the environment. Windows needs none.
std::optional<std::vector<std::string>> npmInstallEnv(Os os, const std::vector<std::string>& inherited);
// The environment of the version check's `npm view`: no retries, so an unreachable registry fails at once
// instead of after npm's waits of 10 and 60 seconds, unless the user set fetch-retries.
std::optional<std::vector<std::string>> npmViewEnv(Os os, const std::vector<std::string>& inherited);

// The machine a 64-bit little-endian ELF program (a Linux program) is built for, read from the header at
// the start of `file`; other for anything else: a Windows program, a script, a truncated file.
enum class Machine { kOther, kX64, kArm64 };
Machine elfMachine(std::string_view file);
// "linux-x64" or "linux-arm64", as npm names those platforms; "" for other.
std::string linuxPlatformName(Machine machine);

// Windows command-line quoting that the C runtime parses back to `arg` unchanged.
void appendWindowsArg(std::wstring& commandLine, const std::wstring& arg);
// The program part of a command line: parsed by quotes alone, so quoted when it holds a blank or tab, and
// always for a batch file (.bat, .cmd), whose line cmd.exe reads.
std::wstring windowsProgramArg(const std::wstring& program);

// "exit status N", or on Windows "exit status 0x..." for NTSTATUS-sized codes.
std::string describeExitCode(Os os, unsigned long code);

}  // namespace vorlan
